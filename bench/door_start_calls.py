#!/usr/bin/env python3
"""What one telnet caller's door asks of the kernel and runs: three callers
in turn through a fresh quorla-serve, each giving a name and hanging up at
the door's first text, their doors run under strace (system calls by kind:
up to the first text, and in the whole run) and then under callgrind
(instructions from exec to the end), when those are installed. The last
caller's figures are printed: its node directory is there already, as it
is for nearly every caller of a server that has run a while.
docs/performance.md ("Where a new telnet caller's CPU goes") has the figures.

Usage: door_start_calls.py BUILD_DIR"""
import collections
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import time

from report import Crash, children, end_programs, run

BUILD = os.path.abspath(sys.argv[1])
CALLERS = 3
PROMPT = b"your name or alias, please: "
DOOR_FIRST = b"Loading"
KINDS = {"stat": "stat", "lstat": "stat", "newfstatat": "stat", "fstat": "stat", "statx": "stat",
         "open": "open", "openat": "open"}


def read_until(conn, needle):
    seen = b""
    while needle not in seen:
        chunk = conn.recv(65536)
        if not chunk:
            raise Crash("the line closed before %r" % needle)
        seen += chunk


def callers_through(scratch, door=None, attach=None):
    """CALLERS callers one after another through a fresh server whose door
    is `door` (a program run for each caller), or by default its waiting
    door's forks; `attach(pid)` is called with the waiting door's pid before
    the first caller, and what it answers is ended after the last."""
    bbs = os.path.join(scratch, "bbs")
    shutil.rmtree(bbs, ignore_errors=True)
    subprocess.run([os.path.join(BUILD, "quorla-make-bbs"), bbs, "--remote"], check=True, stdout=subprocess.DEVNULL)
    config = os.path.join(bbs, "quorla.conf")
    with open(config) as f:
        text = re.sub(r"(?m)^utf8 *=.*$", "utf8 = no", f.read())  # no character-set probe to wait out
    with open(config, "w") as f:
        f.write(text)
    log = os.path.join(scratch, "serve.log")
    if os.path.exists(log):
        os.unlink(log)  # an earlier server's, with its port
    server = subprocess.Popen([os.path.join(BUILD, "quorla-serve"), "--config", config, "--listen", "127.0.0.1:0",
                               "--nodes", "4", "--log", log] + (["--door", door] if door else []),
                              stdin=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
    attached = []
    try:
        deadline = time.monotonic() + 30
        port = None
        while port is None:
            if server.poll() is not None or time.monotonic() > deadline:
                raise Crash("quorla-serve did not start listening")
            found = re.findall(r"telnet callers on 127\.0\.0\.1:(\d+)", open(log).read()) if os.path.exists(log) else []
            port = int(found[0]) if found else None
            time.sleep(0.05)
        if attach:
            waiting = children(server.pid)
            if len(waiting) != 1:
                raise Crash("quorla-serve has %d waiting doors, not one" % len(waiting))
            attached.append(attach(waiting[0]))
        for n in range(CALLERS):
            with socket.create_connection(("127.0.0.1", port), timeout=120) as conn:
                read_until(conn, PROMPT)
                conn.sendall(b"Caller%d\r" % n)
                read_until(conn, DOOR_FIRST)
            time.sleep(3)  # the door ends after the hang-up, before the next caller
    finally:
        end_programs([server], 30)
        end_programs(attached, 30)


def wrapper_for(scratch, tool):
    path = os.path.join(scratch, "door.sh")
    with open(path, "w") as f:
        f.write('#!/bin/sh\nexec %s %s "$@"\n' % (tool, os.path.join(BUILD, "quorla")))
    os.chmod(path, 0o755)
    return path


def last_output(directory, prefix):
    files = sorted((f for f in os.listdir(directory) if f.startswith(prefix)),
                   key=lambda f: os.path.getmtime(os.path.join(directory, f)))
    if len(files) < CALLERS:
        raise Crash("%d of %d doors wrote their %s output" % (len(files), CALLERS, prefix))
    return os.path.join(directory, files[-1])


def count_calls(lines):
    """System calls by kind up to the door's first text, and in all."""
    start, whole, started = collections.Counter(), collections.Counter(), True
    for line in lines:
        m = re.match(r"(?:\d+\s+)?(\w+)\(", line)
        if not m:
            continue
        kind = KINDS.get(m.group(1), m.group(1))
        whole[kind] += 1
        start[kind] += started
        if kind == "write" and DOOR_FIRST.decode() in line:
            started = False
    return start, whole


def print_calls(what, start, whole):
    print("%s: %d system calls to the first text, %d in all" % (what, sum(start.values()), sum(whole.values())))
    for kind, count in whole.most_common():
        print("  %-16s %4d %4d" % (kind, start[kind], count))


def exec_system_calls(scratch):
    out = os.path.join(scratch, "strace")
    os.mkdir(out)
    callers_through(scratch, door=wrapper_for(scratch, "strace -f -o %s/calls.$$" % out))
    print_calls("a door run from its file", *count_calls(open(last_output(out, "calls"))))


def forked_system_calls(scratch):
    out = os.path.join(scratch, "forked")
    waiting = []

    def attach(pid):
        waiting.append(str(pid))
        tracer = subprocess.Popen(["strace", "-f", "-o", out, "-p", str(pid)], stderr=subprocess.DEVNULL)
        time.sleep(1)  # attached
        return tracer

    callers_through(scratch, attach=attach)
    by_pid = collections.defaultdict(list)  # in the order the processes began
    for line in open(out):
        pid, _, rest = line.partition(" ")
        by_pid[pid].append(rest.lstrip())
    doors = [lines for pid, lines in by_pid.items() if pid not in waiting]
    if len(doors) < CALLERS:
        raise Crash("%d of %d forked doors were traced" % (len(doors), CALLERS))
    print_calls("a door forked by the waiting door", *count_calls(doors[-1]))


def instructions(scratch):
    out = os.path.join(scratch, "callgrind")
    os.mkdir(out)
    callers_through(scratch, door=wrapper_for(scratch, "valgrind --tool=callgrind --callgrind-out-file=%s/grind.%%p" % out))
    with open(last_output(out, "grind")) as f:
        total = next(int(m.group(1)) for m in map(re.compile(r"summary: (\d+)").match, f) if m)
    print("instructions from exec to the end: %d" % total)


def main():
    scratch = tempfile.mkdtemp(prefix="qcalls", dir="/tmp")
    try:
        for tool, measure in (("strace", forked_system_calls), ("strace", exec_system_calls), ("valgrind", instructions)):
            if shutil.which(tool):
                measure(scratch)
            else:
                print("%s is not installed: its figures are left out" % tool)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    run(main)

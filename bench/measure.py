#!/usr/bin/env python3
"""Every figure of the door's cost on the host, beside a native C program
doing the same on its line, measured in one run (bench/run builds both and
calls this). Prints one table; exits non-zero only when something crashed.

Usage: measure.py BUILD_DIR NATIVE_PROGRAM [--quick]"""
import os
import re
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import time

from report import Crash, Table, end_programs, run, to_order_text, typed_echo

BUILD, NATIVE = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
QUICK = "--quick" in sys.argv
QUORLA = os.path.join(BUILD, "quorla")
MAKE_BBS = os.path.join(BUILD, "quorla-make-bbs")
TICKS = os.sysconf("SC_CLK_TCK")
IDLE_SECONDS = 3 if QUICK else 10
CROWD = 50 if QUICK else 250
ECHO_KEYS = 200 if QUICK else 1000
SCREEN_CYCLES = 100 if QUICK else 400



def proc_status(pid):
    with open("/proc/%d/status" % pid) as f:
        return dict(line.split(":", 1) for line in f if ":" in line)


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS


def wakeups(pid):
    s = proc_status(pid)
    return int(s["voluntary_ctxt_switches"]) + int(s["nonvoluntary_ctxt_switches"])


def peak_rss_kib(pid):
    # A program that has just ended (not yet reaped) has no memory figures.
    hwm = proc_status(pid).get("VmHWM")
    return int(hwm.split()[0]) if hwm else 0


class Listener:
    """The caller's end: a loopback port the door (or the native program)
    connects to, as a BBS's relay would take a connect-back door."""

    def __init__(self, backlog=1):
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(backlog)
        self.port = self.sock.getsockname()[1]

    def accept(self, timeout=30):
        self.sock.settimeout(timeout)
        conn, _ = self.sock.accept()
        conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        return conn

    def close(self):
        self.sock.close()


class Caller:
    def __init__(self, conn):
        self.conn = conn
        self.seen = b""

    def read_until(self, needle, timeout=30):
        deadline = time.monotonic() + timeout
        while needle not in self.seen:
            left = deadline - time.monotonic()
            if left <= 0:
                raise Crash("%r never arrived; last bytes %r" % (needle, self.seen[-200:]))
            self.conn.settimeout(left)
            chunk = self.conn.recv(65536)
            if not chunk:
                raise Crash("the line closed while waiting for %r" % needle)
            self.seen += chunk
        at = self.seen.index(needle) + len(needle)
        self.seen = self.seen[at:]

    def send(self, data):
        self.conn.sendall(data)


class Programs:
    """Doors and native programs started by one measurement, all ended after it."""

    def __init__(self):
        self.procs = []
        self.bbs = tempfile.mkdtemp(prefix="qbench", dir="/tmp")
        subprocess.run([MAKE_BBS, self.bbs, "--remote"], check=True, stdout=subprocess.DEVNULL)

    def door(self, port, wrapper=()):
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "SYSTEM": self.bbs, "QUORLA_LOCAL": "none",
               "TERM": "dumb", "QUORLA_COM1": "tcp-connect:127.0.0.1:%d" % port}
        p = subprocess.Popen([*wrapper, QUORLA, "1"], cwd=self.bbs, env=env, stdin=subprocess.DEVNULL,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.procs.append(p)
        return p

    def native(self, port, *mode):
        p = subprocess.Popen([NATIVE, "127.0.0.1", str(port), *mode], stdin=subprocess.DEVNULL)
        self.procs.append(p)
        return p

    def check_alive(self):
        for p in self.procs:
            if p.poll() is not None and p.returncode < 0 and p.returncode != -15:
                raise Crash("a program died of signal %d" % -p.returncode)

    def end(self):
        end_programs(self.procs, 20)
        shutil.rmtree(self.bbs, ignore_errors=True)


def at_menu(caller):
    caller.read_until(b"Choice")


def idle(count, native):
    """CPU share of one core in all, and wake-ups per second each, of
    `count` programs at a prompt with a TCP caller."""
    run = Programs()
    lst = Listener(backlog=count)
    try:
        procs, callers = [], []
        for _ in range(count):
            procs.append(run.native(lst.port, "idle") if native else run.door(lst.port))
            callers.append(Caller(lst.accept()))
        for c in callers:
            c.read_until(b"Loading native" if native else b"Choice")
        time.sleep(0.5)
        cpu0 = sum(cpu_seconds(p.pid) for p in procs)
        wake0 = sum(wakeups(p.pid) for p in procs)
        t0 = time.monotonic()
        time.sleep(IDLE_SECONDS)
        elapsed = time.monotonic() - t0
        cpu = sum(cpu_seconds(p.pid) for p in procs) - cpu0
        wake = sum(wakeups(p.pid) for p in procs) - wake0
        run.check_alive()
        return 100 * cpu / elapsed, wake / elapsed / count
    finally:
        lst.close()
        run.end()


def echo(native):
    """Round trip of one key to its echo, p50 and p99 in microseconds."""
    run = Programs()
    lst = Listener()
    try:
        if native:
            run.native(lst.port, "echo")
        else:
            run.door(lst.port)
        caller = Caller(lst.accept())
        if native:
            caller.read_until(b"Loading native\r\n")
        else:
            to_order_text(caller.send, caller.read_until)
        figures = typed_echo(caller.send, caller.read_until, ECHO_KEYS)
        run.check_alive()
        return figures
    finally:
        lst.close()
        run.end()


def screens(native, wrapper=(), cycles=SCREEN_CYCLES, idle_after=0.0):
    """Bytes a fast reader takes from `cycles` credits-and-menu screens (the
    native program sends as many bytes), with the time they took, the peak
    RSS and the program's exit status."""
    run = Programs()
    lst = Listener()
    try:
        proc = run.door(lst.port, wrapper) if not native else None
        if native:
            total = native_bytes_for(cycles)
            proc = run.native(lst.port, "bulk", str(total))
        caller = Caller(lst.accept(timeout=120))
        if native:
            caller.read_until(b"Loading native\r\n")
            t0 = time.monotonic()
            got = 0
            caller.conn.settimeout(30)
            while True:
                chunk = caller.conn.recv(1 << 16)
                if not chunk:
                    break
                got += len(chunk)
            return got, time.monotonic() - t0, peak_rss_kib(proc.pid) if proc.poll() is None else 0
        at_menu(caller)
        got = 0
        t0 = time.monotonic()
        caller.send(b"C " * cycles)
        caller.conn.settimeout(120)
        prompts = 0
        tail = b""
        while prompts < cycles:
            chunk = caller.conn.recv(1 << 16)
            if not chunk:
                raise Crash("the door closed its line during the screens")
            got += len(chunk)
            prompts += (tail + chunk).count(b"Choice") - tail.count(b"Choice")
            tail = (tail + chunk)[-8:]
        seconds = time.monotonic() - t0
        if idle_after:
            time.sleep(idle_after)
        rss = peak_rss_kib(proc.pid)
        run.check_alive()
        return got, seconds, rss
    finally:
        lst.close()
        run.end()


def native_bytes_for(cycles):
    """Enough bytes for the native program's rate to be its own, not the
    start-up's."""
    return 64 << 20


def callgrind_total(wrapper_out, **kwargs):
    """Instructions the door ran in a whole callgrind run of screens()."""
    for f in os.listdir(wrapper_out):
        os.unlink(os.path.join(wrapper_out, f))
    out = os.path.join(wrapper_out, "callgrind.out")
    got, _, _ = screens(False, ("valgrind", "--tool=callgrind", "--callgrind-out-file=" + out), **kwargs)
    deadline = time.monotonic() + 60
    while not os.path.exists(out) and time.monotonic() < deadline:
        time.sleep(0.1)
    with open(out) as f:
        for line in f:
            m = re.match(r"(summary|totals): (\d+)", line)
            if m:
                return got, int(m.group(2))
    raise Crash("callgrind wrote no total")


def instructions():
    """Host instructions per byte of screen and per idle second (callgrind:
    the difference of two runs that differ only in that)."""
    if shutil.which("valgrind") is None:
        return None, None
    scratch = tempfile.mkdtemp(prefix="qgrind", dir="/tmp")
    try:
        small, big = (5, 25) if QUICK else (10, 60)
        b1, i1 = callgrind_total(scratch, cycles=small)
        b2, i2 = callgrind_total(scratch, cycles=big)
        per_byte = (i2 - i1) / (b2 - b1)
        _, i3 = callgrind_total(scratch, cycles=small, idle_after=3.0)
        per_idle_second = (i3 - i1) / 3.0
        return per_byte, per_idle_second
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


def start_up(native, rounds=5 if QUICK else 15):
    """Milliseconds from exec to the first byte on the line, and to the menu
    prompt (the native program's banner is both), medians."""
    first, menu = [], []
    for _ in range(rounds):
        run = Programs()
        lst = Listener()
        try:
            t0 = time.perf_counter()
            run.native(lst.port, "idle") if native else run.door(lst.port)
            caller = Caller(lst.accept())
            caller.conn.settimeout(30)
            chunk = caller.conn.recv(65536)
            if not chunk:
                raise Crash("the line closed before its first byte")
            first.append((time.perf_counter() - t0) * 1000)
            caller.seen = chunk
            caller.read_until(b"Loading native" if native else b"Choice")
            menu.append((time.perf_counter() - t0) * 1000)
            run.check_alive()
        finally:
            lst.close()
            run.end()
    return statistics.median(first), statistics.median(menu)



def main():
    table = Table("figure")
    row = table.row

    cpu1, wake1 = idle(1, False)
    ncpu1, nwake1 = idle(1, True)
    row("wake-ups/s, 1 idle program", wake1, nwake1, "%.2f")
    row("CPU % of a core, 1 idle program", cpu1, ncpu1, "%.3f")
    cpun, waken = idle(CROWD, False)
    ncpun, nwaken = idle(CROWD, True)
    row("wake-ups/s each, %d idle programs" % CROWD, waken, nwaken, "%.2f")
    row("CPU %% of a core in all, %d idle" % CROWD, cpun, ncpun, "%.3f")
    p50, p99 = echo(False)
    np50, np99 = echo(True)
    row("echo p50, microseconds", p50, np50, "%.0f")
    row("echo p99, microseconds", p99, np99, "%.0f")
    got, seconds, rss = screens(False)
    ngot, nseconds, _ = screens(True)
    row("screen output, MB/s", got / seconds / 1e6, ngot / nseconds / 1e6, "%.2f")
    per_byte, per_idle = instructions()
    row("instructions per screen byte", per_byte, None, "%.0f")
    row("instructions per idle second", per_idle, None, "%.0f")
    first, menu = start_up(False)
    nfirst, _ = start_up(True)
    row("exec to first byte, ms", first, nfirst, "%.1f")
    row("exec to menu prompt, ms", menu, None, "%.1f")
    row("peak RSS, MiB", rss / 1024, None, "%.2f")

    table.print()


if __name__ == "__main__":
    run(main)

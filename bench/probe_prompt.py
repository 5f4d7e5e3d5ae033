#!/usr/bin/env python3
"""Time from connect to the name prompt at quorla-serve with utf8 = auto, for
a telnet caller whose terminal answers the character-set probe at once and
for one that stays silent (which waits out the probe's second), beside
utf8 = no, which sends no probe. Prints the median and the slowest of each.

Usage: bench/probe_prompt.py [BUILD_DIR] [--rounds N]   (default build/, 20 rounds)"""
import os
import re
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import time

args = [a for a in sys.argv[1:] if not a.startswith("--")]
BUILD = os.path.abspath(args[0] if args else "build")
ROUNDS = int(sys.argv[sys.argv.index("--rounds") + 1]) if "--rounds" in sys.argv else 20
PROMPT = b"your name or alias, please: "
PROBE = b"\x1b[6n\xc3\xa9\x1b[6n"


def serve(bbs, charset, run):
    conf = os.path.join(bbs, "quorla.conf")
    with open(conf) as f:
        text = re.sub(r"(?m)^utf8 = .*$", "utf8 = " + charset, f.read())
    with open(conf, "w") as f:
        f.write(text)
    log = os.path.join(bbs, "serve-%d.log" % run)
    proc = subprocess.Popen([os.path.join(BUILD, "quorla-serve"), "--config", conf, "--listen", "127.0.0.1:0",
                             "--log", log, "--max-per-address", "1000"], stdin=subprocess.DEVNULL)
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        found = re.search(r"telnet callers on 127\.0\.0\.1:(\d+)", open(log).read()) if os.path.exists(log) else None
        if found:
            return proc, int(found.group(1))
        time.sleep(0.02)
    raise SystemExit("quorla-serve did not come up")


def to_prompt(port, answers):
    start = time.monotonic()
    with socket.create_connection(("127.0.0.1", port), timeout=10) as s:
        data = b""
        answered = False
        while PROMPT not in data:
            chunk = s.recv(4096)
            if not chunk:
                raise SystemExit("the server closed the line")
            data += chunk
            if answers and not answered and PROBE in data:
                s.sendall(b"\x1b[1;1R\x1b[1;2R")
                answered = True
        return time.monotonic() - start


def main():
    bbs = tempfile.mkdtemp(prefix="qprobe", dir="/tmp")
    try:
        subprocess.run([os.path.join(BUILD, "quorla-make-bbs"), bbs], check=True, stdout=subprocess.DEVNULL)
        print("%-34s %10s %10s" % ("connect to name prompt", "median ms", "worst ms"))
        for run, (charset, answers, what) in enumerate((("no", False, "utf8 = no (no probe)"),
                                       ("auto", True, "utf8 = auto, terminal answers"),
                                       ("auto", False, "utf8 = auto, terminal silent"))):
            proc, port = serve(bbs, charset, run)
            try:
                times = [to_prompt(port, answers) * 1000 for _ in range(ROUNDS if answers or charset == "no" else 3)]
            finally:
                proc.terminate()
                proc.wait()
            print("%-34s %10.1f %10.1f" % (what, statistics.median(times), max(times)))
    finally:
        shutil.rmtree(bbs, ignore_errors=True)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Echo latency and screen throughput of a web caller (WebSocket frames,
UTF-8) beside a telnet caller, both through quorla-serve to their doors on
the loopback, in one run. Prints one table.

Usage: bench/web_bench.py BUILD_DIR [--quick]
(a Release build is the fair one: cmake -S . -B build-release -G Ninja
-DCMAKE_BUILD_TYPE=Release && cmake --build build-release)"""
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import time

BUILD = os.path.abspath(sys.argv[1])
QUICK = "--quick" in sys.argv
os.environ["QUORLA_BUILD"] = BUILD
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from report import to_order_text, typed_echo  # noqa: E402
from weblib import frame, handshake  # noqa: E402

ECHO_KEYS = 200 if QUICK else 1000
SCREEN_CYCLES = 100 if QUICK else 400


class Telnet:
    """A telnet caller that takes every byte as it comes (the offers too)."""

    def __init__(self, port):
        self.conn = socket.create_connection(("127.0.0.1", port), timeout=30)
        self.conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.seen = bytearray()
        self.total = 0

    def fill(self):
        chunk = self.conn.recv(1 << 16)
        if not chunk:
            raise SystemExit("the line closed")
        self.total += len(chunk)
        self.seen += chunk

    def send(self, data):
        self.conn.sendall(data)


class Web(Telnet):
    """A web caller: frames unwrapped as they come; `total` counts the wire."""

    def __init__(self, port):
        super().__init__(port)
        self.wire = bytearray()
        self.send_raw(handshake())
        while b"\r\n\r\n" not in self.wire:
            self.wire += self.conn.recv(4096)
        del self.wire[:self.wire.index(b"\r\n\r\n") + 4]
        self.unwrap()

    def send_raw(self, data):
        self.conn.sendall(data)

    def fill(self):
        chunk = self.conn.recv(1 << 16)
        if not chunk:
            raise SystemExit("the line closed")
        self.total += len(chunk)
        self.wire += chunk
        self.unwrap()

    def unwrap(self):
        at = 0
        while len(self.wire) - at >= 2:
            n, head = self.wire[at + 1] & 0x7F, 2
            if n == 126:
                if len(self.wire) - at < 4:
                    break
                n, head = int.from_bytes(self.wire[at + 2:at + 4], "big"), 4
            if len(self.wire) - at < head + n:
                break
            if self.wire[at] & 0x0F == 2:
                self.seen += self.wire[at + head:at + head + n]
            at += head + n
        del self.wire[:at]

    def send(self, data):
        self.conn.sendall(frame(data))


def read_until(caller, needle, timeout=30):
    caller.conn.settimeout(timeout)
    while needle not in caller.seen:
        caller.fill()
    del caller.seen[:caller.seen.index(needle) + len(needle)]


def log_in(caller):
    read_until(caller, b"please: ")
    caller.send(b"Bench Caller\r")


def echo(caller):
    def until(text):
        read_until(caller, text)
    to_order_text(caller.send, until)
    return typed_echo(caller.send, until, ECHO_KEYS)


def screens(caller):
    """The door's bytes per second over credits-and-menu cycles, as the
    caller's terminal gets them (UTF-8 for the web caller) and on the wire."""
    caller.send(b"C " * SCREEN_CYCLES)
    caller.conn.settimeout(120)
    got = prompts = 0
    before = caller.total
    t0 = time.monotonic()
    while prompts < SCREEN_CYCLES:
        n = len(caller.seen)
        caller.fill()
        got += len(caller.seen) - n
        prompts += caller.seen.count(b"Choice")
        if b"Choice" in caller.seen:
            del caller.seen[:caller.seen.rindex(b"Choice") + 6]
        else:
            del caller.seen[:max(len(caller.seen) - 6, 0)]
    seconds = time.monotonic() - t0
    return got / seconds / 1e6, (caller.total - before) / seconds / 1e6


def main():
    bbs = tempfile.mkdtemp(prefix="qwbench", dir="/tmp")
    subprocess.run([os.path.join(BUILD, "quorla-make-bbs"), bbs], check=True, stdout=subprocess.DEVNULL)
    conf = os.path.join(bbs, "quorla.conf")
    if not os.path.exists(conf):
        with open(conf, "w") as f:
            f.write("# bench\n")
    log = os.path.join(bbs, "serve.log")
    server = subprocess.Popen([os.path.join(BUILD, "quorla-serve"), "--config", conf, "--listen", "127.0.0.1:0",
                               "--web", "127.0.0.1:0", "--log", log], stdin=subprocess.DEVNULL)
    try:
        ports = {}
        deadline = time.monotonic() + 20
        while len(ports) < 2 and time.monotonic() < deadline:
            time.sleep(0.05)
            with open(log) as f:
                ports = dict(re.findall(r"(telnet|web) callers on 127\.0\.0\.1:(\d+)", f.read()))
        rows = []
        for kind, make in (("telnet", Telnet), ("web", Web)):
            for measure in (echo, screens):
                caller = make(int(ports[kind]))
                log_in(caller)
                if measure is screens:
                    read_until(caller, b"Choice")
                rows.append((kind, measure.__name__, measure(caller)))
                caller.conn.close()
        print("%-8s %-28s %12s %12s" % ("caller", "figure", "value", ""))
        for kind, name, (a, b) in rows:
            if name == "echo":
                print("%-8s %-28s %12.0f %12.0f" % (kind, "echo p50 / p99, microseconds", a, b))
            else:
                print("%-8s %-28s %12.2f %12.2f" % (kind, "screen MB/s, terminal / wire", a, b))
    finally:
        server.terminate()
        server.wait(timeout=30)
        shutil.rmtree(bbs, ignore_errors=True)


if __name__ == "__main__":
    main()

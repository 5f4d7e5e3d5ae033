#!/usr/bin/env python3
"""The whole door waiting at its main menu, as a BBS runs it: the share of one
host core it uses over a few seconds, for a local login and for a caller on
a telnet line. Run from the project root after building: bench/door_idle_cpu.py"""
import os
import socket
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from doorlib import Door, free_port, make_bbs  # noqa: E402

SECONDS = 5
TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS


def measure(name, door, caller=None):
    door.wait_for("Choice:") if caller is None else time.sleep(2)
    start_cpu, start = cpu_seconds(door.proc.pid), time.monotonic()
    time.sleep(SECONDS)
    used = cpu_seconds(door.proc.pid) - start_cpu
    print("%-28s %6.2f%% of a core" % (name, 100 * used / (time.monotonic() - start)))
    door.close()


def main():
    measure("local login, at the menu", Door(make_bbs()))
    port = free_port()
    door = Door(make_bbs("--remote"), env={"QUORLA_COM1": "tcp-listen:127.0.0.1:%d,telnet" % port})
    time.sleep(0.5)
    caller = socket.create_connection(("127.0.0.1", port))
    measure("telnet caller, at the menu", door, caller)
    caller.close()


if __name__ == "__main__":
    main()

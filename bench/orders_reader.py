#!/usr/bin/env python3
"""quorla-orders on a large message area: the time of list, export --json and
export --mbox over 10000 orders, and the share of a core that --follow uses
while it waits. Run from the project root after building: bench/orders_reader.py"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time

BUILD = os.environ.get("QUORLA_BUILD", os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "build"))
ORDERS = os.path.join(BUILD, "quorla-orders")
COUNT = 10000
SECONDS = 5
TICKS = os.sysconf("SC_CLK_TCK")


def field(text, size):
    data = text.encode("cp437")
    return bytes([len(data)]) + data + bytes(size - len(data))


def make_area(path):
    text = ("@X03Tessarin @X07by @X09Halvek@X01/@X09ZUNT!@X07\r\n\r\nDemo Caller Have an @X03ASCII Request@X07"
            " for you!\r\n" + "-" * 59 + "\r\n\r\nA lighthouse at @X0Enight@X07\r\n\r\n\r\n\r\n\r\n\r\n\r\n")
    headers = bytearray()
    for n in range(1, COUNT + 1):
        headers += (field("Quillon", 30) + field("Demo Caller", 30) + field("ASCII Request", 30) +
                    field("12/22/26 20:15", 24) + field("No", 24) + struct.pack("<i", n) + b"*  ")
        with open(os.path.join(path, "%08d.msg" % n), "wb") as f:
            f.write(text.encode("cp437"))
    with open(os.path.join(path, "HEADERS.DAT"), "wb") as f:
        f.write(headers)


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS


def main():
    area = tempfile.mkdtemp(prefix="qorders", dir="/tmp")
    try:
        make_area(area)
        for args in (["list"], ["export", "--json"], ["export", "--mbox"], ["show", "5000"]):
            start = time.monotonic()
            subprocess.run([ORDERS, area, *args], stdout=subprocess.DEVNULL, check=True)
            print("%-30s %8.1f ms" % (" ".join(args) + " (%d orders)" % COUNT, 1000 * (time.monotonic() - start)))
        follower = subprocess.Popen([ORDERS, area, "list", "--follow"], stdout=subprocess.DEVNULL)
        time.sleep(1)
        start_cpu, start = cpu_seconds(follower.pid), time.monotonic()
        time.sleep(SECONDS)
        used = cpu_seconds(follower.pid) - start_cpu
        print("%-30s %8.2f%% of a core" % ("list --follow, waiting", 100 * used / (time.monotonic() - start)))
        follower.kill()
        follower.wait()
    finally:
        shutil.rmtree(area)


if __name__ == "__main__":
    sys.exit(main())

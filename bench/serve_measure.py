#!/usr/bin/env python3
"""The door server's figures at many callers, beside a native fork-and-exec
server (bench/native_serve.c, /bin/cat per caller) in the same run: new
callers per second and CPU per new caller, connect to name prompt with a
thousand callers parked, PSS per node, a burst of 200 callers at once, and
one interactive caller's echo while 50 others draw screens. bench/run calls
this after measure.py; docs/performance.md explains each figure. Exits
non-zero only when something crashed or stopped answering.

With --cpu ROUNDS it measures only callers per second and CPU per new
caller, door and native taking turns ROUNDS times, and prints each round and
the medians: the figure to compare a change of the door's start or end by.
With --echo ROUNDS, the same for the typed echo under 50 screens.

Usage: serve_measure.py BUILD_DIR NATIVE_SERVE [--quick] [--cpu ROUNDS | --echo ROUNDS]"""
import asyncio
import os
import re
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import time

from report import (Crash, Table, children, cpu_seconds, end_programs, pss_kib, run, to_order_text, tree_cpu_seconds,
                    typed_echo, wait_for)

BUILD, NATIVE = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
QUICK = "--quick" in sys.argv
CPU_ROUNDS = int(sys.argv[sys.argv.index("--cpu") + 1]) if "--cpu" in sys.argv else 0
ECHO_ROUNDS = int(sys.argv[sys.argv.index("--echo") + 1]) if "--echo" in sys.argv else 0
SERVE = os.path.join(BUILD, "quorla-serve")
MAKE_BBS = os.path.join(BUILD, "quorla-make-bbs")
NODES = 255  # the most one server has
RATE_CALLERS = 300 if QUICK else 1000
RATE_AT_ONCE = 64
PARKED = 250 if QUICK else 1000
PROMPT_SAMPLES = 100 if QUICK else 300
BURST = 200
SCREEN_CALLERS = 50
SCREEN_KEYS = 20000  # credits-and-menu cycles asked of each screen caller
ECHO_KEYS = 200 if QUICK else 500
KEY_GAP = 0.02  # seconds between an echo and the next key: a fast typist
PROMPT = b"your name or alias, please: "
DOOR_FIRST = b"Loading"  # the door's first text and the native banner's


class Busy(Exception):
    pass


def is_waiting_door(pid):
    try:
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            return b"\0--fork-doors\0" in f.read()
    except (FileNotFoundError, ProcessLookupError):
        return False


class Servers:
    """`count` servers of NODES nodes each (door servers, or native ones),
    on free loopback ports, each in a session of its own as a service runs,
    so its doors share the processors with each other, not with the bench."""

    def __init__(self, native, count=1):
        self.native = native
        self.procs, self.ports = [], []
        self.dir = tempfile.mkdtemp(prefix="qserve", dir="/tmp")
        if native:
            banner = os.path.join(self.dir, "banner")
            with open(banner, "wb") as f:
                f.write(b"Loading native\r\n")
            for _ in range(count):
                p = subprocess.Popen([NATIVE, "127.0.0.1", "0", banner], stdout=subprocess.PIPE,
                                     stdin=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
                self.procs.append(p)
                self.ports.append(int(p.stdout.readline()))
            return
        # Every bench caller comes from the loopback address, where a real
        # crowd comes from many: a server with a bound per address is told
        # to allow them all.
        help_text = subprocess.run([SERVE, "--help"], capture_output=True, text=True).stdout
        per_address = ["--max-per-address", "1000"] if "--max-per-address" in help_text else []
        bbs = os.path.join(self.dir, "bbs")
        subprocess.run([MAKE_BBS, bbs, "--remote"], check=True, stdout=subprocess.DEVNULL)
        with open(os.path.join(bbs, "quorla.conf")) as f:
            conf = f.read()
        for i in range(count):
            # Each server its own node directory: nodes are numbered per server.
            path = os.path.join(bbs, "serve%d.conf" % i)
            with open(path, "w") as f:
                # The bench's callers answer no character-set probe, which
                # would hold each at the prompt for its second: the probe
                # has a bench of its own (probe_prompt.py).
                conf_i = re.sub(r"(?m)^node_directory *=.*$", "node_directory = nodes%d" % i, conf)
                f.write(re.sub(r"(?m)^utf8 *=.*$", "utf8 = no", conf_i))
            log = os.path.join(self.dir, "serve%d.log" % i)
            p = subprocess.Popen([SERVE, "--config", path, "--listen", "127.0.0.1:0", "--nodes", str(NODES),
                                  "--max-connecting", "1000", *per_address, "--log", log], stdin=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL, start_new_session=True)
            self.procs.append(p)
            found = []

            def listening():
                if p.poll() is not None:
                    raise Crash("quorla-serve ended at start (status %d)" % p.returncode)
                if os.path.exists(log):
                    found[:] = re.findall(r"telnet callers on 127\.0\.0\.1:(\d+)", open(log).read())
                return found

            wait_for(listening, "quorla-serve to listen")
            self.ports.append(int(found[0]))

    def cpu(self):
        return sum(tree_cpu_seconds(p.pid) for p in self.procs)

    def waiting_doors(self):
        """Each door server's waiting door, which forks its doors (and
        whose command line they keep)."""
        return [c for p in self.procs for c in children(p.pid) if is_waiting_door(c)]

    def doors(self):
        """The doors (or cats): the servers' children but the waiting
        doors, and the waiting doors' children."""
        waiting = self.waiting_doors()
        spawned = [c for p in self.procs for c in children(p.pid) if c not in waiting]
        return spawned + [c for w in waiting for c in children(w)]

    def settle(self):
        """Waits until every door (or cat) has ended and been reaped."""
        wait_for(lambda: not self.doors(), "the doors to end")

    def check_alive(self):
        for p in self.procs:
            if p.poll() is not None:
                raise Crash("a server ended (status %d)" % p.returncode)

    def end(self):
        end_programs(self.procs, 30)
        shutil.rmtree(self.dir, ignore_errors=True)


async def read_until(reader, needle, seen=b"", timeout=30):
    """Reads until `needle` has arrived; answers what follows it."""
    async def until():
        nonlocal seen
        while needle not in seen:
            chunk = await reader.read(65536)
            if not chunk:
                raise Crash("the line closed while waiting for %r after %r" % (needle, seen[-100:]))
            seen += chunk
        return seen[seen.index(needle) + len(needle):]
    try:
        return await asyncio.wait_for(until(), timeout)
    except asyncio.TimeoutError:
        raise Crash("%r never arrived; last bytes %r" % (needle, seen[-100:]))


async def log_in(port, name, until=DOOR_FIRST):
    """A caller through the name prompt to `until` from its door."""
    reader, writer = await asyncio.open_connection("127.0.0.1", port)
    try:
        await read_until(reader, PROMPT)
        writer.write(name + b"\r")
        rest = await read_until(reader, until)
    except Crash as e:
        writer.close()
        if "busy" in str(e):  # told before the prompt or after the name
            raise Busy()
        raise
    return reader, writer, rest


async def hang_up(writer):
    writer.close()
    try:
        await writer.wait_closed()
    except OSError:
        pass


def menu_mark(native):
    return DOOR_FIRST if native else b"Choice"


async def callers_per_second(servers):
    """RATE_CALLERS callers, RATE_AT_ONCE at a time, each connecting, giving
    a name and hanging up at its door's first byte: callers per second, and
    CPU milliseconds per caller of the server and its doors."""
    port = servers.ports[0]
    left = list(range(RATE_CALLERS))

    async def worker():
        while left:
            n = left.pop()
            while True:
                try:
                    _, writer, _ = await log_in(port, b"Rate%d" % n)
                    break
                except Busy:  # every node still held by a door ending
                    await asyncio.sleep(0.005)
            await hang_up(writer)

    cpu0 = servers.cpu()
    t0 = time.monotonic()
    await asyncio.gather(*(worker() for _ in range(RATE_AT_ONCE)))
    seconds = time.monotonic() - t0
    servers.settle()
    return RATE_CALLERS / seconds, 1000 * (servers.cpu() - cpu0) / RATE_CALLERS


async def parked_prompt(servers, native):
    """PARKED callers parked in their doors at the menu, spread over the
    servers; then PROMPT_SAMPLES callers one after another, connect to name
    prompt (ms, p50 and p99); and the PSS per node of the parked doors."""
    per_server = PARKED // len(servers.ports)
    gate = asyncio.Semaphore(100)

    async def park(port, n):
        async with gate:
            return await log_in(port, b"Parked%d" % n, menu_mark(native))

    parked = await asyncio.gather(*(park(port, i * per_server + n)
                                    for i, port in enumerate(servers.ports) for n in range(per_server)))
    await asyncio.sleep(1.0)
    doors = servers.doors()
    # The waiting doors' pages are shared by the doors: their PSS is spread over them.
    pss = sum(pss_kib(pid) for pid in doors + servers.waiting_doors()) / max(len(doors), 1)
    times = []
    for n in range(PROMPT_SAMPLES):
        port = servers.ports[n % len(servers.ports)]
        t0 = time.perf_counter()
        reader, writer = await asyncio.open_connection("127.0.0.1", port)
        await read_until(reader, PROMPT)
        times.append((time.perf_counter() - t0) * 1000)
        await hang_up(writer)
        await asyncio.sleep(0.005)
    servers.check_alive()
    for _, writer, _ in parked:
        writer.close()
    times.sort()
    return statistics.median(times), times[int(len(times) * 0.99) - 1], pss, len(doors)


async def burst(servers):
    """BURST callers connecting at once: p99 to the name prompt (ms), how
    many waited over a second, how many never got it (in 10 s)."""
    port = servers.ports[0]

    async def one():
        t0 = time.perf_counter()
        try:
            reader, writer = await asyncio.wait_for(asyncio.open_connection("127.0.0.1", port), 10)
            await read_until(reader, PROMPT, timeout=10 - (time.perf_counter() - t0))
        except (Crash, OSError, asyncio.TimeoutError):
            return None, None
        return (time.perf_counter() - t0) * 1000, writer

    results = await asyncio.gather(*(one() for _ in range(BURST)))
    times = sorted(t for t, _ in results if t is not None)
    for _, writer in results:
        if writer is not None:
            writer.close()
    never = BURST - len(times)
    p99 = times[int(len(times) * 0.99) - 1] if times else None
    return p99, sum(1 for t in times if t > 1000), never


# One caller typing at its order text prompt, beside 50 parked callers and
# then while those 50 draw screens.

class Typist:
    """The typing caller on a socket of its own, with no Nagle delay."""

    def __init__(self, port, native):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=30)
        self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.seen = b""
        self.until(PROMPT)
        self.send(b"Typist\r")
        if native:
            self.until(b"native\r\n")
        else:
            to_order_text(self.send, self.until)

    def send(self, data):
        self.sock.sendall(data)

    def until(self, text):
        while text not in self.seen:
            chunk = self.sock.recv(65536)
            if not chunk:
                raise Crash("the typing caller's line closed waiting for %r" % text)
            self.seen += chunk
        self.seen = self.seen[self.seen.index(text) + len(text):]

    def echo(self):
        return typed_echo(self.send, self.until, ECHO_KEYS, KEY_GAP)


def read_bytes(pid):
    try:
        with open("/proc/%d/io" % pid) as f:
            return next(int(line.split()[1]) for line in f if line.startswith("rchar:"))
    except (FileNotFoundError, ProcessLookupError, StopIteration):
        return 0


def echo_under_screens(servers, native):
    """The typing caller's echo p50 and p99 (us) with SCREEN_CALLERS others
    parked at the menu, then while they draw screens as fast as their lines
    take them; the screens' MB/s in all and the cores the doors took
    meanwhile. Each screen caller asks for more screens than the measurement
    lasts (door: credits and menu again and again; native: cat sends back
    what /dev/zero gives it) and a cat of its own reads it, in a session of
    its own. The bench (the typing caller), each server with its doors and
    each reader are sessions of their own, so the kernel's scheduling groups
    share the processors between them as between a caller's terminal on
    another machine and the server's host."""
    port = servers.ports[0]

    async def log_all_in():
        lines = await asyncio.gather(*(log_in(port, b"Screen%d" % n, menu_mark(native))
                                       for n in range(SCREEN_CALLERS)))
        return [w.get_extra_info("socket").dup() for _, w, _ in lines], [w for _, w, _ in lines]

    typist = Typist(port, native)
    loop = asyncio.new_event_loop()
    socks, writers = loop.run_until_complete(log_all_in())
    for w in writers:
        w.close()
    loop.run_until_complete(asyncio.sleep(0))
    loop.close()
    parked = typist.echo()
    helpers, readers = [], []
    for s in socks:
        s.setblocking(True)
        if native:
            helpers.append(subprocess.Popen(["cat", "/dev/zero"], stdout=s.fileno(), stderr=subprocess.DEVNULL,
                                            start_new_session=True))
        else:
            s.sendall(b"C " * SCREEN_KEYS)
        readers.append(subprocess.Popen(["cat"], stdin=s.fileno(), stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL, start_new_session=True))
    doors = servers.doors()
    time.sleep(0.5)
    cpu0 = sum(cpu_seconds(pid) for pid in doors)
    got0 = sum(read_bytes(r.pid) for r in readers)
    t0 = time.monotonic()
    loaded = typist.echo()
    seconds = time.monotonic() - t0
    cores = (sum(cpu_seconds(pid) for pid in doors) - cpu0) / seconds
    rate = (sum(read_bytes(r.pid) for r in readers) - got0) / 1e6 / seconds
    for p in helpers + readers:
        p.kill()
        p.wait()
    for s in socks:
        s.close()
    typist.sock.close()
    servers.check_alive()
    return parked, loaded, rate, cores


def rate(native):
    servers = Servers(native)
    try:
        return asyncio.run(callers_per_second(servers))
    finally:
        servers.end()


def cpu_rounds():
    door, native = [], []
    for n in range(CPU_ROUNDS):
        door.append(rate(False))
        native.append(rate(True))
        print("round %d: door %.0f callers/s %.2f ms, native %.0f callers/s %.2f ms"
              % (n + 1, *door[-1], *native[-1]), flush=True)
    d, n = statistics.median(c for _, c in door), statistics.median(c for _, c in native)
    print("median CPU per new caller: door %.2f ms, native %.2f ms, ratio %.2fx" % (d, n, d / n))


def screens(native):
    servers = Servers(native)
    try:
        return echo_under_screens(servers, native)
    finally:
        servers.end()


def echo_rounds():
    for n in range(ECHO_ROUNDS):
        for kind, native in (("door", False), ("native", True)):
            parked, loaded, rate, cores = screens(native)
            print("round %d %-6s: parked p50 %.0f p99 %.0f us, drawing p50 %.0f p99 %.0f us (%.2fx, %.2fx), "
                  "%.0f MB/s in %.1f cores" % (n + 1, kind, *parked, *loaded, loaded[0] / parked[0],
                                                 loaded[1] / parked[1], rate, cores), flush=True)


def measure(native):
    figures = {}
    for name, count, step in [("rate", 1, callers_per_second), ("burst", 1, burst)]:
        servers = Servers(native, count)
        try:
            figures[name] = asyncio.run(step(servers))
        finally:
            servers.end()
    servers = Servers(native, max(1, -(-PARKED // 250)))
    try:
        figures["parked"] = asyncio.run(parked_prompt(servers, native))
    finally:
        servers.end()
    figures["screens"] = screens(native)
    return figures


def main():
    if CPU_ROUNDS:
        return cpu_rounds()
    if ECHO_ROUNDS:
        return echo_rounds()
    door, native = measure(False), measure(True)
    table = Table("server figure")
    row = table.row

    row("new callers per second, 1 server", door["rate"][0], native["rate"][0], "%.0f")
    row("CPU per new caller, ms", door["rate"][1], native["rate"][1], "%.2f")
    parked = door["parked"][3]
    row("name prompt p50, %d parked, ms" % parked, door["parked"][0], native["parked"][0], "%.2f")
    row("name prompt p99, %d parked, ms" % parked, door["parked"][1], native["parked"][1], "%.2f")
    row("PSS per node, KiB", door["parked"][2], native["parked"][2], "%.0f")
    row("burst of %d: prompt p99, ms" % BURST, door["burst"][0], native["burst"][0], "%.1f")
    row("burst of %d: over 1 s" % BURST, door["burst"][1], native["burst"][1], "%d")
    row("burst of %d: never prompted" % BURST, door["burst"][2], native["burst"][2], "%d")
    for i, name in enumerate(("p50", "p99")):
        parked, loaded = door["screens"][0][i], door["screens"][1][i]
        nparked, nloaded = native["screens"][0][i], native["screens"][1][i]
        row("typed echo %s, %d parked, us" % (name, SCREEN_CALLERS), parked, nparked, "%.0f")
        row("typed echo %s, %d drawing screens, us" % (name, SCREEN_CALLERS), loaded, nloaded, "%.0f")
        row("  drawing / parked", loaded / parked, nloaded / nparked, "%.2f")
    row("screens drawn meanwhile, MB/s in all", door["screens"][2], native["screens"][2], "%.1f")
    row("cores the 50 took meanwhile", door["screens"][3], native["screens"][3], "%.1f")

    table.print()


if __name__ == "__main__":
    run(main)

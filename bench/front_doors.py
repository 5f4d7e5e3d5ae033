#!/usr/bin/env python3
"""The door server's SSH and web front doors beside the programs a sysop
would run instead, in one run: CPU per login and PSS per parked caller of
`quorla-serve --ssh` beside OpenSSH's sshd (its own configuration and host
key in a temporary directory, the bench user's key login to a program that
echoes), and of `quorla-serve --web` beside a WebSocket bridge to cat
(bench/ws_bridge.py, Python websockets). bench/run calls this after
serve_measure.py; docs/performance.md explains each figure. A row whose
program is missing here says so and is left out.

Usage: front_doors.py BUILD_DIR [--quick] [--web]   (--web: its rows alone)"""
import asyncio
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from report import (Crash, Table, descendants, end_programs, pss_kib, run, tree_cpu_seconds,  # noqa: E402
                    wait_for)
from weblib import frame, handshake  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
BUILD = os.path.abspath(sys.argv[1])
QUICK = "--quick" in sys.argv
WEB_ONLY = "--web" in sys.argv  # the web rows alone
SERVE = os.path.join(BUILD, "quorla-serve")
MAKE_BBS = os.path.join(BUILD, "quorla-make-bbs")
SSHD = "/usr/sbin/sshd"
DEBIAN_PYTHON = "/usr/bin/python3"  # where Debian's python3-websockets is
LOGINS = 50 if QUICK else 200
LOGINS_AT_ONCE = 8
PARKED = 100  # the same in --quick: memory per caller is the figure
BANNER = b"Loading native\r\n"
NATIVE_FIRST = b"Loading native"  # a terminal's line discipline may add a CR
DOOR_FIRST = b"Loading"
SSH_CLIENT = ["-o", "StrictHostKeyChecking=no", "-o", "UserKnownHostsFile=/dev/null", "-o", "LogLevel=ERROR",
              "-o", "BatchMode=yes", "-o", "IdentitiesOnly=yes", "-o", "IdentityAgent=none", "-tt"]


def tree_pss(pid):
    return sum(pss_kib(p) for p in [pid, *descendants(pid)])


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Program:
    """A server measured as a whole: its process and every one below it."""

    def __init__(self, proc, port):
        self.proc, self.port = proc, port
        self.resting = len(descendants(proc.pid))

    def settle(self):
        """Waits until every caller's process has ended and been reaped."""
        wait_for(lambda: len(descendants(self.proc.pid)) <= self.resting, "the callers' processes to end")

    def check_alive(self):
        if self.proc.poll() is not None:
            raise Crash("%s ended (status %d)" % (self.proc.args[0], self.proc.returncode))


def quorla_serve(scratch, kind):
    bbs = os.path.join(scratch, "bbs")
    subprocess.run([MAKE_BBS, bbs, "--remote"], check=True, stdout=subprocess.DEVNULL)
    conf = os.path.join(bbs, "quorla.conf")
    with open(conf) as f:
        text = f.read()
    with open(conf, "w") as f:
        # The bench's callers answer no character-set probe (serve_measure.py).
        f.write(re.sub(r"(?m)^utf8 *=.*$", "utf8 = no", text))
    log = os.path.join(scratch, "serve.log")
    # Every bench caller comes from the loopback address, faster than a
    # crowd's: the server is told to take them all.
    help_text = subprocess.run([SERVE, "--help"], capture_output=True, text=True).stdout
    rates = [x for flag in ("--ssh-rate", "--ssh-rate-per-address") if flag + " " in help_text for x in (flag, "10000")]
    p = subprocess.Popen([SERVE, "--config", conf, "--" + kind, "127.0.0.1:0", "--nodes", "255",
                          "--max-connecting", "1000", "--max-per-address", "1000", *rates, "--log", log],
                         stdin=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
    found = []

    def listening():
        if p.poll() is not None:
            raise Crash("quorla-serve ended at start (status %d)" % p.returncode)
        if os.path.exists(log):
            found[:] = re.findall(r"(?i)%s callers on 127\.0\.0\.1:(\d+)" % kind, open(log).read())
        return found

    wait_for(listening, "quorla-serve to listen")
    return Program(p, int(found[0]))


def sshd(scratch):
    """OpenSSH's sshd as a sysop would run it for a program of their own: key
    logins only, each running the echo program (a banner, then cat)."""
    key = os.path.join(scratch, "host_key")
    subprocess.run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", key], check=True)
    os.makedirs("/run/sshd", mode=0o755, exist_ok=True)
    port = free_port()
    conf = os.path.join(scratch, "sshd_config")
    with open(conf, "w") as f:
        f.write("\n".join([
            "ListenAddress 127.0.0.1:%d" % port, "HostKey " + key, "PidFile " + os.path.join(scratch, "sshd.pid"),
            "AuthorizedKeysFile " + os.path.join(scratch, "authorized_keys"), "StrictModes no",
            "PasswordAuthentication no", "KbdInteractiveAuthentication no", "UsePAM no",
            "PermitRootLogin prohibit-password", "MaxStartups 1000", "LogLevel ERROR", "PrintMotd no",
            "PrintLastLog no", "Banner none", "AcceptEnv none",
            "ForceCommand printf 'Loading native\\r\\n'; exec cat", ""]))
    p = subprocess.Popen([SSHD, "-D", "-e", "-f", conf], stdin=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                         start_new_session=True)

    def listening():
        if p.poll() is not None:
            raise Crash("sshd ended at start (status %d)" % p.returncode)
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            return True
        except OSError:
            return False

    wait_for(listening, "sshd to listen")
    return Program(p, port)


def bridge(scratch):
    banner = os.path.join(scratch, "banner")
    with open(banner, "wb") as f:
        f.write(BANNER)
    p = subprocess.Popen([DEBIAN_PYTHON, os.path.join(HERE, "ws_bridge.py"), "127.0.0.1", banner],
                         stdout=subprocess.PIPE, stdin=subprocess.DEVNULL, start_new_session=True)
    return Program(p, int(p.stdout.readline()))


class SshCaller:
    """OpenSSH's client with a terminal, logged in up to `first`: as the
    bench's own user, or (no `user`) as a caller named after its number."""

    def __init__(self, key, user=None):
        self.key, self.user = key, user

    async def log_in(self, port, n, first):
        user = self.user or "Ssh%d" % n
        proc = await asyncio.create_subprocess_exec(
            "ssh", "-p", str(port), "-i", self.key, *SSH_CLIENT, "%s@127.0.0.1" % user,
            stdin=asyncio.subprocess.PIPE, stdout=asyncio.subprocess.PIPE, stderr=asyncio.subprocess.DEVNULL)
        seen = b""
        try:
            while first not in seen:
                chunk = await asyncio.wait_for(proc.stdout.read(65536), 30)
                if not chunk:
                    raise Crash("an SSH login closed before %r after %r" % (first, seen[-100:]))
                seen += chunk
        except asyncio.TimeoutError:
            raise Crash("an SSH login never showed %r" % first)
        return proc

    async def hang_up(self, proc):
        proc.kill()
        await proc.wait()


class WebCaller:
    """A WebSocket caller of our own on a socket: the handshake, then frames,
    and a name where the program asks for one."""

    def __init__(self, asks_name):
        self.asks_name = asks_name

    async def log_in(self, port, n, first):
        reader, writer = await asyncio.open_connection("127.0.0.1", port)
        writer.write(handshake())
        wire = b""
        while b"\r\n\r\n" not in wire:
            chunk = await asyncio.wait_for(reader.read(4096), 30)
            if not chunk:
                raise Crash("a WebSocket handshake was refused")
            wire += chunk
        wire = wire[wire.index(b"\r\n\r\n") + 4:]
        texts = b""

        async def until(needle):
            nonlocal wire, texts
            while True:
                while len(wire) >= 2:
                    length, head = wire[1] & 0x7F, 2
                    if length == 126:
                        if len(wire) < 4:
                            break
                        length, head = int.from_bytes(wire[2:4], "big"), 4
                    if len(wire) < head + length:
                        break
                    texts += wire[head:head + length]
                    wire = wire[head + length:]
                if needle in texts:
                    break
                chunk = await asyncio.wait_for(reader.read(65536), 30)
                if not chunk:
                    raise Crash("a web caller's line closed before %r" % needle)
                wire += chunk
            texts = texts[texts.index(needle) + len(needle):]

        if self.asks_name:
            await until(b"please: ")
            writer.write(frame(b"Web%d\r" % n))
        await until(first)
        return writer

    async def hang_up(self, writer):
        writer.close()
        try:
            await writer.wait_closed()
        except OSError:
            pass


async def cpu_per_login(program, caller, first):
    """LOGINS logins, LOGINS_AT_ONCE at a time, each hanging up at the
    program's first text: CPU milliseconds a login of the program and every
    process under it."""
    left = list(range(LOGINS))

    async def worker():
        while left:
            n = left.pop()
            await caller.hang_up(await caller.log_in(program.port, n, first))

    cpu0 = tree_cpu_seconds(program.proc.pid)
    await asyncio.gather(*(worker() for _ in range(LOGINS_AT_ONCE)))
    program.settle()
    program.check_alive()
    return 1000 * (tree_cpu_seconds(program.proc.pid) - cpu0) / LOGINS


async def pss_per_parked(program, caller, first, parked_mark):
    """KiB of PSS each parked caller adds to the program and the processes
    under it: the whole tree with PARKED callers parked at `parked_mark`,
    less the tree with none."""
    before = tree_pss(program.proc.pid)
    gate = asyncio.Semaphore(20)

    async def park(n):
        async with gate:
            return await caller.log_in(program.port, 1000 + n, parked_mark)

    lines = await asyncio.gather(*(park(n) for n in range(PARKED)))
    await asyncio.sleep(1.0)
    per_caller = (tree_pss(program.proc.pid) - before) / PARKED
    program.check_alive()
    for line in lines:
        await caller.hang_up(line)
    return per_caller


def measure(start, caller, first, parked_mark):
    scratch = tempfile.mkdtemp(prefix="qfront", dir="/tmp")
    program = None
    try:
        program = start(scratch)
        cpu = asyncio.run(cpu_per_login(program, caller, first))
        pss = asyncio.run(pss_per_parked(program, caller, first, parked_mark))
        return cpu, pss
    finally:
        if program:
            end_programs([program.proc], 30)
        shutil.rmtree(scratch, ignore_errors=True)


def ssh_key(scratch):
    key = os.path.join(scratch, "caller_key")
    subprocess.run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", key], check=True)
    return key


def ssh_rows(table):
    keys = tempfile.mkdtemp(prefix="qkeys", dir="/tmp")
    try:
        key = ssh_key(keys)
        door = measure(lambda d: quorla_serve(d, "ssh"), SshCaller(key), DOOR_FIRST, b"Choice")
        if os.geteuid() == 0 and os.access(SSHD, os.X_OK):
            def start_sshd(d):
                shutil.copy(key + ".pub", os.path.join(d, "authorized_keys"))
                return sshd(d)
            user = subprocess.run(["id", "-un"], capture_output=True, text=True).stdout.strip()
            anchor = measure(start_sshd, SshCaller(key, user), NATIVE_FIRST, NATIVE_FIRST)
        else:
            print("bench: sshd rows left out (needs root and openssh-server: bench/setup)", file=sys.stderr)
            anchor = (None, None)
    finally:
        shutil.rmtree(keys, ignore_errors=True)
    table.row("SSH: CPU per login, ms (native: sshd)", door[0], anchor[0], "%.2f")
    table.row("SSH: PSS per parked caller, KiB, %d parked" % PARKED, door[1], anchor[1], "%.0f")


def main():
    table = Table("front door figure")
    if not WEB_ONLY:
        ssh_rows(table)
    door = measure(lambda d: quorla_serve(d, "web"), WebCaller(True), DOOR_FIRST, b"Choice")
    if subprocess.run([DEBIAN_PYTHON, "-c", "import websockets"], stderr=subprocess.DEVNULL).returncode == 0:
        anchor = measure(bridge, WebCaller(False), NATIVE_FIRST, NATIVE_FIRST)
    else:
        print("bench: WebSocket bridge rows left out (needs python3-websockets: bench/setup)", file=sys.stderr)
        anchor = (None, None)
    table.row("web: CPU per login, ms (native: bridge)", door[0], anchor[0], "%.2f")
    table.row("web: PSS per parked caller, KiB, %d parked" % PARKED, door[1], anchor[1], "%.0f")
    table.print()


if __name__ == "__main__":
    run(main)

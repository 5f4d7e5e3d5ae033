"""Running the built door as a process for end-to-end tests: a BBS tree made
by quorla-make-bbs, the door with its sysop socket, and readers of its files."""
import os
import shutil
import socket
import struct
import subprocess
import tempfile
import time
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BUILD = os.environ.get("QUORLA_BUILD", os.path.join(ROOT, "build"))
QUORLA = os.path.join(BUILD, "quorla")
MAKE_BBS = os.path.join(BUILD, "quorla-make-bbs")

DOOR_INFO_SIZE = 1453
HEADER_SIZE = 150


def make_bbs(*flags):
    """A fresh one-node BBS tree in a short temporary directory."""
    path = tempfile.mkdtemp(prefix="qe", dir="/tmp")
    subprocess.run([MAKE_BBS, path, *flags], check=True)
    return path


def free_port():
    """A TCP port on the loopback that nobody listens on now."""
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def connect_caller(port, timeout=15):
    """A caller's TCP connection to a door that is coming up on the port."""
    deadline = time.monotonic() + timeout
    while True:
        try:
            return socket.create_connection(("127.0.0.1", port), timeout=timeout)
        except OSError:
            if time.monotonic() > deadline:
                raise
            time.sleep(0.05)


def remake_bbs(path, *flags):
    """Writes the tree again over an existing one."""
    subprocess.run([MAKE_BBS, path, *flags], check=True)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def door_info(bbs, node=1):
    """The door file's interesting fields."""
    data = read(os.path.join(bbs, "SXDOOR.%d" % node))
    return {
        "size": len(data),
        "TimeLimit": struct.unpack_from("<i", data, 368)[0],
        "CarrierLost": data[740],
        "SysopChatted": data[737],
        "bytes": data,
    }


def headers(bbs):
    """HEADERS.DAT as a list of (ToName, FromName, Subject, DateTime, Status, Number, flags)."""
    data = read(os.path.join(bbs, "MSGS", "HEADERS.DAT"))
    out = []
    for off in range(0, len(data) - HEADER_SIZE + 1, HEADER_SIZE):
        rec = data[off:off + HEADER_SIZE]

        def s(o, n):
            return rec[o + 1:o + 1 + min(rec[o], n)].decode("cp437")

        out.append((s(0, 30), s(31, 30), s(62, 30), s(93, 24), s(118, 24),
                    struct.unpack_from("<i", rec, 143)[0], rec[147:150]))
    return out


class Door:
    """The door run as the BBS runs it, with QUORLA_LOCAL=none and a sysop socket."""

    def __init__(self, bbs, args=("1",), env=None, local="none", socket_path=True):
        self.bbs = bbs
        self.sock_path = os.path.join(bbs, "sysop.sock") if socket_path else None
        full_env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "SYSTEM": bbs,
                    "QUORLA_LOCAL": local, "TERM": "dumb"}
        if self.sock_path:
            full_env["QUORLA_SYSOP_SOCKET"] = self.sock_path
        full_env.update(env or {})
        self.env = {k: v for k, v in full_env.items() if v is not None}
        self.proc = subprocess.Popen([QUORLA, *args], cwd=bbs, env=self.env, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.sock = None
        self.buffer = b""

    def connect(self, timeout=15):
        deadline = time.monotonic() + timeout
        while True:
            try:
                s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                s.connect(self.sock_path)
                s.settimeout(timeout)
                self.sock = s
                return
            except OSError:
                s.close()
                if self.proc.poll() is not None or time.monotonic() > deadline:
                    raise AssertionError("the sysop socket never came up; stderr: %r" % self.stderr_now())
                time.sleep(0.05)

    def request(self, line):
        if self.sock is None:
            self.connect()
        self.sock.sendall(line.encode("utf-8") + b"\n")
        while b"\n" not in self.buffer:
            chunk = self.sock.recv(65536)
            if not chunk:
                raise AssertionError("the sysop socket closed")
            self.buffer += chunk
        answer, self.buffer = self.buffer.split(b"\n", 1)
        return answer.decode("utf-8")

    def key(self, *names):
        answer = self.request("key " + " ".join(names))
        assert answer == "ok", answer

    def text(self, s):
        answer = self.request("text " + s)
        assert answer == "ok", answer

    def screen(self):
        """(rows of text, rows of attributes, cursor column, cursor row)."""
        parts = self.request("screen").split(" ")
        assert parts[0] == "screen", parts
        cols, rows, x, y = map(int, parts[1:5])
        cells = bytes.fromhex(parts[5])
        text = [cells[r * cols * 2:(r + 1) * cols * 2:2].decode("cp437") for r in range(rows)]
        attrs = [cells[r * cols * 2 + 1:(r + 1) * cols * 2:2] for r in range(rows)]
        return text, attrs, x, y

    def screen_text(self):
        return "\n".join(self.screen()[0])

    def wait_for(self, needle, timeout=20):
        deadline = time.monotonic() + timeout
        while True:
            shown = self.screen_text()
            if needle in shown:
                return shown
            if time.monotonic() > deadline:
                raise AssertionError("%r never appeared; screen:\n%s" % (needle, shown))
            time.sleep(0.05)

    def wait_exit(self, timeout=60):
        try:
            out, err = self.proc.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            out, err = self.proc.communicate()
            raise AssertionError("the door did not end; stderr: %r" % err)
        self.stdout, self.stderr = out, err
        if self.sock:
            self.sock.close()
        return self.proc.returncode

    def stderr_now(self):
        if self.proc.poll() is None:
            return b""
        return self.proc.stderr.read()

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.communicate()
        if self.sock:
            self.sock.close()


class DoorTestCase(unittest.TestCase):
    """A test case with its own BBS tree, removed afterwards."""

    bbs_flags = ()

    def setUp(self):
        self.bbs = make_bbs(*self.bbs_flags)
        self.doors = []

    def tearDown(self):
        for d in self.doors:
            d.close()
        shutil.rmtree(self.bbs, ignore_errors=True)

    def start(self, *args, **kwargs):
        door = Door(self.bbs, *args, **kwargs)
        self.doors.append(door)
        return door

"""Running the built door as a process for end-to-end tests: a BBS tree made
by quorla-make-bbs, the door with its sysop socket, and readers of its files."""
import os
import re
import shutil
import socket
import struct
import subprocess
import tempfile
import time
import unittest

import pexpect

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BUILD = os.environ.get("QUORLA_BUILD", os.path.join(ROOT, "build"))
QUORLA = os.path.join(BUILD, "quorla")
MAKE_BBS = os.path.join(BUILD, "quorla-make-bbs")

def quit_at_the_menu(test, command, **spawn_args):
    """Runs the shell command on a 25x80 terminal to the door's main menu,
    quits there with "2", and checks that it ends with exit status 0."""
    door = pexpect.spawn("/bin/sh", ["-c", command], dimensions=(25, 80), timeout=30, **spawn_args)
    test.addCleanup(door.close, force=True)
    door.expect("Choice")
    door.send("2")
    door.expect(pexpect.EOF)
    door.close()
    test.assertEqual(door.exitstatus, 0)


DOOR_INFO_SIZE = 1453
HEADER_SIZE = 150



def wait_until(condition, what, timeout=20):
    """The condition's first true value, asked every 50 ms for up to `timeout` s."""
    deadline = time.monotonic() + timeout
    while not (value := condition()):
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(0.05)
    return value


class LogFile:
    """A program whose log goes to the file at self.log_path."""

    def log(self):
        try:
            with open(self.log_path, encoding="utf-8", errors="replace") as f:
                return f.read()
        except FileNotFoundError:
            return ""

    def wait_log(self, pattern, count=1, timeout=20):
        def found():
            matches = list(re.finditer(pattern, self.log()))
            return matches[count - 1] if len(matches) >= count else None
        try:
            return wait_until(found, pattern, timeout)
        except AssertionError:
            raise AssertionError("no %r in the log:\n%s" % (pattern, self.log()))

def make_bbs(*flags, program=MAKE_BBS):
    """A fresh one-node BBS tree in a short temporary directory."""
    path = tempfile.mkdtemp(prefix="qe", dir="/tmp")
    subprocess.run([program, path, *flags], check=True, stdout=subprocess.DEVNULL)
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


def read_until(sock, needle, timeout=20):
    """Bytes up to and with `needle`; fails when the line closes first."""
    data = b""
    deadline = time.monotonic() + timeout
    while needle not in data:
        sock.settimeout(max(0.1, deadline - time.monotonic()))
        chunk = sock.recv(65536)
        if not chunk:
            raise AssertionError("line closed before %r; got %r" % (needle, data[-300:]))
        data += chunk
    return data


def remake_bbs(path, *flags):
    """Writes the tree again over an existing one."""
    subprocess.run([MAKE_BBS, path, "--force", *flags], check=True, stdout=subprocess.DEVNULL)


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
        # the call's date and time, which each order carries
        "DateText": data[667:667 + data[666]].decode(),
        "TimeText": data[676:676 + data[675]].decode(),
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
    """The door run as the BBS runs it, with QUORLA_LOCAL=none and a sysop socket;
    with console_copy the console's text is copied to standard error too."""

    def __init__(self, bbs, args=("1",), env=None, local="none", socket_path=True, pass_fds=(), stdin=None,
                 console_copy=False, program=QUORLA, user=None):
        """socket_path: True for BBS/sysop.sock, a path of its own, or False for none;
        user: the account the door runs as (None: this process's)."""
        self.bbs = bbs
        if isinstance(socket_path, str):
            self.sock_path = socket_path
        else:
            self.sock_path = os.path.join(bbs, "sysop.sock") if socket_path else None
        full_env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "SYSTEM": bbs,
                    "QUORLA_LOCAL": local, "TERM": "dumb"}
        if self.sock_path:
            full_env["QUORLA_SYSOP_SOCKET"] = self.sock_path
        if console_copy:
            full_env["QUORLA_CONSOLE_COPY"] = "yes"
        full_env.update(env or {})
        self.env = {k: v for k, v in full_env.items() if v is not None}
        self.proc = subprocess.Popen([program, *args], cwd=bbs, env=self.env, pass_fds=pass_fds, user=user,
                                     stdin=subprocess.DEVNULL if stdin is None else stdin,
                                     stdout=subprocess.PIPE if stdin is None else stdin, stderr=subprocess.PIPE)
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


def order_until_save(door, choice, lines):
    """Orders from the main menu for artist `choice` (6: all five) up to the save prompt."""
    door.wait_for("Choice:")
    door.text("1")
    door.wait_for("Enter Number")
    door.text(choice)
    door.key("Enter")
    door.wait_for("Write Order To")
    door.text("y")
    door.wait_for("Enter Description")
    for line in lines:
        door.text(line)
        door.key("Enter")
    door.key("Enter")
    door.wait_for("Save this order")


def save_order(door):
    """Answers the save prompt and leaves the saved note."""
    door.text("Y")
    door.wait_for("Message(s) Saved!")
    door.key("Space")


def order(door, choice, lines):
    order_until_save(door, choice, lines)
    save_order(door)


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

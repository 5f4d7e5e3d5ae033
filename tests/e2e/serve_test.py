"""The door server quorla-serve as a process: real telnet-style and rlogin
callers on real sockets, its log file, the doors it starts, its stop on
SIGTERM, and one caller on standard input as inetd and systemd hand it over."""
import os
import re
import shutil
import signal
import socket
import subprocess
import tempfile
import time
import unittest

from doorlib import BUILD, QUORLA, headers, make_bbs

SERVE = os.path.join(BUILD, "quorla-serve")


def door_takes_drop_files():
    out = subprocess.run([QUORLA, "--help"], capture_output=True, text=True, errors="replace")
    return "--dropfile" in out.stdout + out.stderr


def wait_until(condition, what, timeout=20):
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for " + what)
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


def read_to_close(sock, timeout=20):
    data = b""
    sock.settimeout(timeout)
    while True:
        chunk = sock.recv(65536)
        if not chunk:
            return data
        data += chunk


class Server:
    """quorla-serve with its log in a file and its listeners on free ports."""

    def __init__(self, conf, *args, rlogin=True):
        self.log_path = os.path.join(os.path.dirname(conf), "serve.log")
        cmd = [SERVE, "--config", conf, "--listen", "127.0.0.1:0", "--log", self.log_path, *args]
        if rlogin:
            cmd += ["--rlogin", "127.0.0.1:0"]
        self.proc = subprocess.Popen(cmd, stdin=subprocess.DEVNULL)
        self.telnet_port = int(self.wait_log(r"telnet callers on 127\.0\.0\.1:(\d+)").group(1))
        if rlogin:
            self.rlogin_port = int(self.wait_log(r"rlogin callers on 127\.0\.0\.1:(\d+)").group(1))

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

    def telnet(self):
        return socket.create_connection(("127.0.0.1", self.telnet_port), timeout=20)

    def rlogin(self, handshake):
        s = socket.create_connection(("127.0.0.1", self.rlogin_port), timeout=20)
        s.sendall(handshake)
        return s

    def stop(self, timeout=30):
        self.proc.send_signal(signal.SIGTERM)
        return self.proc.wait(timeout)

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()


PROMPT = b"your name or alias, please: "


class ServeTestCase(unittest.TestCase):
    def setUp(self):
        self.bbs = make_bbs()
        self.conf = os.path.join(self.bbs, "quorla.conf")
        if not os.path.exists(self.conf):
            with open(self.conf, "w") as f:
                f.write("# door server test\n")
        self.servers = []
        self.sockets = []

    def tearDown(self):
        for s in self.sockets:
            s.close()
        for server in self.servers:
            server.close()
        shutil.rmtree(self.bbs, ignore_errors=True)

    def serve(self, *args, **kwargs):
        server = Server(self.conf, *args, **kwargs)
        self.servers.append(server)
        return server

    def keep(self, sock):
        self.sockets.append(sock)
        return sock

    def need_door(self):
        if not door_takes_drop_files():
            self.skipTest("the door does not run from a drop file (quorla --dropfile) in this build")


class LoginTest(ServeTestCase):
    """What happens before a door starts: limits, refusals, handshakes."""

    def test_callers_beyond_the_nodes_are_told_all_are_busy(self):
        server = self.serve("--nodes", "3")
        for _ in range(3):
            read_until(self.keep(server.telnet()), PROMPT)
        fourth = self.keep(server.telnet())
        self.assertEqual(read_to_close(fourth), b"All nodes are busy; please call again later.\r\n")
        server.wait_log(r"node - refused telnet from 127\.0\.0\.1:\d+: all nodes busy")
        busy_rlogin = self.keep(server.rlogin(b"\0Zed\0zed\0ansi/38400\0"))
        self.assertEqual(read_to_close(busy_rlogin), b"\0All nodes are busy; please call again later.\r\n")
        for n in (1, 2, 3):
            server.wait_log(r"node %d connect from 127\.0\.0\.1:\d+ by telnet" % n)

    def test_a_blank_or_over_long_name_is_asked_again_three_times_then_goodbye(self):
        server = self.serve()
        caller = self.keep(server.telnet())
        read_until(caller, PROMPT)
        for answer in (b"\r\n", b"   \r\0", b"x" * 31 + b"\r\n"):
            caller.sendall(answer)
            read_until(caller, b"A name is 1 to 30 printable characters.\r\n\r\nQuorla: " + PROMPT)
        caller.sendall(b"\xff\xfb\x18" + b"y" * 40 + b"\r\n")  # a negotiation in the answer
        self.assertTrue(read_to_close(caller).endswith(b"No name given. Goodbye.\r\n"))
        server.wait_log(r"node 1 telnet caller from 127\.0\.0\.1:\d+ gave no name")

    def test_bad_rlogin_handshakes_each_get_a_log_line_and_a_close(self):
        server = self.serve("--nodes", "2")
        for handshake, reason in [
                (b"Bob\0bob\0ansi\0", "handshake does not start with NUL"),
                (b"\0" + b"B" * 200, "over-long handshake field"),
                (b"\0B\x1b[2Job\0bob\0ansi\0", "non-printable byte in handshake"),
                (b"\0[bbs]\0bob\0ansi\0", "no name in client user")]:
            caller = self.keep(server.rlogin(handshake))
            self.assertEqual(read_to_close(caller), b"")
            server.wait_log(r"node \d refused rlogin from 127\.0\.0\.1:\d+: " + re.escape(reason))
        cut = self.keep(server.rlogin(b"\0Bob\0bo"))
        cut.shutdown(socket.SHUT_WR)
        self.assertEqual(read_to_close(cut), b"")
        server.wait_log(r"caller from 127\.0\.0\.1:\d+ left before the door")
        # every node is free again
        for _ in range(2):
            read_until(self.keep(server.telnet()), PROMPT)

    def test_rlogin_from_a_host_not_allowed_is_closed(self):
        server = self.serve("--rlogin-allow", "192.0.2.7")
        caller = self.keep(server.rlogin(b"\0Bob\0bob\0ansi/38400\0"))
        self.assertEqual(read_to_close(caller), b"")
        server.wait_log(r"node - refused rlogin from 127\.0\.0\.1:\d+: not an allowed host")

    def test_a_flood_of_connections_is_bounded(self):
        server = self.serve("--nodes", "50", "--max-connecting", "5", "--login-time", "2")
        flood = [self.keep(server.telnet()) for _ in range(40)]
        too_many = b"Too many callers are connecting; please call again later.\r\n"
        answers = [read_to_close(s) for s in flood[5:]]
        self.assertEqual(answers, [too_many] * 35)
        server.wait_log(r"refused telnet from [^\n]*: 5 callers still connecting", count=35)
        fds = len(os.listdir("/proc/%d/fd" % server.proc.pid))
        self.assertLess(fds, 20)
        for s in flood[:5]:  # the silent ones are let go at their time limit
            self.assertTrue(read_to_close(s).endswith(b"Time to log in is up. Goodbye.\r\n"))
        server.wait_log(r"did not log in in time", count=5)
        read_until(self.keep(server.telnet()), PROMPT)
        self.assertIn("node 1 connect", server.log().splitlines()[-1])

    def test_listening_beyond_loopback_needs_public(self):
        out = subprocess.run([SERVE, "--config", self.conf, "--listen", "0.0.0.0:0"],
                             capture_output=True, text=True)
        self.assertEqual(out.returncode, 2)
        self.assertIn("--listen 0.0.0.0 is not loopback: add --public to allow it", out.stderr)

    def test_help_and_version(self):
        for flag, text in (("--help", "usage: quorla-serve"), ("--version", "quorla-serve ")):
            out = subprocess.run([SERVE, flag], capture_output=True, text=True)
            self.assertEqual(out.returncode, 0)
            self.assertTrue(out.stdout.startswith(text), out.stdout)

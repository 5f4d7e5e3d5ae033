"""Every caller's terminal: the character set found for each caller (telnet
callers whose terminals are pyte screens that answer or stay silent), the
screens drawn on them compared cell by cell with the door's own, and SSH
callers through OpenSSH's client."""
import os
import re
import signal
import socket
import subprocess
import time
import unittest

import pexpect
import pyte

from doorlib import BUILD, DoorTestCase, connect_caller, free_port, headers
from serve_test import SERVE, ServeTestCase

IAC, DONT, DO, WONT, WILL, SB, SE = 255, 254, 253, 252, 251, 250, 240
TTYPE = 24


class AnsweringScreen(pyte.Screen):
    """A terminal that answers the cursor position request, as xterm does."""

    def __init__(self, answer):
        super().__init__(80, 25)
        self.answer = answer

    def write_process_input(self, data):
        if self.answer:
            self.answer(data.encode("ascii"))


class TelnetTerminal:
    """A telnet client of its own over a raw socket, drawing on a pyte screen
    that decodes UTF-8 or code page 437. It tells its terminal type when one
    is given, and its screen answers the cursor position when `answers`."""

    def __init__(self, sock, charset, ttype=None, answers=True):
        self.sock = sock
        self.ttype = ttype
        self.screen = AnsweringScreen(self.send_data if answers else None)
        self.stream = pyte.Stream(self.screen)
        self.charset = charset
        self.pending = b""  # wire bytes of a telnet command not yet whole
        self.text = b""     # data bytes not yet decoded (a character in pieces)
        self.wire = b""     # every data byte, for checks on the bytes themselves

    def send_data(self, data):
        self.sock.sendall(data.replace(b"\xff", b"\xff\xff"))

    def type(self, text):
        self.send_data(text.encode("ascii"))

    def take(self, wire):
        data = b""
        wire = self.pending + wire
        i = 0
        while i < len(wire):
            b = wire[i]
            if b != IAC:
                data += bytes([b])
                i += 1
                continue
            if i + 1 >= len(wire):
                break
            verb = wire[i + 1]
            if verb == IAC:
                data += b"\xff"
                i += 2
            elif verb in (DO, DONT, WILL, WONT):
                if i + 2 >= len(wire):
                    break
                if verb == DO and wire[i + 2] == TTYPE and self.ttype:
                    self.sock.sendall(bytes([IAC, WILL, TTYPE]))
                i += 3
            elif verb == SB:
                end = wire.find(bytes([IAC, SE]), i)
                if end < 0:
                    break
                if wire[i + 2:i + 4] == bytes([TTYPE, 1]) and self.ttype:
                    self.sock.sendall(bytes([IAC, SB, TTYPE, 0]) + self.ttype.encode() + bytes([IAC, SE]))
                i = end + 2
            else:
                i += 2
        self.pending = wire[i:]
        self.wire += data
        self.text += data
        if self.charset == "cp437":
            self.stream.feed(self.text.decode("cp437"))
            self.text = b""
        else:
            try:
                decoded = self.text.decode("utf-8")
                self.text = b""
            except UnicodeDecodeError as e:
                decoded = self.text[:e.start].decode("utf-8")
                self.text = self.text[e.start:]
            self.stream.feed(decoded)

    def pump(self, needle, timeout=20):
        deadline = time.monotonic() + timeout
        while needle not in self.display():
            self.sock.settimeout(max(0.05, deadline - time.monotonic()))
            try:
                chunk = self.sock.recv(65536)
            except socket.timeout:
                chunk = None
            if chunk == b"":
                raise AssertionError("line closed before %r; screen:\n%s" % (needle, self.display()))
            if chunk:
                self.take(chunk)
            if time.monotonic() > deadline:
                raise AssertionError("%r never appeared; screen:\n%s" % (needle, self.display()))

    def settle(self, quiet=0.3):
        """Takes what comes until the line is quiet for a moment."""
        while True:
            self.sock.settimeout(quiet)
            try:
                chunk = self.sock.recv(65536)
            except socket.timeout:
                return
            if not chunk:
                return
            self.take(chunk)

    def display(self):
        return "\n".join(self.screen.display)


def cells(rows):
    """Rows as a terminal shows them: the door's blank cells (byte 0) as spaces."""
    return [row.replace("\0", " ").rstrip() for row in rows]


class CharsetOnTheDoorsLineTest(DoorTestCase):
    """utf8=auto on the door's own telnet line: the terminal's answers decide,
    and every screen on the caller's terminal is the door's own, cell by cell."""
    bbs_flags = ("--remote",)

    def call(self, charset, ttype, answers):
        port = free_port()
        door = self.start(env={"QUORLA_COM1": "tcp-listen:127.0.0.1:%d,telnet,utf8=auto" % port})
        terminal = TelnetTerminal(connect_caller(port), charset, ttype, answers)
        return door, terminal

    def same_screen(self, door, terminal, timeout=10):
        """The caller's screen and the door's, once both have drawn what they
        were sent; the door's status line (its first two rows) is the
        sysop's alone."""
        deadline = time.monotonic() + timeout
        while True:
            terminal.settle(0.2)
            shown = cells(door.screen()[0])[2:]
            if cells(terminal.screen.display)[:23] == shown or time.monotonic() > deadline:
                break
        self.assertEqual(cells(terminal.screen.display)[:23], shown)

    def walk_the_screens(self, door, terminal):
        terminal.pump("Choice:")
        self.same_screen(door, terminal)
        terminal.type("C")
        terminal.pump("Coded By")
        self.same_screen(door, terminal)
        terminal.type(" ")
        terminal.pump("Choice:")
        terminal.type("1")
        terminal.pump("Enter Number")
        self.same_screen(door, terminal)
        terminal.type("5\r")
        terminal.pump("Write Order To")
        terminal.type("y")
        terminal.pump("Enter Description")
        terminal.type("Echo testX\x7f ok\r\r")
        terminal.pump("Save this order")
        self.same_screen(door, terminal)
        terminal.type("y")
        terminal.pump("Message(s) Saved!")
        terminal.type(" ")
        terminal.pump("Choice:")
        terminal.type("2")
        door.wait_exit()
        terminal.settle()

    def test_each_terminal_gets_its_set_and_the_doors_screens(self):
        cases = [
            ("UTF-8 xterm", "utf-8", "xterm-256color", True, "UTF-8 (the probe character moved the cursor 1 column)"),
            ("code page 437 terminal", "cp437", "ansi-bbs", True,
             "code page 437 (the probe character moved the cursor 2 columns)"),
            ("silent", "cp437", None, False, "code page 437 (no cursor position within a second and no terminal type)"),
        ]
        for name, charset, ttype, answers, logged in cases:
            with self.subTest(name):
                door, terminal = self.call(charset, ttype, answers)
                self.walk_the_screens(door, terminal)
                self.assertIn("caller's terminal: " + logged, door.stderr.decode())
                self.assertIn(b"\x1b[2J\x1b[H", terminal.wire)       # every clear homes
        self.assertEqual(order_texts(self.bbs), [b"Echo test ok"] * 3)

    def test_probe_answers_of_junk_or_without_end_reach_the_door_as_nothing(self):
        for junk in (b"\x1b[1;" + b"9" * 100000 + b"R", b"\x1b[x;yR\x1b[" + b";" * 5000):
            with self.subTest(junk[:8]):
                port = free_port()
                door = self.start(env={"QUORLA_COM1": "tcp-listen:127.0.0.1:%d,utf8=auto" % port})
                sock = connect_caller(port)
                sock.sendall(junk)
                terminal = TelnetTerminal(sock, "cp437", answers=False)
                terminal.pump("Choice:")
                terminal.type("2")
                self.assertEqual(door.wait_exit(), 0)
                self.assertIn("caller's terminal: code page 437", door.stderr.decode())


class CharsetThroughTheServerTest(ServeTestCase):
    """utf8 = auto at quorla-serve: the probe before the name prompt, the
    prompt and the door both in the caller's set."""

    def test_the_prompt_and_the_door_come_in_the_callers_set(self):
        self.need_door()
        server = self.serve(rlogin=False)
        cases = [("utf-8", "xterm", True, "UTF-8", "\u2584\u2588\u2588\u2588\u2588\u2584"),
                 ("cp437", None, False, "code page 437", "\u2584\u2588\u2588\u2588\u2588\u2584")]
        for ended, (charset, ttype, answers, name, logo) in enumerate(cases, 1):
            with self.subTest(name):
                terminal = TelnetTerminal(self.keep(server.telnet()), charset, ttype, answers)
                terminal.pump("your name or alias, please:")
                self.assertNotIn("\u251c\u2310", terminal.display())  # the probe's character is erased
                terminal.type("Tess\r")
                terminal.pump("Choice:")
                self.assertIn(logo, terminal.display())
                server.wait_log(r"telnet caller from 127\.0\.0\.1:\d+: " + name + " \\(")
                terminal.type("2")
                server.wait_log(r"door ended for Tess", count=ended)


def order_texts(bbs):
    """The description line of every filed order, in number order."""
    area = os.path.join(bbs, "MSGS")
    texts = []
    for name in sorted(n for n in os.listdir(area) if n.endswith(".msg")):
        with open(os.path.join(area, name), "rb") as f:
            texts += [line.strip() for line in f.read().splitlines() if b"Echo" in line]
    return texts


SSH_OPTIONS = ["-o", "StrictHostKeyChecking=no", "-o", "UserKnownHostsFile=/dev/null", "-o", "LogLevel=ERROR",
               "-o", "BatchMode=yes", "-o", "ConnectTimeout=10"]


def parent_of(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            return int(f.read().rsplit(")", 1)[1].split()[1])
    except OSError:  # the process has ended
        return None


def exe_of(pid):
    try:
        return os.readlink("/proc/%d/exe" % pid)
    except OSError:
        return None


class SshTest(ServeTestCase):
    """SSH callers through OpenSSH's client and through broken ones."""

    def ssh_server(self, *args):
        server = self.serve("--ssh", "127.0.0.1:0", *args, rlogin=False)
        server.ssh_port = int(server.wait_log(r"SSH callers on 127\.0\.0\.1:(\d+)").group(1))
        return server

    def ssh(self, server, user, *args):
        return ["ssh", "-p", str(server.ssh_port), *SSH_OPTIONS, *args, "%s@127.0.0.1" % user]

    def test_an_ssh_caller_files_an_order_under_the_ssh_user_name(self):
        self.need_door()
        server = self.ssh_server()
        server.wait_log(r"made the SSH host key [^\n]*ssh_host_key: SHA256:")
        key = os.path.join(self.bbs, "nodes", "ssh_host_key")
        self.assertEqual(os.stat(key).st_mode & 0o777, 0o600)
        caller = pexpect.spawn(self.ssh(server, "Sasha")[0], self.ssh(server, "Sasha", "-tt")[1:],
                               env={"TERM": "xterm", "PATH": os.environ["PATH"]}, dimensions=(25, 80))
        try:
            caller.expect("Choice", timeout=30)
            caller.send("1")
            caller.expect("Enter Number", timeout=20)
            caller.send("5\r")
            caller.expect("Write Order To", timeout=20)
            caller.send("y")
            caller.expect("Enter Description", timeout=20)
            caller.send("By secure shell\r\r")
            caller.expect("Save this order", timeout=20)
            caller.send("y")
            caller.expect(r"Message\(s\) Saved!", timeout=20)
        finally:
            caller.close(force=True)
        self.assertEqual([h[1] for h in headers(self.bbs)], ["Sasha"])
        log = server.wait_log(r"node 1 door ended for Sasha").string
        self.assertRegex(log, r"ssh caller Sasha from 127\.0\.0\.1:\d+ terminal xterm")
        self.assertRegex(log, r"ssh caller from 127\.0\.0\.1:\d+: UTF-8 \(")
        self.assertRegex(log, r"node 1 end: carrier lost")

    def test_an_ssh_caller_on_standard_input_as_inetd_hands_it_over(self):
        self.need_door()
        listener = socket.socket()
        listener.bind(("127.0.0.1", 0))
        listener.listen(1)
        port = listener.getsockname()[1]
        caller = pexpect.spawn("ssh", ["-tt", "-p", str(port), *SSH_OPTIONS, "Ines@127.0.0.1"],
                               env={"TERM": "xterm", "PATH": os.environ["PATH"]}, dimensions=(25, 80))
        connection, _ = listener.accept()
        listener.close()
        log = os.path.join(self.bbs, "inetd.log")
        server = subprocess.Popen([SERVE, "--config", self.conf, "--stdin", "--ssh", "--log", log],
                                  stdin=connection, stdout=connection, stderr=connection)
        connection.close()
        try:
            caller.expect("Choice", timeout=30)
            caller.send("2")
            self.assertEqual(server.wait(30), 0)  # the process became the door, which ended
        finally:
            caller.close(force=True)
            if server.poll() is None:
                server.kill()
                server.wait()
        with open(log) as f:
            text = f.read()
        self.assertRegex(text, r"ssh caller Ines from 127\.0\.0\.1:\d+ terminal xterm")
        self.assertIn("node 1 start: Ines", text)

    def test_an_ssh_user_name_is_read_as_utf8_and_one_with_control_characters_is_asked_for_again(self):
        self.need_door()
        server = self.ssh_server()
        for user, screen, logged in (("J\u00f6rg", "Choice", r"node 1 door started for J\u00f6rg \("),
                                     ("Ann\u009b2J", "your name or alias", r"the user name is no name")):
            caller = pexpect.spawn("ssh", self.ssh(server, user, "-tt")[1:],
                                   env={"TERM": "xterm", "PATH": os.environ["PATH"]}, dimensions=(25, 80))
            try:
                caller.expect(screen, timeout=30)
            finally:
                caller.close(force=True)
            server.wait_log(logged)
        self.assertRegex(server.log(), r"ssh caller Ann\?2J from ")  # the CSI logged as "?"
        self.assertNotIn("\u009b", server.log())

    def test_an_ssh_caller_stays_through_the_signals_of_a_log_rotation(self):
        self.need_door()
        server = self.ssh_server()
        caller = pexpect.spawn("ssh", self.ssh(server, "Rota", "-tt")[1:],
                               env={"TERM": "xterm", "PATH": os.environ["PATH"]}, dimensions=(25, 80))
        try:
            caller.expect("Choice", timeout=30)
            door = int(server.wait_log(r"door started for Rota \(pid (\d+)\)").group(1))
            pids = [int(p) for p in os.listdir("/proc") if p.isdigit()]
            front_exe = os.path.join(BUILD, "libexec", "quorla-ssh-front")
            fronts = [p for p in pids if parent_of(p) == server.proc.pid and exe_of(p) == front_exe]
            self.assertEqual(len(fronts), 1)
            relays = [p for p in pids if parent_of(p) == fronts[0]]  # the caller's process, forked by the front
            self.assertEqual(len(relays), 1)
            # logrotate's postrotate, pkill -USR1 -x quorla-serve and -x quorla, on this server's processes
            waiting = [p for p in pids if parent_of(p) == server.proc.pid and p not in fronts]  # the waiting door
            for pid in {server.proc.pid, door, fronts[0], relays[0], *waiting}:
                with open("/proc/%d/comm" % pid) as f:
                    if f.read().strip() in ("quorla-serve", "quorla"):
                        os.kill(pid, signal.SIGUSR1)
            server.wait_log(r"node 1 log reopened")
            time.sleep(0.5)
            caller.send("1")
            caller.expect("Enter Number", timeout=20)
            self.assertIsNotNone(parent_of(relays[0]))
            self.assertNotIn("the waiting door has ended", server.log())
        finally:
            caller.close(force=True)

    def test_a_client_trying_key_after_key_is_let_go_at_the_tenth_refusal(self):
        keys = [os.path.join(self.bbs, "key%d" % i) for i in range(13)]
        for key in keys:
            subprocess.run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", key], check=True)
        with open(keys[0] + ".pub") as f, open(os.path.join(self.bbs, "allowed_keys"), "w") as allowed:
            allowed.write(f.read())
        with open(self.conf, "a") as f:
            f.write("ssh_authorized_keys = allowed_keys\n")
        server = self.ssh_server()
        identities = [a for key in keys[1:] for a in ("-i", key)]
        out = subprocess.run(self.ssh(server, "eve", "-o", "IdentitiesOnly=yes", "-o", "IdentityAgent=none",
                                      *identities, "-N"),
                             stdin=subprocess.DEVNULL, capture_output=True, timeout=30)
        self.assertNotEqual(out.returncode, 0)
        server.wait_log(r"refused ssh from 127\.0\.0\.1:\d+: 10 ways to log in refused")

    def test_bad_ssh_clients_are_refused_with_one_line_and_hold_no_node(self):
        server = self.ssh_server("--login-time", "3", "--nodes", "1", "--max-connecting", "4")
        # a client that drops in the middle of its handshake
        s = socket.create_connection(("127.0.0.1", server.ssh_port))
        s.sendall(b"SSH-2.0-broken\r\n")
        s.recv(100)
        s.close()
        server.wait_log(r"refused ssh from 127\.0\.0\.1:\d+: (SSH handshake failed|left during the SSH login)")
        # a command, a subsystem, a remote forwarding
        for args, why in ((["-T"], "asked to run a command"), (["-s"], "asked for the subsystem sftp"),
                          (["-N", "-o", "ExitOnForwardFailure=yes", "-R", "0:127.0.0.1:9"], "asked for forwarding")):
            command = self.ssh(server, "eve", *args) + (["sftp"] if "-s" in args else ["true"] if "-T" in args else [])
            subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True, timeout=30)
            server.wait_log(r"refused ssh from 127\.0\.0\.1:\d+: " + why)
        # a client that opens no channel is let go at its time limit
        quiet = subprocess.Popen(self.ssh(server, "eve", "-N"), stdin=subprocess.DEVNULL,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        server.wait_log(r"caller from 127\.0\.0\.1:\d+ did not log in in time")
        quiet.wait(timeout=30)
        # a flood: beyond the SSH listener's share of the bound (4 over 2 listeners) each is closed at once
        flood = [socket.create_connection(("127.0.0.1", server.ssh_port)) for _ in range(12)]
        server.wait_log(r"refused ssh from [^\n]*: 2 ssh callers still connecting", count=10)
        for f in flood:
            f.close()
        self.assertEqual(len(re.findall(r"refused ssh from 127\.0\.0\.1:\d+: asked", server.log())), 3)
        # no node is stuck: the one node still takes a caller
        if os.path.exists(os.path.join(self.bbs, "nodes")):
            caller = pexpect.spawn(self.ssh(server, "Fay")[0], self.ssh(server, "Fay", "-tt")[1:],
                                   env={"TERM": "xterm", "PATH": os.environ["PATH"]})
            try:
                caller.expect("Choice", timeout=30)
            finally:
                caller.close(force=True)


if __name__ == "__main__":
    unittest.main()

"""Every key a caller's terminal sends, through each kind of line to the door
and to the server's name prompt: the table of what terminals send
(pc/testing/client_keys.txt) typed into orders over telnet, rlogin (a raw
line), SSH and web lines, whole and a byte at a time; and a real terminal
(telnet in tmux) typing Delete, Home and F1 into an order."""
import glob
import os
import shutil
import socket
import subprocess
import time
import unittest

import pexpect

from doorlib import ROOT, DoorTestCase, free_port, headers, read, read_until, wait_until
from serve_test import PROMPT, ServeTestCase
from terminals_test import SSH_OPTIONS
from weblib import WebSocketCaller

TABLE = os.path.join(ROOT, "pc", "testing", "client_keys.txt")
GAP = 0.003  # between the bytes of a key typed a byte at a time: each its own read


def client_keys():
    """(terminal, key, bytes) of every row of the table."""
    rows = []
    with open(TABLE, encoding="ascii") as f:
        for line in f:
            if not line.strip() or line.startswith("#"):
                continue
            terminal, key, text = (field.strip() for field in line.split("|"))
            rows.append((terminal, key, text.encode("latin-1").decode("unicode_escape").encode("latin-1")))
    return rows


def erases(key):
    return key in ("Backspace", "Delete")


def order_lines():
    """The table as five lines of an order: each key after a letter, which
    Backspace and Delete take back; and the five lines the order must keep."""
    rows = client_keys()
    per = -(-len(rows) // 5)
    typed, kept = [], []
    for i in range(5):
        keys, letters = [], ""
        for j, (_, key, data) in enumerate(rows[i * per:(i + 1) * per]):
            letter = chr(ord("a") + j % 26)
            keys.append(letter.encode() + data)
            if not erases(key):
                letters += letter
        typed.append(keys)
        kept.append(letters)
    return typed, kept


def filed_texts(bbs):
    """Every filed message's text, in number order."""
    return [read(path) for path in sorted(glob.glob(os.path.join(bbs, "MSGS", "*.msg")))]


class SocketCaller:
    """A telnet or rlogin caller on a plain socket."""

    def __init__(self, sock):
        self.sock = sock
        self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)

    def send(self, data):
        self.sock.sendall(data)

    def wait(self, text):
        read_until(self.sock, text)

    def close(self):
        self.sock.close()


class SshCaller:
    """OpenSSH's client on a pseudo-terminal of its own."""

    def __init__(self, port, user):
        self.child = pexpect.spawn("ssh", ["-tt", "-e", "none", "-p", str(port), *SSH_OPTIONS, "%s@127.0.0.1" % user],
                                   env={"TERM": "xterm", "PATH": os.environ["PATH"]}, dimensions=(25, 80))

    def send(self, data):
        self.child.send(data)

    def wait(self, text):
        self.child.expect_exact(text.decode(), timeout=30)

    def close(self):
        self.child.close(force=True)


class WebCaller:
    def __init__(self, port):
        self.caller = WebSocketCaller(port)

    def send(self, data):
        self.caller.send(data)

    def wait(self, text):
        self.caller.wait_for(text)

    def close(self):
        self.caller.close()


def type_keys(caller, keys, bytewise):
    for key in keys:
        if not bytewise:
            caller.send(key)
            continue
        for b in key:
            caller.send(bytes([b]))
            time.sleep(GAP)


def order_every_key(caller, bytewise):
    """From the main menu, an order whose five lines hold every key of the table."""
    typed, _ = order_lines()
    caller.wait(b"Choice")
    caller.send(b"1")
    caller.wait(b"Enter Number")
    caller.send(b"5\r")
    caller.wait(b"Write Order To")
    caller.send(b"y")
    caller.wait(b"Enter Description")
    for keys in typed:
        type_keys(caller, keys, bytewise)
        caller.send(b"\r")
    caller.wait(b"Save this order")
    caller.send(b"y")
    caller.wait(b"Message(s) Saved!")
    caller.send(b" ")
    caller.wait(b"Choice")
    caller.send(b"2")


class EveryLineTest(ServeTestCase):
    """The table on each kind of line the server hands a door."""

    def test_every_key_on_every_line_leaves_the_order_clean(self):
        self.need_door()
        server = self.serve("--ssh", "127.0.0.1:0", "--web", "127.0.0.1:0")
        ssh_port = int(server.wait_log(r"SSH callers on 127\.0\.0\.1:(\d+)").group(1))
        web_port = int(server.wait_log(r"web callers on 127\.0\.0\.1:(\d+)").group(1))

        def telnet(name):
            caller = SocketCaller(server.telnet())
            caller.wait(PROMPT)
            caller.send(name.encode() + b"\r")
            return caller

        def rlogin(name):
            caller = SocketCaller(server.rlogin(b"\0%s\0%s\0ansi/38400\0" % (name.encode(), name.encode())))
            caller.wait(b"\0")
            return caller

        def web(name):
            caller = WebCaller(web_port)
            caller.wait(PROMPT)
            caller.send(name.encode() + b"\r")
            return caller

        lines = (("telnet", telnet), ("rlogin", rlogin), ("ssh", lambda name: SshCaller(ssh_port, name)), ("web", web))
        _, kept = order_lines()
        ended = 0
        for kind, call in lines:
            for bytewise in (False, True):
                name = "%s%s" % (kind.capitalize(), "Bytes" if bytewise else "Whole")
                with self.subTest(name):
                    caller = call(name)
                    try:
                        order_every_key(caller, bytewise)
                        ended += 1
                        server.wait_log(r"door ended for %s" % name)
                    finally:
                        caller.close()
                    text = filed_texts(self.bbs)[-1]
                    self.assertIn("\r\n".join(kept).encode(), text)
                    self.assertEqual(headers(self.bbs)[-1][1], name)

    def test_keys_typed_at_the_name_prompt_leave_nothing_of_themselves(self):
        server = self.serve("--web", "127.0.0.1:0", rlogin=False)
        web_port = int(server.wait_log(r"web callers on 127\.0\.0\.1:(\d+)").group(1))
        typed = b"ArrowQ\x1b[3~\x1b[DZ\r"  # Delete takes the Q back; Left is no letter
        for kind in ("telnet", "web"):
            with self.subTest(kind):
                caller = SocketCaller(self.keep(server.telnet())) if kind == "telnet" else WebCaller(web_port)
                caller.wait(PROMPT)
                for b in typed:
                    caller.send(bytes([b]))
                    time.sleep(GAP)
                server.wait_log(r"%s caller ArrowZ from 127\.0\.0\.1" % kind)
                caller.close()
        self.assertNotIn("[3~", server.log())


class RealTerminalTest(DoorTestCase):
    """A caller's terminal of today: telnet in tmux, whose keys tmux sends as
    its terminal does."""
    bbs_flags = ("--remote",)

    def setUp(self):
        super().setUp()
        if not shutil.which("tmux") or not shutil.which("telnet"):
            self.skipTest("no tmux or no telnet client")
        self.tmux_server = "keys-%d" % os.getpid()
        self.addCleanup(subprocess.run, ["tmux", "-L", self.tmux_server, "kill-server"], capture_output=True)

    def tmux(self, *args):
        return subprocess.run(["tmux", "-L", self.tmux_server, *args], check=True, capture_output=True,
                              text=True).stdout

    def shown(self, needle):
        wait_until(lambda: needle in self.tmux("capture-pane", "-p", "-t", "caller"), repr(needle))

    def test_delete_home_and_f1_in_the_order_text(self):
        port = free_port()
        door = self.start(env={"QUORLA_COM1": "tcp-listen:127.0.0.1:%d,telnet" % port}, socket_path=False)
        self.tmux("-f", "/dev/null", "new-session", "-d", "-s", "caller", "-x", "80", "-y", "25",
                  "env -i PATH=/usr/bin:/bin TERM=tmux-256color telnet 127.0.0.1 %d; sleep 600" % port)
        self.shown("Choice:")
        for keys, screen in ((["1"], "Enter Number"), (["5", "Enter"], "Write Order To"), (["y"], "Enter Description")):
            self.tmux("send-keys", "-t", "caller", *keys)
            self.shown(screen)
        self.tmux("send-keys", "-t", "caller", "-l", "Tidyx")
        self.tmux("send-keys", "-t", "caller", "DC", "Home", "F1", "End", "PPage", "IC")
        self.tmux("send-keys", "-t", "caller", "-l", " art")
        self.tmux("send-keys", "-t", "caller", "Enter", "Enter")
        self.shown("Save this order")
        self.tmux("send-keys", "-t", "caller", "y")
        self.shown("Message(s) Saved!")
        self.tmux("send-keys", "-t", "caller", "Space")
        self.shown("Choice:")
        self.tmux("send-keys", "-t", "caller", "2")
        self.assertEqual(door.wait_exit(), 0)
        self.assertIn(b"\r\nTidy art\r\n", filed_texts(self.bbs)[0])


if __name__ == "__main__":
    unittest.main()

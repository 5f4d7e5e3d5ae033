"""The door in a real terminal: tmux runs it with QUORLA_LOCAL=tty, keys go
in with send-keys and the screen comes back with capture-pane. Covered: the
size notice and redraw on resize, colours, the screen as the sysop socket
sees it, F- and Alt-keys reaching the door, and the terminal left readable
and restored when the door ends or is killed."""
import os
import re
import shutil
import socket
import struct
import subprocess
import tempfile
import time
import unittest

from doorlib import MAKE_BBS, QUORLA


class TtyFrontEndTest(unittest.TestCase):
    def tmux(self, *args):
        return subprocess.run(["tmux", "-L", self.server, *args], check=True, capture_output=True,
                              text=True).stdout

    def setUp(self):
        self.bbs = tempfile.mkdtemp(prefix="qf", dir="/tmp")
        subprocess.run([MAKE_BBS, self.bbs], check=True)
        self.sock_path = os.path.join(self.bbs, "sysop.sock")
        self.server = "quorla-front-%d" % os.getpid()

    def tearDown(self):
        subprocess.run(["tmux", "-L", self.server, "kill-server"], capture_output=True)
        shutil.rmtree(self.bbs, ignore_errors=True)

    def start(self, columns=80, rows=25, environment="SYSTEM=%(bbs)s", args="1"):
        """The door in a tmux window; when it ends, its exit code and the
        terminal's settings are written below what it left on the screen."""
        env = environment % {"bbs": self.bbs}
        command = ("cd %s && env -i PATH=/usr/bin:/bin TERM=tmux-256color QUORLA_LOCAL=tty "
                   "QUORLA_SYSOP_SOCKET=%s %s %s %s; echo EXIT=$?; stty -a; sleep 600"
                   % (self.bbs, self.sock_path, env, QUORLA, args))
        self.tmux("-f", "/dev/null", "new-session", "-d", "-s", "door", "-x", str(columns), "-y",
                  str(rows), command)

    def capture(self, *flags):
        return self.tmux("capture-pane", "-p", *flags, "-t", "door")

    def wait_for(self, predicate, what, timeout=20):
        deadline = time.monotonic() + timeout
        while True:
            shown = self.capture()
            if predicate(shown):
                return shown
            if time.monotonic() > deadline:
                raise AssertionError("%s never showed; screen:\n%s" % (what, shown))
            time.sleep(0.1)

    def ask(self, request):
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
            s.settimeout(10)
            s.connect(self.sock_path)
            s.sendall(request.encode("utf-8") + b"\n")
            answer = b""
            while not answer.endswith(b"\n"):
                chunk = s.recv(65536)
                self.assertTrue(chunk, "the sysop socket closed")
                answer += chunk
        return answer[:-1].decode("utf-8")

    def wait_for_end(self):
        """The screen once the door has ended and stty has shown its settings."""
        return self.wait_for(lambda s: "EXIT=" in s and re.search(r"-?icanon", s), "the door's end")

    def assert_restored(self, shown):
        settings = " ".join(shown.split())
        self.assertRegex(settings, r"(^| )icanon( |$)")
        self.assertRegex(settings, r"(^| )echo( |$)")

    def test_small_terminal_resize_colours_and_the_socket_screen(self):
        self.start(columns=60, rows=20)
        self.wait_for(lambda s: "needs a terminal of 80x25; this one is 60x20" in s, "the size notice")
        self.tmux("resize-window", "-t", "door", "-x", "80", "-y", "25")
        shown = self.wait_for(lambda s: "MAiN MENU!" in s and "needs a terminal" not in s,
                              "the menu at full size")
        self.assertRegex(self.capture("-e"), "\x1b\\[[0-9;]*(9[0-7]|3[0-7]|38;5;[0-9]+)m")

        parts = self.ask("screen").split(" ")
        self.assertEqual(parts[:3], ["screen", "80", "25"])
        cells = bytes.fromhex(parts[5])
        rows = [cells[r * 160:(r + 1) * 160:2] for r in range(25)]
        pane = shown.split("\n")
        plain = [n for n, row in enumerate(rows) if all(0x20 <= b < 0x7F or 0x80 <= b < 0xFF for b in row)]
        self.assertGreater(len(plain), 12)  # rows without control-code glyphs compare as cp437
        for number in plain:
            self.assertEqual(rows[number].decode("cp437").rstrip(), pane[number].rstrip(), "row %d" % number)
        cursor = self.tmux("display-message", "-p", "-t", "door", "#{cursor_x} #{cursor_y}").split()
        self.assertEqual([int(parts[3]) - 1, int(parts[4]) - 1], [int(c) for c in cursor])

        self.tmux("send-keys", "-t", "door", "M-x")
        shown = self.wait_for_end()
        self.assertIn("EXIT=0", shown)
        self.assert_restored(shown)
        self.assertFalse(os.path.exists(self.sock_path))

    def test_function_and_alt_keys_reach_the_door(self):
        self.start()
        shown = self.wait_for(lambda s: "MAiN MENU!" in s and "Choice:" in s, "the main menu")
        self.assertTrue(shown.splitlines()[0].startswith("Demo Caller"))
        self.assertIn("\u2584\u2588\u2588\u2588\u2588\u2584", shown)  # CP437 blocks drawn as Unicode
        time_before = struct.unpack_from("<i", open(os.path.join(self.bbs, "SXDOOR.1"), "rb").read(), 368)[0]

        self.tmux("send-keys", "-t", "door", "F10")  # hides the status line
        self.wait_for(lambda s: not s.splitlines()[0].startswith("Demo Caller"), "the status line hidden")
        self.tmux("send-keys", "-t", "door", "c")
        self.wait_for(lambda s: "Greets:" in s, "the credits")
        self.tmux("send-keys", "-t", "door", "Enter")
        self.wait_for(lambda s: "MAiN MENU!" in s, "the menu again")
        self.tmux("send-keys", "-t", "door", "M-x")
        shown = self.wait_for_end()
        self.assertIn("EXIT=0", shown)
        door_file = open(os.path.join(self.bbs, "SXDOOR.1"), "rb").read()
        self.assertEqual(door_file[756], 0)  # F10 left the status line off
        self.assertLessEqual(struct.unpack_from("<i", door_file, 368)[0], time_before)

    def test_a_start_up_failure_stays_on_the_terminal(self):
        self.start(environment="", args="1")
        shown = self.wait_for_end()
        self.assertIn("You Must have enviroment SYSTEM set", shown)
        self.assertIn("EXIT=0", shown)
        self.assert_restored(shown)

    def test_sigterm_restores_the_terminal_and_removes_the_socket(self):
        self.start()
        self.wait_for(lambda s: "MAiN MENU!" in s, "the menu")
        pid = self.tmux("display-message", "-p", "-t", "door", "#{pane_pid}").strip()
        door = subprocess.run(["pgrep", "-P", pid, "-x", "quorla"], capture_output=True,
                              text=True).stdout.split()
        self.assertEqual(len(door), 1)
        os.kill(int(door[0]), 15)
        shown = self.wait_for_end()
        self.assertIn("EXIT=143", shown)
        self.assert_restored(shown)
        self.assertFalse(os.path.exists(self.sock_path))


if __name__ == "__main__":
    unittest.main()

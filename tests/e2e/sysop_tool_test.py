"""quorla-sysop attached to a running door (QUORLA_LOCAL=none, a sysop
socket): run in tmux, it shows the door's screen and status line, types the
sysop's keys, detaches leaving the door running, refuses keys with --spy,
and exits cleanly with a message when it cannot attach or the door ends. The
socket's bound: a client that stops reading is dropped and the door goes on."""
import os
import socket
import subprocess
import time

from doorlib import BUILD, DoorTestCase, headers

SYSOP = os.path.join(BUILD, "quorla-sysop")


class SysopToolTest(DoorTestCase):
    def setUp(self):
        super().setUp()
        self.server = "quorla-sysop-%d" % os.getpid()

    def tearDown(self):
        subprocess.run(["tmux", "-L", self.server, "kill-server"], capture_output=True)
        super().tearDown()

    def tmux(self, *args):
        return subprocess.run(["tmux", "-L", self.server, *args], check=True, capture_output=True,
                              text=True).stdout

    def attach(self, name, *flags, columns=80, rows=26):
        """quorla-sysop in a tmux session of its own; its exit code is written below it."""
        command = ("env -i PATH=/usr/bin:/bin TERM=tmux-256color %s %s %s; echo EXIT=$?; sleep 600"
                   % (SYSOP, " ".join(flags), self.doors[0].sock_path))
        self.tmux("-f", "/dev/null", "new-session", "-d", "-s", name, "-x", str(columns), "-y", str(rows),
                  command)

    def keys(self, name, *keys):
        self.tmux("send-keys", "-t", name, *keys)

    def wait_for(self, name, needle, timeout=20):
        deadline = time.monotonic() + timeout
        while True:
            shown = self.tmux("capture-pane", "-p", "-t", name)
            if needle in shown:
                return shown
            if time.monotonic() > deadline:
                raise AssertionError("%r never showed in %s; screen:\n%s" % (needle, name, shown))
            time.sleep(0.05)

    def start_at_menu(self):
        door = self.start()
        door.wait_for("Choice:")
        return door

    def test_the_tool_shows_the_door_types_an_order_and_detaches(self):
        door = self.start_at_menu()
        self.attach("tool")
        shown = self.wait_for("tool", "MAiN MENU!")
        lines = shown.split("\n")
        self.assertTrue(lines[0].startswith("Demo Caller"), lines[0])  # the door's status line
        self.assertIn("SecLvl:[50 ]", lines[0])
        self.assertIn("Ctrl-] detach", lines[25])  # the tool's own
        self.assertIn("\u2584\u2588\u2588\u2588\u2588\u2584", shown)  # CP437 blocks as Unicode
        self.assertRegex(self.tmux("capture-pane", "-p", "-e", "-t", "tool"), "\x1b\\[[0-9;]*(9[0-7]|3[0-7]|44)m")

        self.keys("tool", "1")
        self.wait_for("tool", "Enter Number")
        self.keys("tool", "2", "Enter")
        self.wait_for("tool", "Write Order To")
        self.keys("tool", "y")
        self.wait_for("tool", "Enter Description")
        self.keys("tool", "-l", "A lighthouse")
        self.keys("tool", "Enter", "Enter")
        self.wait_for("tool", "Save this order")
        self.keys("tool", "Y")
        self.wait_for("tool", "Message(s) Saved!")
        self.keys("tool", "Space")
        self.wait_for("tool", "Choice:")
        self.assertEqual([(h[0], h[5]) for h in headers(self.bbs)], [("Quillon", 1)])

        self.keys("tool", "C-]")
        shown = self.wait_for("tool", "EXIT=")
        self.assertIn("quorla-sysop: detached; the door runs on", shown)
        self.assertIn("EXIT=0", shown)
        self.assertIsNone(door.proc.poll())
        self.assertIn("Choice:", door.screen_text())
        door.key("Alt-X")
        self.assertEqual(door.wait_exit(), 0)

    def test_two_tools_at_once_one_spying_and_alt_x_ends_the_door(self):
        door = self.start_at_menu()
        self.attach("sysop")
        self.attach("spy", "--spy")
        self.wait_for("sysop", "MAiN MENU!")
        shown = self.wait_for("spy", "MAiN MENU!")
        self.assertIn("[spy]", shown.split("\n")[25])

        self.keys("spy", "c")
        self.wait_for("spy", "spy: keys are not sent")
        self.keys("sysop", "F10")  # the sysop's key still works while the spy looks on
        self.wait_for("spy", "Choice:")
        self.assertIn("MAiN MENU!", door.screen_text())
        self.assertNotIn("Greets:", door.screen_text())

        self.keys("sysop", "c")
        self.wait_for("sysop", "Greets:")
        self.wait_for("spy", "Greets:")
        self.keys("sysop", "Enter")
        self.wait_for("spy", "MAiN MENU!")
        self.keys("sysop", "M-x")  # Esc x, the terminal's Alt-X
        self.assertEqual(door.wait_exit(), 0)
        for name in ("sysop", "spy"):
            shown = self.wait_for(name, "EXIT=")
            self.assertIn("quorla-sysop: the door closed the connection", shown)
            self.assertIn("EXIT=0", shown)

    def test_a_stand_in_key_reaches_the_door(self):
        door = self.start_at_menu()
        self.attach("tool")
        self.wait_for("tool", "MAiN MENU!")
        self.keys("tool", "C-\\", "0")  # F10 hides the door's status line
        self.wait_for("tool", "Ctrl-\\ ...")
        deadline = time.monotonic() + 20
        while door.screen()[0][0].startswith("Demo Caller"):
            self.assertLess(time.monotonic(), deadline, "F10 never reached the door")
            time.sleep(0.05)
        self.keys("tool", "C-\\", "x")
        self.wait_for("tool", "no such Ctrl-\\ key")
        self.keys("tool", "C-]")
        self.wait_for("tool", "EXIT=0")

    def test_a_terminal_that_shrinks_shows_the_size_notice_until_it_grows(self):
        self.start_at_menu()
        self.attach("tool")
        self.wait_for("tool", "MAiN MENU!")
        self.tmux("resize-window", "-t", "tool", "-x", "70", "-y", "20")
        self.wait_for("tool", "needs a terminal of 80x25; this one is 70x20")
        self.tmux("resize-window", "-t", "tool", "-x", "80", "-y", "26")
        shown = self.wait_for("tool", "Ctrl-] detach")
        self.assertIn("MAiN MENU!", shown)
        self.assertNotIn("needs a terminal", shown)

    def test_a_small_terminal_and_no_terminal_cannot_attach(self):
        door = self.start_at_menu()
        self.attach("small", columns=60, rows=20)
        shown = self.wait_for("small", "EXIT=").replace("\n", "")
        self.assertIn("quorla-sysop: the terminal is 60x20; the door's screen needs 80x25", shown)
        self.assertIn("EXIT=1", shown)
        piped = subprocess.run([SYSOP, door.sock_path], stdin=subprocess.DEVNULL, capture_output=True, text=True)
        self.assertEqual(piped.returncode, 1)
        self.assertIn("standard input and output must be a terminal", piped.stderr)
        self.assertIn("Choice:", door.screen_text())  # the door took no harm

    def test_usage_and_sockets_nobody_listens_on(self):
        stale = os.path.join(self.bbs, "stale.sock")
        s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        s.bind(stale)
        s.close()
        cases = [
            ([], 2, "quorla-sysop: give NODE or SOCKET\nTry 'quorla-sysop --help'."),
            (["--bogus", stale], 2, "unknown option '--bogus'"),
            (["a", "b"], 2, "unexpected argument 'b'"),
            ([stale], 1, "quorla-sysop: cannot connect to %s: Connection refused" % stale),
            ([os.path.join(self.bbs, "gone.sock")], 1, "No such file or directory"),
        ]
        for args, code, message in cases:
            run = subprocess.run([SYSOP, *args], capture_output=True, text=True)
            self.assertEqual(run.returncode, code, args)
            self.assertIn(message, run.stderr, args)
        run = subprocess.run([SYSOP, "--help"], capture_output=True, text=True)
        self.assertEqual(run.returncode, 0)
        self.assertIn("Ctrl-] detaches", run.stdout)
        run = subprocess.run([SYSOP, "--version"], capture_output=True, text=True)
        self.assertEqual((run.returncode, run.stdout), (0, "quorla-sysop 1.1\n"))

    def stalled_client(self, door, requests):
        s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        s.connect(door.sock_path)
        s.sendall(requests)
        return s

    def assert_dropped(self, stalled):
        """Reads what the door left for the stalled client: it ends, as the door let it go."""
        stalled.settimeout(20)
        while stalled.recv(65536):
            pass

    def test_clients_that_stop_reading_are_dropped_and_the_door_goes_on(self):
        door = self.start_at_menu()
        flood = self.stalled_client(door, b"screen\n" * 8000)
        watcher = self.stalled_client(door, b"watch\n")
        for _ in range(80):  # changes for the watcher: the status line off and on
            before = door.screen()[0][0]
            door.key("F10")
            deadline = time.monotonic() + 10
            while door.screen()[0][0] == before:
                self.assertLess(time.monotonic(), deadline)
            time.sleep(0.04)  # lets each change go out as its own screen line
        self.assert_dropped(flood)
        self.assert_dropped(watcher)
        self.assertIn("Choice:", door.screen_text())
        door.key("Alt-X")
        self.assertEqual(door.wait_exit(), 0)
        log = door.stderr.decode()
        self.assertEqual(log.count("sysop client dropped: "), 2, log[-2000:])
        self.assertRegex(log, r"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d node \S+ sysop client dropped: \d+ bytes of answers unread")
        flood.close()
        watcher.close()


if __name__ == "__main__":
    import unittest
    unittest.main()

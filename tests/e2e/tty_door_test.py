"""The door in a real terminal: tmux runs it with QUORLA_LOCAL=tty, keys go
in with send-keys and the screen comes back with capture-pane."""
import os
import shutil
import subprocess
import time
import unittest

from doorlib import QUORLA, DoorTestCase, door_info


class TmuxDoorTest(DoorTestCase):
    def tmux(self, *args):
        return subprocess.run(["tmux", "-L", self.server, *args], check=True, capture_output=True,
                              text=True).stdout

    def setUp(self):
        super().setUp()
        self.server = "quorla-%d" % os.getpid()
        self.tmux("-f", "/dev/null", "new-session", "-d", "-s", "door", "-x", "80", "-y", "25",
                  "sleep 600")
        self.tmux("set-option", "-g", "default-terminal", "tmux-256color")
        self.tmux("set-option", "-g", "remain-on-exit", "on")
        command = "cd %s && SYSTEM=%s QUORLA_LOCAL=tty exec %s 1" % (self.bbs, self.bbs, QUORLA)
        self.tmux("new-window", "-t", "door", "-n", "quorla", command)

    def tearDown(self):
        subprocess.run(["tmux", "-L", self.server, "kill-server"], capture_output=True)
        super().tearDown()

    def capture(self):
        return self.tmux("capture-pane", "-p", "-t", "door:quorla")

    def wait_for(self, predicate, what, timeout=20):
        deadline = time.monotonic() + timeout
        while True:
            shown = self.capture()
            if predicate(shown):
                return shown
            if time.monotonic() > deadline:
                raise AssertionError("%s never showed; screen:\n%s" % (what, shown))
            time.sleep(0.1)

    def send(self, *keys):
        self.tmux("send-keys", "-t", "door:quorla", *keys)

    def test_menu_keys_and_exit_in_a_real_terminal(self):
        shown = self.wait_for(lambda s: "MAiN MENU!" in s and "Choice:" in s, "the main menu")
        self.assertTrue(shown.splitlines()[0].startswith("Demo Caller"))
        self.assertIn("\u2584\u2588\u2588\u2588\u2588\u2584", shown)  # CP437 blocks drawn as Unicode

        self.send("F10")  # hides the status line
        self.wait_for(lambda s: not s.splitlines()[0].startswith("Demo Caller"), "the status line hidden")

        self.send("c")
        self.wait_for(lambda s: "Greets:" in s, "the credits")
        self.send("Enter")
        self.wait_for(lambda s: "MAiN MENU!" in s, "the menu again")

        before = door_info(self.bbs)["TimeLimit"]
        self.send("M-x")
        self.wait_for(lambda s: self.tmux("display-message", "-p", "-t", "door:quorla",
                                          "#{pane_dead}").strip() == "1", "the door's end")
        status = self.tmux("display-message", "-p", "-t", "door:quorla", "#{pane_dead_status}").strip()
        self.assertEqual(status, "0")
        info = door_info(self.bbs)
        self.assertEqual(info["bytes"][756], 0)  # F10 left the status line off
        self.assertLessEqual(info["TimeLimit"], before)


if __name__ == "__main__":
    unittest.main()

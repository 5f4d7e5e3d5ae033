"""The log on standard error: the events of a session, the order hook it
starts, and whole lines only."""
import os
import re
import shutil
import signal
import stat
import subprocess
import tempfile
import threading
import time
import unittest

from doorlib import BUILD, DoorTestCase, headers, order_until_save, remake_bbs, wait_until

LOG_LINE = re.compile(r"^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d node (\d+|-) (.+)$")

SERVE = os.path.join(BUILD, "quorla-serve")


class LogTest(DoorTestCase):
    def events(self, stderr):
        """The event texts of node 1, after checking every line is a log line."""
        out = []
        for line in stderr.decode("utf-8").splitlines():
            match = LOG_LINE.match(line)
            self.assertIsNotNone(match, "not a log line: %r" % line)
            self.assertEqual(match.group(1), "1")
            out.append(match.group(2))
        return out

    def script(self, name, body):
        path = os.path.join(self.bbs, name)
        with open(path, "w") as f:
            f.write("#!/bin/sh\n" + body)
        os.chmod(path, stat.S_IRWXU)
        return path

    def file_order(self, door):
        order_until_save(door, "1", ["a dragon"])
        door.key("Enter")

    def back_at_the_menu(self, door):
        """The order is saved promptly and the main menu comes up again."""
        door.wait_for("Message(s) Saved!", timeout=10)
        door.wait_for("Space to Resume")
        door.key("Space")
        door.wait_for("MAiN MENU!")

    def test_a_local_session_with_an_order_and_alt_x(self):
        door = self.start()
        self.file_order(door)
        self.back_at_the_menu(door)
        door.key("PgUp")
        door.key("Alt-X")
        self.assertEqual(door.wait_exit(), 0)
        events = self.events(door.stderr)
        area = os.path.join(self.bbs, "MSGS")
        # The minutes left are whole minutes of the seconds left: a second
        # gone by before PgUp (a loaded machine) reads 64.
        left = "65" if "65 min left" in events[2] else "64"
        self.assertEqual(events, [
            "start: Demo Caller, local, 60 min left",
            "order filed: message 1 to Tessarin in " + area,
            "time adjusted: PgUp +5 min, %s min left" % left,
            "sysop key Alt-X",
            "end: sysop Alt-X, 0 min used, %s min left, exit code 0" % left,
        ])

    def test_a_callers_name_is_logged_in_utf8(self):
        remake_bbs(self.bbs, "--user", b"J\x94rg \x8Fsmund")  # the drop-file record holds code page 437
        door = self.start()
        door.wait_for("Choice:")
        door.key("Alt-X")
        self.assertEqual(door.wait_exit(), 0)
        self.assertEqual(self.events(door.stderr)[0], "start: J\u00f6rg \u00c5smund, local, 60 min left")

    def test_the_hook_gets_the_order(self):
        out = os.path.join(self.bbs, "hook-args")
        hook = self.script("hook", 'printf "%%s\\n" "$@" > %s.tmp && mv %s.tmp %s\n' % (out, out, out))
        door = self.start(env={"QUORLA_ORDER_HOOK": hook})
        self.file_order(door)
        wait_until(lambda: os.path.exists(out), "the hook's run")
        area = os.path.join(self.bbs, "MSGS")
        with open(out) as f:
            self.assertEqual(f.read().splitlines(),
                             ["1", "Tessarin", area, os.path.join(area, "00000001.msg")])
        self.back_at_the_menu(door)
        door.key("Alt-X")
        self.assertEqual(door.wait_exit(), 0)
        self.assertIn("order hook %s exited 0" % hook, self.events(door.stderr))

    def test_a_failing_or_hanging_hook_leaves_the_caller_alone(self):
        pid_file = os.path.join(self.bbs, "hook-pid")
        hanging = self.script("hang", "echo still here >&2\necho $$ > %s.tmp && mv %s.tmp %s\nexec sleep 600\n"
                              % (pid_file, pid_file, pid_file))
        failing = self.script("fail", "echo no mail today >&2\nexit 3\n")
        cases = [(os.path.join(self.bbs, "missing-hook"), "could not start: No such file or directory"),
                 (failing, "exited 3"),
                 (hanging, "killed by signal 9")]
        said = {failing: "no mail today", hanging: "still here"}
        for filed, (hook, ending) in enumerate(cases, 1):
            with self.subTest(hook=hook):
                door = self.start(env={"QUORLA_ORDER_HOOK": hook})
                self.file_order(door)
                self.back_at_the_menu(door)
                door.key("Alt-X")
                self.assertEqual(door.proc.wait(timeout=20), 0)
                if hook == hanging:
                    # The watcher still has the log open while the hook runs on.
                    wait_until(lambda: os.path.exists(pid_file), "the hook's start")
                    with open(pid_file) as f:
                        os.kill(int(f.read()), signal.SIGKILL)
                door.wait_exit()
                events = self.events(door.stderr)
                self.assertIn("order hook %s %s" % (hook, ending), events)
                if hook in said:
                    self.assertIn("order hook %s: %s" % (hook, said[hook]), events)
                # Each door of the three stores the seconds it used, so the
                # next starts with what is left; a door that took a second
                # shows one minute less at its end than at its start.
                start = int(re.fullmatch(r"start: Demo Caller, local, (\d+) min left", events[0]).group(1))
                ends = [e for e in events if e.startswith("end: ")]
                self.assertEqual(len(ends), 1, events)
                left = int(re.fullmatch(r"end: sysop Alt-X, 0 min used, (\d+) min left, exit code 0", ends[0]).group(1))
                self.assertIn(left, (start - 1, start))
                self.assertEqual(len(headers(self.bbs)), filed)

    def test_standard_error_is_written_in_whole_lines(self):
        door = self.start(console_copy=True)
        chunks = []
        reader = threading.Thread(target=lambda: chunks.extend(iter(lambda: os.read(door.proc.stderr.fileno(), 65536), b"")))
        reader.start()
        door.wait_for("Choice:")
        door.text("1")
        door.wait_for("Enter Number")
        for key in "12":
            door.text(key)
        door.key("Backspace", "Backspace", "Enter")
        door.wait_for("Choice:")
        door.key("Alt-X")
        self.assertEqual(door.proc.wait(timeout=20), 0)
        reader.join(timeout=20)
        door.wait_exit()
        self.assertTrue(chunks)
        for chunk in chunks:
            self.assertTrue(chunk.endswith(b"\n"), chunk)
        text = b"".join(chunks).decode("utf-8")
        self.assertRegex(text, r"(?m)^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d node 1 end: sysop Alt-X, .*exit code 0$")


class JournalTest(unittest.TestCase):
    def test_lines_on_the_journals_stream_leave_the_time_to_the_journal(self):
        """systemd names the stream it gives a unit's standard error in
        JOURNAL_STREAM; a log written there carries no time of its own."""
        folder = tempfile.mkdtemp(prefix="qj", dir="/tmp")
        self.addCleanup(shutil.rmtree, folder, True)
        with open(os.path.join(folder, "quorla.conf"), "w") as f:
            f.write("colour = blue\n")
        log = os.path.join(folder, "journal")
        for stream, stamped in ((True, False), (False, True)):
            with self.subTest(journal=stream), open(log, "w") as journal:
                status = os.fstat(journal.fileno())
                env = {"PATH": "/usr/bin:/bin"}
                if stream:
                    env["JOURNAL_STREAM"] = "%d:%d" % (status.st_dev, status.st_ino)
                done = subprocess.run([SERVE, "--config", "quorla.conf", "--listen", "127.0.0.1:0"], cwd=folder,
                                      env=env, stderr=journal, timeout=30)
                self.assertEqual(done.returncode, 2)
                with open(log) as f:
                    line = f.read()
                self.assertRegex(line, r"node - \S*quorla.conf:1: colour: unknown key\n$")
                self.assertEqual(bool(re.match(r"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d node -", line)), stamped, line)


if __name__ == "__main__":
    unittest.main()

"""The door started from today's drop files (DOOR32.SYS, DOOR.SYS, DORINFO1.DEF)
with the sysop's settings file: an inherited socket speaking telnet, a local
login driven through the sysop socket, a caller on a pseudo-terminal, and bad
input that must end cleanly with a clear log line."""
import os
import pty
import re
import shutil
import socket
import subprocess
import time
import unittest

from doorlib import MAKE_BBS, QUORLA, DoorTestCase, headers, order, read, read_until, remake_bbs, write

LOG_LINE = r"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d node [-\d]+ "


def door32(line_type, handle, real="Rhea Caller", alias="Rook", node=3, minutes=30):
    return ("%d\r\n%d\r\n38400\r\nTestBBS 1.0\r\n7\r\n%s\r\n%s\r\n55\r\n%d\r\n1\r\n%d\r\n"
            % (line_type, handle, real, alias, minutes, node)).encode()


def door_sys(port="COM0:", node=2, password="s3cr3tpw", seconds=1800, minutes=30, alias="Wren"):
    lines = [port, "38400", "8", str(node), "38400", "Y", "N", "Y", "Y", "Dana Real", "Oslo, Norway",
             "555-1234", "555-5678", password, "70", "12", "12/01/26", str(seconds), str(minutes), "GR",
             "25", "N", "1", "1", "12/31/29", "7", "Z", "0", "0", "0", "9999", "01/01/80", "/bbs", "/bbs/files",
             "Sysop", alias, "00:00", "Y", "N", "Y", "7", "0", "12/01/26", "20:00", "19:00", "9999", "0", "0",
             "0", "None", "0", "0"]
    return ("\r\n".join(lines) + "\r\n").encode()


def dorinfo(port="COM1", first="Ida", last="Tty"):
    return ("Test BBS\nSy\nSop\n%s\n38400 BAUD,N,8,1\n0\n%s\n%s\nBergen\n1\n40\n25\n0\n" % (port, first, last)).encode()


class DropFileTestCase(DoorTestCase):
    """A tree from quorla-make-bbs: its quorla.conf is the sample, whose area is the tree's MSGS."""

    def drop(self, name, data):
        path = os.path.join(self.bbs, "bbs-files", name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        write(path, data)
        return path

    def log(self, door):
        return door.stderr.decode("utf-8", "replace")


class InheritedSocketTest(DropFileTestCase):
    def start_door32(self, line_type):
        caller, door_end = socket.socketpair()
        self.addCleanup(caller.close)
        path = self.drop("door32.sys", door32(line_type, door_end.fileno()))
        door = self.start(args=("--dropfile", path, "--config", os.path.join(self.bbs, "quorla.conf")),
                          env={"SYSTEM": None}, socket_path=False, pass_fds=(door_end.fileno(),))
        door_end.close()
        return door, caller, path

    def test_type_2_is_a_telnet_socket_and_files_the_order_under_the_alias(self):
        door, caller, path = self.start_door32(2)
        before = read(path)
        read_until(caller, b"Choice")
        caller.sendall(b"1")
        read_until(caller, b"Enter Number")
        caller.sendall(b"3\r\x00")  # telnet's CR NUL is one Enter
        read_until(caller, b"Write Order To")
        caller.sendall(b"y")
        read_until(caller, b"Enter Description")
        caller.sendall(b"a \xff\xff dragon\r\n\r\n")  # IAC IAC is one 0xFF
        read_until(caller, b"Save this order")
        caller.sendall(b"Y")
        read_until(caller, b"Saved!")
        caller.sendall(b" ")
        read_until(caller, b"Choice")
        caller.sendall(b"2")
        self.assertEqual(door.wait_exit(), 0, self.log(door))
        got = headers(self.bbs)
        self.assertEqual([(h[0], h[1]) for h in got], [("Marrow", "Rook")])
        node = os.path.join(self.bbs, "nodes", "3")
        self.assertEqual(sorted(os.listdir(node)), ["CONFIG.3", "DATA", "SXDOOR.3", "ZUZEZEZU.CFG"])
        self.assertEqual(read(path), before)
        self.assertFalse(os.path.exists(os.path.join(self.bbs, "SXDOOR.3")))

    def test_type_1_is_the_same_descriptor_without_telnet(self):
        door, caller, _ = self.start_door32(1)
        data = read_until(caller, b"Choice")
        self.assertNotIn(b"\xff", data)
        caller.close()  # the caller hangs up
        self.assertEqual(door.wait_exit(), 0, self.log(door))
        info = read(os.path.join(self.bbs, "nodes", "3", "SXDOOR.3"))
        self.assertEqual(info[740], 1)  # carrier lost


class LocalDoorSysTest(DropFileTestCase):
    def test_com0_is_a_local_login_and_time_goes_back_into_lines_18_and_19(self):
        text = read(os.path.join(self.bbs, "quorla.conf")).decode()
        text = text.replace("name = alias\n", "name = real\n").replace("write_back_time = no", "write_back_time = yes")
        write(os.path.join(self.bbs, "quorla.conf"), text.encode())
        path = self.drop("DOOR.SYS", door_sys())
        door = self.start(args=("--dropfile", path, "--config", os.path.join(self.bbs, "quorla.conf")),
                          env={"SYSTEM": None, "QUORLA_CLOCK_SCALE": "60"})
        shown = door.wait_for("Choice:")
        self.assertTrue(shown.split("\n")[0].startswith("Dana Real"), shown)
        self.assertIn("SecLvl:[70 ]", shown)
        order(door, "2", ["hills"])
        door.wait_for("Choice:")
        door.key("Alt-X")
        self.assertEqual(door.wait_exit(), 0, self.log(door))
        self.assertEqual([(h[0], h[1]) for h in headers(self.bbs)], [("Quillon", "Dana Real")])
        lines = read(path).split(b"\r\n")
        seconds, minutes = int(lines[17]), int(lines[18])
        self.assertTrue(0 < seconds < 1800, seconds)
        self.assertEqual(minutes, seconds // 60)
        self.assertEqual(lines[13], b"s3cr3tpw")
        self.assertEqual(read(path).replace(lines[17], b"1800", 1).replace(lines[18] + b"\r\nGR", b"30\r\nGR"),
                         door_sys())
        node = os.path.join(self.bbs, "nodes", "2")
        for name in ("CONFIG.2", "SXDOOR.2", "ZUZEZEZU.CFG", os.path.join("DATA", "SXDOOR.2")):
            self.assertNotIn(b"s3cr3tpw", read(os.path.join(node, name)))
        self.assertNotIn("s3cr3tpw", self.log(door))

    @unittest.skipUnless(shutil.which("strace"), "strace is missing")
    def test_only_the_bbss_own_door_file_is_synced_to_the_disk(self):
        # The node's records are rebuilt from the drop file at every start:
        # their write-back goes without fsync, DOOR.SYS's keeps its own.
        text = read(os.path.join(self.bbs, "quorla.conf")).decode()
        write(os.path.join(self.bbs, "quorla.conf"), text.replace("write_back_time = no", "write_back_time = yes").encode())
        path = self.drop("DOOR.SYS", door_sys())
        trace = os.path.join(self.bbs, "fsync.trace")
        door = self.start(args=("-f", "-y", "-e", "trace=fsync", "-o", trace, QUORLA, "--dropfile", path,
                                "--config", os.path.join(self.bbs, "quorla.conf")),
                          # The leak check of a sanitizer build cannot run under a tracer.
                          env={"SYSTEM": None, "QUORLA_CLOCK_SCALE": "60",
                               "ASAN_OPTIONS": os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0"},
                          program=shutil.which("strace"))
        door.wait_for("Choice:")
        door.key("Alt-X")
        self.assertEqual(door.wait_exit(), 0, self.log(door))
        synced = re.findall(r"fsync\(\d+<([^>]*)>", read(trace).decode())
        bbs_files = os.path.realpath(os.path.join(self.bbs, "bbs-files"))
        names = [re.sub(r"\d+$", "N", os.path.basename(f)) for f in synced]
        self.assertEqual(names, [".DOOR.SYS.tmp-N", "bbs-files"], synced)
        self.assertTrue(all(f.startswith(bbs_files) for f in synced), synced)
        self.assertNotEqual(read(os.path.join(self.bbs, "nodes", "2", "SXDOOR.2")), b"")


class PseudoTerminalTest(DropFileTestCase):
    def test_dorinfo_caller_on_stdio_of_a_pty(self):
        path = self.drop("DORINFO1.DEF", dorinfo())
        master, slave = pty.openpty()
        self.addCleanup(os.close, master)
        door = self.start(args=("--dropfile", path, "--stdio"), env={"SYSTEM": None, "QUORLA_LOCAL": None},
                          socket_path=False, stdin=slave)
        os.close(slave)
        data = b""
        deadline = time.monotonic() + 20
        while b"Choice" not in data and time.monotonic() < deadline:
            data += os.read(master, 65536)
        self.assertIn(b"Choice", data)
        os.write(master, b"2")  # raw mode: one key, no Enter
        self.assertEqual(door.wait_exit(), 0, self.log(door))
        self.assertTrue(os.path.exists(os.path.join(self.bbs, "nodes", "1", "SXDOOR.1")))
        info = read(os.path.join(self.bbs, "nodes", "1", "SXDOOR.1"))
        self.assertEqual(info[1:1 + info[0]], b"Ida Tty")


class BadInputTest(DropFileTestCase):
    def test_each_bad_input_ends_with_2_and_one_clear_log_line(self):
        closed_fd = 77
        cases = [
            ("missing drop file", None, None, r"nothere\.sys: cannot read"),
            ("empty", b"", None, r"is empty"),
            ("binary", b"\x00\x01\x02\xff" * 20, None, r"binary data"),
            ("non-numeric node", door32(0, 0).replace(b"\r\n3\r\n", b"\r\nthree\r\n"), None,
             r"DOOR32\.SYS line 11 \(node number\): \"three\" is not a number"),
            ("no name", b"0\n0\n38400\nBBS\n1\n", None, r"gives no caller name"),
            ("unknown settings key", door32(0, 0), ("# ctrl_f1 =", "colour = red"),
             r"quorla\.conf:\d+: colour: unknown key"),
            ("bad settings value", door32(0, 0), ("write_back_time = no", "write_back_time = maybe"),
             r"quorla\.conf:\d+: write_back_time: must be yes or no"),
            ("descriptor not open", door32(2, closed_fd), None, r"descriptor 77, is not open"),
            ("remote without a line", door_sys(port="COM2:"), None,
             r"remote on COM2 but no line is given: use --stdio, --socket N, --connect HOST:PORT or QUORLA_COM2"),
        ]
        sample = read(os.path.join(self.bbs, "quorla.conf"))
        for what, data, change, message in cases:
            with self.subTest(what):
                old, new = change or ("", "")
                write(os.path.join(self.bbs, "quorla.conf"), sample.replace(old.encode(), new.encode()))
                path = os.path.join(self.bbs, "bbs-files", "nothere.sys")
                if data is not None:
                    path = self.drop("door.sys" if what == "remote without a line" else "door32.sys", data)
                door = self.start(args=("--dropfile", path), env={"SYSTEM": None}, socket_path=False)
                self.assertEqual(door.wait_exit(), 2)
                log = self.log(door)
                self.assertRegex(log, "^" + LOG_LINE + "quorla: .*" + message)
                self.assertEqual(len(log.strip().split("\n")), 1, log)
        self.assertFalse(os.path.exists(os.path.join(self.bbs, "MSGS", "HEADERS.DAT")))


    def test_a_working_directory_gone_is_named_and_no_crash(self):
        """Relative paths under a working directory removed since the door was
        started there: one clear line, exit 2."""
        gone = os.path.join(self.bbs, "gone")
        os.mkdir(gone)
        proc = subprocess.run(["/bin/sh", "-c", 'cd "$1" && rmdir "$1" && exec "$2" --dropfile door32.sys', "sh", gone,
                               QUORLA], capture_output=True, timeout=30)
        self.assertEqual(proc.returncode, 2)
        self.assertRegex(proc.stderr.decode(), "^" + LOG_LINE + r"quorla: quorla\.conf: the working directory it is "
                         r"relative to cannot be found \(No such file or directory\): give the full path\n$")


class StartupWarningTest(DropFileTestCase):
    def test_a_line_bound_for_a_local_login_is_named_unused(self):
        caller, door_end = socket.socketpair()
        self.addCleanup(caller.close)
        door = self.start(env={"QUORLA_COM1": "fd:%d,telnet" % door_end.fileno()}, pass_fds=(door_end.fileno(),))
        door_end.close()
        door.wait_for("Choice:")
        door.key("Alt-X")
        self.assertEqual(door.wait_exit(), 0)
        self.assertRegex(self.log(door), LOG_LINE.replace("[-\\d]+", "1") +
                         r"warning: QUORLA_COM1=fd:\d+,telnet is unused: the node is a local login")

    def test_a_remote_callers_unbound_port_is_named(self):
        remake_bbs(self.bbs, "--remote", "--com", "2")
        door = self.start(socket_path=False)
        self.assertEqual(door.wait_exit(), 0)
        log = self.log(door)
        self.assertRegex(log, r"warning: the caller is remote on COM2 but QUORLA_COM2 is not set")
        self.assertIn("start-up failed: cannot open COM2: error 8906", log)


class CommandLineTest(DropFileTestCase):
    def test_help_and_version_print_to_stdout_and_exit_0(self):
        for program in (QUORLA, MAKE_BBS):
            for flag, expected in (("--help", "usage: "), ("--version", " 1.")):
                with self.subTest(program=program, flag=flag):
                    run = subprocess.run([program, flag], capture_output=True, text=True, timeout=30)
                    self.assertEqual(run.returncode, 0)
                    self.assertIn(expected, run.stdout)
                    self.assertEqual(run.stderr, "")

    def test_make_bbs_makes_its_directory_and_keeps_a_sysops_files_without_force(self):
        target = os.path.join(self.bbs, "new", "tree")
        subprocess.run([MAKE_BBS, target], check=True, timeout=30)
        self.assertEqual(read(os.path.join(target, "quorla.conf")), read(os.path.join(self.bbs, "quorla.conf")))
        write(os.path.join(target, "quorla.conf"), b"area = /srv/orders\n")
        run = subprocess.run([MAKE_BBS, target], capture_output=True, text=True, timeout=30)
        self.assertEqual(run.returncode, 1)
        self.assertIn("ZUZEZEZU.CFG exists: not overwritten (use --force", run.stderr)
        self.assertEqual(read(os.path.join(target, "quorla.conf")), b"area = /srv/orders\n")
        subprocess.run([MAKE_BBS, target, "--force"], check=True, timeout=30)
        self.assertIn(b"area = MSGS", read(os.path.join(target, "quorla.conf")))


if __name__ == "__main__":
    unittest.main()

"""The door for a local login, run as a process with QUORLA_LOCAL=none and
driven through the sysop socket."""
import os
import shutil
import struct
import subprocess
import tempfile
import time
import unittest

from doorlib import (MAKE_BBS, QUORLA, DoorTestCase, door_info, headers, order, order_until_save, quit_at_the_menu,
                     read, remake_bbs, write)

MSG_HEAD = ("@X03Tessarin @X07by @X09Halvek@X01/@X09ZUNT!@X07\r\n\r\n"
            "Demo Caller Have an @X03ASCII Request@X07 for you!\r\n" + "-" * 59 + "\r\n\r\n")


def message_text(*lines):
    body = list(lines) + [""] * (5 - len(lines))
    return (MSG_HEAD + "".join(l + "\r\n" for l in body) + "\r\n\r\n").encode("cp437")


class LocalDoorTest(DoorTestCase):
    def test_main_menu_is_drawn_with_status_line(self):
        door = self.start()
        shown = door.wait_for("MAiN MENU!")
        self.assertIn("Choice:", shown)
        rows, attrs, _, _ = door.screen()
        self.assertTrue(rows[0].startswith("Demo Caller"))
        self.assertIn("SecLvl:[50 ]", rows[0])
        self.assertIn("Flags:[Ascqf-]", rows[0])
        self.assertEqual(attrs[0][0], 0x1F)  # white on blue, from the node configuration
        door.text("2")
        self.assertEqual(door.wait_exit(), 0)

    def test_order_to_one_artist_then_quit_leaves_door_file(self):
        before = read(os.path.join(self.bbs, "SXDOOR.1"))
        door = self.start()
        order(door, "2", ["A lighthouse at night", "with @X0Eyellow@X07 light"])
        door.wait_for("Choice:")
        door.text("2")
        self.assertEqual(door.wait_exit(), 0)
        record = bytearray(150)
        info = door_info(self.bbs)
        stamp = (info["DateText"] + " " + info["TimeText"]).encode()
        for offset, text in ((0, b"Quillon"), (31, b"Demo Caller"), (62, b"ASCII Request"),
                             (93, stamp), (118, b"No")):
            record[offset] = len(text)
            record[offset + 1:offset + 1 + len(text)] = text
        record[143:150] = b"\x01\x00\x00\x00*  "
        self.assertEqual(read(os.path.join(self.bbs, "MSGS", "HEADERS.DAT")), bytes(record))
        self.assertEqual(read(os.path.join(self.bbs, "MSGS", "00000001.msg")),
                         message_text("A lighthouse at night", "with @X0Eyellow@X07 light"))
        self.assertEqual(read(os.path.join(self.bbs, "SXDOOR.1")), before)

    def test_order_to_all_five(self):
        door = self.start()
        order(door, "6", ["Our BBS logo"])
        door.key("Alt-X")
        self.assertEqual(door.wait_exit(), 0)
        got = headers(self.bbs)
        self.assertEqual([h[0] for h in got], ["Tessarin", "Quillon", "Marrow", "Vexel", "Dask"])
        self.assertEqual([h[5] for h in got], [1, 2, 3, 4, 5])
        for n in range(1, 6):
            self.assertEqual(read(os.path.join(self.bbs, "MSGS", "%08d.msg" % n)), message_text("Our BBS logo"))

    def test_alt_x_writes_door_file_back_with_time_left(self):
        before = door_info(self.bbs)
        door = self.start()
        door.wait_for("Choice:")
        door.key("PgUp")
        door.key("Alt-S")
        door.key("Alt-X")
        self.assertEqual(door.wait_exit(), 0)
        after = door_info(self.bbs)
        self.assertEqual(after["size"], 1453)
        self.assertLessEqual(after["TimeLimit"], before["TimeLimit"] + 300)
        self.assertGreater(after["TimeLimit"], before["TimeLimit"] + 300 - 60)
        self.assertEqual(after["bytes"][754], 1)  # FlagS toggled on
        changed = [i for i in range(1453) if after["bytes"][i] != before["bytes"][i]]
        self.assertTrue(set(changed) <= {368, 369, 370, 371, 754}, changed)

    def test_time_limit_warns_then_ends_the_door(self):
        info = door_info(self.bbs)
        path = os.path.join(self.bbs, "SXDOOR.1")
        data = bytearray(info["bytes"])
        struct.pack_into("<i", data, 368, 150)
        write(path, data)
        door = self.start(env={"QUORLA_CLOCK_SCALE": "20"})
        door.wait_for("Warning only 2 minutes left!!!")
        self.assertEqual(door.wait_exit(), 0)
        self.assertLessEqual(door_info(self.bbs)["TimeLimit"], 0)
        self.assertGreater(door_info(self.bbs)["TimeLimit"], -10)

    def test_inactivity_ends_the_door_after_300_seconds(self):
        door = self.start(env={"QUORLA_CLOCK_SCALE": "60"})
        door.wait_for("Choice:")
        self.assertEqual(door.wait_exit(), 0)
        left = door_info(self.bbs)["TimeLimit"]
        self.assertLessEqual(left, 3600 - 300)
        self.assertGreater(left, 3600 - 330)

    def test_missing_config_ends_with_100(self):
        os.unlink(os.path.join(self.bbs, "ZUZEZEZU.CFG"))
        door = self.start(console_copy=True)
        self.assertEqual(door.wait_exit(), 100)
        self.assertIn(b"The ConfigFile: ZUZEZEZU.CFG is NOT present, Halting!\n", door.stderr)
        self.assertNotIn(b"Loading", door.stderr)

    def test_missing_caller_record_ends_with_100(self):
        os.unlink(os.path.join(self.bbs, "DATA", "SXDOOR.1"))
        door = self.start(console_copy=True)
        self.assertEqual(door.wait_exit(), 100)
        self.assertIn(b"The Userfile is not here!\n", door.stderr)

    def test_io_error_stop_when_the_message_area_is_missing(self):
        cfg = os.path.join(self.bbs, "ZUZEZEZU.CFG")
        text = read(cfg).replace(b"\\MSGS", b"\\NOWHERE")
        write(cfg, text)
        door = self.start(console_copy=True)
        order_until_save(door, "1", [])
        door.key("Enter")
        self.assertEqual(door.wait_exit(), 3)
        self.assertRegex(door.stderr.decode(), r"Runtime error 3 at [0-9A-F]{4}:[0-9A-F]{4}\.\n")

    def test_short_drop_file_is_the_io_error_stop(self):
        path = os.path.join(self.bbs, "SXDOOR.1")
        write(path, read(path)[:1000])
        door = self.start(console_copy=True)
        self.assertEqual(door.wait_exit(), 100)
        self.assertRegex(door.stderr.decode(), r"Runtime error 100 at [0-9A-F]{4}:[0-9A-F]{4}\.")


class StartupFailureTest(DoorTestCase):
    """Every start-up failure: its message on the local console, exit code 0,
    and the door file as the BBS wrote it."""

    def test_each_failure(self):
        name = self.bbs.upper()
        cases = [
            ((), None, None, "Usage  : DOORNAME <Node Number>"),
            (("5x",), None, None, "\u25a0 Invalid Node Number!"),
            (("0",), None, None, "\u25a0 Invalid Node Number!"),
            (("256",), None, None, "\u25a0 Invalid Node Number!"),
            (("-1",), None, None, "\u25a0 Invalid Node Number!"),
            (("1",), {"SYSTEM": None}, None,
             "\u25a0 You Must have enviroment SYSTEM set to point to your bbs path!\n"
             "\u25a0 Example: SET SYSTEM=C:\\BBS\\"),
            (("1",), None, "CONFIG.1", "\u25a0 File Not Found: " + name + "\\CONFIG.1"),
            (("1",), None, "SXDOOR.1", "\u25a0 File Not Found: " + name + "\\SXDOOR.1"),
        ]
        for args, env, remove, message in cases:
            with self.subTest(args=args, env=env, remove=remove):
                remake_bbs(self.bbs)
                door_file = os.path.join(self.bbs, "SXDOOR.1")
                before = read(door_file)
                if remove:
                    os.unlink(os.path.join(self.bbs, remove))
                door = self.start(args=args, env=env, socket_path=False, console_copy=True)
                self.assertEqual(door.wait_exit(), 0)
                self.assertIn(message, door.stderr.decode("utf-8"))
                if remove != "SXDOOR.1":
                    self.assertEqual(read(door_file), before)

    def test_remote_caller_without_a_line_gets_the_port_message(self):
        remake_bbs(self.bbs, "--remote")
        before = read(os.path.join(self.bbs, "SXDOOR.1"))
        door = self.start(socket_path=False, console_copy=True)
        self.assertEqual(door.wait_exit(), 0)
        self.assertIn("\u25a0 Failed to open port: 8906", door.stderr.decode("utf-8"))
        self.assertEqual(read(os.path.join(self.bbs, "SXDOOR.1")), before)


class MakeBbsTest(unittest.TestCase):
    def test_a_relative_folder_is_named_absolutely_and_the_next_command_runs_the_door(self):
        parent = tempfile.mkdtemp(prefix="qm", dir="/tmp")
        self.addCleanup(shutil.rmtree, parent, True)
        before = time.strftime("%m/%d/%y %H:%M")
        made = subprocess.run([MAKE_BBS, "bbs2"], cwd=parent, capture_output=True, text=True, timeout=30)
        self.assertEqual(made.returncode, 0, made.stderr)
        tree = os.path.join(parent, "bbs2")
        self.assertTrue(made.stdout.startswith("Made a one-node BBS in %s: CONFIG.1, " % tree), made.stdout)
        self.assertIn(b"CONFPATH=%s\\MSGS\r\n" % tree.encode(), read(os.path.join(tree, "ZUZEZEZU.CFG")))
        self.assertIn(tree.encode(), read(os.path.join(tree, "CONFIG.1")))  # the door file's directory
        info = door_info(tree)
        self.assertIn(info["DateText"] + " " + info["TimeText"], (before, time.strftime("%m/%d/%y %H:%M")))
        with open(os.path.join(tree, "quorla.conf")) as f:
            self.assertIn("\nsysop_socket_directory = sockets\n", f.read())
        command = made.stdout.rstrip("\n").splitlines()[-1].strip()
        self.assertEqual(command, "cd %s && SYSTEM=%s %s 1" % (tree, tree, QUORLA))
        quit_at_the_menu(self, command, cwd="/", env={"PATH": "/usr/bin:/bin", "TERM": "xterm"})


if __name__ == "__main__":
    unittest.main()

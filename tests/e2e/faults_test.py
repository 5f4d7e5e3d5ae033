"""Set-ups that used to break the door: a caller who stops reading, kills
while an order is filed, odd files where the door expects regular ones, and
the door file's write-back in shared BBS trees."""
import os
import random
import re
import signal
import socket
import struct
import time
import unittest

from doorlib import HEADER_SIZE, DoorTestCase, door_info, headers, order_until_save, read, remake_bbs, write
from local_door_test import message_text


def set_time_limit(bbs, seconds):
    path = os.path.join(bbs, "SXDOOR.1")
    data = bytearray(read(path))
    struct.pack_into("<i", data, 368, seconds)
    write(path, data)


def cpu_seconds(pid):
    """User and system time the process has used, from /proc."""
    fields = read("/proc/%d/stat" % pid).rsplit(b")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


class StalledCallerTest(DoorTestCase):
    """A remote caller on a real socket with a small receive buffer who never
    reads a byte, while the sysop watches through the sysop socket."""
    bbs_flags = ("--remote",)

    def start_stalled(self, env=None):
        # The door's end is handed over as fd:N with a small send buffer, so
        # the kernel does not take megabytes before the door's ring fills.
        listener = socket.create_server(("127.0.0.1", 0))
        self.caller = socket.socket()
        self.caller.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 1024)
        self.caller.connect(listener.getsockname())
        self.addCleanup(self.caller.close)
        door_end, _ = listener.accept()
        listener.close()
        door_end.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, 4096)
        door = self.start(env={"QUORLA_COM1": "fd:%d" % door_end.fileno(), **(env or {})},
                          pass_fds=(door_end.fileno(),))
        door_end.close()
        door.wait_for("Choice:")
        # The credits screen, asked for again and again, without reading a
        # byte, then the order screen: a door that waits for this caller byte
        # by byte never gets there.
        self.caller.sendall(b"C " * 100 + b"1")
        return door

    def test_alt_x_ends_the_door_at_once(self):
        door = self.start_stalled()
        door.wait_for("Enter Number", timeout=30)
        door.key("Alt-X")
        asked = time.monotonic()
        self.assertEqual(door.wait_exit(timeout=60), 0)
        self.assertLess(time.monotonic() - asked, 10)
        info = door_info(self.bbs)
        self.assertEqual(info["size"], 1453)
        self.assertEqual(info["CarrierLost"], 0)

    def test_a_parked_caller_costs_the_door_almost_no_processor_time(self):
        door = self.start_stalled()
        door.wait_for("Enter Number", timeout=30)
        used, wall = cpu_seconds(door.proc.pid), time.monotonic()
        time.sleep(4)
        used, wall = cpu_seconds(door.proc.pid) - used, time.monotonic() - wall
        self.assertLess(used, 0.1 * wall, "the door used %.2f s of processor time in %.1f s" % (used, wall))

    def test_the_time_limit_ends_the_door_at_its_moment(self):
        set_time_limit(self.bbs, 120)
        started = time.monotonic()
        door = self.start_stalled(env={"QUORLA_CLOCK_SCALE": "10"})
        self.assertEqual(door.wait_exit(timeout=60), 0)
        self.assertLess(time.monotonic() - started, 12 + 10)
        left = door_info(self.bbs)["TimeLimit"]
        self.assertLessEqual(left, 0)
        self.assertGreater(left, -20)


class NulFloodTest(DoorTestCase):
    """A caller who floods the line with NULs (no key to the door; on telnet
    the network terminal's no-operation), filling every socket buffer, then
    hangs up: on a telnet line and on a raw one."""
    bbs_flags = ("--remote",)

    def test_the_door_ends_soon_after_the_hang_up(self):
        for options in (",telnet", ""):
            with self.subTest(options=options):
                remake_bbs(self.bbs, "--remote")
                self.flood_then_hang_up(options)

    def flood_then_hang_up(self, options):
        listener = socket.create_server(("127.0.0.1", 0))
        caller = socket.create_connection(listener.getsockname())
        door_end, _ = listener.accept()
        listener.close()
        door = self.start(env={"QUORLA_COM1": "fd:%d%s" % (door_end.fileno(), options)}, pass_fds=(door_end.fileno(),))
        door_end.close()
        door.wait_for("Choice:")
        caller.setblocking(False)
        flooded = time.monotonic() + 2
        while time.monotonic() < flooded:
            try:
                caller.send(b"\0" * 65536)
            except BlockingIOError:
                time.sleep(0.001)
            try:
                caller.recv(65536)
            except BlockingIOError:
                pass
        caller.close()
        self.assertEqual(door.wait_exit(timeout=20), 0)
        self.assertRegex(door.stderr.decode(), r"end: carrier lost, ")
        self.assertEqual(door_info(self.bbs)["CarrierLost"], 1)


class FilingTest(DoorTestCase):
    def test_a_kill_while_filing_leaves_only_whole_messages(self):
        rng = random.Random(7)
        area = os.path.join(self.bbs, "MSGS")
        for attempt in range(40):
            door = self.start(env={"QUORLA_CLOCK_SCALE": "50"})
            order_until_save(door, "6", ["Our BBS logo"])
            door.sock.sendall(b"text Y\n")  # the save; its answer is not waited for
            time.sleep(rng.uniform(0, 0.03))  # the moment of the kill, at random
            door.proc.send_signal(signal.SIGKILL)
            door.wait_exit()
        got = headers(self.bbs)
        self.assertGreater(len(got), 0)
        self.assertEqual(os.path.getsize(os.path.join(area, "HEADERS.DAT")) % HEADER_SIZE, 0)
        # Each number once and rising (a kill between a text and its header
        # leaves that text, whose number the next filing passes over), and
        # every text whole, with a header or without.
        numbers = [header[5] for header in got]
        self.assertEqual(numbers, sorted(set(numbers)))
        self.assertGreaterEqual(numbers[0], 1)
        texts = [name for name in os.listdir(area) if name.endswith(".msg")]
        self.assertTrue({"%08d.msg" % number for number in numbers} <= set(texts))
        for name in texts:
            self.assertEqual(read(os.path.join(area, name)), message_text("Our BBS logo"))

    def test_an_order_the_area_cannot_take_is_kept_unfiled(self):
        cfg = os.path.join(self.bbs, "ZUZEZEZU.CFG")
        write(cfg, read(cfg).replace(b"\\MSGS", b"\\NOWHERE"))
        door = self.start(console_copy=True)
        order_until_save(door, "6", ["Kept safe"])
        door.text("Y")
        self.assertEqual(door.wait_exit(), 3)
        err = door.stderr.decode()
        log = r"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d node \S+ "
        self.assertRegex(err, log + r"warning: message area .*\\NOWHERE does not exist\n")
        kept = re.search(log + r"order kept unfiled: UNFILED\\(unfiled-\d{8}-\d{6}-n1-1)\.hdr \(DOS error 3\)\n", err)
        self.assertIsNotNone(kept, err)
        self.assertRegex(err, r"Runtime error 3 at ")
        stem = os.path.join(self.bbs, "UNFILED", kept.group(1))
        self.assertEqual(read(stem + ".msg"), message_text("Kept safe"))
        header = read(stem + ".hdr")
        self.assertEqual(len(header), HEADER_SIZE)
        self.assertEqual(header[1:1 + header[0]], b"Tessarin")  # the first of the five
        self.assertEqual(struct.unpack_from("<i", header, 143)[0], 0)
        # Each of the five recipients' messages is kept, and the log counts them.
        self.assertRegex(err, log + r"order to 5 recipients: 0 filed, 5 kept unfiled, 0 lost\n")
        names = os.listdir(os.path.join(self.bbs, "UNFILED"))
        stems = {n[:-4] for n in names}
        self.assertEqual(len(stems), 5, names)
        self.assertEqual(sorted(names), sorted(s + e for s in stems for e in (".hdr", ".msg")))


class LoadingBannerTest(DoorTestCase):
    def test_the_banner_shows_on_the_sysops_screen(self):
        door = self.start(env={"QUORLA_CLOCK_SCALE": "0.1"})  # the banner's dots then take 7 s
        door.wait_for("Loading Quorla v1.1 ....")
        rows, _, _, _ = door.screen()
        banner = [r for r in rows if "Loading" in r]
        self.assertEqual(len(banner), 1, rows)
        self.assertTrue(banner[0].startswith("Loading Quorla v1.1 ."), banner[0])
        self.assertNotIn(".", rows[24])
        door.wait_for("Choice:")
        door.key("Alt-X")
        self.assertEqual(door.wait_exit(), 0)


class LeftoverTest(DoorTestCase):
    def test_start_up_removes_this_nodes_temporary_door_files_only(self):
        mine = [".SXDOOR.1.tmp-4242", ".SXDOOR.1.tmp-7"]
        others = [".SXDOOR.2.tmp-4242", ".SXDOOR.12.tmp-7", "SXDOOR.1.tmp-1", ".SXDOOR.1.tmp-x"]
        for name in mine + others:
            write(os.path.join(self.bbs, name), b"left")
        door = self.start()
        door.wait_for("Choice:")
        for name in mine:
            self.assertFalse(os.path.exists(os.path.join(self.bbs, name)), name)
        for name in others:
            self.assertTrue(os.path.exists(os.path.join(self.bbs, name)), name)
        door.key("Alt-X")
        self.assertEqual(door.wait_exit(), 0)


class NotARegularFileTest(DoorTestCase):
    """The configuration as something else than a regular file ends the door
    promptly, as a missing one does."""

    def test_device_fifo_and_directory(self):
        cfg = os.path.join(self.bbs, "ZUZEZEZU.CFG")
        makers = {
            "link to /dev/zero": lambda: os.symlink("/dev/zero", cfg),
            "fifo without a writer": lambda: os.mkfifo(cfg),
            "directory": lambda: os.mkdir(cfg),
        }
        for name, make in makers.items():
            with self.subTest(name):
                os.unlink(cfg) if not os.path.isdir(cfg) or os.path.islink(cfg) else os.rmdir(cfg)
                make()
                door = self.start(socket_path=False, console_copy=True)
                self.assertEqual(door.wait_exit(timeout=10), 100)
                self.assertIn(b"The ConfigFile: ZUZEZEZU.CFG is NOT present, Halting!\n", door.stderr)

    def test_node_files_as_fifos(self):
        for name in ("CONFIG.1", "SXDOOR.1"):
            with self.subTest(name):
                path = os.path.join(self.bbs, name)
                kept = read(path)
                os.unlink(path)
                os.mkfifo(path)
                door = self.start(socket_path=False, console_copy=True)
                self.assertEqual(door.wait_exit(timeout=10), 0)
                self.assertRegex(door.stderr, rb"File Not Found: \S*%s\n" % name.encode())
                self.assertIn(b"start-up failed: ", door.stderr)
                os.unlink(path)
                write(path, kept)


if __name__ == "__main__":
    unittest.main()

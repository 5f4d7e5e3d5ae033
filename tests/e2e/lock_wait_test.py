"""The message area's lock held by another program while a caller saves: the
wait runs out, the caller hangs up, or the door is told to stop. Every order
already filed stays, the one being saved is kept unfiled, and the caller's
end or the signal ends the wait at once."""
import os
import re
import signal
import socket
import struct
import subprocess
import sys
import threading
import time
import unittest

from doorlib import HEADER_SIZE, DoorTestCase, headers, order, order_until_save, read

HOLD_LOCK = """
import fcntl, sys, time
f = open(sys.argv[1], "rb")
fcntl.flock(f, fcntl.LOCK_EX)
print("locked", flush=True)
time.sleep(600)
"""


class Caller:
    """A remote caller on a real socket whose bytes are read as they come."""

    def __init__(self, test):
        listener = socket.create_server(("127.0.0.1", 0))
        self.sock = socket.create_connection(listener.getsockname())
        self.door_end, _ = listener.accept()
        listener.close()
        self.received = b""
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        test.addCleanup(self.close)

    def _read(self):
        while True:
            try:
                chunk = self.sock.recv(65536)
            except OSError:
                return
            if not chunk:
                return
            self.received += chunk

    def hang_up(self):
        self.sock.shutdown(socket.SHUT_RDWR)
        self.sock.close()

    def close(self):
        try:
            self.sock.close()
        except OSError:
            pass


class LockWaitTest(DoorTestCase):
    bbs_flags = ("--remote",)

    def start_door(self, wait_seconds):
        self.caller = Caller(self)
        fd = self.caller.door_end.fileno()
        door = self.start(env={"QUORLA_COM1": "fd:%d" % fd, "QUORLA_LOCK_WAIT_SECONDS": str(wait_seconds)},
                          pass_fds=(fd,))
        self.caller.door_end.close()
        for line in ("one", "two", "three"):
            order(door, "1", [line])
        return door

    def hold_lock(self):
        """A second process takes the area's lock and keeps it."""
        holder = subprocess.Popen([sys.executable, "-c", HOLD_LOCK, os.path.join(self.bbs, "MSGS", "HEADERS.DAT")],
                                  stdout=subprocess.PIPE)
        self.addCleanup(lambda: (holder.kill(), holder.wait(), holder.stdout.close()))
        self.assertEqual(holder.stdout.readline(), b"locked\n")

    def save_fourth_while_locked(self, door):
        order_until_save(door, "1", ["four"])
        self.hold_lock()
        door.text("Y")

    def assert_three_filed_and_the_fourth_kept(self, door, reason):
        area = os.path.join(self.bbs, "MSGS")
        self.assertEqual(os.path.getsize(os.path.join(area, "HEADERS.DAT")), 3 * HEADER_SIZE)
        self.assertEqual([h[5] for h in headers(self.bbs)], [1, 2, 3])
        for number in (1, 2, 3):
            self.assertTrue(os.path.exists(os.path.join(area, "%08d.msg" % number)))
        err = door.stderr.decode()
        self.assertIn("HEADERS.DAT in " + area + reason, err)
        kept = re.search(r"order kept unfiled: UNFILED\\(unfiled-\d{8}-\d{6}-n1-1)\.hdr \(DOS error 33\)\n", err)
        self.assertIsNotNone(kept, err)
        stem = os.path.join(self.bbs, "UNFILED", kept.group(1))
        self.assertIn(b"\r\nfour\r\n", read(stem + ".msg"))
        header = read(stem + ".hdr")
        self.assertEqual(len(header), HEADER_SIZE)
        self.assertEqual(struct.unpack_from("<i", header, 143)[0], 0)
        return err

    def test_a_wait_that_runs_out_keeps_the_order_and_every_header(self):
        door = self.start_door(2)
        self.save_fourth_while_locked(door)
        asked = time.monotonic()
        self.assertEqual(door.wait_exit(), 33)
        waited = time.monotonic() - asked
        self.assertGreaterEqual(waited, 2)
        self.assertLess(waited, 10)
        self.assert_three_filed_and_the_fourth_kept(door, " stayed locked by another program for 2 s")
        self.caller.reader.join(timeout=10)
        self.assertIn(b"Your Order Is Kept, The SysOp Will File It!", self.caller.received)
        self.assertNotIn(b"Message(s) Saved!\r\n" * 4, self.caller.received)
        print("\nlock wait of 2 s ran out: the door ended %.2f s after the save" % waited, file=sys.stderr)

    def test_a_hang_up_or_a_signal_ends_the_wait_at_once(self):
        cases = [
            ("hang-up", lambda door: self.caller.hang_up(), 0, ": the wait for its lock ended, the caller hung up",
             "end: carrier lost"),
            ("SIGHUP", lambda door: door.proc.send_signal(signal.SIGHUP), 0,
             ": the wait for its lock ended, the caller hung up", "end: carrier lost"),
            ("SIGTERM", lambda door: door.proc.send_signal(signal.SIGTERM), 128 + signal.SIGTERM,
             ": the wait for its lock ended, the door is to stop", "end: signal SIGTERM"),
        ]
        for name, end, code, reason, end_line in cases:
            with self.subTest(name):
                self.tearDown()
                self.setUp()
                door = self.start_door(60)
                self.save_fourth_while_locked(door)
                time.sleep(0.5)  # the door is in the wait by now
                ended = time.monotonic()
                end(door)
                self.assertEqual(door.wait_exit(timeout=30), code)
                took = time.monotonic() - ended
                self.assertLess(took, 5)
                err = self.assert_three_filed_and_the_fourth_kept(door, reason)
                self.assertIn(end_line, err)
                print("\n%s in the lock wait: the door ended %.3f s later" % (name, took), file=sys.stderr)


if __name__ == "__main__":
    unittest.main()

"""A remote caller who types orders faster than the door shows them: the
sysop's bound on orders per call holds, and keys still on their way when the
caller hangs up file nothing."""
import os
import socket
import unittest

from doorlib import DoorTestCase, headers, read_until

ONE_ORDER = b"11\ryburst\r\ry "  # menu 1, artist 1, yes, one line, save, the pause


class OrdersPerCallTest(DoorTestCase):
    bbs_flags = ("--remote",)

    def start_caller(self, env=None):
        listener = socket.create_server(("127.0.0.1", 0))
        caller = socket.create_connection(listener.getsockname())
        self.addCleanup(caller.close)
        door_end, _ = listener.accept()
        listener.close()
        door = self.start(env={"QUORLA_COM1": "fd:%d" % door_end.fileno(), **(env or {})},
                          pass_fds=(door_end.fileno(),))
        door_end.close()
        door.wait_for("Choice:")
        return door, caller

    def filed(self):
        path = os.path.join(self.bbs, "MSGS", "HEADERS.DAT")
        return len(headers(self.bbs)) if os.path.exists(path) else 0

    def test_the_bound_holds_for_a_caller_who_types_ahead(self):
        door, caller = self.start_caller({"QUORLA_ORDERS_PER_CALL": "3"})
        caller.sendall(ONE_ORDER * 20)
        read_until(caller, b"Enough Orders For One Call! Come Back Next Time.", timeout=30)
        door.key("Alt-X")
        self.assertEqual(door.wait_exit(), 0)
        self.assertEqual(self.filed(), 3)
        err = door.stderr.decode()
        self.assertEqual(err.count("orders per call: 3 saved, no more this call"), 1, err)

    def test_keys_on_their_way_at_the_hang_up_file_nothing(self):
        door, caller = self.start_caller()
        caller.sendall(ONE_ORDER * 20)
        caller.close()
        self.assertEqual(door.wait_exit(timeout=30), 0)
        self.assertIn("end: carrier lost", door.stderr.decode())
        self.assertLessEqual(self.filed(), 1)


if __name__ == "__main__":
    unittest.main()

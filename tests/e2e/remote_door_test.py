"""A remote caller: the door listening on TCP, reached by a real telnet client
(its screen read through the pyte terminal emulator) and by raw sockets that
check the exact bytes on the line."""
import os
import pty
import random
import signal
import socket
import threading
import time
import unittest

import pexpect
import pyte

from doorlib import DoorTestCase, connect_caller, door_info, free_port, headers, read, read_until, remake_bbs


def drain_terminal(master):
    """Reads a local screen's pseudo-terminal until its last holder closes it."""
    try:
        while os.read(master, 65536):
            pass
    except OSError:
        pass
    os.close(master)


class RemoteDoorTestCase(DoorTestCase):
    bbs_flags = ("--remote",)

    def start_listening(self, options=""):
        self.port = free_port()
        line = "tcp-listen:127.0.0.1:%d%s" % (self.port, options)
        return self.start(env={"QUORLA_COM1": line}, socket_path=False)

    def connect_raw(self):
        return connect_caller(self.port)


class RawCallerTest(RemoteDoorTestCase):
    """Exact bytes, without telnet."""

    def test_banner_echo_and_clear_bytes(self):
        door = self.start_listening()
        sock = self.connect_raw()
        data = read_until(sock, b"Choice")
        self.assertTrue(data.startswith(b"\x1b[0m\x1b[36mLoading Quorla v1.1\x1b[32m " + b"." * 12), data[:60])
        self.assertIn(b"\x1b[2J", data)
        sock.sendall(b"1")
        read_until(sock, b"Enter Number")
        sock.sendall(b"4")
        self.assertEqual(read_until(sock, b"4")[-1:], b"4")
        sock.sendall(b"\x08")
        self.assertEqual(read_until(sock, b"\x08 \x08 \x08 \x08"), b"\x08 \x08 \x08 \x08")
        sock.sendall(b"2\r")
        data = read_until(sock, b"Write Order To")
        self.assertTrue(data.startswith(b"2\r\n"), data[:10])
        sock.sendall(b"n")
        data = read_until(sock, b"Choice")
        self.assertIn(b"Nope!\r\n\x1b[2J", data)
        sock.close()
        self.assertEqual(door.wait_exit(), 0)
        self.assertEqual(door_info(self.bbs)["CarrierLost"], 1)

    def test_a_caller_that_stops_reading_and_hangs_up_does_not_hang_the_door(self):
        door = self.start_listening()
        sock = socket.socket()
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        deadline = time.monotonic() + 15
        while True:
            try:
                sock.connect(("127.0.0.1", self.port))
                break
            except OSError:
                if time.monotonic() > deadline:
                    raise
                time.sleep(0.05)
        # Ask for the credits screen again and again without reading a byte.
        for _ in range(300):
            sock.sendall(b"C ")
        time.sleep(1)
        sock.close()
        self.assertEqual(door.wait_exit(timeout=120), 0)
        self.assertEqual(door_info(self.bbs)["CarrierLost"], 1)

    def test_sighup_drops_the_carrier_and_the_door_ends_in_order(self):
        door = self.start_listening()
        sock = self.connect_raw()
        read_until(sock, b"Choice")
        door.proc.send_signal(signal.SIGHUP)
        self.assertEqual(door.wait_exit(), 0)
        info = door_info(self.bbs)
        self.assertEqual(info["CarrierLost"], 1)
        self.assertEqual(info["size"], 1453)
        sock.close()

    def test_a_caller_without_ansi_is_not_asked_for_its_character_set(self):
        remake_bbs(self.bbs, "--remote", "--ascii")
        door = self.start_listening(",utf8=auto")
        sock = self.connect_raw()
        self.assertNotIn(b"\x1b[6n", read_until(sock, b"Choice"))
        sock.sendall(b"2")
        self.assertEqual(door.wait_exit(), 0)
        self.assertIn(b"takes no ANSI, so it is not probed: code page 437", door.stderr)
        sock.close()

    def test_a_sighup_as_the_line_closes_leaves_the_exit_status_clean(self):
        """A BBS sends SIGHUP when it sees the caller's line close: the door
        closes that line last, after its local screen, and takes no signal
        once its end is logged."""
        for attempt in range(3):
            with self.subTest(attempt=attempt):
                caller, door_end = socket.socketpair()
                master, terminal = pty.openpty()
                drain = threading.Thread(target=drain_terminal, args=(master,), daemon=True)
                drain.start()
                door = self.start(env={"QUORLA_COM1": "fd:%d" % door_end.fileno(), "QUORLA_LOCAL": None,
                                       "TERM": "xterm"},
                                  socket_path=False, pass_fds=(door_end.fileno(),), stdin=terminal)
                door_end.close()
                os.close(terminal)
                read_until(caller, b"Choice")
                caller.sendall(b"2")
                while caller.recv(65536):
                    pass
                door.proc.send_signal(signal.SIGHUP)
                self.assertEqual(door.wait_exit(), 0)
                self.assertIn(b"end: caller quit", door.stderr)
                caller.close()
                drain.join(10)

    def test_line_noise_then_a_hang_up_ends_the_door_in_order(self):
        for options in ("", ",telnet", ",telnet,utf8"):
            with self.subTest(options=options):
                remake_bbs(self.bbs, "--remote")
                door = self.start_listening(options)
                sock = self.connect_raw()
                read_until(sock, b"Choice")
                noise = random.Random(options).randbytes(20000)
                for at in range(0, len(noise), 500):
                    try:
                        sock.sendall(noise[at:at + 500])
                    except OSError:
                        break  # the noise may have chosen "2" and ended the door
                sock.close()
                self.assertEqual(door.wait_exit(timeout=120), 0)

    def test_a_line_that_cannot_be_set_up(self):
        door = self.start(env={"QUORLA_COM1": "tcp-connect:127.0.0.1:1"}, socket_path=False, console_copy=True)
        before = read(os.path.join(self.bbs, "SXDOOR.1"))
        self.assertEqual(door.wait_exit(), 0)
        err = door.stderr.decode("utf-8")
        self.assertIn("\u25a0 Failed to open port: 8906", err)
        self.assertIn("QUORLA_COM1", err)
        self.assertEqual(read(os.path.join(self.bbs, "SXDOOR.1")), before)


class TelnetCallerTest(RemoteDoorTestCase):
    """A real telnet client on a UTF-8 terminal, its screen emulated by pyte."""

    def setUp(self):
        super().setUp()
        self.door = self.start_listening(",telnet,utf8")
        self.screen = pyte.Screen(80, 25)
        self.stream = pyte.ByteStream(self.screen)
        deadline = time.monotonic() + 15
        while True:
            self.telnet = pexpect.spawn("telnet", ["-8", "127.0.0.1", str(self.port)], dimensions=(25, 80))
            try:
                self.telnet.expect("Connected", timeout=5)
                break
            except (pexpect.EOF, pexpect.TIMEOUT):
                self.telnet.close()
                if time.monotonic() > deadline:
                    raise
                time.sleep(0.1)

    def tearDown(self):
        self.telnet.close(force=True)
        super().tearDown()

    def pump(self, needle, timeout=20):
        deadline = time.monotonic() + timeout
        while True:
            text = "\n".join(self.screen.display)
            if needle in text:
                return text
            try:
                self.stream.feed(self.telnet.read_nonblocking(65536, timeout=0.2))
            except pexpect.TIMEOUT:
                pass
            if time.monotonic() > deadline:
                raise AssertionError("%r never appeared; screen:\n%s" % (needle, text))

    def row_with(self, needle):
        for y, line in enumerate(self.screen.display):
            if needle in line:
                return y, line.index(needle)
        raise AssertionError(needle)

    def test_menu_in_colour_and_an_order_then_hang_up(self):
        self.pump("MAiN MENU!")
        self.pump("Choice:")
        y, x = self.row_with("MAiN MENU!")
        self.assertEqual(self.screen.buffer[y][x].fg, "green")
        self.assertIn("\u2584\u2588\u2588\u2588\u2588\u2584", "\n".join(self.screen.display))
        self.telnet.send("1")
        self.pump("Enter Number")
        self.telnet.send("5\r")
        self.pump("Write Order To Dask")
        self.telnet.send("y")
        self.pump("Enter Description")
        self.telnet.send("Colourful ansi dragon\r")
        self.telnet.send("\r")
        self.pump("Save this order")
        self.telnet.send("y")
        self.pump("Message(s) Saved!")
        self.telnet.send(" ")
        self.pump("Choice:")
        self.assertEqual([h[0] for h in headers(self.bbs)], ["Dask"])
        msg = read(os.path.join(self.bbs, "MSGS", "00000001.msg"))
        self.assertIn(b"\r\nColourful ansi dragon\r\n\r\n", msg)
        self.telnet.close(force=True)  # the caller hangs up
        self.assertEqual(self.door.wait_exit(), 0)
        self.assertEqual(door_info(self.bbs)["CarrierLost"], 1)


if __name__ == "__main__":
    unittest.main()

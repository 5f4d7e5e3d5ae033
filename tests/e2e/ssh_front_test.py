"""The SSH front door under the callers who cost it most: one who types a
flood without reading and then hangs up (OpenSSH's client, killed), and
hostile handshakes from a raw protocol client that asks for the costliest
key exchange, then for more connections than the rate bound allows."""
import contextlib
import os
import re
import signal
import socket
import struct
import subprocess
import threading
import time
import unittest

import pexpect

from doorlib import BUILD
from serve_test import ServeTestCase
from terminals_test import SSH_OPTIONS

# A flood of whole orders, as fast as the client takes them.
ORDERS = b"15\ryFlood order\r\ry " * 256


def ssh_packet(payload):
    """An SSH binary packet before any keys: length, padding length, payload, padding."""
    padding = 8 - (5 + len(payload)) % 8
    padding += 8 if padding < 4 else 0
    return struct.pack(">IB", 1 + len(payload) + padding, padding) + payload + b"\0" * padding


def name_list(text):
    return struct.pack(">I", len(text)) + text


def kexinit(kex):
    lists = [kex, b"ssh-ed25519,rsa-sha2-256", b"aes128-ctr", b"aes128-ctr", b"hmac-sha2-256", b"hmac-sha2-256",
             b"none", b"none", b"", b""]
    return ssh_packet(bytes([20]) + os.urandom(16) + b"".join(name_list(n) for n in lists) + b"\0" + b"\0" * 4)


def kexdh_init():
    """A client's Diffie-Hellman public value: any number below the group's prime will do."""
    e = b"\x01" + os.urandom(511)
    return ssh_packet(bytes([30]) + struct.pack(">I", len(e)) + e)


def hostile_handshake(port):
    """Asks for diffie-hellman-group18-sha512 alone and sends its public value
    at once, without waiting, as a cheap attacker does; answers the types of
    the packets the server sent until it closed the connection or sent its
    Diffie-Hellman reply (31), the costly part."""
    with socket.create_connection(("127.0.0.1", port), timeout=20) as s:
        data = b""
        while b"\r\n" not in data:
            data += s.recv(1024)  # the server's banner
        s.sendall(b"SSH-2.0-hostile\r\n")
        data = data[data.index(b"\r\n") + 2:]
        while len(data) < 6:
            data += s.recv(65536)  # the start of the server's KEXINIT
        s.sendall(kexinit(b"diffie-hellman-group18-sha512") + kexdh_init())
        types = []
        while 31 not in types:
            while len(data) >= 6 and len(data) >= 4 + struct.unpack(">I", data[:4])[0]:
                types.append(data[5])
                data = data[4 + struct.unpack(">I", data[:4])[0]:]
            try:
                chunk = s.recv(65536)
            except ConnectionResetError:
                chunk = b""
            if not chunk:
                break
            data += chunk
        return types


def children_of(pid):
    found = []
    for p in os.listdir("/proc"):
        try:
            with open("/proc/%s/stat" % p) as f:
                if int(f.read().rsplit(")", 1)[1].split()[1]) == pid:
                    found.append(int(p))
        except (OSError, ValueError):
            pass
    return found


def tree_cpu_seconds(pid):
    """The CPU of the process and of its children, with the children each
    has reaped (the front's, its callers' processes)."""
    total = 0
    for p in [pid, *children_of(pid)]:
        with contextlib.suppress(OSError):
            with open("/proc/%d/stat" % p) as f:
                total += sum(int(x) for x in f.read().rsplit(")", 1)[1].split()[11:15])
    return total / os.sysconf("SC_CLK_TCK")


def is_front(pid):
    with contextlib.suppress(OSError):
        return os.readlink("/proc/%d/exe" % pid).endswith("/quorla-ssh-front")
    return False


def the_front(server):
    """The server's SSH front: its one child running quorla-ssh-front (the
    others are its waiting door and the doors)."""
    fronts = [p for p in children_of(server.proc.pid) if is_front(p)]
    assert len(fronts) == 1, fronts
    return fronts[0]


class SshFrontTest(ServeTestCase):
    def ssh_server(self, *args):
        server = self.serve("--ssh", "127.0.0.1:0", *args, rlogin=False)
        server.ssh_port = int(server.wait_log(r"SSH callers on 127\.0\.0\.1:(\d+)").group(1))
        return server

    def test_a_caller_who_floods_without_reading_then_hangs_up_frees_the_node_at_once(self):
        self.need_door()
        server = self.ssh_server("--nodes", "1")
        caller = subprocess.Popen(["ssh", "-tt", "-p", str(server.ssh_port), *SSH_OPTIONS, "Flood@127.0.0.1"],
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        sent = [0]

        def flood():
            try:
                while True:
                    caller.stdin.write(ORDERS)
                    caller.stdin.flush()
                    sent[0] += len(ORDERS)
            except (OSError, ValueError):
                pass

        door = None
        try:
            door = int(server.wait_log(r"node 1 door started for Flood \(pid (\d+)\)", timeout=30).group(1))
            threading.Thread(target=flood, daemon=True).start()
            time.sleep(8)
            session = children_of(the_front(server))
            self.assertEqual(len(session), 1)
            with open("/proc/%d/status" % session[0]) as f:
                rss = int(next(line for line in f if line.startswith("VmRSS")).split()[1])
            # What the caller sent beyond what the door took waits in the
            # caller's own buffers, not in the session's memory (about 16 MB,
            # three times that in a sanitizer build; a relay that let the
            # window open took in over 10 MB a second).
            self.assertLess(rss, 96 * 1024)
            killed = time.monotonic()
            caller.kill()
            # The node is free within a second or two of the hang-up (here in
            # about 0.05 s; a relay blocked on the door took from 2.5 s to
            # minutes, the door reading what had queued).
            server.wait_log(r"node 1 door ended for Flood", timeout=2)
            print("\nSSH hang-up to the door's end: %.2f s (the caller had sent %d bytes; the session held %d kB)"
                  % (time.monotonic() - killed, sent[0], rss))
        finally:
            caller.kill()
            caller.wait()
            for pipe in (caller.stdin, caller.stdout):
                with contextlib.suppress(OSError):
                    pipe.close()
            if door and os.path.exists("/proc/%d" % door):
                os.kill(door, signal.SIGKILL)  # a door still filing the queued keys
        self.assertRegex(server.log(), r"node 1 end: carrier lost")
        # The node is free again.
        again = pexpect.spawn("ssh", ["-tt", "-p", str(server.ssh_port), *SSH_OPTIONS, "Next@127.0.0.1"],
                              env={"TERM": "xterm", "PATH": os.environ["PATH"]}, dimensions=(25, 80))
        try:
            again.expect("Choice", timeout=30)
        finally:
            again.close(force=True)

    def test_callers_share_one_front_which_starts_again_when_it_has_ended(self):
        self.need_door()
        server = self.ssh_server()
        callers = []
        try:
            for name in ("Ann", "Bob"):
                callers.append(pexpect.spawn("ssh", ["-tt", "-p", str(server.ssh_port), *SSH_OPTIONS, name + "@127.0.0.1"],
                                             env={"TERM": "xterm", "PATH": os.environ["PATH"]}, dimensions=(25, 80)))
                callers[-1].expect("Choice", timeout=30)
            front = the_front(server)
            sessions = children_of(front)
            self.assertEqual(len(sessions), 2)  # one process each, forked by the one front
            os.kill(front, signal.SIGKILL)
            # The callers' processes outlive it, and the next caller finds a
            # new one.
            callers[0].send("1")
            callers[0].expect("Enter Number", timeout=20)
            callers.append(pexpect.spawn("ssh", ["-tt", "-p", str(server.ssh_port), *SSH_OPTIONS, "Cy@127.0.0.1"],
                                         env={"TERM": "xterm", "PATH": os.environ["PATH"]}, dimensions=(25, 80)))
            callers[-1].expect("Choice", timeout=30)
            server.wait_log(r"the SSH front had ended: starting it again")
        finally:
            for caller in callers:
                caller.close(force=True)

    def test_hostile_handshakes_are_refused_cheaply_and_bounded_in_rate(self):
        handshakes = 10
        server = self.ssh_server("--max-per-address", "100")
        front = the_front(server)
        before = tree_cpu_seconds(server.proc.pid)
        for _ in range(handshakes):
            types = hostile_handshake(server.ssh_port)
            self.assertEqual(types[0], 20)  # the server's KEXINIT ...
            self.assertNotIn(31, types)     # ... and never a Diffie-Hellman reply
        server.wait_log(r"refused ssh from 127\.0\.0\.1:\d+: SSH handshake failed: kex error : no match for method kex algos",
                        count=handshakes)
        deadline = time.monotonic() + 10
        while children_of(front) and time.monotonic() < deadline:
            time.sleep(0.05)  # every caller's process reaped, its CPU counted
        spent = tree_cpu_seconds(server.proc.pid) - before
        print("\nserver CPU per hostile SSH handshake: %.1f ms" % (spent * 1000 / handshakes))
        # Past 10 new connections a second (the default), one is closed
        # before any process starts: it hears no banner.
        for taken in range(handshakes, 40):
            with socket.create_connection(("127.0.0.1", server.ssh_port), timeout=20) as s:
                if not s.recv(100):
                    break
        self.assertLess(taken, 40)
        server.wait_log(r"refused ssh from 127\.0\.0\.1:\d+: more than 10 new SSH connections a second")


if __name__ == "__main__":
    unittest.main()

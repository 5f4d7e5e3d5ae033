"""The door server under many connections at once: every caller hears the
name prompt or a refusal at once, none is left waiting unaccepted, and
legitimate callers reach their doors while hundreds of silent, slow and
flooding connections are held open."""
import os
import resource
import selectors
import socket
import time
import unittest

from serve_test import PROMPT, ServeTestCase

TOO_MANY = b"Too many callers are connecting; please call again later.\r\n"
TIME_UP = b"Time to log in is up. Goodbye.\r\n"


def raise_descriptor_limit(needed):
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    if soft < needed:
        if hard != resource.RLIM_INFINITY and hard < needed:
            raise unittest.SkipTest("the descriptor limit %d is below the %d this test needs" % (hard, needed))
        resource.setrlimit(resource.RLIMIT_NOFILE, (needed, hard))


def connect_from(address, port):
    """A non-blocking connection to the server from a loopback address of its own."""
    s = socket.socket()
    s.bind((address, 0))
    s.setblocking(False)
    s.connect_ex(("127.0.0.1", port))
    return s


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


class AdmissionTest(ServeTestCase):
    def test_a_thousand_callers_at_once_each_hear_the_prompt_or_a_refusal(self):
        raise_descriptor_limit(2048)
        server = self.serve(rlogin=False)
        started = time.monotonic()
        # 64 addresses, 16 callers each: at most 256 log in at once, 16 per address
        callers = [connect_from("127.0.%d.%d" % (1 + i // 16 % 4, 2 + i // 64), server.telnet_port)
                   for i in range(1000)]
        self.sockets.extend(callers)
        answers = {s: b"" for s in callers}
        waited = {}
        with selectors.DefaultSelector() as selector:
            for s in callers:
                selector.register(s, selectors.EVENT_READ)
            deadline = time.monotonic() + 60
            while len(waited) < len(callers) and time.monotonic() < deadline:
                for key, _ in selector.select(timeout=1):
                    s = key.fileobj
                    try:
                        chunk = s.recv(4096)
                    except (BlockingIOError, ConnectionResetError):
                        chunk = b""
                    answers[s] += chunk
                    if PROMPT in answers[s] or TOO_MANY in answers[s] or not chunk:
                        waited.setdefault(s, time.monotonic() - started)
                        selector.unregister(s)
        prompted = sum(PROMPT in a for a in answers.values())
        refused = sum(a == TOO_MANY for a in answers.values())
        print("\n1000 callers at once: %d prompted, %d refused, slowest answer after %.2f s"
              % (prompted, refused, max(waited.values(), default=0)))
        self.assertEqual(len(waited), 1000, "callers left without an answer")
        self.assertEqual(prompted + refused, 1000)
        self.assertEqual(prompted, 256)
        self.assertNotIn("cannot take callers", server.log())

    def test_callers_get_in_while_three_hundred_hostile_connections_are_held(self):
        self.need_door()
        raise_descriptor_limit(2048)
        server = self.serve("--nodes", "4", "--login-time", "5", "--max-connecting", "400", rlogin=False)
        cpu_before = cpu_seconds(server.proc.pid)
        # 300 from 30 addresses, 10 each: silent ones, slow typists and flooders
        hostile = [connect_from("127.0.9.%d" % (10 + i // 10), server.telnet_port) for i in range(300)]
        self.sockets.extend(hostile)
        junk = b"\xff\xfb\x01" + b"y" * 4093

        def harass(rounds):  # the flooders send until let go; the slow ones type a byte a round
            for _ in range(rounds):
                for i, s in enumerate(hostile):
                    try:
                        if i % 3 == 1:
                            s.send(b"z")
                        elif i % 3 == 2:
                            s.send(junk)
                    except (BlockingIOError, BrokenPipeError, ConnectionResetError):
                        pass
                time.sleep(0.1)

        harass(5)
        started = time.monotonic()
        legitimate = []
        for name in (b"Ann", b"Ben", b"Cal", b"Dee"):
            caller = self.keep(server.telnet())
            connected = time.monotonic()
            data = b""
            while PROMPT not in data:
                data += caller.recv(4096)
            legitimate.append((caller, time.monotonic() - connected))
            caller.sendall(name + b"\r\n")
            harass(1)
        for caller, _ in legitimate:
            data = b""
            caller.settimeout(20)
            while b"Choice" not in data:
                chunk = caller.recv(65536)
                self.assertTrue(chunk, "a legitimate caller's door closed: %r" % data[-200:])
                data += chunk
        into_doors = time.monotonic() - started
        harass(10)
        for n, name in enumerate(("Ann", "Ben", "Cal", "Dee"), 1):
            server.wait_log(r"node %d door started for %s" % (n, name))
        # every silent and slow one is let go at its deadline, flooders sooner
        for i, s in enumerate(hostile):
            s.setblocking(True)
            s.settimeout(20)
            data = b""
            try:
                while True:
                    chunk = s.recv(65536)
                    if not chunk:
                        break
                    data += chunk
            except ConnectionResetError:
                pass
            if i % 3 != 2:
                self.assertTrue(data.endswith(TIME_UP), data[-100:])
        cpu = cpu_seconds(server.proc.pid) - cpu_before
        print("\n4 callers into their doors in %.2f s beside 300 hostile connections "
              "(prompt after %s s); the server used %.2f s of CPU over the hold"
              % (into_doors, ", ".join("%.3f" % w for _, w in legitimate), cpu))
        self.assertEqual(server.log().count("did not log in in time"), 200)
        self.assertEqual(server.log().count("sent too much while logging in"), 100)


if __name__ == "__main__":
    unittest.main()

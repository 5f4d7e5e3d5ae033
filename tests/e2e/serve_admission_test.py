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


def read_some(sock, timeout=20):
    """What the server sends before it closes or goes quiet for a moment."""
    sock.setblocking(True)
    sock.settimeout(timeout)
    data = b""
    while True:
        try:
            chunk = sock.recv(65536)
        except (ConnectionResetError, socket.timeout):
            return data
        if not chunk:
            return data
        data += chunk
        if PROMPT in data:
            return data


class ListenerShareTest(ServeTestCase):
    def test_three_hundred_silent_rlogin_connections_keep_no_telnet_caller_out(self):
        raise_descriptor_limit(2048)
        server = self.serve("--login-time", "30")  # telnet and rlogin: each has 128 of the 256
        silent = [connect_from("127.0.%d.%d" % (20 + i // 200, 2 + i % 200), server.rlogin_port) for i in range(300)]
        self.sockets.extend(silent)
        server.wait_log(r"refused rlogin from [^\n]*: 128 rlogin callers still connecting", count=172)
        for i in range(20):
            caller = self.keep(connect_from("127.0.30.%d" % (2 + i), server.telnet_port))
            self.assertIn(PROMPT, read_some(caller), "telnet caller %d" % i)
        self.assertNotIn("refused telnet", server.log())


V2_SIGNATURE = b"\r\n\r\n\0\r\nQUIT\n"


def proxy_v2(address, port):
    """A version 2 PROXY header as HAProxy's send-proxy-v2 writes it, over TCP and IPv4."""
    return (V2_SIGNATURE + b"\x21\x11\x00\x0c" + socket.inet_aton(address) + socket.inet_aton("127.0.0.1")
            + port.to_bytes(2, "big") + (23).to_bytes(2, "big"))


class ProxyProtocolTest(ServeTestCase):
    def test_a_balancer_names_its_callers_for_the_log_and_the_per_address_limit(self):
        server = self.serve("--proxy-from", "127.0.0.1", "--max-per-address", "1")
        first = self.keep(server.telnet())
        first.sendall(b"PROXY TCP4 192.0.2.7 127.0.0.1 40000 23\r\n")
        self.assertIn(PROMPT, read_some(first))
        server.wait_log(r"caller from 127\.0\.0\.1:\d+ is 192\.0\.2\.7:40000 by its PROXY header")
        server.wait_log(r"connect from 192\.0\.2\.7:40000 by telnet")
        again = self.keep(server.telnet())  # a second caller from that address, over version 2
        again.sendall(proxy_v2("192.0.2.7", 40001))
        self.assertEqual(read_some(again), TOO_MANY)
        server.wait_log(r"refused telnet from 192\.0\.2\.7:40001: 1 callers from 192\.0\.2\.7 still connecting")
        other = self.keep(server.telnet())  # another address behind the same balancer
        other.sendall(proxy_v2("198.51.100.9", 40002))
        self.assertIn(PROMPT, read_some(other))
        rlogin = self.keep(socket.create_connection(("127.0.0.1", server.rlogin_port), timeout=20))
        rlogin.sendall(b"PROXY TCP6 2001:db8::5 ::1 40003 513\r\n\0rita\0Rita\0ansi/38400\0")
        self.assertEqual(rlogin.recv(1), b"\0")
        server.wait_log(r"rlogin caller Rita from \[2001:db8::5\]:40003")
        broken = self.keep(server.telnet())  # no header from the balancer: let go, unlogged as a caller
        broken.sendall(b"Bob\r\n")
        self.assertEqual(read_some(broken), b"")
        server.wait_log(r"refused caller from 127\.0\.0\.1:\d+: no PROXY header")

    def test_a_header_from_an_address_not_named_is_what_the_caller_typed(self):
        server = self.serve("--proxy-from", "192.0.2.1")
        caller = self.keep(server.telnet())
        self.assertIn(PROMPT, read_some(caller))  # greeted at once: no header is waited for
        caller.sendall(b"PROXY TCP4 192.0.2.7 127.0.0.1 40000 23\r\n")
        server.wait_log(r"telnet caller PROXY TCP4 192\.0\.2\.7 127\.0\.0\.1 from 127\.0\.0\.1:\d+")  # a name
        self.assertNotIn("PROXY header", server.log())

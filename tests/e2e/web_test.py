"""Callers from a web browser: quorla-serve's page in Debian's headless
Chromium (an order filed, a tab closed mid-order), the bad handshakes and
frames of a table over real sockets, a flood of connections, and a web
caller on standard input as socket activation hands one over."""
import json
import os
import shutil
import signal
import socket
import subprocess
import unittest

from doorlib import BUILD, headers, make_bbs
from weblib import SERVE, Browser, WebServer, WebSocketCaller, browser_missing, frame, handshake, wait_until

ORDERS = os.path.join(BUILD, "quorla-orders")


class WebTestCase(unittest.TestCase):
    def setUp(self):
        self.bbs = make_bbs()
        self.conf = os.path.join(self.bbs, "quorla.conf")
        if not os.path.exists(self.conf):
            with open(self.conf, "w") as f:
                f.write("# web test\n")
        self.cleanups = []

    def tearDown(self):
        for close in reversed(self.cleanups):
            close()
        shutil.rmtree(self.bbs, ignore_errors=True)

    def keep(self, thing):
        self.cleanups.append(thing.close)
        return thing

    def serve(self, *args):
        return self.keep(WebServer(self.conf, *args))


@unittest.skipIf(browser_missing(), browser_missing())
class BrowserCallerTest(WebTestCase):
    def log_in(self, name):
        server = self.serve()
        browser = self.keep(Browser())
        browser.ask(open=server.url)
        browser.wait_for("Quorla: your name or alias, please:")
        browser.type(name, enter=True)
        browser.wait_for("Choice:")
        return server, browser

    def test_a_browser_caller_sees_the_menu_and_files_an_order(self):
        server, browser = self.log_in("Wendy Web")
        menu = browser.screen()
        self.assertIn("\u2584\u2588\u2588", menu)  # the logo's CP437 blocks, drawn as such
        colours = browser.ask(colours=True)["colours"]
        self.assertTrue({2, 3, 5, 6, 12, 14} <= set(colours), colours)  # PC colours, bright ones too
        shot = os.environ.get("QUORLA_WEB_SHOT")
        if shot:
            browser.ask(shot=shot)
        server.wait_log(r"node 1 start: Wendy Web, COM1 \(websocket, utf8 on fd \d+\)")
        browser.type("1")
        browser.wait_for("Enter Number")
        browser.type("3", enter=True)
        browser.wait_for("Write Order To")
        browser.type("y")
        browser.wait_for("Enter Description")
        browser.type("A lighthouse, ordered from a browser", enter=True)
        browser.ask(press="Enter")
        browser.wait_for("Save this order")
        browser.type("y")
        browser.wait_for("Message(s) Saved!")
        out = subprocess.run([ORDERS, os.path.join(self.bbs, "MSGS"), "export", "--json"],
                             capture_output=True, text=True, check=True)
        order = json.loads(out.stdout.splitlines()[0])
        self.assertEqual(order["from"], "Wendy Web")
        self.assertIn("A lighthouse, ordered from a browser", order["lines"])
        self.assertRegex(server.log(), r"node - web caller Wendy Web from 127\.0\.0\.1\n")

    def test_closing_the_tab_mid_order_is_a_lost_carrier_and_frees_the_node(self):
        server, browser = self.log_in("Tab Closer")
        browser.type("1")
        browser.wait_for("Enter Number")
        browser.type("2", enter=True)
        browser.wait_for("Write Order To")
        browser.type("y")
        browser.wait_for("Enter Description")
        browser.type("half a line")
        browser.ask(closeTab=True)
        server.wait_log(r"node 1 end: carrier lost")
        server.wait_log(r"node 1 door ended for Tab Closer: exit status 0")
        self.assertFalse(os.path.exists(os.path.join(self.bbs, "MSGS", "HEADERS.DAT")) and headers(self.bbs))
        caller = self.keep(WebSocketCaller(server.port))
        caller.wait_for(b"your name or alias")
        server.wait_log(r"node - connect from 127\.0\.0\.1 by web", count=2)


class BadWebInputTest(WebTestCase):
    def test_each_bad_handshake_or_frame_is_refused_with_one_log_line_and_holds_no_node(self):
        # One node: a case that kept it would leave the next "all nodes busy".
        server = self.serve("--nodes", "1")
        over_long = b"GET / HTTP/1.1\r\nX: " + b"x" * 9000 + b"\r\n\r\n"
        refused = "refused web caller from 127.0.0.1: "
        left = "web caller from 127.0.0.1 left before the door: "
        cases = [
            # (request, frames after the name prompt, the answer's start, the log line)
            (handshake(upgrade=False), None, b"HTTP/1.1 400 ", refused + "not a WebSocket handshake"),
            (handshake(key="c2hvcnQ="), None, b"HTTP/1.1 400 ", refused + "a malformed Sec-WebSocket-Key"),
            (handshake(version="8"), None, b"HTTP/1.1 426 ", refused + "WebSocket version 8 is not 13"),
            (handshake(origin="http://evil.example"), None, b"HTTP/1.1 403 ", refused + "a foreign origin http://evil.example"),
            (over_long, None, b"HTTP/1.1 431 ", refused + "a request header over 8192 bytes"),
            (b"\xff\xfd\x18\xff\xfb\x01", None, b"HTTP/1.1 400 ", refused + "control bytes in the request"),
            (handshake(), frame(b"", length=100000), b"\x88\x02\x03\xf1", left + "a frame of 100000 bytes"),
            (handshake(), frame(b"Bob\r", opcode=1), b"\x88\x02\x03\xeb", left + "a text frame"),
            (handshake(), frame(b"Bob\r", masked=False), b"\x88\x02\x03\xea", left + "an unmasked frame"),
            (handshake(), frame(b"", opcode=9, fin=False), b"\x88\x02\x03\xea", left + "a fragmented or long control frame"),
            (handshake(), frame(b"", fin=False) + frame(b"\r", opcode=2), b"\x88\x02\x03\xea",
             left + "a continuation out of place"),
            (handshake(), frame(b"Bob\r")[:4], b"", "caller from 127.0.0.1:\\d+ left before the door"),
        ]
        for request, frames, answer, line in cases:
            with self.subTest(line=line):
                before = len(server.log().splitlines())
                s = socket.create_connection(("127.0.0.1", server.port), timeout=20)
                s.sendall(request)
                got = b""
                if frames is not None:
                    while b"please: " not in got:
                        got += s.recv(4096)
                    got = b""
                    s.sendall(frames)
                    if not answer:
                        s.close()
                if answer:
                    while True:
                        chunk = s.recv(65536)
                        if not chunk:
                            break
                        got += chunk
                    s.close()
                    self.assertTrue(got.startswith(answer), got[:60])
                server.wait_log(r"node [-1] " + line)
                wait_until(lambda: len(server.log().splitlines()) >= before + 1, "the log line")
                new = [l for l in server.log().splitlines()[before:] if "connect from" not in l]
                self.assertEqual(len(new), 1, new)
        # The node is free: a good caller gets it and its door.
        caller = self.keep(WebSocketCaller(server.port))
        caller.wait_for(b"please: ")
        caller.send(b"Good Caller\r")
        caller.wait_for(b"Choice")
        # Bad frames to the door itself are a lost carrier there.
        caller.sock.sendall(frame(b"x", opcode=1))
        server.wait_log(r"node 1 WebSocket caller: a text frame")
        server.wait_log(r"node 1 end: carrier lost")

    def test_a_flood_of_connections_is_bounded_and_the_page_is_still_served(self):
        server = self.serve("--max-connecting", "3")
        flood = [self.keep(socket.create_connection(("127.0.0.1", server.port), timeout=20)) for _ in range(3)]
        extra = socket.create_connection(("127.0.0.1", server.port), timeout=20)
        got = extra.recv(4096)
        extra.close()
        self.assertTrue(got.startswith(b"HTTP/1.1 503 "), got)
        server.wait_log(r"node - refused web from 127\.0\.0\.1:\d+: 3 callers still connecting")
        for s in flood:
            s.close()

        def page():  # once the server has seen the flood go
            with socket.create_connection(("127.0.0.1", server.port), timeout=20) as s:
                s.sendall(b"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
                body = b""
                while chunk := s.recv(65536):
                    body += chunk
                return body if body.startswith(b"HTTP/1.1 200 OK\r\n") else None
        body = wait_until(page, "the page")
        self.assertIn(b'<script src="xterm.js">', body)


class PageFilesTest(WebTestCase):
    def test_the_page_is_read_at_the_start_and_again_on_sighup(self):
        root = os.path.join(self.bbs, "page")
        shutil.copytree(os.path.join(os.path.dirname(SERVE), "web"), root)
        server = self.serve("--web-root", root)

        def index():
            with socket.create_connection(("127.0.0.1", server.port), timeout=20) as s:
                s.sendall(b"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
                answer = b""
                while chunk := s.recv(65536):
                    answer += chunk
                return answer
        first = index()
        self.assertIn(b'<script src="xterm.js">', first)
        with open(os.path.join(root, "index.html"), "w") as f:
            f.write("<p>moved</p>")
        self.assertEqual(index(), first, "the copy read at the start is served")
        server.proc.send_signal(signal.SIGHUP)
        server.wait_log(r"web page read again from ")
        self.assertTrue(index().endswith(b"\r\n\r\n<p>moved</p>"))


class SocketActivationTest(WebTestCase):
    def test_a_web_caller_on_standard_input_gets_the_door(self):
        log = os.path.join(self.bbs, "serve.log")
        ours, theirs = socket.socketpair()
        proc = subprocess.Popen([SERVE, "--config", self.conf, "--stdin", "--web", "--log", log], stdin=theirs)
        theirs.close()
        caller = WebSocketCaller(0, sock=ours)
        caller.wait_for(b"please: ")
        caller.send(b"Stdin Web\r")
        caller.wait_for(b"Choice")
        caller.sock.sendall(frame(b"\x03\xe9", opcode=8))
        self.assertEqual(proc.wait(timeout=30), 0)
        caller.close()
        with open(log) as f:
            text = f.read()
        self.assertRegex(text, r"node - web caller Stdin Web from \S+\n")
        self.assertIn("WebSocket caller: closed by the caller", text)


if __name__ == "__main__":
    unittest.main()

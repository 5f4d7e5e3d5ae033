"""Web callers for the tests and the pictures: quorla-serve with a web
listener, Debian's Chromium driven through web_browser.js (puppeteer-core
from the build's npm tree), and a WebSocket client of our own on a socket."""
import base64
import json
import os
import re
import shutil
import socket
import subprocess
import time

from doorlib import BUILD, LogFile, wait_until

HERE = os.path.dirname(os.path.abspath(__file__))
SERVE = os.path.join(BUILD, "quorla-serve")
NODE_MODULES = os.path.join(BUILD, "web-npm", "node_modules")
KEY = "dGhlIHNhbXBsZSBub25jZQ=="


def browser_missing():
    """Why the browser tests cannot run here, or None."""
    if not (os.environ.get("QUORLA_CHROMIUM") or shutil.which("chromium")):
        return "no chromium"
    if not shutil.which("node") or not os.path.isdir(os.path.join(NODE_MODULES, "puppeteer-core")):
        return "no node or puppeteer-core in the build"
    return None


class WebServer(LogFile):
    """quorla-serve with its log in a file and its web listener on a free port."""

    def __init__(self, conf, *args):
        self.log_path = os.path.join(os.path.dirname(conf), "serve.log")
        self.proc = subprocess.Popen([SERVE, "--config", conf, "--web", "127.0.0.1:0", "--log", self.log_path, *args],
                                     stdin=subprocess.DEVNULL)
        self.port = int(self.wait_log(r"web callers on 127\.0\.0\.1:(\d+)").group(1))
        self.url = "http://127.0.0.1:%d/" % self.port

    def close(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            self.proc.wait(timeout=30)


class Browser:
    """One headless Chromium with one tab."""

    def __init__(self):
        env = dict(os.environ, NODE_PATH=NODE_MODULES)
        self.proc = subprocess.Popen(["node", os.path.join(HERE, "web_browser.js")], env=env,
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)

    def ask(self, **command):
        self.proc.stdin.write(json.dumps(command) + "\n")
        self.proc.stdin.flush()
        answer = json.loads(self.proc.stdout.readline() or '{"error": "the browser driver ended"}')
        if "error" in answer:
            raise AssertionError("browser: " + answer["error"])
        return answer

    def screen(self):
        return "\n".join(self.ask(screen=True)["rows"])

    def wait_for(self, text, timeout=20):
        try:
            return wait_until(lambda: text in self.screen(), repr(text), timeout)
        except AssertionError:
            raise AssertionError("no %r on the page's screen:\n%s" % (text, self.screen()))

    def type(self, text, enter=False):
        self.ask(type=text)
        if enter:
            self.ask(press="Enter")

    def close(self):
        if self.proc.poll() is None:
            try:
                self.proc.stdin.write(json.dumps({"quit": True}) + "\n")
                self.proc.stdin.close()
                self.proc.wait(timeout=30)
            except (BrokenPipeError, subprocess.TimeoutExpired):
                self.proc.kill()
                self.proc.wait()
        self.proc.stdout.close()


def handshake(path="/line", key=KEY, origin=None, version="13", host="127.0.0.1", upgrade=True):
    lines = ["GET %s HTTP/1.1" % path, "Host: %s" % host]
    if upgrade:
        lines += ["Upgrade: websocket", "Connection: Upgrade"]
    if key is not None:
        lines.append("Sec-WebSocket-Key: " + key)
    if version is not None:
        lines.append("Sec-WebSocket-Version: " + version)
    if origin is not None:
        lines.append("Origin: " + origin)
    return ("\r\n".join(lines) + "\r\n\r\n").encode()


def frame(payload, opcode=2, fin=True, masked=True, length=None):
    """A caller's frame; `length` may claim another payload length."""
    n = len(payload) if length is None else length
    head = bytes([(0x80 if fin else 0) | opcode])
    bit = 0x80 if masked else 0
    if n < 126:
        head += bytes([bit | n])
    elif n < 65536:
        head += bytes([bit | 126]) + n.to_bytes(2, "big")
    else:
        head += bytes([bit | 127]) + n.to_bytes(8, "big")
    if not masked:
        return head + payload
    mask = b"\x5a\xa5\x0f\xf0"
    return head + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(payload))


class WebSocketCaller:
    """A caller of our own over a real socket: handshake, frames both ways."""

    def __init__(self, port, request=None, sock=None):
        self.sock = sock or socket.create_connection(("127.0.0.1", port), timeout=20)
        self.sock.settimeout(20)
        self.sock.sendall(request or handshake())
        self.buffer = b""
        head = self.read_until(b"\r\n\r\n")
        assert head.startswith(b"HTTP/1.1 101 "), head
        self.data = b""  # the door's bytes from binary frames, in order

    def read_until(self, needle):
        while needle not in self.buffer:
            chunk = self.sock.recv(65536)
            if not chunk:
                raise AssertionError("closed before %r: %r" % (needle, self.buffer[-200:]))
            self.buffer += chunk
        at = self.buffer.index(needle) + len(needle)
        head, self.buffer = self.buffer[:at], self.buffer[at:]
        return head

    def take_frames(self):
        """Moves whole frames out of the buffer; answers the opcodes seen."""
        seen = []
        while len(self.buffer) >= 2:
            n, at = self.buffer[1] & 0x7F, 2
            if n == 126:
                if len(self.buffer) < 4:
                    break
                n, at = int.from_bytes(self.buffer[2:4], "big"), 4
            if len(self.buffer) < at + n:
                break
            opcode, payload = self.buffer[0] & 0x0F, self.buffer[at:at + n]
            self.buffer = self.buffer[at + n:]
            seen.append(opcode)
            if opcode == 2:
                self.data += payload
            elif opcode == 8:
                self.close_payload = payload
        return seen

    def wait_for(self, text, timeout=20):
        deadline = time.monotonic() + timeout
        while text not in self.data:
            self.take_frames()
            if text in self.data:
                break
            if time.monotonic() > deadline:
                raise AssertionError("no %r in %r" % (text, self.data[-300:]))
            self.sock.settimeout(max(deadline - time.monotonic(), 0.01))
            chunk = self.sock.recv(65536)
            if not chunk:
                raise AssertionError("closed before %r: %r" % (text, self.data[-300:]))
            self.buffer += chunk
        return self.data

    def send(self, data):
        self.sock.sendall(frame(data))

    def close(self):
        self.sock.close()

"""The sysop's guide's door entry for each Linux BBS program, run as that BBS
runs it: the command taken from the guide with the BBS's placeholders
filled in, started with or without a shell as the BBS does, with the drop
file it writes (its type, handle, line ends and time) and the caller's line
it gives: a pseudo-terminal left in cooked mode with echo and signal keys
on, an inherited socket with or without telnet, or a port the door connects
back to. Each caller files an order whose text holds a 0xFF byte, which
arrives whole only when the door speaks telnet exactly where the BBS leaves
it in, and the door's log is in the file the entry's --log names; a Ctrl-C on a pseudo-terminal reaches the door as a key, and the
terminal's mode is set back when the door ends."""
import fcntl
import glob
import json
import os
import pty
import re
import select
import shutil
import signal
import socket
import subprocess
import termios
import time
import unittest

from doorlib import BUILD, QUORLA, make_bbs, read
from dropfile_test import door32
from guide_recipes_test import guide_command

COOKED = termios.ICANON | termios.ECHO | termios.ISIG


# host, the guide line holding the command (its start), how the BBS starts
# it, the DOOR32.SYS it writes (line 1, what line 2 holds, line ends,
# minutes in line 9), the caller's line, and its environment.
HOSTS = [
    ("ENiGMA½ io: stdio", 'args: ["--dropfile", "{dropFilePath}", "--stdio"', "args", (2, "-1", "\r\n", 546),
     "pty+stderr", {}),
    ("ENiGMA½ io: socket", 'args: ["-c", "QUORLA_COM1=tcp-connect', "args-sh", (2, "-1", "\r\n", 546),
     "connect-back", {}),
    ("Synchronet, standard I/O", "cmd=/usr/bin/quorla --dropfile %f --stdio", "split", (0, "-1", "\n", 30), "pty",
     {"SBBSNODE": "NODE/"}),
    ("Synchronet, socket", "cmd=/usr/bin/quorla --dropfile %f --socket %h", "split", (2, "socket", "\n", 30),
     "relayed-socket", {"SBBSNODE": "NODE/"}),
    ("Mystic", "/usr/bin/quorla --dropfile %Pdoor32.sys", "sh", (2, "0", "\n", 30), "pty", {}),
    ("WWIV, STDIO", '"filename": "/usr/bin/quorla --dropfile %E --stdio', "bash", (0, "9", "\n", 1800), "pty", {}),
    ("WWIV, normal", '"filename": "/usr/bin/quorla --dropfile %E --config', "bash", (0, "socket", "\n", 1800),
     "telnet-socket", {}),
    ("Talisman", "exec /usr/bin/quorla --dropfile /opt/talisman/temp/$1/door32.sys", "script", (2, "0", "\r\n", 30),
     "pty", {}),
    ("Magicka, Stdio = true", "exec /usr/bin/quorla --dropfile /srv/magicka/node$1/door32.sys --stdio", "script",
     (2, "socket", "\r\n", 30), "pty", {}),
    ("Magicka, Stdio = false", "exec /usr/bin/quorla --dropfile /srv/magicka/node$1/door32.sys --config",
     "script-sh", (2, "socket", "\r\n", 30), "telnet-socket", {}),
]


class Caller:
    """The caller's end of the line: a pseudo-terminal's master or a socket."""

    def __init__(self, fd=None, sock=None):
        self.fd, self.sock = fd, sock

    def send(self, data):
        if self.sock:
            self.sock.sendall(data)
        else:
            os.write(self.fd, data)

    def read_until(self, needle, timeout=20):
        data = b""
        deadline = time.monotonic() + timeout
        fd = self.sock.fileno() if self.sock else self.fd
        while needle not in data:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([fd], [], [], left)[0]:
                raise AssertionError("%r never came; got %r" % (needle, data[-300:]))
            try:
                chunk = self.sock.recv(65536) if self.sock else os.read(fd, 65536)
            except OSError:
                chunk = b""
            if not chunk:
                raise AssertionError("line closed before %r; got %r" % (needle, data[-300:]))
            data += chunk
        return data


class BbsEntryTest(unittest.TestCase):
    def setUp(self):
        self.bbs = make_bbs()
        self.addCleanup(shutil.rmtree, self.bbs, True)
        self.logs = os.path.join(self.bbs, "log")
        os.mkdir(self.logs)
        self.procs = []
        self.addCleanup(self.stop_all)

    def stop_all(self):
        for proc in self.procs:
            if proc.poll() is None:
                proc.kill()
            proc.wait()

    def here(self, text, node, drop):
        """The guide's text with this tree's paths and the BBS's placeholders."""
        node_dir = os.path.dirname(drop)
        for written, here in (("/usr/bin/quorla", QUORLA), ("/etc/quorla/bbs.conf", self.bbs + "/quorla.conf"),
                              ("/var/log/quorla", self.logs), ("/var/lib/quorla", self.bbs),
                              ("/srv/magicka/node$1", node_dir), ("/opt/talisman/temp/$1", node_dir),
                              ("{dropFilePath}", drop), ("%f", drop), ("%E", drop), ("%Pdoor32.sys", drop),
                              ("{node}", str(node)), ("%#", str(node)), ("%N", str(node)), ("%3", str(node))):
            text = text.replace(written, here)
        return text

    def command(self, how, line, node, drop, handle):
        """argv as the BBS builds it from the guide's line."""
        if how in ("args", "args-sh"):
            args = json.loads(self.here(line, node, drop)[len("args: "):])
            return ([QUORLA] if how == "args" else ["/bin/sh"]) + args
        if how == "split":
            return self.here(line, node, drop)[len("cmd="):].replace("%h", str(handle)).split(" ")
        if how in ("sh", "bash"):
            text = self.here(line, node, drop)
            if how == "bash":
                text = re.search(r'"filename": "([^"]*)"', text).group(1)
            return ["/bin/" + how, "-c", text]
        script = os.path.join(self.bbs, "door-%d.sh" % node)
        with open(script, "w") as f:
            f.write("#!/bin/sh\n" + self.here(line, node, drop) + "\n")
        os.chmod(script, 0o755)
        argv = [script, str(node), str(handle)]
        return argv if how == "script" else ["/bin/sh", "-c", " ".join(argv)]

    def start(self, node, name, how, drop_file, line_kind, environment):
        line_type, handle_kind, line_end, minutes = drop_file
        drop = os.path.join(self.bbs, "node%d" % node, "door32.sys")
        os.makedirs(os.path.dirname(drop))
        env = {"PATH": "/usr/bin:/bin", "TERM": "ansi",
               **{k: v.replace("NODE", os.path.dirname(drop)) for k, v in environment.items()}}
        popen = {"cwd": self.bbs, "env": env, "stdin": subprocess.DEVNULL, "stdout": subprocess.DEVNULL,
                 "stderr": subprocess.DEVNULL}
        caller, terminal, handle = None, None, -1
        if line_kind.startswith("pty"):
            master, terminal = pty.openpty()
            self.addCleanup(os.close, master)
            self.addCleanup(os.close, terminal)
            mode = termios.tcgetattr(terminal)
            mode[3] |= COOKED | termios.IEXTEN
            termios.tcsetattr(terminal, termios.TCSANOW, mode)
            fcntl.ioctl(terminal, termios.TIOCSWINSZ, b"\x19\x00\x50\x00\x00\x00\x00\x00")
            popen.update(stdin=terminal, stdout=terminal, preexec_fn=controlling_terminal)
            if line_kind == "pty+stderr":
                popen["stderr"] = terminal
            caller = Caller(fd=master)
        elif line_kind == "connect-back":
            listener = socket.create_server(("127.0.0.1", 0))
            self.addCleanup(listener.close)
            environment_port = str(listener.getsockname()[1])
        else:  # an inherited TCP socket: a relay's end, or the caller's own connection
            listener = socket.create_server(("127.0.0.1", 0))
            other = socket.create_connection(listener.getsockname())
            door_end, _ = listener.accept()
            listener.close()
            self.addCleanup(other.close)
            handle = door_end.fileno()
            popen["pass_fds"] = (handle,)
            caller = Caller(sock=other)
        handle_text = str(handle) if handle_kind == "socket" else handle_kind
        data = door32(line_type, int(handle_text), node=node, minutes=minutes).replace(b"\r\n", line_end.encode())
        with open(drop, "wb") as f:
            f.write(data)
        argv = self.command(how, guide_command(name), node, drop, handle)
        if line_kind == "connect-back":
            argv = [a.replace("{srvPort}", environment_port) for a in argv]
        proc = subprocess.Popen(argv, **popen)
        self.procs.append(proc)
        if line_kind == "connect-back":
            listener.settimeout(20)
            connection, _ = listener.accept()
            self.addCleanup(connection.close)
            caller = Caller(sock=connection)
        elif handle >= 0:
            door_end.close()
        return proc, caller, terminal

    def test_each_hosts_entry_files_an_order_on_the_line_it_gives(self):
        for node, (host, name, how, drop_file, line_kind, environment) in enumerate(HOSTS, start=1):
            with self.subTest(host=host):
                proc, caller, terminal = self.start(node, name, how, drop_file, line_kind, environment)
                caller.read_until(b"Choice")
                if terminal is not None:
                    caller.send(b"\x03")  # a signal key while cooked; a key once raw
                telnet = line_kind == "telnet-socket"
                enter = b"\r\x00" if telnet else b"\r"  # telnet's CR NUL is one Enter
                caller.send(b"1")
                caller.read_until(b"Enter Number")
                caller.send(b"3" + enter)
                caller.read_until(b"Write Order To")
                caller.send(b"y")
                caller.read_until(b"Enter Description")
                caller.send(b"node %d \xff%s a dragon" % (node, b"\xff" if telnet else b"") + enter * 2)
                caller.read_until(b"Save this order")
                caller.send(b"Y")
                caller.read_until(b"Saved!")
                caller.send(b" ")
                caller.read_until(b"Choice")
                caller.send(b"2")
                self.assertEqual(proc.wait(30), 0)
                texts = b"".join(read(p) for p in glob.glob(os.path.join(self.bbs, "MSGS", "*.msg")))
                self.assertIn(b"node %d \xff a dragon" % node, texts)
                log = read(os.path.join(self.logs, "node%d.log" % node))
                filed = re.search(rb"order filed: message \d+ to \w+ in (\S+)\n", log)
                self.assertEqual(filed.group(1).decode(), os.path.join(self.bbs, "MSGS"))  # the area's own name
                if terminal is not None:
                    self.assertEqual(termios.tcgetattr(terminal)[3] & COOKED, COOKED)


def controlling_terminal():
    """The door's own session with the pseudo-terminal as its controlling
    terminal, as forkpty gives a door: Ctrl-C in cooked mode would signal it."""
    os.setsid()
    fcntl.ioctl(0, termios.TIOCSCTTY, 0)
    signal.signal(signal.SIGINT, signal.SIG_DFL)


if __name__ == "__main__":
    unittest.main()

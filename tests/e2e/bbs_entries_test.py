"""The sysop's guide's door entry for each Linux BBS program, run as that BBS
runs it: the settings files made by the guide's set-up lines, the command
taken from the guide with the BBS's placeholders filled in, started with or
without a shell as the BBS does, with the drop file it writes (its type,
handle, line ends and time) and the caller's line it gives: a
pseudo-terminal left in cooked mode with echo and signal keys on, an
inherited socket with or without telnet, or a port the door connects back
to. The first bytes the caller gets are the door's banner, or, where the
guide's settings file asks the caller's terminal (utf8 = auto on a BBS that
passes the bytes through), the probe the test answers as a code page 437
terminal and then the banner; nothing else goes out before it. Each caller
files an order whose text holds a 0xFF byte, which arrives whole only when
the door speaks telnet exactly where the BBS leaves it in, and the door's
log is in the file the entry's --log names; a Ctrl-C on a pseudo-terminal
reaches the door as a key, and the terminal's mode is set back when the
door ends. A BBS's own pseudo-terminal that nothing reads gets nothing, a
socket the BBS only names gets nothing, and ENiGMA½'s SIGHUP the moment
its socket-mode link closes leaves the door's exit status 0."""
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

from doorlib import BUILD, QUORLA, make_bbs, read, write
from dropfile_test import door32
from guide_recipes_test import guide_command

COOKED = termios.ICANON | termios.ECHO | termios.ISIG


BANNER = b"\x1b[0m\x1b[36mLoading Quorla"
PROBE = b"\x1b[6n\xc3\xa9\x1b[6n"
CP437_ANSWER, CP437_ERASE = b"\x1b[3;1R\x1b[3;3R", b"\x1b[3;1H  \x1b[3;1H"

# host, the guide line holding the command (its start), how the BBS starts
# it, the DOOR32.SYS it writes (line 1, what line 2 holds, line ends,
# minutes in line 9), the caller's line, and its environment.
HOSTS = [
    ("ENiGMA½ io: stdio", 'args: ["--dropfile", "{dropFilePath}", "--stdio"', "args", (2, "-1", "\r\n", 546),
     "pty+stderr", {}),
    ("ENiGMA½ io: socket", 'args: ["--dropfile", "{dropFilePath}", "--connect"', "args", (2, "-1", "\r\n", 546),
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
    ("Envy", "exec /usr/bin/quorla --dropfile /opt/envy/tmp/$1/door32.sys", "envy", (0, "socket", "\r\n", 30),
     "pty+socket", {}),
]

# The guide's set-up lines that make the settings files, as root would run
# them (here as the test's user, so without the owner options).
SETUP = ("install -d -o bbs -g bbs", "sed -e 's|^node_directory", "sed -e 's|^utf8 = .*|utf8 = auto|'")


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

    def read_to_end(self, timeout=20):
        """Reads until the door closes the line."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline and select.select([self.sock], [], [], deadline - time.monotonic())[0]:
            if not self.sock.recv(65536):
                return
        raise AssertionError("the door did not close the line")


class BbsTestCase(unittest.TestCase):
    """A tree with the settings files the guide's set-up makes, the logs in
    log/ as the entries' --log names them."""

    def setUp(self):
        self.bbs = make_bbs()
        self.addCleanup(shutil.rmtree, self.bbs, True)
        self.logs = os.path.join(self.bbs, "log")
        os.mkdir(self.logs)
        self.procs = []
        self.addCleanup(self.stop_all)
        for line in SETUP:
            subprocess.run(["/bin/sh", "-c", self.here(guide_command(line), 0, self.bbs + "/x")], check=True)

    def stop_all(self):
        for proc in self.procs:
            if proc.poll() is None:
                proc.kill()
            proc.wait()

    def here(self, text, node, drop):
        """The guide's text with this tree's paths and the BBS's placeholders."""
        node_dir = os.path.dirname(drop)
        for written, here in (("/usr/bin/quorla", QUORLA), ("/etc/quorla/", self.bbs + "/"),
                              ("/var/log/quorla", self.logs), ("/var/lib/quorla", self.bbs),
                              ("/srv/magicka/node$1", node_dir), ("/opt/talisman/temp/$1", node_dir),
                              ("/opt/envy/tmp/$1", node_dir), ("-o bbs -g bbs ", ""),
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
        if how == "envy":  # "script <node>", run directly
            return [script, str(node)]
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
        if line_kind.startswith("pty") or line_kind == "connect-back":
            master, terminal = pty.openpty()
            self.addCleanup(os.close, master)
            self.addCleanup(os.close, terminal)
            mode = termios.tcgetattr(terminal)
            mode[3] |= COOKED | termios.IEXTEN
            termios.tcsetattr(terminal, termios.TCSANOW, mode)
            fcntl.ioctl(terminal, termios.TIOCSWINSZ, b"\x19\x00\x50\x00\x00\x00\x00\x00")
            popen.update(stdin=terminal, stdout=terminal, preexec_fn=controlling_terminal)
            if line_kind in ("pty+stderr", "connect-back"):
                popen["stderr"] = terminal
            if line_kind == "connect-back":
                self.unread = master  # ENiGMA½'s pseudo-terminal, whose output it throws away
            else:
                caller = Caller(fd=master)
        if line_kind == "connect-back":
            listener = socket.create_server(("127.0.0.1", 0))
            self.addCleanup(listener.close)
            environment_port = str(listener.getsockname()[1])
        elif not line_kind.startswith("pty") or line_kind == "pty+socket":
            # an inherited TCP socket: a relay's end, or the caller's own
            # connection (for Envy, named and open but not the caller's line)
            listener = socket.create_server(("127.0.0.1", 0))
            other = socket.create_connection(listener.getsockname())
            door_end, _ = listener.accept()
            listener.close()
            self.addCleanup(other.close)
            handle = door_end.fileno()
            popen["pass_fds"] = (handle,)
            if line_kind == "pty+socket":
                self.unread = other
            else:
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



class BbsEntryTest(BbsTestCase):
    def test_each_hosts_entry_files_an_order_on_the_line_it_gives(self):
        for node, (host, name, how, drop_file, line_kind, environment) in enumerate(HOSTS, start=1):
            with self.subTest(host=host):
                self.unread = None
                command = guide_command(name)
                proc, caller, terminal = self.start(node, name, how, drop_file, line_kind, environment)
                asked = "bbs-auto.conf" in command and line_kind.startswith("pty")
                if asked:
                    first = caller.read_until(PROBE)
                    caller.send(CP437_ANSWER)
                    first += caller.read_until(b"Choice")
                    self.assertTrue(first.startswith(PROBE + CP437_ERASE + BANNER), first[:80])
                else:
                    first = caller.read_until(b"Choice")
                    self.assertTrue(first.startswith(BANNER), first[:80])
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
                if line_kind == "connect-back":  # ENiGMA½ sends SIGHUP when the link closes
                    caller.read_to_end()
                    proc.send_signal(signal.SIGHUP)
                self.assertEqual(proc.wait(30), 0)
                if self.unread is not None:
                    self.assertEqual(nothing_waiting(self.unread), b"")
                texts = b"".join(read(p) for p in glob.glob(os.path.join(self.bbs, "MSGS", "*.msg")))
                self.assertIn(b"node %d \xff a dragon" % node, texts)
                log = read(os.path.join(self.logs, "node%d.log" % node))
                filed = re.search(rb"order filed: message \d+ to \w+ in (\S+)\n", log)
                self.assertEqual(filed.group(1).decode(), os.path.join(self.bbs, "MSGS"))  # the area's own name
                self.assertEqual(b"caller's terminal: code page 437" in log, asked)
                if terminal is not None:
                    self.assertEqual(termios.tcgetattr(terminal)[3] & COOKED, COOKED)


class SettledLineTest(BbsTestCase):
    """bbs-auto.conf where the door does not own the line or the caller has no
    ANSI: nothing is asked."""

    def run_door(self, drop_data, node, **popen):
        drop = os.path.join(self.bbs, "node%d" % node, "door32.sys")
        os.makedirs(os.path.dirname(drop))
        write(drop, drop_data)
        log = os.path.join(self.logs, "node%d.log" % node)
        proc = subprocess.Popen([QUORLA, "--dropfile", drop, "--config", self.bbs + "/bbs-auto.conf", "--log", log],
                                cwd=self.bbs, env={"PATH": "/usr/bin:/bin", "TERM": "ansi"},
                                stdout=popen.pop("stdout", subprocess.DEVNULL), stderr=subprocess.DEVNULL, **popen)
        self.procs.append(proc)
        return proc, log

    def test_a_handed_over_socket_gets_the_banner_first_and_a_caller_without_ansi_no_probe(self):
        listener = socket.create_server(("127.0.0.1", 0))
        other = socket.create_connection(listener.getsockname())
        door_end, _ = listener.accept()
        listener.close()
        self.addCleanup(other.close)
        proc, log = self.run_door(door32(2, door_end.fileno(), node=1), 1, stdin=subprocess.DEVNULL,
                                  pass_fds=(door_end.fileno(),))
        door_end.close()
        caller = Caller(sock=other)
        self.assertTrue(caller.read_until(b"Choice").startswith(BANNER))
        caller.send(b"2")
        self.assertEqual(proc.wait(30), 0)
        self.assertIn(b"utf8 = auto: the BBS settled the caller's line", read(log))

        master, terminal = pty.openpty()
        self.addCleanup(os.close, master)
        lines = door32(2, -1, node=2).split(b"\r\n")
        lines[9] = b"0"  # plain text
        proc, log = self.run_door(b"\r\n".join(lines), 2, stdin=terminal, stdout=terminal,
                                  preexec_fn=controlling_terminal)
        os.close(terminal)
        caller = Caller(fd=master)
        self.assertNotIn(PROBE, caller.read_until(b"Choice"))
        caller.send(b"2")
        self.assertEqual(proc.wait(30), 0)
        self.assertIn(b"utf8 = auto: the drop file says the caller's terminal takes no ANSI", read(log))


# Run as the door's parent inside a mount namespace of its own: a /dev of
# the host's devices whose /dev/log is the test's socket, so the door's
# system log reaches the test and nothing of the host's changes.
SYSTEM_LOG_NAMESPACE = """set -e
mount --bind /dev "$OLD_DEV"
mount -t tmpfs -o mode=0755 tmpfs /dev
for name in null zero full random urandom tty ptmx log; do
  touch /dev/$name
  if [ $name = log ]; then mount --bind "$SYSTEM_LOG" /dev/log; else mount --bind "$OLD_DEV/$name" /dev/$name; fi
done
mkdir /dev/pts
mount --bind "$OLD_DEV/pts" /dev/pts
exec "$@"
"""


def can_make_mount_namespaces():
    return os.geteuid() == 0 and shutil.which("unshare") and subprocess.run(
        ["unshare", "--mount", "true"], capture_output=True).returncode == 0


class SilentFailureTest(BbsTestCase):
    @unittest.skipUnless(can_make_mount_namespaces(), "needs root and unshare for a /dev/log of the test's own")
    def test_a_log_that_cannot_be_opened_goes_to_the_system_log_and_not_onto_the_callers_screen(self):
        """ENiGMA½'s stdio entry with its log directory missing: the door runs,
        the reason and its log reach the system log, the caller's
        pseudo-terminal (its standard error too) gets none of it."""
        os.rmdir(self.logs)
        system_log = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
        self.addCleanup(system_log.close)
        system_log.bind(os.path.join(self.bbs, "system-log"))
        old_dev = os.path.join(self.bbs, "old-dev")
        os.mkdir(old_dev)
        drop = os.path.join(self.bbs, "node1", "door32.sys")
        os.makedirs(os.path.dirname(drop))
        write(drop, door32(2, -1, node=1, minutes=546))
        argv = self.command("args", guide_command('args: ["--dropfile", "{dropFilePath}", "--stdio"'), 1, drop, -1)
        master, terminal = pty.openpty()
        self.addCleanup(os.close, master)
        proc = subprocess.Popen(["unshare", "--mount", "--propagation", "private", "sh", "-c", SYSTEM_LOG_NAMESPACE,
                                 "sh", *argv], cwd=self.bbs, stdin=terminal, stdout=terminal, stderr=terminal,
                                env={"PATH": "/usr/bin:/bin:/usr/sbin:/sbin", "TERM": "ansi", "OLD_DEV": old_dev,
                                     "SYSTEM_LOG": os.path.join(self.bbs, "system-log")},
                                preexec_fn=controlling_terminal)
        self.procs.append(proc)
        os.close(terminal)
        caller = Caller(fd=master)
        seen = caller.read_until(b"Choice")
        caller.send(b"2")
        self.assertEqual(proc.wait(30), 0)
        seen += nothing_waiting(master)
        self.assertNotIn(b"cannot open", seen)
        self.assertNotIn(b"quorla:", seen)
        logged = b""
        while select.select([system_log], [], [], 0)[0]:
            logged += system_log.recv(65536) + b"\n"
        self.assertIn(b"quorla: " + self.logs.encode() + b"/node1.log: cannot open the log: No such file or directory;"
                      b" the log goes to the system log", logged)
        self.assertIn(b"node 1 end: caller quit", logged)


def nothing_waiting(end):
    """What a pseudo-terminal's master or a socket has waiting, without waiting."""
    fd = end.fileno() if isinstance(end, socket.socket) else end
    data = b""
    while select.select([fd], [], [], 0)[0]:
        try:
            chunk = os.read(fd, 65536)
        except OSError:  # a pseudo-terminal whose other side is closed
            break
        if not chunk:
            break
        data += chunk
    return data


def controlling_terminal():
    """The door's own session with the pseudo-terminal as its controlling
    terminal, as forkpty gives a door: Ctrl-C in cooked mode would signal it."""
    os.setsid()
    fcntl.ioctl(0, termios.TIOCSCTTY, 0)
    signal.signal(signal.SIGINT, signal.SIG_DFL)


if __name__ == "__main__":
    unittest.main()

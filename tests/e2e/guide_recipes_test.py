"""The sysop's guide's recipes run as written: each command is taken from the
guide's text, only its example paths and ports swapped for a temporary tree
and free ones, and run by /bin/sh with the built programs first on PATH,
against real callers (sockets, pseudo-terminals, telnet and rlogin peers).
Socket activation is run by serve_test (it needs systemd as PID 1) and the
order hook by log_test; the serial-device lines need a device."""
import os
import pty
import shutil
import signal
import socket
import subprocess
import tempfile
import time
import unittest

from doorlib import BUILD, MAKE_BBS, ROOT, connect_caller, free_port, read
from dropfile_test import door32, door_sys
from serve_test import read_until, telnet_name, wait_until

with open(os.path.join(ROOT, "docs", "sysop-guide.md")) as guide_file:
    GUIDE = guide_file.read()


def guide_commands():
    """Every indented line of the guide, continuation lines joined."""
    commands, pending = [], ""
    for line in GUIDE.splitlines():
        if not line.startswith("    ") and not pending:
            continue
        text = pending + line.strip()
        pending = text[:-1] + " " if text.endswith("\\") else ""
        if not pending:
            commands.append(" ".join(text.split()))
    return commands


def guide_command(start):
    found = [c for c in guide_commands() if c.startswith(start)]
    assert len(found) == 1, "the guide has %d commands starting %r" % (len(found), start)
    return found[0]


def read_pty_until(master, needle, timeout=20):
    data = b""
    deadline = time.monotonic() + timeout
    while needle not in data:
        if time.monotonic() > deadline:
            raise AssertionError("%r never came; got %r" % (needle, data[-300:]))
        data += os.read(master, 65536)
    return data


class RecipeTestCase(unittest.TestCase):
    """A tree made by quorla-make-bbs at /srv/bbs's place, with its sample
    quorla.conf at /srv/quorla's."""

    make_bbs_flags = ("--remote",)

    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="qg", dir="/tmp")
        self.addCleanup(shutil.rmtree, self.root, True)
        self.bbs = os.path.join(self.root, "bbs")
        subprocess.run([MAKE_BBS, self.bbs, *self.make_bbs_flags], check=True)
        self.env = {"PATH": BUILD + ":/usr/bin:/bin", "TERM": "dumb"}
        self.procs = []

    def tearDown(self):
        for proc in self.procs:
            if proc.poll() is None:
                proc.kill()
            proc.wait()

    def here(self, command, *swaps):
        """The command with the example tree's paths made this tree's, and each
        (as written, here) swap made: each of those must be in it."""
        for written, here in swaps:
            self.assertIn(written, command)
            command = command.replace(written, here)
        return command.replace("/srv/bbs", self.bbs).replace("/srv/quorla", self.bbs)

    def run_shell(self, command, cwd=None, env=(), **popen):
        proc = subprocess.Popen(["/bin/sh", "-c", command], cwd=cwd or self.bbs,
                                env={**self.env, **dict(env)}, **popen)
        self.procs.append(proc)
        return proc

    def log(self, name="door.log"):
        path = os.path.join(self.bbs, name)
        return read(path).decode(errors="replace") if os.path.exists(path) else ""

    def listening(self, start, ports=1):
        """A caller's connection to the first of `ports` fresh ports that
        start(ports) makes a program listen on, with the program and the
        ports. A port found free can be taken by another test before the
        program binds it, so a program that ends at once is started again
        on others."""
        for _ in range(3):
            chosen = [str(free_port()) for _ in range(ports)]
            proc = start(chosen)
            deadline = time.monotonic() + 15
            while proc.poll() is None and time.monotonic() < deadline:
                try:
                    return proc, chosen, socket.create_connection(("127.0.0.1", int(chosen[0])), timeout=15)
                except OSError:
                    time.sleep(0.05)
            if proc.poll() is None:
                break
        self.fail("nothing listened on the chosen port")

    def quit_and_wait(self, proc, send):
        send(b"2")
        self.assertEqual(proc.wait(30), 0, self.log())


class DropFileRecipeTest(RecipeTestCase):
    def write_drop(self, name, data):
        os.makedirs(os.path.join(self.bbs, "node1"), exist_ok=True)
        with open(os.path.join(self.bbs, "node1", name), "wb") as f:
            f.write(data)

    def test_standard_input_and_output_on_a_pseudo_terminal(self):
        self.write_drop("DOOR.SYS", door_sys(port="COM1:", node=1))
        master, slave = pty.openpty()
        self.addCleanup(os.close, master)
        proc = self.run_shell(self.here(guide_command("quorla --dropfile /srv/bbs/node1/DOOR.SYS --stdio")),
                              stdin=slave, stdout=slave)
        os.close(slave)
        read_pty_until(master, b"Choice")
        self.quit_and_wait(proc, lambda key: os.write(master, key))
        self.assertIn("node 1 end: caller quit", self.log())

    def test_an_inherited_socket_with_door32_sys(self):
        caller, door_end = socket.socketpair()
        self.addCleanup(caller.close)
        self.write_drop("door32.sys", door32(2, door_end.fileno(), node=1))
        proc = self.run_shell(self.here(guide_command("quorla --dropfile /srv/bbs/node1/door32.sys")),
                              pass_fds=(door_end.fileno(),))
        door_end.close()
        read_until(caller, b"Choice")
        self.quit_and_wait(proc, caller.sendall)
        self.assertIn("node 1 end: caller quit", self.log())

    def test_connect_back_tcp(self):
        self.write_drop("DOOR.SYS", door_sys(port="COM1:", node=1))
        relay = socket.create_server(("127.0.0.1", 0))
        self.addCleanup(relay.close)
        port = str(relay.getsockname()[1])
        command = guide_command("quorla --dropfile /srv/bbs/node1/DOOR.SYS --connect")
        proc = self.run_shell(self.here(command, (":5000", ":" + port)), stderr=subprocess.DEVNULL)
        relay.settimeout(20)
        caller, _ = relay.accept()
        self.addCleanup(caller.close)
        read_until(caller, b"Choice")
        self.quit_and_wait(proc, caller.sendall)


class NodeFileRecipeTest(RecipeTestCase):
    def test_a_telnet_listener_for_utf8_callers(self):
        command = guide_command("QUORLA_COM1=tcp-listen:0.0.0.0:2323,telnet,utf8 SYSTEM=/srv/bbs quorla 1")
        proc, _, caller = self.listening(lambda ports: self.run_shell(
            self.here(command, (":2323", ":" + ports[0])), env={"QUORLA_LOCAL": "none"}, stderr=subprocess.DEVNULL))
        self.addCleanup(caller.close)
        read_until(caller, b"Choice")
        self.quit_and_wait(proc, caller.sendall)

    def test_the_doors_own_terminal_as_the_callers_line(self):
        master, slave = pty.openpty()
        self.addCleanup(os.close, master)
        proc = self.run_shell(guide_command("QUORLA_LOCAL=none QUORLA_COM1=stdio quorla 1 2>>node1.log"),
                              env={"SYSTEM": self.bbs}, stdin=slave, stdout=slave)
        os.close(slave)
        read_pty_until(master, b"Choice")
        self.quit_and_wait(proc, lambda key: os.write(master, key))
        self.assertIn("node 1 end: caller quit", self.log("node1.log"))

    def test_a_terminal_program_on_a_pseudo_terminal(self):
        link = os.path.join(self.root, "node1")
        command = guide_command("QUORLA_COM1=pty:/tmp/node1 quorla 1")
        proc = self.run_shell(command.replace("/tmp/node1", link), env={"SYSTEM": self.bbs, "QUORLA_LOCAL": "none"},
                              stderr=subprocess.DEVNULL)
        wait_until(lambda: os.path.islink(link), "the pseudo-terminal's link")
        terminal = os.open(link, os.O_RDWR | os.O_NOCTTY)
        self.addCleanup(os.close, terminal)
        read_pty_until(terminal, b"Choice")
        self.quit_and_wait(proc, lambda key: os.write(terminal, key))
        self.assertFalse(os.path.lexists(link))


class DoorServerRecipeTest(RecipeTestCase):
    make_bbs_flags = ()

    def test_telnet_and_rlogin_callers_of_the_door_server(self):
        command = guide_command("quorla-serve --config /srv/quorla/quorla.conf --listen")
        proc, (_, rlogin_port), telnet = self.listening(lambda ports: self.run_shell(
            "exec " + self.here(command, (":2323", ":" + ports[0]), (":2513", ":" + ports[1]))), ports=2)
        self.addCleanup(telnet.close)
        telnet_name(telnet, b"Tova")
        read_until(telnet, b"Choice")
        rlogin = connect_caller(int(rlogin_port))
        self.addCleanup(rlogin.close)
        rlogin.sendall(b"\0rafe\0[otherbbs]Rafe\0ansi/38400\0")
        read_until(rlogin, b"Choice")
        proc.send_signal(signal.SIGTERM)
        self.assertEqual(proc.wait(30), 0)
        log = self.log("serve.log")
        self.assertIn("node 1 door started for Tova", log)
        self.assertIn("node 2 door started for Rafe", log)

    def test_rlogin_only_from_the_allowed_hosts(self):
        command = guide_command("quorla-serve --config quorla.conf --rlogin 0.0.0.0:2513 --public")
        log = os.path.join(self.bbs, "serve.log")

        def start(ports):
            with open(log, "w") as stderr:
                return self.run_shell("exec " + command.replace(":2513", ":" + ports[0]), stderr=stderr)
        proc, _, caller = self.listening(start)
        self.addCleanup(caller.close)
        caller.sendall(b"\0Rafe\0Rafe\0ansi/38400\0")
        wait_until(lambda: "refused rlogin from 127.0.0.1" in self.log("serve.log"), "the refusal")
        proc.send_signal(signal.SIGTERM)
        self.assertEqual(proc.wait(30), 0)

    def test_the_inetd_line_as_inetd_runs_it(self):
        line = guide_command("127.0.0.1:2323 stream tcp nowait quorla")
        with open(os.path.join(ROOT, "inetd", "quorla.inetd.conf")) as f:
            self.assertIn(line, f.read())
        log_dir = os.path.join(self.root, "log")
        os.mkdir(log_dir)
        line = self.here(line.replace("/etc/quorla", "/srv/quorla"),
                         ("/usr/bin/", BUILD + "/"), ("/var/log/quorla", log_dir))
        fields = line.split()
        program, argv = fields[5], fields[6:]
        listener = socket.create_server(("127.0.0.1", 0))
        caller = socket.create_connection(listener.getsockname(), timeout=20)
        self.addCleanup(caller.close)
        connection, _ = listener.accept()
        listener.close()
        proc = subprocess.Popen(argv, executable=program, stdin=connection, stdout=connection,
                                stderr=connection, env=self.env)
        self.procs.append(proc)
        connection.close()
        telnet_name(caller, b"Ina")
        read_until(caller, b"Choice")
        caller.sendall(b"2")
        self.assertEqual(proc.wait(30), 0)
        self.assertIn("door starting for Ina", read(os.path.join(log_dir, "serve.log")).decode())


if __name__ == "__main__":
    unittest.main()

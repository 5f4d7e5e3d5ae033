"""The sysop's guide's recipes run as written: each command is taken from the
guide's text, only its example paths and ports swapped for a temporary tree
and free ones, and run by /bin/sh with the built programs first on PATH,
against real callers (sockets, pseudo-terminals, telnet and rlogin peers).
Socket activation is run by serve_test (it needs systemd as PID 1) and the
order hook by log_test; the serial-device lines need a device."""
import glob
import json
import os
import pty
import re
import shutil
import signal
import socket
import subprocess
import tempfile
import time
import unittest

import pexpect

from doorlib import BUILD, MAKE_BBS, ROOT, connect_caller, free_port, quit_at_the_menu, read
from dropfile_test import door32, door_sys
from serve_test import read_until, telnet_name, wait_until
from terminals_test import SSH_OPTIONS, TelnetTerminal
from weblib import Browser, WebSocketCaller, browser_missing

with open(os.path.join(ROOT, "docs", "sysop-guide.md")) as guide_file:
    GUIDE = guide_file.read()


def guide_commands(with_sections=False):
    """Every indented line of the guide, continuation lines joined; with
    `with_sections`, each with the headings it is under: (its ### heading,
    its nearest heading, the line)."""
    commands, pending, chapter, section = [], "", "", ""
    for line in GUIDE.splitlines():
        if line.startswith("#"):
            section = line.lstrip("#").strip()
            if line.startswith("### "):
                chapter = section
        if not line.startswith("    ") and not pending:
            continue
        text = pending + line.strip()
        pending = text[:-1] + " " if text.endswith("\\") else ""
        if not pending:
            command = " ".join(text.split())
            commands.append((chapter, section, command) if with_sections else command)
    return commands


def guide_command(start):
    """The command shown as `start`, or the one starting so (shown once, or
    the same in several places)."""
    if start in guide_commands():
        return start
    found = {c for c in guide_commands() if c.startswith(start)}
    assert len(found) == 1, "the guide has %d commands starting %r" % (len(found), start)
    return found.pop()


def guide_block(after):
    """The indented block that follows the text `after` in the guide, as a
    file's text."""
    lines = GUIDE[GUIDE.index(after):].splitlines()[1:]
    while not lines[0].startswith("    "):
        lines.pop(0)
    block = []
    for line in lines:
        if line and not line.startswith("    "):
            break
        block.append(line[4:])
    return "\n".join(block).strip("\n") + "\n"


def order_keys(send, expect, text):
    """An order to Quillon, then back at the menu."""
    for keys, then in (("1", "Enter Number"), ("2\r", "Write Order To"), ("y", "Enter Description"),
                       (text + "\r\r", "Save this order"), ("y", "Saved!"), (" ", "Choice")):
        send(keys.encode())
        expect(then.encode())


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

    def test_the_try_it_line_finds_out_a_utf8_callers_terminal(self):
        command = guide_command("QUORLA_COM1=tcp-listen:127.0.0.1:2323,telnet,utf8=auto SYSTEM=DIR quorla 1")
        log = os.path.join(self.bbs, "door.log")

        def start(ports):
            with open(log, "w") as stderr:
                return self.run_shell(self.here(command, (":2323", ":" + ports[0]), ("DIR", self.bbs)),
                                      env={"QUORLA_LOCAL": "none"}, stderr=stderr)
        proc, _, sock = self.listening(start)
        self.addCleanup(sock.close)
        caller = TelnetTerminal(sock, "utf-8", "xterm-256color")
        caller.pump("Choice:")
        self.assertIn("\u2584", "\n".join(caller.screen.display))  # the logo's blocks, as UTF-8
        caller.type("2")
        self.assertEqual(proc.wait(30), 0)
        self.assertIn("caller's terminal: UTF-8", self.log())

    def test_a_socket_the_bbs_passes_as_descriptor_3(self):
        subprocess.run([MAKE_BBS, self.bbs, "--remote", "--com", "2", "--force"], check=True,
                       stdout=subprocess.DEVNULL)
        door_end, caller = socket.socketpair()
        self.addCleanup(caller.close)
        with door_end:  # descriptor 3 of the door, as the BBS leaves it
            command = "exec 3<&0 </dev/null; " + guide_command("QUORLA_COM2=fd:3,telnet,utf8") + " quorla 1"
            proc = self.run_shell(command, env={"SYSTEM": self.bbs, "QUORLA_LOCAL": "none"}, stdin=door_end,
                                  stderr=subprocess.DEVNULL)
        read_until(caller, b"Choice")
        self.quit_and_wait(proc, caller.sendall)

    def test_the_order_hook_mails_an_order(self):
        hook = os.path.join(self.root, "mail-order")
        with open(hook, "w") as f:
            f.write(guide_block("(`tools/examples/mail-order`):"))
        os.chmod(hook, 0o755)
        tools = os.path.join(self.root, "bin")
        os.mkdir(tools)
        mailed = os.path.join(self.root, "mailed")
        with open(os.path.join(tools, "sendmail"), "w") as f:
            f.write('#!/bin/sh\necho "$@" > %s.to\ncat > %s\n' % (mailed, mailed))
        os.chmod(os.path.join(tools, "sendmail"), 0o755)
        command = guide_command("QUORLA_COM1=tcp-listen:0.0.0.0:2323,telnet,utf8 SYSTEM=/srv/bbs quorla 1")
        proc, _, caller = self.listening(lambda ports: self.run_shell(
            self.here(command, (":2323", ":" + ports[0])), stderr=subprocess.DEVNULL,
            env={"QUORLA_LOCAL": "none", "QUORLA_ORDER_HOOK": hook, "PATH": tools + ":" + self.env["PATH"]}))
        self.addCleanup(caller.close)
        read_until(caller, b"Choice")
        order_keys(caller.sendall, lambda then: read_until(caller, then), "a hook for the lighthouse")
        self.quit_and_wait(proc, caller.sendall)
        wait_until(lambda: os.path.exists(mailed + ".to") and os.path.getsize(mailed) > 0, "the mail")
        self.assertEqual(read(mailed + ".to"), b"-i quillon@example.org\n")
        self.assertIn(b"a hook for the lighthouse", read(mailed))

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


class LocalRecipeTest(RecipeTestCase):
    """A local login's tree: the door's own form, on the sysop's terminal."""
    make_bbs_flags = ()

    def test_the_bbs_starts_the_door_in_its_folder_with_system_set(self):
        door_dir = os.path.join(self.bbs, "doors", "quorla")
        os.makedirs(door_dir)
        shutil.copy(os.path.join(self.bbs, "ZUZEZEZU.CFG"), door_dir)
        command = self.here(guide_command("cd /srv/bbs/doors/quorla && SYSTEM=/srv/bbs quorla 1"))
        quit_at_the_menu(self, command, env={**self.env, "TERM": "xterm"})

    def test_the_settings_check(self):
        command = self.here(guide_command("quorla --check --config /srv/quorla/quorla.conf"))
        done = subprocess.run(["/bin/sh", "-c", command], env=self.env, capture_output=True, text=True, timeout=30)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stdout, os.path.join(self.bbs, "quorla.conf") + ": all is well\n")


class InstallRecipeTest(unittest.TestCase):
    def test_installing_from_the_build_tree(self):
        prefix = tempfile.mkdtemp(prefix="qi", dir="/tmp")
        self.addCleanup(shutil.rmtree, prefix, True)
        command = guide_command("cmake --install build --prefix /usr/local")
        done = subprocess.run(["/bin/sh", "-c", command.replace("build", BUILD, 1).replace("/usr/local", prefix)],
                              capture_output=True, text=True, timeout=120)
        self.assertEqual(done.returncode, 0, done.stderr)
        for program in ("quorla", "quorla-serve", "quorla-make-bbs", "quorla-orders", "quorla-sysop"):
            self.assertTrue(os.access(os.path.join(prefix, "bin", program), os.X_OK), program)
            self.assertTrue(os.path.exists(os.path.join(prefix, "share", "man", "man1", program + ".1.gz")), program)
        self.assertTrue(os.path.exists(os.path.join(prefix, "share", "man", "man5", "quorla.conf.5.gz")))
        with open(os.path.join(prefix, "lib", "systemd", "system", "quorla@.service")) as f:
            self.assertIn("ExecStart=%s/bin/quorla-serve " % prefix, f.read())
        for kept in ("etc/quorla/quorla.conf", "etc/logrotate.d/quorla",
                     "share/doc/quorla/examples/quorla.inetd.conf", "share/doc/quorla/examples/mail-order"):
            self.assertTrue(os.path.exists(os.path.join(prefix, kept)), kept)


class DoorServerRecipeTest(RecipeTestCase):
    make_bbs_flags = ()

    def test_an_ssh_caller_of_the_door_server(self):
        command = guide_command("quorla-serve --config quorla.conf --ssh 127.0.0.1:2222 --nodes 4")
        log = os.path.join(self.bbs, "serve.log")

        def start(ports):
            with open(log, "w") as stderr:
                return self.run_shell("exec " + command.replace(":2222", ":" + ports[0]), stderr=stderr)
        proc, (port,), probe = self.listening(start)
        probe.close()
        caller = pexpect.spawn("ssh", ["-tt", "-p", port, *SSH_OPTIONS, "Sasha@127.0.0.1"], dimensions=(25, 80),
                               env={"TERM": "xterm", "PATH": os.environ["PATH"]}, timeout=30)
        self.addCleanup(caller.close, force=True)
        caller.expect("Choice")
        caller.send("2")
        caller.expect(pexpect.EOF)
        proc.send_signal(signal.SIGTERM)
        self.assertEqual(proc.wait(30), 0)
        self.assertIn("node 1 door started for Sasha", self.log("serve.log"))

    def test_a_web_browsers_caller_of_the_door_server(self):
        command = guide_command("quorla-serve --config /srv/quorla/quorla.conf --web 127.0.0.1:8023")
        proc, (port,), page = self.listening(lambda ports: self.run_shell(
            "exec " + self.here(command, (":8023 ", ":" + ports[0] + " "))))
        page.sendall(b"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
        self.assertTrue(read_until(page, b"\r\n\r\n").startswith(b"HTTP/1.1 200 OK"))
        page.close()
        caller = WebSocketCaller(int(port))
        self.addCleanup(caller.close)
        caller.wait_for(b"your name or alias, please:")
        caller.send(b"Wanda\r")
        caller.wait_for(b"Choice")
        caller.send(b"2")
        wait_until(lambda: "node 1 door ended for Wanda" in self.log("serve.log"), "the door's end")
        proc.send_signal(signal.SIGTERM)
        self.assertEqual(proc.wait(30), 0)

    def test_callers_behind_a_balancer_that_sends_the_proxy_header(self):
        command = guide_command("quorla-serve --config /srv/quorla/quorla.conf --public --listen 10.0.0.11:2323")
        proc, _, caller = self.listening(lambda ports: self.run_shell("exec " + self.here(
            command, ("10.0.0.11:2323", "127.0.0.1:" + ports[0]), ("10.0.0.11:2513", "127.0.0.1:" + str(free_port())),
            ("--proxy-from 10.0.0.2", "--proxy-from 127.0.0.1"))))
        self.addCleanup(caller.close)
        caller.sendall(b"PROXY TCP4 203.0.113.9 127.0.0.1 5555 2323\r\n")
        telnet_name(caller, b"Hana")
        read_until(caller, b"Choice")
        caller.sendall(b"2")
        wait_until(lambda: "is 203.0.113.9:5555 by its PROXY header" in self.log("serve.log"), "the caller's address")
        proc.send_signal(signal.SIGTERM)
        self.assertEqual(proc.wait(30), 0)

    def test_reading_the_orders(self):
        command = guide_command("quorla-serve --config /srv/quorla/quorla.conf --listen")
        proc, _, telnet = self.listening(lambda ports: self.run_shell(
            "exec " + self.here(command, (":2323", ":" + ports[0]), (":2513", ":" + str(free_port())))))
        self.addCleanup(telnet.close)
        telnet_name(telnet, b"Tova")
        read_until(telnet, b"Choice")
        order_keys(telnet.sendall, lambda then: read_until(telnet, then), "a lighthouse at dusk")
        telnet.sendall(b"2")
        wait_until(lambda: "node 1 door ended for Tova" in self.log("serve.log"), "the door's end")
        home = os.path.join(self.root, "home")
        os.mkdir(home)
        shown = []
        for line in (self.here(guide_command("quorla-orders /srv/bbs/MSGS list")),
                     self.here(guide_command("quorla-orders /srv/bbs/MSGS show"), (" 12 13 ", " 1 ")),
                     self.here(guide_command("quorla-orders /srv/bbs/MSGS export --json #")),
                     self.here(guide_command("quorla-orders /srv/bbs/MSGS export --mbox"))):
            done = subprocess.run(["/bin/sh", "-c", line], cwd=self.bbs, env={**self.env, "HOME": home},
                                  capture_output=True, text=True, timeout=30)
            self.assertEqual(done.returncode, 0, line + ": " + done.stderr)
            shown.append(done.stdout)
        listed, whole, exported, _ = shown
        self.assertIn("a lighthouse at dusk", listed)
        self.assertIn("a lighthouse at dusk", whole)
        self.assertEqual(json.loads(exported)["to"], "Quillon")
        self.assertIn("a lighthouse at dusk", read(os.path.join(home, "orders.mbox")).decode())
        forward = os.path.join(self.bbs, "forward-orders")
        with open(forward, "w") as f:
            f.write("#!/bin/sh\nhead -n 1 > forwarded\n")
        os.chmod(forward, 0o755)
        following = self.run_shell(self.here(guide_command("quorla-orders /srv/bbs/MSGS export --json --follow")),
                                   start_new_session=True)
        self.addCleanup(lambda: following.poll() is None and os.killpg(following.pid, signal.SIGKILL))
        forwarded = os.path.join(self.bbs, "forwarded")
        wait_until(lambda: os.path.exists(forwarded) and os.path.getsize(forwarded) > 0, "the forwarded order")
        self.assertEqual(json.loads(read(forwarded))["number"], 1)
        proc.send_signal(signal.SIGTERM)
        self.assertEqual(proc.wait(30), 0)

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

    def test_the_inetd_lines_as_inetd_runs_them(self):
        for port, log_in, name in (("2323", lambda caller: telnet_name(caller, b"Ina"), "Ina"),
                                   ("2513", lambda caller: caller.sendall(b"\0[bbs]Rafe\0Rafe\0ansi/38400\0"), "Rafe")):
            with self.subTest(port=port):
                self.inetd_line(guide_command("127.0.0.1:%s stream tcp nowait quorla" % port), log_in, name)

    def inetd_line(self, line, log_in, name):
        with open(os.path.join(ROOT, "inetd", "quorla.inetd.conf")) as f:
            self.assertIn(line, f.read())
        log_dir = os.path.join(self.root, "log")
        os.makedirs(log_dir, exist_ok=True)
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
        log_in(caller)
        read_until(caller, b"Choice")
        caller.sendall(b"2")
        self.assertEqual(proc.wait(30), 0)
        self.assertIn("door starting for " + name, read(os.path.join(log_dir, "serve.log")).decode())


# The guide's indented lines that no test runs as a command, and why: each
# rule takes the line's ### heading, its nearest heading and the line.
NOT_COMMANDS = [
    ("a synopsis", lambda chapter, section, line: re.search(r"\[(--|[A-Z])|<n>", line)),
    ("the log's lines", lambda chapter, section, line: re.match(r"\d{4}-\d\d-\d\d |quorla: ", line)),
    ("a line of a BBS's door entry around its command (bbs_entries_test runs the command)",
     lambda chapter, section, line: chapter == "Door entries for Linux BBS programs" and section != chapter
     and "/usr/bin/quorla " not in line),
    ("the order hook's script, which test_the_order_hook_mails_an_order runs whole",
     lambda chapter, section, line: section == "The order hook"),
    ("nginx's configuration: the tests have no nginx",
     lambda chapter, section, line: section == "Behind a TLS reverse proxy"),
    ("HAProxy's configuration: the tests have no HAProxy",
     lambda chapter, section, line: section == "rlogin clients, load balancers and web proxies"
     and not line.startswith("quorla-serve ")),
    ("it needs a serial device", lambda chapter, section, line: "serial:" in line),
    ("it needs a firewall", lambda chapter, section, line: line.startswith("nft ")),
    ("it needs a GlusterFS volume", lambda chapter, section, line: line.startswith(("gluster ", "glusterfs "))),
    ("the cluster's volume, settings and HAProxy, which cluster_test builds alike in namespaces of its own",
     lambda chapter, section, line: chapter == "A door server past one machine"),
]


def commands_the_tests_run():
    """The starts of guide commands the end-to-end tests take and run:
    every guide_command("...") of their sources and the door entries'."""
    starts = set()
    for path in glob.glob(os.path.join(os.path.dirname(os.path.abspath(__file__)), "*_test.py")):
        with open(path) as f:
            source = f.read()
        starts |= {m.group(2) for m in re.finditer(r"guide_command\(\s*([\"'])(.+?)\1", source)}
        starts |= {s % p for s, p in re.findall(r"guide_command\(\s*\"([^\"]*%s[^\"]*)\" % (\w+)\)", source)
                   for p in ["2323", "2513"]}
    from bbs_entries_test import HOSTS, SETUP
    return starts | {host[1] for host in HOSTS} | set(SETUP)


class EveryCommandTest(unittest.TestCase):
    def test_every_command_the_guide_shows_is_run_by_a_test(self):
        starts = commands_the_tests_run()
        left = [(section, line) for chapter, section, line in guide_commands(with_sections=True)
                if not any(line.startswith(start) for start in starts)
                and not any(rule(chapter, section, line) for _, rule in NOT_COMMANDS)]
        self.assertEqual(left, [], "guide commands no test runs: give each a test (with guide_command) or, if it is "
                                   "no command, a rule in NOT_COMMANDS")


def readme_commands():
    """README's commands: its first code block's lines and its indented
    lines, each without its comment."""
    with open(os.path.join(ROOT, "README.md")) as f:
        text = f.read()
    block = text.split("```")[1].splitlines()[1:]
    indented = [line for line in text.splitlines() if line.startswith("    ")]
    return [" ".join(line.split("#")[0].split()) for line in block + indented if line.split("#")[0].strip()]


def readme_command(start):
    """The command README shows as `start`, or the one it shows starting so."""
    if start in readme_commands():
        return start
    found = {c for c in readme_commands() if c.startswith(start)}
    assert len(found) == 1, "README has %d commands starting %r" % (len(found), start)
    return found.pop()


@unittest.skipUnless(os.path.realpath(BUILD) == os.path.realpath(os.path.join(ROOT, "build")),
                     "scripts/demo builds and runs build/, not this run's build tree")
class ReadmeNewcomerTest(unittest.TestCase):
    """README's path for a newcomer, as written: scripts/demo in a terminal,
    then scripts/demo --serve with a telnet, an SSH and a web browser
    caller, and the two commands README shows to see who is on and what
    was ordered, run with the demo BBS's folder for DIR."""

    def demo(self, command):
        demo = pexpect.spawn("/bin/sh", ["-c", command], cwd=ROOT, dimensions=(25, 80), timeout=240,
                             env={"PATH": os.environ["PATH"], "TERM": "xterm", "HOME": tempfile.gettempdir()})
        self.addCleanup(demo.close, force=True)
        demo.expect(r"Demo BBS in (/tmp/quorla-demo\.\w+) ")
        folder = demo.match.group(1).decode()
        self.addCleanup(shutil.rmtree, folder, True)
        return demo, folder

    def watch(self, start, folder):
        command = readme_command(start).replace("DIR", folder)
        return subprocess.run(["/bin/sh", "-c", command], cwd=ROOT, capture_output=True, text=True, timeout=30)

    def test_the_demo_in_this_terminal(self):
        self.assertEqual(guide_command("scripts/demo"), readme_command("scripts/demo"))
        demo, folder = self.demo(readme_command("scripts/demo"))
        demo.expect("Choice", timeout=60)
        listed = self.watch("build/quorla-sysop --list", folder)
        self.assertEqual(listed.returncode, 0, listed.stderr)
        self.assertIn("Demo Caller", listed.stdout)
        demo.send("2")
        demo.expect(pexpect.EOF, timeout=30)
        demo.close()
        self.assertEqual(demo.exitstatus, 0)

    def test_the_served_demo_with_telnet_ssh_and_browser_callers(self):
        served = readme_command("scripts/demo --serve")
        demo, folder = self.demo(served)
        demo.expect("Ctrl-C stops the server.")
        printed = demo.before.decode()
        telnet = re.search(r"^ +(telnet 127\.0\.0\.1 \d+)\r?$", printed, re.M).group(1)
        ssh = re.search(r"^ +(ssh -p \d+ .*yourname@127\.0\.0\.1)\r?$", printed, re.M).group(1)
        url = re.search(r"^ +(http://127\.0\.0\.1:\d+/) in a web browser", printed, re.M).group(1)
        for start in ("build/quorla-sysop --list", "build/quorla-orders"):
            self.assertIn(readme_command(start).replace("DIR", folder), printed)

        caller = pexpect.spawn("/bin/sh", ["-c", telnet], dimensions=(25, 80), timeout=30,
                               env={"PATH": os.environ["PATH"], "TERM": "xterm"})
        self.addCleanup(caller.close, force=True)
        caller.expect("your name or alias, please:")
        caller.send("Tova\r")
        caller.expect("Choice")
        for send, then in (("1", "Enter Number"), ("2\r", "Write Order To"), ("y", "Enter Description"),
                           ("a lighthouse at dusk\r\r", "Save this order"), ("y", "Saved!"), (" ", "Choice")):
            caller.send(send)
            caller.expect(then)

        secure = pexpect.spawn("/bin/sh", ["-c", ssh.replace("yourname", "Sasha")], dimensions=(25, 80), timeout=30,
                               env={"PATH": os.environ["PATH"], "TERM": "xterm", "HOME": tempfile.gettempdir()})
        self.addCleanup(secure.close, force=True)
        if secure.expect([r"\(yes/no[^)]*\)\?", "Choice"]) == 0:
            secure.send("yes\r")
            secure.expect("Choice")

        if browser_missing() is None:
            browser = Browser()
            self.addCleanup(browser.close)
            browser.ask(open=url)
            browser.wait_for("your name or alias, please:")
            browser.type("Wanda", enter=True)
            browser.wait_for("Choice:")
            on = ("Tova", "Sasha", "Wanda")
        else:
            on = ("Tova", "Sasha")

        listed = self.watch("build/quorla-sysop --list", folder)
        self.assertEqual(listed.returncode, 0, listed.stderr)
        for name in on:
            self.assertIn(name, listed.stdout)
        orders = self.watch("build/quorla-orders", folder)
        self.assertEqual(orders.returncode, 0, orders.stderr)
        self.assertIn("a lighthouse at dusk", orders.stdout)
        demo.sendintr()
        demo.expect(pexpect.EOF, timeout=60)


if __name__ == "__main__":
    unittest.main()

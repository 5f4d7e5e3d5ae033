"""What a sysop runs the door with: each node's sysop socket in the socket
directory and `quorla-sysop --list`, the log kept in --log FILE (and opened
again on SIGUSR1) with none of it on the caller's line, the node lock that
refuses a second door, `--check` before any caller pays, and one refusal for
a bad command line in all six programs."""
import json
import os
import pty
import signal
import socket
import stat
import subprocess
import tempfile
import time

from doorlib import BUILD, MAKE_BBS, QUORLA, DoorTestCase, read, read_until, write, wait_until
from dropfile_test import door32

SYSOP = os.path.join(BUILD, "quorla-sysop")
SNAP = os.path.join(BUILD, "quorla-snap")
ORDERS = os.path.join(BUILD, "quorla-orders")
SERVE = os.path.join(BUILD, "quorla-serve")


class DoorOpsCase(DoorTestCase):
    def setUp(self):
        super().setUp()
        self.sockets = tempfile.mkdtemp(prefix="qs", dir="/tmp")
        self.conf = os.path.join(self.bbs, "quorla.conf")
        self.settings("sysop_socket_directory = " + self.sockets)

    def tearDown(self):
        super().tearDown()
        subprocess.run(["rm", "-rf", self.sockets])

    def settings(self, *lines):
        """Sets the keys of "key = value" lines, in place of the sample's."""
        keys = {line.split("=")[0].strip() for line in lines}
        kept = [line for line in read(self.conf).decode().splitlines() if line.split("=")[0].strip() not in keys]
        write(self.conf, ("\n".join(kept + list(lines)) + "\n").encode())

    def door_on_socket(self, node, name="Rook", extra=(), line_options=None):
        """A door from a DOOR32.SYS whose caller is on a socket pair; with
        line_options, on the line QUORLA_COM1 names as quorla-serve does."""
        caller, door_end = socket.socketpair()
        self.addCleanup(caller.close)
        path = os.path.join(self.bbs, "door32-%d-%s.sys" % (node, name))
        write(path, door32(2, door_end.fileno(), alias=name, node=node))
        env = {"SYSTEM": None}
        if line_options is not None:
            env["QUORLA_COM1"] = "fd:%d%s" % (door_end.fileno(), line_options)
        door = self.start(args=("--dropfile", path, "--config", self.conf, *extra), env=env,
                          socket_path=False, pass_fds=(door_end.fileno(),))
        door_end.close()
        door.caller = caller
        return door

    def quit(self, door):
        door.caller.sendall(b"2")
        return door.wait_exit()


class NodeSocketTest(DoorOpsCase):
    def list_json(self):
        out = subprocess.run([SYSOP, "--list", "--json", "--config", self.conf], capture_output=True, text=True,
                             check=True)
        return json.loads(out.stdout)

    def test_each_node_has_its_socket_and_the_list_names_the_live_ones(self):
        first, second = self.door_on_socket(2, "Rook"), self.door_on_socket(5, "Wren")
        rlogin, ssh = self.door_on_socket(6, "Raven", line_options=",rlogin"), self.door_on_socket(8, "Sage",
                                                                                                 line_options=",ssh")
        for door in (first, second, rlogin, ssh):
            read_until(door.caller, b"Choice")
        second.caller.sendall(b"1")
        read_until(second.caller, b"Enter Number")
        # A socket a dead door left behind is not listed.
        dead = socket.socket(socket.AF_UNIX)
        dead.bind(os.path.join(self.sockets, "node-7.sock"))
        dead.close()

        nodes = self.list_json()
        self.assertEqual([(n["node"], n["caller"], n["via"], n["doing"]) for n in nodes],
                         [(2, "Rook", "telnet", "menu"), (5, "Wren", "telnet", "order"), (6, "Raven", "rlogin", "menu"),
                          (8, "Sage", "ssh", "menu")])
        self.assertTrue(all(25 <= n["minutes_left"] <= 30 for n in nodes), nodes)
        self.assertTrue(all(abs(n["since_epoch"] - time.time()) < 60 for n in nodes), nodes)
        table = subprocess.run([SYSOP, "--list"], cwd=self.bbs, capture_output=True, text=True, check=True).stdout
        self.assertRegex(table, r"(?m)^2 +\S+ +Rook +telnet .* menu$")
        self.assertRegex(table, r"(?m)^5 +\S+ +Wren +telnet .* order$")

        # quorla-snap finds a node the same way.
        out = subprocess.run([SNAP, "--node", "5", "--config", self.conf, "-o", "-"], capture_output=True, check=True)
        self.assertTrue(out.stdout.startswith(b"\x89PNG"))
        self.assertEqual(self.quit(first), 0)
        self.assertFalse(os.path.exists(os.path.join(self.sockets, "node-2.sock")))
        self.assertEqual([n["node"] for n in self.list_json()], [5, 6, 8])


    def test_without_sockets_the_list_reads_each_doors_status_record(self):
        self.settings("sysop_socket_directory =")
        door = self.door_on_socket(4, "Wren")
        read_until(door.caller, b"Choice")
        record = os.path.join(self.bbs, "nodes", "4", "status.json")
        wait_until(lambda: [(n["node"], n["caller"], n["doing"]) for n in self.list_json()] == [(4, "Wren", "menu")],
                   "node 4's record", timeout=10)
        self.assertEqual(json.loads(read(record))["pid"], door.proc.pid)
        self.assertEqual(self.quit(door), 0)
        self.assertFalse(os.path.exists(record))
        self.assertEqual(self.list_json(), [])

    def test_a_door_whose_socket_is_taken_still_serves_its_caller(self):
        # Another program listens where node 3's socket goes (as a door of
        # another host would on a socket directory they share).
        other = socket.socket(socket.AF_UNIX)
        self.addCleanup(other.close)
        other.bind(os.path.join(self.sockets, "node-3.sock"))
        other.listen(1)
        door = self.door_on_socket(3, "Rook")
        read_until(door.caller, b"Choice")
        self.assertEqual(self.quit(door), 0)
        self.assertIn("the door runs without its sysop socket", door.stderr.decode())


class LogFileTest(DoorOpsCase):
    def test_a_door_without_a_shell_keeps_its_log_and_the_caller_sees_none(self):
        """As a BBS runs it: cmd + args, the caller on a pseudo-terminal for
        all three standard descriptors."""
        write(os.path.join(self.bbs, "DOOR.SYS"), door_sys_for_node(4))
        log = os.path.join(self.bbs, "door.log")
        master, slave = pty.openpty()
        self.addCleanup(os.close, master)
        proc = subprocess.Popen([QUORLA, "--dropfile", os.path.join(self.bbs, "DOOR.SYS"), "--stdio",
                                 "--config", self.conf, "--log", log],
                                stdin=slave, stdout=slave, stderr=slave, env={"PATH": "/usr/bin:/bin"})
        os.close(slave)
        seen = read_pty(master, b"Choice")
        os.write(master, b"2")
        seen += read_pty(master, None)
        self.assertEqual(proc.wait(timeout=30), 0)
        text = read(log).decode()
        self.assertRegex(text, r"node 4 start: Wren")
        self.assertIn("node 4 end: caller quit", text)
        self.assertNotIn(b"node 4", seen)

    def test_the_settings_log_keeps_a_start_up_failure_and_sigusr1_reopens_it(self):
        log = os.path.join(self.bbs, "kept.log")
        self.settings("log = kept.log")
        door = self.door_on_socket(3)
        read_until(door.caller, b"Choice")
        os.rename(log, log + ".1")
        door.proc.send_signal(signal.SIGUSR1)
        wait_until(lambda: os.path.exists(log) and b"log reopened" in read(log), "the reopened log")
        door.caller.sendall(b"C")
        read_until(door.caller, b"Resume")  # the caller is still served
        door.caller.sendall(b"\r")
        self.assertEqual(self.quit(door), 0)
        self.assertIn(b"node 3 start: Rook", read(log + ".1"))
        self.assertIn(b"node 3 end: caller quit", read(log))
        self.assertEqual(door.stderr, b"")

        write(os.path.join(self.bbs, "broken.sys"), b"nonsense\r\n")
        failed = self.start(args=("--dropfile", os.path.join(self.bbs, "broken.sys"), "--config", self.conf),
                            env={"SYSTEM": None}, socket_path=False)
        self.assertEqual(failed.wait_exit(), 2)
        self.assertIn(b"broken.sys", read(log).splitlines()[-1])


class NodeLockTest(DoorOpsCase):
    def test_a_second_door_on_a_node_in_use_is_refused_before_touching_it(self):
        first = self.door_on_socket(3, "Rook")
        read_until(first.caller, b"Choice")
        node_dir = os.path.join(self.bbs, "nodes", "3")
        before = {name: os.stat(os.path.join(node_dir, name)).st_mtime_ns for name in os.listdir(node_dir)}
        second = self.door_on_socket(3, "Wren")
        self.assertEqual(second.wait_exit(), 2)
        self.assertRegex(second.stderr.decode(), r"node 3 is in use by process %d on \S+ " % first.proc.pid)
        self.assertEqual({name: os.stat(os.path.join(node_dir, name)).st_mtime_ns for name in os.listdir(node_dir)},
                         before)
        self.assertEqual(self.quit(first), 0)
        third = self.door_on_socket(3, "Wren")
        read_until(third.caller, b"Choice")
        self.assertEqual(self.quit(third), 0)


class CheckTest(DoorOpsCase):
    def check(self):
        out = subprocess.run([QUORLA, "--check", "--config", self.conf], capture_output=True, text=True)
        return out.returncode, out.stderr

    def test_a_sound_file_passes_and_each_problem_is_one_line(self):
        self.assertEqual(self.check(), (0, ""))
        hook = os.path.join(self.bbs, "hook.sh")
        write(hook, b"#!/bin/sh\n")
        long_dir = "/tmp/" + "d" * 100
        # Run as root here, so no directory refuses writing: paths that are
        # missing or of the wrong kind stand for the rest.
        cases = [
            ("area = missing", "missing: area cannot be used"),
            ("area = quorla.conf", "quorla.conf: area is not a directory"),
            ("node_directory = missing/nodes", "missing/nodes: node_directory is missing and cannot be made"),
            ("unfiled_directory = quorla.conf", "quorla.conf: unfiled_directory is not a directory"),
            ("order_hook = hook.sh", "hook.sh: order_hook cannot be run"),
            ("order_hook = nowhere", "nowhere: order_hook cannot be found"),
            ("order_hook = MSGS", "MSGS: order_hook is not a file"),
            ("sysop_socket_directory = quorla.conf", "quorla.conf: sysop_socket_directory is not a directory"),
            ("sysop_socket_directory = " + long_dir, "the path is too long for a socket in it"),
            ("sysop_socket_directory = /tmp", "/tmp: sysop_socket_directory: other users may write in it"),
            ("log = missing/door.log", "door.log: log is missing and cannot be made"),
            ("colour = 3", "colour: unknown key"),
        ]
        sample = read(self.conf)
        for line, problem in cases:
            with self.subTest(line=line):
                write(self.conf, sample)
                self.settings(line)
                code, err = self.check()
                self.assertEqual(code, 1)
                self.assertEqual(len(err.splitlines()), 1, err)
                self.assertIn(problem, err)


def door_sys_for_node(node):
    from dropfile_test import door_sys
    return door_sys(port="COM1:", node=node)


def read_pty(fd, needle, timeout=20):
    """What the pseudo-terminal shows up to `needle`, or to its close with None."""
    data = b""
    deadline = time.monotonic() + timeout
    while needle is None or needle not in data:
        if time.monotonic() > deadline:
            raise AssertionError("%r never came; got %r" % (needle, data[-300:]))
        try:
            chunk = os.read(fd, 65536)
        except OSError:
            break
        if not chunk:
            break
        data += chunk
    return data


class UsageTest(DoorOpsCase):
    def test_every_program_refuses_what_it_does_not_take_the_same_way(self):
        bbs_dir = os.path.join(self.bbs, "made")
        cases = [
            (QUORLA, ["1", "2>>door.log"], "unexpected argument '2>>door.log'"),
            (QUORLA, ["--dropfile", "x", "--bogus"], "unknown option '--bogus'"),
            (QUORLA, ["--dropfile", "x", "--node", "256"], "--node takes a number from 1 to 255, not '256'"),
            (QUORLA, ["--dropfile", "x", "--socket", "five"], "--socket takes a number from 0 to 1048576, not 'five'"),
            (SERVE, ["--config", self.conf, "--listen", "127.0.0.1:99999"],
             "--listen takes a port number from 0 to 65535, not '99999'"),
            (SERVE, ["--config", self.conf, "--stdin", "--nodes", "0"], "--nodes takes a number from 1 to 255, not '0'"),
            (SERVE, ["--config", self.conf, "--stdin", "extra"], "unexpected argument 'extra'"),
            (SYSOP, ["--bogus"], "unknown option '--bogus'"),
            (SYSOP, ["256"], "NODE takes a number from 1 to 255, not '256'"),
            (SYSOP, ["1x"], "NODE takes a number from 1 to 255, not '1x'"),
            (SYSOP, ["--json"], "--json goes with --list"),
            (ORDERS, ["MSGS", "show", "x1"], "order number takes a number from 1 to 2147483647, not 'x1'"),
            (ORDERS, ["MSGS", "show", "0"], "order number takes a number from 1 to 2147483647, not '0'"),
            (ORDERS, ["MSGS", "list", "--bogus"], "unknown option '--bogus'"),
            (SNAP, ["--node", "abc", "-o", "x.png"], "--node takes a number from 1 to 255, not 'abc'"),
            (SNAP, ["--columns", "0", "--ansi", "-", "-o", "-"], "--columns takes a number from 1 to 1000, not '0'"),
            (MAKE_BBS, [bbs_dir, "--node", "abc"], "--node takes a number from 1 to 255, not 'abc'"),
            (MAKE_BBS, [bbs_dir, "--com", "9"], "--com takes a number from 1 to 8, not '9'"),
            (MAKE_BBS, [bbs_dir, "--time-limit"], "--time-limit needs a value"),
        ]
        for program, args, reason in cases:
            name = os.path.basename(program)
            with self.subTest(program=name, args=args):
                out = subprocess.run([program, *args], cwd=self.bbs, capture_output=True, text=True,
                                     stdin=subprocess.DEVNULL, timeout=30)
                self.assertEqual((out.returncode, out.stdout), (2, ""))
                self.assertEqual(out.stderr, "%s: %s\nTry '%s --help'.\n" % (name, reason, name))
        self.assertFalse(os.path.exists(bbs_dir))


class ServedNodesTest(DoorOpsCase):
    """Two callers under quorla-serve, each door on its node's own socket,
    watched at once by two quorla-sysop clients in tmux."""

    def setUp(self):
        super().setUp()
        self.tmux_server = "door-ops-%d" % os.getpid()
        self.addCleanup(subprocess.run, ["tmux", "-L", self.tmux_server, "kill-server"], capture_output=True)

    def tmux(self, *args):
        return subprocess.run(["tmux", "-L", self.tmux_server, *args], check=True, capture_output=True,
                              text=True).stdout

    def shows(self, name, needle):
        wait_until(lambda: needle in self.tmux("capture-pane", "-p", "-t", name), "%r in %s" % (needle, name))

    def test_two_callers_watched_by_two_sysops_and_listed(self):
        from serve_test import PROMPT, Server
        server = Server(self.conf, "--nodes", "3", rlogin=False)
        self.addCleanup(server.close)
        callers = []
        for name in (b"Rook", b"Wren"):
            caller = server.telnet()
            self.addCleanup(caller.close)
            read_until(caller, PROMPT)
            caller.sendall(name + b"\r\n")
            read_until(caller, b"Choice")
            callers.append(caller)
        for node in (1, 2):
            command = "env -i PATH=/usr/bin:/bin TERM=tmux-256color %s --config %s %d; sleep 600" % (
                SYSOP, self.conf, node)
            self.tmux("-f", "/dev/null", "new-session", "-d", "-s", "node%d" % node, "-x", "80", "-y", "26", command)
        self.shows("node1", "Rook")
        self.shows("node2", "Wren")
        callers[1].sendall(b"C")
        self.shows("node2", "Resume")
        self.tmux("send-keys", "-t", "node1", "1")  # the sysop on node 1 types for its caller
        read_until(callers[0], b"Enter Number")

        out = subprocess.run([SYSOP, "--list", "--json", "--config", self.conf], capture_output=True, text=True,
                             check=True)
        nodes = json.loads(out.stdout)
        self.assertEqual([(n["node"], n["caller"], n["doing"]) for n in nodes], [(1, "Rook", "order"),
                                                                                  (2, "Wren", "menu")])
        # Each door holds the lock the server took for it, and wrote its host and pid in it.
        for n in nodes:
            self.assertEqual(read(os.path.join(self.bbs, "nodes", "node%d.lock" % n["node"])),
                             b"%s %d\n" % (n["host"].encode(), n["pid"]))
        self.assertEqual(server.stop(), 0)
        self.assertNotIn("another program listens", server.log())

    def test_the_server_checks_its_settings_and_its_door(self):
        ok = subprocess.run([SERVE, "--config", self.conf, "--check"], capture_output=True, text=True)
        self.assertEqual((ok.returncode, ok.stderr), (0, ""))
        self.settings("area = nowhere")
        bad = subprocess.run([SERVE, "--config", self.conf, "--check", "--door", "/nonexistent/quorla"],
                             capture_output=True, text=True)
        self.assertEqual(bad.returncode, 1)
        self.assertEqual(bad.stderr.splitlines(), [
            os.path.join(self.bbs, "nowhere") + ": area cannot be used: No such file or directory",
            "/nonexistent/quorla: the door program cannot be found: No such file or directory"])

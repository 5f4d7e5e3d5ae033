"""The door server quorla-serve as a process: real telnet-style and rlogin
callers on real sockets, its log file, the doors it starts, its stop on
SIGTERM, and one caller on standard input as inetd and systemd hand it over."""
import os
import re
import shutil
import signal
import socket
import subprocess
import tempfile
import time
import unittest

from doorlib import BUILD, QUORLA, LogFile, headers, make_bbs, read_until, wait_until

SERVE = os.path.join(BUILD, "quorla-serve")


def door_takes_drop_files():
    out = subprocess.run([QUORLA, "--help"], capture_output=True, text=True, errors="replace")
    return "--dropfile" in out.stdout + out.stderr


def read_to_close(sock, timeout=20):
    data = b""
    sock.settimeout(timeout)
    while True:
        chunk = sock.recv(65536)
        if not chunk:
            return data
        data += chunk


class Server(LogFile):
    """quorla-serve with its log in a file and its listeners on free ports."""

    def __init__(self, conf, *args, rlogin=True, session=False, pass_fds=(), relative=False):
        """`relative`: the settings file and the log named relative to the BBS's directory, run from there."""
        here = os.path.dirname(conf)
        self.log_path = os.path.join(here, "serve.log")
        cmd = [SERVE, "--config", os.path.basename(conf) if relative else conf, "--listen", "127.0.0.1:0",
               "--log", "serve.log" if relative else self.log_path, *args]
        if rlogin:
            cmd += ["--rlogin", "127.0.0.1:0"]
        self.proc = subprocess.Popen(cmd, stdin=subprocess.DEVNULL, start_new_session=session, pass_fds=pass_fds,
                                     cwd=here)
        self.telnet_port = int(self.wait_log(r"telnet callers on 127\.0\.0\.1:(\d+)").group(1))
        if rlogin:
            self.rlogin_port = int(self.wait_log(r"rlogin callers on 127\.0\.0\.1:(\d+)").group(1))

    def telnet(self):
        return socket.create_connection(("127.0.0.1", self.telnet_port), timeout=20)

    def rlogin(self, handshake):
        s = socket.create_connection(("127.0.0.1", self.rlogin_port), timeout=20)
        s.sendall(handshake)
        return s

    def stop(self, timeout=30):
        self.proc.send_signal(signal.SIGTERM)
        return self.proc.wait(timeout)

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()


PROMPT = b"your name or alias, please: "
RULES = b"A name is 1 to 30 printable characters; letters this BBS cannot show are left out.\r\n"
BUSY = b"All nodes are busy; please call again later.\r\n"


class ServeTestCase(unittest.TestCase):
    def setUp(self):
        self.bbs = make_bbs()
        self.conf = os.path.join(self.bbs, "quorla.conf")
        if not os.path.exists(self.conf):
            with open(self.conf, "w") as f:
                f.write("# door server test\n")
        self.servers = []
        self.sockets = []

    def tearDown(self):
        for s in self.sockets:
            s.close()
        for server in self.servers:
            server.close()
        shutil.rmtree(self.bbs, ignore_errors=True)

    def serve(self, *args, **kwargs):
        server = Server(self.conf, *args, **kwargs)
        self.servers.append(server)
        return server

    def keep(self, sock):
        self.sockets.append(sock)
        return sock

    def need_door(self):
        if not door_takes_drop_files():
            self.skipTest("the door does not run from a drop file (quorla --dropfile) in this build")


class LoginTest(ServeTestCase):
    """What happens before a door starts: limits, refusals, handshakes."""

    def test_callers_still_logging_in_hold_no_node(self):
        server = self.serve("--nodes", "2")
        for _ in range(5):
            read_until(self.keep(server.telnet()), PROMPT)
        server.wait_log(r"node - connect from 127\.0\.0\.1:\d+ by telnet", count=5)
        self.assertNotIn("refused", server.log())

    def test_a_blank_or_over_long_name_is_asked_again_three_times_then_goodbye(self):
        server = self.serve()
        caller = self.keep(server.telnet())
        read_until(caller, PROMPT)
        for answer in (b"\r\n", b"   \r\0", b"x" * 31 + b"\r\n"):
            caller.sendall(answer)
            read_until(caller, RULES + b"\r\nQuorla: " + PROMPT)
        caller.sendall(b"\xff\xfb\x18" + b"y" * 40 + b"\r\n")  # a negotiation in the answer
        self.assertTrue(read_to_close(caller).endswith(b"No name given. Goodbye.\r\n"))
        server.wait_log(r"node - caller from 127\.0\.0\.1:\d+ gave no name")

    def test_bad_rlogin_handshakes_each_get_a_log_line_and_a_close(self):
        server = self.serve("--nodes", "2")
        for handshake, reason in [
                (b"Bob\0bob\0ansi\0", "handshake does not start with NUL"),
                (b"\0" + b"B" * 200, "over-long handshake field"),
                (b"\0B\x1b[2Job\0bob\0ansi\0", "non-printable byte in handshake"),
                (b"\0bob\0[bbs]\0ansi\0", "no name in the name field")]:
            caller = self.keep(server.rlogin(handshake))
            self.assertEqual(read_to_close(caller), b"")
            server.wait_log(r"node - refused rlogin from 127\.0\.0\.1:\d+: " + re.escape(reason))
        cut = self.keep(server.rlogin(b"\0Bob\0bo"))
        cut.shutdown(socket.SHUT_WR)
        self.assertEqual(read_to_close(cut), b"")
        server.wait_log(r"caller from 127\.0\.0\.1:\d+ left before the door")
        # every node is free again
        for _ in range(2):
            read_until(self.keep(server.telnet()), PROMPT)

    def test_the_rlogin_name_is_read_from_the_field_the_client_puts_it_in_and_the_password_is_kept_nowhere(self):
        for args, handshake in (((), b"\0Secret123\0Rafe\0ansi-bbs/115200\0"),  # SyncTERM "RLogin"
                                (("--rlogin-name", "client-user"), b"\0Rafe\0Secret123\0ansi-bbs/115200\0")):  # "Reversed"
            server = self.serve(*args)
            caller = self.keep(server.rlogin(handshake))
            self.assertEqual(caller.recv(1), b"\0")
            server.wait_log(r"node - rlogin caller Rafe from 127\.0\.0\.1:\d+ terminal ansi-bbs/115200")
            server.stop()
            self.assertNotIn("Secret123", server.log())
            os.remove(server.log_path)  # the next server's log starts afresh

    def test_rlogin_from_a_host_not_allowed_is_closed(self):
        server = self.serve("--rlogin-allow", "192.0.2.7")
        caller = self.keep(server.rlogin(b"\0Bob\0bob\0ansi/38400\0"))
        self.assertEqual(read_to_close(caller), b"")
        server.wait_log(r"node - refused rlogin from 127\.0\.0\.1:\d+: not an allowed host")

    def test_a_flood_of_connections_is_bounded(self):
        server = self.serve("--nodes", "50", "--max-connecting", "5", "--login-time", "2", rlogin=False)
        flood = [self.keep(server.telnet()) for _ in range(40)]
        too_many = b"Too many callers are connecting; please call again later.\r\n"
        answers = [read_to_close(s) for s in flood[5:]]
        self.assertEqual(answers, [too_many] * 35)
        server.wait_log(r"refused telnet from [^\n]*: 5 callers still connecting", count=35)
        fds = len(os.listdir("/proc/%d/fd" % server.proc.pid))
        self.assertLess(fds, 20)
        for s in flood[:5]:  # the silent ones are let go at their time limit
            self.assertTrue(read_to_close(s).endswith(b"Time to log in is up. Goodbye.\r\n"))
        server.wait_log(r"did not log in in time", count=5)
        read_until(self.keep(server.telnet()), PROMPT)
        self.assertIn("node - connect", "\n".join(server.log().splitlines()[-2:]))  # then its character set

    def test_listening_beyond_loopback_needs_public(self):
        out = subprocess.run([SERVE, "--config", self.conf, "--listen", "0.0.0.0:0"],
                             capture_output=True, text=True)
        self.assertEqual(out.returncode, 2)
        self.assertIn("--listen 0.0.0.0 is not loopback: add --public to allow it", out.stderr)

    def test_help_and_version(self):
        for flag, text in (("--help", "usage: quorla-serve"), ("--version", "quorla-serve ")):
            out = subprocess.run([SERVE, flag], capture_output=True, text=True)
            self.assertEqual(out.returncode, 0)
            self.assertTrue(out.stdout.startswith(text), out.stdout)


def telnet_name(sock, name):
    read_until(sock, PROMPT)
    sock.sendall(name + b"\r\n")


class DoorTest(ServeTestCase):
    """Callers reaching real doors."""

    def setUp(self):
        super().setUp()
        self.need_door()

    def test_three_telnet_callers_at_once_and_a_fourth_refused(self):
        server = self.serve("--nodes", "3")
        callers = [self.keep(server.telnet()) for _ in range(3)]
        for caller, name in zip(callers, (b"Ann", b"Ben", b"Cal")):
            telnet_name(caller, name)
        for caller in callers:
            read_until(caller, b"Choice")
        for n, name in ((1, "Ann"), (2, "Ben"), (3, "Cal")):
            server.wait_log(r"node %d door started for %s \(pid \d+\)" % (n, name))
        fourth = self.keep(server.telnet())  # every node runs a door: told at once
        self.assertEqual(read_to_close(fourth), BUSY)
        busy_rlogin = self.keep(server.rlogin(b"\0Zed\0zed\0ansi/38400\0"))
        self.assertEqual(read_to_close(busy_rlogin), b"\0" + BUSY)
        server.wait_log(r"node - refused telnet from 127\.0\.0\.1:\d+: all nodes busy")
        for caller in callers:
            caller.close()
        for n, name in ((1, "Ann"), (2, "Ben"), (3, "Cal")):
            server.wait_log(r"node %d door ended for %s: exit status 0" % (n, name))
        telnet_name(self.keep(server.telnet()), b"Dee")  # node 1 is free again
        server.wait_log(r"node 1 door started for Dee")

    def test_a_descriptor_the_server_was_started_with_does_not_reach_the_door(self):
        inherited, other = os.pipe()
        for fd in (inherited, other):
            self.addCleanup(os.close, fd)
        server = self.serve(pass_fds=(inherited,))
        caller = self.keep(server.telnet())
        telnet_name(caller, b"Ann")
        read_until(caller, b"Choice")
        pid = int(server.wait_log(r"node 1 door started for Ann \(pid (\d+)\)").group(1))
        door_fds = [os.readlink("/proc/%d/fd/%s" % (pid, fd)) for fd in os.listdir("/proc/%d/fd" % pid)]
        self.assertNotIn(os.readlink("/proc/self/fd/%d" % inherited), door_fds)

    def test_a_caller_who_logs_in_when_every_node_runs_a_door_is_told_all_are_busy(self):
        server = self.serve("--nodes", "1")
        waiting = self.keep(server.telnet())
        read_until(waiting, PROMPT)
        telnet_name(self.keep(server.telnet()), b"Ann")
        server.wait_log(r"node 1 door started for Ann")
        waiting.sendall(b"Bea\r\n")
        self.assertTrue(read_to_close(waiting).endswith(BUSY))
        server.wait_log(r"node - refused Bea from 127\.0\.0\.1:\d+: all nodes busy")

    def test_an_rlogin_callers_order_names_the_rlogin_name_as_sender(self):
        server = self.serve()
        caller = self.keep(server.rlogin(b"\0rita\0[Vert]Rita Quill\0ansi/38400\0"))
        self.assertEqual(caller.recv(1), b"\0")
        read_until(caller, b"Choice")
        server.wait_log(r"node - rlogin caller Rita Quill \[Vert\] from 127\.0\.0\.1:\d+")
        caller.sendall(b"1")
        read_until(caller, b"Enter Number")
        caller.sendall(b"5\r")
        read_until(caller, b"Write Order To")
        caller.sendall(b"y")
        read_until(caller, b"Enter Description")
        caller.sendall(b"A dragon in ansi\r\r")
        read_until(caller, b"Save this order")
        caller.sendall(b"y")
        read_until(caller, b"Message(s) Saved!")
        self.assertEqual([h[1] for h in headers(self.bbs)], ["Rita Quill"])
        caller.close()
        server.wait_log(r"node 1 door ended for Rita Quill: exit status 0")

    def test_sigterm_ends_every_door_in_order_then_the_server(self):
        server = self.serve("--nodes", "2")
        first, second = self.keep(server.telnet()), self.keep(server.telnet())
        telnet_name(first, b"Ann")
        telnet_name(second, b"Ben")
        for caller in (first, second):
            read_until(caller, b"Choice")
        self.assertEqual(server.stop(), 0)
        log = server.log()
        order = [line.split(" node ")[1] for line in log.splitlines()
                 if "ending the door" in line or "door ended" in line]
        # The two doors end side by side after their SIGHUP: either may be reaped first.
        self.assertEqual(order[:2], ["1 ending the door for Ann", "2 ending the door for Ben"], log)
        self.assertEqual(sorted(order[2:]), ["1 door ended for Ann: exit status 0",
                                             "2 door ended for Ben: exit status 0"], log)
        self.assertTrue(log.endswith("node - stopped\n"), log)
        for caller in (first, second):
            read_to_close(caller)


def parent_of(pid):
    with open("/proc/%d/stat" % pid) as f:
        return int(f.read().rsplit(")", 1)[1].split()[1])


def running(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def program_base(pid):
    """Where the process's program file is mapped (a sanitizer build maps
    its shadow first, at a fixed place)."""
    program = os.readlink("/proc/%d/exe" % pid)
    with open("/proc/%d/maps" % pid) as f:
        return next(line for line in f if line.rstrip().endswith(" " + program)).split("-")[0]


class WaitingDoorTest(ServeTestCase):
    """The server's doors are forked by one waiting door, which runs itself
    afresh (a new address layout, the same process) every hundred doors."""

    def setUp(self):
        super().setUp()
        self.need_door()

    def test_a_hundred_and_five_callers_each_get_a_door_forked_by_one_waiting_door(self):
        server = self.serve("--nodes", "15", rlogin=False)
        waiting = int(server.wait_log(r"node - waiting door started \(pid (\d+)\)").group(1))
        self.assertEqual(parent_of(waiting), server.proc.pid)
        first_layout = program_base(waiting)
        callers = 0
        while callers < 105:
            batch = [self.keep(server.telnet()) for _ in range(min(15, 105 - callers))]
            for caller in batch:
                callers += 1
                telnet_name(caller, b"Caller%d" % callers)
            for caller in batch:
                read_until(caller, b"Loading")
            if callers == 105:  # the last doors, forked after the fresh start
                pid = int(server.wait_log(r"door started for Caller105 \(pid (\d+)\)").group(1))
                self.assertEqual(parent_of(pid), waiting)
            for caller in batch:
                caller.close()
            wait_until(lambda: server.log().count("door ended for") == callers, "the doors' ends", timeout=30)
        log = server.log()
        self.assertEqual(len(re.findall(r"door ended for Caller\d+: exit status 0", log)), 105, log)
        self.assertEqual(log.count("waiting door started"), 1, log)  # the same process all along
        with open("/proc/sys/kernel/randomize_va_space") as f:
            if f.read().strip() != "0":
                self.assertNotEqual(program_base(waiting), first_layout)
        self.assertEqual(server.stop(), 0)
        wait_until(lambda: not running(waiting), "the waiting door to end with the server")


class SignalTest(ServeTestCase):
    """HUP and USR1 reopen the log and keep every caller; Ctrl-C (SIGINT to the
    terminal's process group) reaches the server alone, which stops in order."""

    def setUp(self):
        super().setUp()
        self.need_door()

    def test_hup_reopens_the_log_and_ctrl_c_stops_the_doors_in_order(self):
        server = self.serve("--nodes", "2", rlogin=False, session=True)
        caller = self.keep(server.telnet())
        telnet_name(caller, b"Ann")
        read_until(caller, b"Choice")
        pid = int(server.wait_log(r"node 1 door started for Ann \(pid (\d+)\)").group(1))
        self.assertEqual(os.getsid(pid), pid, "the door runs in a session of its own")
        rotated = server.log_path + ".1"
        os.rename(server.log_path, rotated)
        server.proc.send_signal(signal.SIGHUP)
        read_until(self.keep(server.telnet()), PROMPT)
        server.wait_log(r"node - connect from")  # in the new file
        self.assertIsNone(server.proc.poll())
        caller.sendall(b"1")  # the door still answers its caller
        read_until(caller, b"Enter Number")
        os.killpg(server.proc.pid, signal.SIGINT)  # Ctrl-C at the server's terminal
        self.assertEqual(server.proc.wait(30), 0)
        log = server.log()
        self.assertIn("node 1 ending the door for Ann", log)
        self.assertIn("node 1 door ended for Ann: exit status 0", log)
        self.assertTrue(log.endswith("node - stopped\n"), log)
        # The door was given the server's log and reopened it too: its end
        # line is in the new file, none of its lines after the move in the old.
        self.assertRegex(log, r"node 1 end: [^\n]*exit code 0")
        with open(rotated) as f:
            self.assertNotIn("end:", f.read())

    def test_a_relative_log_is_reopened_by_the_door_after_a_rotation(self):
        server = self.serve(rlogin=False, relative=True)
        caller = self.keep(server.telnet())
        telnet_name(caller, b"Ann")
        read_until(caller, b"Choice")
        pid = int(server.wait_log(r"node 1 door started for Ann \(pid (\d+)\)").group(1))
        # The door was handed the log by its whole name, and has it open.
        fd_dir = "/proc/%d/fd" % pid
        self.assertIn(server.log_path, [os.readlink(os.path.join(fd_dir, fd)) for fd in os.listdir(fd_dir)])
        os.rename(server.log_path, server.log_path + ".1")
        server.proc.send_signal(signal.SIGHUP)
        caller.sendall(b"2")  # quits: the door's end line goes to the new file
        server.wait_log(r"node 1 end: [^\n]*exit code 0")
        self.assertNotIn("cannot open", server.log())

    def test_a_node_directory_others_may_write_in_or_no_message_area_stops_the_start(self):
        nodes = os.path.join(self.bbs, "nodes")
        os.makedirs(nodes, exist_ok=True)
        for fix, expected in ((lambda: os.chmod(nodes, 0o777), "may be written by other users"),
                              (lambda: (os.chmod(nodes, 0o700), shutil.rmtree(os.path.join(self.bbs, "MSGS"))),
                               "message area")):
            fix()
            log = os.path.join(self.bbs, "start.log")
            out = subprocess.run([SERVE, "--config", self.conf, "--listen", "127.0.0.1:0", "--log", log],
                                 capture_output=True, timeout=20)
            self.assertEqual(out.returncode, 1)
            with open(log) as f:
                lines = [line for line in f.read().splitlines() if "cannot serve" in line]
            self.assertEqual(len(lines), 1, lines)
            self.assertIn(expected, lines[0])
            os.remove(log)

    def test_a_link_another_user_planted_is_never_written_through(self):
        if os.geteuid() != 0:
            self.skipTest("making a second user needs root")
        if shutil.which("useradd") is None:
            self.skipTest("useradd is not installed")
        user = "quorla-e2e-other"
        subprocess.run(["useradd", "--system", "--no-create-home", user], capture_output=True)
        try:
            import pwd
            other = pwd.getpwnam(user).pw_uid
        except KeyError:
            self.skipTest("useradd could not make a second user")
        os.chmod(self.bbs, 0o755)
        nodes = os.path.join(self.bbs, "nodes")
        os.makedirs(nodes, exist_ok=True)
        os.chmod(nodes, 0o1777)  # a careless sysop's node directory
        victim = os.path.join(self.bbs, "victim")
        os.mkdir(victim)
        subprocess.run(["ln", "-s", victim, os.path.join(nodes, "serve1")], user=other, check=True)
        log = os.path.join(self.bbs, "start.log")
        out = subprocess.run([SERVE, "--config", self.conf, "--listen", "127.0.0.1:0", "--log", log],
                             capture_output=True, timeout=20)
        self.assertEqual(out.returncode, 1)
        os.chmod(nodes, 0o700)  # the sysop mends the mode; the planted link is still there
        server = self.serve(rlogin=False)
        caller = self.keep(server.telnet())
        telnet_name(caller, b"Ann")
        self.assertTrue(read_to_close(caller).endswith(b"The door cannot start now; please call again later.\r\n"))
        server.wait_log(r"node 1 %s is not a real directory" % re.escape(os.path.join(nodes, "serve1")))
        self.assertEqual(os.listdir(victim), [])


def inetd_start(conf, log, *args):
    """quorla-serve started as inetd starts it: the connection on standard
    input, output and error; answers the caller's end."""
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    caller = socket.create_connection(listener.getsockname(), timeout=20)
    connection, _ = listener.accept()
    listener.close()
    proc = subprocess.Popen([SERVE, "--config", conf, "--stdin", "--log", log, *args],
                            stdin=connection, stdout=connection, stderr=connection)
    connection.close()
    return proc, caller


class StandardInputTest(ServeTestCase):
    """One caller on standard input: inetd and systemd socket activation."""

    def test_inetd_telnet_caller_gets_a_node_a_drop_file_and_the_door(self):
        log = os.path.join(self.bbs, "inetd.log")
        proc, caller = inetd_start(self.conf, log)
        self.keep(caller)
        telnet_name(caller, b"Ina")
        drop = os.path.join(self.bbs, "nodes", "serve1", "door32.sys")
        wait_until(lambda: os.path.exists(drop), "the drop file")
        with open(drop, "rb") as f:
            lines = f.read().split(b"\r\n")
        self.assertEqual(lines[0], b"2")
        self.assertEqual(lines[5:7], [b"Ina", b"Ina"])
        self.assertEqual(lines[10], b"1")
        if door_takes_drop_files():
            read_until(caller, b"Choice")
            caller.close()
            self.assertEqual(proc.wait(30), 0)
        else:
            proc.wait(30)
        with open(log) as f:
            self.assertIn("node 1 door starting for Ina", f.read())

    def test_inetd_rlogin_caller_with_a_bad_handshake_is_closed(self):
        log = os.path.join(self.bbs, "inetd.log")
        proc, caller = inetd_start(self.conf, log, "--rlogin")
        self.keep(caller)
        caller.sendall(b"\0\x01\x02\x03")
        self.assertEqual(read_to_close(caller), b"")
        self.assertEqual(proc.wait(20), 0)
        with open(log) as f:
            self.assertIn("refused rlogin from 127.0.0.1:", f.read())

    def test_hup_ends_a_caller_on_standard_input_still_logging_in(self):
        log = os.path.join(self.bbs, "inetd.log")
        proc, caller = inetd_start(self.conf, log)
        self.keep(caller)
        read_until(caller, PROMPT)
        proc.send_signal(signal.SIGHUP)  # the service manager stops the unit
        self.assertEqual(proc.wait(20), 0)

    def test_a_caller_on_a_unix_socket_is_logged_by_its_user(self):
        log = os.path.join(self.bbs, "inetd.log")
        connection, caller = socket.socketpair()
        proc = subprocess.Popen([SERVE, "--config", self.conf, "--stdin", "--log", log],
                                stdin=connection, stdout=connection, stderr=connection)
        connection.close()
        self.keep(caller)
        caller.settimeout(20)
        read_until(caller, PROMPT)
        caller.close()
        self.assertEqual(proc.wait(20), 0)
        with open(log) as f:
            self.assertIn("node - connect from local uid %d by telnet" % os.geteuid(), f.read())

    def test_systemd_socket_unit_starts_a_door_per_connection(self):
        if not os.path.exists("/run/systemd/system") or os.readlink("/proc/1/exe").split("/")[-1] != "systemd":
            self.skipTest("systemd is not running as PID 1 here")
        if os.geteuid() != 0:
            self.skipTest("installing a socket unit needs root")
        root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
        with socket.socket() as s:
            s.bind(("127.0.0.1", 0))
            port = s.getsockname()[1]
        units = "/run/systemd/system"
        with open(os.path.join(root, "systemd", "quorla.socket")) as f:
            sock_unit = f.read().replace("127.0.0.1:2323", "127.0.0.1:%d" % port)
        with open(os.path.join(root, "systemd", "quorla@.service")) as f:
            service = (f.read().replace("/usr/bin/quorla-serve", SERVE)
                       .replace("/etc/quorla/quorla.conf", self.conf)
                       .replace("User=quorla\n", "").replace("Group=quorla\n", "")
                       .replace("PrivateTmp=yes\n", "ReadWritePaths=%s\n" % self.bbs))  # the tree is under /tmp
        names = ("quorla-e2e.socket", "quorla-e2e@.service")
        for name, text in zip(names, (sock_unit, service)):
            with open(os.path.join(units, name), "w") as f:
                f.write(text)
        try:
            subprocess.run(["systemctl", "daemon-reload"], check=True)
            subprocess.run(["systemctl", "start", "quorla-e2e.socket"], check=True)
            caller = self.keep(socket.create_connection(("127.0.0.1", port), timeout=20))
            telnet_name(caller, b"Sys")
            if door_takes_drop_files():
                read_until(caller, b"Choice")
            wait_until(lambda: os.path.exists(os.path.join(self.bbs, "nodes", "serve1", "door32.sys")),
                       "the drop file")
        finally:
            subprocess.run(["systemctl", "stop", "quorla-e2e.socket"])
            for name in names:
                os.remove(os.path.join(units, name))
            subprocess.run(["systemctl", "daemon-reload"])

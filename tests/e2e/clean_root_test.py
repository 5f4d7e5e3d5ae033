"""The Debian package installed by apt into a clean Debian root made by
debootstrap (minbase, the build machine's release), as a sysop gets it.

BootedRootTest boots the root under systemd-nspawn (with systemd in it) and
checks the units live: the package installed, the telnet, web and SSH
sockets enabled and called, an order filed and read with quorla-orders,
quorla-sysop --list without --config, systemctl status, journalctl -u,
broken settings (one line to the caller, the reason in the journal, no
failed unit), systemd-analyze security, logrotate during a call, a socket
restarted with a caller on, then remove and purge.

CleanRootTest runs, in a chroot, the guide's set-up for a BBS with its
Synchronet entry and the guide's inetd line with its log rotated during a
call; and where the root cannot be booted (no systemd-nspawn, or the boot
fails, which the skip says) what it can of the rest: the user, the
directories and the conffile; the socket unit's ExecStart run as the unit's
user with the directories the unit makes (the test stands in for systemd
and hands over a telnet caller's connection); the order then shown by
quorla-orders; and removing and purging.

The roots are made once and kept as tarballs in the build tree
(clean-root/), with apt's downloaded packages beside them. Needs root,
debootstrap and the Debian mirror the build machine's apt uses."""
import glob
import os
import re
import shlex
import shutil
import socket
import subprocess
import tempfile
import time
import unittest

import pexpect

from doorlib import BUILD, free_port, read_until
from dropfile_test import door32
from guide_recipes_test import guide_command
from serve_test import telnet_name, wait_until
from terminals_test import SSH_OPTIONS
from weblib import WebSocketCaller

CACHE = os.path.join(BUILD, "clean-root")


def os_release():
    with open("/etc/os-release") as f:
        return dict(line.rstrip("\n").split("=", 1) for line in f if "=" in line)


def debian_mirror():
    """The first Debian archive the build machine's apt names."""
    texts = []
    for path in ["/etc/apt/sources.list", *glob.glob("/etc/apt/sources.list.d/*.sources"),
                 *glob.glob("/etc/apt/sources.list.d/*.list")]:
        if os.path.exists(path):
            with open(path) as f:
                texts.append(f.read())
    for text in texts:
        for url in re.findall(r"^(?:deb\s+(?:\[[^]]*\]\s+)?|URIs:\s*)(\S+)", text, re.M):
            if "security" not in url:
                return url
    return None


def skip_reason():
    cache = os.path.join(BUILD, "CMakeCache.txt")
    if not os.path.exists(cache):
        return "no build tree to package"
    with open(cache) as f:
        if re.search(r"^QUORLA_(SANITIZE|FUZZ):BOOL=ON$", f.read(), re.M):
            return "the package is made from the plain build, not a sanitizer or fuzz build"
    if os.geteuid() != 0:
        return "installing into a debootstrap root needs root"
    for tool in ("debootstrap", "cpack", "chroot", "mount"):
        if shutil.which(tool) is None:
            return tool + " is not installed"
    if debian_mirror() is None:
        return "apt names no Debian mirror"
    return None


def cached_root_tarball(codename):
    """A minbase root of this release, made once per build tree."""
    tarball = os.path.join(CACHE, codename + "-minbase.tar")
    if not os.path.exists(tarball):
        os.makedirs(CACHE, exist_ok=True)
        work = tempfile.mkdtemp(prefix="debootstrap-", dir=CACHE)
        try:
            subprocess.run(["debootstrap", "--variant=minbase", codename, work + "/root", debian_mirror()],
                           check=True, stdout=subprocess.DEVNULL, stderr=subprocess.STDOUT, timeout=900)
            subprocess.run(["tar", "-C", work + "/root", "-cf", work + "/root.tar", "."], check=True)
            os.rename(work + "/root.tar", tarball)
        finally:
            shutil.rmtree(work, ignore_errors=True)
    return tarball


def cached_booting_root_tarball(codename):
    """The minbase root with systemd as its init and logrotate, made once per
    build tree."""
    tarball = os.path.join(CACHE, codename + "-systemd.tar")
    if not os.path.exists(tarball):
        base = cached_root_tarball(codename)
        work = tempfile.mkdtemp(prefix="systemd-root-", dir=CACHE)
        root = work + "/root"
        os.mkdir(root)
        mounted = []
        try:
            subprocess.run(["tar", "-C", root, "-xf", base], check=True)
            shutil.copy("/etc/resolv.conf", root + "/etc/resolv.conf")
            archives = os.path.join(CACHE, "apt-archives")
            os.makedirs(archives + "/partial", exist_ok=True)
            for how, where in ((["-t", "proc", "proc"], "/proc"), (["--bind", archives], "/var/cache/apt/archives")):
                subprocess.run(["mount", *how, root + where], check=True)
                mounted.append(root + where)
            env = {"PATH": "/usr/sbin:/usr/bin:/sbin:/bin", "DEBIAN_FRONTEND": "noninteractive"}
            subprocess.run(["chroot", root, "apt-get", "update", "-qq"], check=True, env=env, capture_output=True)
            subprocess.run(["chroot", root, "apt-get", "install", "-y", "-qq", "--no-install-recommends",
                            "systemd", "systemd-sysv", "logrotate"], check=True, env=env, capture_output=True,
                           timeout=900)
            for target in reversed(mounted):
                subprocess.run(["umount", target], check=True)
            mounted = []
            subprocess.run(["tar", "-C", root, "-cf", work + "/root.tar", "."], check=True)
            os.rename(work + "/root.tar", tarball)
        finally:
            for target in reversed(mounted):
                subprocess.run(["umount", "-l", target], check=False)
            shutil.rmtree(work, ignore_errors=True)
    return tarball


def boot_skip_reason():
    if skip_reason():
        return skip_reason()
    if shutil.which("systemd-nspawn") is None:
        return "systemd-nspawn is not installed (systemd-container)"
    if shutil.which("nsenter") is None:
        return "nsenter is not installed"
    return None


def processes_below(pid):
    """The process's children, grandchildren and so on."""
    found, todo = [], [pid]
    while todo:
        for task in glob.glob("/proc/%d/task/*/children" % todo.pop()):
            try:
                with open(task) as f:
                    children = [int(c) for c in f.read().split()]
            except OSError:
                continue
            found += children
            todo += children
    return found


def command_name(pid):
    try:
        with open("/proc/%d/comm" % pid) as f:
            return f.read().strip()
    except OSError:
        return ""


# Whether BootedRootTest booted the root and checked the units live; the
# chroot's check is then not needed.
BOOTED = []


def remove_roots_left_by_killed_runs():
    """A run killed before its clean-up leaves its root mounted: unmount and
    remove it."""
    with open("/proc/mounts") as f:
        mounts = sorted((line.split()[1] for line in f if line.split()[1].startswith(CACHE + "/")), reverse=True)
    for target in mounts:
        subprocess.run(["umount", "-l", target], check=False)
    with open("/proc/mounts") as f:
        if any(CACHE + "/" in line for line in f):
            return
    for stale in glob.glob(os.path.join(CACHE, "quorla-root-*")):
        shutil.rmtree(stale, ignore_errors=True)


def unit_settings(path):
    """A unit file's keys, each with every value it is given."""
    settings = {}
    with open(path) as f:
        for line in f:
            if "=" in line and not line.startswith("#"):
                key, value = line.rstrip("\n").split("=", 1)
                settings.setdefault(key, []).append(value)
    return settings


@unittest.skipIf(boot_skip_reason(), boot_skip_reason())
class BootedRootTest(unittest.TestCase):
    """The package under a real systemd: the root booted by systemd-nspawn,
    sharing the machine's network (the sockets' drop-ins move them to free
    loopback ports), commands run in it through nsenter."""

    @classmethod
    def setUpClass(cls):
        remove_roots_left_by_killed_runs()
        tarball = cached_booting_root_tarball(os_release()["VERSION_CODENAME"])
        cls.work = tempfile.mkdtemp(prefix="quorla-root-", dir=CACHE)
        cls.root = os.path.join(cls.work, "root")
        os.mkdir(cls.root)
        subprocess.run(["tar", "-C", cls.root, "-xf", tarball], check=True)
        subprocess.run(["cpack", "-G", "DEB", "-B", cls.work + "/package"], cwd=BUILD, check=True,
                       stdout=subprocess.DEVNULL)
        # Not in /tmp, which the booted system mounts over.
        cls.deb = os.path.basename(glob.glob(cls.work + "/package/quorla_*.deb")[0])
        shutil.copy(cls.work + "/package/" + cls.deb, cls.root + "/srv/")
        shutil.copy("/etc/resolv.conf", cls.root + "/etc/resolv.conf")
        cls.ports = {}
        for unit in ("quorla", "quorla-web", "quorla-ssh"):
            cls.move_socket(unit)
        archives = os.path.join(CACHE, "apt-archives")
        os.makedirs(archives + "/partial", exist_ok=True)
        cls.console = open(cls.work + "/console", "w+")
        cls.container = subprocess.Popen(
            ["systemd-nspawn", "-D", cls.root, "-b", "--register=no", "--keep-unit", "--console=passive",
             "--bind=%s:/var/cache/apt/archives" % archives],
            stdin=subprocess.DEVNULL, stdout=cls.console, stderr=subprocess.STDOUT)
        try:
            cls.leader = cls.boot()
            install = guide_command("apt install ./quorla_").replace("quorla_1.1_amd64.deb", cls.deb)
            cls.run_in("sh", "-c", "cd /srv && " + install, input="y\n", timeout=300)
        except BaseException:
            cls.tearDownClass()
            raise
        BOOTED.append(True)

    @classmethod
    def move_socket(cls, unit):
        """A drop-in that puts the unit's socket on a free loopback port."""
        cls.ports[unit] = free_port()
        os.makedirs(cls.root + "/etc/systemd/system/%s.socket.d" % unit, exist_ok=True)
        with open(cls.root + "/etc/systemd/system/%s.socket.d/port.conf" % unit, "w") as f:
            f.write("[Socket]\nListenStream=\nListenStream=127.0.0.1:%d\n" % cls.ports[unit])

    def listen_on_each(self):
        """Every socket listening; one whose free port another program took
        meanwhile moves to another."""
        for unit in self.ports:
            for _ in range(3):
                if self.run_in("systemctl", "is-active", unit + ".socket", check=False).stdout.strip() == "active":
                    break
                self.move_socket(unit)
                self.run_in("systemctl", "daemon-reload")
                self.run_in("systemctl", "reset-failed", unit + ".socket", check=False)
                self.run_in("systemctl", "restart", unit + ".socket", check=False)
            self.assertIn("127.0.0.1:%d" % self.ports[unit], self.run_in("systemctl", "list-sockets").stdout)

    @classmethod
    def boot(cls):
        """The container's PID 1 once its system is up; a skip saying why
        when it does not come up."""
        deadline = time.monotonic() + 90
        leader = None
        while leader is None and cls.container.poll() is None and time.monotonic() < deadline:
            leader = next((p for p in processes_below(cls.container.pid) if command_name(p) == "systemd"), None)
            time.sleep(0.2)
        state = ""
        if leader is not None:
            done = subprocess.run(["nsenter", "-t", str(leader), "-a", "systemctl", "is-system-running", "--wait"],
                                  capture_output=True, text=True, timeout=max(deadline - time.monotonic(), 5))
            state = done.stdout.strip()
            if state in ("running", "degraded"):
                return leader
        cls.console.seek(0)
        raise unittest.SkipTest("the root did not boot under systemd-nspawn (%s): %s" % (
            state or "no systemd came up", cls.console.read()[-500:].replace("\n", " | ")))

    @classmethod
    def tearDownClass(cls):
        if cls.container.poll() is None:
            cls.container.terminate()  # nspawn shuts a booted container down in order on SIGTERM
            try:
                cls.container.wait(60)
            except subprocess.TimeoutExpired:
                cls.container.kill()
                cls.container.wait()
        cls.console.close()
        with open("/proc/mounts") as f:
            still = [line for line in f if cls.root in line]
        if not still:  # never delete through a mount left in place
            shutil.rmtree(cls.work, ignore_errors=True)

    @classmethod
    def run_in(cls, *command, check=True, timeout=60, input=None):
        done = subprocess.run(["nsenter", "-t", str(cls.leader), "-a", "env", "-i",
                               "PATH=/usr/sbin:/usr/bin:/sbin:/bin", "DEBIAN_FRONTEND=noninteractive", *command],
                              capture_output=True, text=True, timeout=timeout, input=input)
        if check and done.returncode != 0:
            raise AssertionError("%s: exit %d: %s%s" % (" ".join(command), done.returncode, done.stdout, done.stderr))
        return done

    def in_root_on_a_terminal(self, command):
        """A command in the booted root with a terminal of 80x25."""
        run = pexpect.spawn("nsenter", ["-t", str(self.leader), "-a", "env", "-i", "TERM=xterm",
                                        "PATH=/usr/sbin:/usr/bin:/sbin:/bin", "sh", "-c", command],
                            dimensions=(25, 80), timeout=30)
        self.addCleanup(run.close, force=True)
        return run

    def telnet_caller(self, name):
        caller = socket.create_connection(("127.0.0.1", self.ports["quorla"]), timeout=30)
        self.addCleanup(caller.close)
        telnet_name(caller, name)
        read_until(caller, b"Choice")
        return caller

    def order(self, caller, text):
        for send, then in ((b"1", b"Enter Number"), (b"2\r\n", b"Write Order To"), (b"y", b"Enter Description"),
                           (text + b"\r\n\r\n", b"Save this order"), (b"Y", b"Saved!"), (b" ", b"Choice")):
            caller.sendall(send)
            read_until(caller, then)

    def hang_up(self, caller):
        caller.sendall(b"2")
        read_until(caller, b"Ascii Lovers")
        caller.close()

    def journal(self, *options):
        """The calls' units' journal (telnet, SSH, web)."""
        return self.run_in("journalctl", "--no-pager", "-u", "quorla@*", "-u", "quorla-ssh@*", "-u", "quorla-web@*",
                           *options).stdout

    def no_failed_units(self):
        self.assertEqual(self.run_in("systemctl", "--failed", "--no-legend", "--plain").stdout.strip(), "")

    def test_1_the_sockets_take_telnet_ssh_and_web_callers_and_orders_are_read(self):
        self.run_in("sh", "-c", guide_command("systemctl enable --now quorla.socket"), check=False)
        self.run_in("systemctl", "enable", "--now", "quorla-web.socket", "quorla-ssh.socket", check=False)
        self.listen_on_each()

        telnet = pexpect.spawn("/bin/sh", ["-c", guide_command("telnet 127.0.0.1 2323").replace(
            "2323", str(self.ports["quorla"]))], dimensions=(25, 80), timeout=30, env={"PATH": os.environ["PATH"]})
        self.addCleanup(telnet.close, force=True)
        telnet.expect("your name or alias, please:")
        telnet.send("Tova\r")
        telnet.expect("Choice")
        for listing in (guide_command("quorla-sysop --list"), "quorla-sysop --list --config /etc/quorla/quorla.conf"):
            with self.subTest(listing=listing):  # the installed settings, found without --config too
                self.assertRegex(self.run_in("sh", "-c", listing).stdout, r"\b1\b.*Tova")
        sysop = self.in_root_on_a_terminal(guide_command("quorla-sysop 1"))
        sysop.expect("Choice")
        sysop.send("\x1d")  # Ctrl-] detaches
        sysop.expect(pexpect.EOF)
        sysop.close()
        self.assertEqual(sysop.exitstatus, 0)
        for send, then in (("1", "Enter Number"), ("2\r", "Write Order To"), ("y", "Enter Description"),
                           ("a lighthouse at dusk\r\r", "Save this order"), ("Y", "Saved!"), (" ", "Choice"),
                           ("2", "Ascii Lovers")):
            telnet.send(send)
            telnet.expect(then)

        ssh = pexpect.spawn("ssh", ["-tt", "-p", str(self.ports["quorla-ssh"]), *SSH_OPTIONS, "Sasha@127.0.0.1"],
                            env={"TERM": "xterm", "PATH": os.environ["PATH"]}, dimensions=(25, 80))
        try:
            ssh.expect("Choice", timeout=60)
            ssh.send("2")
            ssh.expect("Ascii Lovers", timeout=30)
        finally:
            ssh.close(force=True)

        page = socket.create_connection(("127.0.0.1", self.ports["quorla-web"]), timeout=30)
        page.sendall(b"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
        self.assertTrue(read_until(page, b"\r\n\r\n").startswith(b"HTTP/1.1 200 OK"))
        page.close()
        web = WebSocketCaller(self.ports["quorla-web"])
        self.addCleanup(web.close)
        web.wait_for(b"name")
        web.send(b"Wanda\r")
        web.wait_for(b"Choice")
        web.send(b"2")
        web.wait_for(b"Ascii Lovers")

        orders = self.run_in("sh", "-c", guide_command("quorla-orders /var/lib/quorla/msgs list")).stdout
        self.assertIn("a lighthouse at dusk", orders)
        journal = self.journal("-o", "cat")
        for name in ("Tova", "Sasha", "Wanda"):
            self.assertIn("door starting for " + name, journal)
        self.no_failed_units()

    def test_2_status_journal_and_security_of_the_live_units(self):
        status = self.run_in("systemctl", "status", "--no-pager", "quorla.socket").stdout
        self.assertIn("active (listening)", status)
        # The journal stamps each line; the door's lines carry no second time.
        lines = self.journal().splitlines()
        self.assertTrue(any("door starting for" in line for line in lines), lines[-5:])
        for line in lines:
            self.assertNotRegex(line, r"quorla(-serve)?\[\d+\]: \d{4}-\d\d-\d\d \d\d:")
        for unit in ("quorla@.service", "quorla-web@.service", "quorla-ssh@.service"):
            with self.subTest(unit=unit):
                rated = self.run_in("systemd-analyze", "security", "--no-pager", unit, check=False).stdout
                level = float(re.search(r"Overall exposure level for \S+: ([\d.]+)", rated).group(1))
                self.assertLessEqual(level, 2.0, rated[-300:])

    def test_3_broken_settings_close_the_door_with_one_line_and_leave_no_failed_unit(self):
        settings = self.path("/etc/quorla/quorla.conf")
        with open(settings) as f:
            kept = f.read()
        def put_back():
            with open(settings, "w") as f:
                f.write(kept)
        self.addCleanup(put_back)
        with open(settings, "a") as f:
            f.write("colour_of_the_door = blue\n")
        for _ in range(3):
            caller = socket.create_connection(("127.0.0.1", self.ports["quorla"]), timeout=30)
            heard = b""
            while True:
                chunk = caller.recv(4096)
                if not chunk:
                    break
                heard += chunk
            caller.close()
            self.assertEqual(heard, b"The door is closed for now; please call again later.\r\n")
        wait_until(lambda: "is mended" in self.journal(), "the journal's reason")
        journal = self.journal()
        self.assertIn("colour_of_the_door: unknown key", journal)
        wait_until(lambda: self.run_in("systemctl", "list-units", "--no-legend", "quorla@*").stdout.strip() == "",
                   "the calls' units to end")
        self.no_failed_units()
        self.assertEqual(self.run_in("systemctl", "is-system-running", check=False).stdout.strip(), "running")

    def test_4_logrotate_and_a_socket_restart_with_a_caller_on(self):
        with open(self.path("/var/log/quorla/serve.log"), "w") as f:
            f.write("an old line\n")
        caller = self.telnet_caller(b"Rota")
        self.run_in("logrotate", "--force", "/etc/logrotate.d/quorla")
        self.assertTrue(os.path.exists(self.path("/var/log/quorla/serve.log.1")))
        self.run_in("systemctl", "restart", "quorla.socket")
        self.order(caller, b"through a rotation and a restart")  # the door took SIGUSR1 and goes on
        second = self.telnet_caller(b"Next")
        self.hang_up(second)
        self.hang_up(caller)
        self.assertIn("through a rotation and a restart",
                      self.run_in("quorla-orders", "/var/lib/quorla/msgs", "list").stdout)
        self.no_failed_units()

    def test_5_remove_stops_the_sockets_and_purge_removes_what_the_package_made(self):
        self.run_in("apt-get", "remove", "-y", "-qq", "quorla", timeout=120)
        listening = self.run_in("systemctl", "list-sockets", "--no-legend").stdout
        self.assertNotIn("quorla", listening)
        self.assertTrue(os.path.exists(self.path("/var/lib/quorla/msgs/HEADERS.DAT")))
        self.run_in("apt-get", "purge", "-y", "-qq", "quorla", timeout=120)
        for path in ("/var/lib/quorla", "/var/log/quorla", "/etc/quorla/quorla.conf"):
            self.assertFalse(os.path.exists(self.path(path)), path)
        self.assertNotEqual(self.run_in("getent", "passwd", "quorla", check=False).returncode, 0)
        self.no_failed_units()

    def path(self, path):
        return self.root + path


@unittest.skipIf(skip_reason(), skip_reason())
class CleanRootTest(unittest.TestCase):
    """The BBS's set-up and the inetd line, which need no systemd; and where
    the root could not be booted, what BootedRootTest checks live, here as
    far as a chroot goes."""

    @classmethod
    def setUpClass(cls):
        remove_roots_left_by_killed_runs()
        codename = os_release()["VERSION_CODENAME"]
        tarball = cached_root_tarball(codename)
        cls.work = tempfile.mkdtemp(prefix="quorla-root-", dir=CACHE)
        cls.root = os.path.join(cls.work, "root")
        os.mkdir(cls.root)
        cls.mounts = []
        subprocess.run(["tar", "-C", cls.root, "-xf", tarball], check=True)
        subprocess.run(["cpack", "-G", "DEB", "-B", cls.work + "/package"], cwd=BUILD, check=True,
                       stdout=subprocess.DEVNULL)
        deb = glob.glob(cls.work + "/package/quorla_*.deb")[0]
        shutil.copy(deb, cls.root + "/tmp/quorla.deb")
        shutil.copy("/etc/resolv.conf", cls.root + "/etc/resolv.conf")
        cls.mount(["-t", "proc", "proc"], "/proc")
        archives = os.path.join(CACHE, "apt-archives")
        os.makedirs(archives + "/partial", exist_ok=True)
        cls.mount(["--bind", archives], "/var/cache/apt/archives")
        cls.in_root("apt-get", "update", "-qq")
        cls.in_root("apt-get", "install", "-y", "-qq", "--no-install-recommends", "/tmp/quorla.deb")

    @classmethod
    def tearDownClass(cls):
        for target in reversed(cls.mounts):
            subprocess.run(["umount", "-l", target], check=False)
        with open("/proc/mounts") as f:
            still = [line for line in f if cls.root in line]
        if not still:  # never delete through a mount left in place
            shutil.rmtree(cls.work, ignore_errors=True)

    @classmethod
    def mount(cls, how, where):
        subprocess.run(["mount", *how, cls.root + where], check=True)
        cls.mounts.append(cls.root + where)

    @classmethod
    def in_root(cls, *command, check=True, **popen):
        return subprocess.run(["chroot", cls.root, *command], check=check, capture_output=True, text=True,
                              env={"PATH": "/usr/sbin:/usr/bin:/sbin:/bin", "DEBIAN_FRONTEND": "noninteractive"},
                              **popen)

    def as_user(self, user, command):
        """The command run in the root as the user, with the user's groups."""
        return ["chroot", self.root, "setpriv", "--reuid=" + user, "--regid=" + user, "--init-groups", "--",
                *command]

    def path(self, path):
        return self.root + path

    def owner(self, path):
        status = os.stat(self.path(path))
        return self.in_root("getent", "passwd", str(status.st_uid)).stdout.split(":")[0]

    def caller_on_standard_input(self, command, stderr=None, umask=0o022):
        """A telnet caller's connection handed to the command on its standard
        input and output, as a socket unit with Accept=yes or inetd does."""
        listener = socket.create_server(("127.0.0.1", 0))
        caller = socket.create_connection(listener.getsockname(), timeout=30)
        self.addCleanup(caller.close)
        connection, _ = listener.accept()
        listener.close()
        proc = subprocess.Popen(command, stdin=connection, stdout=connection,
                                stderr=connection if stderr is None else stderr,
                                env={"PATH": "/usr/sbin:/usr/bin:/sbin:/bin"}, preexec_fn=lambda: os.umask(umask))
        connection.close()
        self.addCleanup(lambda: proc.poll() is None and proc.kill())
        return proc, caller

    def skip_when_booted(self):
        if BOOTED:
            self.skipTest("the booted root checked this under systemd")

    def test_1_the_package_makes_its_user_state_and_settings(self):
        self.skip_when_booted()
        entry = self.in_root("getent", "passwd", "quorla").stdout.split(":")
        self.assertEqual(entry[5], "/var/lib/quorla")
        self.assertEqual(entry[6].strip(), "/usr/sbin/nologin")
        for directory, mode in (("/var/lib/quorla", 0o750), ("/var/lib/quorla/nodes", 0o750),
                                ("/var/lib/quorla/unfiled", 0o750), ("/run/quorla", 0o750),
                                ("/var/lib/quorla/msgs", 0o2770), ("/var/log/quorla", 0o2770)):
            with self.subTest(directory=directory):
                self.assertEqual(self.owner(directory), "quorla")
                self.assertEqual(os.stat(self.path(directory)).st_mode & 0o7777, mode)
        with open(self.path("/etc/quorla/quorla.conf")) as f:
            settings = f.read()
        for line in ("area = /var/lib/quorla/msgs", "node_directory = /var/lib/quorla/nodes",
                     "unfiled_directory = /var/lib/quorla/unfiled", "sysop_socket_directory = /run/quorla"):
            self.assertIn("\n" + line + "\n", settings)
        conffiles = self.in_root("dpkg-query", "-W", "-f=${Conffiles}", "quorla").stdout
        self.assertIn("/etc/quorla/quorla.conf", conffiles)
        headers = os.stat(self.path("/var/lib/quorla/msgs/HEADERS.DAT"))
        self.assertEqual((headers.st_size, headers.st_mode & 0o777), (0, 0o660))

    def test_2_the_socket_units_service_files_an_order_as_its_user(self):
        self.skip_when_booted()
        unit = unit_settings(self.path("/usr/lib/systemd/system/quorla@.service"))
        user, group = unit["User"][0], unit["Group"][0]
        self.assertEqual((user, group), ("quorla", "quorla"))
        uid, gid = (int(self.in_root("id", flag, user).stdout) for flag in ("-u", "-g"))
        for kind, base in (("StateDirectory", "/var/lib/"), ("LogsDirectory", "/var/log/"),
                           ("RuntimeDirectory", "/run/")):
            mode = int(unit[kind + "Mode"][0], 8)
            for name in unit[kind][0].split():
                os.makedirs(self.path(base + name), exist_ok=True)
                os.chown(self.path(base + name), uid, gid)
                os.chmod(self.path(base + name), mode)
        journal = open(os.path.join(self.work, "journal"), "w+")
        self.addCleanup(journal.close)
        proc, caller = self.caller_on_standard_input(self.as_user(user, shlex.split(unit["ExecStart"][0])),
                                                     stderr=journal, umask=int(unit["UMask"][0], 8))
        telnet_name(caller, b"Tova")
        read_until(caller, b"Choice")
        for send, then in ((b"1", b"Enter Number"), (b"2\r\n", b"Write Order To"), (b"y", b"Enter Description"),
                           (b"a lighthouse at dusk\r\n\r\n", b"Save this order"), (b"Y", b"Saved!"),
                           (b" ", b"Choice")):
            caller.sendall(send)
            read_until(caller, then)
        caller.sendall(b"2")
        self.assertEqual(proc.wait(30), 0)
        shown = self.in_root("quorla-orders", "/var/lib/quorla/msgs", "show", "1")
        self.assertIn("Tova", shown.stdout)
        self.assertIn("a lighthouse at dusk", shown.stdout)
        self.assertEqual(self.owner("/var/lib/quorla/msgs/HEADERS.DAT"), "quorla")

    def test_2b_a_bbs_door_files_in_the_packages_area_as_the_bbss_user(self):
        """The guide's set-up for a BBS, then its Synchronet socket entry run
        as the BBS's user with a relayed connection."""
        self.in_root("adduser", "--quiet", "--system", "--group", "bbs")
        for command in (guide_command("adduser bbs quorla"), guide_command("install -d -o bbs"),
                        guide_command("sed -e 's|^node_directory")):
            self.in_root("sh", "-c", command)
        drop = "/var/lib/quorla/bbs/DOOR32.SYS"
        listener = socket.create_server(("127.0.0.1", 0))
        relay = socket.create_connection(listener.getsockname(), timeout=30)
        self.addCleanup(relay.close)
        door_end, _ = listener.accept()
        listener.close()
        with open(self.path(drop), "wb") as f:
            f.write(door32(2, door_end.fileno(), node=1).replace(b"\r\n", b"\n"))
        line = guide_command("cmd=/usr/bin/quorla --dropfile %f --socket %h")[len("cmd="):]
        line = line.replace("%f", drop).replace("%h", str(door_end.fileno())).replace("%#", "1")
        door = subprocess.Popen(self.as_user("bbs", line.split(" ")), pass_fds=(door_end.fileno(),),
                                env={"PATH": "/usr/sbin:/usr/bin:/sbin:/bin", "SBBSNODE": "/var/lib/quorla/bbs/"},
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        door_end.close()
        self.addCleanup(lambda: door.poll() is None and door.kill())
        read_until(relay, b"Choice")
        for send, then in ((b"1", b"Enter Number"), (b"4\r", b"Write Order To"), (b"y", b"Enter Description"),
                           (b"from the bbs\r\r", b"Save this order"), (b"Y", b"Saved!"), (b" ", b"Choice")):
            relay.sendall(send)
            read_until(relay, then)
        relay.sendall(b"2")
        self.assertEqual(door.wait(30), 0)
        listed = self.in_root("quorla-orders", "/var/lib/quorla/msgs", "export", "--json").stdout
        self.assertIn("from the bbs", listed)
        self.assertTrue(os.path.isdir(self.path("/var/lib/quorla/bbs/nodes/1")))

    def test_3_the_guides_inetd_line_as_written_its_log_rotated_during_a_call(self):
        line = guide_command("127.0.0.1:2323 stream tcp nowait quorla")
        with open(self.path("/usr/share/doc/quorla/examples/quorla.inetd.conf")) as f:
            self.assertIn(line, f.read())
        fields = line.split()
        user, program, argv = fields[4], fields[5], fields[6:]
        self.assertEqual(os.path.basename(program), argv[0])
        proc, caller = self.caller_on_standard_input(self.as_user(user, [program, *argv[1:]]))
        telnet_name(caller, b"Ina")
        seen = read_until(caller, b"Choice")
        self.assertNotIn(b"quorla-serve:", seen)
        log = self.path(argv[argv.index("--log") + 1])
        self.in_root("apt-get", "install", "-y", "-qq", "--no-install-recommends", "logrotate")
        self.in_root("logrotate", "--force", "--state", "/tmp/logrotate.state", "/etc/logrotate.d/quorla")
        with open(log + ".1") as f:
            self.assertIn("door starting for Ina", f.read())
        caller.sendall(b"2")  # the door took logrotate's SIGUSR1 and goes on
        read_until(caller, b"Ascii Lovers")
        self.assertEqual(proc.wait(30), 0)

    def test_4_removing_keeps_the_orders_and_purging_removes_what_the_package_made(self):
        self.skip_when_booted()
        os.makedirs(self.path("/var/lib/quorla/msgs"), exist_ok=True)
        with open(self.path("/var/lib/quorla/msgs/kept"), "w") as f:
            f.write("a sysop's file\n")
        self.in_root("apt-get", "remove", "-y", "-qq", "quorla")
        self.assertTrue(os.path.exists(self.path("/var/lib/quorla/msgs/kept")))
        self.assertTrue(os.path.exists(self.path("/etc/quorla/quorla.conf")))
        self.assertEqual(self.in_root("getent", "passwd", "quorla", check=False).returncode, 0)
        self.in_root("apt-get", "purge", "-y", "-qq", "quorla")
        for path in ("/var/lib/quorla", "/var/log/quorla", "/etc/quorla/quorla.conf", "/etc/logrotate.d/quorla"):
            self.assertFalse(os.path.exists(self.path(path)), path)
        self.assertEqual(os.listdir(self.path("/etc/quorla")), ["bbs.conf"])  # the sysop's own file stays
        self.assertNotEqual(self.in_root("getent", "passwd", "quorla", check=False).returncode, 0)
        self.assertNotEqual(self.in_root("getent", "group", "quorla", check=False).returncode, 0)


if __name__ == "__main__":
    unittest.main()

"""The Debian package installed by apt into a clean Debian root made by
debootstrap (minbase, the build machine's release), as a sysop gets it: the
user, the directories and the conffile it makes; the socket unit's
ExecStartPre and ExecStart run as the unit's user with the directories the
unit makes (no systemd runs in the root, so the test stands in for it and
hands over a telnet caller's connection); the guide's inetd line run as
written; the order then shown by quorla-orders; and removing and purging.

The root is made once and kept as a tarball in the build tree
(clean-root/), with apt's downloaded packages beside it. Needs root,
debootstrap and the Debian mirror the build machine's apt uses."""
import glob
import os
import re
import shlex
import shutil
import socket
import subprocess
import tempfile
import unittest

from doorlib import BUILD, read_until
from dropfile_test import door32
from guide_recipes_test import guide_command
from serve_test import telnet_name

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


@unittest.skipIf(skip_reason(), skip_reason())
class CleanRootTest(unittest.TestCase):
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

    def test_1_the_package_makes_its_user_state_and_settings(self):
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
        for check in unit["ExecStartPre"]:
            with self.subTest(check=check):
                done = subprocess.run(self.as_user(user, shlex.split(check)), capture_output=True, text=True)
                self.assertEqual(done.returncode, 0, check + ": " + done.stdout + done.stderr)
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
        for first in ("adduser bbs quorla", "install -d -o bbs", "sed -e 's|^node_directory"):
            self.in_root("sh", "-c", guide_command(first))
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

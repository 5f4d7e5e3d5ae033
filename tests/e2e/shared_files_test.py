"""The door's files in directories other local users can write, and areas
that cannot take an order: links a second, unprivileged user plants, a
leftover text of another node's user, a full or read-only area on a small
file system, and a reader who holds HEADERS.DAT's lock."""
import fcntl
import os
import re
import shutil
import signal
import subprocess
import time
import unittest

from doorlib import QUORLA, DoorTestCase, headers, order, order_until_save, read, write
from dropfile_test import door32
from local_door_test import message_text

PLANTER = "quorla-planter"   # the other local user
NODE_USER = "quorla-node"    # the user a second node's door runs as
LOG = r"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d node \S+ "


def local_user(name):
    """The uid of a system account made for the tests, or None where none can be made."""
    if os.geteuid() != 0 or shutil.which("useradd") is None:
        return None
    if subprocess.run(["id", "-u", name], capture_output=True).returncode != 0:
        # Another suite running at once may make it first.
        subprocess.run(["useradd", "--system", "--no-create-home", "--shell", "/usr/sbin/nologin", name],
                       capture_output=True)
    known = subprocess.run(["id", "-u", name], capture_output=True, text=True)
    return int(known.stdout) if known.returncode == 0 else None


def as_user(user, *command):
    subprocess.run(list(command), user=user, group=user, check=True)


def kept_pairs(directory):
    if not os.path.isdir(directory):
        return set()
    names = [n for n in os.listdir(directory) if not os.path.islink(os.path.join(directory, n))]
    stems = {n[:-4] for n in names if n.endswith(".hdr")}
    assert {n[:-4] for n in names if n.endswith(".msg")} == stems, names
    return stems


class SharedDirectoryCase(DoorTestCase):
    def setUp(self):
        super().setUp()
        self.planter = local_user(PLANTER)
        if self.planter is None:
            self.skipTest("needs root and useradd to make a second local user")
        os.chmod(self.bbs, 0o755)  # the other user may reach the tree
        self.area = os.path.join(self.bbs, "MSGS")
        self.victim = os.path.join(self.bbs, "victim")
        write(self.victim, b"precious")

    def plant(self, name):
        as_user(PLANTER, "ln", "-s", self.victim, name)

    def filed(self, choice, text):
        door = self.start(console_copy=True)
        order_until_save(door, choice, [text])
        door.text("Y")
        return door


class PlantedLinkTest(SharedDirectoryCase):
    """The door runs as root; the planter plants links in the sticky area and
    the unfiled directory, which everyone may write."""

    def test_no_planted_link_takes_a_write(self):
        os.chmod(self.area, 0o1777)
        unfiled = os.path.join(self.bbs, "UNFILED")
        os.mkdir(unfiled)
        os.chmod(unfiled, 0o1777)
        # The next text and HEADERS.DAT itself, and the kept names of the
        # coming seconds.
        self.plant(os.path.join(self.area, "00000001.msg"))
        self.plant(os.path.join(self.area, "HEADERS.DAT"))
        now = time.time()
        for second in range(60):
            stamp = time.strftime("%Y%m%d-%H%M%S", time.localtime(now + second))
            self.plant(os.path.join(unfiled, "unfiled-%s-n1-1.msg" % stamp))
        door = self.filed("1", "Planted")
        self.assertEqual(door.wait_exit(), 5)
        err = door.stderr.decode()
        self.assertRegex(err, LOG + r"refused: .*/MSGS/HEADERS\.DAT is a link made by user %d, not by its "
                         r"directory's owner; it is not followed\n" % self.planter)
        self.assertRegex(err, LOG + r"order kept unfiled: UNFILED\\unfiled-\d{8}-\d{6}-n1-2\.hdr \(DOS error 5\)\n")
        self.assertEqual(read(self.victim), b"precious")
        self.assertEqual(len(kept_pairs(unfiled)), 1)

        # With HEADERS.DAT the area's own again, the planted text's number is
        # passed over: the link stays, its target untouched.
        os.unlink(os.path.join(self.area, "HEADERS.DAT"))
        door = self.filed("1", "Filed")
        door.wait_for("Message(s) Saved!")
        door.key("Space")
        door.wait_for("Choice:")
        door.key("Alt-X")
        self.assertEqual(door.wait_exit(), 0)
        self.assertTrue(os.path.islink(os.path.join(self.area, "00000001.msg")))
        self.assertEqual([h[5] for h in headers(self.bbs)], [2])
        self.assertEqual(read(os.path.join(self.area, "00000002.msg")), message_text("Filed"))
        self.assertEqual(read(self.victim), b"precious")

    def test_a_node_directory_another_user_can_write_is_refused(self):
        nodes = os.path.join(self.bbs, "nodes")
        os.mkdir(nodes)
        os.chmod(nodes, 0o1777)
        as_user(PLANTER, "mkdir", os.path.join(nodes, "3"))
        os.mkdir(os.path.join(nodes, "4"))
        os.chmod(os.path.join(nodes, "4"), 0o777)
        for node, reason in ((3, "belongs to another user (uid %d)" % self.planter),
                             (4, "may be written by other users: refusing to use it")):
            with self.subTest(node=node):
                drop = os.path.join(self.bbs, "door32-%d.sys" % node)
                write(drop, door32(0, 0, node=node))
                door = self.start(args=("--dropfile", drop, "--config", os.path.join(self.bbs, "quorla.conf")),
                                  env={"SYSTEM": None}, socket_path=False)
                self.assertEqual(door.wait_exit(), 2)
                self.assertIn("nodes/%d %s" % (node, reason),
                              door.stderr.decode())
                self.assertEqual(os.listdir(os.path.join(nodes, str(node))), [])


class LeftoverTextTest(SharedDirectoryCase):
    """Two nodes' doors run as two users sharing a plain (not sticky) area."""

    def test_another_users_leftover_text_does_not_block_the_area(self):
        node_user = local_user(NODE_USER)
        if node_user is None or subprocess.run([QUORLA, "--version"], user=node_user, capture_output=True).returncode:
            self.skipTest("the door cannot run as a second user here")
        os.chmod(self.area, 0o777)
        for path in (self.bbs,):
            for root, dirs, files in os.walk(path):
                for name in dirs + files:
                    os.lchown(os.path.join(root, name), node_user, node_user)
            os.chown(path, node_user, node_user)
        # A kill left the planter's node with a text at the next number and a
        # temporary text.
        as_user(PLANTER, "sh", "-c", "umask 022; echo half > %s/00000001.msg; echo part > %s/.00000002.msg.tmp-77"
                % (self.area, self.area))
        door = self.start(user=node_user)
        order(door, "1", ["Not stuck"])
        door.wait_for("Choice:")
        door.key("Alt-X")
        self.assertEqual(door.wait_exit(), 0, door.stderr)
        # The leftover's number is passed over, never written over.
        self.assertEqual([h[5] for h in headers(self.bbs)], [2])
        self.assertEqual(read(os.path.join(self.area, "00000001.msg")), b"half\n")
        text = os.path.join(self.area, "00000002.msg")
        self.assertEqual(read(text), message_text("Not stuck"))
        self.assertEqual(os.stat(text).st_uid, node_user)
        self.assertFalse(os.path.exists(os.path.join(self.area, ".00000002.msg.tmp-77")))


class SmallAreaTest(DoorTestCase):
    """The area on a file system of a few dozen KiB, full or read-only."""

    def setUp(self):
        super().setUp()
        if os.geteuid() != 0:
            self.skipTest("needs root to mount a small file system")
        self.area = os.path.join(self.bbs, "MSGS")
        shutil.rmtree(self.area)
        os.mkdir(self.area)
        if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=32k", "tmpfs", self.area]).returncode != 0:
            self.skipTest("no tmpfs mount here")
        self.addCleanup(subprocess.run, ["umount", "-l", self.area])

    def order_to_all(self, text):
        door = self.start()
        order_until_save(door, "6", [text])
        door.text("Y")
        try:
            door.wait_for("Message(s) Saved!", timeout=10)
        except (AssertionError, OSError):  # the door stopped: its socket is gone
            return door.wait_exit(), door.stderr.decode()
        door.key("Space")
        door.wait_for("Choice:")
        door.key("Alt-X")
        return door.wait_exit(), door.stderr.decode()

    def test_every_recipient_is_filed_or_kept(self):
        unfiled = os.path.join(self.bbs, "UNFILED")
        codes = []
        for n in range(4):
            code, err = self.order_to_all("Order %d" % n)
            codes.append(code)
            if code != 0:
                counted = re.search(r"order to 5 recipients: (\d) filed, (\d) kept unfiled, 0 lost", err)
                self.assertIsNotNone(counted, err)
        self.assertIn(101, codes)
        self.assertEqual(len(headers(self.bbs)) + len(kept_pairs(unfiled)), 20)

        subprocess.run(["mount", "-o", "remount,ro", self.area], check=True)
        before = len(headers(self.bbs))
        code, err = self.order_to_all("Read-only")
        self.assertNotEqual(code, 0)
        self.assertIn("order to 5 recipients: 0 filed, 5 kept unfiled, 0 lost", err)
        self.assertEqual(len(headers(self.bbs)), before)
        self.assertEqual(len(headers(self.bbs)) + len(kept_pairs(unfiled)), 25)


class LockedAreaTest(DoorTestCase):
    """Another program holds a shared lock on HEADERS.DAT, taken through a
    read-only open, and never lets go."""

    def setUp(self):
        super().setUp()
        path = os.path.join(self.bbs, "MSGS", "HEADERS.DAT")
        write(path, b"")
        self.reader = open(path, "rb")
        self.addCleanup(self.reader.close)
        fcntl.flock(self.reader, fcntl.LOCK_SH)

    def test_the_order_is_kept_after_a_bounded_wait(self):
        door = self.start(env={"QUORLA_CLOCK_SCALE": "10"})  # the 10 s wait takes 1 s
        order_until_save(door, "1", ["Locked out"])
        door.text("Y")
        self.assertEqual(door.wait_exit(timeout=30), 33)
        err = door.stderr.decode()
        self.assertRegex(err, LOG + r"HEADERS\.DAT in .*MSGS stayed locked by another program for 10 s\n")
        self.assertRegex(err, LOG + r"order kept unfiled: .*\(DOS error 33\)\n")
        self.assertRegex(err, LOG + r"run-time error 33: cannot lock .*/MSGS/HEADERS\.DAT: another program holds "
                         r"it locked\n")
        self.assertEqual(len(kept_pairs(os.path.join(self.bbs, "UNFILED"))), 1)

    def test_a_signal_ends_the_door_while_it_waits(self):
        door = self.start()
        order_until_save(door, "1", ["Locked out"])
        door.text("Y")
        time.sleep(1)  # inside the wait
        door.proc.send_signal(signal.SIGTERM)
        self.assertEqual(door.wait_exit(timeout=5), 128 + signal.SIGTERM)


if __name__ == "__main__":
    unittest.main()

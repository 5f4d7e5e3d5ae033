"""The message area and the unfiled directory on a FUSE filesystem that
answers renameat2(RENAME_NOREPLACE) with EINVAL, as the GlusterFS client
does: bindfs over a directory of the test's own. Orders are filed and kept
all the same, and quorla --check names the mount options a shared area
needs."""
import os
import re
import shutil
import subprocess
import tempfile
import unittest

from doorlib import QUORLA, DoorTestCase, headers, order, order_until_save, read, write
from local_door_test import message_text


def bindfs_usable():
    if shutil.which("bindfs") is None or shutil.which("fusermount") is None:
        return "bindfs is not installed"
    if not os.path.exists("/dev/fuse"):
        return "no /dev/fuse"
    return None


class FuseAreaTest(DoorTestCase):
    def setUp(self):
        reason = bindfs_usable()
        if reason:
            self.skipTest(reason)
        super().setUp()
        self.backing = tempfile.mkdtemp(prefix="qe-fuse-")
        self.mounts = []
        # The tree's own area and unfiled directory become mount points of
        # the backing directory's two halves.
        for name in ("MSGS", "UNFILED"):
            os.makedirs(os.path.join(self.backing, name))
            os.makedirs(os.path.join(self.bbs, name), exist_ok=True)
            mount = os.path.join(self.bbs, name)
            done = subprocess.run(["bindfs", os.path.join(self.backing, name), mount], capture_output=True)
            if done.returncode != 0:
                self.tearDown()
                self.skipTest("bindfs cannot mount here: %s" % done.stderr.decode().strip())
            self.mounts.append(mount)

    def tearDown(self):
        # The doors first, then the mounts, then the trees.
        for door in self.doors:
            door.close()
        for mount in self.mounts:
            subprocess.run(["fusermount", "-u", "-z", mount], capture_output=True)
        super().tearDown()
        shutil.rmtree(self.backing, ignore_errors=True)

    def test_orders_are_filed_and_kept_without_rename_noreplace(self):
        door = self.start(console_copy=True)
        order(door, "1", ["On FUSE"])
        order(door, "2", ["Again"])
        door.wait_for("Choice:")
        door.key("Alt-X")
        self.assertEqual(door.wait_exit(), 0, door.stderr)
        self.assertEqual([h[5] for h in headers(self.bbs)], [1, 2])
        self.assertEqual(read(os.path.join(self.bbs, "MSGS", "00000001.msg")), message_text("On FUSE"))
        self.assertEqual(sorted(os.listdir(os.path.join(self.backing, "MSGS"))),
                         ["00000001.msg", "00000002.msg", "HEADERS.DAT"])

        # The area refuses the next order (a directory at its text's name):
        # the order is kept in the unfiled directory on the same mount.
        os.mkdir(os.path.join(self.bbs, "MSGS", "00000003.msg"))
        door = self.start(console_copy=True)
        order_until_save(door, "1", ["Kept on FUSE"])
        door.text("Y")
        self.assertEqual(door.wait_exit(), 5)
        err = door.stderr.decode()
        self.assertNotIn("order lost", err)
        kept = re.search(r"order kept unfiled: UNFILED\\(unfiled-\d{8}-\d{6}-n1-1)\.hdr \(DOS error 5\)\n", err)
        self.assertIsNotNone(kept, err)
        self.assertEqual(read(os.path.join(self.bbs, "UNFILED", kept.group(1) + ".msg")), message_text("Kept on FUSE"))

    def test_check_names_the_options_of_a_fuse_area(self):
        config = os.path.join(self.bbs, "quorla.conf")
        if not os.path.exists(config):
            write(config, b"area = MSGS\n")
        done = subprocess.run([QUORLA, "--check", "--config", config], capture_output=True)
        self.assertEqual(done.returncode, 0, done.stderr)
        out = done.stdout.decode()
        self.assertIn("MSGS: area is on a FUSE filesystem", out)
        self.assertIn("--attribute-timeout=0 --entry-timeout=0 --negative-timeout=0", out)
        self.assertTrue(out.endswith(": all is well\n"), out)


if __name__ == "__main__":
    unittest.main()

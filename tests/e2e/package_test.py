"""The installed package: the door run from its installed path up to its menu
and out again, the installed server serving the installed web page, every
installed program with its manual page, and the service files naming
installed programs. scripts/package-test runs this after it installs the
package, with QUORLA_INSTALLED naming the installed bin directory; without
it (a plain test run) those tests are skipped. The units' hardening is
rated from the tree on every run."""
import glob
import os
import re
import shutil
import socket
import subprocess
import time
import unittest

from doorlib import ROOT, Door, make_bbs, wait_until


def read_text(path):
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            return f.read()
    except FileNotFoundError:
        return ""


INSTALLED = os.environ.get("QUORLA_INSTALLED")


@unittest.skipUnless(INSTALLED, "run by scripts/package-test after it installs the package")
class InstalledPackageTest(unittest.TestCase):
    def setUp(self):
        self.prefix = os.path.dirname(INSTALLED)

    def test_installed_door_reaches_its_menu_and_quits(self):
        bbs = make_bbs(program=os.path.join(INSTALLED, "quorla-make-bbs"))
        door = Door(bbs, program=os.path.join(INSTALLED, "quorla"))
        try:
            door.wait_for("Choice:")
            door.text("2")
            self.assertEqual(door.wait_exit(), 0)
        finally:
            door.close()
            shutil.rmtree(bbs, ignore_errors=True)

    def test_installed_server_serves_the_installed_web_page(self):
        bbs = make_bbs(program=os.path.join(INSTALLED, "quorla-make-bbs"))
        log = os.path.join(bbs, "serve.log")
        server = subprocess.Popen([os.path.join(INSTALLED, "quorla-serve"), "--config", os.path.join(bbs, "quorla.conf"),
                                   "--web", "127.0.0.1:0", "--log", log])
        try:
            port = int(wait_until(lambda: re.search(r"web callers on 127\.0\.0\.1:(\d+)", read_text(log)),
                                  "the web listener").group(1))
            for path, needle in (("/", b'<script src="xterm.js">'), ("/xterm.js", b"Terminal")):
                with self.subTest(path=path), socket.create_connection(("127.0.0.1", port), timeout=20) as s:
                    s.sendall(b"GET %s HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n" % path.encode())
                    answer = b""
                    while chunk := s.recv(65536):
                        answer += chunk
                    self.assertTrue(answer.startswith(b"HTTP/1.1 200 OK\r\n"), answer[:200])
                    self.assertIn(needle, answer)
        finally:
            server.terminate()
            server.wait(timeout=30)
            shutil.rmtree(bbs, ignore_errors=True)

    def test_every_installed_program_has_its_manual_page(self):
        programs = [os.path.basename(p) for p in glob.glob(os.path.join(INSTALLED, "quorla*"))]
        self.assertIn("quorla", programs)
        for name in programs + ["quorla.conf"]:
            section = "5" if name.endswith(".conf") else "1"
            with self.subTest(page=name):
                found = subprocess.run(["man", "-w", section, name], capture_output=True, text=True)
                self.assertEqual(found.returncode, 0, found.stderr)
                self.assertTrue(found.stdout.strip().startswith(os.path.join(self.prefix, "share", "man")),
                                found.stdout)

    def test_service_files_start_installed_programs(self):
        files = glob.glob(os.path.join(self.prefix, "lib", "systemd", "system", "quorla*.service"))
        files += glob.glob(os.path.join(self.prefix, "share", "doc", "quorla", "examples", "*.inetd.conf"))
        self.assertTrue(files)
        for path in files:
            with open(path) as f:
                programs = re.findall(r"(/\S+/quorla[\w-]*)(?=\s)", f.read())
            with self.subTest(file=path):
                self.assertTrue(programs)
                for program in programs:
                    self.assertEqual(os.path.dirname(program), INSTALLED)
                    self.assertTrue(os.access(program, os.X_OK), program)


@unittest.skipUnless(shutil.which("systemd-analyze"), "systemd-analyze is not installed")
class UnitHardeningTest(unittest.TestCase):
    def test_every_service_rates_3_or_lower_and_names_its_documentation(self):
        for path in glob.glob(os.path.join(ROOT, "systemd", "*.service")):
            with self.subTest(unit=os.path.basename(path)):
                rated = subprocess.run(["systemd-analyze", "security", "--offline=true", "--no-pager", path],
                                       capture_output=True, text=True)
                level = re.search(r"Overall exposure level for \S+: (\d+\.\d+)", rated.stdout)
                self.assertIsNotNone(level, rated.stdout + rated.stderr)
                self.assertLessEqual(float(level.group(1)), 3.0, rated.stdout)
                with open(path) as f:
                    self.assertRegex(f.read(), r"\nDocumentation=man:quorla-serve\(1\)")


if __name__ == "__main__":
    unittest.main()

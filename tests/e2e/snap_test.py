"""quorla-snap: pictures of a running door's screen through its sysop socket,
of its capture file, and of ANSI files and standard input, read back as PNG."""
import io
import os
import shutil
import socket
import subprocess
import tempfile
import unittest

from PIL import Image

from doorlib import BUILD, DoorTestCase, write

SNAP = os.path.join(BUILD, "quorla-snap")

# The 16 PC colours as drawn, in the PC order.
PALETTE = [(0, 0, 0), (0, 0, 170), (0, 170, 0), (0, 170, 170), (170, 0, 0), (170, 0, 170), (170, 85, 0),
           (170, 170, 170), (85, 85, 85), (85, 85, 255), (85, 255, 85), (85, 255, 255), (255, 85, 85),
           (255, 85, 255), (255, 255, 85), (255, 255, 255)]
FULL_BLOCK = 0xDB


def snap(*args, stdin=None):
    return subprocess.run([SNAP, *args], input=stdin, capture_output=True, timeout=60)


def picture(path):
    with Image.open(path) as im:
        return im.convert("RGB")


def cell_colours(im, column, row):
    """The set of colours in one 8x16 cell."""
    box = im.crop((column * 8, row * 16, column * 8 + 8, row * 16 + 16))
    return {colour for _, colour in box.getcolors(128)}


class SnapOfADoorTest(DoorTestCase):
    bbs_flags = ("--capture",)

    def snap_steady_screen(self, door, out):
        """Snaps the screen and answers the cells it showed, taken again until
        the screen did not change meanwhile (the status line counts minutes)."""
        for _ in range(5):
            before = door.request("screen")
            result = snap("--socket", door.sock_path, "-o", out)
            self.assertEqual(result.returncode, 0, result.stderr)
            if door.request("screen") == before:
                return before.split(" ")
        self.fail("the screen never held still")

    def test_menu_picture_from_the_socket_has_every_cell_in_its_colours(self):
        door = self.start()
        door.wait_for("Choice:")
        out = os.path.join(self.bbs, "menu.png")
        _, cols, rows, _, _, hex_cells = self.snap_steady_screen(door, out)
        cols, rows, cells = int(cols), int(rows), bytes.fromhex(hex_cells)
        im = picture(out)
        self.assertEqual(im.size, (cols * 8, rows * 16))
        checked = set()
        for row in range(rows):
            for column in range(cols):
                char, attr = cells[(row * cols + column) * 2:(row * cols + column) * 2 + 2]
                if char == FULL_BLOCK:
                    expected = PALETTE[attr & 15]
                elif char == 0x20:
                    expected = PALETTE[attr >> 4 & 7]
                else:
                    continue
                self.assertEqual(cell_colours(im, column, row), {expected}, (column, row, hex(attr)))
                checked.add((char, attr))
        # The status line's white on blue, the logo's blues and cyans, the black window.
        self.assertTrue({(0x20, 0x1F), (FULL_BLOCK, 0x0B), (FULL_BLOCK, 0x09), (0x20, 0x07)} <= checked, checked)
        door.text("2")
        self.assertEqual(door.wait_exit(), 0)

    def test_capture_file_draws_as_the_caller_saw_the_door_window(self):
        door = self.start()
        door.wait_for("Choice:")
        door.text("c")
        door.wait_for("Space to Resume")
        local = os.path.join(self.bbs, "local.png")
        self.snap_steady_screen(door, local)
        door.key("Alt-X")
        self.assertEqual(door.wait_exit(), 0)
        captured = os.path.join(self.bbs, "captured.png")
        result = snap("--ansi", os.path.join(self.bbs, "SXCAP1.CAP"), "-o", captured)
        self.assertEqual(result.returncode, 0, result.stderr)
        # The capture's last screen (after its last clear) is the credits; the
        # local screen shows the same below its two status rows.
        got, shown = picture(captured), picture(local)
        self.assertEqual(got.width, 640)
        rows = got.height // 16
        self.assertGreater(rows, 20)
        self.assertEqual(got.tobytes(), shown.crop((0, 32, 640, 32 + rows * 16)).tobytes())


class SnapOfAnsiTest(unittest.TestCase):
    ANSI = (b"\x1b[0;1;33;44m\xdb \x1b[0;31mred\x1b[0;5;32;47m\xdb \x1b[0m\r\n"
            b"\x1b[2;10H\x1b[36m\xdb")

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="qs", dir="/tmp")

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def check(self, im):
        self.assertEqual(im.size, (640, 32))
        for (column, row), colour in (((0, 0), 14), ((1, 0), 1), ((5, 0), 2), ((6, 0), 7),
                                      ((9, 1), 3), ((10, 1), 0), ((79, 0), 0)):
            self.assertEqual(cell_colours(im, column, row), {PALETTE[colour]}, (column, row))
        self.assertEqual(cell_colours(im, 2, 0), {PALETTE[4], PALETTE[0]})  # "r" in red on black

    def test_ansi_file_and_standard_input_draw_the_same_picture(self):
        source = os.path.join(self.dir, "art.ans")
        write(source, self.ANSI)
        out = os.path.join(self.dir, "art.png")
        result = snap("--ansi", source, "-o", out)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.check(picture(out))
        piped = snap("--ansi", "-", "-o", "-", stdin=self.ANSI)
        self.assertEqual(piped.returncode, 0, piped.stderr)
        with open(out, "rb") as f:
            self.assertEqual(piped.stdout, f.read())

    def test_columns_sets_where_text_wraps(self):
        result = snap("--ansi", "-", "-o", "-", "--columns", "40", stdin=b"x" * 100)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(Image.open(io.BytesIO(result.stdout)).size, (320, 48))

    def test_errors_and_exit_codes(self):
        ansi = os.path.join(self.dir, "a.ans")
        write(ansi, self.ANSI)
        empty = os.path.join(self.dir, "empty.ans")
        write(empty, b"")
        moves_only = os.path.join(self.dir, "moves.ans")
        write(moves_only, b"\x1b[0m\x1b[5B")
        far_down = os.path.join(self.dir, "far.ans")
        write(far_down, b"\x1b[200000B1")  # ten bytes asking for 2 GB
        stale = os.path.join(self.dir, "stale.sock")
        listener = socket.socket(socket.AF_UNIX)
        listener.bind(stale)
        listener.close()  # the file stays, nobody listens
        out = os.path.join(self.dir, "out.png")
        cases = [
            ((), 2, "give one of --node, --socket and --ansi"),
            (("--ansi", ansi), 2, "give -o OUT.png"),
            (("--ansi", ansi, "--socket", stale, "-o", out), 2, "give one of"),
            (("--ansi", ansi, "-o", out, "--columns", "0"), 2, "--columns takes a number"),
            (("--ansi", ansi, "-o", out, "--columns", "8x"), 2, "--columns takes a number"),
            (("--ansi", ansi, "-o"), 2, "-o needs a value"),
            (("--frobnicate",), 2, "unknown option '--frobnicate'"),
            (("--ansi", os.path.join(self.dir, "missing.ans"), "-o", out), 1, "No such file or directory"),
            (("--ansi", self.dir, "-o", out), 1, "Is a directory"),
            (("--ansi", empty, "-o", out), 1, "nothing to draw"),
            (("--ansi", moves_only, "-o", out), 1, "nothing to draw"),
            (("--ansi", far_down, "-o", out), 1, "80 columns by 200001 rows, more than 200000 cells"),
            (("--socket", stale, "-o", out), 1, "Connection refused"),
            (("--socket", os.path.join(self.dir, "none.sock"), "-o", out), 1, "No such file or directory"),
            (("--socket", ansi, "-o", out), 1, "Connection refused"),
            (("--ansi", ansi, "-o", os.path.join(self.dir, "no", "out.png")), 1, "No such file or directory"),
        ]
        for args, code, message in cases:
            with self.subTest(args=args):
                result = snap(*args)
                self.assertEqual(result.returncode, code, result.stderr)
                self.assertIn(message, result.stderr.decode())
        self.assertFalse(os.path.exists(out))

    def test_help_and_version(self):
        result = snap("--help")
        self.assertEqual(result.returncode, 0)
        self.assertIn(b"usage: quorla-snap", result.stdout)
        result = snap("--version")
        self.assertEqual(result.returncode, 0)
        self.assertRegex(result.stdout.decode(), r"^quorla-snap \d+\.\d+\n$")


if __name__ == "__main__":
    unittest.main()

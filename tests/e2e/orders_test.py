"""quorla-orders reading message areas that real doors file into: the list,
the JSON and mbox exports, two doors filing at once, and --follow."""
import email
import email.policy
import json
import mailbox
import os
import select
import subprocess
import time
import unittest

from doorlib import BUILD, DoorTestCase, door_info, order, order_until_save, remake_bbs, save_order

ORDERS = os.path.join(BUILD, "quorla-orders")


def orders(*args):
    return subprocess.run([ORDERS, *args], capture_output=True, timeout=30)


def area_state(area):
    """Every file of the area with its bytes, to show nothing was changed."""
    state = {}
    for name in sorted(os.listdir(area)):
        with open(os.path.join(area, name), "rb") as f:
            state[name] = f.read()
    return state


class OrdersTest(DoorTestCase):
    def setUp(self):
        super().setUp()
        self.area = os.path.join(self.bbs, "MSGS")

    def test_list_and_exports_of_orders_filed_by_a_door(self):
        door = self.start()
        order(door, "2", ["A lighthouse at night", "with @X0Eyellow@X07 light, caf\u00e9", "From the shore"])
        order(door, "6", ["Our BBS logo"])
        door.key("Alt-X")
        self.assertEqual(door.wait_exit(), 0)
        before = area_state(self.area)

        listed = orders(self.area, "list")
        self.assertEqual(listed.returncode, 0)
        self.assertEqual(listed.stderr, b"")
        rows = listed.stdout.decode("utf-8").splitlines()
        self.assertEqual(len(rows), 7)
        self.assertTrue(rows[0].startswith("Number  Date"))
        info = door_info(self.bbs)
        date, hour = info["DateText"], info["TimeText"]
        self.assertEqual(rows[1].split(None, 4)[:4], ["1", date, hour, "Quillon"])
        self.assertTrue(rows[1].endswith("ASCII Request   A lighthouse at night"))
        self.assertEqual([r.split()[3] for r in rows[2:]], ["Tessarin", "Quillon", "Marrow", "Vexel", "Dask"])

        exported = orders(self.area, "export", "--json")
        self.assertEqual(exported.returncode, 0)
        records = [json.loads(line) for line in exported.stdout.decode("utf-8").splitlines()]
        self.assertEqual([r["number"] for r in records], [1, 2, 3, 4, 5, 6])
        first = records[0]
        self.assertEqual((first["to"], first["from"], first["subject"], first["date"], first["time"]),
                         ("Quillon", "Demo Caller", "ASCII Request", date, hour))
        self.assertEqual(first["lines"][0], "Tessarin by Halvek/ZUNT!")
        self.assertEqual(first["lines"][5:8],
                         ["A lighthouse at night", "with yellow light, caf\u00e9", "From the shore"])
        self.assertEqual(len(first["lines"]), 12)

        chosen = orders(self.area, "export", "--mbox", "1", "4")
        self.assertEqual(chosen.returncode, 0)
        path = os.path.join(self.bbs, "orders.mbox")
        with open(path, "wb") as f:
            f.write(chosen.stdout)
        box = mailbox.mbox(path, factory=lambda f: email.message_from_binary_file(f, policy=email.policy.default))
        messages = list(box)
        box.close()
        self.assertEqual([m["To"].addresses[0].display_name for m in messages], ["Quillon", "Marrow"])
        self.assertEqual(messages[0]["From"].addresses[0].display_name, "Demo Caller")
        self.assertEqual(messages[0]["Subject"], "ASCII Request")
        self.assertEqual(messages[0]["Date"].datetime.strftime("%m/%d/%y %H:%M"), date + " " + hour)
        body = messages[0].get_content()
        self.assertIn("with yellow light, caf\u00e9\n>From the shore\n", body)

        shown = orders(self.area, "show", "1", "--color=always").stdout.decode("utf-8")
        self.assertIn("To:      Quillon\n", shown)
        self.assertIn("with \x1b[0;93myellow\x1b[0m light", shown)
        piped = orders(self.area, "show", "1").stdout.decode("utf-8")  # auto: no terminal, no colours
        self.assertIn("\nwith yellow light, caf\u00e9\n", piped)
        self.assertNotIn("\x1b", piped)
        self.assertEqual(area_state(self.area), before)

    def test_two_doors_filing_at_once_into_one_area(self):
        remake_bbs(self.bbs, "--node", "2", "--user", "Second Caller")
        first = self.start()
        second = self.start(args=("2",), socket_path=os.path.join(self.bbs, "node2.sock"))
        order_until_save(first, "6", ["From node one"])
        order_until_save(second, "6", ["From node two"])
        first.text("Y")
        second.text("Y")
        for door in (first, second):
            door.wait_for("Message(s) Saved!")
            door.key("Space")
            door.key("Alt-X")
            self.assertEqual(door.wait_exit(), 0)

        exported = orders(self.area, "export", "--json")
        self.assertEqual(exported.returncode, 0)
        self.assertEqual(exported.stderr, b"")
        records = [json.loads(line) for line in exported.stdout.decode("utf-8").splitlines()]
        self.assertEqual([r["number"] for r in records], list(range(1, 11)))
        by_caller = {}
        for r in records:
            by_caller.setdefault(r["from"], []).append((r["to"], r["lines"][5]))
        artists = ["Tessarin", "Quillon", "Marrow", "Vexel", "Dask"]
        self.assertEqual(by_caller["Demo Caller"], [(a, "From node one") for a in artists])
        self.assertEqual(by_caller["Second Caller"], [(a, "From node two") for a in artists])

    def test_follow_prints_an_order_filed_after_it_started(self):
        door = self.start()
        order(door, "1", ["The first one"])
        follower = subprocess.Popen([ORDERS, self.area, "export", "--json", "--follow"],
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        try:
            lines = LineReader(follower)
            self.assertEqual(json.loads(lines.next())["lines"][5], "The first one")
            self.assertTrue(wait_until(lambda: process_state(follower.pid) == "S"))
            order(door, "3", ["Filed while it follows"])
            later = json.loads(lines.next())
            self.assertEqual((later["number"], later["to"], later["lines"][5]),
                             (2, "Marrow", "Filed while it follows"))
            self.assertTrue(wait_until(lambda: process_state(follower.pid) == "S"))  # back to waiting
        finally:
            follower.kill()
            follower.communicate()
        door.key("Alt-X")
        self.assertEqual(door.wait_exit(), 0)

    def test_damaged_area_and_bad_use(self):
        os.makedirs(self.area, exist_ok=True)
        with open(os.path.join(self.area, "00000004.msg"), "wb") as f:
            f.write(b"a text without its header\r\n")
        with open(os.path.join(self.area, "HEADERS.DAT"), "wb") as f:
            f.write(b"\x04Dask" + bytes(61))  # a torn record
        listed = orders(self.area, "list")
        self.assertEqual(listed.returncode, 0)
        self.assertEqual(listed.stderr.decode().splitlines(), [
            "quorla-orders: warning: HEADERS.DAT record 1 is torn: only 66 of its 150 bytes are there",
            "quorla-orders: warning: order 1: 00000001.msg has no text",
            "quorla-orders: warning: order 4: 00000004.msg has no header",
        ])
        self.assertEqual([r.split()[:2] for r in listed.stdout.decode().splitlines()[1:]], [["1", "Dask"], ["4"]])
        missing = orders(os.path.join(self.bbs, "nowhere"), "list")
        self.assertEqual(missing.returncode, 1)
        self.assertIn(b"cannot read the message area", missing.stderr)
        for args in ([], [self.area], [self.area, "sort"], [self.area, "export"], [self.area, "show", "x"],
                     [self.area, "list", "--color=sometimes"], [self.area, "show", "--follow"]):
            with self.subTest(args=args):
                self.assertEqual(orders(*args).returncode, 2)
        helped = orders("--help")
        self.assertEqual(helped.returncode, 0)
        self.assertIn(b"export --mbox", helped.stdout)
        self.assertEqual(orders("--version").stdout, b"quorla-orders 1.1\n")


class LineReader:
    """Lines of a process's standard output, each awaited with a deadline."""

    def __init__(self, proc):
        self.proc = proc
        self.buffer = b""

    def next(self, timeout=20):
        deadline = time.monotonic() + timeout
        while b"\n" not in self.buffer:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.proc.stdout], [], [], left)[0]:
                raise AssertionError("no line came; stderr: %r" % self.proc.stderr.read1(65536))
            chunk = os.read(self.proc.stdout.fileno(), 65536)
            if not chunk:
                raise AssertionError("the output ended; stderr: %r" % self.proc.stderr.read())
            self.buffer += chunk
        line, self.buffer = self.buffer.split(b"\n", 1)
        return line.decode("utf-8")


def process_state(pid):
    with open("/proc/%d/stat" % pid) as f:
        return f.read().rsplit(")", 1)[1].split()[0]


def wait_until(condition, timeout=10):
    deadline = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.02)
    return True


if __name__ == "__main__":
    unittest.main()

"""A door server past one machine (clusterlib): three quorla-serve hosts
behind HAProxy, their node directory and message area on one GlusterFS
replica-3 volume. Callers file orders through the balancer in three rounds:
all hosts up; one door host killed mid-order; one storage node cut off for
longer than the area's lock wait. After each, quorla-orders reads the area:
every order a caller saw saved is there once, every order a door told its
caller it kept is in that host's unfiled orders, no number is taken twice
and nothing is torn. Skips where the machine has no namespaces, no
/dev/fuse or not the packages."""
import json
import os
import re
import shutil
import subprocess
import tempfile
import threading
import time
import unittest

import clusterlib
from doorlib import BUILD

SYSOP = os.path.join(BUILD, "quorla-sysop")

CALLERS = 50        # per caller host and round: 2 x 50
PAUSE = 0.4         # seconds between the lines a caller types, so that orders are in flight
SPREAD = 3          # seconds over which a round's callers arrive
LOCK_WAIT = 5       # the area's lock wait, where the door has it as a setting (10 s before)
TAG = re.compile(r"[a-z]+\d-\d+")


def serve_help():
    return subprocess.run([os.path.join(BUILD, "quorla-serve"), "--help"], capture_output=True, text=True).stdout


def proxy_option():
    """The server's option that trusts the balancer's PROXY header, when it has one."""
    match = re.search(r"^\s*(--proxy\S*)\s+HOST", serve_help(), re.M)
    return match.group(1) if match else None


def door_takes_setting(line):
    """Whether `quorla --check` takes the settings line (the door has its key)."""
    bbs = tempfile.mkdtemp(prefix="qck", dir="/tmp")
    try:
        subprocess.run([os.path.join(BUILD, "quorla-make-bbs"), bbs], check=True, capture_output=True)
        conf = os.path.join(bbs, "quorla.conf")
        with open(conf, "a") as f:
            f.write(line + "\n")
        done = subprocess.run([os.path.join(BUILD, "quorla"), "--check", "--config", conf], capture_output=True,
                              text=True)
        return "unknown key" not in done.stdout + done.stderr
    finally:
        shutil.rmtree(bbs, ignore_errors=True)


def unserved(results):
    """The callers whose order was neither saved nor kept with the caller
    told (a door that cannot have the area within the lock wait keeps it:
    on a loaded machine some do)."""
    return [r for r in results if r["outcome"] not in ("saved", "told")]


def tag_of(order):
    """The caller's tag, the first line it typed."""
    return next((line.strip() for line in order["lines"] if TAG.fullmatch(line.strip())), None)


@unittest.skipIf(clusterlib.missing_reason(), clusterlib.missing_reason())
class ClusterTest(unittest.TestCase):
    def setUp(self):
        self.proxy = proxy_option()
        serve_args = [self.proxy, clusterlib.NET + "30"] if self.proxy else []
        # The area's lock wait, where the door has it as a setting.
        lock_line = "lock_wait_seconds = %d" % LOCK_WAIT
        conf = [lock_line] if door_takes_setting(lock_line) else []
        lock_wait = LOCK_WAIT if conf else 10
        # A storage node cut off stalls every write for the volume's ping
        # time-out: here longer than the lock wait, so that doors run out of
        # it, and the node stays cut off longer still.
        self.cut_seconds = lock_wait + 10
        self.cluster = clusterlib.Cluster(BUILD, serve_args=serve_args, conf_extra=conf, ping_timeout=lock_wait + 5)
        self.addCleanup(self.cluster.end)
        self.saved, self.told, self.results = set(), set(), []

    def round(self, tag, pause=PAUSE, start_after=(0, 0), during=None):
        c = self.cluster
        procs = [c.call(host, CALLERS, "%s%d" % (tag, i), pause, start_after[i], spread=SPREAD)
                 for i, host in enumerate(c.callers)]
        if during:
            during()
        results = [r for p in procs for r in c.results(p)]
        self.results += results
        self.saved |= {r["tag"] for r in results if r["outcome"] == "saved"}
        self.told |= {r["tag"] for r in results if r["outcome"] == "told"}
        return results

    def check_area(self, when):
        """Every saved order once, every kept one kept, no number twice, nothing torn."""
        orders, warnings = self.cluster.orders()
        self.assertEqual(warnings, "", "quorla-orders warned %s" % when)
        numbers = [o["number"] for o in orders]
        self.assertEqual(len(numbers), len(set(numbers)), "a number filed twice %s" % when)
        tags = [tag_of(o) for o in orders]
        twice = {t for t in tags if tags.count(t) > 1}
        self.assertEqual(twice, set(), "orders filed twice %s" % when)
        self.assertEqual(self.saved - set(tags), set(), "saved orders missing from the area %s" % when)
        kept = {tag_of(o) for h in self.cluster.doors for o in self.cluster.unfiled(h)}
        self.assertEqual(self.told - kept - set(tags), set(), "orders the callers were told were kept, lost %s" % when)
        return orders

    def listing(self, host):
        done = host.run(SYSOP, "--list", "--json", "--config", host.conf, check=False)
        return json.loads(done.stdout) if done.returncode == 0 else None

    def test_orders_survive_a_door_host_and_a_storage_node_going(self):
        c = self.cluster
        door1, door2, door3 = c.doors

        # All hosts up: node numbers are shared, and every host's doors are listed on each.
        seen = []
        stop = threading.Event()

        def watch():
            while not stop.wait(0.3):
                seen.append(self.listing(door1))
        watcher = threading.Thread(target=watch)

        def during():
            watcher.start()
        try:
            first = self.round("one", during=during)
        finally:
            stop.set()
            watcher.join()
        self.assertEqual(unserved(first), [], "callers not served with all hosts up")
        self.assertTrue(all(s is not None for s in seen), "quorla-sysop --list failed")
        for listed in seen:
            nodes = [n["node"] for n in listed]
            self.assertEqual(len(nodes), len(set(nodes)), "one node number on two hosts: %s" % listed)
        hosts = {n["host"] for listed in seen for n in listed}
        self.assertEqual(hosts, {"door1", "door2", "door3"}, "hosts listed on door1")
        orders = self.check_area("with all hosts up")
        # Nothing else in the area: a kept order is not filed as well.
        self.assertEqual(len(orders), sum(r["outcome"] == "saved" for r in first))
        for host in c.doors:
            with open(host.log) as f:
                log = f.read()
            self.assertRegex(log, r"node \d+@%s door started for one" % host.name)
            with self.subTest("the log names the caller, not the balancer"):
                if not self.proxy:
                    self.skipTest("quorla-serve has no option to trust the balancer's PROXY header")
                self.assertRegex(log, r"caller one\d-\d+ from 10\.250\.0\.4[12]:")

        # One door host killed mid-order: only its callers are dropped.
        def kill_door2():
            clusterlib.wait_until(lambda: clusterlib.read_text(door2.log).count("door started for two") >= 3,
                                  "callers on door2", 60, 0.05)
            time.sleep(PAUSE)
            door2.kill()
        second = self.round("two", during=kill_door2)
        dropped = unserved(second)
        self.assertTrue(dropped, "killing door2 dropped no caller")
        self.assertTrue(all(r["outcome"] == "dropped" for r in dropped), dropped)
        self.check_area("after a door host was killed")

        # The next callers all reach a live host.
        third = self.round("three", pause=0.05)
        self.assertEqual(unserved(third), [], "callers sent to the dead host")

        # A storage node cut off for longer than the lock wait while callers
        # are typing their orders: each order filed, or kept and the caller told.
        gluster3 = c.storage[2]

        def cut():
            clusterlib.wait_until(lambda: sum(clusterlib.read_text(h.log).count("door started for four")
                                              for h in (door1, door3)) >= CALLERS, "callers in their doors", 60, 0.05)
            c.cut_off(gluster3)
            time.sleep(self.cut_seconds)
            c.reconnect(gluster3)
        cutter = threading.Thread(target=cut)
        cutter.start()
        try:
            fourth = self.round("four", pause=1.0)
        finally:
            cutter.join()
        self.assertEqual(unserved(fourth), [],
                         "callers dropped while a storage node was cut off")
        self.check_area("with a storage node cut off")
        healed = c.heal()
        self.check_area("after the volume healed" if healed else "with the volume still healing")
        for host in (door1, door3):
            self.assertIsNone(host.server.poll(), "quorla-serve on %s ended" % host.name)
            with open(host.log) as f:
                halted = [line for line in f if "door ended for four" in line and "exit status 2" in line]
            self.assertEqual(halted, [], "doors halted on %s" % host.name)


if __name__ == "__main__":
    unittest.main()

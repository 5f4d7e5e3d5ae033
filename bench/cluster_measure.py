#!/usr/bin/env python3
"""The door server past one machine beside one host on its local disk, in
one run: orders filed per second and the name prompt's latency with
2 x CALLERS callers at once, each filing one order, through HAProxy to three
quorla-serve hosts on one GlusterFS replica-3 volume (the test's set-up,
tests/e2e/clusterlib.py, in network namespaces of its own), and straight to
one quorla-serve host whose area is on its local disk. The two take turns,
ROUNDS rounds each; the medians are printed. Needs root, /dev/fuse and
glusterfs-server, glusterfs-client, haproxy and nftables; not part of the
test suite. docs/performance.md has the figures.

Usage: cluster_measure.py BUILD_DIR [--callers N] [--rounds N]"""
import os
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import clusterlib  # noqa: E402
from report import Crash, run  # noqa: E402

BUILD = os.path.abspath(sys.argv[1])
CALLERS = int(sys.argv[sys.argv.index("--callers") + 1]) if "--callers" in sys.argv else 50
ROUNDS = int(sys.argv[sys.argv.index("--rounds") + 1]) if "--rounds" in sys.argv else 3


def one_round(cluster, tag, to):
    """Orders per second and the prompt's median and 95th percentile (ms)."""
    started = time.monotonic()
    procs = [cluster.call(host, CALLERS, "%s%d" % (tag, i), 0.0, 0.0, to) for i, host in enumerate(cluster.callers)]
    results = [r for p in procs for r in cluster.results(p)]
    seconds = time.monotonic() - started
    failed = [r for r in results if r["outcome"] != "saved"]
    if failed:
        raise Crash("%d callers did not file their order, e.g. %s" % (len(failed), failed[0]))
    prompts = sorted(r["prompt_seconds"] * 1000 for r in results)
    return len(results) / seconds, statistics.median(prompts), prompts[int(len(prompts) * 0.95) - 1]


def main():
    reason = clusterlib.missing_reason()
    if reason:
        raise Crash("cannot build the cluster: " + reason)
    # HAProxy sends the PROXY header, as the guide has it.
    cluster = clusterlib.Cluster(BUILD, solo=True, nodes=255, serve_args=["--proxy-from", clusterlib.NET + "30"])
    try:
        figures = {"cluster": [], "solo": []}
        for n in range(ROUNDS):
            figures["cluster"].append(one_round(cluster, "c%d-" % n, None))
            figures["solo"].append(one_round(cluster, "s%d-" % n, cluster.solo))
        names = ("orders filed per second", "name prompt, median (ms)", "name prompt, 95th percentile (ms)")
        print("%d callers at once, each filing one order; medians of %d rounds" % (2 * CALLERS, ROUNDS))
        print("%-34s  %22s  %18s  %8s" % ("figure", "3 hosts, HAProxy, Gluster", "1 host, local disk", "ratio"))
        for i, name in enumerate(names):
            spread = statistics.median(f[i] for f in figures["cluster"])
            solo = statistics.median(f[i] for f in figures["solo"])
            print("%-34s  %22.1f  %18.1f  %7.2fx" % (name, spread, solo, spread / solo if solo else 0))
    finally:
        cluster.end()


run(main)

"""What the bench's measuring scripts share: the failure that stops a run,
the end of the programs measured, the table of figures beside the
native program's, with their ratio, and the caller who types at the order
text prompt."""
import os
import statistics
import subprocess
import sys
import time


def children(pid):
    """The processes the process started that have not ended."""
    try:
        with open("/proc/%d/task/%d/children" % (pid, pid)) as f:
            return [int(x) for x in f.read().split()]
    except (FileNotFoundError, ProcessLookupError):
        return []


def descendants(pid):
    """Every process under the process, its children's children too."""
    found, todo = [], [pid]
    while todo:
        kids = children(todo.pop())
        found += kids
        todo += kids
    return found


def cpu_seconds(pid):
    """User and system seconds of a process and of the children it has
    reaped; 0 once it has ended."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
    except (FileNotFoundError, ProcessLookupError):
        return 0
    return sum(int(x) for x in fields[11:15]) / os.sysconf("SC_CLK_TCK")


def tree_cpu_seconds(pid):
    """The CPU of the process and of every process under it, each with the
    children it has reaped (quorla-serve's waiting door reaps its doors, the
    SSH front its callers' processes, sshd's sessions theirs)."""
    return sum(cpu_seconds(p) for p in [pid, *descendants(pid)])


def pss_kib(pid):
    """The process's proportional set size, 0 once it has ended."""
    try:
        with open("/proc/%d/smaps_rollup" % pid) as f:
            return next(int(line.split()[1]) for line in f if line.startswith("Pss:"))
    except (FileNotFoundError, ProcessLookupError, StopIteration):
        return 0


class Crash(Exception):
    """A program under measure ended or answered wrongly: the run stops."""


def wait_for(condition, what, timeout=60):
    """Asks the condition every 50 ms until it holds; a Crash after `timeout` s."""
    deadline = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > deadline:
            raise Crash("timed out waiting for " + what)
        time.sleep(0.05)


def end_programs(procs, timeout):
    """Asks every program still running to end, then kills what has not
    ended within `timeout` seconds."""
    for p in procs:
        if p.poll() is None:
            p.terminate()
    for p in procs:
        try:
            p.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            p.kill()
            p.wait()


# From the main menu to the order text prompt: each key sent and the texts
# to wait for after it.
TO_ORDER_TEXT = [(None, [b"Choice"]), (b"1", [b"mainmenu", b":"]), (b"1\r", [b"/", b":"]),
                 (b"y", [b"Blank Exits.", b": "])]


def to_order_text(send, until):
    """Takes a caller whose door is drawing its main menu to the order text
    prompt; `send(bytes)` types, `until(bytes)` waits for a text."""
    for key, texts in TO_ORDER_TEXT:
        if key:
            send(key)
        for text in texts:
            until(text)


def typed_echo(send, until, keys, gap=0.0):
    """`keys` keys typed one at a time, alternately a letter and a
    backspace, each `gap` seconds after the echo of the one before (a
    typist's pause lets the door, and the processor, go idle between keys);
    answers p50 and p99 of key to echo, in microseconds."""
    times = []
    for i in range(keys):
        key = b"a" if i % 2 == 0 else b"\x08"
        if gap:
            time.sleep(gap)
        t0 = time.perf_counter_ns()
        send(key)
        until(key)
        times.append((time.perf_counter_ns() - t0) / 1000)
    times.sort()
    return statistics.median(times), times[int(len(times) * 0.99) - 1]


class Table:
    def __init__(self, heading):
        self.heading = heading
        self.rows = []

    def row(self, name, door, native, fmt):
        ratio = "-" if native is None or door is None or native == 0 else "%.2fx" % (door / native)
        self.rows.append((name, fmt % door if door is not None else "-",
                          fmt % native if native is not None else "-", ratio))

    def print(self):
        width = max(len(r[0]) for r in self.rows)
        print("%-*s  %12s  %12s  %8s" % (width, self.heading, "door", "native", "ratio"))
        for r in self.rows:
            print("%-*s  %12s  %12s  %8s" % (width, *r))


def run(main):
    """Runs the script's main; a Crash ends it with its reason and status 1."""
    try:
        main()
    except Crash as e:
        print("bench: %s" % e, file=sys.stderr)
        sys.exit(1)

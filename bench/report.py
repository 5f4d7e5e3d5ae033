"""What the bench's measuring scripts share: the failure that stops a run,
the end of the programs measured, and the table of figures beside the
native program's, with their ratio."""
import subprocess
import sys


class Crash(Exception):
    """A program under measure ended or answered wrongly: the run stops."""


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

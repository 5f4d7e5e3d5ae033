"""A door server past one machine, built on this one: hosts in network
namespaces of their own on one bridge of their own (addresses only inside
them; each host its own network, mount, UTS and process namespace, so that
killing a host's first process ends all of it), three GlusterFS storage nodes holding a replica-3 volume, door hosts
each with the volume's FUSE mount and a quorla-serve, HAProxy in tcp mode in
front, and caller hosts. Nothing is made in the machine's own network
namespace: each host is a process holding its namespaces (`unshare`), the
bridge lives in a switch host of its own, and every command runs in a host
through `nsenter`. Used by cluster_test.py and bench/cluster_measure.py."""
import ctypes
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

NET = "10.250.0."  # inside the namespaces only
VOLUME = "qv"
TELNET_PORT = 2323
# The volume's caching translators: each would serve a size or a name from
# before another host's write.
CACHES_OFF = ["performance.stat-prefetch", "performance.write-behind", "performance.open-behind",
              "performance.quick-read", "performance.read-ahead", "performance.io-cache",
              "performance.readdir-ahead"]
MOUNT_TIMEOUTS = ["--attribute-timeout=0", "--entry-timeout=0", "--negative-timeout=0"]
GLUSTER_STATE = ("/var/lib/glusterd", "/run", "/var/log/glusterfs")
PROGRAMS = ("unshare", "nsenter", "ip", "glusterd", "gluster", "glusterfs", "haproxy", "nft")
CALLER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "cluster_caller.py")


def end_with_the_test():
    """In the child before exec: killed when the test's process ends, so
    that a test killed by its time-out leaves no host behind."""
    ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG


def missing_reason():
    """Why this machine cannot build the cluster, or None."""
    if os.geteuid() != 0:
        return "needs root for network namespaces and FUSE mounts"
    if not os.path.exists("/dev/fuse"):
        return "no /dev/fuse"
    for program in PROGRAMS:
        if not shutil.which(program):
            return "%s is not installed (glusterfs-server, glusterfs-client, haproxy, nftables)" % program
    probe = subprocess.run(["unshare", "--net", "--mount", "--uts", "--pid", "--fork", "true"], capture_output=True,
                           text=True)
    if probe.returncode != 0:
        return "no network namespaces here: " + probe.stderr.strip()
    return None


def first_child(pid):
    try:
        with open("/proc/%d/task/%d/children" % (pid, pid)) as f:
            children = f.read().split()
    except FileNotFoundError:
        return None
    return int(children[0]) if children else None


def wait_until(condition, what, timeout=60, step=0.2):
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError("timed out after %ds waiting for %s" % (timeout, what))
        time.sleep(step)


class Host:
    """A process holding a network, mount, UTS and process namespace of its
    own: when its first process (`init`) ends, every process of the host
    ends with it, the storage's daemons too."""

    def __init__(self, cluster, name, address):
        self.cluster, self.name, self.address = cluster, name, address
        self.dir = os.path.join(cluster.dir, name)
        os.makedirs(self.dir)
        # Its own /proc too, where the host's processes find their own numbers.
        self.holder = subprocess.Popen(["unshare", "--net", "--mount", "--uts", "--pid", "--fork", "--kill-child",
                                        "--mount-proc", "--propagation", "private", "sleep", "infinity"],
                                       start_new_session=True, preexec_fn=end_with_the_test,
                                       stderr=subprocess.DEVNULL)
        self.init = wait_until(lambda: first_child(self.holder.pid), "the namespaces of " + name, 10, 0.01)
        self.procs = []
        self.run("hostname", name)
        self.run("ip", "link", "set", "lo", "up")

    def command(self, *argv):
        return ["nsenter", "-t", str(self.init), "-n", "-m", "-u", "-p", "--", *argv]

    def run(self, *argv, check=True, timeout=60, **kwargs):
        done = subprocess.run(self.command(*argv), capture_output=True, text=True, timeout=timeout, **kwargs)
        if check and done.returncode != 0:
            raise AssertionError("%s on %s: exit %d: %s%s" % (" ".join(argv), self.name, done.returncode,
                                                             done.stdout, done.stderr))
        return done

    def start(self, *argv, log=None, **kwargs):
        out = open(log or os.path.join(self.dir, os.path.basename(argv[0]) + ".out"), "ab")
        proc = subprocess.Popen(self.command(*argv), stdout=out, stderr=subprocess.STDOUT, start_new_session=True,
                                preexec_fn=end_with_the_test, **kwargs)
        out.close()
        self.procs.append(proc)
        return proc

    def kill(self):
        """The host goes at once: its init is killed, and with it every
        process of the host."""
        try:
            os.kill(self.init, signal.SIGKILL)
        except ProcessLookupError:
            pass
        for proc in self.procs + [self.holder]:
            try:
                proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                pass

    def alive(self):
        return self.holder.poll() is None


class Cluster:
    """The whole set-up; end() takes all of it down, whatever was made."""

    def __init__(self, build, doors=3, callers=2, nodes=150, serve_args=(), conf_extra=(), ping_timeout=5,
                 solo=False):
        self.build = build
        self.dir = tempfile.mkdtemp(prefix="qcl", dir="/tmp")
        self.hosts = []
        self.storage, self.doors, self.callers = [], [], []
        self.nodes, self.serve_args, self.conf_extra = nodes, list(serve_args), list(conf_extra)
        self.ping_timeout = ping_timeout
        try:
            self.switch = self.host("switch", None)
            self.switch.run("ip", "link", "add", "br0", "type", "bridge")
            self.switch.run("ip", "link", "set", "br0", "up")
            self.storage = [self.host("gluster%d" % i, NET + str(10 + i)) for i in (1, 2, 3)]
            self.admin = self.host("admin", NET + "5")
            self.doors = [self.host("door%d" % i, NET + str(20 + i)) for i in range(1, doors + 1)]
            self.balancer = self.host("balancer", NET + "30")
            self.callers = [self.host("caller%d" % i, NET + str(40 + i)) for i in range(1, callers + 1)]
            # A door host of its own on its local disk, for the bench to set beside.
            self.solo = self.host("solo", NET + "50") if solo else None
            self.start_storage()
            for host in [self.admin] + self.doors:
                self.mount(host)
            self.make_area()
            for host in self.doors:
                self.start_server(host)
            if self.solo:
                self.start_server(self.solo)
            self.start_balancer()
        except BaseException:
            self.end()
            raise

    def host(self, name, address):
        host = Host(self, name, address)
        self.hosts.append(host)
        if address:
            index = len(self.hosts)
            # In the switch's network alone, where the host's init has its number.
            subprocess.run(["nsenter", "-t", str(self.switch.init), "-n", "ip", "link", "add", "p%d" % index, "type",
                            "veth", "peer", "name", "eth0", "netns", str(host.init)], check=True)
            self.switch.run("ip", "link", "set", "p%d" % index, "master", "br0", "up")
            host.run("ip", "addr", "add", address + "/24", "dev", "eth0")
            host.run("ip", "link", "set", "eth0", "up")
        return host

    # Storage: one glusterd per node, its state directories its own.
    def start_storage(self):
        for host in self.storage:
            for path in GLUSTER_STATE:
                own = os.path.join(host.dir, path.strip("/").replace("/", "-"))
                if path == "/var/lib/glusterd":
                    shutil.copytree(path, own, symlinks=True)
                else:
                    os.makedirs(own)
                host.run("mount", "--bind", own, path)
            os.makedirs(os.path.join(host.dir, "brick"))
            host.start("glusterd", "-N", "--log-file=" + os.path.join(host.dir, "glusterd.log"))
        first = self.storage[0]
        wait_until(lambda: first.run("gluster", "--mode=script", "pool", "list", check=False).returncode == 0,
                   "glusterd on " + first.name, 30)
        for host in self.storage[1:]:
            wait_until(lambda: host.run("gluster", "--mode=script", "pool", "list", check=False).returncode == 0,
                       "glusterd on " + host.name, 30)
            first.run("gluster", "--mode=script", "peer", "probe", host.address)
        wait_until(lambda: first.run("gluster", "--mode=script", "pool", "list").stdout.count("Connected") == 3,
                   "three storage peers", 60)
        bricks = ["%s:%s" % (h.address, os.path.join(h.dir, "brick")) for h in self.storage]
        wait_until(lambda: first.run("gluster", "--mode=script", "volume", "create", VOLUME, "replica", "3",
                                     *bricks, "force", check=False).returncode == 0, "the volume made", 60, 1)
        for option in CACHES_OFF:
            first.run("gluster", "--mode=script", "volume", "set", VOLUME, option, "off")
        # A storage node cut off stalls the mounts this long before they go on
        # with the other two (42 s by default).
        first.run("gluster", "--mode=script", "volume", "set", VOLUME, "network.ping-timeout", str(self.ping_timeout))
        first.run("gluster", "--mode=script", "volume", "start", VOLUME)

    def mount(self, host):
        host.mountpoint = os.path.join(host.dir, "mnt")
        os.makedirs(host.mountpoint)
        servers = ["--volfile-server=" + h.address for h in self.storage]
        host.start("glusterfs", "-N", *servers, "--volfile-id=" + VOLUME, *MOUNT_TIMEOUTS,
                   "--log-file=" + os.path.join(host.dir, "glusterfs.log"), host.mountpoint)
        wait_until(lambda: host.run("stat", "-f", "-c", "%T", host.mountpoint, check=False).stdout.strip()
                   == "fuseblk", "the volume mounted on " + host.name, 60)

    def on_volume(self, *parts):
        """A path on the volume as the admin host mounts it."""
        return os.path.join(self.admin.mountpoint, *parts)

    def make_area(self):
        for name in ("area", "nodes"):
            self.admin.run("mkdir", "-m", "0700", "-p", self.on_volume(name))

    def config_for(self, host):
        bbs = os.path.join(host.dir, "bbs")
        subprocess.run([os.path.join(self.build, "quorla-make-bbs"), bbs], check=True, capture_output=True)
        conf = os.path.join(bbs, "quorla.conf")
        shared = os.path.join(getattr(host, "mountpoint", bbs), "%s")
        if not hasattr(host, "mountpoint"):
            os.makedirs(shared % "area")
        lines = ["area = " + shared % "area", "node_directory = " + shared % "nodes",
                 "unfiled_directory = " + os.path.join(host.dir, "unfiled"),
                 "sysop_socket_directory = " + os.path.join(host.dir, "sockets"), "utf8 = no", *self.conf_extra]
        keys = {line.split("=")[0].strip() for line in lines}
        with open(conf) as f:
            kept = [line.rstrip("\n") for line in f if line.split("=")[0].strip() not in keys]
        with open(conf, "w") as f:
            f.write("\n".join(kept + lines) + "\n")
        return conf

    def start_server(self, host):
        host.conf = self.config_for(host)
        host.log = os.path.join(host.dir, "serve.log")
        host.server = host.start(os.path.join(self.build, "quorla-serve"), "--config", host.conf, "--public",
                                 "--listen", "0.0.0.0:%d" % TELNET_PORT, "--nodes", str(self.nodes),
                                 "--max-per-address", "200", "--log", host.log, *self.serve_args)
        wait_until(lambda: "telnet callers on" in read_text(host.log), "quorla-serve on " + host.name, 30)

    def start_balancer(self):
        proxy = " send-proxy-v2 check-send-proxy" if "--proxy" in " ".join(self.serve_args) else ""
        servers = "".join("    server %s %s:%d check inter 1s fall 1 rise 2%s\n"
                          % (h.name, h.address, TELNET_PORT, proxy) for h in self.doors)
        self.haproxy_cfg = os.path.join(self.balancer.dir, "haproxy.cfg")
        with open(self.haproxy_cfg, "w") as f:
            f.write(haproxy_block(self.balancer.address, TELNET_PORT, servers))
        self.balancer.start("haproxy", "-db", "-f", self.haproxy_cfg)
        wait_until(lambda: self.balancer.run("bash", "-c", "exec 3<>/dev/tcp/%s/%d" % (self.balancer.address,
                                                                                      TELNET_PORT),
                                             check=False).returncode == 0, "HAProxy listening", 20)

    def call(self, caller, count, tag, pause=0.0, start_after=0.0, to=None, spread=0.0):
        """Starts `count` callers on a caller host through HAProxy (or to the
        host `to`), each filing one order whose description names `tag`, the
        callers' starts spread over `spread` seconds; answers the process,
        whose standard output becomes one JSON object per caller."""
        out = os.path.join(caller.dir, "%s.json" % tag)
        with open(out, "wb") as results:
            address = (to or self.balancer).address
            proc = subprocess.Popen(caller.command(sys.executable, CALLER, address, str(TELNET_PORT), str(count), tag,
                                                   str(pause), str(start_after), str(spread)),
                                    stdout=results, stderr=subprocess.PIPE, start_new_session=True,
                                    preexec_fn=end_with_the_test)
        proc.results_path = out
        caller.procs.append(proc)
        return proc

    def results(self, proc, timeout=240):
        _, err = proc.communicate(timeout=timeout)
        if proc.returncode != 0:
            raise AssertionError("callers failed: %s" % err.decode(errors="replace"))
        with open(proc.results_path) as f:
            return [json.loads(line) for line in f if line.strip()]

    def orders(self, area=None):
        """The filed orders as quorla-orders exports them, and its warnings."""
        done = self.admin.run(os.path.join(self.build, "quorla-orders"), area or self.on_volume("area"), "export",
                              "--json", timeout=120)
        return [json.loads(line) for line in done.stdout.splitlines() if line.strip()], done.stderr

    def unfiled(self, host):
        directory = os.path.join(host.dir, "unfiled")
        if not os.path.isdir(directory) or not os.listdir(directory):
            return []
        done = subprocess.run([os.path.join(self.build, "quorla-orders"), "--unfiled", directory, "export", "--json"],
                              capture_output=True, text=True, timeout=60)
        return [json.loads(line) for line in done.stdout.splitlines() if line.strip()]

    def cut_off(self, host):
        """The host hears nothing and says nothing, but to itself."""
        host.run("nft", "-f", "-", input="table inet cut {\n"
                 " chain in { type filter hook input priority 0; policy drop; iif lo accept; }\n"
                 " chain out { type filter hook output priority 0; policy drop; oif lo accept; }\n}\n")

    def reconnect(self, host):
        host.run("nft", "delete", "table", "inet", "cut")

    def heal(self):
        """Heals the volume, asking again every 10 s: a heal asked for before
        every brick has its clients back does nothing until the next crawl."""
        first = self.storage[0]
        asked = [0.0]

        def healed():
            if time.monotonic() - asked[0] >= 10:
                first.run("gluster", "--mode=script", "volume", "heal", VOLUME, check=False)
                asked[0] = time.monotonic()
            info = first.run("gluster", "--mode=script", "volume", "heal", VOLUME, "info", check=False).stdout
            counts = [line.split(":")[1].strip() for line in info.splitlines() if line.startswith("Number of entries")]
            return len(counts) == 3 and all(c == "0" for c in counts)
        wait_until(healed, "the volume healed", 180, 1)

    def end(self):
        for host in reversed(self.hosts):
            if host in self.doors and host.alive():
                server = getattr(host, "server", None)
                if server and server.poll() is None:
                    server.send_signal(signal.SIGTERM)
                    try:
                        server.wait(timeout=15)
                    except subprocess.TimeoutExpired:
                        pass
        # Storage last, so the mounts end cleanly before their servers go.
        for host in [h for h in reversed(self.hosts) if h not in self.storage] + self.storage:
            host.kill()
        if os.environ.get("QUORLA_CLUSTER_KEEP"):  # the logs, for a look after a failure
            print("cluster left in", self.dir, file=sys.stderr)
        else:
            shutil.rmtree(self.dir, ignore_errors=True)


def read_text(path):
    try:
        with open(path, errors="replace") as f:
            return f.read()
    except FileNotFoundError:
        return ""


def haproxy_block(address, port, servers):
    """The balancer's settings, as the guide gives them."""
    return ("global\n    maxconn 4096\n"
            "defaults\n    mode tcp\n    timeout connect 5s\n    timeout client 1h\n    timeout server 1h\n"
            "frontend doors\n    bind %s:%d\n    default_backend quorla\n"
            "backend quorla\n    balance leastconn\n    option redispatch\n    retries 3\n%s"
            % (address, port, servers))

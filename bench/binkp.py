#!/usr/bin/env python3
"""The BinkP benchmark: sessions on 127.0.0.1 between binkd 1.1a and this program in each pairing,
one file of 500 MiB and 1,000 files of 1 KiB, each set in a session of its own. Our side is once
the transfer harness (kelvo-xfer) and once the real program `kelvo`, offscreen, through its TCP/IP
daemon (started as bench/daemon.py starts it): answering binkd's call, or calling from its
outbound on the first round of its polls thread.

    binkp.py BUILD_DIR [--quick] [--rounds N] [--mib M] [--files F] [--only big|small]
                       [--via xfer|daemon]

Pairings (sender -> receiver): binkd -> binkd, and for each of our two sides ours -> binkd,
binkd -> ours, ours -> ours; with the harness also ours -> ours with the DES-CBC link key and
binkd -> binkd with binkd's own CRYPT. Both sides send data blocks of 4096 bytes (binkd's
oblksize; ours grows its blocks to 4096).

Every pairing runs once a round and the rounds follow each other (default 5), so that a load that
comes and goes on the machine falls on every pairing alike; the table gives the medians. A pairing
whose rounds disagree by more than 2x in throughput runs its rounds again, which the output says.

Time: a session with a sender that is a process of its own (binkd -p, kelvo-xfer) is timed from
the start of the sender to its end, which comes only once the receiver has confirmed the last
file. The daemon calls by itself, so a session it sends is timed from the first sight of its
connection on the receiver's port to the last (/proc/net/tcp, sampled every 10 ms).

CPU: user plus system time of the whole process tree, per GB (10^9 bytes) moved, for each side
apart. binkd and kelvo-xfer run under GNU time, which counts every child waited for (binkd's
session children); the daemon runs on, so its CPU is the growth of the user, system and reaped
children's times in /proc/PID/stat over the session. The load average is printed with every
round. --quick is --mib 20 --files 200 --rounds 1, for a check that the driver works.
"""
import os
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import daemon as program  # noqa: E402  (the station of the daemon benchmark)

TIME = "/usr/bin/time"
BLOCK = 4096
SESSION_LIMIT = 900
PASSWORD = "secret"
# Ours and binkd: the answerer of binkd -> binkd and binkd wherever it faces us is node 1.
NODE_ONE, NODE_TWO = "2:5020/1", "2:5020/2"
SAMPLE_S = 0.01
# A pairing whose slowest round is this much slower than its fastest runs its rounds again.
SPREAD_LIMIT = 2.0
# With the big file a pairing may take at most this much longer than binkd -> binkd.
THROUGHPUT_SLACK = 1.2


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def binkd_program():
    found = program.binkd_program()
    if not found:
        sys.exit("binkd is not installed (Debian package binkd)")
    return found


class Timed:
    """A process under GNU time; cpu() once it has ended."""

    def __init__(self, argv, **kwargs):
        self.out = tempfile.NamedTemporaryFile("r")
        self.proc = subprocess.Popen([TIME, "-f", "%U %S %e", "-o", self.out.name] + argv,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, **kwargs)

    def wait(self, limit=SESSION_LIMIT):
        try:
            return self.proc.wait(timeout=limit)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
            return -1

    def stop(self, pid_file):
        # GNU time passes no signal on: binkd itself is ended by the pid it wrote. Its session
        # child must have been reaped first, or its CPU is missing from binkd's count.
        with open(pid_file) as f:
            pid = int(f.read().split()[0])
        program.wait_until(lambda: not program.child_pids(pid), 30, 0.02)
        os.kill(pid, signal.SIGTERM)
        return self.wait(30)

    def cpu(self):
        text = self.out.read().split()
        return float(text[-3]) + float(text[-2]) if len(text) >= 3 else float("nan")


def listening(port):
    """True once a socket listens on 127.0.0.1:port, seen without connecting to it: a connection
    would be the one session a --listen harness takes."""
    return program.listening(port)


def wait_listening(port, limit=10):
    if not program.wait_until(lambda: listening(port), limit, 0.02):
        sys.exit(f"nothing listens on {port}")


def established(port):
    want = f":{port:04X}"
    return any(fields[1].endswith(want) and fields[3] == "01" for fields in program.tcp_lines())


class SessionWatch(threading.Thread):
    """Watches the connections on a receiver's port and the CPU of the daemons taking part: the
    span from the first sight of a connection to the last, and each daemon's CPU over it (from the
    sample before the first sight)."""

    def __init__(self, port, pids):
        super().__init__(daemon=True)
        self.port, self.pids = port, pids
        self.first = self.last = None
        self.cpu_before = {}
        self.halt = threading.Event()

    def run(self):
        previous = {pid: program.cpu_seconds(pid, children=True) for pid in self.pids}
        while not self.halt.is_set():
            now = time.monotonic()
            if established(self.port):
                if self.first is None:
                    self.first = now
                    self.cpu_before = previous
                self.last = now
            elif self.first is not None:
                return
            previous = {pid: program.cpu_seconds(pid, children=True) for pid in self.pids}
            self.halt.wait(SAMPLE_S)

    def wait_done(self, limit):
        self.join(limit)
        self.halt.set()
        self.join()
        return self.first is not None and self.last is not None

    def seconds(self):
        return self.last - self.first + SAMPLE_S

    def cpu(self, pid):
        return program.cpu_seconds(pid, children=True) - self.cpu_before[pid]


def binkd_config(root, port, peer_port):
    for sub in ("outb", "inb", "inb-ns", "log"):
        os.makedirs(os.path.join(root, sub), exist_ok=True)
    cfg = os.path.join(root, "binkd.cfg")
    own, peer = (NODE_ONE, NODE_TWO) if root.endswith("a") else (NODE_TWO, NODE_ONE)
    with open(cfg, "w") as f:
        f.write(f"""domain fidonet {root}/outb 2
address {own}@fidonet
sysname "Bench"
location "Loopback"
sysop "Bench"
nodeinfo 115200,TCP,BINKP
log {root}/log/binkd.log
loglevel 4
conlog 0
oblksize {BLOCK}
iport {port}
oport {peer_port}
listen 127.0.0.1:{port}
inbound {root}/inb
inbound-nonsecure {root}/inb-ns
pid-file {root}/binkd.pid
node {peer}@fidonet 127.0.0.1:{peer_port} {PASSWORD}
""")
    return cfg


def flow(root, files, node):
    with open(os.path.join(root, "outb", f"139c000{node}.flo"), "w") as f:
        for path in files:
            f.write(path + "\n")


def xfer(build, role, port, args):
    transport = ["--connect", f"127.0.0.1:{port}"] if role == "caller" else ["--listen", f"127.0.0.1:{port}"]
    return [os.path.join(build, "tools", "xfer", "kelvo-xfer"), "binkp"] + transport + [
        "--password", PASSWORD, "--timeout", "60"] + args


def station(build, work, name, address, port, peer, peer_port=None, outbound=()):
    """Our program's home, with peer given the password (and an IP override when it is called),
    and outbound files to send it as crash mail."""
    host = f"127.0.0.1:{peer_port}" if peer_port else None
    home = program.Station(build, os.path.join(work, name), port, 1, 1, [(peer, host)], address=address)
    if outbound:
        node = int(peer.split("/")[1])
        with open(program.flow_name(home.path("Outbound"), node, "c"), "w", newline="") as f:
            for path in outbound:
                f.write(path + "\r\n")
    return home


class Pairing:
    def __init__(self, sender, receiver, via="xfer", variant="plain"):
        self.sender, self.receiver, self.via, self.variant = sender, receiver, via, variant

    def ours_in(self):
        return "ours" in (self.sender, self.receiver)

    def name(self):
        side = {"xfer": "harness", "daemon": "daemon"}[self.via] if self.ours_in() else ""
        extra = {"plain": "", "key": "DES-CBC", "crypt": "CRYPT"}[self.variant]
        note = ", ".join(t for t in (side, extra) if t)
        return f"{self.sender} -> {self.receiver}" + (f" ({note})" if note else "")


BASE = Pairing("binkd", "binkd")


def pairings(via):
    chosen = [BASE]
    for v in ("xfer", "daemon"):
        if via in (None, v):
            chosen += [Pairing("ours", "binkd", v), Pairing("binkd", "ours", v), Pairing("ours", "ours", v)]
    if via in (None, "xfer"):
        chosen += [Pairing("ours", "ours", "xfer", "key"), Pairing("binkd", "binkd", variant="crypt")]
    return chosen


def check_arrived(pairing, inbound, files, limit=30):
    want = sum(os.path.getsize(p) for p in files)

    def got():
        if not os.path.isdir(inbound):
            return 0
        return sum(os.path.getsize(os.path.join(inbound, n)) for n in os.listdir(inbound))

    # The daemon moves a file out of its temporary inbound once the session has ended with it.
    if not program.wait_until(lambda: got() == want, limit, 0.05):
        sys.exit(f"{pairing.name()}: {got()} of {want} bytes arrived")


def binkd_sender(binkd, work, pairing, files, port, own_port):
    root = os.path.join(work, "b" if pairing.receiver == "binkd" else "a")
    cfg = binkd_config(root, own_port, port)
    # Our node number as binkd's peer: 1 when binkd answers, 2 when we do.
    flow(root, files, 1 if pairing.receiver == "binkd" else 2)
    # -r: no CRYPT of binkd's own, unless that is what is measured.
    crypt = [] if pairing.variant == "crypt" else ["-r"]
    peer = NODE_ONE if pairing.receiver == "binkd" else NODE_TWO
    return Timed([binkd, "-p", "-q"] + crypt + ["-P", peer, cfg])


def harness_session(build, binkd, work, pairing, files):
    """binkd or kelvo-xfer on either side: (seconds, sender cpu, receiver cpu)."""
    a, b = os.path.join(work, "a"), os.path.join(work, "b")
    port_a, port_b = free_port(), free_port()
    key = ["--link-key", "0123456789abcdef"] if pairing.variant == "key" else []
    if pairing.receiver == "binkd":
        server = Timed([binkd, "-s", "-q", binkd_config(a, port_a, port_b)])
        port, own_port, inbound, log = port_a, port_b, os.path.join(a, "inb"), os.path.join(a, "log", "binkd.log")
    else:
        inbound, log = os.path.join(b, "in"), os.path.join(work, "receiver.log")
        os.makedirs(inbound)
        server = Timed(xfer(build, "answerer", port_b, ["--addr", NODE_TWO, "--remote", NODE_ONE,
                                                        "--recv", inbound, "--log", log] + key))
        port, own_port = port_b, port_a
    wait_listening(port)
    start = time.monotonic()
    if pairing.sender == "binkd":
        client = binkd_sender(binkd, work, pairing, files, port, own_port)
    else:
        remote, own = (NODE_ONE, NODE_TWO) if pairing.receiver == "binkd" else (NODE_TWO, NODE_ONE)
        sends = []
        for path in files:
            sends += ["--send", path]
        client = Timed(xfer(build, "caller", port, ["--addr", own, "--remote", remote] + key + sends))
    rc = client.wait()
    seconds = time.monotonic() - start
    if pairing.receiver == "binkd":
        server.stop(os.path.join(a, "binkd.pid"))
        if pairing.variant == "crypt" and "CRYPT" not in open(log, errors="replace").read():
            sys.exit("binkd did not run its CRYPT mode")
    elif server.wait(60) != 0:
        sys.exit(f"{pairing.name()}: the receiver failed:\n" + open(log, errors="replace").read())
    if rc != 0:
        sys.exit(f"{pairing.name()}: the sender failed ({rc})")
    check_arrived(pairing, inbound, files)
    return seconds, client.cpu(), server.cpu()


def daemon_session(build, binkd, work, pairing, files):
    """Our program's daemon on one side or both: (seconds, sender cpu, receiver cpu)."""
    port_a, port_b = free_port(), free_port()
    stations = []
    try:
        if pairing.sender == "binkd":
            # binkd (node 1) calls the daemon (node 2), as binkd -> binkd does.
            rx = station(build, work, "rx", NODE_TWO, port_b, NODE_ONE)
            stations.append(rx)
            pid = rx.start()
            cpu_before = program.cpu_seconds(pid, children=True)
            start = time.monotonic()
            client = binkd_sender(binkd, work, pairing, files, port_b, port_a)
            rc = client.wait()
            seconds = time.monotonic() - start
            if rc != 0:
                sys.exit(f"{pairing.name()}: binkd's call failed ({rc})")
            program.wait_until(lambda: not established(port_b), 30, SAMPLE_S)
            check_arrived(pairing, rx.path("SecureInbound"), files)
            return seconds, client.cpu(), program.cpu_seconds(pid, children=True) - cpu_before
        if pairing.receiver == "binkd":
            # The daemon (node 2) calls binkd (node 1) on the first round of its polls thread.
            a = os.path.join(work, "a")
            server = Timed([binkd, "-s", "-q", binkd_config(a, port_a, port_b)])
            wait_listening(port_a)
            tx = station(build, work, "tx", NODE_TWO, port_b, NODE_ONE, port_a, files)
            stations.append(tx)
            receivers, inbound, rx_port = [], os.path.join(a, "inb"), port_a
        else:
            rx = station(build, work, "rx", NODE_TWO, port_b, NODE_ONE)
            stations.append(rx)
            receivers, inbound, rx_port = [rx.start()], rx.path("SecureInbound"), port_b
            tx = station(build, work, "tx", NODE_ONE, port_a, NODE_TWO, port_b, files)
            stations.append(tx)
        tx_pid = tx.start()
        watch = SessionWatch(rx_port, [tx_pid] + receivers)
        watch.start()
        if not watch.wait_done(SESSION_LIMIT):
            sys.exit(f"{pairing.name()}: the daemon did not call:\n" + tx.log("polls.log"))
        check_arrived(pairing, inbound, files)
        tx_cpu = watch.cpu(tx_pid)
        if receivers:
            return watch.seconds(), tx_cpu, watch.cpu(receivers[0])
        server.stop(os.path.join(a, "binkd.pid"))
        return watch.seconds(), tx_cpu, server.cpu()
    finally:
        for home in stations:
            if home.proc:
                for note in home.stop():
                    print(f"  {pairing.name()}: {note}", flush=True)


def session(build, binkd, work, pairing, files):
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    run = daemon_session if pairing.via == "daemon" and pairing.ours_in() else harness_session
    figures = run(build, binkd, work, pairing, files)
    shutil.rmtree(work, ignore_errors=True)
    return figures


def make_data(top, big_mib, small_count):
    data = os.path.join(top, "data")
    small_dir = os.path.join(data, "small")
    os.makedirs(small_dir)
    big = os.path.join(data, "big.bin")
    with open(big, "wb") as f:
        for _ in range(big_mib):
            f.write(os.urandom(1 << 20))
    small = []
    for i in range(small_count):
        path = os.path.join(small_dir, f"f{i:04d}.bin")
        with open(path, "wb") as f:
            f.write(os.urandom(1024))
        small.append(path)
    return big, small


def option(args, name, default):
    if name in args:
        return args[args.index(name) + 1]
    return default


def spread(figures):
    speeds = [f[0] for f in figures]
    return max(speeds) / min(speeds) if min(speeds) > 0 else float("inf")


def ratio(a, b):
    return f"{a / b:.2f}x" if b else "-"


class Bench:
    def __init__(self, build, binkd, top, sets, chosen):
        self.build, self.binkd, self.top, self.sets, self.chosen = build, binkd, top, sets, chosen
        self.runs = {}

    def run(self, pairing, label, files):
        total = sum(os.path.getsize(p) for p in files)
        seconds, tx_cpu, rx_cpu = session(self.build, self.binkd, os.path.join(self.top, "work"), pairing, files)
        figures = (total / seconds / 1e6, tx_cpu / (total / 1e9), rx_cpu / (total / 1e9))
        self.runs.setdefault((pairing.name(), label), []).append(figures)
        print(f"  {pairing.name():<34} {label:<14} {figures[0]:>8.1f} {figures[1]:>8.2f} {figures[2]:>8.2f}",
              flush=True)

    def rounds(self, count, chosen=None):
        for r in range(count):
            print(f"{'round' if chosen is None else 'repeated round'} {r + 1}, load {program.load()}", flush=True)
            for label, files in self.sets:
                for pairing in chosen or self.chosen:
                    if chosen is None or (pairing.name(), label) in chosen[pairing]:
                        self.run(pairing, label, files)

    def repeat_disagreeing(self, count):
        again = {}
        for pairing in self.chosen:
            for label, _ in self.sets:
                if spread(self.runs[(pairing.name(), label)]) > SPREAD_LIMIT:
                    again.setdefault(pairing, set()).add((pairing.name(), label))
        if not again:
            return
        for pairing, keys in again.items():
            for key in sorted(keys):
                print(f"{key[0]}, {key[1]}: the rounds disagree by "
                      f"{spread(self.runs[key]):.1f}x in throughput; its rounds run again", flush=True)
        self.rounds(count, again)
        for pairing, keys in again.items():
            for key in sorted(keys):
                still = spread(self.runs[key])
                print(f"{key[0]}, {key[1]}: over {len(self.runs[key])} rounds they disagree by {still:.1f}x"
                      + (" still" if still > SPREAD_LIMIT else ""), flush=True)

    def report(self):
        medians = {}
        for key, figures in self.runs.items():
            medians[key] = tuple(statistics.median(f[i] for f in figures) for i in range(3))
        print()
        # A pairing with binkd on one side cannot outrun binkd's own side of it, so the throughput
        # goal bounds how much slower than binkd -> binkd a pairing may be.
        print("medians; each ratio is against binkd -> binkd (throughput: goal at least "
              f"{1 / THROUGHPUT_SLACK:.2f}x, at most {THROUGHPUT_SLACK}x its time, with the big file; "
              "CPU: goal at most 1.0x for our sender and receiver)")
        print(f"{'sender -> receiver':<34} {'files':<14} {'MB/s':>8} {'':>6} {'CPU s/GB':>8} {'':>6} "
              f"{'':>8} {'':>6}")
        print(f"{'':<34} {'':<14} {'':>8} {'ratio':>6} {'sender':>8} {'ratio':>6} {'receiver':>8} {'ratio':>6}")
        missed = []
        for label, _ in self.sets:
            base = medians[(BASE.name(), label)]
            for pairing in self.chosen:
                m = medians[(pairing.name(), label)]
                print(f"{pairing.name():<34} {label:<14} {m[0]:>8.1f} {ratio(m[0], base[0]):>6} "
                      f"{m[1]:>8.2f} {ratio(m[1], base[1]):>6} {m[2]:>8.2f} {ratio(m[2], base[2]):>6}")
                if pairing is BASE or pairing.variant != "plain":
                    continue
                if label == self.sets[0][0] and m[0] * THROUGHPUT_SLACK < base[0]:
                    missed.append(f"{pairing.name()}, {label}: throughput {ratio(m[0], base[0])}")
                if pairing.sender == "ours" and m[1] > base[1]:
                    missed.append(f"{pairing.name()}, {label}: sender CPU {ratio(m[1], base[1])}")
                if pairing.receiver == "ours" and m[2] > base[2]:
                    missed.append(f"{pairing.name()}, {label}: receiver CPU {ratio(m[2], base[2])}")
            keyed = medians.get((Pairing("ours", "ours", "xfer", "key").name(), label))
            crypt = medians.get((Pairing("binkd", "binkd", variant="crypt").name(), label))
            if keyed and crypt:
                print(f"{'  DES-CBC against CRYPT':<34} {label:<14} {'':>8} {ratio(keyed[0], crypt[0]):>6}")
        print()
        for line in missed:
            print(f"goal missed: {line}")
        if not missed:
            print("every goal holds")


def main():
    build = sys.argv[1]
    args = sys.argv[2:]
    quick = "--quick" in args
    binkd = binkd_program()
    big_mib = int(option(args, "--mib", 20 if quick else 500))
    small_count = int(option(args, "--files", 200 if quick else 1000))
    rounds = int(option(args, "--rounds", 1 if quick else 5))
    only = option(args, "--only", None)
    via = option(args, "--via", None)
    top = tempfile.mkdtemp(prefix="kelvo-bench-binkp-")
    try:
        big, small = make_data(top, big_mib, small_count)
        sets = [(f"1 x {big_mib} MiB", [big], "big"), (f"{small_count} x 1 KiB", small, "small")]
        sets = [(label, files) for label, files, kind in sets if only in (None, kind)]
        bench = Bench(build, binkd, top, sets, pairings(via))
        print(f"{rounds} rounds on {os.cpu_count()} cores; per session: MB/s, CPU s per GB of sender and "
              f"receiver", flush=True)
        bench.rounds(rounds)
        bench.repeat_disagreeing(rounds)
        print(f"load at the end {program.load()}")
        bench.report()
    finally:
        shutil.rmtree(top, ignore_errors=True)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""The BinkP benchmark: sessions on 127.0.0.1 between binkd 1.1a and our kelvo-xfer in each
pairing, one file of 500 MiB and 2,000 files of 16 KiB, each set in a session of its own.

    binkp.py BUILD_DIR [--quick] [--rounds N] [--mib M] [--only big|small]

Pairings (sender -> receiver): binkd -> binkd, ours -> binkd, binkd -> ours, ours -> ours, ours ->
ours with the DES-CBC link key, and binkd -> binkd with binkd's own CRYPT. Both sides send data
blocks of 4096 bytes (binkd's oblksize; ours grows its blocks to 4096).

Every pairing runs once a round and the rounds follow each other (default 5), so that a load that
comes and goes on the machine falls on every pairing alike; the table gives the medians. A session
is timed from the start of the sender to the end of the sender, which exits only once the
receiver has confirmed the last file: the same point for every pairing, whether or not the
receiver is a daemon that stays. CPU is user plus system time (GNU time, which counts binkd's
session children), per 100 MB moved, for each side apart. The load average is printed with every
round. --quick uses 20 MiB, 200 files and 3 rounds, for a check that the driver works.
"""
import os
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import time

TIME = "/usr/bin/time"
BLOCK = 4096
SESSION_LIMIT = 900


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def binkd_program():
    for d in os.environ.get("PATH", "").split(":") + ["/usr/sbin", "/usr/bin"]:
        path = os.path.join(d, "binkd")
        if os.access(path, os.X_OK):
            return path
    sys.exit("binkd is not installed (Debian package binkd)")


def load():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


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
        # GNU time passes no signal on: binkd itself is ended by the pid it wrote.
        with open(pid_file) as f:
            os.kill(int(f.read().split()[0]), signal.SIGTERM)
        return self.wait(30)

    def cpu(self):
        text = self.out.read().split()
        return float(text[-3]) + float(text[-2]) if len(text) >= 3 else float("nan")


def listening(port):
    """True once a socket listens on 127.0.0.1:port, seen without connecting to it: a connection
    would be the one session a --listen harness takes."""
    want = f"0100007F:{port:04X}"
    with open("/proc/net/tcp") as f:
        for line in f.readlines()[1:]:
            fields = line.split()
            if fields[1] == want and fields[3] == "0A":
                return True
    return False


def wait_listening(port, limit=10):
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        if listening(port):
            return
        time.sleep(0.02)
    sys.exit(f"nothing listens on {port}")


def binkd_config(root, port, peer_port):
    for sub in ("outb", "inb", "inb-ns", "log"):
        os.makedirs(os.path.join(root, sub), exist_ok=True)
    cfg = os.path.join(root, "binkd.cfg")
    with open(cfg, "w") as f:
        f.write(f"""domain fidonet {root}/outb 2
address 2:5020/{1 if root.endswith('a') else 2}@fidonet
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
node 2:5020/{2 if root.endswith('a') else 1}@fidonet 127.0.0.1:{peer_port} secret
""")
    return cfg


def flow(root, files, node):
    with open(os.path.join(root, "outb", f"139c000{node}.flo"), "w") as f:
        for path in files:
            f.write(path + "\n")


def xfer(build, role, port, args):
    transport = ["--connect", f"127.0.0.1:{port}"] if role == "caller" else ["--listen", f"127.0.0.1:{port}"]
    return [os.path.join(build, "tools", "xfer", "kelvo-xfer"), "binkp"] + transport + [
        "--password", "secret", "--timeout", "60"] + args


def start_receiver(build, binkd, work, pairing):
    """The receiver, listening: (process, its port, inbound, how to end it, its log)."""
    a, b = os.path.join(work, "a"), os.path.join(work, "b")
    port_a, port_b = free_port(), free_port()
    if pairing[1] == "binkd":
        cfg_a = binkd_config(a, port_a, port_b)
        server = Timed([binkd, "-s", "-q", cfg_a])
        wait_listening(port_a)
        return server, port_a, port_b, os.path.join(a, "inb"), os.path.join(a, "log", "binkd.log")
    inbound = os.path.join(b, "in")
    os.makedirs(inbound, exist_ok=True)
    log = os.path.join(work, "receiver.log")
    extra = ["--link-key", "0123456789abcdef"] if pairing[2] == "key" else []
    server = Timed(xfer(build, "answerer", port_b, ["--addr", "2:5020/2", "--remote", "2:5020/1",
                                                    "--recv", inbound, "--log", log] + extra))
    wait_listening(port_b)
    return server, port_b, port_a, inbound, log


def start_sender(build, binkd, work, pairing, files, port, own_port):
    if pairing[0] == "binkd":
        root = os.path.join(work, "b" if pairing[1] == "binkd" else "a")
        cfg = binkd_config(root, own_port, port)
        # Our node number as binkd's peer: 1 when binkd answers, 2 when we do.
        peer = 1 if pairing[1] == "binkd" else 2
        flow(root, files, peer)
        # -r: no CRYPT of binkd's own, unless that is what is measured.
        crypt = [] if pairing[2] == "crypt" else ["-r"]
        return Timed([binkd, "-p", "-q"] + crypt + ["-P", f"2:5020/{peer}", cfg])
    remote = "2:5020/1" if pairing[1] == "binkd" else "2:5020/2"
    own = "2:5020/2" if pairing[1] == "binkd" else "2:5020/1"
    extra = ["--link-key", "0123456789abcdef"] if pairing[2] == "key" else []
    return Timed(xfer(build, "caller", port, ["--addr", own, "--remote", remote] + extra +
                      sum((["--send", p] for p in files), [])))


def session(build, binkd, work, pairing, files):
    """Runs one session; returns (seconds, sender cpu, receiver cpu) after checking that
    everything arrived."""
    shutil.rmtree(work, ignore_errors=True)
    server, port, own_port, inbound, log = start_receiver(build, binkd, work, pairing)
    start = time.monotonic()
    client = start_sender(build, binkd, work, pairing, files, port, own_port)
    rc = client.wait()
    seconds = time.monotonic() - start
    if pairing[1] == "binkd":
        server_rc = server.stop(os.path.join(work, "a", "binkd.pid"))
        if pairing[2] == "crypt" and "CRYPT" not in open(log, errors="replace").read():
            sys.exit("binkd did not run its CRYPT mode")
    else:
        server_rc = server.wait(60)
        if server_rc != 0:
            sys.exit(f"{pairing}: the receiver failed ({server_rc}):\n" + open(log, errors="replace").read())
    if rc != 0:
        sys.exit(f"{pairing}: the sender failed ({rc})")
    got = sum(os.path.getsize(os.path.join(inbound, n)) for n in os.listdir(inbound))
    want = sum(os.path.getsize(p) for p in files)
    if got != want:
        sys.exit(f"{pairing}: {got} of {want} bytes arrived")
    shutil.rmtree(work, ignore_errors=True)
    return seconds, client.cpu(), server.cpu()


def pairing_name(pairing):
    return f"{pairing[0]} -> {pairing[1]}" + {"plain": "", "key": " (DES-CBC)", "crypt": " (CRYPT)"}[pairing[2]]


def make_data(top, big_mib, small_count):
    data = os.path.join(top, "data")
    os.makedirs(os.path.join(data, "small"))
    big = os.path.join(data, "big.bin")
    with open(big, "wb") as f:
        for _ in range(big_mib):
            f.write(os.urandom(1 << 20))
    small = []
    for i in range(small_count):
        path = os.path.join(data, "small", f"f{i:04d}.bin")
        with open(path, "wb") as f:
            f.write(os.urandom(16 * 1024))
        small.append(path)
    return big, small


def option(args, name, default):
    if name in args:
        return args[args.index(name) + 1]
    return default


def main():
    build = sys.argv[1]
    args = sys.argv[2:]
    quick = "--quick" in args
    binkd = binkd_program()
    big_mib = int(option(args, "--mib", 20 if quick else 500))
    small_count = 200 if quick else 2000
    rounds = int(option(args, "--rounds", 3 if quick else 5))
    only = option(args, "--only", None)
    top = tempfile.mkdtemp(prefix="kelvo-bench-binkp-")
    try:
        big, small = make_data(top, big_mib, small_count)
        pairings = [("binkd", "binkd", "plain"), ("ours", "binkd", "plain"), ("binkd", "ours", "plain"),
                    ("ours", "ours", "plain"), ("ours", "ours", "key"), ("binkd", "binkd", "crypt")]
        sets = [(f"1 x {big_mib} MiB", [big], "big"), (f"{small_count} x 16 KiB", small, "small")]
        sets = [s for s in sets if only in (None, s[2])]
        runs = {}
        print(f"{rounds} rounds on {os.cpu_count()} cores; per session: MB/s, CPU s per 100 MB of sender and "
              f"receiver", flush=True)
        for r in range(rounds):
            print(f"round {r + 1}, load {load()}", flush=True)
            for label, files, _ in sets:
                total = sum(os.path.getsize(p) for p in files)
                for pairing in pairings:
                    seconds, tx_cpu, rx_cpu = session(build, binkd, os.path.join(top, "work"), pairing, files)
                    figures = (total / seconds / 1e6, tx_cpu / (total / 1e8), rx_cpu / (total / 1e8))
                    runs.setdefault((pairing, label), []).append(figures)
                    print(f"  {pairing_name(pairing):<28} {label:<14} {figures[0]:>8.1f} {figures[1]:>7.2f} "
                          f"{figures[2]:>7.2f}", flush=True)
        print(f"load at the end {load()}")
        print()
        print(f"medians of {rounds} rounds")
        print(f"{'sender -> receiver':<28} {'files':<14} {'MB/s':>8} {'CPU s/100 MB':>13} {'':>8}")
        print(f"{'':<28} {'':<14} {'':>8} {'sender':>13} {'receiver':>8}")
        medians = {}
        for label, _, _ in sets:
            for pairing in pairings:
                figures = runs[(pairing, label)]
                m = tuple(statistics.median(f[i] for f in figures) for i in range(3))
                medians[(pairing, label)] = m
                print(f"{pairing_name(pairing):<28} {label:<14} {m[0]:>8.1f} {m[1]:>13.2f} {m[2]:>8.2f}")
        print()
        base = ("binkd", "binkd", "plain")
        for label, _, _ in sets:
            theirs = medians[(base, label)]
            print(f"{label}: throughput against binkd -> binkd (goal at least 1.2x); sender CPU against "
                  f"binkd's sender (goal at most 1.0x)")
            for pairing in pairings[1:5]:
                m = medians[(pairing, label)]
                cpu = f"{m[1] / theirs[1]:.2f}x" if pairing[0] == "ours" else "-"
                print(f"  {pairing_name(pairing):<28} {m[0] / theirs[0]:.2f}x   sender CPU {cpu}")
            keyed = medians[(("ours", "ours", "key"), label)]
            crypt = medians[(("binkd", "binkd", "crypt"), label)]
            print(f"  DES-CBC against CRYPT throughput {keyed[0] / crypt[0]:.2f}x (goal at least 1.0x)")
    finally:
        shutil.rmtree(top, ignore_errors=True)


if __name__ == "__main__":
    main()

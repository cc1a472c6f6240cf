#!/usr/bin/env python3
"""The BinkP benchmark: sessions on 127.0.0.1 between binkd 1.1a and our kelvo-xfer in each
pairing, one file of 200 MiB and 2,000 files of 16 KiB, each set in a session of its own.

    binkp.py BUILD_DIR [--quick]

Pairings (sender -> receiver): binkd -> binkd, ours -> binkd, binkd -> ours, ours -> ours, ours ->
ours with the DES-CBC link key, and binkd -> binkd with binkd's own CRYPT. Both sides send data
blocks of 4096 bytes (binkd's oblksize; ours grows its blocks to 4096). A session is timed from the
start of the sending process to its exit; the CPU figure is user plus system time of both
processes (GNU time, which counts binkd's session children), per 100 MB moved.
--quick uses 20 MiB and 200 files, for a check that the driver works.
"""
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

TIME = "/usr/bin/time"
BLOCK = 4096
SESSION_LIMIT = 600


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


class Timed:
    """A process under GNU time; figures() once it has ended."""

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


def session(build, binkd, work, pairing, files):
    """Runs one session; returns (seconds, cpu seconds) after checking that everything arrived."""
    a, b = os.path.join(work, "a"), os.path.join(work, "b")
    shutil.rmtree(work, ignore_errors=True)
    port_a, port_b = free_port(), free_port()
    sender, receiver = pairing[0], pairing[1]
    crypt = pairing[2] == "crypt"
    inbound = None
    if receiver == "binkd":
        cfg_a = binkd_config(a, port_a, port_b)
        server = Timed([binkd, "-s", "-q", cfg_a])
        wait_listening(port_a)
        inbound = os.path.join(a, "inb")
        if sender == "binkd":
            cfg_b = binkd_config(b, port_b, port_a)
            flow(b, files, 1)
            start = time.monotonic()
            # -r: no CRYPT of binkd's own, unless that is what is measured.
            client = Timed([binkd, "-p", "-q"] + ([] if crypt else ["-r"]) + ["-P", "2:5020/1", cfg_b])
        else:
            start = time.monotonic()
            client = Timed(xfer(build, "caller", port_a, ["--addr", "2:5020/2", "--remote", "2:5020/1"] +
                                sum((["--send", p] for p in files), [])))
        rc = client.wait()
        seconds = time.monotonic() - start
        server.stop(os.path.join(a, "binkd.pid"))
        if crypt and "CRYPT" not in open(os.path.join(a, "log", "binkd.log"), errors="replace").read():
            sys.exit("binkd did not run its CRYPT mode")
        cpu = client.cpu() + server.cpu()
    else:
        os.makedirs(os.path.join(b, "in"), exist_ok=True)
        inbound = os.path.join(b, "in")
        extra = ["--link-key", "0123456789abcdef"] if pairing[2] == "key" else []
        log = os.path.join(work, "receiver.log")
        server = Timed(xfer(build, "answerer", port_b, ["--addr", "2:5020/2", "--remote", "2:5020/1",
                                                        "--recv", inbound, "--log", log] + extra))
        wait_listening(port_b)
        if sender == "binkd":
            cfg_a = binkd_config(a, port_a, port_b)
            # binkd's node line for us is 2:5020/2 at our port.
            flow(a, files, 2)
            start = time.monotonic()
            client = Timed([binkd, "-p", "-q", "-r", "-P", "2:5020/2", cfg_a])
        else:
            start = time.monotonic()
            client = Timed(xfer(build, "caller", port_b, ["--addr", "2:5020/1", "--remote", "2:5020/2"] + extra +
                                sum((["--send", p] for p in files), [])))
        rc = client.wait()
        server_rc = server.wait(60)
        seconds = time.monotonic() - start
        cpu = client.cpu() + server.cpu()
        if server_rc != 0:
            sys.exit(f"{pairing}: the receiver failed ({server_rc}):\n" + open(log, errors="replace").read())
    if rc != 0:
        sys.exit(f"{pairing}: the sender failed ({rc})")
    got = sum(os.path.getsize(os.path.join(inbound, n)) for n in os.listdir(inbound))
    want = sum(os.path.getsize(p) for p in files)
    if got != want:
        sys.exit(f"{pairing}: {got} of {want} bytes arrived")
    shutil.rmtree(work, ignore_errors=True)
    return seconds, cpu


def main():
    build = sys.argv[1]
    quick = "--quick" in sys.argv[2:]
    binkd = binkd_program()
    big_mib, small_count = (20, 200) if quick else (200, 2000)
    top = tempfile.mkdtemp(prefix="kelvo-bench-binkp-")
    try:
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
        pairings = [("binkd", "binkd", "plain"), ("ours", "binkd", "plain"), ("binkd", "ours", "plain"),
                    ("ours", "ours", "plain"), ("ours", "ours", "key"), ("binkd", "binkd", "crypt")]
        sets = [(f"1 x {big_mib} MiB", [big]), (f"{small_count} x 16 KiB", small)]
        print(f"{'sender -> receiver':<28} {'files':<14} {'MB/s':>8} {'CPU s/100 MB':>13}")
        results = {}
        for pairing in pairings:
            name = f"{pairing[0]} -> {pairing[1]}" + {"plain": "", "key": " (DES-CBC)", "crypt": " (CRYPT)"}[pairing[2]]
            for label, files in sets:
                seconds, cpu = session(build, binkd, os.path.join(top, "work"), pairing, files)
                total = sum(os.path.getsize(p) for p in files)
                rate = total / seconds / 1e6
                cpu100 = cpu / (total / 1e8)
                results[(pairing, label)] = (rate, cpu100)
                print(f"{name:<28} {label:<14} {rate:>8.1f} {cpu100:>13.2f}", flush=True)
        print()
        for label, _ in sets:
            ours = results[(("ours", "ours", "plain"), label)]
            theirs = results[(("binkd", "binkd", "plain"), label)]
            keyed = results[(("ours", "ours", "key"), label)]
            crypt = results[(("binkd", "binkd", "crypt"), label)]
            print(f"{label}: ours/binkd throughput {ours[0] / theirs[0]:.2f}x (goal 1.2x), CPU per MB "
                  f"{ours[1] / theirs[1]:.2f}x (goal at most 1.0x); DES-CBC/CRYPT throughput "
                  f"{keyed[0] / crypt[0]:.2f}x (goal 1.0x)")
    finally:
        shutil.rmtree(top, ignore_errors=True)


if __name__ == "__main__":
    main()

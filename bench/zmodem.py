#!/usr/bin/env python3
"""The ZModem benchmark: a file of random bytes through kelvo-relay throttled to a 115,200 bps
8N1 line (11,520 bytes/s, bursts of 20 ms), four ways: ours to rz, sz to ours, ours to ours and
sz to rz (lrzsz both ends, the yardstick). Ours is kelvo-xfer zedzap on the serial port class
(--tty on the relay's pty); lrzsz gets the other pty as its standard input and output. Both
senders use 8 KB subpackets (sz -8).

    zmodem.py BUILD_DIR [--size BYTES] [--serial]

Each run is timed from the sender's start to its exit and checked byte for byte. The figures are
the file's bytes per second as a share of the line rate, and as a share of the protocol's bound:
the line rate less what this file's escaping and the subpacket framing must cost (the bytes that
need a ZDLE counted in the file itself, six bytes of ZDLE, frame end and CRC-32 per 8 KB
subpacket). The four runs go at once, each on its own relay, unless --serial is given.
"""
import hashlib
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

LINE_RATE = 11520
BURST = LINE_RATE * 20 // 1000
BLOCK = 8192
FRAMING = 6
ESCAPED = {0x10, 0x11, 0x13, 0x18, 0x90, 0x91, 0x93}


def bound_bytes_per_second(data):
    escapes = sum(1 for b in data if b in ESCAPED)
    # CR after "@" is escaped too, against telnet's "@CR".
    escapes += sum(1 for i in range(1, len(data)) if data[i] & 0x7F == 0x0D and data[i - 1] & 0x7F == 0x40)
    frames = -(-len(data) // BLOCK)
    wire = len(data) + escapes + frames * FRAMING
    return LINE_RATE * len(data) / wire, escapes


def wait_for(cond, seconds):
    deadline = time.monotonic() + seconds
    while not cond():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.02)
    return True


def stop(proc, grace=3):
    if proc.poll() is None:
        try:
            proc.wait(grace)
        except subprocess.TimeoutExpired:
            proc.send_signal(signal.SIGTERM)
            try:
                proc.wait(10)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()


class Run:
    def __init__(self, name, build, work, payload, sender, receiver):
        self.name, self.build, self.work, self.payload = name, build, work, payload
        self.sender, self.receiver = sender, receiver
        self.seconds = None
        self.wire = None
        self.error = None

    def argv(self, who, role, tty):
        xfer = os.path.join(self.build, "tools/xfer/kelvo-xfer")
        indir = os.path.join(self.work, "in")
        if who == "ours":
            argv = [xfer, "zedzap", "--tty", tty, "--speed", "115200", "--log",
                    os.path.join(self.work, role + ".log")]
            return argv + (["--send", self.payload] if role == "send" else ["--recv", indir]), None
        if role == "send":
            return [shutil.which("sz"), "-b", "-8", "-q", self.payload], tty
        return [shutil.which("rz"), "-b", "-y", "-q"], tty

    def start(self, argv, tty):
        if tty is None:
            return subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        fd = os.open(tty, os.O_RDWR | os.O_NOCTTY)
        try:
            return subprocess.Popen(argv, stdin=fd, stdout=fd, stderr=subprocess.DEVNULL,
                                    cwd=os.path.join(self.work, "in"))
        finally:
            os.close(fd)

    def __call__(self):
        os.makedirs(os.path.join(self.work, "in"))
        a, b = os.path.join(self.work, "a"), os.path.join(self.work, "b")
        relay = subprocess.Popen([os.path.join(self.build, "tools/relay/kelvo-relay"), "--rate", str(LINE_RATE),
                                  "--burst", str(BURST), "pty:" + a, "pty:" + b],
                                 stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        try:
            if not wait_for(lambda: os.path.exists(a) and os.path.exists(b), 10):
                self.error = "the relay made no ptys"
                return
            receiver = self.start(*self.argv(self.receiver, "recv", b))
            started = time.monotonic()
            sender = self.start(*self.argv(self.sender, "send", a))
            code = sender.wait()
            self.seconds = time.monotonic() - started
            stop(receiver)
            got = os.path.join(self.work, "in", os.path.basename(self.payload))
            if code != 0:
                self.error = f"the sender exited with {code}"
            elif not os.path.exists(got) or digest(got) != digest(self.payload):
                self.error = "the received file differs"
        finally:
            relay.send_signal(signal.SIGTERM)
            counts = relay.communicate()[1].decode(errors="replace").split()
            # "a->b in N out N, b->a in N out N": the bytes the line carried from the sender.
            if len(counts) >= 5 and counts[4].rstrip(",").isdigit():
                self.wire = int(counts[4].rstrip(","))


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    build = sys.argv[1]
    args = sys.argv[2:]
    size = 4 * 1024 * 1024
    if "--size" in args:
        size = int(args[args.index("--size") + 1])
    serial = "--serial" in args
    for program in ("sz", "rz"):
        if shutil.which(program) is None:
            sys.exit(f"{program} is missing (Debian package lrzsz)")
    work = tempfile.mkdtemp(prefix="kelvo-bench-zmodem-")
    try:
        payload = os.path.join(work, "random.bin")
        data = random.Random(19).randbytes(size)
        with open(payload, "wb") as f:
            f.write(data)
        bound, escapes = bound_bytes_per_second(data)
        cases = [("ours to rz", "ours", "lrzsz"), ("sz to ours", "lrzsz", "ours"),
                 ("ours to ours", "ours", "ours"), ("sz to rz", "lrzsz", "lrzsz")]
        runs = [Run(name, build, os.path.join(work, str(i)), payload, s, r) for i, (name, s, r) in enumerate(cases)]
        if serial:
            for run in runs:
                run()
        else:
            threads = [threading.Thread(target=run) for run in runs]
            for t in threads:
                t.start()
            for t in threads:
                t.join()
        print(f"ZModem, {size} random bytes ({escapes} escaped), line {LINE_RATE} bytes/s, "
              f"bound {bound:.1f} bytes/s ({100 * bound / LINE_RATE:.2f}% of the line)")
        # The relay on a busy machine may carry less than the nominal rate; "line used" is what
        # it carried of the sender's bytes, as a share of the nominal rate, so that a shortfall of
        # the line and one of the protocol can be told apart.
        print(f"{'run':<14} {'seconds':>9} {'bytes/s':>9} {'% line':>8} {'% bound':>8} {'line used':>10}")
        figures = {}
        for run in runs:
            if run.error or run.seconds is None:
                print(f"{run.name:<14} failed: {run.error}")
                continue
            rate = size / run.seconds
            figures[run.name] = rate
            used = f"{100 * run.wire / run.seconds / LINE_RATE:9.2f}%" if run.wire else f"{'?':>10}"
            print(f"{run.name:<14} {run.seconds:9.2f} {rate:9.1f} {100 * rate / LINE_RATE:8.2f} "
                  f"{100 * rate / bound:8.2f} {used}")
        yardstick = figures.get("sz to rz")
        for name in ("ours to rz", "sz to ours", "ours to ours"):
            if name in figures and yardstick:
                ok = figures[name] >= yardstick * 0.999 and figures[name] >= 0.995 * bound
                print(f"{name}: {'meets' if ok else 'misses'} the goal (lrzsz's figure and 99.5% of the bound)")
        if len(figures) != len(runs):
            sys.exit(1)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()

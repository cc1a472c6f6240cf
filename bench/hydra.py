#!/usr/bin/env python3
"""The Hydra benchmark: two kelvo-xfer instances, each on a pty, through kelvo-relay held to
11,520 bytes/s each way (115,200 bps 8N1), 2 MB of random data each way at once.

    hydra.py BUILD_DIR [MEGABYTES]

Each direction's throughput is the file's size over the time from its offer ("Receiving" in the
receiver's log) to its completion ("Received"), as a share of the line rate and of the protocol's
bound: the line rate less the framing, CRC and escapes that the DATA packets of this very data
cost on the line. Goal: both directions at least 99.5% of their bound at the same time.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import tty
import zlib

LINE_RATE = 11520
CAN = 0x18
MAX_BLOCK = 2048
# The block a 115,200 bps line starts with, and the bytes after which it doubles.
START_BLOCK = 512
GROWTH = 2 * MAX_BLOCK
POLL = 0.01


def wire_bytes(data):
    """Bytes on the line for the DATA packets of data: CAN "b", the escaped position, block, type
    and CRC-32, CAN "a"; the block grows as the sender grows it. Only CAN is escaped: the options
    both sides negotiate by default escape nothing else."""
    total = pos = since = 0
    block = START_BLOCK
    while pos < len(data):
        chunk = data[pos:pos + block]
        body = pos.to_bytes(4, "little") + chunk + b"F"
        body += zlib.crc32(body).to_bytes(4, "little")
        total += 4 + len(body) + body.count(CAN)
        pos += len(chunk)
        if block < MAX_BLOCK:
            since += len(chunk)
            if since >= GROWTH:
                block, since = block * 2, 0
    return total


class Station:
    def __init__(self, root, name, size):
        self.dir = os.path.join(root, name)
        for sub in ("out", "in"):
            os.makedirs(os.path.join(self.dir, sub))
        self.file = f"{name}.bin"
        self.data = os.urandom(size)
        with open(os.path.join(self.dir, "out", self.file), "wb") as f:
            f.write(self.data)
        self.log = os.path.join(self.dir, "xfer.log")
        self.seen = {}

    def argv(self, xfer, role):
        return [xfer, "hydra", "--stdio", "--speed", "115200", "--send", os.path.join(self.dir, "out"),
                "--recv", os.path.join(self.dir, "in"), "--log", self.log, role]

    def watch(self, now):
        """Notes when lines first appear in the log."""
        try:
            with open(self.log, encoding="utf-8", errors="replace") as f:
                for line in f:
                    self.seen.setdefault(" ".join(line.split(" ")[:2]).strip().rstrip(","), now)
        except FileNotFoundError:
            pass


def main():
    build = sys.argv[1]
    size = int(float(sys.argv[2]) * 1024 * 1024) if len(sys.argv) > 2 else 2 * 1024 * 1024
    xfer = os.path.join(build, "tools/xfer/kelvo-xfer")
    relay_program = os.path.join(build, "tools/relay/kelvo-relay")
    root = tempfile.mkdtemp(prefix="kelvo-bench-hydra-")
    try:
        a, b = Station(root, "a", size), Station(root, "b", size)
        # Each instance has the master of a pty on its standard input and output; the relay has
        # the slaves. A pty buffers about as little as a serial line does.
        ptys = []
        for _ in range(2):
            master, slave = os.openpty()
            tty.setraw(slave)
            ptys.append((master, slave))
        relay = subprocess.Popen([relay_program, "--rate", str(LINE_RATE), os.ttyname(ptys[0][1]),
                                  os.ttyname(ptys[1][1])], stderr=subprocess.DEVNULL)
        start = time.monotonic()
        xa = subprocess.Popen(a.argv(xfer, "--caller"), stdin=ptys[0][0], stdout=ptys[0][0])
        xb = subprocess.Popen(b.argv(xfer, "--answerer"), stdin=ptys[1][0], stdout=ptys[1][0])
        for master, _ in ptys:
            os.close(master)
        limit = start + size / LINE_RATE * 3 + 60
        while (xa.poll() is None or xb.poll() is None) and time.monotonic() < limit:
            now = time.monotonic() - start
            a.watch(now)
            b.watch(now)
            time.sleep(POLL)
        for p in (xa, xb):
            if p.poll() is None:
                p.kill()
            p.wait()
        relay.terminate()
        relay.wait()
        for _, slave in ptys:
            os.close(slave)
        now = time.monotonic() - start

        print(f"Hydra, {size} random bytes each way at once through a line of {LINE_RATE} bytes/s each way")
        print()
        print("| direction | bytes | from s | to s | bytes/s | of line rate | bound bytes/s | of bound | intact |")
        print("|---|---|---|---|---|---|---|---|---|")
        ok = xa.returncode == 0 and xb.returncode == 0
        spans = []
        for sender, receiver, name in ((a, b, "A to B"), (b, a, "B to A")):
            begin = receiver.seen.get(f"Receiving {sender.file}")
            end = receiver.seen.get(f"Received {sender.file}")
            try:
                with open(os.path.join(receiver.dir, "in", sender.file), "rb") as f:
                    intact = f.read() == sender.data
            except FileNotFoundError:
                intact = False
            if begin is None or end is None or end <= begin:
                print(f"| {name} | {size} | - | - | - | - | - | - | {'yes' if intact else 'no'} |")
                ok = False
                continue
            rate = size / (end - begin)
            bound = LINE_RATE * size / wire_bytes(sender.data)
            spans.append((begin, end, rate / bound))
            ok = ok and intact and rate / bound >= 0.995
            print(f"| {name} | {size} | {begin:.2f} | {end:.2f} | {rate:.1f} | {100 * rate / LINE_RATE:.2f}% "
                  f"| {bound:.1f} | {100 * rate / bound:.2f}% | {'yes' if intact else 'no'} |")
        if len(spans) == 2:
            overlap = min(spans[0][1], spans[1][1]) - max(spans[0][0], spans[1][0])
            longest = max(s[1] - s[0] for s in spans)
            print()
            print(f"Both directions ran at once for {100 * overlap / longest:.1f}% of the longer transfer; "
                  f"exit codes {xa.returncode} and {xb.returncode}; session {now:.1f} s.")
        print("Goal (both directions at least 99.5% of their bound):", "met" if ok else "NOT met")
        return 0 if ok else 1
    finally:
        # KELVO_BENCH_KEEP=1 keeps the directories and logs for a look afterwards.
        if os.environ.get("KELVO_BENCH_KEEP"):
            print("kept", root)
        else:
            shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())

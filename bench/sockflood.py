#!/usr/bin/env python3
"""The connection-flood benchmark: 1,000 calls to a BinkP listener with 8 slots on loopback, ours
(bench_SockFloodServer) beside binkd with maxservers 8, in one run.

    sockflood.py BUILD_DIR [CALLS] [CONCURRENCY...]

Each concurrency (default: 1, then 50) is one round for both listeners. First 8 calls are made and held open, so that every slot is taken; then the flood: CALLS calls,
at most CONCURRENCY at a time, each connecting, reading until the M_BSY frame has come and
closing. Reported per listener: calls per second over the flood, the time from the start of each
connect to its whole M_BSY frame (median, 99th percentile, worst) and the calls that got none
within 10 s.
"""
import asyncio
import os
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import time

SLOTS = 8
ANSWER_WAIT = 10.0
BINKD = "/usr/sbin/binkd"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_listening(port, bound=10.0):
    deadline = time.monotonic() + bound
    while time.monotonic() < deadline:
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=0.2) as s:
                return s
        except OSError:
            time.sleep(0.05)
    sys.exit(f"nothing listens on {port}")


def busy_frame_end(data):
    """True once data holds a whole M_BSY command frame (frames: 2-byte header, bit 15 = command,
    the command byte first). binkd sends its greeting frames before it; ours sends it alone."""
    at = 0
    while at + 2 <= len(data):
        header = data[at] << 8 | data[at + 1]
        size = header & 0x7FFF
        if at + 2 + size > len(data):
            return False
        if header & 0x8000 and size > 0 and data[at + 2] == 8:
            return True
        at += 2 + size
    return False


async def one_call(port, times, failures, busy):
    start = time.perf_counter()
    try:
        reader, writer = await asyncio.wait_for(asyncio.open_connection("127.0.0.1", port), ANSWER_WAIT)
    except (OSError, asyncio.TimeoutError):
        failures.append("connect")
        return
    try:
        got = b""
        deadline = start + ANSWER_WAIT
        while True:
            frame = busy_frame_end(got)
            if frame:
                times.append(time.perf_counter() - start)
                busy.append(1)
                return
            left = deadline - time.perf_counter()
            if left <= 0:
                failures.append("no answer")
                return
            more = await asyncio.wait_for(reader.read(4096), left)
            if not more:
                failures.append("closed without M_BSY")
                return
            got += more
    except asyncio.TimeoutError:
        failures.append("no answer")
    finally:
        writer.close()


async def flood(port, calls, concurrency):
    held = []
    for _ in range(SLOTS):
        held.append(await asyncio.open_connection("127.0.0.1", port))
    # Let every held call take its slot before the flood starts.
    await asyncio.sleep(1.0)
    times, failures, busy = [], [], []
    gate = asyncio.Semaphore(concurrency)

    async def gated():
        async with gate:
            await one_call(port, times, failures, busy)

    start = time.perf_counter()
    await asyncio.gather(*(gated() for _ in range(calls)))
    wall = time.perf_counter() - start
    for _, writer in held:
        writer.close()
    return wall, times, failures, busy


def report(name, calls, result):
    wall, times, failures, busy = result
    times.sort()
    ms = [t * 1000 for t in times]
    p99 = ms[int(len(ms) * 0.99) - 1] if ms else float("nan")
    print(f"{name:8} {calls / wall:9.0f} accepts/s   M_BSY ms: median {statistics.median(ms):6.2f}"
          f"  p99 {p99:6.2f}  max {ms[-1]:7.2f}   failed {len(failures)}   M_BSY {len(busy)}/{calls}")
    for reason in sorted(set(failures)):
        print(f"{'':8} {failures.count(reason)} {reason}")


def run_ours(build, calls, concurrency):
    port = free_port()
    server = subprocess.Popen([os.path.join(build, "bench", "bench_SockFloodServer"), str(port), str(SLOTS)],
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    try:
        if server.stdout.readline().strip() != b"ready":
            sys.exit("bench_SockFloodServer did not start")
        return asyncio.run(flood(port, calls, concurrency))
    finally:
        server.stdin.close()
        server.wait(30)


def run_binkd(calls, concurrency):
    port = free_port()
    with tempfile.TemporaryDirectory() as t:
        for sub in ("outb", "inb", "inb-ns"):
            os.mkdir(os.path.join(t, sub))
        cfg = os.path.join(t, "a.cfg")
        with open(cfg, "w") as f:
            f.write(f"""domain fidonet {t}/outb 2
address 2:5020/1@fidonet
sysname "Node A"
location "Loopback"
sysop "Test A"
nodeinfo 115200,TCP,BINKP
log {t}/binkd.log
loglevel 1
conlog 0
iport {port}
listen 127.0.0.1:{port}
maxservers {SLOTS}
inbound {t}/inb
inbound-nonsecure {t}/inb-ns
pid-file {t}/binkd.pid
""")
        server = subprocess.Popen([BINKD, "-s", "-q", cfg], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            wait_listening(port).close()
            time.sleep(0.5)
            return asyncio.run(flood(port, calls, concurrency))
        finally:
            server.terminate()
            server.wait(30)


def main():
    build = sys.argv[1]
    calls = int(sys.argv[2]) if len(sys.argv) > 2 else 1000
    rounds = [int(c) for c in sys.argv[3:]] or [1, 50]
    for concurrency in rounds:
        print(f"{calls} calls, {concurrency} at a time, {SLOTS} slots held, loopback")
        report("ours", calls, run_ours(build, calls, concurrency))
        if shutil.which(BINKD):
            report("binkd", calls, run_binkd(calls, concurrency))
        else:
            print("binkd     not installed")


if __name__ == "__main__":
    main()

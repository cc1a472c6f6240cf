#!/usr/bin/env python3
"""The outbound benchmark: our scan of a synthetic BinkleyTerm-style outbound of 10,000 nodes and
100,000 files, beside find -printf over the same tree and crashmail's crashlistout.

    outbound.py BUILD_DIR

The tree: 10,000 nodes in four zones (the default zone in the root, the others in zone
directories beside it), every fifth node a point with its boss's point directory; each node has
ten files (four packets, four flow lists, a request and a request answer), in lower case for
half of them and upper case for the others. Every figure is the median wall time of 5 runs.
Our cold scan is a fresh outbound object's first scan (the system's directory cache warm, as it
is for find); the cached look-up is the copy of the cached tree that callers get, per node. The
Outbound Manager's first round is what start-up costs until it goes idle: a fresh outbound's scan
and every node's files collected under its busy flag. The busy flags alone are the same nodes'
flags taken and released through the outbound, nothing collected: the share of the round that
no reading of the tree can save while every node gets a flag.
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

RUNS = 5
NODES = 10000
ZONES = (2, 1, 3, 4)
EXTS = ("cut", "dut", "out", "hut", "clo", "dlo", "flo", "hlo", "req", "hrq")


def make_tree(top):
    root = os.path.join(top, "outb")
    for i in range(NODES):
        zone = ZONES[i % len(ZONES)]
        base = root if zone == ZONES[0] else f"{root}.{zone:03x}"
        net, node = 5000 + i // 500, i % 500 + 1
        name = f"{net:04x}{node:04x}"
        if i % 5 == 4:
            base = os.path.join(base, name + ".pnt")
            name = f"{i:08x}"
        os.makedirs(base, exist_ok=True)
        upper = i % 2 == 1
        for ext in EXTS:
            path = os.path.join(base, (name + "." + ext).upper() if upper else name + "." + ext)
            with open(path, "w") as f:
                f.write("/fido/files/x.zip\r\n" if ext.endswith("lo") else "")
    return root


def timed(argv):
    start = time.perf_counter()
    subprocess.run(argv, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - start


def main():
    build = sys.argv[1]
    program = os.path.join(build, "bench", "bench_OutboundBench")
    top = tempfile.mkdtemp(prefix="kelvo-outbound-bench-")
    try:
        root = make_tree(top)
        files = sum(len(fs) for _, _, fs in os.walk(top))
        dirs = [(root, ZONES[0])] + [(f"{root}.{z:03x}", z) for z in ZONES[1:]]
        out = subprocess.run([program, root, str(ZONES[0]), str(RUNS)], check=True, capture_output=True,
                             text=True).stdout.split("\n")
        cold = statistics.median(float(l.split()[2]) / 1000 for l in out if l.startswith("cold_ms"))
        nodes = [int(l.split()[1]) for l in out if l.startswith("cold_ms")][0]
        cached = [float(l.split()[1]) for l in out if l.startswith("cached_us_per_node")][0]
        paused = [float(l.split()[1]) for l in out if l.startswith("paused_us_per_node")][0]
        first = statistics.median(float(l.split()[2]) / 1000 for l in out if l.startswith("round_ms"))
        flags = statistics.median(float(l.split()[2]) / 1000 for l in out if l.startswith("flags_ms"))
        find = statistics.median(timed(["find", top, "-printf", "%p %s %T@\n"]) for _ in range(RUNS))
        crash = None
        if shutil.which("crashlistout"):
            crash = statistics.median(
                sum(timed(["crashlistout", d, "ZONE", str(z)]) for d, z in dirs) for _ in range(RUNS))
        print(f"Outbound of {nodes} nodes and {files} files, median of {RUNS} runs")
        print(f"{'reader':<34}{'seconds':>10}{'vs find':>10}")
        print(f"{'find -printf':<34}{find:>10.3f}{1.0:>10.2f}")
        print(f"{'our scan, cold':<34}{cold:>10.3f}{cold / find:>10.2f}")
        print(f"{'Outbound Manager, first round':<34}{first:>10.3f}{first / find:>10.2f}")
        print(f"{'busy flags alone':<34}{flags:>10.3f}{flags / find:>10.2f}")
        if crash is not None:
            print(f"{'crashlistout (every zone)':<34}{crash:>10.3f}{crash / find:>10.2f}")
        else:
            print("crashlistout: not installed (package crashmail)")
        print(f"{'our cached look-up, per node':<34}{cached:>9.3f}us")
        print(f"{'pause marker look-up, per node':<34}{paused:>9.3f}us")
        round_verdict = "met" if first <= 2 * find else \
            f"MISSED (the busy flags alone take {flags:.3f} s, {100 * flags / first:.0f}% of it)"
        print(f"targets: scan within 2x of find: {'met' if cold <= 2 * find else 'MISSED'}; "
              f"first round within 2x of find: {round_verdict}; "
              f"cached look-up under 10 us a node: {'met' if cached < 10 else 'MISSED'}")
    finally:
        shutil.rmtree(top, ignore_errors=True)


if __name__ == "__main__":
    main()

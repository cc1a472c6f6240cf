#!/usr/bin/env python3
"""The nodelist benchmark: ours beside ifindex and nlookup of Debian's ifcico on the same
synthetic list of 40,000 nodes in 6 zones.

    nodelist.py BUILD_DIR

Compilation: wall time and peak RSS of each compiler process, median of 5 runs. Look-ups: the
in-process rates of FindNode (a fresh reader, then the cache) and of GetAdvNode, and the wall time
of one look-up per process, ours (kelvo-nodelist find) beside nlookup.
"""
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

RUNS = 5
PROCESS_LOOKUPS = 40
IFMAIL = "/usr/lib/ifmail"


def run(argv, cwd=None):
    """Wall seconds and peak RSS (KiB) of one process, which must succeed."""
    start = time.perf_counter()
    with open(os.devnull, "wb") as null:
        proc = subprocess.Popen(argv, cwd=cwd, stdout=null, stderr=subprocess.PIPE)
        _, status, usage = os.wait4(proc.pid, 0)
        wall = time.perf_counter() - start
        err = proc.stderr.read().decode(errors="replace")
        proc.stderr.close()
    code = os.waitstatus_to_exitcode(status)
    if code != 0:
        sys.exit(f"{argv[0]} failed ({code}): {err}")
    return wall, usage.ru_maxrss


def addresses(path):
    addrs = []
    zone = net = 0
    with open(path, encoding="latin-1", newline="") as f:
        for line in f:
            fields = line.rstrip("\r\n").split(",")
            if len(fields) < 2 or line.startswith(";"):
                continue
            keyword, number = fields[0], int(fields[1])
            if keyword == "Zone":
                zone, net = number, number
            elif keyword in ("Region", "Host"):
                net = number
            else:
                addrs.append(f"{zone}:{net}/{number}")
    return addrs


def main():
    build = sys.argv[1]
    here = os.path.dirname(os.path.abspath(__file__))
    ours = os.path.join(build, "tools/nodelist/kelvo-nodelist")
    lookups = os.path.join(build, "bench/bench_NodelistBench")
    ifindex = os.path.join(IFMAIL, "ifindex")
    nlookup = os.path.join(IFMAIL, "nlookup")
    for program in (ours, lookups, ifindex, nlookup):
        if not os.access(program, os.X_OK):
            sys.exit(f"{program} is missing (scripts/deps installs ifcico)")

    work = tempfile.mkdtemp(prefix="kelvo-bench-nodelist-")
    try:
        lists = os.path.join(work, "list")
        os.mkdir(lists)
        nodelist = os.path.join(lists, "nodelist.001")
        subprocess.run([sys.executable, os.path.join(here, "gen_nodelist.py"), nodelist, "40000", "6"], check=True)
        index = os.path.join(work, "nodelist.bin")

        peer = os.path.join(work, "peer")
        for d in ("outb", "inb"):
            os.makedirs(os.path.join(peer, d))
        shutil.copy(nodelist, os.path.join(peer, "nodelist.001"))
        config = os.path.join(peer, "config")
        with open(config, "w") as f:
            f.write(f"logfile {peer}/iflog\ndebugfile {peer}/ifdebug\naddress 2:5020/999\n"
                    f"outbound {peer}/outb\ninbound {peer}/inb\nnodelist {peer}/nodelist.001\n")

        ours_runs, peer_runs = [], []
        for _ in range(RUNS):
            ours_runs.append(run([ours, "compile", lists, index]))
            for name in ("index.dir", "index.pag"):
                if os.path.exists(os.path.join(peer, name)):
                    os.remove(os.path.join(peer, name))
            peer_runs.append(run([ifindex, "-I", config]))

        out = subprocess.run([lookups, index, "20000"], check=True, capture_output=True, text=True).stdout
        figures = dict(line.split() for line in out.splitlines())

        sample = random.Random(5000).sample(addresses(nodelist), PROCESS_LOOKUPS)
        ours_find = statistics.median(run([ours, "find", index, a])[0] for a in sample)
        peer_find = statistics.median(run([nlookup, "-I", config, a])[0] for a in sample)
    finally:
        shutil.rmtree(work, ignore_errors=True)

    ours_wall = statistics.median(w for w, _ in ours_runs)
    peer_wall = statistics.median(w for w, _ in peer_runs)
    ours_rss = statistics.median(r for _, r in ours_runs)
    peer_rss = statistics.median(r for _, r in peer_runs)

    rows = [
        ("compile, wall ms (median of 5)", ours_wall * 1e3, peer_wall * 1e3, "5x faster"),
        ("compile, peak RSS KiB", ours_rss, peer_rss, ""),
        ("one look-up per process, wall ms", ours_find * 1e3, peer_find * 1e3, ""),
        ("start-up: open and first FindNode, ms", float(figures["startup_ms"]), None, "< 500"),
        ("FindNode cold, us", float(figures["cold_us"]), None, "< 5"),
        ("FindNode cached, us", float(figures["cached_us"]), None, "< 5"),
        ("FindNode cold, per s", float(figures["cold_per_s"]), None, ""),
        ("FindNode cached, per s", float(figures["cached_per_s"]), None, ""),
        ("GetAdvNode cold, us", float(figures["adv_cold_us"]), None, ""),
        ("GetAdvNode cached, us", float(figures["adv_cached_us"]), None, ""),
    ]
    print(f"nodelist: 40,000 entries in 6 zones, {figures['nodes']} random look-ups in process")
    print(f"{'measure':<40} {'ours':>12} {'ifindex/nlookup':>16} {'peer/ours':>10}  goal")
    for name, mine, theirs, goal in rows:
        peer_text = f"{theirs:16.1f}" if theirs is not None else f"{'-':>16}"
        ratio = f"{theirs / mine:10.1f}" if theirs is not None and mine > 0 else f"{'-':>10}"
        print(f"{name:<40} {mine:12.3f} {peer_text} {ratio}  {goal}")


if __name__ == "__main__":
    main()

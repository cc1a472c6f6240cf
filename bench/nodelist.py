#!/usr/bin/env python3
"""The nodelist benchmark: ours beside ifindex and nlookup of Debian's ifcico on the same
synthetic list of 40,000 nodes in 6 zones.

    nodelist.py BUILD_DIR

Compilation: wall time and peak RSS of each compiler process, median of 5 runs. Look-ups: the
in-process rates of FindNode (a fresh reader, then the cache) and of GetAdvNode, and the wall time
of one look-up per process, ours (kelvo-nodelist find) beside nlookup. The in-process figures
are CPU time, the process figures wall time, CPU time and peak RSS as GNU time gives them.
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
TIME = "/usr/bin/time"


def run(argv, cwd=None):
    """Wall seconds, peak RSS (KiB) and CPU seconds of one process, which must succeed. GNU time
    takes the figures: a child forked from this script would count its copy of the interpreter."""
    with tempfile.NamedTemporaryFile("r") as figures:
        start = time.perf_counter()
        done = subprocess.run([TIME, "-f", "%M %U %S", "-o", figures.name] + argv, cwd=cwd,
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        wall = time.perf_counter() - start
        if done.returncode != 0:
            sys.exit(f"{argv[0]} failed ({done.returncode}): {done.stderr.decode(errors='replace')}")
        rss, user, system = figures.read().split()[-3:]
    return wall, int(rss), float(user) + float(system)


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
    for program in (ours, lookups, ifindex, nlookup, TIME):
        if not os.access(program, os.X_OK):
            sys.exit(f"{program} is missing (scripts/deps installs ifcico and time)")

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

    def median(runs, i):
        return statistics.median(r[i] for r in runs)

    rows = [
        ("compile, wall ms (median of 5)", median(ours_runs, 0) * 1e3, median(peer_runs, 0) * 1e3, "5x faster"),
        ("compile, CPU ms (median of 5)", median(ours_runs, 2) * 1e3, median(peer_runs, 2) * 1e3, ""),
        ("compile, peak RSS KiB", median(ours_runs, 1), median(peer_runs, 1), ""),
        ("one look-up per process, wall ms", ours_find * 1e3, peer_find * 1e3, ""),
        ("start-up: open, first FindNode, CPU ms", float(figures["startup_ms"]), None, "< 500"),
        ("FindNode cold, CPU us", float(figures["cold_us"]), None, "< 5"),
        ("FindNode cached, CPU us", float(figures["cached_us"]), None, "< 5"),
        ("FindNode cold, per CPU s", float(figures["cold_per_s"]), None, ""),
        ("FindNode cached, per CPU s", float(figures["cached_per_s"]), None, ""),
        ("GetAdvNode cold, CPU us", float(figures["adv_cold_us"]), None, ""),
        ("GetAdvNode cached, CPU us", float(figures["adv_cached_us"]), None, ""),
    ]
    print(f"nodelist: 40,000 entries in 6 zones, {figures['nodes']} random look-ups in process")
    print(f"{'measure':<40} {'ours':>12} {'ifindex/nlookup':>16} {'peer/ours':>10}  goal")
    for name, mine, theirs, goal in rows:
        peer_text = f"{theirs:16.1f}" if theirs is not None else f"{'-':>16}"
        ratio = f"{theirs / mine:10.1f}" if theirs is not None and mine > 0 else f"{'-':>10}"
        print(f"{name:<40} {mine:12.3f} {peer_text} {ratio}  {goal}")


if __name__ == "__main__":
    main()

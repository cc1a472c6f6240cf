#!/usr/bin/env python3
"""The nodelist benchmark: ours beside ifindex and nlookup of Debian's ifcico on the same
synthetic list of 40,000 nodes in 6 zones.

    nodelist.py BUILD_DIR

Compilation: wall time and peak RSS of each compiler process, median of 5 runs. Look-ups: the
in-process rates of FindNode (a fresh reader, then the cache) and of GetAdvNode for 10,000 and
for 40,000 addresses, so that growth shows; the wall time of one look-up per process, and the
CPU time of 10,000 and of 40,000 look-ups in one process, ours (kelvo-nodelist find) beside
nlookup. The in-process figures are CPU time, the process figures wall time, CPU time and peak
RSS as GNU time gives them. Ours and the peer take turns, each going first in every other round,
so that both meet the same load of a shared machine. The goal column of a row beside the peer
is the least peer/ours ratio that it holds to.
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
# Look-ups in one process and in process: a count and four times it.
BATCH = 10000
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


def in_turns(ours, peer, rounds):
    """The figures of rounds runs of each, ours going first in every other round."""
    ours_runs, peer_runs = [], []
    for i in range(rounds):
        if i % 2 == 0:
            ours_runs.append(ours())
            peer_runs.append(peer())
        else:
            peer_runs.append(peer())
            ours_runs.append(ours())
    return ours_runs, peer_runs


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

        def compile_ours():
            return run([ours, "compile", lists, index])

        def compile_peer():
            for name in ("index.dir", "index.pag"):
                if os.path.exists(os.path.join(peer, name)):
                    os.remove(os.path.join(peer, name))
            return run([ifindex, "-I", config])

        ours_runs, peer_runs = in_turns(compile_ours, compile_peer, RUNS)

        in_process = {}
        for count in (BATCH, 4 * BATCH):
            out = subprocess.run([lookups, index, str(count)], check=True, capture_output=True, text=True).stdout
            in_process[count] = dict(line.split() for line in out.splitlines())

        everyone = addresses(nodelist)
        sample = random.Random(5000).sample(everyone, PROCESS_LOOKUPS)
        one_ours, one_peer = [], []
        for i, a in enumerate(sample):
            pair = [lambda: one_ours.append(run([ours, "find", index, a])[0]),
                    lambda: one_peer.append(run([nlookup, "-I", config, a])[0])]
            for measure in (pair if i % 2 == 0 else reversed(pair)):
                measure()
        ours_find, peer_find = statistics.median(one_ours), statistics.median(one_peer)

        batch = {}
        for count in (BATCH, 4 * BATCH):
            addrs = random.Random(count).sample(everyone, min(count, len(everyone)))
            ours_batch, peer_batch = in_turns(lambda: run([ours, "find", index] + addrs),
                                              lambda: run([nlookup, "-I", config] + addrs), 3)
            batch[count] = (statistics.median(r[2] for r in ours_batch),
                            statistics.median(r[2] for r in peer_batch), len(addrs))
    finally:
        shutil.rmtree(work, ignore_errors=True)

    def median(runs, i):
        return statistics.median(r[i] for r in runs)

    small, large = in_process[BATCH], in_process[4 * BATCH]
    rows = [
        ("compile, wall ms (median of 5)", median(ours_runs, 0) * 1e3, median(peer_runs, 0) * 1e3, "5x faster"),
        ("compile, CPU ms (median of 5)", median(ours_runs, 2) * 1e3, median(peer_runs, 2) * 1e3, ""),
        ("compile, peak RSS KiB", median(ours_runs, 1), median(peer_runs, 1), ""),
        ("one look-up per process, wall ms", ours_find * 1e3, peer_find * 1e3, ">= 0.83 (ours within 1.2x)"),
        (f"{BATCH:,} look-ups in one process, CPU ms", batch[BATCH][0] * 1e3, batch[BATCH][1] * 1e3, ""),
        (f"{4 * BATCH:,} look-ups in one process, CPU ms", batch[4 * BATCH][0] * 1e3, batch[4 * BATCH][1] * 1e3,
         "grows as the peer's"),
        (f"CPU us per address, {batch[4 * BATCH][2]:,} look-ups", batch[4 * BATCH][0] / batch[4 * BATCH][2] * 1e6,
         batch[4 * BATCH][1] / batch[4 * BATCH][2] * 1e6, ">= 0.5 (ours within 2x)"),
        ("start-up: open, first FindNode, CPU ms", float(small["startup_ms"]), None, "< 500"),
    ]
    for name, figures in ((f"{BATCH:,}", small), (f"{4 * BATCH:,}", large)):
        rows += [
            (f"FindNode cold, CPU us ({name})", float(figures["cold_us"]), None, "< 5"),
            (f"FindNode cached, CPU us ({name})", float(figures["cached_us"]), None, "< 5"),
            (f"GetAdvNode cold, CPU us ({name})", float(figures["adv_cold_us"]), None, "< 20"),
            (f"GetAdvNode cached, CPU us ({name})", float(figures["adv_cached_us"]), None, "< 5"),
        ]
    print(f"nodelist: 40,000 entries in 6 zones; in process {small['nodes']} and {large['nodes']} random look-ups")
    print(f"{'measure':<44} {'ours':>12} {'ifindex/nlookup':>16} {'peer/ours':>10}  goal")
    for name, mine, theirs, goal in rows:
        peer_text = f"{theirs:16.1f}" if theirs is not None else f"{'-':>16}"
        ratio = f"{theirs / mine:10.1f}" if theirs is not None and mine > 0 else f"{'-':>10}"
        print(f"{name:<44} {mine:12.3f} {peer_text} {ratio}  {goal}")


if __name__ == "__main__":
    main()

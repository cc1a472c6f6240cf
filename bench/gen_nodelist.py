#!/usr/bin/env python3
"""Writes a synthetic FTS-5000 nodelist: ZONES zones of regions, nets, hubs and nodes, ENTRIES
entries in all, CR LF line ends and the closing Ctrl-Z. The same seed gives the same list.

    gen_nodelist.py OUT [ENTRIES] [ZONES] [BIG_NET]

BIG_NET adds, after all the rest, net 9999 of the last zone with that many nodes and no hubs (the
nodelist browser's benchmark opens it); the entries before it stay as they are without it.
"""
import random
import sys

FLAGS = ["CM", "XA", "XW", "V34", "V42B", "V32B", "MO", "LO", "H16", "ZYX", "IBN", "INA:host.example",
         "U,TAX", "XX", "MNP", "V90C", "ITN"]
KEYWORDS = [""] * 90 + ["Pvt"] * 4 + ["Hold"] * 3 + ["Down"] * 3


def words(rng, n):
    return "_".join(rng.choice(["Alpha", "Bravo", "North", "Station", "BBS", "Point", "Echo", "Fido",
                                "Moscow", "Berlin", "Tokyo", "Sydney", "Lima", "Oslo", "Net", "Hub"])
                    for _ in range(n))


def line(rng, keyword, number, zone, net):
    phone = "-Unpublished-" if rng.random() < 0.1 else \
        f"{zone}-{net % 1000:03d}-{rng.randrange(100, 999)}-{rng.randrange(1000, 9999)}"
    flags = ",".join(sorted(set(rng.sample(FLAGS, rng.randrange(1, 6)))))
    return f"{keyword},{number},{words(rng, 2)},{words(rng, 1)},{words(rng, 2)},{phone}," \
           f"{rng.choice([9600, 14400, 33600, 300])},{flags}\r\n"


def main():
    out = sys.argv[1]
    entries = int(sys.argv[2]) if len(sys.argv) > 2 else 40000
    zones = int(sys.argv[3]) if len(sys.argv) > 3 else 6
    big_net = int(sys.argv[4]) if len(sys.argv) > 4 else 0
    rng = random.Random(5000)
    per_zone = entries // zones
    written = 0
    with open(out, "w", newline="") as f:
        f.write(";A Synthetic nodelist for the benchmark\r\n;\r\n")
        for z in range(1, zones + 1):
            budget = per_zone if z < zones else entries - written
            left = budget
            f.write(line(rng, "Zone", z, z, z))
            left -= 1
            region = z * 10
            net = z * 100 + 1
            while left > 0:
                f.write(line(rng, "Region", region, z, region))
                left -= 1
                for _ in range(10):
                    if left <= 0:
                        break
                    f.write(line(rng, "Host", net, z, net))
                    left -= 1
                    node = 1
                    for _ in range(min(left, rng.randrange(40, 90))):
                        keyword = "Hub" if node % 20 == 1 else rng.choice(KEYWORDS)
                        f.write(line(rng, keyword, node, z, net))
                        node += rng.randrange(1, 4)
                        left -= 1
                    net += 1
                region += 1
            written += budget
        if big_net > 0:
            f.write(line(rng, "Host", 9999, zones, 9999))
            for node in range(1, big_net + 1):
                f.write(line(rng, "", node, zones, 9999))
        f.write("\x1a")


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""The maps as they grow: runs map_growth_bench, prints the time per operation at each size and the exponent
of the total work fitted over the sizes (1.0: a flat cost per operation), then sets the ds map's finds at
10^6 keys beside lua5.4's finds in a table of the same keys (bench/lua/map_find.lua), alternating the two
programs for --rounds rounds and giving the median of each and their ratio. Finds run in the order the keys
were added and in a shuffled order: Lua's hash of a number keeps neighbouring numbers in neighbouring nodes,
so its finds in order read memory almost in sequence, while the ds map's hash scatters them either way.

    taskset -c 7 python3 bench/map_growth.py [--bench build-bench/bench/map_growth_bench] [--rounds 3]

Pin the whole run to one core so both programs share it.
"""
import argparse
import json
import math
import os
import statistics
import subprocess
from collections import defaultdict

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
LUA_KEYS = 1_000_000


def run_bench(bench, pattern):
    out = subprocess.run([bench, "--benchmark_format=json", "--benchmark_filter=" + pattern],
                         check=True, capture_output=True, text=True).stdout
    rows = defaultdict(dict)
    for b in json.loads(out)["benchmarks"]:
        name, size = b["name"].split("/")[:2]
        rows[name][int(size)] = b["ns_per_op"]
    return rows


def exponent(per_op):
    """Least-squares slope of log(total work) over log(size); total work is size times the time per operation."""
    xs = [math.log(n) for n in per_op]
    ys = [math.log(n * t) for n, t in per_op.items()]
    mx, my = statistics.mean(xs), statistics.mean(ys)
    return sum((x - mx) * (y - my) for x, y in zip(xs, ys)) / sum((x - mx) ** 2 for x in xs)


def lua_find(kind, order):
    args = ["lua5.4", os.path.join(HERE, "lua", "map_find.lua"), str(LUA_KEYS), "3", kind, order]
    best = float(subprocess.run(args, check=True, capture_output=True, text=True).stdout)
    return best / LUA_KEYS * 1e9


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--bench", default=os.path.join(ROOT, "build-bench", "bench", "map_growth_bench"))
    p.add_argument("--rounds", type=int, default=3)
    a = p.parse_args()

    rows = run_bench(a.bench, ".")
    sizes = sorted({n for r in rows.values() for n in r})
    print("%-24s" % "ns per operation" + "".join("%10d" % n for n in sizes) + "  exponent")
    for name, per_op in rows.items():
        print("%-24s" % name + "".join("%10.1f" % per_op[n] for n in sizes) + "  %.3f" % exponent(per_op))

    print("\nfinds at %d keys, median of %d alternating rounds (ns per find)" % (LUA_KEYS, a.rounds))
    print("%-8s %-9s %10s %10s %8s" % ("keys", "order", "ds map", "lua5.4", "ratio"))
    for kind, order, name in (("real", "added", "BM_DsMapFind_Real"), ("string", "added", "BM_DsMapFind_String"),
                              ("real", "shuffled", "BM_DsMapFindShuffled_Real"),
                              ("string", "shuffled", "BM_DsMapFindShuffled_String")):
        ours, theirs = [], []
        for _ in range(a.rounds):
            ours.append(run_bench(a.bench, "^%s/%d$" % (name, LUA_KEYS))[name][LUA_KEYS])
            theirs.append(lua_find(kind, order))
        o, t = statistics.median(ours), statistics.median(theirs)
        print("%-8s %-9s %10.1f %10.1f %8.2f" % (kind, order, o, t, o / t))


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Whole processes: a built game that runs one workload in its room's creation code and ends, against
lua5.4 running the same program from bench/lua/ once, start-up included. Prints one line per workload with
both times (best of --runs) and their ratio.

    python3 bench/vm_process.py [--runner build/src/craftloom] [--runs 3] [--scale 1.0] [--cpu] [workload ...]

With --startup N it instead runs an empty game (its room's creation code ends the game) N times and prints the
median wall and processor time of one start-up and shut-down.
"""
import argparse
import json
import os
import resource
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
TOOL = os.path.join(ROOT, "tests", "tools", "datafile.py")


LABELS = [0]


def counted(n, body, start=(), var="i"):
    """var = 0; while (var < n) { body; var = var + 1 }, as the compiler lays it out (var: a local, i unless given)."""
    LABELS[0] += 1
    k = LABELS[0]
    v = "local." + var
    return list(start) + [
        "push.i 0", "conv.i.v", "pop.v.v " + v,
        "top{0}:".format(k), "push.v " + v, "push.i %d" % n, "set.i.v lt", "bf done{0}".format(k),
    ] + body + [
        "push.v " + v, "push.i 1", "add.i.v", "pop.v.v " + v, "b top{0}".format(k),
        "done{0}:".format(k),
    ]


def zero(name):
    return ["push.i 0", "conv.i.v", "pop.v.v local." + name]


END = ["call.i game_end, 0", "popz.v"]

# name -> (lua program, n, recipe parts). n gives lua5.4 about a second of work here (measured on this
# machine under load), so the start-up of either process is a small part of its time.
def workloads(scale):
    def n(v):
        return max(1, int(v * scale))
    fib_n = 36 if scale >= 1.0 else 27
    loop = n(65_000_000)
    real = n(36_000_000)
    array = n(2_500_000)
    field = n(40_000_000)
    calls = n(22_000_000)
    conv = n(50_000_000)
    grow = n(320_000)
    with_reps = n(300_000)
    words = n(50_000_000)
    consts = n(50_000_000)
    return {
        "loop_int": ("loop_int.lua", loop, {"locals": ["s", "i"], "asm": zero("s") + counted(loop, [
            "push.v local.s", "push.v local.i", "add.v.v", "pop.v.v local.s"]) + END}),
        "loop_real": ("loop_real.lua", real, {"locals": ["s", "i"], "asm": [
            "push.d 0", "conv.d.v", "pop.v.v local.s"] + counted(real, [
            "push.v local.s", "push.v local.i", "push.d 0.5", "mul.d.v", "add.v.v", "pop.v.v local.s"]) + END}),
        "array": ("array.lua", array, {"locals": ["s", "i", "a"], "asm": counted(array, [
            "push.v local.i", "push.v local.i", "conv.v.i", "pop.v.v local.a[]"]) + zero("s") + counted(array, [
            "push.v local.s", "push.v local.i", "conv.v.i", "push.v local.a[]", "add.v.v",
            "pop.v.v local.s"]) + END}),
        "field": ("field.lua", field, {"locals": ["i"], "self_field": True, "asm": counted(field, [
            "push.v self.hp", "push.i 1", "add.i.v", "pop.v.v self.hp"]) + END}),
        "fib": ("fib.lua", fib_n, {"locals": [], "asm": [
            "push.i %d" % fib_n, "conv.i.v", "call.i fib, 1", "popz.v"] + END}),
        "builtin": ("builtin.lua", calls, {"locals": ["s", "i"], "asm": zero("s") + counted(calls, [
            "push.v local.s", "push.v local.i", "neg.v.v", "call.i abs, 1", "add.v.v", "pop.v.v local.s"]) + END}),
        # b = i < n / 2 kept as a bool, tested by if (b), and i mod 8 taken on the int32 of i.
        "conv": ("conv.lua", conv, {"locals": ["s", "i", "b"], "asm": zero("s") + counted(conv, [
            "push.v local.i", "push.i %d" % (conv // 2), "set.i.v lt", "conv.b.v", "pop.v.v local.b",
            "push.v local.b", "conv.v.b", "bf skip_b",
            "push.v local.s", "push.i 1", "add.i.v", "pop.v.v local.s",
            "skip_b:",
            "push.v local.s", "push.v local.i", "conv.v.i", "push.i 8", "mod.i.i", "conv.i.v", "add.v.v",
            "pop.v.v local.s"]) + END}),
        # 100 arrays of 100 elements, each written from empty so that it grows one element at a time.
        "grow": ("grow.lua", grow, {"locals": ["j", "k", "a", "s"], "asm": zero("s") + counted(grow, zero("a") + counted(100, [
                "push.v local.k", "push.v local.k", "conv.v.i", "pop.v.v local.a[]"], var="k") + [
            "push.v local.s", "push.i 99", "push.v local.a[]", "add.v.v", "pop.v.v local.s"], var="j") + END}),
        # with (o) { x = x + 1 } over the room's 100 instances of o.
        "with": ("with.lua", with_reps, {"locals": ["i"], "instances": 100, "asm": counted(with_reps, [
            "push.i 0", "pushenv end_with", "body_with:",
            "push.v self.x", "push.i 1", "add.i.v", "pop.v.v self.x",
            "end_with:", "popenv body_with"]) + END}),
        # A text against text constants (equal, ordered) and against another local holding the same text.
        "strcmp": ("strcmp.lua", words, {"locals": ["c", "i", "t", "u"], "asm": zero("c") + [
            "push.s \"kiwi\"", "pop.v.s local.t", "push.s \"kiwi\"", "pop.v.s local.u"] + counted(words, [
            "push.v local.t", "push.s \"apple\"", "set.s.v eq", "bf skip_eq",
            "push.v local.c", "push.i 1", "add.i.v", "pop.v.v local.c", "skip_eq:",
            "push.v local.t", "push.s \"melon\"", "set.s.v lt", "bf skip_lt",
            "push.v local.c", "push.i 2", "add.i.v", "pop.v.v local.c", "skip_lt:",
            "push.v local.t", "push.v local.u", "set.v.v eq", "bf skip_same",
            "push.v local.c", "push.i 3", "add.i.v", "pop.v.v local.c", "skip_same:"]) + END}),
        # Comparisons of a real against an int32, an int64 and a double constant steering the sum.
        "consts": ("consts.lua", consts, {"locals": ["s", "i"], "asm": zero("s") + counted(consts, [
            "push.v local.i", "push.i %d" % (consts // 3), "set.i.v lt", "bf skip_i",
            "push.v local.s", "push.i 1", "add.i.v", "pop.v.v local.s", "skip_i:",
            "push.v local.i", "push.l %d" % (2 * consts // 3), "set.l.v ge", "bf skip_l",
            "push.v local.s", "push.i 2", "add.i.v", "pop.v.v local.s", "skip_l:",
            "push.v local.i", "push.d %r" % (consts / 2 + 0.5), "set.d.v gt", "bf skip_d",
            "push.v local.s", "push.i 3", "add.i.v", "pop.v.v local.s", "skip_d:"]) + END}),
    }


FIB = {"name": "csl_Script_fib", "args": 1, "asm": [
    "push.v self.argument0", "push.i 2", "set.i.v lt", "bf rec", "push.v self.argument0", "ret.v",
    "rec:", "push.v self.argument0", "push.i 1", "sub.i.v", "call.i fib, 1",
    "push.v self.argument0", "push.i 2", "sub.i.v", "call.i fib, 1", "add.v.v", "ret.v"]}


def recipe(parts):
    code = {"asm": parts["asm"], "locals": parts["locals"]}
    room = {"name": "bench", "creation_code": code}
    r = {"bytecode_version": 16, "header": {"room_order": [0]}, "functions": ["game_end", "abs"],
         "builtin_vars": ["argument0"], "codes": [FIB], "scripts": [{"name": "fib", "code": "csl_Script_fib"}],
         "rooms": [room]}
    if parts.get("instances"):
        # The room's instances of object o, each with its own x, made before the room's creation code runs.
        r["objects"] = [{"name": "o", "events": [{"kind": "create", "number": 0, "asm": [
            "push.i 0", "conv.i.v", "pop.v.v self.x"], "locals": []}]}]
        room["instances"] = [{"object": "o"}] * parts["instances"]
    if parts.get("self_field"):
        # The loop runs in an instance's create event, on its own variable hp.
        r["objects"] = [{"name": "o", "events": [{"kind": "create", "number": 0, "asm": [
            "push.i 0", "conv.i.v", "pop.v.v self.hp"] + parts["asm"], "locals": parts["locals"]}]}]
        room["creation_code"] = None
        room["instances"] = [{"object": "o"}]
        del room["creation_code"]
    return r


def best(command, runs, cpu=False):
    """The shortest of `runs` runs in wall seconds, or with cpu in processor seconds (user and system: on a
    busy machine wall time counts other work too)."""
    times = []
    for _ in range(runs):
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        t0 = time.perf_counter()
        done = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        if cpu:
            times.append(after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime)
        else:
            times.append(time.perf_counter() - t0)
        if done.returncode != 0:
            sys.exit("failed: %s\n%s" % (" ".join(command), done.stderr.decode(errors="replace")[-2000:]))
    return min(times)


def startup(runner, game, out, runs):
    """Median wall and processor (user + system) seconds of one run."""
    walls, cpus = [], []
    for _ in range(runs):
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        t0 = time.perf_counter()
        done = subprocess.run([runner, "-headless", "-noaudio", "-game", game, "-output", out],
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        walls.append(time.perf_counter() - t0)
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        cpus.append(after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime)
        if done.returncode != 0:
            sys.exit("failed: %s\n%s" % (game, done.stderr.decode(errors="replace")[-2000:]))
    return statistics.median(walls), statistics.median(cpus)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--runner", default=os.path.join(ROOT, "build", "src", "craftloom"))
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--scale", type=float, default=1.0)
    ap.add_argument("--startup", type=int, default=0, metavar="N")
    ap.add_argument("--cpu", action="store_true", help="compare processor time rather than wall time")
    ap.add_argument("names", nargs="*")
    a = ap.parse_args()
    if a.startup:
        with tempfile.TemporaryDirectory() as tmp:
            rpath, game = os.path.join(tmp, "empty.json"), os.path.join(tmp, "empty.win")
            with open(rpath, "w") as f:
                json.dump({"bytecode_version": 16, "header": {"room_order": [0]}, "functions": ["game_end"],
                           "rooms": [{"name": "empty", "creation_code": {"asm": END, "locals": []}}]}, f)
            subprocess.run([sys.executable, TOOL, rpath, game], check=True)
            wall, cpu = startup(a.runner, game, os.path.join(tmp, "out.txt"), a.startup)
            print("empty game, median of %d: wall %.4f s, processor %.4f s" % (a.startup, wall, cpu))
        return
    table = workloads(a.scale)
    names = a.names or list(table)
    with tempfile.TemporaryDirectory() as tmp:
        print("%-10s %12s %12s %8s" % ("workload", "ours s", "lua5.4 s", "ratio"))
        for name in names:
            lua, n, parts = table[name]
            rpath, game = os.path.join(tmp, name + ".json"), os.path.join(tmp, name + ".win")
            with open(rpath, "w") as f:
                json.dump(recipe(parts), f)
            subprocess.run([sys.executable, TOOL, rpath, game], check=True)
            ours = best([a.runner, "-headless", "-noaudio", "-game", game, "-output", os.path.join(tmp, "out.txt")], a.runs,
                        a.cpu)
            theirs = best(["lua5.4", os.path.join(HERE, "lua", lua), str(n), "1"], a.runs, a.cpu)
            print("%-10s %12.3f %12.3f %8.2f" % (name, ours, theirs, ours / theirs), flush=True)


if __name__ == "__main__":
    main()

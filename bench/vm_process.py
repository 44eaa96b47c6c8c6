#!/usr/bin/env python3
"""Whole processes: a built game that runs one workload in its room's creation code and ends, against
lua5.4 running the same program from bench/lua/ once, start-up included. The two run in turn (--runs rounds,
pinned to one core with --core N); each line gives both median times, their ratio (gross) and the ratio net of
start-up: each side less its own empty start (an empty game, `lua5.4 -e ""`) measured in the same run.

    python3 bench/vm_process.py [--runner build/src/craftloom] [--runs 3] [--scale 1.0] [--cpu] [--core N] [--instructions] [workload ...]

The map workloads (map_add, map_find, map_shuffled and their _text forms: a ds map of 10^6 keys filled, then
found through in the order of adding or scattered, against bench/lua/map_game.lua) also print a figure per add
(net of start-up) and per find (net of the fill, which runs first), by min and by median of the rounds.

With --startup N it instead runs an empty game (its room's creation code ends the game) and `lua5.4 -e ""` in
turn, N rounds, and prints the minimum and median wall and processor time of one start-up and shut-down of each,
their ratio, and what the loader did for the runner: the libraries it mapped and the symbol relocations it
processed (LD_DEBUG=statistics).

With --instructions each side runs once under valgrind's cachegrind (no cache simulation) and the lines give
instructions executed, less each side's empty start, in millions (use a small --scale: valgrind is slow).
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


def counted(n, body, start=(), var="i", bound="i", zero_form="i"):
    """var = 0; while (var < n) { body; var = var + 1 }, as the compiler lays it out (var: a local, i unless given).
    bound="e" and zero_form="e" push n and 0 as 16-bit constants (push.e) as the compiler does for small
    numbers; otherwise they are int32 constants."""
    LABELS[0] += 1
    k = LABELS[0]
    v = "local." + var
    limit = "push.e %d" % n if bound == "e" else "push.i %d" % n
    return list(start) + [
        "push.%s 0" % zero_form, "conv.i.v", "pop.v.v " + v,
        "top{0}:".format(k), "push.v " + v, limit, "set.i.v lt", "bf done{0}".format(k),
    ] + body + [
        "push.v " + v, "push.i 1", "add.i.v", "pop.v.v " + v, "b top{0}".format(k),
        "done{0}:".format(k),
    ]


def zero(name):
    return ["push.i 0", "conv.i.v", "pop.v.v local." + name]


def short(name, value):
    """name = value for a value that fits 16 bits, as the compiler emits it: push.e, then the local's variant."""
    return ["push.e %d" % value, "conv.i.v", "pop.v.v local." + name]


END = ["call.i game_end, 0", "popz.v"]

MAP_KEYS = 1_000_000
# Passes of finds: more in order, where a find is cheap, so that the finds outweigh the fill's noise.
MAP_PASSES = 10
MAP_PASSES_IN_ORDER = 40
MAP_STRIDE = 618031  # key number i * MAP_STRIDE mod n at step i visits each key once, scattered


def map_game(kind, passes, order=None, n=MAP_KEYS):
    """A ds map of n keys: key k (k * 1.5 + 0.25, or with kind "string" "key_" + string(k * 7919)) made into
    a[k] and added to map m with value 1; then `passes` passes of s = s + ds_map_find_value(m, a[j]) with j = i
    in order, or with order "shuffled" j = i * MAP_STRIDE mod n (bench/lua/map_game.lua does the same)."""
    if kind == "string":
        key = ["push.s \"key_\"", "conv.s.v", "push.v local.i", "push.d 7919", "mul.d.v", "call.i string, 1",
               "add.v.v"]
    else:
        key = ["push.v local.i", "push.d 1.5", "mul.d.v", "push.d 0.25", "add.d.v"]
    index = ["push.v local.i", "push.d %d" % MAP_STRIDE, "mul.d.v", "push.d %d" % n, "mod.d.v"] \
        if order == "shuffled" else ["push.v local.i"]
    fill = key + ["push.v local.i", "conv.v.i", "pop.v.v local.a[]",
                  "push.i 1", "conv.i.v", "push.v local.i", "conv.v.i", "push.v local.a[]", "push.v local.m",
                  "call.i ds_map_add, 3", "popz.v"]
    find = ["push.v local.s"] + index + ["conv.v.i", "push.v local.a[]", "push.v local.m",
                                         "call.i ds_map_find_value, 2", "add.v.v", "pop.v.v local.s"]
    asm = ["call.i ds_map_create, 0", "pop.v.v local.m"] + zero("s") + counted(n, fill)
    if passes:
        asm += counted(passes, counted(n, find), var="p")
    return {"locals": ["s", "i", "a", "m", "p"], "asm": asm + END,
            "functions": ["ds_map_create", "ds_map_add", "ds_map_find_value", "string"]}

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
    nested = n(700_000)
    product = n(50_000_000)
    trial = n(700_000)
    built = n(220_000)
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
            "push.e %d" % fib_n, "conv.i.v", "call.i fib, 1", "popz.v"] + END}),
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
        # Two nested loops whose counters hold int32 values from 16-bit constants while the sum and the step
        # added to it hold reals: s = s + j + h.
        "nested": ("nested.lua", nested, {"locals": ["s", "h", "i", "j"], "asm": short("s", 0) + [
            "push.d 0.5", "conv.d.v", "pop.v.v local.h"] + counted(nested, counted(100, [
                "push.v local.s", "push.v local.j", "add.v.v", "push.v local.h", "add.v.v", "pop.v.v local.s"],
                var="j", bound="e"), bound="i", zero_form="e") + END}),
        # The product of two locals against a third: if (i * k <= m) c = c + 1, with k = 3 and m = n.
        "product": ("product.lua", product, {"locals": ["c", "k", "m", "i"], "asm": short("c", 0) + short("k", 3) + [
            "push.i %d" % product, "conv.i.v", "pop.v.v local.m"] + counted(product, [
            "push.v local.i", "push.v local.k", "mul.v.v", "push.v local.m", "set.v.v le", "bf skip_p",
            "push.v local.c", "push.i 1", "add.i.v", "pop.v.v local.c", "skip_p:"], zero_form="e") + END}),
        # Primes below n by trial division: while (j * j <= i) { if (i mod j == 0) { p = 0; break } j += 1 },
        # then if (p) c += 1, the flag local tested through conv.v.b.
        "trial": ("trial.lua", trial, {"locals": ["c", "i", "j", "p"], "asm": short("c", 0) + short("i", 2) + [
            "top_t:", "push.v local.i", "push.i %d" % trial, "set.i.v lt", "bf done_t"] + short("j", 2) + short("p", 1) + [
            "inner_t:", "push.v local.j", "push.v local.j", "mul.v.v", "push.v local.i", "set.v.v le", "bf out_t",
            "push.v local.i", "push.v local.j", "mod.v.v", "push.e 0", "set.i.v eq", "bf next_t"] + short("p", 0) + [
            "b out_t",
            "next_t:", "push.v local.j", "push.i 1", "add.i.v", "pop.v.v local.j", "b inner_t",
            "out_t:", "push.v local.p", "conv.v.b", "bf skip_t",
            "push.v local.c", "push.i 1", "add.i.v", "pop.v.v local.c", "skip_t:",
            "push.v local.i", "push.i 1", "add.i.v", "pop.v.v local.i", "b top_t", "done_t:"] + END}),
        # Lines of 64 characters built one at a time: s = ""; repeat 64 { s = s + "x" }, n times.
        "strings": ("build.lua", built, {"locals": ["s", "j", "k"], "asm": counted(built, [
            "push.s \"\"", "pop.v.s local.s"] + counted(64, [
                "push.v local.s", "push.s \"x\"", "add.s.v", "pop.v.v local.s"], var="k", bound="e"),
            var="j", zero_form="e") + END}),

        # A map of 10^6 keys made, then (map_find*, map_shuffled*) passes of finds over its keys: the
        # find figure is the workload less its map_add* workload. Each lua5.4 run uses map_game.lua's args.
        "map_add": ("map_game.lua", MAP_KEYS, dict(map_game("real", 0), lua_args=["0", "real", "added"])),
        "map_find": ("map_game.lua", MAP_KEYS, dict(map_game("real", MAP_PASSES_IN_ORDER), base="map_add",
                                                    lua_args=[str(MAP_PASSES_IN_ORDER), "real", "added"])),
        "map_shuffled": ("map_game.lua", MAP_KEYS, dict(map_game("real", MAP_PASSES, "shuffled"), base="map_add",
                                                        lua_args=[str(MAP_PASSES), "real", "shuffled"])),
        "map_add_text": ("map_game.lua", MAP_KEYS, dict(map_game("string", 0), lua_args=["0", "string", "added"])),
        "map_find_text": ("map_game.lua", MAP_KEYS, dict(map_game("string", MAP_PASSES_IN_ORDER),
                                                         base="map_add_text",
                                                         lua_args=[str(MAP_PASSES_IN_ORDER), "string", "added"])),
        "map_shuffled_text": ("map_game.lua", MAP_KEYS, dict(
            map_game("string", MAP_PASSES, "shuffled"), base="map_add_text",
            lua_args=[str(MAP_PASSES), "string", "shuffled"])),
    }


# fib(n) as a script: its argument read through argument0, small constants as 16-bit pushes, each recursion a
# script call by id (a frame laid, the callee's code switched to, its result left in the argument's slot).
FIB = {"name": "csl_Script_fib", "args": 1, "asm": [
    "push.v self.argument0", "push.e 2", "set.i.v lt", "bf rec", "push.v self.argument0", "ret.v",
    "rec:", "push.v self.argument0", "push.e 1", "sub.i.v", "call.i fib, 1",
    "push.v self.argument0", "push.e 2", "sub.i.v", "call.i fib, 1", "add.v.v", "ret.v"]}


def recipe(parts):
    code = {"asm": parts["asm"], "locals": parts["locals"]}
    room = {"name": "bench", "creation_code": code}
    r = {"bytecode_version": 16, "header": {"room_order": [0]},
         "functions": ["game_end", "abs"] + parts.get("functions", []),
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


def timed(command, cpu):
    """Wall seconds of one run, or with cpu its processor seconds (user and system: on a busy machine wall time
    counts other work too)."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    t0 = time.perf_counter()
    done = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    wall = time.perf_counter() - t0
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    if done.returncode != 0:
        sys.exit("failed: %s\n%s" % (" ".join(command), done.stderr.decode(errors="replace")[-2000:]))
    if cpu:
        return after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime
    return wall


def instructions(command):
    """Instructions one run executes, counted by cachegrind (no cache simulation). A count needs no pinning, and
    valgrind would count taskset itself rather than what it starts."""
    if command[:1] == ["taskset"]:
        command = command[3:]
    with tempfile.NamedTemporaryFile(suffix=".cg") as out:
        done = subprocess.run(["valgrind", "--tool=cachegrind", "--cache-sim=no", "--cachegrind-out-file=" + out.name]
                              + command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        if done.returncode != 0:
            sys.exit("failed: %s\n%s" % (" ".join(command), done.stderr.decode(errors="replace")[-2000:]))
        for line in open(out.name):
            if line.startswith("summary:"):
                return int(line.split()[1])
    sys.exit("no summary from cachegrind: %s" % " ".join(command))


def alternating_times(commands, runs, cpu):
    """Runs the commands in turn, `runs` rounds, and gives each one's times."""
    times = [[] for _ in commands]
    for _ in range(runs):
        for k, command in enumerate(commands):
            times[k].append(timed(command, cpu))
    return times


def alternating(commands, runs, cpu):
    """Runs the commands in turn, `runs` rounds, and gives the median of each one's times."""
    return [statistics.median(t) for t in alternating_times(commands, runs, cpu)]


def loader_counts(command):
    """The libraries the dynamic loader mapped for one run of the command and the symbol relocations it did
    (relative relocations are not counted: they need no look-up)."""
    env = dict(os.environ, LD_DEBUG="statistics,files")
    done = subprocess.run(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    libraries = set()
    relocations = 0
    for line in done.stderr.splitlines():
        if "file=" in line and "[0];  generating link map" in line:
            libraries.add(line.split("file=", 1)[1].split()[0])
        elif "number of relocations:" in line:
            relocations = int(line.rsplit(":", 1)[1])
    return len(libraries), relocations


def startup(ours, lua, runs, pinned):
    """The empty game against lua5.4's empty program: wall and processor time, minimum and median of `runs`
    alternating rounds, and the ratio of each figure."""
    for name, command in (("empty game", ours), ("lua5.4", lua)):
        libraries, relocations = loader_counts(command[pinned:])
        print("%s: %d libraries mapped at start-up, %d symbol relocations" % (name, libraries, relocations))
    print("%-10s %-22s %12s %12s %8s" % ("measure", "", "empty game", "lua5.4", "ratio"))
    for cpu in (False, True):
        mine, theirs = alternating_times([ours, lua], runs, cpu)
        for name, pick in (("min", min), ("median", statistics.median)):
            a, b = pick(mine), pick(theirs)
            print("%-10s %-22s %10.1f ms %9.1f ms %8.2f" % ("processor" if cpu else "wall", name + " of %d" % runs,
                                                            a * 1e3, b * 1e3, a / b if b > 0 else float("nan")))


def empty_game(tmp, by_instance=False):
    """A game that ends at once, as the measured games end: in its room's creation code, or (by_instance) in the
    create event of an instance of the room, which gives the room its one frame (and what that frame starts)."""
    rpath, game = os.path.join(tmp, "empty.json"), os.path.join(tmp, "empty.win")
    recipe = {"bytecode_version": 16, "header": {"room_order": [0]}, "functions": ["game_end"],
              "rooms": [{"name": "empty", "creation_code": {"asm": END, "locals": []}}]}
    if by_instance:
        recipe["objects"] = [{"name": "runner", "events": [{"kind": "create", "number": 0, "asm": END,
                                                            "locals": []}]}]
        recipe["rooms"] = [{"name": "empty", "instances": [{"object": "runner", "x": 3, "y": 4}]}]
    with open(rpath, "w") as f:
        json.dump(recipe, f)
    subprocess.run([sys.executable, TOOL, rpath, game], check=True)
    return game


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--runner", default=os.path.join(ROOT, "build", "src", "craftloom"))
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--scale", type=float, default=1.0)
    ap.add_argument("--startup", type=int, default=0, metavar="N")
    ap.add_argument("--cpu", action="store_true", help="compare processor time rather than wall time")
    ap.add_argument("--instructions", action="store_true", help="count instructions under cachegrind instead of timing")
    ap.add_argument("--core", type=int, default=None, help="pin both processes to this core (taskset)")
    ap.add_argument("names", nargs="*")
    a = ap.parse_args()
    pin = ["taskset", "-c", str(a.core)] if a.core is not None else []
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "out.txt")

        def ours(game):
            return pin + [a.runner, "-headless", "-noaudio", "-game", game, "-output", out]

        empty = empty_game(tmp)
        if a.startup:
            startup(ours(empty), pin + ["lua5.4", "-e", ""], a.startup, len(pin))
            return
        table = workloads(a.scale)
        names = list(a.names or table)
        unknown = [name for name in names if name not in table]
        if unknown:
            sys.exit("unknown workload(s): %s (known: %s)" % (", ".join(unknown), ", ".join(table)))
        if a.instructions:
            start_ours, start_lua = instructions(ours(empty)), instructions(["lua5.4", "-e", ""])
            print("start-up: ours %.1fM, lua5.4 %.1fM instructions" % (start_ours / 1e6, start_lua / 1e6))
            print("%-10s %10s %10s %8s" % ("workload", "ours M", "lua5.4 M", "net"))
            for name in names:
                lua, n, parts = table[name]
                rpath, game = os.path.join(tmp, name + ".json"), os.path.join(tmp, name + ".win")
                with open(rpath, "w") as f:
                    json.dump(recipe(parts), f)
                subprocess.run([sys.executable, TOOL, rpath, game], check=True)
                mine = instructions(ours(game)) - start_ours
                theirs = instructions(["lua5.4", os.path.join(HERE, "lua", lua), str(n), "1"]) - start_lua
                print("%-10s %10.1f %10.1f %8.2f" % (name, mine / 1e6, theirs / 1e6, mine / theirs if theirs > 0 else 0),
                      flush=True)
            return
        # Each process's start-up and shut-down, measured in the same minutes as the workloads: the net ratio
        # takes it off both sides.
        start_ours, start_lua = alternating([ours(empty), pin + ["lua5.4", "-e", ""]], max(a.runs, 5), a.cpu)
        print("start-up: ours %.3f s, lua5.4 %.3f s (median of %d)" % (start_ours, start_lua, max(a.runs, 5)))
        print("%-10s %10s %10s %8s %8s" % ("workload", "ours s", "lua5.4 s", "gross", "net"))
        # A workload with a base is also given per operation net of its base (run first when not asked for).
        for name in list(names):
            base = table[name][2].get("base")
            if base and base not in names[:names.index(name)]:
                names.insert(names.index(name), base)
        measured = {}
        for name in names:
            if name in measured:
                continue
            lua, n, parts = table[name]
            rpath, game = os.path.join(tmp, name + ".json"), os.path.join(tmp, name + ".win")
            with open(rpath, "w") as f:
                json.dump(recipe(parts), f)
            subprocess.run([sys.executable, TOOL, rpath, game], check=True)
            lua_args = parts.get("lua_args", ["1"])
            t_ours, t_lua = alternating_times([ours(game), pin + ["lua5.4", os.path.join(HERE, "lua", lua), str(n)] +
                                               lua_args], a.runs, a.cpu)
            measured[name] = (t_ours, t_lua)
            mine, theirs = statistics.median(t_ours), statistics.median(t_lua)
            net_ours, net_lua = mine - start_ours, theirs - start_lua
            net = "%8.2f" % (net_ours / net_lua) if net_lua > 0 and net_ours > 0 else "%8s" % "-"
            print("%-10s %10.3f %10.3f %8.2f %s" % (name, mine, theirs, mine / theirs, net), flush=True)
            if "lua_args" in parts:
                # Per operation: the n operations of a workload without a base net of start-up, or the
                # passes * n finds of one with a base net of the base, by min and by median of the rounds.
                base = parts.get("base")
                ops = n * int(lua_args[0]) if base else n
                cols = []
                for label, pick in (("min", min), ("median", statistics.median)):
                    if base:
                        o = pick(t_ours) - pick(measured[base][0])
                        t = pick(t_lua) - pick(measured[base][1])
                    else:
                        o, t = pick(t_ours) - start_ours, pick(t_lua) - start_lua
                    cols.append("%s %.1f / %.1f ns = %.2f" % (label, o / ops * 1e9, t / ops * 1e9,
                                                              o / t if t > 0 else float("nan")))
                print("    per %s (ours / lua5.4): %s" % ("find" if base else "add", "; ".join(cols)), flush=True)

if __name__ == "__main__":
    main()

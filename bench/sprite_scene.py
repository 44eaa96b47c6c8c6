#!/usr/bin/env python3
"""The sprite scene side by side: N moving 32x32 sprites (instances whose step event moves them and bounces them
at the room's edges), drawn by the default drawing or from a draw event, unthrottled, in a 640x480 room on Mesa's
software rasterizer; the same scene in LOVE (bench/sprites_vs_love/love, run with `love` when installed) in the
same minutes. Prints both frame rates and their ratio (runtime / LOVE) for each case, and both peak resident
sizes (ru_maxrss of each run's own process, from wait4) and their ratio.

    python3 bench/sprite_scene.py [--runner build/src/craftloom] [--counts 1000,10000] [--rounds 3]
                                  [--frames 300] [--warm 60] [--keep FOLDER] [--only runtime|love] [--x11]

Each round runs every case once in the runtime and once in LOVE, alternating, so both meet the same load. Every
round's frame rates and ratio are printed as they come; the summary gives the median of the rounds for each side
and the median of the rounds' ratios (each ratio from two runs of the same minutes). Both run on SDL's offscreen video driver (no display needed),
or with --x11 in a window of an X server: $DISPLAY when set, else an Xvfb started for the run. The two differ:
offscreen, a frame's picture is never copied anywhere, so a program that never reads back what it drew needs
never wait for the rasterizer; in a window every frame's picture goes to the X server.
With --perf the runtime's run of the first case is recorded by `perf record` into FOLDER/perf.data.

With --startup N it times whole processes instead: for each count, the scene (default drawing) that draws two
frames and ends, in the runtime and in LOVE in turn, N rounds (pinned to one core with --core C), and prints the
minimum and median wall time of each and their ratio: what a player waits for a game that draws to start and
end.

With --memory it measures peak memory alone: for each count (1,000 and 10,000 by default), the scene with the
default drawing runs in the runtime and then in LOVE, --rounds times (5 by default here), and it prints each run's
peak resident size (ru_maxrss from wait4: the process's highest resident set, the driver's memory and mapped
libraries included, as for any process), then each side's median of the rounds and the ratio of the medians
(runtime / LOVE; below 1 when the runtime holds less). Frame rates of the same runs are printed beside them, so a
change that saves memory by slowing the frames shows. Offscreen by default, in a window with --x11; both sides
run with the same environment, so Mesa's settings (LP_NUM_THREADS and the like) are whatever the caller gives.

    python3 bench/sprite_scene.py --memory [--rounds 5] [--counts 1000,10000] [--x11]
"""
import argparse
import atexit
import glob
import json
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
TOOL = os.path.join(ROOT, "tests", "tools", "datafile.py")
LOVE_GAME = os.path.join(HERE, "sprites_vs_love", "love")

WIDTH, HEIGHT, SIZE = 640, 480, 32


def sprite_rgba():
    """A disc shaded by position, transparent outside (the LOVE script draws the same one)."""
    out = bytearray()
    for y in range(SIZE):
        for x in range(SIZE):
            cx, cy = x - 15.5, y - 15.5
            if cx * cx + cy * cy > 15.5 * 15.5:
                out += bytes((0, 0, 0, 0))
            else:
                out += bytes((64 + x * 6, 64 + y * 6, 200, 255))
    return out.hex()


def recipe(count, warm, frames, draw_event):
    """The game: `count` sprite instances and a counter that prints "bench fps <rate>" after `frames` frames
    that follow `warm` frames, then ends the game."""
    step = [
        "push.v self.x", "push.v self.dx", "add.v.v", "pop.v.v self.x",
        "push.v self.y", "push.v self.dy", "add.v.v", "pop.v.v self.y",
        "push.v self.x", "push.i 0", "set.i.v lt", "bt flipx",
        "push.v self.x", "push.i %d" % (WIDTH - SIZE), "set.i.v gt", "bf checky",
        "flipx:", "push.i 0", "push.v self.dx", "sub.v.i", "pop.v.v self.dx",
        "checky:",
        "push.v self.y", "push.i 0", "set.i.v lt", "bt flipy",
        "push.v self.y", "push.i %d" % (HEIGHT - SIZE), "set.i.v gt", "bf done",
        "flipy:", "push.i 0", "push.v self.dy", "sub.v.i", "pop.v.v self.dy",
        "done:", "exit.i",
    ]
    create = [
        "push.i 4", "conv.i.v", "push.i -4", "conv.i.v", "call.i random_range, 2", "pop.v.v self.dx",
        "push.i 4", "conv.i.v", "push.i -4", "conv.i.v", "call.i random_range, 2", "pop.v.v self.dy",
        "exit.i",
    ]
    counter = [
        "push.v self.n", "push.i 1", "add.i.v", "pop.v.v self.n",
        "push.v self.n", "push.i %d" % warm, "set.i.v eq", "bf measuring",
        "call.i get_timer, 0", "pop.v.v self.t0",
        "measuring:",
        "push.v self.n", "push.i %d" % (warm + frames), "set.i.v eq", "bf done",
        "push.s \"bench fps \"", "conv.s.v",
        "push.d %d.0" % (frames * 1000000),
        "call.i get_timer, 0", "push.v self.t0", "sub.v.v", "div.v.d",
        "call.i string, 1", "add.v.v",
        "call.i show_debug_message, 1", "popz.v",
        "call.i game_end, 0", "popz.v",
        "done:", "exit.i",
    ]
    sprite_events = [{"kind": "create", "asm": create}, {"kind": "step", "asm": step}]
    if draw_event:
        sprite_events.append({"kind": "draw", "asm": ["call.i draw_self, 0", "popz.v", "exit.i"]})
    rng = random.Random(1)
    instances = [{"x": 0, "y": 0, "object": "counter"}]
    instances += [{"x": rng.randint(0, WIDTH - SIZE), "y": rng.randint(0, HEIGHT - SIZE), "object": "ball"}
                  for _ in range(count)]
    return {
        "bytecode_version": 16,
        "header": {"name": "SpriteScene", "display_name": "sprite scene", "width": WIDTH, "height": HEIGHT},
        "builtin_vars": ["x", "y"],
        "instance_vars": ["dx", "dy", "n", "t0"],
        "sprites": [{"name": "spr_ball", "width": SIZE, "height": SIZE, "origin": [0, 0],
                     "bbox": [0, 0, SIZE - 1, SIZE - 1], "frames": [{"rgba": sprite_rgba()}]}],
        "objects": [
            {"name": "counter", "events": [
                {"kind": "create", "asm": ["push.i 0", "conv.i.v", "pop.v.v self.n", "exit.i"]},
                {"kind": "step", "asm": counter}]},
            {"name": "ball", "sprite": 0, "events": sprite_events},
        ],
        "rooms": [{"name": "scene", "width": WIDTH, "height": HEIGHT, "speed": 1000000, "colour": 0x403333,
                   "show_colour": True, "instances": instances}],
    }


FPS = re.compile(r"bench fps ([0-9.]+)")


def run_fps(command, env, what):
    """(frame rate, peak resident MB) of one run; the peak comes from wait4 of that process alone."""
    process = subprocess.Popen(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    timer = threading.Timer(900, process.kill)
    timer.start()
    output = process.stdout.read().decode(errors="replace")
    _, status, use = os.wait4(process.pid, 0)
    timer.cancel()
    process.returncode = os.waitstatus_to_exitcode(status)
    found = FPS.findall(output)
    if not found:
        sys.exit("%s printed no frame rate (exit %d):\n%s" % (what, process.returncode, output[-3000:]))
    return float(found[-1]), use.ru_maxrss / 1024.0


def median(values):
    ordered = sorted(values)
    middle = len(ordered) // 2
    return ordered[middle] if len(ordered) % 2 else (ordered[middle - 1] + ordered[middle]) / 2


def format_rates(ours, theirs):
    """One round of one case: both frame rates and their ratio, "-" for a side not run."""
    ratio = "%.2f" % (ours / theirs) if ours and theirs else "-"
    return "runtime %10s  love %10s  ratio %s" % ("%.1f" % ours if ours is not None else "-",
                                                  "%.1f" % theirs if theirs is not None else "-", ratio)


def format_peaks(ours, theirs):
    """One round of one case: both peak resident sizes in MB and their ratio."""
    ratio = "%.3f" % (ours / theirs) if ours and theirs else "-"
    return "runtime %7s  love %7s  ratio %s" % ("%.1f" % ours if ours is not None else "-",
                                               "%.1f" % theirs if theirs is not None else "-", ratio)


def start_xvfb():
    """An Xvfb on the first free display number from 90, stopped when the bench ends; returns its DISPLAY."""
    if not shutil.which("Xvfb"):
        sys.exit("--x11 needs $DISPLAY or Xvfb")
    for number in range(90, 140):
        if os.path.exists("/tmp/.X%d-lock" % number):
            continue
        process = subprocess.Popen(["Xvfb", ":%d" % number, "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for _ in range(50):
            if os.path.exists("/tmp/.X11-unix/X%d" % number):
                atexit.register(lambda: (process.terminate(), process.wait()))
                return ":%d" % number
            if process.poll() is not None:
                break
            time.sleep(0.1)
        process.kill()
    sys.exit("no X server could be started")


def startup_times(args, work, env, love):
    """Whole runs of a scene that draws two frames, the runtime's and LOVE's in turn; prints min and median."""
    pin = ["taskset", "-c", str(args.core)] if args.core is not None else []
    print("%-24s %-10s %12s %12s %8s" % ("case", "", "runtime", "love", "ratio"))
    for count in (int(c) for c in args.counts.split(",")):
        game = os.path.join(work, "start_%d.win" % count)
        with open(game + ".json", "w") as f:
            json.dump(recipe(count, 1, 1, False), f)
        subprocess.run([sys.executable, TOOL, game + ".json", game], check=True)
        commands = [pin + [args.runner, "-noaudio", "-game", game]]
        if love:
            commands.append(pin + [love, LOVE_GAME, str(count), "1", "1"])
        times = [[] for _ in commands]
        for _ in range(args.startup):
            for k, command in enumerate(commands):
                t0 = time.perf_counter()
                run_fps(command, env, "the runtime" if k == 0 else "love")
                times[k].append(time.perf_counter() - t0)
        for name, pick in (("min", min), ("median", median)):
            ours = pick(times[0])
            theirs = pick(times[1]) if love else None
            print("%-24s %-10s %9.1f ms %12s %8s" % ("%d sprites, 2 frames" % count, "%s of %d" % (name, args.startup),
                                                     ours * 1e3, "%9.1f ms" % (theirs * 1e3) if theirs else "-",
                                                     "%.2f" % (ours / theirs) if theirs else "-"), flush=True)


def memory_peaks(args, work, env, love, env_name):
    """Peak resident size of the scene (default drawing) in the runtime and in LOVE in turn, each count, a few
    rounds; prints every run, then each side's median and the ratio of the medians."""
    rounds = args.rounds if args.rounds_given else 5
    results = []
    for count in (int(c) for c in args.counts.split(",")):
        frames = max(30, args.frames * 1000 // max(count, 1000))
        warm = max(10, args.warm * 1000 // max(count, 1000))
        game = os.path.join(work, "memory_%d.win" % count)
        with open(game + ".json", "w") as f:
            json.dump(recipe(count, warm, frames, False), f)
        subprocess.run([sys.executable, TOOL, game + ".json", game], check=True)
        ours, theirs = [], []  # (peak MB, frame rate) of each round
        for round_index in range(rounds):
            ours.append(run_fps([args.runner, "-noaudio", "-game", game], env, "the runtime")[::-1])
            if love:
                theirs.append(run_fps([love, LOVE_GAME, str(count), str(warm), str(frames)], env, "love")[::-1])
            print("round %d of %d  %5d sprites  peak MB %s   fps runtime %.1f  love %s" % (
                round_index + 1, rounds, count, format_peaks(ours[-1][0], theirs[-1][0] if love else None),
                ours[-1][1], "%.1f" % theirs[-1][1] if love else "-"), flush=True)
        results.append((count, ours, theirs))
    print("peak resident MB (%s, median of %d rounds; ratio: runtime / love)" % (env_name, rounds))
    print("%-14s %10s %10s %8s %14s %10s" % ("sprites", "runtime", "love", "ratio", "runtime fps", "love fps"))
    for count, ours, theirs in results:
        our_peak = median([p for p, _ in ours])
        their_peak = median([p for p, _ in theirs]) if theirs else None
        print("%-14d %10.1f %10s %8s %14.1f %10s" % (
            count, our_peak, "%.1f" % their_peak if their_peak else "-",
            "%.3f" % (our_peak / their_peak) if their_peak else "-", median([r for _, r in ours]),
            "%.1f" % median([r for _, r in theirs]) if theirs else "-"), flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--runner", default=os.path.join(ROOT, "build", "src", "craftloom"))
    parser.add_argument("--counts", default="1000,10000")
    parser.add_argument("--rounds", type=int, default=None, help="rounds (3; 5 with --memory)")
    parser.add_argument("--frames", type=int, default=300)
    parser.add_argument("--warm", type=int, default=60)
    parser.add_argument("--keep", help="folder for the built games (default: a temporary one)")
    parser.add_argument("--only", choices=["runtime", "love"])
    parser.add_argument("--perf", action="store_true")
    parser.add_argument("--x11", action="store_true", help="run in a window of an X server")
    parser.add_argument("--startup", type=int, default=0, metavar="N", help="time N start-ups of each side")
    parser.add_argument("--core", type=int, default=None, help="pin both programs to this core (taskset)")
    parser.add_argument("--memory", action="store_true", help="peak resident sizes alone, the median of rounds")
    args = parser.parse_args()
    args.rounds_given = args.rounds is not None
    if not args.rounds_given:
        args.rounds = 3

    work = args.keep or tempfile.mkdtemp(prefix="sprite_scene_")
    os.makedirs(work, exist_ok=True)
    env = dict(os.environ)
    env.pop("WAYLAND_DISPLAY", None)
    env["XDG_DATA_HOME"] = os.path.join(work, "data")
    if not args.x11:
        env.pop("DISPLAY", None)
        env["SDL_VIDEODRIVER"] = "offscreen"
    else:
        env.pop("SDL_VIDEODRIVER", None)
        if not env.get("DISPLAY"):
            env["DISPLAY"] = start_xvfb()
    env_name = "offscreen" if not args.x11 else "X11 window on " + env["DISPLAY"]
    # Debian installs the program under its version's name, with `love` as an alternative that may be unset.
    love = (shutil.which("love") or next(iter(sorted(glob.glob("/usr/bin/love-*"))), None)
            if args.only != "runtime" else None)
    if not love and args.only != "runtime":
        print("love is not installed: the runtime alone is measured")

    if args.memory:
        memory_peaks(args, work, env, love, env_name)
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)
        return

    if args.startup:
        startup_times(args, work, env, love)
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)
        return

    cases = []
    for count in (int(c) for c in args.counts.split(",")):
        # Ten times the sprites, a tenth of the frames: every case takes about as long.
        frames = max(30, args.frames * 1000 // max(count, 1000))
        warm = max(10, args.warm * 1000 // max(count, 1000))
        for draw_event in (False, True):
            name = "%d sprites, %s" % (count, "draw event" if draw_event else "default drawing")
            game = os.path.join(work, "scene_%d_%s.win" % (count, "draw" if draw_event else "default"))
            with open(game + ".json", "w") as f:
                json.dump(recipe(count, warm, frames, draw_event), f)
            subprocess.run([sys.executable, TOOL, game + ".json", game], check=True)
            cases.append((name, count, warm, frames, game))

    rates = {name: ([], []) for name, *_ in cases}  # runtime's and LOVE's frame rate of each round
    peaks = {name: ([], []) for name, *_ in cases}  # and their peak resident sizes in MB
    for round_index in range(args.rounds):
        for index, (name, count, warm, frames, game) in enumerate(cases):
            ours = theirs = ours_peak = theirs_peak = None
            if args.only != "love":
                command = [args.runner, "-noaudio", "-game", game]
                if args.perf and round_index == 0 and index == 0:
                    command = ["perf", "record", "-g", "-o", os.path.join(work, "perf.data"), "--"] + command
                ours, ours_peak = run_fps(command, env, "the runtime")
                rates[name][0].append(ours)
                peaks[name][0].append(ours_peak)
            if love:
                theirs, theirs_peak = run_fps([love, LOVE_GAME, str(count), str(warm), str(frames)], env, "love")
                rates[name][1].append(theirs)
                peaks[name][1].append(theirs_peak)
            print("round %d of %d  %-34s %s   peak MB %s" % (
                round_index + 1, args.rounds, name, format_rates(ours, theirs), format_peaks(ours_peak, theirs_peak)),
                flush=True)

    print("(%s, median of %d rounds)" % (env_name, args.rounds))
    print("%-34s %12s %12s %8s" % ("case", "runtime fps", "love fps", "ratio"))
    for name, (ours, theirs) in rates.items():
        ratios = [a / b for a, b in zip(ours, theirs) if b]
        print("%-34s %12s %12s %8s" % (name, "%.1f" % median(ours) if ours else "-",
                                       "%.1f" % median(theirs) if theirs else "-",
                                       "%.2f" % median(ratios) if ratios else "-"))
    print("peak resident MB (min / median of the rounds; ratio: median of the rounds' runtime / love)")
    print("%-34s %15s %15s %8s" % ("case", "runtime", "love", "ratio"))
    for name, (ours, theirs) in peaks.items():
        ratios = [a / b for a, b in zip(ours, theirs) if b]
        spread = lambda values: "%.1f / %.1f" % (min(values), median(values)) if values else "-"
        print("%-34s %15s %15s %8s" % (name, spread(ours), spread(theirs),
                                       "%.3f" % median(ratios) if ratios else "-"))
    if not args.keep:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()

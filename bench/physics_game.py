#!/usr/bin/env python3
"""The moving world of bench/moving_world.h as a whole game beside the bare library: 2,000 boxes thrown about in
a closed box, no gravity, perfectly elastic, a collision event run by the interpreter for every box touching
another box or a wall, the room drawn every frame (the boxes are invisible, so the frame is the empty one), at
60 steps a second; against build-bench/bench/physics_bare_world, which builds the same world and steps it with
the same step and iterations.

    python3 bench/physics_game.py [--runner build-bench/src/craftloom] [--bare build-bench/bench/physics_bare_world]
                                  [--count 2000] [--frames 600] [--short 60] [--rounds 3] [--core 7] [--keep DIR]
                                  [--instructions]

Each side is measured in processor time, net of start-up: a run of --frames steps less a run of --short steps.
The game runs at its room speed (60 frames a second) with no spin before a frame (-sleepmargin 0), so its
processor time is the work of the frames. Every round runs the game and the bare program alternately pinned to
--core; each round's figures and ratio are printed, then the median of the rounds' ratios.

With --instructions each side is measured in instructions executed (valgrind's callgrind, which counts them
exactly whatever else loads the machine) in place of processor time, again net of start-up; the count does not
vary between rounds, so one round is enough.
"""
import argparse
import json
import glob
import os
import resource
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
TOOL = os.path.join(ROOT, "tests", "tools", "datafile.py")

# The numbers of moving_world.h.
WIDTH, HEIGHT, WALL, SPACING, PIXELS = 100.0, 75.0, 1.0, 1.8, 8
COLUMNS = int((WIDTH - SPACING) / SPACING)


def start(i):
    """Box i's centre in metres and velocity in metres per second, as moving_world.h gives them."""
    x = SPACING * (1 + i % COLUMNS)
    y = SPACING * (1 + i // COLUMNS)
    vx = (i * 7919) % 21 - 10
    vy = (i * 104729) % 17 - 8
    return x, y, vx, vy


def rectangle(half_width, half_height):
    """A box's outline in pixels around the instance's place, clockwise on the screen."""
    w, h = half_width * PIXELS, half_height * PIXELS
    return [[-w, -h], [w, -h], [w, h], [-w, h]]


def physics(points, density):
    return {"uses": True, "shape": 1, "density": density, "restitution": 1.0, "friction": 0.0,
            "linear_damping": 0.0, "angular_damping": 0.0, "points": points}


def recipe(count, frames):
    hit = ["push.v global.hits", "push.i 1", "add.i.v", "pop.v.v global.hits", "exit.i"]
    clock = [
        "push.v self.n", "push.i 1", "add.i.v", "pop.v.v self.n",
        "push.v self.n", "push.i %d" % frames, "set.i.v lt", "bt going",
        "push.s \"bench hits \"", "conv.s.v", "push.v global.hits", "call.i string, 1", "add.v.v",
        "call.i show_debug_message, 1", "popz.v",
        "call.i game_end, 0", "popz.v",
        "going:", "exit.i",
    ]
    instances = [{"x": 0, "y": 0, "object": "clock"}]
    walls = [(WIDTH / 2, -WALL / 2, "wall_h"), (WIDTH / 2, HEIGHT + WALL / 2, "wall_h"),
             (-WALL / 2, HEIGHT / 2, "wall_v"), (WIDTH + WALL / 2, HEIGHT / 2, "wall_v")]
    for x, y, name in walls:
        instances.append({"x": x * PIXELS, "y": y * PIXELS, "object": name})
    for i in range(count):
        x, y, vx, vy = start(i)
        instances.append({"x": x * PIXELS, "y": y * PIXELS, "object": "box", "creation_code": {"asm": [
            "push.d %r" % float(vx * PIXELS), "pop.v.d self.phy_linear_velocity_x",
            "push.d %r" % float(vy * PIXELS), "pop.v.d self.phy_linear_velocity_y", "exit.i"]}})
    pixel = "ffffffff" * 64
    return {
        "bytecode_version": 16,
        "header": {"name": "PhysicsGame", "display_name": "physics game", "width": 640, "height": 480},
        "builtin_vars": ["phy_linear_velocity_x", "phy_linear_velocity_y"],
        "globals": ["hits"],
        "instance_vars": ["n"],
        "sprites": [{"name": "spr_box", "width": 8, "height": 8, "origin": [4, 4], "bbox": [0, 0, 7, 7],
                     "frames": [{"rgba": pixel}]}],
        "objects": [
            {"name": "clock", "events": [
                {"kind": "create", "asm": ["push.i 0", "conv.i.v", "pop.v.v self.n",
                                           "push.i 0", "conv.i.v", "pop.v.v global.hits", "exit.i"]},
                {"kind": "step", "asm": clock}]},
            {"name": "box", "sprite": 0, "visible": False,
             "physics": physics(rectangle(0.5, 0.5), 1.0),
             "events": [{"kind": "collision", "number": "box", "asm": hit},
                        {"kind": "collision", "number": "wall_h", "asm": hit},
                        {"kind": "collision", "number": "wall_v", "asm": hit}]},
            {"name": "wall_h", "sprite": 0, "visible": False,
             "physics": physics(rectangle(WIDTH / 2 + WALL, WALL / 2), 0.0)},
            {"name": "wall_v", "sprite": 0, "visible": False,
             "physics": physics(rectangle(WALL / 2, HEIGHT / 2 + WALL), 0.0)},
        ],
        "rooms": [{"name": "world", "width": 640, "height": 480, "speed": 60, "colour": 0x403333,
                   "show_colour": True, "physics": True, "gravity_x": 0, "gravity_y": 0,
                   "pixels_to_metres": 1.0 / PIXELS, "instances": instances}],
    }


def cpu_of(command, env):
    """Processor time (user + system) of one run of the command, and its output."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    done = subprocess.run(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                          timeout=900)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    if done.returncode != 0:
        sys.exit("%s failed (exit %d):\n%s" % (command[0], done.returncode, done.stdout[-3000:]))
    return (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime), done.stdout


def instructions_of(pin, command, env, work):
    """Instructions executed (callgrind's total) by one run of the command pinned by pin, and its output."""
    for old in glob.glob(os.path.join(work, "callgrind.out.*")):
        os.remove(old)
    out = os.path.join(work, "callgrind.out.%p")
    done = subprocess.run(pin + ["valgrind", "-q", "--tool=callgrind", "--callgrind-out-file=" + out] + command, env=env,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=7200)
    if done.returncode != 0:
        sys.exit("%s failed (exit %d):\n%s" % (command[0], done.returncode, done.stdout[-3000:]))
    total = 0
    for name in glob.glob(os.path.join(work, "callgrind.out.*")):
        with open(name) as f:
            for line in f:
                if line.startswith("totals:") or line.startswith("summary:"):
                    total += int(line.split()[1])
                    break
    return total, done.stdout


def median(values):
    ordered = sorted(values)
    middle = len(ordered) // 2
    return ordered[middle] if len(ordered) % 2 else (ordered[middle - 1] + ordered[middle]) / 2


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--runner", default=os.path.join(ROOT, "build-bench", "src", "craftloom"))
    parser.add_argument("--bare", default=os.path.join(ROOT, "build-bench", "bench", "physics_bare_world"))
    parser.add_argument("--count", type=int, default=2000)
    parser.add_argument("--frames", type=int, default=600)
    parser.add_argument("--short", type=int, default=60)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--core", default="7")
    parser.add_argument("--keep", help="folder for the built games (default: a temporary one)")
    parser.add_argument("--instructions", action="store_true",
                        help="count instructions under callgrind in place of processor time")
    args = parser.parse_args()

    work = args.keep or tempfile.mkdtemp(prefix="physics_game_")
    os.makedirs(work, exist_ok=True)
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    env["SDL_VIDEODRIVER"] = "offscreen"
    env["XDG_DATA_HOME"] = os.path.join(work, "data")
    games = {}
    for frames in (args.frames, args.short):
        game = os.path.join(work, "physics_%d.win" % frames)
        with open(game + ".json", "w") as f:
            json.dump(recipe(args.count, frames), f)
        subprocess.run([sys.executable, TOOL, game + ".json", game], check=True)
        games[frames] = game
    pin = ["taskset", "-c", args.core]
    if args.instructions:
        def measure(command, env):
            return instructions_of(command[:len(pin)], command[len(pin):], env, work)
    else:
        measure = cpu_of
    unit = "instructions" if args.instructions else "s"

    shown_file = os.path.join(work, "shown.txt")

    def game_run(frames):
        """The game's processor time and what it showed (its -output file)."""
        if os.path.exists(shown_file):
            os.remove(shown_file)
        cpu, _ = measure(pin + [args.runner, "-headless", "-noaudio", "-sleepmargin", "0", "-output", shown_file,
                               "-game", games[frames]], env)
        with open(shown_file) as f:
            return cpu, f.read()

    def bare_run(steps):
        return measure(pin + [args.bare, str(steps), str(args.count)], env)

    def amount(value):
        return "{:,}".format(value) if args.instructions else "%.3f" % value

    ratios = []
    for round_index in range(args.rounds):
        long_game, shown = game_run(args.frames)
        short_game, _ = game_run(args.short)
        long_bare, bare_shown = bare_run(args.frames)
        short_bare, _ = bare_run(args.short)
        game = long_game - short_game
        bare = long_bare - short_bare
        ratio = game / bare if bare > 0 else float("nan")
        ratios.append(ratio)
        hits = [line for line in shown.splitlines() if "bench hits" in line]
        print("round %d of %d: game %s %s, bare %s %s for %d steps, ratio %.3f  (%s; %s)" % (
            round_index + 1, args.rounds, amount(game), unit, amount(bare), unit, args.frames - args.short, ratio,
            hits[-1].strip() if hits else "no hit count shown", bare_shown.strip()), flush=True)
    print("%d boxes, %d steps net: game / bare library, median of %d rounds: %.3f" % (
        args.count, args.frames - args.short, args.rounds, median(ratios)))
    if not args.keep:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()

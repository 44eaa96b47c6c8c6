#!/usr/bin/env python3
"""How the interpreter carries out a game's instructions: the share run inside superinstructions (fused rows), as
prepared single instructions and on the general path (a handler slot's case or its handler routine), and the
instruction forms that went general, with the prepared step that gave each up.

    python3 bench/vm_coverage.py [--seeds 1-5] [--isolate FEATURES] [--demo] [--workloads [NAME ...]]
                                 [--game PATH ...] [--check] [--top N] [--scale S] [--no-build]

It builds the runner with -DCL_VM_COVERAGE=ON in its own build folder (build-vmcov, or --build DIR), then runs each
game once: programs bench/vm_random.py writes (--seeds, whole programs or --isolate per feature), the demo game of
examples/demo played from its recorded input (--demo), the workloads of bench/vm_process.py (--workloads, at
--scale 0.01 unless given) and any built game (--game). With none of these named it runs seeds 1-5, the demo and
the workloads. Each game's line gives its instructions and their shares; then, for each, its top general forms.

--check runs each game a second time word by word (CL_VM_COVERAGE_WORDS=1: the loop a debugger gets, which counts
every instruction it carries out) and fails unless both runs count the same instructions and print the same
output: the count of the prepared form is then whole, no instruction lost or counted twice.

The steps column gives the steps the loop dispatched per instruction it carried out: each run of a fused row
entered is one step however many instructions it covers, each prepared single one, each instruction a handler
slot took as prepared one, each instruction of the word-by-word loop one; an instruction a row or a single gave
up to the handler on a failed guard is part of that step. (The popz.v a returning call carries out on the side
counts among the singles, so the figure can be high by those.)
"""
import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
TOOL = os.path.join(ROOT, "tests", "tools", "datafile.py")
sys.path.insert(0, HERE)

import vm_process  # noqa: E402
import vm_random  # noqa: E402

TOTALS = re.compile(r"^vm coverage: instructions (\d+) rows (\d+) singles (\d+) general (\d+) handler (\d+) "
                    r"words (\d+) uncounted (\d+)(?: steps \d+)?$", re.M)


def build(folder):
    subprocess.run(["cmake", "-S", ROOT, "-B", folder, "-G", "Ninja", "-DCL_VM_COVERAGE=ON", "-DCL_BENCH=OFF",
                    "-DCL_WERROR=ON", "-DCMAKE_BUILD_TYPE=RelWithDebInfo"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", folder, "-j", "4", "--target", "craftloom"], check=True,
                   stdout=subprocess.DEVNULL)
    return os.path.join(folder, "src", "craftloom")


def make_game(recipe, folder, name):
    rpath, game = os.path.join(folder, name + ".json"), os.path.join(folder, name + ".win")
    with open(rpath, "w") as f:
        json.dump(recipe, f)
    subprocess.run([sys.executable, TOOL, rpath, game], check=True, stdout=subprocess.DEVNULL)
    return game


def demo_game(folder):
    game = os.path.join(folder, "demo.win")
    subprocess.run([sys.executable, os.path.join(ROOT, "examples", "demo", "build_demo.py"), game, "--work",
                    os.path.join(folder, "demo_work")], check=True, stdout=subprocess.DEVNULL)
    rec = os.path.join(folder, "demo.rec")
    subprocess.run([sys.executable, os.path.join(ROOT, "tests", "tools", "input_record.py"),
                    os.path.join(ROOT, "examples", "demo", "playback.json"), rec], check=True, stdout=subprocess.DEVNULL)
    return game, ["-playback", rec]


def run(runner, game, extra, folder, words):
    """Runs the game once; gives (report text, the game's output)."""
    report, out = os.path.join(folder, "coverage.txt"), os.path.join(folder, "out.txt")
    for path in (report, out):
        if os.path.exists(path):
            os.unlink(path)
    env = dict(os.environ, CL_VM_COVERAGE_FILE=report, CL_VM_COVERAGE_TOP="100000",
               SDL_VIDEODRIVER=os.environ.get("SDL_VIDEODRIVER", "offscreen"), HOME=folder,
               XDG_DATA_HOME=os.path.join(folder, "data"))
    if words:
        env["CL_VM_COVERAGE_WORDS"] = "1"
    done = subprocess.run([runner, "-headless", "-noaudio", "-game", game, "-output", out] + extra, env=env,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=1200)
    if not os.path.exists(report):
        raise RuntimeError("%s: no coverage report (exit %d)\n%s" % (game, done.returncode, done.stderr[-2000:]))
    text = open(report).read()
    printed = open(out).read() if os.path.exists(out) else ""
    return text, printed


def totals(text):
    m = TOTALS.search(text)
    if not m:
        raise RuntimeError("no totals in the report:\n" + text[:2000])
    keys = ("instructions", "rows", "singles", "general", "handler", "words", "uncounted")
    return dict(zip(keys, (int(v) for v in m.groups())))


ROW_LINE = re.compile(r"^  +[\d.]+% +(\d+) +[\d.]+ +(\d+) \(\d+\)  \S+$")
SINGLE_LINE = re.compile(r"^  +[\d.]+% +(\d+) +(\d+)  One\S+$")
GENERAL_LINE = re.compile(r"^  +[\d.]+% +(\d+)  .* left general(, handler)?$")
STEPS = re.compile(r"^vm coverage: .* steps (\d+)", re.M)


def steps(text):
    """The steps the loop dispatched, from a report (printed CL_VM_COVERAGE_TOP high enough to list every general
    form): the rows' runs, entered or given up, the singles, carried out or given up, the instructions handler
    slots took as prepared, and the word-by-word loop's instructions. A report whose totals line counts the steps
    itself is taken at its word."""
    m = STEPS.search(text)
    if m:
        return int(m.group(1))
    n = totals(text)["words"]
    section = None
    for line in text.split("\n"):
        if line.startswith("rows:"):
            section = "rows"
        elif line.startswith("singles:"):
            section = "singles"
        elif line.startswith("general path:"):
            section = "general"
        elif section == "rows" and ROW_LINE.match(line):
            runs, gave_up = ROW_LINE.match(line).groups()
            n += int(runs) + int(gave_up)
        elif section == "singles" and SINGLE_LINE.match(line):
            done, gave_up = SINGLE_LINE.match(line).groups()
            n += int(done) + int(gave_up)
        elif section == "general" and GENERAL_LINE.match(line):
            n += int(GENERAL_LINE.match(line).group(1))
        elif section == "general" and "more forms" in line:
            raise RuntimeError("the report lists only some general forms: run with CL_VM_COVERAGE_TOP higher")
    return n


def steps_per_instruction(runner, game, folder):
    """Runs the game once on a counting runner; gives (steps per instruction, the game's output)."""
    text, printed = run(runner, game, [], folder, False)
    n = totals(text)["instructions"]
    return (steps(text) / n if n else float("nan")), printed


def general_lines(text, top):
    lines = text.split("\n")
    try:
        at = next(i for i, line in enumerate(lines) if line.startswith("general path:"))
    except StopIteration:
        return []
    return [line for line in lines[at + 1:at + 1 + top] if line.startswith("  ") and "more forms" not in line]


def share(part, whole):
    return 100.0 * part / whole if whole else 0.0


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--build", default=os.path.join(ROOT, "build-vmcov"), help="the counting build's folder")
    ap.add_argument("--no-build", action="store_true", help="use the runner already built there")
    ap.add_argument("--seeds", help="bench/vm_random.py programs of these seeds (1-5,9)")
    ap.add_argument("--isolate", help="... dominated by these features (as vm_random.py --isolate)")
    ap.add_argument("--demo", action="store_true", help="the demo game, played from its recorded input")
    ap.add_argument("--workloads", nargs="*", help="bench/vm_process.py workloads (all when none named)")
    ap.add_argument("--game", action="append", default=[], help="a built game (.win)")
    ap.add_argument("--scale", type=float, default=None, help="programs' size (vm_random 1.0, workloads 0.01)")
    ap.add_argument("--top", type=int, default=12, help="general forms shown for each game")
    ap.add_argument("--check", action="store_true", help="count each game word by word too; the totals must match")
    ap.add_argument("--report", action="store_true", help="print each game's whole report")
    a = ap.parse_args()
    if not (a.seeds or a.isolate or a.demo or a.workloads is not None or a.game):
        a.seeds, a.demo, a.workloads = "1-5", True, []

    runner = os.path.join(a.build, "src", "craftloom") if a.no_build else build(a.build)
    tmp = tempfile.mkdtemp(prefix="vm_coverage")
    try:
        games = []  # (name, path, extra switches)
        seeds = vm_random.parse_seeds(a.seeds) if a.seeds else ([1, 2, 3] if a.isolate else [])
        features = [None]
        if a.isolate:
            features = list(vm_random.Iso.FEATURES) if a.isolate == "all" else a.isolate.split(",")
        for feature in features:
            for seed in seeds:
                g = vm_random.generate(seed, a.scale or 1.0, feature)
                name = vm_random.job_name((feature, seed))
                games.append((name, make_game(g.recipe(), tmp, name), []))
        if a.demo:
            game, extra = demo_game(tmp)
            games.append(("demo", game, extra))
        if a.workloads is not None:
            table = vm_process.workloads(a.scale or 0.01)
            for name in a.workloads or list(table):
                if name not in table:
                    sys.exit("unknown workload %s (known: %s)" % (name, ", ".join(table)))
                games.append((name, make_game(vm_process.recipe(table[name][2]), tmp, name), []))
        for path in a.game:
            games.append((os.path.basename(path), os.path.abspath(path), []))

        print("%-26s %14s %8s %8s %8s %8s %6s %8s" % ("game", "instructions", "rows %", "singles %", "general %",
                                                      "handler %", "steps", "check"))
        reports = []
        failed = False
        for name, game, extra in games:
            text, printed = run(runner, game, extra, tmp, False)
            t = totals(text)
            verdict = ""
            if a.check:
                words_text, words_printed = run(runner, game, extra, tmp, True)
                w = totals(words_text)
                same = (w["words"] == w["instructions"] == t["instructions"] and t["uncounted"] == 0 and
                        printed == words_printed)
                verdict = "same" if same else "DIFFERS (%d word by word)" % w["instructions"]
                failed |= not same
            n = t["instructions"]
            print("%-26s %14d %8.2f %8.2f %8.2f %8.2f %6.3f %8s" % (
                name, n, share(t["rows"], n), share(t["singles"], n), share(t["general"], n), share(t["handler"], n),
                steps(text) / n if n else float("nan"), verdict), flush=True)
            reports.append((name, text))
        for name, text in reports:
            print("\n---- %s" % name)
            if a.report:
                print(text.rstrip())
                continue
            print("general path: % of instructions, executed, form, from, how (loop line), handler routine")
            for line in general_lines(text, a.top):
                print(line)
        return 1 if failed else 0
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())

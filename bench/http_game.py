#!/usr/bin/env python3
"""Whole processes: a built game whose object asks http_get for an answer from a local server
(tests/net/http_peer.py) and ends when the HTTP event arrives with status 0, against `curl -o /dev/null` of the same address. The two run in turn (--runs rounds); each side's
processor time (user and system), peak resident size and page faults come from wait4 of that process alone.
Lines give min and median of each, and the ratios net of start-up: the game less an empty game's figures.

    python3 bench/http_game.py [--runner build/src/craftloom] [--runs 5] [--mb 100] [--curl curl]
"""
import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
TOOL = os.path.join(ROOT, "tests", "tools", "datafile.py")
PEER = os.path.join(ROOT, "tests", "net", "http_peer.py")


def find(key):
    return ["push.s \"%s\"" % key, "conv.s.v", "push.v self.async_load", "call.i ds_map_find_value, 2"]


def http_game(url):
    create = ["push.s \"%s\"" % url, "conv.s.v", "call.i http_get, 1", "popz.v"]
    answer = find("status") + ["push.i 0", "set.i.v eq", "bf wait", "call.i game_end, 0", "popz.v", "wait:", "exit.i"]
    return {"bytecode_version": 16, "header": {"room_order": [0]}, "builtin_vars": ["async_load"],
            "functions": ["http_get", "ds_map_find_value", "game_end"],
            "objects": [{"name": "o", "events": [{"kind": "create", "number": 0, "asm": create},
                                                 {"kind": "other", "number": 62, "asm": answer}]}],
            "rooms": [{"name": "r", "instances": [{"x": 0, "y": 0, "object": "o"}]}]}


def empty_game():
    return {"bytecode_version": 16, "header": {"room_order": [0]}, "functions": ["game_end"],
            "rooms": [{"name": "empty", "creation_code": {"asm": ["call.i game_end, 0", "popz.v"],
                                                           "locals": []}}]}


def build(tmp, name, recipe):
    rpath, game = os.path.join(tmp, name + ".json"), os.path.join(tmp, name + ".win")
    with open(rpath, "w") as f:
        json.dump(recipe, f)
    subprocess.run([sys.executable, TOOL, rpath, game], check=True)
    return game


def measured(command, env):
    """(processor seconds, peak resident MB, minor + major page faults) of one run."""
    p = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env)
    _, status, use = os.wait4(p.pid, 0)
    p.returncode = os.waitstatus_to_exitcode(status)
    err = p.stderr.read()
    if p.returncode != 0:
        sys.exit("failed: %s\n%s" % (" ".join(command), err.decode(errors="replace")[-2000:]))
    return use.ru_utime + use.ru_stime, use.ru_maxrss / 1024.0, use.ru_minflt + use.ru_majflt


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--runner", default=os.path.join(ROOT, "build", "src", "craftloom"))
    ap.add_argument("--curl", default="curl")
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--mb", type=float, default=100)
    args = ap.parse_args()
    n = int(args.mb * (1 << 20))
    with tempfile.TemporaryDirectory() as tmp:
        env = dict(os.environ, XDG_DATA_HOME=os.path.join(tmp, "data"))
        peer = subprocess.Popen([sys.executable, PEER], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        try:
            url = "http://127.0.0.1:%d/length?n=%d" % (int(peer.stdout.readline()), n)
            runner = [args.runner, "-noaudio", "-game"]
            sides = {"game": runner + [build(tmp, "http", http_game(url))],
                     "empty": runner + [build(tmp, "empty", empty_game())],
                     "curl": [args.curl, "-s", "-o", "/dev/null", url]}
            measured(sides["curl"], env)  # the peer makes the answer once
            seen = {k: [] for k in sides}
            for _ in range(args.runs):
                for k, command in sides.items():
                    seen[k].append(measured(command, env))
        finally:
            peer.stdin.close()
            peer.wait()
    print("http_get of %.0f MB on 127.0.0.1, %d rounds" % (args.mb, args.runs))
    for k, runs in seen.items():
        cpu, rss, faults = zip(*runs)
        print("  %-5s cpu min %.3fs med %.3fs  peak RSS min %.1f MB med %.1f MB  faults min %d med %d" % (
            k, min(cpu), statistics.median(cpu), min(rss), statistics.median(rss), min(faults),
            statistics.median(faults)))
    for label, pick in (("min", min), ("median", statistics.median)):
        f = {k: [pick(col) for col in zip(*runs)] for k, runs in seen.items()}
        cpu = (f["game"][0] - f["empty"][0]) / f["curl"][0]
        rss = (f["game"][1] - f["empty"][1]) / args.mb
        print("  %s: game processor time net of start-up / curl %.2fx; peak RSS net of start-up %.2f copies "
              "of the answer; page faults net %d (curl %d)" % (label, cpu, rss, f["game"][2] - f["empty"][2],
                                                                f["curl"][2]))


if __name__ == "__main__":
    main()

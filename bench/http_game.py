#!/usr/bin/env python3
"""Whole processes: a built game whose object asks http_get (or http_get_file) for an answer from a local server
(tests/net/http_peer.py, sending one block it keeps) and ends when the HTTP event arrives with status 0, against
curl of the same address: `curl -o /dev/null` for http_get, `curl -o FILE` for http_get_file (a file beside the
game's save folder, on the same file system). Every side runs once per round, in turn (--runs rounds), each pinned to --core when given;
each side's processor time (user and system), peak resident size and page faults come from wait4 of that process
alone. Lines give each round's figures, then min and median of each, and the ratios net of start-up: the game
less an empty game's figures.

    python3 bench/http_game.py [--runner build/src/craftloom] [--runs 5] [--mb 100] [--curl curl] [--core N]
                               [--kind get|file|both]
"""
import argparse
import glob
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
FILE_NAME = "answer.bin"


def find(key):
    return ["push.s \"%s\"" % key, "conv.s.v", "push.v self.async_load", "call.i ds_map_find_value, 2"]


def http_game(url, routine):
    """A game whose object asks for the address (http_get, or http_get_file into FILE_NAME) and ends on the
    completed event."""
    if routine == "http_get_file":
        create = ["push.s \"%s\"" % FILE_NAME, "conv.s.v", "push.s \"%s\"" % url, "conv.s.v",
                  "call.i http_get_file, 2", "popz.v"]
    else:
        create = ["push.s \"%s\"" % url, "conv.s.v", "call.i http_get, 1", "popz.v"]
    answer = find("status") + ["push.i 0", "set.i.v eq", "bf wait", "call.i game_end, 0", "popz.v", "wait:", "exit.i"]
    return {"bytecode_version": 16, "header": {"room_order": [0]}, "builtin_vars": ["async_load"],
            "functions": [routine, "ds_map_find_value", "game_end"],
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


def check_file(path, n):
    """The downloaded file is the whole answer: a run that wrote less would time nothing."""
    if "*" in path:
        found = glob.glob(path, recursive=True)
        path = found[0] if found else path
    size = os.path.getsize(path) if os.path.exists(path) else -1
    if size != n:
        sys.exit("%s holds %d bytes, not %d" % (path, size, n))
    os.remove(path)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--runner", default=os.path.join(ROOT, "build", "src", "craftloom"))
    ap.add_argument("--curl", default="curl")
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--mb", type=float, default=100)
    ap.add_argument("--core", type=int, default=None)
    ap.add_argument("--kind", choices=("get", "file", "both"), default="both")
    args = ap.parse_args()
    n = int(args.mb * (1 << 20))
    pin = ["taskset", "-c", str(args.core)] if args.core is not None else []
    with tempfile.TemporaryDirectory() as tmp:
        env = dict(os.environ, XDG_DATA_HOME=os.path.join(tmp, "data"))
        peer = subprocess.Popen([sys.executable, PEER], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        try:
            # /big sends one block the peer keeps: the answer comes as fast as it can be taken, so the game's
            # frames while it waits (drawn and paced as in any game) weigh no more than the receiving itself.
            url = "http://127.0.0.1:%d/big?n=%d" % (int(peer.stdout.readline()), n)
            runner = pin + [args.runner, "-noaudio", "-game"]
            curl_file = os.path.join(tmp, "curl.bin")
            sides = {"empty": runner + [build(tmp, "empty", empty_game())]}
            if args.kind in ("get", "both"):
                sides["get"] = runner + [build(tmp, "get", http_game(url, "http_get"))]
                sides["curl"] = pin + [args.curl, "-s", "-o", "/dev/null", url]
            if args.kind in ("file", "both"):
                sides["file"] = runner + [build(tmp, "file", http_game(url, "http_get_file"))]
                sides["curl-file"] = pin + [args.curl, "-s", "-o", curl_file, url]
            game_file = os.path.join(env["XDG_DATA_HOME"], "**", FILE_NAME)  # in the game's save folder
            measured(pin + [args.curl, "-s", "-o", "/dev/null", url], env)  # the peer makes the answer once
            seen = {k: [] for k in sides}
            for _ in range(args.runs):
                for k, command in sides.items():
                    seen[k].append(measured(command, env))
                    if k == "file":
                        check_file(game_file, n)
                    elif k == "curl-file":
                        check_file(curl_file, n)
        finally:
            peer.stdin.close()
            peer.wait()
    print("http_get / http_get_file of %.0f MB on 127.0.0.1, %d rounds%s" % (
        args.mb, args.runs, ", core %d" % args.core if args.core is not None else ""))
    for k, runs in seen.items():
        cpu, rss, faults = zip(*runs)
        print("  %-9s cpu min %.3fs med %.3fs  peak RSS min %.1f MB med %.1f MB  faults min %d med %d" % (
            k, min(cpu), statistics.median(cpu), min(rss), statistics.median(rss), min(faults),
            statistics.median(faults)))
        print("            rounds cpu %s" % " ".join("%.3f" % c for c in cpu))
    for game, reference in (("get", "curl"), ("file", "curl-file")):
        if game not in seen:
            continue
        for label, pick in (("min", min), ("median", statistics.median)):
            f = {k: [pick(col) for col in zip(*runs)] for k, runs in seen.items()}
            cpu = (f[game][0] - f["empty"][0]) / f[reference][0]
            rss = (f[game][1] - f["empty"][1]) / args.mb
            print("  %s %s: game processor time net of start-up / %s %.2fx; peak RSS net of start-up %.2f "
                  "copies of the answer; page faults net %d (%s %d)" % (
                      game, label, reference, cpu, rss, f[game][2] - f["empty"][2], reference, f[reference][2]))


if __name__ == "__main__":
    main()

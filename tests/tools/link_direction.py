#!/usr/bin/env python3
"""Fails on any object of the core library that links upward in the layer order.

The include check sees only what a file includes; this one sees what its object needs at link time. Each
object of the core library (<build>/src/CMakeFiles/craftloom_core.dir/<layer>/...) is read with `nm`: a symbol
it leaves undefined must be defined in its own layer or a lower one, or in none of the layers (the C and C++
runtimes and the system libraries). A symbol defined in several layers (inline functions, template
instances, other weak or COMDAT symbols) counts as defined in the lowest of them. The layer order is the
one of include_direction.py beside this script. A batch of files compiled as one (the build's Unity/unity_<folder>_<n>_cxx.cxx, its files all of one
folder) is one object of that folder's layer, named by its files. Exceptions are named, each with its reason, in
link_allow.txt beside this script:

    <object's source under src/>  <symbol, demangled>  # why it stays

Usage: link_direction.py [BUILD_DIR] [--allow FILE]. Exit 0 clean, 1 with one line per violation.
"""
import argparse
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import include_direction  # noqa: E402  (one allow-list reader for both checks)
from include_direction import LAYERS, RANK  # noqa: E402  (one layer list for both checks)

CORE_OBJECTS = os.path.join("src", "CMakeFiles", "craftloom_core.dir")
OBJECT = (".o", ".obj")
# nm's letters for symbols an object defines for others to link against (lower-case letters other than
# these are local to their object). 'w' and 'v' are weak references: needed, but not defined here.
DEFINED = set("TDBRVWCGSIiu")
UNDEFINED = set("Uwv")


def read_allow(path):
    """The allow-list as a set of (source, demangled symbol); every entry must give its reason after '#'."""
    return include_direction.read_allow(path, "<source> <symbol>", maxsplit=1)


def objects(folder, sources=None):
    """(source under src/, layer, path, member sources) of every object below the core library's object
    folder. With the source folder given, objects whose source is gone (left by an earlier build of moved
    files) are skipped; so is a batch whose batch file the build no longer has."""
    found = []
    for root, dirs, files in os.walk(folder):
        dirs.sort()
        for name in sorted(files):
            if not name.endswith(OBJECT):
                continue
            path = os.path.join(root, name)
            rel = os.path.relpath(path, folder).replace(os.sep, "/")
            layer = rel.split("/", 1)[0]
            source = os.path.splitext(rel)[0]
            members = [source]
            if layer == "Unity":
                batch = batch_members(os.path.splitext(path)[0])
                if batch is None:
                    continue
                layer, members = batch
                source = f"{layer}/({' '.join(os.path.basename(m) for m in members)})"
            elif sources and not os.path.exists(os.path.join(sources, source)):
                continue
            if layer in RANK:
                found.append((source, layer, path, members))
    # A file now compiled in a batch may have left its own object from a build before it was batched.
    batched = {m for source, _, _, members in found if members != [source] for m in members}
    return [entry for entry in found if entry[3] != [entry[0]] or entry[0] not in batched]


def batch_members(unity_file):
    """(layer, sources under src/) of a batch file, which includes its files by full path; None when the
    file is gone or names files of no single layer."""
    try:
        with open(unity_file, encoding="utf-8") as f:
            text = f.read()
    except OSError:
        return None
    members = []
    for included in re.findall(r'#include\s+"([^"]+)"', text):
        parts = included.replace(os.sep, "/").rsplit("/src/", 1)
        if len(parts) == 2:
            members.append(parts[1])
    layers = {m.split("/", 1)[0] for m in members}
    return (layers.pop(), members) if len(layers) == 1 else None


def symbols(paths, nm="nm"):
    """{path: (defined, undefined)} from nm's portable output, many objects a run."""
    table = {path: (set(), set()) for path in paths}
    for start in range(0, len(paths), 200):
        chunk = paths[start:start + 200]
        out = subprocess.run([nm, "-P", "-A", *chunk], check=True, capture_output=True, text=True).stdout
        for line in out.splitlines():
            # "<path>: <name> <letter> [<value> <size>]"; a path may hold ': ', so split at the last one
            # before the name.
            path, sep, rest = line.rpartition(": ")
            if not sep or path not in table:
                continue
            fields = rest.split()
            if len(fields) < 2:
                continue
            name, letter = fields[0], fields[1]
            if letter in UNDEFINED:
                table[path][1].add(name)
            elif letter in DEFINED:
                table[path][0].add(name)
    return table


def demangle(names):
    """{mangled: readable} through c++filt; names it does not know stay as they are."""
    names = sorted(names)
    if not names:
        return {}
    try:
        out = subprocess.run(["c++filt"], input="\n".join(names) + "\n", check=True, capture_output=True,
                             text=True).stdout.splitlines()
    except (OSError, subprocess.CalledProcessError):
        out = names
    return dict(zip(names, out)) if len(out) == len(names) else {n: n for n in names}


def scan(folder, allowed=frozenset(), nm="nm", sources=None):
    """Violations as (source, symbol, its layer, the source that defines it), and unused allow-list entries."""
    found = objects(folder, sources)
    table = symbols([path for _, _, path, _ in found], nm)
    home = {}  # symbol -> (rank, source) of the lowest layer that defines it
    for source, layer, path, _ in found:
        for name in table[path][0]:
            entry = (RANK[layer], source)
            if name not in home or entry < home[name]:
                home[name] = entry
    raw = []
    members = {source: sources for source, _, _, sources in found}
    for source, layer, path, _ in found:
        for name in table[path][1]:
            if name in home and home[name][0] > RANK[layer]:
                raw.append((source, name, LAYERS[home[name][0]], home[name][1]))
    readable = demangle({name for _, name, _, _ in raw})
    violations = []
    used = set()
    for source, name, layer, definer in sorted(raw):
        symbol = readable[name]
        excused = [(member, symbol) for member in members[source] if (member, symbol) in allowed]
        if excused:
            used.update(excused)
            continue
        violations.append((source, symbol, layer, definer))
    return violations, set(allowed) - used, len(found)


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default=os.path.join(here, "..", "..", "build"))
    parser.add_argument("--allow", default=os.path.join(here, "link_allow.txt"))
    parser.add_argument("--nm", default="nm")
    # The source folder: objects whose source is gone (moved or deleted since they were built) are skipped.
    parser.add_argument("--src", default=None)
    args = parser.parse_args(argv)
    folder = os.path.join(args.build, CORE_OBJECTS)
    allowed = read_allow(args.allow)
    violations, stale, count = scan(folder, allowed, args.nm, args.src)
    if count == 0:
        print(f"{folder}: no objects of the core library (build it first)")
        return 1
    for source, symbol, layer, definer in violations:
        print(f"src/{source}: needs {symbol}, defined in {layer} (src/{definer}), a higher layer")
    for source, symbol in sorted(stale):
        print(f"{args.allow}: stale entry '{source} {symbol}': no such upward link any more")
    return 1 if violations or stale else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

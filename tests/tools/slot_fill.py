#!/usr/bin/env python3
"""Fails on a slot that no module fills, and on a slot that is filled in more than one place.

A slot record is a struct named `...Slots` or `...Listener` with a global of its own (`extern XSlots g_XSlots;`),
declared in a header under src/; its slots are its function-pointer members, those of records nested in it
included (`room.drawingGui`). A slot is filled by an assignment to it anywhere in src/: `g_XSlots.slot = ...`,
or through a reference to the record (`XSlots& s = g_XSlots; s.slot = ...`). Every slot is filled exactly once,
or named in slot_allow.txt beside this script with the reason its default is the whole behaviour:

    g_XSlots.slot  # why the default is all there is

Usage: slot_fill.py [SRC_DIR] [--allow FILE]. Exit 0 clean, 1 with one line per fault.
"""
import argparse
import os
import re
import sys


SOURCE = (".h", ".hpp", ".cpp", ".cc", ".inl")
RECORD_TYPE = r"\w+(?:Slots|Listener)"
EXTERN = re.compile(r"\bextern\s+(" + RECORD_TYPE + r")\s+(g_\w+)\s*;")
STRUCT = re.compile(r"\bstruct\s+(\w+)\s*(?::[^{;]*)?\{")
FUNCTION_POINTER = re.compile(r"\(\s*\*\s*(\w+)\s*\)\s*\(")
NESTED = re.compile(r"^\s*struct\s+\w*\s*\{")
ALIAS = re.compile(r"\b(?:" + RECORD_TYPE + r"|auto)\s*&\s*(\w+)\s*=\s*(g_\w+)\s*;")
ASSIGN = re.compile(r"\b(\w+)((?:\s*\.\s*\w+)+)\s*=(?!=)")


def strip_code(text):
    """The text with comments, string and character literals blanked (newlines kept for line numbers)."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append("\n" * text.count("\n", i, j))
            i = j
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(c + c)
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


def matching_brace(text, open_at):
    """Index of the brace closing the one at open_at."""
    depth = 0
    for i in range(open_at, len(text)):
        if text[i] == "{":
            depth += 1
        elif text[i] == "}":
            depth -= 1
            if depth == 0:
                return i
    raise ValueError("unbalanced braces")


def members(body, prefix=""):
    """The function-pointer members of a struct body (the text between its braces), nested records
    included as 'member.slot'."""
    found = []
    depth = 0
    start = 0
    for i, c in enumerate(body):
        if c in "{([":
            depth += 1
        elif c in "})]":
            depth -= 1
        elif c == ";" and depth == 0:
            statement = body[start:i]
            start = i + 1
            if NESTED.match(statement):
                open_at = statement.index("{")
                close_at = matching_brace(statement, open_at)
                name = re.match(r"\s*(\w+)", statement[close_at + 1:])
                if name:
                    found += members(statement[open_at + 1:close_at], prefix + name.group(1) + ".")
                continue
            m = FUNCTION_POINTER.search(statement)
            if m and not re.match(r"\s*(?:using|typedef|friend)\b", statement):
                found.append(prefix + m.group(1))
    return found


def source_files(src_dir):
    for root, dirs, files in os.walk(src_dir):
        dirs.sort()
        for name in sorted(files):
            if name.endswith(SOURCE):
                path = os.path.join(root, name)
                with open(path, encoding="utf-8", errors="replace") as f:
                    yield os.path.relpath(path, src_dir).replace(os.sep, "/"), strip_code(f.read())


def records(files):
    """{global: (header, [slot, ...])} for every slot record with a global."""
    found = {}
    for rel, text in files:
        for m in EXTERN.finditer(text):
            type_name, global_name = m.groups()
            for s in STRUCT.finditer(text):
                if s.group(1) == type_name:
                    open_at = s.end() - 1
                    found[global_name] = (rel, members(text[open_at + 1:matching_brace(text, open_at)]))
                    break
    return found


def installs(files, globals_):
    """{(global, slot): [(file, line), ...]} of every assignment to a slot."""
    found = {}
    for rel, text in files:
        aliases = {name: target for name, target in ALIAS.findall(text) if target in globals_}
        for m in ASSIGN.finditer(text):
            owner = m.group(1)
            owner = aliases.get(owner, owner)
            if owner not in globals_:
                continue
            slot = re.sub(r"\s+", "", m.group(2))[1:]
            line = text.count("\n", 0, m.start()) + 1
            found.setdefault((owner, slot), []).append((rel, line))
    return found


def scan(src_dir, allowed=frozenset()):
    """Faults as (slot, why), and the allow-list entries that name no unfilled slot any more."""
    files = list(source_files(src_dir))
    found = records(files)
    filled = installs(files, set(found))
    faults = []
    used = set()
    for global_name in sorted(found):
        header, slots = found[global_name]
        for slot in slots:
            key = f"{global_name}.{slot}"
            places = filled.get((global_name, slot), [])
            if len(places) > 1:
                where = ", ".join(f"src/{rel}:{line}" for rel, line in places)
                faults.append((key, f"filled in {len(places)} places ({where}); one answer, one install"))
            elif not places:
                if key in allowed:
                    used.add(key)
                else:
                    faults.append((key, f"declared in src/{header}, filled by no module"))
    return faults, set(allowed) - used


def read_single_allow(path):
    """Allow-list entries of one field each, as (entry, reason); every entry gives its reason after '#'."""
    entries = []
    if not path or not os.path.exists(path):
        return entries
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            text = line.strip()
            if not text or text.startswith("#"):
                continue
            entry, _, reason = text.partition("#")
            parts = entry.split()
            if len(parts) != 1 or not reason.strip():
                raise ValueError(f"{path}:{number}: want '<record>.<field>  # reason'")
            entries.append((parts[0], reason.strip()))
    return entries


def check_main(argv, allow_name, scan_, stale_why, read=None):
    """The command line the source checks share: [SRC_DIR] [--allow FILE]; one line per fault, exit 1 on any.
    scan_ answers the faults as (where, why) pairs and the stale allow-list entries as texts; read gives the
    allow-list (default: one entry a line)."""
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser()
    parser.add_argument("src", nargs="?", default=os.path.join(here, "..", "..", "src"))
    parser.add_argument("--allow", default=os.path.join(here, allow_name))
    args = parser.parse_args(argv)
    allowed = read(args.allow) if read else {entry for entry, _ in read_single_allow(args.allow)}
    faults, stale = scan_(args.src, allowed)
    for key, why in faults:
        print(f"{key}: {why}")
    for key in sorted(stale):
        print(f"{args.allow}: stale entry '{key}': {stale_why}")
    return 1 if faults or stale else 0


def main(argv):
    return check_main(argv, "slot_allow.txt", scan, "the slot is filled now, or gone")


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

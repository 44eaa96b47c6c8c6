#!/usr/bin/env python3
"""Fails on a setting that the game file or options.ini stores and nothing reads.

Each store below names a record (a struct in a header under src/) and the routines that fill it from the game
file or options.ini. A field is stored when one of those routines assigns it (`x.field = ...`, `x.field |= ...`,
`x.field.push_back(...)`, `memcpy(x.field, ...)`, `Fill(&x.field)`). A stored field must also be read: a mention
`.field` or `->field` that is not itself a store (the readers' own hand-on calls count), in a file that names the
record (its type or one of the names it is reached by). Fields that stay unread are named in stored_allow.txt beside this script:

    <Record>.<field>  # why nothing needs to read it

Usage: stored_fields.py [SRC_DIR] [--allow FILE]. Exit 0 clean, 1 with one line per fault.
"""
import re
import sys
from dataclasses import dataclass, field

from slot_fill import check_main, matching_brace, source_files as stripped_sources


@dataclass
class Store:
    what: str            # what the record holds, for the messages
    record: str          # the struct's name
    header: str          # the header declaring it, relative to src/
    readers: dict        # {file relative to src/: [routine, ...]} that fill it
    owners: list = field(default_factory=list)  # patterns of the names the record is reached by


STORES = [
    Store("the general header", "SGeneralInfo", "shell/general_header.h",
          {"shell/general_header.cpp": ["GameFile_ReadHeaderGeneral", "GameFile_ReadGeneral", "ReadWindowFields"]},
          [r"\bgeneralInfo\b", r"\bInfo\(\)"]),
    Store("the options chunk", "SGameOptions", "shell/general_header.h",
          {"shell/general_header.cpp": ["Options_Load", "ReadConstants"]},
          [r"\bg_Shell\.options\b", r"\bshell\.options\b"]),
    Store("options.ini", "RunnerSwitches", "platform/switches.h",
          {"shell/options_ini.cpp": ["ApplyWindows", "SetDebugAddress", "Runner_ReadWindowsIni",
                                     "Runner_ReadOptionsIni"]},
          [r"\bswitches\b"]),
]

MEMBER = re.compile(r"(\w+)\s*(?:\[[^\]]*\])?\s*(?:=[^;]*|\{[^;]*\})?$")


def fields_of(text, record):
    """The data members of `struct record { ... }` in the (stripped) header text."""
    m = re.search(r"\bstruct\s+" + re.escape(record) + r"\s*\{", text)
    if not m:
        raise ValueError(f"no struct {record}")
    body = text[m.end():matching_brace(text, m.end() - 1)]
    names = []
    depth = 0
    start = 0
    for i, c in enumerate(body):
        if c in "{([":
            depth += 1
        elif c in "})]":
            depth -= 1
        elif c == ";" and depth == 0:
            statement = " ".join(body[start:i].split())
            start = i + 1
            if not statement or "(" in statement.split("=")[0] or re.match(r"(?:using|typedef|static|friend)\b",
                                                                           statement):
                continue  # member functions, aliases and statics hold nothing the file stores
            member = MEMBER.search(statement.split("=")[0].strip())
            if member:
                names.append(member.group(1))
    return names


def access(name):
    """Every mention of the member: '.name' or '->name'."""
    return re.compile(r"(?:\.|->)\s*" + re.escape(name) + r"\b")


def is_store(text, end):
    """Whether the member mention ending at `end` is written there, not read."""
    rest = text[end:end + 200]
    if re.match(r"\s*(?:\[[^\]]*\]\s*)*(?:[-+*/%|&^]|<<|>>)?=(?!=)", rest):
        return True
    if re.match(r"\s*\.\s*(?:push_back|emplace_back|assign|clear|reserve|resize)\s*\(", rest):
        return True
    before = text[max(0, end - 200):end]
    return re.search(r"\bmem(?:cpy|set|move)\s*\(\s*[\w.>\-\s]*$", before) is not None


def routine_spans(text, names):
    """(start, end) of the bodies of the named routines in the (stripped) text."""
    spans = []
    for name in names:
        for m in re.finditer(r"\b" + re.escape(name) + r"\s*\([^;{}]*\)\s*(?:const\s*)?\{", text):
            spans.append((m.start(), matching_brace(text, m.end() - 1)))
    return spans


def source_files(src_dir):
    return dict(stripped_sources(src_dir))


def scan(src_dir, allowed=frozenset(), stores=None):
    """Faults as (Record.field, why), and the allow-list entries that name no unread stored field any more."""
    stores = STORES if stores is None else stores
    files = source_files(src_dir)
    faults = []
    used = set()
    for store in stores:
        names = fields_of(files[store.header], store.record)
        reader_spans = {rel: routine_spans(files[rel], routines) for rel, routines in store.readers.items()}
        for rel, routines in store.readers.items():
            found = {r for r in routines if re.search(r"\b" + re.escape(r) + r"\s*\(", files[rel])}
            for missing in sorted(set(routines) - found):
                faults.append((f"{store.record}", f"its reader {missing} is not in src/{rel} any more"))
        owner = re.compile(r"\b" + re.escape(store.record) + r"\b|" + "|".join(store.owners or ["(?!)"]))
        for name in names:
            pattern = access(name)
            stored = read = False
            for rel, text in files.items():
                if rel == store.header or not owner.search(text):
                    continue
                spans = reader_spans.get(rel, [])
                for m in pattern.finditer(text):
                    inside = any(start <= m.start() < end for start, end in spans)
                    if is_store(text, m.end()):
                        stored = stored or inside
                    elif inside and re.search(r"&\s*[\w.>\-]*$", text[max(0, m.start() - 80):m.start()]):
                        stored = True  # handed to a routine that fills it
                    else:
                        read = True
            key = f"{store.record}.{name}"
            if not stored or read:
                continue
            if key in allowed:
                used.add(key)
            else:
                faults.append((key, f"stored from {store.what} and never read"))
    return faults, set(allowed) - used


def main(argv):
    return check_main(argv, "stored_allow.txt", scan, "the field is read now, or no longer stored")


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

#!/usr/bin/env python3
"""Fails on a write into another folder's state record.

Each folder under src/ keeps its mutable state in one record, `g_<Folder>` (declared `extern` in that folder),
and other folders only read it: they set its fields through the owner's functions. A mention of `g_<Folder>` in
a file of another folder is a write when the field it reaches (`.name` and `[index]` steps) is
  - assigned, compound-assigned (`+=`, `|=`, `<<=` ...) or incremented or decremented (before or after);
  - bound to a reference or a pointer that is not const (`T& r = ...`, `auto& [a, b] = ...`,
    `for (auto& e : ...)`, `&field` anywhere but a `const T* p = &...` binding, `T& F() { return ...; }`);
  - changed by a member call that changes a container or string (`push_back`, `clear`, `erase` ...), or assigned
    through what a call answers (`.back() = ...`);
  - handed to a routine that writes its argument (`memset`, `memcpy`, `strcpy`, `snprintf`, `std::swap`,
    `std::exchange`, `std::move`, `std::fill` ...).
A read, a comparison, a const binding and anything reached through `->` or an index into a member the owner's
headers declare only as a pointer (an object the record points at, not the record) are not writes. A field
handed to a routine's reference parameter cannot be told from a read here; review catches those.
Writes that remain are named, each with its reason, in write_allow.txt beside this script:

    <file relative to src/>  g_<Folder>.<field path>  # why it stays

(an index is written `[]`; one entry covers every write of that field in that file).

Usage: record_writes.py [SRC_DIR] [--allow FILE]. Exit 0 clean, 1 with one line per write.
"""
import re
import sys

from include_direction import read_allow
from slot_fill import check_main, source_files

EXTERN = re.compile(r"\bextern\s+(?:constinit\s+)?[\w:]+\s+(g_([A-Z]\w*))\s*;")
ASSIGN = re.compile(r"\s*(?:=(?!=)|[-+*/%|&^]=|<<=|>>=|\+\+|--)")
MUTATORS = {"push_back", "emplace_back", "push_front", "emplace_front", "pop_back", "pop_front", "insert",
            "emplace", "emplace_hint", "try_emplace", "insert_or_assign", "erase", "clear", "resize", "reserve",
            "assign", "swap", "reset", "release", "append", "shrink_to_fit", "fill", "splice", "remove",
            "remove_if", "unique", "sort", "merge", "reverse", "push", "pop", "store", "exchange", "fetch_add",
            "fetch_sub", "fetch_or", "fetch_and", "fetch_xor", "compare_exchange_weak",
            "compare_exchange_strong", "replace", "extract"}
# Routines whose first argument (and for swap the second) is written.
WRITING_CALL = re.compile(r"(?:\bstd\s*::\s*)?\b(?:swap|exchange|move|memset|memcpy|memmove|strcpy|strncpy|strcat|"
                          r"strncat|snprintf|sprintf|vsnprintf|fill|fill_n|iota)\s*\(\s*$")
SWAP_SECOND = re.compile(r"(?:\bstd\s*::\s*)?\bswap\s*\([^;(){}]*,\s*$")
# `T& name =`, `auto& [a, b] =`, `T& name{`: a reference declared and bound here.
REF_BINDING = re.compile(r"[\w>*]\s*&\s*(?:\w+|\[[^\]]*\])\s*(?:=|\{)\s*$")
RANGE_FOR = re.compile(r"\bfor\s*\(([^;(){}]*?)&\s*(?:\w+|\[[^\]]*\])\s*:\s*$")
CONST_POINTER = re.compile(r"\bconst\b[^;(){}=]*\*\s*(?:const\s+)?\w+\s*=\s*$")
# A data member's declaration: (type and declarators before the name, name, array bounds).
MEMBER = re.compile(r"(?<![\w:])((?:const\s+)?[\w:]+(?:\s*<[^;(){}]*>)?[\s*&]+(?:const\s+)?)(\w+)\s*((?:\[[^\]]*\])*)"
                    r"\s*(?:=\s*\{[^;{}]*\}|=[^;(){}]*|\{[^;(){}]*\})?;")
REF_RETURN = re.compile(r"([\w:<>,\s*]+?)&\s*[\w:]+\s*\([^;{}]*\)\s*(?:const\s*)?\{\s*return\s*$")


def records(files):
    """{global: folder} for every folder's own record (`g_<Folder>` declared extern in that folder)."""
    found = {}
    for rel, text in files.items():
        folder = rel.split("/")[0]
        for m in EXTERN.finditer(text):
            if m.group(2).lower() == folder:
                found[m.group(1)] = folder
    return found


def closing(text, at):
    """Index just past the bracket group that opens at `at` (a '(' or '['), or len(text)."""
    pairs = {"(": ")", "[": "]"}
    stack = []
    for i in range(at, len(text)):
        c = text[i]
        if c in pairs:
            stack.append(pairs[c])
        elif c in ")]":
            if not stack or stack.pop() != c:
                return len(text)
            if not stack:
                return i + 1
    return len(text)


def pointer_members(files, folders):
    """{folder: names} of the data members its headers declare only as pointers (`T* name;`, `T* name = ...;`):
    an index into one of them, like '->', reaches another object."""
    declared = {}
    for rel, text in files.items():
        folder = rel.split("/")[0]
        if folder not in folders or not rel.endswith((".h", ".hpp", ".inl")):
            continue
        names = declared.setdefault(folder, {})
        for m in MEMBER.finditer(text):
            pointer = "*" in m.group(1) and not m.group(3)
            names[m.group(2)] = names.get(m.group(2), True) and pointer
    return {folder: {name for name, pointer in names.items() if pointer} for folder, names in declared.items()}


def path_after(text, at, pointers=frozenset()):
    """The field path that follows a record's name at `at`: (path with indices as '[]', end of the path,
    name of the member called right after it or None). The path ends before '->' and before an index into a
    member in `pointers`."""
    steps = []
    i = at
    while True:
        m = re.match(r"\s*\.\s*(\w+)", text[i:])
        if m:
            steps.append("." + m.group(1))
            i += m.end()
            continue
        m = re.match(r"\s*\[", text[i:])
        if m:
            if steps and steps[-1][1:] in pointers:
                break
            steps.append("[]")
            i = closing(text, i + m.end() - 1)
            continue
        break
    called = None
    m = re.match(r"\s*\(", text[i:])
    if m and steps and steps[-1].startswith("."):
        called = steps.pop()[1:]
    return "".join(steps), i, called


def declaration_start(before):
    """The text of the declaration or statement that ends the `before` text."""
    cut = max(before.rfind(";"), before.rfind("{"), before.rfind("}"))
    return before[cut + 1:]


def is_const_type(type_text):
    """Whether a declared type (before its '&' or '*') is const at the top, ignoring template arguments."""
    depth = 0
    flat = []
    for c in type_text:
        if c == "<":
            depth += 1
        elif c == ">":
            depth -= 1
        elif depth == 0:
            flat.append(c)
    return re.search(r"\bconst\b", "".join(flat)) is not None


def unary_ampersand(before):
    """Whether `before` ends with an address-of '&' (not '&&' and not a binary and)."""
    m = re.search(r"(&+)\s*$", before)
    if not m or m.group(1) != "&":
        return False
    prior = before[:m.start()].rstrip()
    return not prior or re.search(r"\breturn$", prior) is not None or re.search(r"[\w)\]]$", prior) is None


def how_written(text, start, end_of_name, pointers=frozenset()):
    """How the mention of a record at [start, end_of_name) writes into it, or None when it only reads."""
    path, end, called = path_after(text, end_of_name, pointers)
    before = text[max(0, start - 300):start]
    if called is not None:
        if called in MUTATORS:
            return path, f"changed by .{called}()"
        after_call = closing(text, text.index("(", end))
        _, tail, _ = path_after(text, after_call)
        if re.match(ASSIGN, text[tail:]):
            return path, f"assigned through .{called}()"
        return None
    if re.match(r"\s*(?:->|\[)", text[end:]):
        return None  # through a pointer the record holds
    op = ASSIGN.match(text[end:])
    if op:
        symbol = op.group(0).strip()
        return path, {"++": "incremented", "--": "decremented", "=": "assigned"}.get(symbol, f"changed by {symbol}")
    if re.search(r"(?:\+\+|--)\s*$", before):
        return path, "incremented or decremented"
    if unary_ampersand(before):
        if CONST_POINTER.search(declaration_start(before.rstrip()[:-1])):
            return None
        return path, "its address taken (not as a const pointer)"
    if WRITING_CALL.search(before) or SWAP_SECOND.search(before):
        return path, "handed to a routine that writes it"
    statement = declaration_start(before)
    binding = REF_BINDING.search(statement)
    if binding:
        if is_const_type(statement[:binding.start() + 1]):
            return None
        return path, "bound to a reference that is not const"
    loop = RANGE_FOR.search(before)
    if loop:
        if is_const_type(loop.group(1)):
            return None
        return path, "walked by a reference that is not const"
    returned = REF_RETURN.search(before)
    if returned:
        if is_const_type(returned.group(1)):
            return None
        return path, "returned as a reference that is not const"
    return None


def scan(src_dir, allowed=frozenset()):
    """Writes as (file, line, key, how), and the allow-list entries that name no write any more."""
    files = dict(source_files(src_dir))
    owners = records(files)
    if not owners:
        return [], set(allowed)
    pointers = pointer_members(files, set(owners.values()))
    mention = re.compile(r"\b(" + "|".join(sorted(owners)) + r")\b")
    writes = []
    used = set()
    for rel, text in sorted(files.items()):
        folder = rel.split("/")[0]
        for m in mention.finditer(text):
            if owners[m.group(1)] == folder:
                continue
            found = how_written(text, m.start(), m.end(), pointers.get(owners[m.group(1)], set()))
            if found is None:
                continue
            path, how = found
            key = m.group(1) + path
            if (rel, key) in allowed:
                used.add((rel, key))
                continue
            writes.append((rel, text.count("\n", 0, m.start()) + 1, key, how))
    return writes, set(allowed) - used


def report(src, allowed):
    """scan's findings as the lines the command prints."""
    writes, stale = scan(src, allowed)
    return ([(f"src/{rel}:{line}", f"{key} {how}; set it through the owner's functions") for rel, line, key, how in writes],
            {f"{rel} {key}" for rel, key in stale})


def main(argv):
    return check_main(argv, "write_allow.txt", report, "no write left there",
                      read=lambda path: read_allow(path, "<file> g_<Folder>.<field>"))


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

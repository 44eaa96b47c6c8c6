#!/usr/bin/env python3
"""Groups the core library's sources into batches that compile as one file each (CMake's unity groups).

A batch holds files of one folder only (so each batch's object belongs to one layer, as the link check needs),
at most SIZE of them, and never two files where one could see the other's private names: a name a file keeps
to itself (in an unnamed namespace, `static` at file scope, a macro it defines, a `using namespace` it
opens) must not appear in any other file of its batch, nor in the project headers that file includes. So a
batch compiles to the same program as its files compiled apart: no call can find a neighbour's private
function in place of the one it meant.

Usage: unity_groups.py SRC_DIR SIZE. Prints one "<source path>|<group>" per line, groups named
"<folder>_<n>"; a file that fits in no batch is not printed (it compiles apart).
"""
import os
import re
import sys

IDENT = re.compile(r"[A-Za-z_]\w*")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)
DEFINE = re.compile(r"^\s*#\s*define\s+(\w+)", re.M)
UNDEF = re.compile(r"^\s*#\s*undef\s+(\w+)", re.M)
USING_NAMESPACE = re.compile(r"^using\s+namespace\s+([\w:]+)\s*;", re.M)


def strip(text):
    """The text without comments, string and character literals."""
    text = re.sub(r'R"(\w*)\((.*?)\)\1"', '""', text, flags=re.S)
    text = re.sub(r"//[^\n]*", "", text)
    text = re.sub(r"/\*.*?\*/", "", text, flags=re.S)
    text = re.sub(r'"(\\.|[^"\\\n])*"', '""', text)
    return re.sub(r"'(\\.|[^'\\\n])*'", "''", text)


def private_names(code):
    """Names declared at file scope inside an unnamed namespace or as `static`."""
    out = set()
    stack = []
    statement = ""
    for token in re.split(r"([{};])", code):
        if token == "{":
            head = statement.strip()
            statement = ""
            if re.search(r"\bnamespace\s*$", head):
                kind = "anon"
            elif re.search(r"\bnamespace\s+[\w:]+\s*$", head):
                kind = "ns"
            else:
                kind = "block"
            if all(k in ("anon", "ns") for k in stack):
                record(head, out, stack)
            stack.append(kind)
        elif token == "}":
            if stack:
                stack.pop()
            statement = ""
        elif token == ";":
            if all(k in ("anon", "ns") for k in stack):
                record(statement.strip(), out, stack)
            statement = ""
        else:
            statement += token
    return out


def record(head, out, stack):
    head = "\n".join(line for line in head.splitlines() if not line.strip().startswith("#")).strip()
    # A macro that defines a function or table from its first argument (CL_BUILTIN(Name) { ... }): the name
    # counts as private, whatever the macro makes of it.
    m = re.match(r"[A-Z][A-Z0-9_]*\s*\(\s*(\w+)", head)
    if m:
        out.add(m.group(1))
        return
    if "anon" not in stack and not re.match(r"(constexpr\s+|inline\s+)*static\b", head):
        return
    head = re.sub(r"^(template\s*<[^>]*>\s*)", "", head)
    head = re.sub(r"^((static|constexpr|inline|const|constinit|thread_local)\s+)+", "", head)
    m = re.match(r"(?:struct|class|enum(?:\s+class)?|union)\s+(\w+)", head)
    if m:
        out.add(m.group(1))
        return
    m = re.match(r"using\s+(\w+)\s*=", head)
    if m:
        out.add(m.group(1))
        return
    if head.startswith(("using", "namespace", "typedef", "extern", "return")):
        return
    m = re.match(r"[\w:<>,\*&\s]+?\b(\w+)\s*(\(|=|\[|\{|$)", head)
    if m and m.group(1) != "operator":
        out.add(m.group(1))


class Source:
    def __init__(self, root, rel):
        self.rel = rel
        with open(os.path.join(root, rel), encoding="utf-8") as f:
            raw = f.read()
        code = strip(raw)
        self.includes = INCLUDE.findall(raw)
        self.tokens = set(IDENT.findall(code))
        undefined = set(UNDEF.findall(raw))
        self.private = private_names(code) | (set(DEFINE.findall(raw)) - undefined)
        self.namespaces = frozenset(USING_NAMESPACE.findall(code))


def header_tokens(root, cache, name, seen):
    """Identifiers of a project header and of the project headers it includes."""
    if name in seen:
        return set()
    seen.add(name)
    path = os.path.join(root, name)
    if not os.path.exists(path):
        return set()
    if name not in cache:
        with open(path, encoding="utf-8") as f:
            raw = f.read()
        cache[name] = (set(IDENT.findall(strip(raw))), INCLUDE.findall(raw))
    tokens, includes = cache[name]
    out = set(tokens)
    for inc in includes:
        out |= header_tokens(root, cache, inc, seen)
    return out


def main():
    root, size = sys.argv[1], int(sys.argv[2])
    sources = []
    for folder, dirs, files in os.walk(root):
        dirs.sort()
        for name in sorted(files):
            if name.endswith(".cpp"):
                sources.append(Source(root, os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/")))
    cache = {}
    for s in sources:
        seen = set()
        s.visible = set(s.tokens)
        for inc in s.includes:
            s.visible |= header_tokens(root, cache, inc, seen)

    def clash(a, b):
        return (a.namespaces != b.namespaces or a.private & b.visible or b.private & a.visible or
                a.private & b.private)

    by_folder = {}
    for s in sources:
        by_folder.setdefault(s.rel.split("/", 1)[0] if "/" in s.rel else "", []).append(s)
    for folder, files in sorted(by_folder.items()):
        groups = []
        for s in files:
            for group in groups:
                if len(group) < size and not any(clash(s, other) for other in group):
                    group.append(s)
                    break
            else:
                groups.append([s])
        for n, group in enumerate(g for g in groups if len(g) > 1):
            for s in group:
                print(f"{s.rel}|{folder or 'top'}_{n}")


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Fails on any include in src/ that runs upward in the layer order.

A file includes only headers of its own layer and lower ones: `#include "<layer>/..."` with a layer
above the including file's is a violation, and so is a window-system, GL or OpenAL header (SDL, GL, EGL, X11, xcb, Wayland, AL)
outside port/, a libcurl or socket header (curl/, sys/socket.h, netinet/, arpa/, netdb.h, poll.h, sys/select.h
and their kin) outside port/, and a Box2D header (box2d/) outside physics/. Exceptions are named, each with its
reason, in include_allow.txt beside this script:

    <including file relative to src/>  <included header>  # why it stays

Usage: include_direction.py [SRC_DIR] [--allow FILE]. Exit 0 clean, 1 with one line per violation.
"""
import os
import re
import sys

from slot_fill import check_main

LAYERS = ["port", "platform", "script", "data", "graphics", "audio", "physics", "net", "skeleton", "assets",
          "world", "services", "shell"]
RANK = {name: i for i, name in enumerate(LAYERS)}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
# System headers that belong to the window and device interface: only port/ may include them.
PORT_ONLY = re.compile(r"^(SDL2?/|SDL[_.]|GL/|GLES\d*/|EGL/|KHR/|X11/|xcb/|wayland-|glad/|AL/)")
# The transfer library's and the system's socket and descriptor-wait headers: only port/ may include them.
NETWORK_ONLY = re.compile(r"^(curl/|sys/socket\.h$|sys/select\.h$|sys/poll\.h$|sys/epoll\.h$|sys/un\.h$|poll\.h$|"
                          r"netdb\.h$|netinet/|arpa/|ifaddrs\.h$|net/if\.h$)")
# The physics library's headers: only physics/ may include them.
PHYSICS_ONLY = re.compile(r"^box2d/")
SOURCE = (".h", ".hpp", ".cpp", ".cc", ".c", ".inl")


def read_allow(path, want="<file> <header>", maxsplit=-1):
    """The allow-list as a set of (first field, rest); every entry must give its reason after '#'. The rest is
    one field, or with maxsplit=1 the whole remainder (a symbol with blanks)."""
    allowed = set()
    if not path or not os.path.exists(path):
        return allowed
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            text = line.strip()
            if not text or text.startswith("#"):
                continue
            entry, _, reason = text.partition("#")
            parts = entry.split(None, maxsplit)
            if len(parts) != 2 or not reason.strip():
                raise ValueError(f"{path}:{number}: want '{want}  # reason'")
            allowed.add((parts[0], parts[1].strip()))
    return allowed


def scan(src_dir, allowed=frozenset()):
    """Violations as (file, line, header, why), and the allow-list entries no file needs any more."""
    violations = []
    used = set()
    for root, dirs, files in os.walk(src_dir):
        dirs.sort()
        for name in sorted(files):
            if not name.endswith(SOURCE):
                continue
            path = os.path.join(root, name)
            rel = os.path.relpath(path, src_dir).replace(os.sep, "/")
            layer = rel.split("/", 1)[0]
            if layer not in RANK:
                continue  # files beside the layer folders (build scripts) belong to none
            with open(path, encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    quote, header = m.groups()
                    if quote == '"':
                        target = header.split("/", 1)[0]
                        if "/" not in header or target not in RANK or RANK[target] <= RANK[layer]:
                            continue
                        why = f"{layer} includes {target}, a higher layer"
                    elif PHYSICS_ONLY.match(header):
                        if layer == "physics":
                            continue
                        why = f"{layer} includes a Box2D header; only physics may"
                    elif NETWORK_ONLY.match(header):
                        if layer == "port":
                            continue
                        why = f"{layer} includes a network or socket header; only port may"
                    else:
                        if layer == "port" or not PORT_ONLY.match(header):
                            continue
                        why = f"{layer} includes a window-system header; only port may"
                    if (rel, header) in allowed:
                        used.add((rel, header))
                        continue
                    violations.append((rel, number, header, why))
    return violations, set(allowed) - used


def report(src, allowed):
    """scan's findings as the lines the command prints."""
    violations, stale = scan(src, allowed)
    return ([(f"src/{rel}:{number}", f"#include {header}: {why}") for rel, number, header, why in violations],
            {f"{rel} {header}" for rel, header in stale})


def main(argv):
    return check_main(argv, "include_allow.txt", report, "no such include any more", read=read_allow)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

#!/usr/bin/env python3
"""Reads a game data file the way the runtime's loader does (test tooling).

Walks the FORM container, reads GEN8, STRG, CODE, VARI, FUNC and SCPT, follows every reference chain and
patches the bytecode with variable ids and function ids, and rewrites older-layout opcodes.  It is strict where
the runtime trusts the file: anything that points outside the file or outside the code raises ReadError, so the
tests can tell a well-formed file from a damaged one.

Built-in functions and variables are numbered by the runtime's own tables; pass their names in table order
(`builtins=`, `builtin_vars=`) to get the same ids.  Without them, names get ids in order of first use.
"""

from __future__ import annotations

import os
import struct
import sys
from dataclasses import dataclass, field
from typing import Dict, List, Optional, Tuple

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import clasm  # noqa: E402

SCRIPT_EXECUTE_ID = 499999


class ReadError(ValueError):
    """The file is not a well-formed data file; the message says where."""


@dataclass
class Chunk:
    tag: str
    header: int
    body: int
    length: int


@dataclass
class CodeEntry:
    index: int
    name: str
    length: int
    locals: int
    args: int
    block: int          # absolute offset of the bytecode
    start: int


@dataclass
class ChainEntry:
    name: str
    count: int
    first: int
    scope: int = 0
    id: int = 0
    resolved: int = 0   # the number written into the operands
    refs: List[int] = field(default_factory=list)


def _signed(value: int, bits: int) -> int:
    value &= (1 << bits) - 1
    return value - (1 << bits) if value & (1 << (bits - 1)) else value


class Image:
    def __init__(self, data: bytes):
        self.original = bytes(data)
        self.data = bytearray(data)
        self.chunks: List[Chunk] = []
        self.header: Dict[str, object] = {}
        self.version = 0
        self.newer = True
        self.strings: List[Optional[str]] = []
        self.codes: List[CodeEntry] = []
        self.vari: List[ChainEntry] = []
        self.vari_counts: Tuple[int, int, int] = (0, 0, 0)
        self.func: List[ChainEntry] = []
        self.globals: List[Optional[str]] = []
        self.instances: List[Optional[str]] = []
        self.dynamic: List[str] = []
        self.local_tables: Dict[str, List[str]] = {}
        self.scripts: List[Optional[Tuple[str, int]]] = []
        self.builtin_func_names: Dict[int, str] = {}
        self.builtin_var_names: Dict[int, str] = {}

    # -- primitives ----------------------------------------------------------------------------------------

    def u32(self, pos: int, what: str) -> int:
        if pos < 0 or pos + 4 > len(self.data):
            raise ReadError(f"{what} at {pos} lies outside the file ({len(self.data)} bytes)")
        return struct.unpack_from("<I", self.data, pos)[0]

    def i32(self, pos: int, what: str) -> int:
        return _signed(self.u32(pos, what), 32)

    def text(self, offset: int, what: str) -> Optional[str]:
        if offset == 0:
            return None
        if offset >= len(self.data):
            raise ReadError(f"{what}: text offset {offset} lies outside the file")
        end = self.data.find(b"\0", offset)
        if end < 0:
            raise ReadError(f"{what}: text at {offset} has no terminating NUL")
        return self.data[offset:end].decode("utf-8", errors="replace")

    def chunk(self, tag: str) -> Optional[Chunk]:
        return next((c for c in self.chunks if c.tag == tag), None)

    def code(self, key) -> CodeEntry:
        if isinstance(key, int):
            return self.codes[key]
        for c in self.codes:
            if c.name == key:
                return c
        raise KeyError(key)

    def code_bytes(self, key) -> bytes:
        c = self.code(key)
        return bytes(self.data[c.block:c.block + c.length])

    def code_at(self, pos: int) -> Optional[CodeEntry]:
        for c in self.codes:
            if c.block <= pos and pos + 8 <= c.block + c.length:
                return c
        return None

    # -- names as the runtime prints them ------------------------------------------------------------------

    def var_name(self, code_name: str, scope: int, vid: int) -> str:
        if vid < 100000:
            return self.builtin_var_names.get(vid, "<unknown variable>")
        index = vid - 100000
        if not self.newer:
            return self.dynamic[index] if index < len(self.dynamic) else "<unknown variable>"
        unknown = "<unknown variable>"
        if scope == -5:
            return (self.globals[index] or "") if index < len(self.globals) else unknown
        if scope in (-7, -12):
            table = self.local_tables.get(code_name)
            return table[index] if table is not None and index < len(table) else unknown
        if scope in (-1, -9, -11) or scope > 100000:
            return (self.instances[index] or "") if index < len(self.instances) else unknown
        return unknown

    def disassemble(self, key) -> str:
        c = self.code(key)
        return clasm.disassemble(self.code_bytes(key), code_name=c.name, strings=self.strings,
                                 builtin_name=lambda i: self.builtin_func_names.get(i, "<unknown>"),
                                 var_name=self.var_name)

    def disassemble_all(self, only: Optional[str] = None) -> str:
        parts = []
        for c in self.codes:
            if only is None or c.name == only:
                parts.append(f"; {c.name}\n" + self.disassemble(c.index))
        if only is not None and not parts:
            raise ReadError(f"no code named {only!r}")
        return "".join(parts)


def read(data: bytes, builtins: Optional[List[str]] = None,
         builtin_vars: Optional[List[str]] = None) -> Image:
    img = Image(data)
    _read_container(img)
    gen = img.chunk("GEN8") or img.chunk("GEN7") or img.chunk("GENL")
    if gen is None:
        raise ReadError("no general header chunk (GEN8)")
    _read_general(img, gen)
    if img.chunk("STRG"):
        _read_strings(img, img.chunk("STRG"))
    if img.chunk("CODE"):
        _read_code(img, img.chunk("CODE"))
    if img.chunk("SCPT"):
        _read_scripts(img, img.chunk("SCPT"))
    if img.chunk("VARI"):
        _read_variables(img, img.chunk("VARI"), builtin_vars)
    if img.chunk("FUNC"):
        _read_functions(img, img.chunk("FUNC"), builtins)
    if not img.newer:
        for c in img.codes:
            block = img.data[c.block:c.block + c.length]
            clasm.remap_old_code(block)
            img.data[c.block:c.block + c.length] = block
    return img


def _read_container(img: Image) -> None:
    d = img.data
    if len(d) < 8 or d[:4] != b"FORM":
        raise ReadError("not a FORM file")
    form_len = struct.unpack_from("<I", d, 4)[0]
    if form_len != len(d) - 8:
        raise ReadError(f"FORM length {form_len} does not match the file size minus 8 ({len(d) - 8})")
    pos = 8
    while pos < len(d):
        if pos + 8 > len(d):
            raise ReadError(f"chunk header at {pos} runs past the end of the file")
        tag = d[pos:pos + 4].decode("latin-1")
        length = struct.unpack_from("<I", d, pos + 4)[0]
        if pos + 8 + length > len(d):
            raise ReadError(f"chunk {tag} at {pos} claims {length} bytes, only {len(d) - pos - 8} remain")
        if length:
            img.chunks.append(Chunk(tag, pos, pos + 8, length))
        pos += 8 + length


def _read_general(img: Image, c: Chunk) -> None:
    b = c.body
    if c.length < 72:
        raise ReadError(f"general header of {c.length} bytes is too short")
    v = img.data[b + 1]
    img.version = v
    img.newer = v >= 15
    h = img.header
    h["debug_disabled"] = img.data[b]
    h["version"] = v
    h["name"] = img.text(img.u32(b + 4, "GEN8 name"), "GEN8 name")
    h["config"] = img.text(img.u32(b + 8, "GEN8 config"), "GEN8 config")
    h["last_instance_id"] = img.u32(b + 12, "GEN8")
    h["last_tile_id"] = img.u32(b + 16, "GEN8")
    h["game_id"] = img.u32(b + 20, "GEN8")
    h["project_name"] = img.text(img.u32(b + 40, "GEN8"), "GEN8 project name")
    h["layer_marker"] = img.u32(b + 44, "GEN8")
    h["flags"] = img.u32(b + 68, "GEN8 flags")
    if v >= 8:
        h["width"] = img.u32(b + 60, "GEN8")
        h["height"] = img.u32(b + 64, "GEN8")
    if v >= 10:
        h["display_name"] = img.text(img.u32(b + 100, "GEN8"), "GEN8 display name")
    if v >= 12:
        h["function_flags"] = img.u32(b + 112, "GEN8") | (img.u32(b + 116, "GEN8") << 32)
    if v >= 13:
        h["steam_app_id"] = img.u32(b + 120, "GEN8")
    h["debugger_port"] = img.u32(b + 124, "GEN8") if v >= 14 else 6502
    from datafile import room_order_position
    pos = b + room_order_position(v)
    n = img.u32(pos, "GEN8 room count")
    h["room_order"] = [img.u32(pos + 4 + 4 * i, "GEN8 room order") for i in range(n)]


def _offsets(img: Image, c: Chunk, what: str) -> List[int]:
    n = img.u32(c.body, f"{what} count")
    if 4 + 4 * n > c.length:
        raise ReadError(f"{what}: {n} entries do not fit in a chunk of {c.length} bytes")
    return [img.u32(c.body + 4 + 4 * i, f"{what} offset") for i in range(n)]


def _read_strings(img: Image, c: Chunk) -> None:
    for i, off in enumerate(_offsets(img, c, "STRG")):
        if off == 0:
            img.strings.append(None)
            continue
        length = img.u32(off, f"string {i} length")
        text = img.text(off + 4, f"string {i}")
        if len(text.encode("utf-8")) != length:
            raise ReadError(f"string {i}: length word {length} does not match its text")
        img.strings.append(text)


def _read_code(img: Image, c: Chunk) -> None:
    for i, off in enumerate(_offsets(img, c, "CODE")):
        name = img.text(img.u32(off, f"code {i} name"), f"code {i} name")
        length = img.u32(off + 4, f"code {i} length")
        if img.newer:
            counts = img.u32(off + 8, f"code {i} counts")
            rel = img.i32(off + 12, f"code {i} block offset")
            block = off + 12 + rel
            start = img.u32(off + 16, f"code {i} start")
            locals_, args = counts & 0xFFFF, counts >> 16
        else:
            block, start, locals_, args = off + 8, 0, 0, 0
        if block < 0 or block + length > len(img.data):
            raise ReadError(f"code {name}: bytecode at {block} ({length} bytes) lies outside the file")
        if length % 4 or start % 4 or (length and start >= length):
            raise ReadError(f"code {name}: length {length} or start {start} is not a word inside the block")
        img.codes.append(CodeEntry(i, name, length, locals_, args, block, start))
    for code in img.codes:
        _check_instruction_walk(img, code)


def _check_instruction_walk(img: Image, code: CodeEntry) -> None:
    pos = 0
    while pos < code.length:
        word = img.u32(code.block + pos, "instruction")
        pos += clasm.instruction_length(word)
    if pos != code.length:
        raise ReadError(f"code {code.name}: the last instruction runs past the end of the block")


def _read_scripts(img: Image, c: Chunk) -> None:
    for i, off in enumerate(_offsets(img, c, "SCPT")):
        if off == 0:
            img.scripts.append(None)
            continue
        name = img.text(img.u32(off, f"script {i} name"), f"script {i} name")
        img.scripts.append((name, img.u32(off + 4, f"script {i} code")))


def _walk_chain(img: Image, entry: ChainEntry, write, what: str) -> None:
    """Follows `count` references from `first`; write(operand word) -> (new word, distance to next)."""
    pos = entry.first
    for k in range(entry.count):
        if img.code_at(pos) is None:
            raise ReadError(f"{what} {entry.name}: reference {k} at {pos} is not inside any code block")
        word = img.u32(pos + 4, f"{what} {entry.name} operand")
        new, dist = write(word)
        struct.pack_into("<I", img.data, pos + 4, new & 0xFFFFFFFF)
        entry.refs.append(pos)
        pos += dist


def _read_variables(img: Image, c: Chunk, builtin_vars: Optional[List[str]]) -> None:
    def builtin_id(name: str) -> int:
        if builtin_vars is not None:
            return builtin_vars.index(name) if name in builtin_vars else -1
        for k, v in img.builtin_var_names.items():
            if v == name:
                return k
        return len(img.builtin_var_names)

    if img.newer:
        g, n, l = (img.u32(c.body + 4 * i, "VARI counts") for i in range(3))
        img.vari_counts = (g, n, l)
        n = n or 2
        img.globals = [None] * g
        img.instances = [None] * n
        pos, step = c.body + 12, 20
    else:
        pos, step = c.body, 12
    end = c.body + c.length
    if (end - pos) % step:
        raise ReadError(f"VARI: {end - pos} bytes of entries is not a whole number of {step}-byte entries")
    while pos < end:
        name = img.text(img.u32(pos, "VARI name"), "VARI name")
        if img.newer:
            scope = img.i32(pos + 4, "VARI scope")
            vid = img.i32(pos + 8, "VARI id")
            e = ChainEntry(name, img.u32(pos + 12, "VARI count"), img.u32(pos + 16, "VARI first"), scope, vid)
            if vid == -6:
                slot = builtin_id(name)
                if slot < 0:
                    raise ReadError(f"Error on load\nUnable to find variable {name}\n")
                img.builtin_var_names[slot] = name
            elif scope == -5:
                if not 0 <= vid < len(img.globals):
                    raise ReadError(f"VARI {name}: global index {vid} outside the table of {len(img.globals)}")
                img.globals[vid] = name
                slot = vid + 100000
            elif scope == -1:
                if not 0 <= vid < len(img.instances):
                    raise ReadError(f"VARI {name}: instance index {vid} outside the table of "
                                    f"{len(img.instances)}")
                img.instances[vid] = name
                slot = vid + 100000
            else:
                slot = vid + 100000
            e.resolved = slot
            _walk_chain(img, e, lambda w, s=slot: ((w & 0xF0000000) | (s & 0x0FFFFFFF),
                                                    _signed(w, 28)), "variable")
        else:
            e = ChainEntry(name, img.u32(pos + 4, "VARI count"), img.u32(pos + 8, "VARI first"))
            if builtin_vars is not None and name in builtin_vars:
                slot = builtin_vars.index(name)
                img.builtin_var_names[slot] = name
            else:
                if name not in img.dynamic:
                    img.dynamic.append(name)
                slot = 100000 + img.dynamic.index(name)
            e.resolved = slot
            _walk_chain(img, e, lambda w, s=slot: ((w & 0xF0000000) | (s & 0x0FFFFFFF),
                                                    _signed(w, 29)), "variable")
        img.vari.append(e)
        pos += step


def _read_functions(img: Image, c: Chunk, builtins: Optional[List[str]]) -> None:
    def find(name: str) -> int:
        for i, s in enumerate(img.scripts):
            if s is not None and s[0] == name:
                return 100000 + i
        if name == "script_execute":
            return SCRIPT_EXECUTE_ID
        if builtins is not None:
            if name not in builtins:
                raise ReadError(f"Error on load\nUnable to find function {name}\n")
            fid = builtins.index(name)
        else:
            known = [k for k, v in img.builtin_func_names.items() if v == name]
            fid = known[0] if known else len(img.builtin_func_names)
        img.builtin_func_names[fid] = name
        return fid

    end = c.body + c.length
    if img.newer:
        count = img.u32(c.body, "FUNC count")
        pos = c.body + 4
        if pos + 12 * count > end:
            raise ReadError(f"FUNC: {count} entries do not fit in a chunk of {c.length} bytes")
        entries_end = pos + 12 * count
    else:
        pos = c.body
        if c.length % 12:
            raise ReadError("FUNC: the chunk is not a whole number of 12-byte entries")
        entries_end = end
    while pos < entries_end:
        name = img.text(img.u32(pos, "FUNC name"), "FUNC name")
        e = ChainEntry(name, img.u32(pos + 4, "FUNC count"), img.u32(pos + 8, "FUNC first"))
        e.resolved = e.id = find(name)
        _walk_chain(img, e, lambda w, f=e.id: (f, _signed(w, 32)), "function")
        img.func.append(e)
        pos += 12
    if img.newer:
        codes = img.u32(pos, "FUNC local tables count")
        pos += 4
        for _ in range(codes):
            n = img.u32(pos, "FUNC local count")
            cname = img.text(img.u32(pos + 4, "FUNC code name"), "FUNC code name")
            pos += 8
            names = []
            for _ in range(n):
                names.append(img.text(img.u32(pos + 4, "FUNC local name"), "FUNC local name"))
                pos += 8
            img.local_tables[cname] = names
        if pos > end:
            raise ReadError("FUNC: the local tables run past the end of the chunk")

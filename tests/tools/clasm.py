#!/usr/bin/env python3
"""Bytecode assembler and disassembler of the script runtime (test tooling).

Text in, instruction words out.  One instruction per line, mnemonics and type suffixes spelled the way the
runtime's disassembler prints them (push.i, pop.v.i, conv.i.d, call.i, b, ...), labels as `name:`, comments
after `;`.  The operand syntax is described in README.md beside this file.

The assembler also knows the older code layout (bytecode version 14 and below): `assemble(text, old=True)`
writes the older opcode bytes, which the runtime rewrites at load time.

Command line:
    python3 clasm.py FILE.asm [-o OUT.bin] [--old]     assemble, print the words as hex (or write them)
    python3 clasm.py --disasm FILE.bin [--name NAME]    disassemble raw bytecode of the newer layout
    python3 clasm.py --disasm-data GAME.win [--code NAME]   disassemble every code of a data file
"""

from __future__ import annotations

import math
import re
import struct
import sys
from dataclasses import dataclass, field
from typing import Callable, Dict, List, Optional, Tuple

# ---------------------------------------------------------------------------------------------------------
# Tables of the instruction set

TYPE_CODES = {"d": 0, "f": 1, "i": 2, "l": 3, "b": 4, "v": 5, "s": 6, "ds": 7, "e": 15,
              # the two value codes of pop that have no suffix of their own
              "del": 8, "decl": 9}
TYPE_SUFFIX = [".d", ".f", ".i", ".l", ".b", ".v", ".s", ".ds", "", "", "", "", "", "", "", ".e"]
OPERAND_SIZE = [8, 4, 4, 8, 4, 4, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0]

OPCODE_NAMES = {
    0xC0: "push", 0x80: "pushv", 0xC1: "push.l", 0xC2: "push.g", 0xC3: "push.b", 0x84: "push.i",
    0x45: "pop", 0x05: "popv", 0x86: "dup", 0x07: "conv", 0x08: "mul", 0x09: "div", 0x0A: "rem",
    0x0B: "mod", 0x0C: "add", 0x0D: "sub", 0x0E: "and", 0x0F: "or", 0x10: "xor", 0x11: "neg",
    0x12: "not", 0x13: "shl", 0x14: "shr", 0x15: "set", 0xB6: "b", 0xB7: "bt", 0xB8: "bf",
    0xD9: "call", 0x99: "call", 0xBA: "pushenv", 0xBB: "popenv", 0x9C: "ret", 0x9D: "exit",
    0x9E: "popz", 0xFF: "break",
}
# mnemonic -> opcode byte (call is chosen by its type: i by id, anything else the function-value form)
OPCODES = {name: op for op, name in OPCODE_NAMES.items() if op != 0x99}

SCOPES = {"self": -1, "other": -2, "all": -3, "noone": -4, "global": -5, "builtin": -6, "local": -7}

COMPARISONS = {"lt": 1, "le": 2, "eq": 3, "ne": 4, "ge": 5, "gt": 6,
               # the object layer's comparisons
               "js_lt": 7, "js_gt": 8, "js_le": 9, "js_ge": 10, "in": 11,
               "js_eq": 12, "js_ne": 13, "js_seq": 14, "js_sne": 15}

ARITHMETIC = {"mul", "div", "rem", "mod", "add", "sub", "and", "or", "xor", "neg", "not", "shl", "shr", "conv"}

# Bits of the variable reference operand word.
REF_CLEAR_CONFIGURABLE = 1 << 28
REF_TARGET_IMMEDIATE = 1 << 29
REF_TARGET_PLUS_100000 = 1 << 30
REF_NO_INDEX = 1 << 31
REF_ID_MASK = 0x0FFFFFFF

# Older layout: new opcode = OLD_OPCODE_TABLE[old opcode byte & 0x1F], bits 29..31 kept.
OLD_OPCODE_TABLE = [0x00, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x11, 0x12,
                    0x13, 0x14, 0x15, 0x15, 0x15, 0x15, 0x15, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B, 0x1C,
                    0x1D, 0x1F]

VAR_KINDS = ("global", "instance", "local", "builtin")


class AsmError(ValueError):
    """A line of assembly text that cannot be encoded; the message names the line."""


def form_of(opcode: int) -> str:
    """'single', 'double' or 'branch' by bits 7 and 5 of the opcode byte ('none' for the unused mix)."""
    bits = opcode & 0xA0
    return {0x80: "single", 0x00: "double", 0xA0: "branch"}.get(bits, "none")


def instruction_length(word: int) -> int:
    return 4 + (OPERAND_SIZE[(word >> 16) & 0xF] if word & 0x40000000 else 0)


# ---------------------------------------------------------------------------------------------------------
# Output of the assembler

@dataclass
class VarRef:
    offset: int        # byte offset of the instruction in the code; its operand word is at offset + 4
    name: str
    kind: str          # which table declares the name: global, instance, local or builtin
    explicit_kind: bool = False


@dataclass
class FuncRef:
    offset: int        # byte offset of the call instruction; the function id operand is at offset + 4
    name: str


@dataclass
class Assembled:
    code: bytearray
    var_refs: List[VarRef] = field(default_factory=list)
    func_refs: List[FuncRef] = field(default_factory=list)
    str_refs: List[Tuple[int, str]] = field(default_factory=list)
    labels: Dict[str, int] = field(default_factory=dict)
    lines: List[Tuple[int, int]] = field(default_factory=list)   # (instruction offset, source line number)
    strings: List[str] = field(default_factory=list)              # the local string table when no intern given
    raw: set = field(default_factory=set)                         # offsets of words given with .word
    old: bool = False

    def word_at(self, offset: int) -> int:
        return struct.unpack_from("<I", self.code, offset)[0]


# ---------------------------------------------------------------------------------------------------------
# Lexing

_IDENT = re.compile(r"[A-Za-z_][A-Za-z0-9_]*$")
# Callee names: identifiers, and the object layer's hook built-ins, which are named @@name@@.
_FUNCTION_NAME = re.compile(r"(?:@@[A-Za-z_][A-Za-z0-9_]*@@|[A-Za-z_][A-Za-z0-9_]*)$")


def _strip_comment(line: str) -> str:
    in_str = False
    i = 0
    while i < len(line):
        c = line[i]
        if in_str:
            if c == "\\":
                i += 1
            elif c == '"':
                in_str = False
        elif c == '"':
            in_str = True
        elif c == ";":
            return line[:i]
        i += 1
    return line


def _tokens(text: str, lineno: int) -> List[str]:
    """Operands split at commas and blanks; a string literal stays one token (with its quotes)."""
    out: List[str] = []
    i = 0
    n = len(text)
    while i < n:
        c = text[i]
        if c in " \t,":
            i += 1
            continue
        if c == '"':
            j = i + 1
            while j < n and text[j] != '"':
                j += 2 if text[j] == "\\" else 1
            if j >= n:
                raise AsmError(f"line {lineno}: unterminated string literal")
            out.append(text[i:j + 1])
            i = j + 1
            continue
        j = i
        while j < n and text[j] not in " \t,":
            j += 1
        out.append(text[i:j])
        i = j
    return out


def _unquote(tok: str, lineno: int) -> str:
    body = tok[1:-1]
    out = []
    i = 0
    escapes = {"n": "\n", "r": "\r", "t": "\t", "0": "\0", "\\": "\\", '"': '"'}
    while i < len(body):
        c = body[i]
        if c != "\\":
            out.append(c)
            i += 1
            continue
        if i + 1 >= len(body):
            raise AsmError(f"line {lineno}: dangling backslash in string")
        e = body[i + 1]
        if e in escapes:
            out.append(escapes[e])
            i += 2
        elif e in "xu":
            width = 2 if e == "x" else 4
            hexpart = body[i + 2:i + 2 + width]
            if len(hexpart) != width or not all(h in "0123456789abcdefABCDEF" for h in hexpart):
                raise AsmError(f"line {lineno}: bad \\{e} escape in string")
            out.append(chr(int(hexpart, 16)))
            i += 2 + width
        else:
            raise AsmError(f"line {lineno}: unknown escape \\{e} in string")
    return "".join(out)


def _int(tok: str, lineno: int, what: str = "integer") -> int:
    try:
        return int(tok, 0)
    except ValueError:
        raise AsmError(f"line {lineno}: expected {what}, got {tok!r}") from None


def _float(tok: str, lineno: int) -> float:
    t = tok.lower()
    if t in ("inf", "+inf"):
        return math.inf
    if t == "-inf":
        return -math.inf
    if t in ("nan", "+nan"):
        return math.nan
    if t == "-nan":
        return struct.unpack("<d", struct.pack("<Q", 0xFFF8000000000000))[0]
    try:
        return float(tok)
    except ValueError:
        pass
    try:
        return float(int(tok, 0))
    except ValueError:
        raise AsmError(f"line {lineno}: expected a number, got {tok!r}") from None


def _check_range(value: int, lo: int, hi: int, lineno: int, what: str) -> int:
    if not lo <= value <= hi:
        raise AsmError(f"line {lineno}: {what} {value} out of range {lo}..{hi}")
    return value


# ---------------------------------------------------------------------------------------------------------
# The assembler

@dataclass
class _Pending:
    """A branch whose label is defined further down."""
    offset: int
    lineno: int
    label: str


def split_mnemonic(token: str, lineno: int = 0) -> Tuple[str, List[int], List[str]]:
    """Splits 'pop.v.i' into ('pop', [5, 2], []); modifiers that are not types come back in the last list."""
    parts = token.split(".")
    for k in range(len(parts), 0, -1):
        mnem = ".".join(parts[:k])
        if mnem not in OPCODES:
            continue
        rest = parts[k:]
        form = form_of(OPCODES[mnem])
        want = {"single": 1, "double": 2}.get(form, 0)
        if form == "branch":
            mods = rest
            if mnem == "pushenv" and mods in ([], ["v"]):
                return mnem, [], mods
            if mnem == "popenv" and mods in ([], ["leave"]):
                return mnem, [], mods
            if not mods:
                return mnem, [], []
            continue
        if len(rest) != want:
            continue
        types = []
        ok = True
        for r in rest:
            if r in TYPE_CODES:
                types.append(TYPE_CODES[r])
            elif r.isdigit() and int(r) <= 15:
                types.append(int(r))
            else:
                ok = False
                break
        if ok:
            return mnem, types, []
    raise AsmError(f"line {lineno}: unknown instruction {token!r}")


class Assembler:
    """Assembles one code block.  `intern(text) -> index` supplies string-table indexes for push.s."""

    def __init__(self, old: bool = False, intern: Optional[Callable[[str], int]] = None):
        self.old = old
        self._intern = intern

    def assemble(self, text: str) -> Assembled:
        out = Assembled(code=bytearray(), old=self.old)
        if self._intern is None:
            local: Dict[str, int] = {}

            def intern(s: str) -> int:
                if s not in local:
                    local[s] = len(out.strings)
                    out.strings.append(s)
                return local[s]
        else:
            intern = self._intern
        pending: List[_Pending] = []
        for lineno, raw in enumerate(text.splitlines(), 1):
            line = _strip_comment(raw).strip()
            while True:
                m = re.match(r"([A-Za-z_][A-Za-z0-9_]*)\s*:(?!:)(.*)$", line)
                if not m or m.group(1) in OPCODES:
                    break
                label = m.group(1)
                if label in out.labels:
                    raise AsmError(f"line {lineno}: label {label!r} defined twice")
                out.labels[label] = len(out.code)
                line = m.group(2).strip()
            if not line:
                continue
            head, rest = (re.split(r"\s+", line, maxsplit=1) + [""])[:2]
            ops = _tokens(rest, lineno)
            out.lines.append((len(out.code), lineno))
            if head == ".word":
                if not ops:
                    raise AsmError(f"line {lineno}: .word needs at least one value")
                for t in ops:
                    out.raw.add(len(out.code))
                    v = _int(t, lineno)
                    _check_range(v, -(1 << 31), (1 << 32) - 1, lineno, ".word value")
                    out.code += struct.pack("<I", v & 0xFFFFFFFF)
                continue
            self._instruction(out, head, ops, lineno, intern, pending)
        for p in pending:
            if p.label not in out.labels:
                raise AsmError(f"line {p.lineno}: undefined label {p.label!r}")
            delta = out.labels[p.label] - p.offset
            self._patch_branch(out, p.offset, delta // 4, p.lineno)
        if self.old:
            _to_old_layout(out)
        return out

    # -- one instruction ----------------------------------------------------------------------------------

    def _instruction(self, out, head, ops, lineno, intern, pending):
        mnem, types, mods = split_mnemonic(head, lineno)
        opcode = OPCODES[mnem]
        t1 = types[0] if types else 0
        t2 = types[1] if len(types) > 1 else 0
        if mnem == "call":
            opcode = 0xD9 if t1 == 2 else 0x99
        at = len(out.code)
        word = (opcode << 24) | (t2 << 20) | (t1 << 16)
        operand = b""

        def need(n_min, n_max=None):
            n_max = n_min if n_max is None else n_max
            if not n_min <= len(ops) <= n_max:
                want = str(n_min) if n_min == n_max else f"{n_min} to {n_max}"
                raise AsmError(f"line {lineno}: {head} takes {want} operand(s), got {len(ops)}")

        if mnem == "push":
            need(1 if t1 not in range(8, 15) else 0, 1)
            operand, imm = self._push_operand(out, t1, ops, lineno, intern, at)
            word |= imm & 0xFFFF
        elif mnem in ("push.l", "push.g", "push.b"):
            need(1, 2)
            default = {"push.l": "local", "push.g": "global", "push.b": "builtin"}[mnem]
            ref, imm = self._var_operand(out, ops, lineno, at, default_scope=default)
            word |= imm & 0xFFFF
            operand = struct.pack("<I", ref)
            if OPERAND_SIZE[t1] != 4:
                raise AsmError(f"line {lineno}: {mnem} needs a type with a 4-byte operand (v)")
        elif mnem == "push.i":
            need(1)
            word |= _check_range(_int(ops[0], lineno), -32768, 65535, lineno, "immediate") & 0xFFFF
        elif mnem in ("pushv", "popv"):
            need(1)
            word |= self._scope_immediate(ops[0], lineno) & 0xFFFF
        elif mnem == "pop":
            if t1 == 15:
                need(1, 2)
                if len(ops) == 1:
                    imm = _check_range(_int(ops[0], lineno), -32768, 65535, lineno, "immediate") & 0xFFFF
                else:
                    d = _check_range(_int(ops[0], lineno), -128, 127, lineno, "distance")
                    a = _check_range(_int(ops[1], lineno), -128, 127, lineno, "adjustment")
                    imm = ((a & 0xFF) << 8) | (d & 0xFF)
                word |= imm
            elif t1 in (2, 5):
                need(1, 2)
                ref, imm = self._var_operand(out, ops, lineno, at, allow_noconf=True)
                word |= imm & 0xFFFF
                operand = struct.pack("<I", ref)
            else:
                raise AsmError(f"line {lineno}: pop takes first type v, i or e (use .word for other forms)")
        elif mnem == "dup":
            need(0, 1)
            if ops:
                word |= _check_range(_int(ops[0], lineno), 0, 0xFFFF, lineno, "dup immediate")
        elif mnem == "set":
            need(1)
            k = COMPARISONS.get(ops[0])
            if k is None:
                k = _check_range(_int(ops[0], lineno, "a comparison"), 0, 15, lineno, "comparison kind")
            word |= k << 8
        elif mnem in ARITHMETIC:
            need(0, 2)
            for t in ops:
                if t == "logical" and mnem == "shr":
                    word |= 1 << 15
                else:
                    word |= _check_range(_int(t, lineno, "a selector"), 0, 15, lineno, "selector") << 8
        elif mnem in ("b", "bt", "bf", "pushenv", "popenv"):
            word = opcode << 24
            if mnem == "popenv" and mods == ["leave"]:
                need(0)
                word |= 0xF0 << 16
            else:
                need(1)
                if mnem == "pushenv" and mods == ["v"]:
                    word |= 1 << 23
                target = ops[0]
                if _IDENT.match(target):
                    pending.append(_Pending(at, lineno, target))
                else:
                    rel = _int(target, lineno, "a label or a word offset")
                    out.code += struct.pack("<I", word)
                    self._patch_branch(out, at, rel, lineno)
                    return
        elif mnem == "call":
            if opcode == 0xD9:
                need(2)
                fn, argc = ops
                if fn.startswith("#"):
                    fid = _check_range(_int(fn[1:], lineno), -(1 << 31), (1 << 32) - 1, lineno, "function id")
                    operand = struct.pack("<I", fid & 0xFFFFFFFF)
                elif _FUNCTION_NAME.match(fn):
                    out.func_refs.append(FuncRef(at, fn))
                    operand = struct.pack("<I", 0)
                else:
                    raise AsmError(f"line {lineno}: bad function name {fn!r}")
            else:
                need(1)
                argc = ops[0]
            word |= _check_range(_int(argc, lineno, "an argument count"), 0, 0xFFFF, lineno, "argument count")
        elif mnem in ("ret", "exit", "popz"):
            need(0)
        elif mnem == "break":
            need(1)
            word = 0xFF0F0000 | (_check_range(_int(ops[0], lineno), -32768, 65535, lineno, "break code") & 0xFFFF)
        else:  # pragma: no cover - every mnemonic is handled above
            raise AsmError(f"line {lineno}: unhandled {mnem}")

        out.code += struct.pack("<I", word)
        if word & 0x40000000:
            size = OPERAND_SIZE[(word >> 16) & 0xF]
            if len(operand) != size:
                operand = (operand + bytes(size))[:size]
            out.code += operand

    def _patch_branch(self, out, at, rel, lineno):
        _check_range(rel, -(1 << 22), (1 << 22) - 1, lineno, "branch distance in words")
        word = struct.unpack_from("<I", out.code, at)[0]
        word = (word & ~0x7FFFFF & 0xFFFFFFFF) | (rel & 0x7FFFFF)
        struct.pack_into("<I", out.code, at, word)

    def _push_operand(self, out, t, ops, lineno, intern, at):
        """Returns (operand bytes, 16-bit immediate) of a push of type t."""
        tok = ops[0] if ops else None
        if t == 0:
            return struct.pack("<d", _float(tok, lineno)), 0
        if t == 1:
            value = _float(tok, lineno)
            try:
                return struct.pack("<f", value), 0
            except OverflowError:
                raise AsmError(f"line {lineno}: {tok} does not fit in a float") from None
        if t == 2:
            v = _check_range(_int(tok, lineno), -(1 << 31), (1 << 32) - 1, lineno, "int32")
            return struct.pack("<I", v & 0xFFFFFFFF), 0
        if t == 3:
            v = _check_range(_int(tok, lineno), -(1 << 63), (1 << 64) - 1, lineno, "int64")
            return struct.pack("<Q", v & 0xFFFFFFFFFFFFFFFF), 0
        if t == 4:
            v = {"true": 1, "false": 0}.get(tok)
            if v is None:
                v = _check_range(_int(tok, lineno, "true, false or an integer"), -(1 << 31), (1 << 32) - 1,
                                 lineno, "bool")
            return struct.pack("<I", v & 0xFFFFFFFF), 0
        if t == 5:
            ref, imm = self._var_operand(out, ops, lineno, at)
            return struct.pack("<I", ref), imm
        if t in (6, 7):
            if len(ops) != 1:
                raise AsmError(f"line {lineno}: push of a string takes one operand")
            if tok.startswith('"'):
                if t == 7:
                    raise AsmError(f"line {lineno}: .ds strings are given by index (#n)")
                text = _unquote(tok, lineno)
                out.str_refs.append((at, text))
                return struct.pack("<I", intern(text)), 0
            if tok.startswith("#"):
                v = _check_range(_int(tok[1:], lineno), 0, (1 << 32) - 1, lineno, "string index")
                return struct.pack("<I", v), 0
            raise AsmError(f"line {lineno}: expected a string literal or #index, got {tok!r}")
        if t == 15:
            return b"", _check_range(_int(tok, lineno), -32768, 65535, lineno, "immediate")
        # types 8..14 carry nothing; an immediate may still be given
        return b"", (_check_range(_int(tok, lineno), -32768, 65535, lineno, "immediate") if tok else 0)

    def _scope_immediate(self, tok, lineno):
        if tok in SCOPES:
            return SCOPES[tok]
        v = _int(tok, lineno, "a scope")
        return _check_range(v, -32768, 32767, lineno, "scope")

    def _var_operand(self, out, ops, lineno, at, default_scope=None, allow_noconf=False):
        """Parses SCOPE.NAME[[]][@kind] [noconf]; returns (operand word, immediate)."""
        if not ops or len(ops) > 2:
            raise AsmError(f"line {lineno}: expected a variable operand")
        tok = ops[0]
        ref = 0
        if len(ops) == 2:
            if ops[1] != "noconf" or not allow_noconf:
                raise AsmError(f"line {lineno}: unexpected {ops[1]!r} after the variable")
            ref |= REF_CLEAR_CONFIGURABLE
        kind = None
        if "@" in tok:
            tok, kind = tok.rsplit("@", 1)
            if kind not in VAR_KINDS:
                raise AsmError(f"line {lineno}: unknown variable kind @{kind}")
        if tok.endswith("[]"):
            tok = tok[:-2]
        else:
            ref |= REF_NO_INDEX
        if "." in tok:
            scope_tok, name = tok.split(".", 1)
        elif default_scope is not None:
            scope_tok, name = default_scope, tok
        else:
            raise AsmError(f"line {lineno}: variable {tok!r} needs a scope (self.x, global.x, local.x, ...)")
        imm = 0
        if scope_tok == "stack":
            target = None
        elif scope_tok in SCOPES:
            target = SCOPES[scope_tok]
        else:
            target = _int(scope_tok, lineno, "a scope")
        if target is not None:
            ref |= REF_TARGET_IMMEDIATE
            if target >= 100000 and target - 100000 <= 32767:
                ref |= REF_TARGET_PLUS_100000
                imm = target - 100000
            else:
                imm = _check_range(target, -32768, 32767, lineno, "target")
        if name.startswith("#"):
            vid = _check_range(_int(name[1:], lineno), -(1 << 27), (1 << 28) - 1, lineno, "variable id")
            return ref | (vid & REF_ID_MASK), imm
        if not _IDENT.match(name):
            raise AsmError(f"line {lineno}: bad variable name {name!r}")
        if self.old and ref & REF_CLEAR_CONFIGURABLE:
            # the older chains store their link in bits 0..28, so the loader would not keep this bit
            raise AsmError(f"line {lineno}: noconf on a named variable has no room in the older layout")
        explicit = kind is not None
        if kind is None:
            if default_scope in ("local", "global", "builtin"):
                kind = {"local": "local", "global": "global", "builtin": "builtin"}[default_scope]
            elif target == -5:
                kind = "global"
            elif target in (-7, -12):
                kind = "local"
            elif target == -13:
                raise AsmError(f"line {lineno}: argument-scope references take a raw id (-13.#n)")
            else:
                kind = "instance"
        out.var_refs.append(VarRef(at, name, kind, explicit))
        return ref, imm


def _old_opcode(new_opcode: int, word: int) -> int:
    low = new_opcode & 0x1F
    if low == 0x15:
        kind = (word >> 8) & 0xF
        if not 1 <= kind <= 6:
            raise AsmError("the older layout has only the comparisons lt, le, eq, ne, ge and gt")
        return 0x10 + kind
    if low == 0x1E:   # popz has no slot of its own in the older table: slot 31 runs the same handler
        return (new_opcode & 0xE0) | 31
    for i, v in enumerate(OLD_OPCODE_TABLE):
        if v == low:
            return (new_opcode & 0xE0) | i
    raise AsmError(f"{OPCODE_NAMES.get(new_opcode, hex(new_opcode))} has no encoding in the older layout")


def _to_old_layout(out: Assembled) -> None:
    pos = 0
    starts = dict(out.lines)
    code = out.code
    while pos < len(code):
        word = struct.unpack_from("<I", code, pos)[0]
        length = instruction_length(word)
        if pos in out.raw:
            pos += 4
            continue
        if pos in starts:
            op = word >> 24
            try:
                old = _old_opcode(op, word)
            except AsmError as e:
                raise AsmError(f"line {starts[pos]}: {e}") from None
            if op & 0x1F == 0x15:
                word &= ~0xFF00
            word = (old << 24) | (word & 0x00FFFFFF)
            struct.pack_into("<I", code, pos, word & 0xFFFFFFFF)
        pos += length


def remap_old_code(code: bytearray) -> None:
    """Rewrites older-layout opcodes in place, the way the runtime's loader does."""
    pos = 0
    while pos + 4 <= len(code):
        word = struct.unpack_from("<I", code, pos)[0]
        old = word >> 24
        new = OLD_OPCODE_TABLE[old & 0x1F]
        out = (new << 24) | (word & 0xE0FFFFFF)
        if new == 0x15:
            out = (out & ~0xFF00) | (((old - 16) & 0xFF) << 8)
        struct.pack_into("<I", code, pos, out & 0xFFFFFFFF)
        pos += instruction_length(word)


def assemble(text: str, old: bool = False, intern: Optional[Callable[[str], int]] = None) -> Assembled:
    return Assembler(old=old, intern=intern).assemble(text)


# ---------------------------------------------------------------------------------------------------------
# Disassembler: the runtime's listing format, column for column

def _c_float(value: float) -> str:
    if math.isnan(value):
        return "-nan" if math.copysign(1.0, value) < 0 else "nan"
    return "%f" % value


def disasm_instruction(code: bytes, offset: int, *, code_name: str = "",
                       strings: Optional[List[Optional[str]]] = None,
                       debug_strings: Optional[List[Optional[str]]] = None,
                       builtin_name: Optional[Callable[[int], str]] = None,
                       var_name: Optional[Callable[[str, int, int], str]] = None) -> Tuple[str, int]:
    """One listing line (with its newline) and the offset of the next instruction."""
    word = struct.unpack_from("<I", code, offset)[0]
    end = offset + instruction_length(word)
    out = ["%08x : " % offset]
    out += ["%02x" % b for b in code[offset:end]]
    col = 11 + 2 * (end - offset)
    while col < 36:
        out.append(" ")
        col += 1
    opcode = word >> 24
    name = OPCODE_NAMES.get(opcode, "unknown")
    out.append(name)
    col += len(name)
    t1 = (word >> 16) & 0xF
    t2 = (word >> 20) & 0xF
    if opcode & 0xA0 == 0x80:
        out.append(TYPE_SUFFIX[t1])
        col += 2
    elif opcode & 0xA0 == 0:
        out.append(TYPE_SUFFIX[t1] + TYPE_SUFFIX[t2])
        col += 4
    while col < 46:
        out.append(" ")
        col += 1
    imm = word & 0xFFFF
    imm_signed = imm - 0x10000 if imm & 0x8000 else imm
    if word & 0x40000000:
        p = offset + 4
        if t1 == 0:
            out.append(_c_float(struct.unpack_from("<d", code, p)[0]))
        elif t1 == 1:
            out.append(_c_float(struct.unpack_from("<f", code, p)[0]))
        elif t1 == 3:
            out.append("%d" % struct.unpack_from("<q", code, p)[0])
        elif t1 == 2:
            v = struct.unpack_from("<i", code, p)[0]
            if opcode == 0xD9 and v < 100000:
                out.append(builtin_name(v) if builtin_name else "<builtin %d>" % v)
            else:
                out.append("%d" % v)
        elif t1 == 4:
            out.append("true" if struct.unpack_from("<I", code, p)[0] == 1 else "false")
        elif t1 == 5:
            r = struct.unpack_from("<I", code, p)[0]
            if r & REF_TARGET_IMMEDIATE:
                scope = imm_signed + (100000 if r & REF_TARGET_PLUS_100000 else 0)
                vname = var_name(code_name, scope, r & REF_ID_MASK) if var_name else "%d" % (r & REF_ID_MASK)
                out.append("$%s$" % vname)
            else:
                out.append("$unknown$")
        elif t1 in (6, 7):
            table = strings if t1 == 6 else debug_strings
            idx = struct.unpack_from("<I", code, p)[0]
            text = table[idx] if table is not None and idx < len(table) else None
            out.append('"%s"' % (text if text is not None else ""))
        elif t1 == 15:
            out.append("%d" % imm_signed)
    elif word & 0x20000000:
        field_ = word & 0x7FFFFF
        if field_ & 0x400000:
            field_ -= 0x800000
        out.append("0x%08x" % ((offset + 4 * field_) & 0xFFFFFFFF))
    out.append("\n")
    return "".join(out), end


def disassemble(code: bytes, **kw) -> str:
    """The whole listing of a code block, from offset 0 to its end."""
    lines = []
    pos = 0
    while pos + 4 <= len(code):
        line, pos = disasm_instruction(code, pos, **kw)
        lines.append(line)
    return "".join(lines)


# ---------------------------------------------------------------------------------------------------------

def main(argv: List[str]) -> int:
    import argparse
    ap = argparse.ArgumentParser(description="Assemble or disassemble bytecode of the script runtime.")
    ap.add_argument("input")
    ap.add_argument("-o", "--output")
    ap.add_argument("--old", action="store_true", help="assemble for the older code layout")
    ap.add_argument("--disasm", action="store_true", help="the input is raw bytecode of the newer layout")
    ap.add_argument("--disasm-data", action="store_true", help="the input is a data file")
    ap.add_argument("--name", default="", help="code name used for variable names (--disasm)")
    ap.add_argument("--code", help="only this code of the data file (--disasm-data)")
    args = ap.parse_args(argv)
    try:
        if args.disasm_data:
            import dataread
            with open(args.input, "rb") as f:
                image = dataread.read(f.read())
            text = image.disassemble_all(only=args.code)
        elif args.disasm:
            with open(args.input, "rb") as f:
                text = disassemble(f.read(), code_name=args.name)
        else:
            with open(args.input, encoding="utf-8") as f:
                result = assemble(f.read(), old=args.old)
            if args.output:
                _write_atomic(args.output, bytes(result.code))
                return 0
            text = "".join("%08x\n" % w for w in struct.unpack("<%dI" % (len(result.code) // 4), result.code))
    except (AsmError, OSError, ValueError) as e:
        print(f"clasm: {e}", file=sys.stderr)
        return 1
    if args.output:
        _write_atomic(args.output, text.encode())
    else:
        sys.stdout.write(text)
    return 0


def _write_atomic(path: str, data: bytes) -> None:
    import os
    tmp = f"{path}.tmp{os.getpid()}"
    try:
        with open(tmp, "wb") as f:
            f.write(data)
        os.replace(tmp, path)
    finally:
        if os.path.exists(tmp):
            os.unlink(tmp)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

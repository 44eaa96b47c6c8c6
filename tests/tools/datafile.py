#!/usr/bin/env python3
"""Game data file builder (test tooling).

Writes a FORM container with the general header (GEN8), scripts (SCPT), compiled code (CODE), the variable and
function tables (VARI, FUNC) with their reference chains laid through the bytecode, and the string table
(STRG).  Every name and string constant is interned into STRG; name offsets point at the text inside it.

    b = DataFile(bytecode_version=16)
    b.add_code("csl_Script_fib", FIB_ASM, locals=["n"], args=1)
    b.add_script("fib", code="csl_Script_fib")
    layout = b.write("game.win")

Command line (for the C++ tests):
    python3 datafile.py RECIPE.json OUT.win [--layout LAYOUT.json]
    python3 datafile.py --batch JOBS.json      many recipes in one run (a list of {recipe, output, layout?})
RECIPE is described in README.md beside this file; "-" reads it from standard input.
"""

from __future__ import annotations

import json
import os
import struct
import sys
from dataclasses import dataclass, field
from typing import Dict, List, Optional, Tuple, Union

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import clasm  # noqa: E402

NEWER_LAYOUT_VERSION = 15
DEFAULT_CHUNK_ORDER = ["GEN8", "SCPT", "CODE", "VARI", "FUNC", "STRG"]
SCOPE_OF_KIND = {"global": -5, "instance": -1, "local": -7}


class DataFileError(ValueError):
    """A recipe the builder cannot turn into a data file."""


def room_order_position(version: int) -> int:
    """Where the general header's room order starts, by format version."""
    if version <= 7:
        return 36
    return {8: 100, 9: 100, 10: 104, 11: 112, 12: 120, 13: 124}.get(version, 128)


@dataclass
class _Code:
    name: str
    index: int
    asm: Optional[clasm.Assembled]
    locals: List[str]
    locals_count: int
    args: int
    parent: Optional[str] = None
    entry_label: Optional[str] = None
    start: int = 0


@dataclass
class _VarEntry:
    name: str
    kind: str            # global, instance, local, builtin
    index: int           # slot index within its table (-6 for a built-in)
    scope: int           # scope field written in the entry
    refs: List[int] = field(default_factory=list)   # absolute offsets of referencing instructions


@dataclass
class ChunkPos:
    tag: str
    header: int          # offset of the tag
    body: int            # offset of the body
    length: int          # body length as written


@dataclass
class CodePos:
    index: int
    entry: int           # absolute offset of the code entry
    block: int           # absolute offset of the first bytecode byte
    length: int
    start: int
    labels: Dict[str, int]


@dataclass
class Layout:
    """Where everything landed in the file; the damage helpers and the tests use it."""
    size: int = 0
    chunks: List[ChunkPos] = field(default_factory=list)
    codes: Dict[str, CodePos] = field(default_factory=dict)
    vari: Dict[str, Tuple[int, List[int]]] = field(default_factory=dict)   # key -> (entry offset, refs)
    func: Dict[str, Tuple[int, List[int]]] = field(default_factory=dict)   # name -> (entry offset, refs)
    strings: List[Tuple[str, int]] = field(default_factory=list)           # (text, entry offset)
    scripts: Dict[str, int] = field(default_factory=dict)
    tpag: List[int] = field(default_factory=list)          # file offset of each page entry
    txtr: List[Tuple[int, int]] = field(default_factory=list)  # (record offset, image offset) per page
    newer: bool = True

    def chunk(self, tag: str) -> ChunkPos:
        for c in self.chunks:
            if c.tag == tag:
                return c
        raise DataFileError(f"no {tag} chunk in the file")

    def to_json(self) -> dict:
        return {
            "size": self.size,
            "newer_layout": self.newer,
            "chunks": [vars(c) for c in self.chunks],
            "codes": {k: vars(v) for k, v in self.codes.items()},
            "vari": {k: {"entry": e, "refs": r} for k, (e, r) in self.vari.items()},
            "func": {k: {"entry": e, "refs": r} for k, (e, r) in self.func.items()},
            "strings": [{"text": t, "entry": o} for t, o in self.strings],
            "scripts": self.scripts,
            "tpag": self.tpag,
            "txtr": [{"record": r, "image": i} for r, i in self.txtr],
        }


def var_key(kind: str, name: str, index: Optional[int] = None) -> str:
    """Key of a VARI entry in Layout.vari: 'global:score', 'instance:x', 'builtin:x', 'local:i:0'."""
    return f"{kind}:{name}" if index is None else f"{kind}:{name}:{index}"


class DataFile:
    def __init__(self, bytecode_version: int = 16, *, name: str = "Game", config: str = "Default",
                 display_name: Optional[str] = None, project_name: Optional[str] = None,
                 game_id: int = 0, flags: int = 0, width: int = 640, height: int = 480,
                 debugger_port: int = 6502, room_order: Tuple[int, ...] = (), debug_disabled: int = 0,
                 last_instance_id: int = 100000, last_tile_id: int = 10000000, layer_marker: int = 0,
                 function_flags: int = 0, steam_app_id: int = 0, guid: bytes = bytes(16), info64: int = 0,
                 vari_counts: Optional[Tuple[int, int, int]] = None,
                 chunk_order: Optional[List[str]] = None):
        if not 0 <= bytecode_version <= 255:
            raise DataFileError(f"bytecode version {bytecode_version} does not fit in a byte")
        if len(guid) != 16:
            raise DataFileError("the game GUID is 16 bytes")
        self.version = bytecode_version
        self.newer = bytecode_version >= NEWER_LAYOUT_VERSION
        self.header = dict(name=name, config=config, display_name=display_name if display_name is not None
                           else name, project_name=project_name if project_name is not None else name,
                           game_id=game_id, flags=flags, width=width, height=height,
                           debugger_port=debugger_port, room_order=list(room_order),
                           debug_disabled=debug_disabled, last_instance_id=last_instance_id,
                           last_tile_id=last_tile_id, layer_marker=layer_marker, function_flags=function_flags,
                           steam_app_id=steam_app_id, guid=bytes(guid), info64=info64)
        self.vari_counts = vari_counts
        self.chunk_order = list(chunk_order) if chunk_order else list(DEFAULT_CHUNK_ORDER)
        self._strings: List[str] = []
        self._string_index: Dict[str, int] = {}
        self._codes: List[_Code] = []
        self._code_by_name: Dict[str, _Code] = {}
        self._scripts: List[Optional[Tuple[str, int]]] = []
        self._globals: Dict[str, int] = {}
        self._instances: Dict[str, int] = {}
        self._builtins: Dict[str, int] = {}        # name -> scope written in the entry
        self._functions: Dict[str, None] = {}      # ordered set of called or declared names
        self._extra: List[Tuple[str, bytes, Optional[str]]] = []
        self._textures: List[Tuple[int, bytes]] = []          # (flags, image bytes)
        self._tpages: List[Tuple[int, ...]] = []              # eleven int16 fields each

    # -- declarations --------------------------------------------------------------------------------------

    def intern(self, text: str) -> int:
        """STRG index of a text, added on first use."""
        if text not in self._string_index:
            self._string_index[text] = len(self._strings)
            self._strings.append(text)
        return self._string_index[text]

    add_string = intern

    def add_global_var(self, name: str) -> int:
        return self._globals.setdefault(name, len(self._globals))

    def add_instance_var(self, name: str) -> int:
        return self._instances.setdefault(name, len(self._instances))

    def add_builtin_var(self, name: str, scope: int = -1) -> None:
        """A name the runtime resolves to its built-in variable table (the entry's id is -6)."""
        self._builtins[name] = scope

    def add_function(self, name: str) -> None:
        """A FUNC entry, also when no code calls it."""
        self._functions.setdefault(name)

    def add_code(self, name: str, asm: Optional[str] = None, *, locals: Tuple[str, ...] = (), args: int = 0,
                 locals_count: Optional[int] = None, parent: Optional[str] = None,
                 entry: Optional[str] = None) -> int:
        """Adds a code entry; returns its code index.

        asm: the assembly text.  locals: the code's local names in slot order (names the text uses but
        does not list are appended).  With parent=NAME the code has no bytecode of its own: it runs inside
        that code's block, starting at the label `entry`."""
        if name in self._code_by_name:
            raise DataFileError(f"code {name!r} added twice")
        if (asm is None) == (parent is None):
            raise DataFileError(f"code {name!r} needs either assembly text or a parent code")
        if parent is not None and not self.newer:
            raise DataFileError("codes inside another code's block need the newer layout")
        local_names = list(locals)
        assembled = None
        if asm is not None:
            try:
                assembled = clasm.assemble(asm, old=not self.newer, intern=self.intern)
            except clasm.AsmError as e:
                raise DataFileError(f"code {name!r}: {e}") from None
            for ref in assembled.var_refs:
                if ref.kind == "local" and ref.name not in local_names:
                    local_names.append(ref.name)
            for ref in assembled.func_refs:
                self._functions.setdefault(ref.name)
        count = len(local_names) if locals_count is None else locals_count
        if not 0 <= count <= 0xFFFF or not 0 <= args <= 0xFFFF:
            raise DataFileError(f"code {name!r}: locals and argument counts are 16-bit")
        code = _Code(name, len(self._codes), assembled, local_names, count, args, parent, entry)
        if parent is not None:
            owner = self._code_by_name.get(parent)
            if owner is None or owner.asm is None:
                raise DataFileError(f"code {name!r}: parent {parent!r} is not a code with bytecode")
            if entry is not None and entry not in owner.asm.labels:
                raise DataFileError(f"code {name!r}: no label {entry!r} in {parent!r}")
            code.start = owner.asm.labels[entry] if entry is not None else 0
        self.intern(name)
        for n in local_names:
            self.intern(n)
        self._codes.append(code)
        self._code_by_name[name] = code
        return code.index

    def add_script(self, name: Optional[str], code: Union[str, int, None] = None) -> int:
        """Adds a script naming a code (by name or code index); name None leaves an empty index."""
        if name is None:
            self._scripts.append(None)
        else:
            if isinstance(code, str):
                if code not in self._code_by_name:
                    raise DataFileError(f"script {name!r}: no code named {code!r}")
                index = self._code_by_name[code].index
            elif isinstance(code, int):
                index = code
            else:
                raise DataFileError(f"script {name!r} needs a code")
            self.intern(name)
            self._scripts.append((name, index))
        return len(self._scripts) - 1

    def add_chunk(self, tag: str, body: bytes, before: Optional[str] = None) -> None:
        """A raw chunk (any tag), placed before the first chunk of tag `before`, else at the end."""
        if len(tag.encode("latin-1")) != 4:
            raise DataFileError(f"chunk tag {tag!r} is not four characters")
        self._extra.append((tag, bytes(body), before))

    def add_texture(self, image: bytes, flags: int = 0) -> int:
        """A TXTR page: PNG bytes (png_bytes), a "RAW " block (raw_block) or any other image bytes.
        Returns its page index."""
        if not 0 <= flags <= 0xFFFFFFFF:
            raise DataFileError("texture flags are a u32")
        self._textures.append((flags, bytes(image)))
        return len(self._textures) - 1

    def add_tpage(self, source: Tuple[int, int, int, int], target: Tuple[int, int, int, int],
                  full: Tuple[int, int], texture: int) -> int:
        """A TPAG entry: source rectangle (x, y, w, h) on page `texture` (a TXTR index, any int16 for
        broken files), target rectangle inside the full frame, full frame size. Returns its index."""
        fields = tuple(source) + tuple(target) + tuple(full) + (texture,)
        if len(fields) != 11:
            raise DataFileError("a page entry has a 4-field source, a 4-field target and a 2-field size")
        for v in fields:
            if not isinstance(v, int) or not -0x8000 <= v <= 0x7FFF:
                raise DataFileError(f"page entry field {v!r} is not an int16")
        self._tpages.append(fields)
        return len(self._tpages) - 1

    def _tables(self):
        """The global, instance and built-in tables: the declared names first, then those the code uses."""
        globals_ = dict(self._globals)
        instances = dict(self._instances)
        builtins = dict(self._builtins)
        for c in self._codes:
            for ref in c.asm.var_refs if c.asm else ():
                if ref.kind == "global":
                    globals_.setdefault(ref.name, len(globals_))
                elif ref.kind == "builtin":
                    builtins.setdefault(ref.name, -1)
        for c in self._codes:
            for ref in c.asm.var_refs if c.asm else ():
                if ref.kind == "instance" and (ref.explicit_kind or ref.name not in builtins):
                    instances.setdefault(ref.name, len(instances))
        return globals_, instances, builtins

    # -- building ------------------------------------------------------------------------------------------

    def build(self) -> Tuple[bytes, Layout]:
        self._g, self._i, self._b = self._tables()
        for name in list(self._b) + list(self._g) + list(self._i) + list(self._functions):
            self.intern(name)
        for s in self._scripts:
            if s is not None:
                self.intern(s[0])
        for key in ("name", "config", "display_name", "project_name"):
            self.intern(self.header[key])
        first, _, marks = self._serialise(None)
        image, layout, _ = self._serialise(marks)
        assert len(first) == len(image), "chunk sizes must not depend on offsets"
        self._lay_chains(image, layout)
        return bytes(image), layout

    def write(self, path: str) -> Layout:
        data, layout = self.build()
        write_atomic(path, data)
        return layout

    def _order(self) -> List[Tuple[str, Optional[bytes]]]:
        tags = list(self.chunk_order)
        # Pages and entries bring their chunks along, TPAG before TXTR as the loader expects.
        if self._tpages and "TPAG" not in tags:
            tags.append("TPAG")
        if self._textures and "TXTR" not in tags:
            tags.append("TXTR")
        order: List[Tuple[str, Optional[bytes]]] = [(t, None) for t in tags]
        for tag, body, before in self._extra:
            pos = next((i for i, (t, b) in enumerate(order) if t == before and b is None), len(order))
            order.insert(pos, (tag, body))
        return order

    def _serialise(self, prev: Optional[dict]):
        """One pass; `prev` holds the absolute positions found by the pass before (None: all 0)."""
        def at(key) -> int:
            return prev.get(key, 0) if prev else 0

        layout = Layout(newer=self.newer)
        marks: Dict = {}
        image = bytearray(b"FORM\0\0\0\0")
        for tag, raw in self._order():
            if raw is not None:
                body, rel = raw, {}
            else:
                builder = getattr(self, "_chunk_" + tag, None)
                if builder is None:
                    raise DataFileError(f"the builder does not make {tag} chunks; add them with add_chunk")
                body, rel = builder(at)
            header = len(image)
            image += tag.encode("latin-1") + struct.pack("<I", len(body)) + body
            layout.chunks.append(ChunkPos(tag, header, header + 8, len(body)))
            for k, v in rel.items():
                marks[k] = header + 8 + v
        struct.pack_into("<I", image, 4, len(image) - 8)
        layout.size = len(image)
        for c in self._codes:
            owner = self._code_by_name[c.parent] if c.parent else c
            block = marks.get(("block", owner.name), 0)
            labels = {k: block + v for k, v in owner.asm.labels.items()}
            layout.codes[c.name] = CodePos(c.index, marks.get(("entry", c.name), 0), block,
                                           len(owner.asm.code), c.start, labels)
        layout.strings = [(t, marks.get(("string", i), 0)) for i, t in enumerate(self._strings)]
        for i, s in enumerate(self._scripts):
            if s is not None:
                layout.scripts.setdefault(s[0], marks.get(("script", i), 0))
        layout.tpag = [marks.get(("tpag", i), 0) for i in range(len(self._tpages))]
        layout.txtr = [(marks.get(("txtr_record", i), 0), marks.get(("txtr_image", i), 0))
                       for i in range(len(self._textures))]
        for key, value in marks.items():
            if key[0] == "vari":
                layout.vari[key[1]] = (value, [])
            elif key[0] == "func":
                layout.func[key[1]] = (value, [])
        return image, layout, marks

    def _text(self, at, text: Optional[str]) -> int:
        """Offset of a text inside STRG (4 bytes past its entry), 0 for none."""
        if text is None:
            return 0
        entry = at(("string", self._string_index[text]))
        return entry + 4 if entry else 0

    # -- chunks --------------------------------------------------------------------------------------------

    def _chunk_GEN8(self, at):
        h = self.header
        v = self.version
        pos = room_order_position(v)
        order = h["room_order"]
        body = bytearray(max(pos + 4 + 4 * len(order), 132))
        body[0] = h["debug_disabled"] & 0xFF
        body[1] = v
        struct.pack_into("<III", body, 4, self._text(at, h["name"]), self._text(at, h["config"]),
                         h["last_instance_id"] & 0xFFFFFFFF)
        struct.pack_into("<II", body, 16, h["last_tile_id"] & 0xFFFFFFFF, h["game_id"] & 0xFFFFFFFF)
        body[24:40] = h["guid"]
        struct.pack_into("<II", body, 40, self._text(at, h["project_name"]), h["layer_marker"] & 0xFFFFFFFF)
        # The flags word is read at every version (for its external-calls bit).
        struct.pack_into("<III", body, 60, h["width"] & 0xFFFFFFFF, h["height"] & 0xFFFFFFFF,
                         h["flags"] & 0xFFFFFFFF)
        if v >= 10:
            struct.pack_into("<I", body, 100, self._text(at, h["display_name"]))
        if v >= 11:
            struct.pack_into("<Q", body, 104, h["info64"] & 0xFFFFFFFFFFFFFFFF)
        if v >= 12:
            struct.pack_into("<Q", body, 112, h["function_flags"] & 0xFFFFFFFFFFFFFFFF)
        if v >= 13:
            struct.pack_into("<I", body, 120, h["steam_app_id"] & 0xFFFFFFFF)
        if v >= 14:
            struct.pack_into("<I", body, 124, h["debugger_port"] & 0xFFFFFFFF)
        struct.pack_into("<I", body, pos, len(order))
        for i, room in enumerate(order):
            struct.pack_into("<I", body, pos + 4 + 4 * i, room & 0xFFFFFFFF)
        return body, {}

    def _chunk_STRG(self, at):
        n = len(self._strings)
        body = bytearray(struct.pack("<I", n) + bytes(4 * n))
        rel = {}
        for i, text in enumerate(self._strings):
            data = text.encode("utf-8")
            rel[("string", i)] = len(body)
            struct.pack_into("<I", body, 4 + 4 * i, at(("string", i)))
            body += struct.pack("<I", len(data)) + data + b"\0"
            body += bytes(-len(body) % 4)
        return body, rel

    def _chunk_SCPT(self, at):
        n = len(self._scripts)
        body = bytearray(struct.pack("<I", n) + bytes(4 * n))
        rel = {}
        for i, s in enumerate(self._scripts):
            if s is None:
                continue
            rel[("script", i)] = len(body)
            struct.pack_into("<I", body, 4 + 4 * i, at(("script", i)))
            body += struct.pack("<II", self._text(at, s[0]), s[1] & 0xFFFFFFFF)
        return body, rel

    def _chunk_CODE(self, at):
        n = len(self._codes)
        body = bytearray(struct.pack("<I", n) + bytes(4 * n))
        rel = {}
        if self.newer:
            # Blocks first, then the entries: the entries' block offsets are negative.
            for c in self._codes:
                if c.asm is not None:
                    rel[("block", c.name)] = len(body)
                    body += c.asm.code + bytes(-len(c.asm.code) % 4)
            for i, c in enumerate(self._codes):
                owner = self._code_by_name[c.parent] if c.parent else c
                rel[("entry", c.name)] = len(body)
                struct.pack_into("<I", body, 4 + 4 * i, at(("entry", c.name)))
                rel_field = at(("entry", c.name)) + 12
                block = at(("block", owner.name))
                body += struct.pack("<IIHHiI", self._text(at, c.name), len(owner.asm.code), c.locals_count,
                                    c.args, block - rel_field, c.start)
        else:
            for i, c in enumerate(self._codes):
                rel[("entry", c.name)] = len(body)
                rel[("block", c.name)] = len(body) + 8
                struct.pack_into("<I", body, 4 + 4 * i, at(("entry", c.name)))
                body += struct.pack("<II", self._text(at, c.name), len(c.asm.code)) + c.asm.code
                body += bytes(-len(body) % 4)
        return body, rel

    def _chunk_TPAG(self, at):
        n = len(self._tpages)
        body = bytearray(struct.pack("<I", n))
        rel = {}
        body += bytes(4 * n)
        for i, fields in enumerate(self._tpages):
            rel[("tpag", i)] = len(body)
            struct.pack_into("<I", body, 4 + 4 * i, at(("tpag", i)))
            body += struct.pack("<11h", *fields)
        return bytes(body), rel

    def _chunk_TXTR(self, at):
        n = len(self._textures)
        body = bytearray(struct.pack("<I", n))
        rel = {}
        body += bytes(4 * n)
        for i, (flags, _) in enumerate(self._textures):
            rel[("txtr_record", i)] = len(body)
            struct.pack_into("<I", body, 4 + 4 * i, at(("txtr_record", i)))
            body += struct.pack("<II", flags, at(("txtr_image", i)))
        for i, (_, image) in enumerate(self._textures):
            rel[("txtr_image", i)] = len(body)
            body += image
        return bytes(body), rel

    def _var_entries(self) -> List[_VarEntry]:
        """Every VARI entry in file order, with the absolute instruction offsets filled in later."""
        entries: Dict[str, _VarEntry] = {}
        if self.newer:
            for name, i in self._g.items():
                entries[var_key("global", name)] = _VarEntry(name, "global", i, -5)
            for name, i in self._i.items():
                entries[var_key("instance", name)] = _VarEntry(name, "instance", i, -1)
            for name, scope in self._b.items():
                entries[var_key("builtin", name)] = _VarEntry(name, "builtin", -6, scope)
            for c in self._codes:
                for i, n in enumerate(c.locals):
                    entries.setdefault(var_key("local", n, i), _VarEntry(n, "local", i, -7))
        else:
            names = list(self._b) + list(self._g) + list(self._i)
            for c in self._codes:
                names += c.locals
            for n in names:
                entries.setdefault(var_key("name", n), _VarEntry(n, "name", 0, 0))
        return list(entries.values())

    def _ref_key(self, code: _Code, ref: clasm.VarRef) -> str:
        if not self.newer:
            return var_key("name", ref.name)
        kind = ref.kind
        if kind == "instance" and not ref.explicit_kind and ref.name in self._b:
            kind = "builtin"
        if kind == "local":
            return var_key("local", ref.name, code.locals.index(ref.name))
        return var_key(kind, ref.name)

    def _chunk_VARI(self, at):
        entries = self._var_entries()
        rel = {}
        if self.newer:
            counts = self.vari_counts
            if counts is None:
                counts = (len(self._g), len(self._i),
                          max((c.locals_count for c in self._codes), default=0))
            body = bytearray(struct.pack("<III", *[x & 0xFFFFFFFF for x in counts]))
        else:
            body = bytearray()
        for e in entries:
            key = var_key(e.kind, e.name, e.index if e.kind == "local" else None)
            rel[("vari", key)] = len(body)
            refs = self._refs_of_var(at, key)
            first = refs[0] if refs else 0
            if self.newer:
                body += struct.pack("<IiiII", self._text(at, e.name), e.scope, e.index, len(refs), first)
            else:
                body += struct.pack("<III", self._text(at, e.name), len(refs), first)
        return body, rel

    def _chunk_FUNC(self, at):
        rel = {}
        body = bytearray(struct.pack("<I", len(self._functions)) if self.newer else b"")
        for name in self._functions:
            rel[("func", name)] = len(body)
            refs = self._refs_of_func(at, name)
            body += struct.pack("<III", self._text(at, name), len(refs), refs[0] if refs else 0)
        if self.newer:
            body += struct.pack("<I", len(self._codes))
            for c in self._codes:
                body += struct.pack("<II", len(c.locals), self._text(at, c.name))
                for i, n in enumerate(c.locals):
                    body += struct.pack("<II", i, self._text(at, n))
        return body, rel

    def _refs_of_var(self, at, key: str) -> List[int]:
        out = []
        for c in self._codes:
            if c.asm is None:
                continue
            block = at(("block", c.name))
            out += [block + r.offset for r in c.asm.var_refs if self._ref_key(c, r) == key]
        return sorted(out)

    def _refs_of_func(self, at, name: str) -> List[int]:
        out = []
        for c in self._codes:
            if c.asm is not None:
                block = at(("block", c.name))
                out += [block + r.offset for r in c.asm.func_refs if r.name == name]
        return sorted(out)

    def _lay_chains(self, image: bytearray, layout: Layout) -> None:
        """Writes each chain's links into the operand words: the distance to the next reference."""
        def at(key):
            if key[0] == "block":
                return layout.codes[key[1]].block
            raise KeyError(key)

        for e in self._var_entries():
            key = var_key(e.kind, e.name, e.index if e.kind == "local" else None)
            refs = self._refs_of_var(at, key)
            layout.vari[key] = (layout.vari[key][0], refs)
            for i, ref in enumerate(refs):
                dist = refs[i + 1] - ref if i + 1 < len(refs) else 0
                word = struct.unpack_from("<I", image, ref + 4)[0]
                if self.newer:
                    if dist >= 1 << 27:
                        raise DataFileError(f"variable {e.name!r}: chain link too long ({dist} bytes)")
                    word = (word & 0xF0000000) | dist
                else:
                    if word & clasm.REF_CLEAR_CONFIGURABLE:
                        raise DataFileError(f"variable {e.name!r}: the older layout has no room for noconf")
                    if dist >= 1 << 28:
                        raise DataFileError(f"variable {e.name!r}: chain link too long ({dist} bytes)")
                    word = (word & 0xE0000000) | dist
                struct.pack_into("<I", image, ref + 4, word)
        for name in self._functions:
            refs = self._refs_of_func(at, name)
            layout.func[name] = (layout.func[name][0], refs)
            for i, ref in enumerate(refs):
                dist = refs[i + 1] - ref if i + 1 < len(refs) else 0
                struct.pack_into("<I", image, ref + 4, dist)


def write_atomic(path: str, data: bytes) -> None:
    """Writes a whole file or nothing: an existing file is only replaced once the new one is complete."""
    tmp = f"{path}.tmp{os.getpid()}"
    try:
        with open(tmp, "wb") as f:
            f.write(data)
        os.replace(tmp, path)
    finally:
        if os.path.exists(tmp):
            os.unlink(tmp)


def png_bytes(width: int, height: int, rgba: bytes) -> bytes:
    """A PNG (8-bit RGBA, no interlace) of width x height pixels given as bytes R, G, B, A, rows from the top."""
    import zlib
    if width < 1 or height < 1 or len(rgba) != width * height * 4:
        raise DataFileError("PNG pixels must be width x height x 4 bytes")

    def chunk(kind: bytes, data: bytes) -> bytes:
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    rows = b"".join(b"\0" + rgba[y * width * 4:(y + 1) * width * 4] for y in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def raw_block(width: int, height: int, pixels: bytes, kind: int = 0) -> bytes:
    """A "RAW " texture block: kind 0 pixels are bytes R, G, B, A; kind 1 pixels are little-endian 16-bit
    words (blue in bits 15-12, green 11-8, red 7-4, alpha 3-0). The kind is written as given."""
    size = {0: 4, 1: 2}.get(kind)
    if size is not None and len(pixels) != width * height * size:
        raise DataFileError(f"RAW kind {kind} pixels must be width x height x {size} bytes")
    return b"RAW " + struct.pack("<iii", width, height, kind) + bytes(pixels)


# -------------------------------------------------------------------------------------------------------------
# Recipe files of the command line

_HEADER_KEYS = {"name", "config", "display_name", "project_name", "game_id", "flags", "width", "height",
                "debugger_port", "room_order", "debug_disabled", "last_instance_id", "last_tile_id",
                "layer_marker", "function_flags", "steam_app_id", "info64"}


def from_recipe(recipe: dict, base_dir: str = ".") -> DataFile:
    """A DataFile from a JSON-style recipe (see README.md)."""
    if not isinstance(recipe, dict):
        raise DataFileError("the recipe must be a JSON object")
    known = {"bytecode_version", "header", "codes", "scripts", "globals", "instance_vars", "builtin_vars",
             "functions", "strings", "vari_counts", "chunks", "chunk_order", "damage", "textures", "tpag"}
    unknown = set(recipe) - known
    if unknown:
        raise DataFileError(f"unknown recipe keys: {', '.join(sorted(unknown))}")
    header = dict(recipe.get("header", {}))
    bad = set(header) - _HEADER_KEYS - {"guid"}
    if bad:
        raise DataFileError(f"unknown header keys: {', '.join(sorted(bad))}")
    if "guid" in header:
        header["guid"] = bytes.fromhex(header["guid"])
    if "room_order" in header:
        header["room_order"] = tuple(header["room_order"])
    counts = recipe.get("vari_counts")
    b = DataFile(recipe.get("bytecode_version", 16), vari_counts=tuple(counts) if counts else None,
                 chunk_order=recipe.get("chunk_order"), **header)
    for name in recipe.get("globals", []):
        b.add_global_var(name)
    for name in recipe.get("instance_vars", []):
        b.add_instance_var(name)
    for item in recipe.get("builtin_vars", []):
        if isinstance(item, dict):
            b.add_builtin_var(item["name"], item.get("scope", -1))
        else:
            b.add_builtin_var(item)
    for name in recipe.get("functions", []):
        b.add_function(name)
    for text in recipe.get("strings", []):
        b.intern(text)
    for c in recipe.get("codes", []):
        asm = c.get("asm")
        if isinstance(asm, list):
            asm = "\n".join(asm)
        if "asm_file" in c:
            with open(os.path.join(base_dir, c["asm_file"]), encoding="utf-8") as f:
                asm = f.read()
        b.add_code(c["name"], asm, locals=tuple(c.get("locals", ())), args=c.get("args", 0),
                   locals_count=c.get("locals_count"), parent=c.get("parent"), entry=c.get("entry"))
    for s in recipe.get("scripts", []):
        if s is None:
            b.add_script(None)
        else:
            b.add_script(s["name"], s.get("code"))
    for t in recipe.get("textures", []):
        b.add_texture(_recipe_image(t, base_dir), t.get("flags", 0))
    for e in recipe.get("tpag", []):
        b.add_tpage(tuple(e["source"]), tuple(e["target"]), tuple(e["full"]), e["texture"])
    for ch in recipe.get("chunks", []):
        if "hex" in ch:
            body = bytes.fromhex(ch["hex"])
        else:
            body = ch.get("text", "").encode("utf-8")
        b.add_chunk(ch["tag"], body, ch.get("before"))
    return b


def _recipe_image(t: dict, base_dir: str) -> bytes:
    """The image bytes of a recipe texture: {"png": {width, height, rgba hex}}, {"raw": {width, height, kind,
    hex}}, {"file": path} or {"hex": bytes}."""
    if "png" in t:
        p = t["png"]
        return png_bytes(p["width"], p["height"], bytes.fromhex(p["rgba"]))
    if "raw" in t:
        r = t["raw"]
        return raw_block(r["width"], r["height"], bytes.fromhex(r["hex"]), r.get("kind", 0))
    if "file" in t:
        with open(os.path.join(base_dir, t["file"]), "rb") as f:
            return f.read()
    if "hex" in t:
        return bytes.fromhex(t["hex"])
    raise DataFileError("a texture needs png, raw, file or hex")


def build_one(recipe_path: str, output: str, layout_path: Optional[str]) -> str:
    """Builds one recipe file; "" when written, else the reason it was refused."""
    try:
        import damage
        if recipe_path == "-":
            recipe = json.load(sys.stdin)
            base = "."
        else:
            with open(recipe_path, encoding="utf-8") as f:
                recipe = json.load(f)
            base = os.path.dirname(os.path.abspath(recipe_path))
        builder = from_recipe(recipe, base)
        data, layout = builder.build()
        data = damage.apply_all(data, layout, recipe.get("damage", []))
        write_atomic(output, data)
        if layout_path:
            write_atomic(layout_path, json.dumps(layout.to_json(), indent=1).encode())
    except (DataFileError, clasm.AsmError, OSError, ValueError, KeyError, TypeError) as e:
        return f"missing key {e}" if isinstance(e, KeyError) else str(e)
    return ""


def main(argv: List[str]) -> int:
    import argparse
    ap = argparse.ArgumentParser(description="Build a game data file from a JSON recipe.")
    ap.add_argument("recipe", nargs="?", help="recipe file (JSON), or - for standard input")
    ap.add_argument("output", nargs="?", help="the data file to write")
    ap.add_argument("--layout", help="also write where everything landed, as JSON")
    ap.add_argument("--batch", help="a JSON list of {recipe, output, layout?} jobs, built in this one run")
    args = ap.parse_args(argv)
    if args.batch:
        # One result line per job, in order: "ok", or "datafile: <reason>"; the exit status is 0.
        with open(args.batch, encoding="utf-8") as f:
            jobs = json.load(f)
        for job in jobs:
            msg = build_one(job["recipe"], job["output"], job.get("layout"))
            print("ok" if not msg else "datafile: " + msg.replace("\n", " "))
        return 0
    if args.recipe is None or args.output is None:
        ap.error("a recipe and an output are needed without --batch")
    msg = build_one(args.recipe, args.output, args.layout)
    if msg:
        print(f"datafile: {msg}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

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

import dataclasses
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
HEADER_TAGS = ("GEN8", "GEN7", "GENL")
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
    records: Dict[str, int] = field(default_factory=dict)  # file offset of each object, room, timeline record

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
            "records": self.records,
        }


def var_key(kind: str, name: str, index: Optional[int] = None) -> str:
    """Key of a VARI entry in Layout.vari: 'global:score', 'instance:x', 'builtin:x', 'local:i:0'."""
    return f"{kind}:{name}" if index is None else f"{kind}:{name}:{index}"


# -------------------------------------------------------------------------------------------------------------
# Game content: objects (OBJT), rooms (ROOM), timelines (TMLN) and the game options (OPTN)

EVENT_KINDS = {"create": 0, "destroy": 1, "alarm": 2, "step": 3, "collision": 4, "keyboard": 5, "mouse": 6,
               "other": 7, "draw": 8, "keypress": 9, "keyrelease": 10}
KIND_NAMES = ["Create", "Destroy", "Alarm", "Step", "Collision", "Keyboard", "Mouse", "Other", "Draw", "KeyPress",
              "KeyRelease"]
# Event numbers by name: step kinds and other events (user0..user15 are 10..25).
EVENT_NUMBERS = {
    3: {"normal": 0, "begin": 1, "end": 2},
    7: dict({"outside_room": 0, "intersect_boundary": 1, "game_start": 2, "game_end": 3, "room_start": 4,
             "room_end": 5, "no_more_lives": 6, "animation_end": 7, "end_of_path": 8, "no_more_health": 9,
             "close_button": 30}, **{f"user{i}": 10 + i for i in range(16)}),
}
LAYER_TYPES = {"background": 1, "instances": 2, "assets": 3, "tilemap": 4}
ACTION_RECORD_SIZE = 36          # the code index is the word at byte 32

# Option bits of the newer OPTN layout, by name; the older layout gives each its own word (OPTION_WORDS).
OPTION_BITS = {"full_screen": 0x1, "new_audio": 0x4, "show_cursor": 0x10, "set_resolution": 0x80,
               "alt_enter": 0x200, "freeze_inactive": 0x8000, "error_dialog_variant": 0x200000,
               "unset_variable_error": 0x400000, "version_above_4": 0x800000, "collision_switch": 0x4000000}
# Older layout: the word offset of each option bit (the collision switch has no word).
OPTION_WORDS = {0x1: 0, 0x2: 4, 0x4: 8, 0x8: 12, 0x10: 16, 0x20: 24, 0x40: 28, 0x80: 36, 0x100: 52, 0x200: 60,
                0x400: 64, 0x800: 68, 0x1000: 72, 0x2000: 76, 0x4000: 80, 0x8000: 88, 0x10000: 92,
                0x20000: 108, 0x40000: 116, 0x100000: 124, 0x200000: 128, 0x400000: 132, 0x800000: 136}
OLD_OPTIONS_SIZE = 144           # the constant pairs follow

CodeRef = Union[None, int, str]  # a code by name, by CODE index, or None (-1)
ObjectRef = Union[int, str]      # an object by index or by name


@dataclass
class Event:
    kind: int
    number: ObjectRef            # a collision event may name the other object
    actions: List[CodeRef]       # one action record each; the runtime runs the first one's code


@dataclass
class Physics:
    uses: bool = False
    sensor: bool = False
    shape: int = 1
    density: float = 0.5
    restitution: float = 0.1
    group: int = 0
    linear_damping: float = 0.1
    angular_damping: float = 0.1
    friction: float = 0.2        # this and the next two: format version 9 and above
    awake: bool = True
    kinematic: bool = False
    points: List[Tuple[float, float]] = field(default_factory=list)
    point_count: Optional[int] = None   # the count written; None: the number of points


@dataclass
class GameObject:
    name: Optional[str]
    sprite: int = -1
    visible: bool = True
    solid: bool = False
    depth: int = 0
    persistent: bool = False
    parent: ObjectRef = -1
    mask: int = -1
    physics: Physics = field(default_factory=Physics)
    events: List[Event] = field(default_factory=list)
    kinds: int = 12              # the event table's kind count


@dataclass
class RoomBackground:
    visible: bool = False
    foreground: bool = False
    index: int = -1
    x: int = 0
    y: int = 0
    tile_h: bool = True
    tile_v: bool = True
    hspeed: int = 0
    vspeed: int = 0
    stretch: bool = False


@dataclass
class RoomView:
    visible: bool = False
    x: int = 0
    y: int = 0
    width: int = 640
    height: int = 480
    port_x: int = 0
    port_y: int = 0
    port_width: int = 640
    port_height: int = 480
    hborder: int = 32
    vborder: int = 32
    hspeed: int = -1
    vspeed: int = -1
    object: ObjectRef = -1


@dataclass
class RoomInstance:
    x: int = 0
    y: int = 0
    object: ObjectRef = 0
    id: Optional[int] = None     # None: the next free id
    creation_code: CodeRef = None
    scale_x: float = 1.0
    scale_y: float = 1.0
    colour: int = 0xFFFFFFFF     # blend in the low 24 bits, alpha in the high 8
    angle: float = 0.0


@dataclass
class RoomTile:
    x: int = 0
    y: int = 0
    background: int = -1
    left: int = 0
    top: int = 0
    width: int = 16
    height: int = 16
    depth: int = 0
    id: Optional[int] = None     # None: the next free tile id
    scale_x: float = 1.0
    scale_y: float = 1.0
    colour: int = 0xFFFFFFFF


@dataclass
class LayerSprite:
    name: Optional[str] = None
    sprite: int = -1
    x: int = 0
    y: int = 0
    scale_x: float = 1.0
    scale_y: float = 1.0
    colour: int = 0xFFFFFFFF
    image_speed: float = 1.0
    image_index: float = 0.0
    angle: float = 0.0


@dataclass
class RoomLayer:
    name: Optional[str] = None
    id: int = 0
    type: int = 2
    depth_code: int = 0          # the layer's depth is 100 x (code + 1)
    x: float = 0.0
    y: float = 0.0
    hspeed: float = 0.0
    vspeed: float = 0.0
    visible: bool = True
    # background layers
    bg_visible: bool = True
    foreground: bool = False
    sprite: int = -1
    tile_h: bool = False
    tile_v: bool = False
    stretch: bool = False
    colour: int = 0xFFFFFFFF
    image_index: float = 0.0
    image_speed: float = 1.0
    # instance layers: None lists every instance the room places
    instances: Optional[List[int]] = None
    # asset layers: None writes a zero offset
    tiles: Optional[List[RoomTile]] = None
    sprites: Optional[List[LayerSprite]] = None
    # tilemap layers
    tileset: int = -1
    width: int = 0
    height: int = 0
    cells: List[int] = field(default_factory=list)


@dataclass
class Room:
    name: Optional[str]
    caption: Optional[str] = ""
    width: int = 640
    height: int = 480
    speed: int = 30
    persistent: bool = False
    colour: int = 0xC0C0C0
    show_colour: bool = True
    creation_code: CodeRef = None
    views_enabled: bool = False
    clear_window_colour: bool = False
    clear_display: bool = True
    flags: Optional[int] = None          # the 16-bit flags word as written; None: from the three switches
    version: Optional[int] = None        # entry version word; None: 2 with layers, else 0
    backgrounds: List[RoomBackground] = field(default_factory=list)
    views: List[RoomView] = field(default_factory=list)
    instances: List[RoomInstance] = field(default_factory=list)
    tiles: List[RoomTile] = field(default_factory=list)
    physics: bool = False
    gravity_x: float = 0.0
    gravity_y: float = 10.0
    pixels_to_metres: float = 0.1
    layers: Optional[List[RoomLayer]] = None


@dataclass
class Moment:
    time: int
    actions: List[CodeRef]


@dataclass
class Timeline:
    name: Optional[str]
    moments: List[Moment] = field(default_factory=list)


@dataclass
class GamePath:
    name: Optional[str]
    points: List[Tuple[float, float, float]] = field(default_factory=list)
    kind: int = 0
    closed: bool = True
    precision: int = 4


@dataclass
class Background:
    name: str
    page: Optional[int]                  # TPAG index, None for no entry
    transparent: bool = False
    smooth: bool = False
    preload: bool = True
    tileset: Optional[Tuple[int, ...]] = None   # version, tile width, height, border x, y, columns


@dataclass
class Sprite:
    name: str
    width: int
    height: int
    frames: List[Optional[int]]          # TPAG indices, None for a null frame
    masks: List[bytes]                   # packed rows, as stored
    origin: Tuple[int, int] = (0, 0)
    bbox: Tuple[int, int, int, int] = (0, 0, 0, 0)   # left, top, right, bottom
    bbox_mode: int = 0
    transparent: bool = True
    smooth: bool = False
    preload: bool = True
    precise: bool = True
    kind: Optional[int] = None           # a typed entry (frame count -1) of this kind
    typed_data: bytes = b""              # written from +72 of a typed entry


def mask_bytes(width: int, height: int, rows: List[str]) -> bytes:
    """A stored collision mask from rows of text ('#' or '1' solid, anything else empty): height rows of
    ceil(width / 8) bytes, bit 7 the leftmost pixel."""
    if len(rows) != height or any(len(r) != width for r in rows):
        raise DataFileError(f"a mask is {height} rows of {width} characters")
    out = bytearray()
    for r in rows:
        row = bytearray((width + 7) // 8)
        for x, c in enumerate(r):
            if c in "#1":
                row[x >> 3] |= 0x80 >> (x & 7)
        out += row
    return bytes(out)


def _alpha_rows(width: int, height: int, rgba: bytes) -> List[str]:
    return ["".join("#" if rgba[(y * width + x) * 4 + 3] else "." for x in range(width)) for y in range(height)]


SKELETON_SCRAMBLE_SEED = 0x5EED1E55


def skeleton_scramble(data: bytes) -> bytes:
    """The scrambling of skeleton and atlas texts in data files (docs/skeleton_texts.md): each byte XORed
    with the low byte of a running 32-bit key that starts at the seed and becomes key * 1103515245 + 12345
    after every byte. Applying it twice gives the text back."""
    key = SKELETON_SCRAMBLE_SEED
    out = bytearray(len(data))
    for i, b in enumerate(data):
        out[i] = b ^ (key & 0xFF)
        key = (key * 1103515245 + 12345) & 0xFFFFFFFF
    return bytes(out)


def skeleton_data(skeleton: str, atlas: str, page_width: int, page_height: int, page: bytes) -> bytes:
    """The data of a typed kind-2 entry from +72: the five words, then the scrambled texts and the page image."""
    s, a = skeleton_scramble(skeleton.encode("utf-8")), skeleton_scramble(atlas.encode("utf-8"))
    return struct.pack("<5I", len(s), len(a), page_width, page_height, len(page)) + s + a + bytes(page)


@dataclass
class Options:
    layout: str = "new"                  # "new" (negative first word) or "old" (one word per option)
    marker: int = -1                     # newer layout: the first word
    version: int = 2                     # newer layout: must be 2 to be read
    bits: int = 0                        # option bits (OPTION_BITS); the older layout spreads them to words
    scale: int = 100
    window_colour: int = 0xFFFFFF
    colour_depth: int = 0
    resolution: int = 0
    frequency: int = 0
    stored: Tuple[int, int] = (0, 0)     # the two stored values (newer 36 and 40, older 56 and 84)
    text: Optional[str] = None           # the stored text (newer 52, older 104)
    flag: int = 255                      # the stored flag (newer 56, older 112)
    constants: List[Tuple[str, str]] = field(default_factory=list)


def _record(cls, props: dict, what: str, **convert):
    """A dataclass from a recipe dict: unknown keys are refused, `convert` turns a key's value first."""
    if not isinstance(props, dict):
        raise DataFileError(f"{what} must be an object")
    names = {f.name for f in dataclasses.fields(cls)}
    bad = set(props) - names
    if bad:
        raise DataFileError(f"{what}: unknown keys: {', '.join(sorted(bad))}")
    args = {k: (convert[k](v) if k in convert else v) for k, v in props.items()}
    try:
        return cls(**args)
    except TypeError as e:
        raise DataFileError(f"{what}: {e}") from None


class _Body:
    """A chunk body laid out in order; pointer fields name a record key and are filled with its file offset
    once the body is complete."""

    def __init__(self, base: int):
        self.buf = bytearray()
        self.base = base                 # file offset of the body (0 in the sizing pass)
        self.marks: Dict[str, int] = {}
        self.fix: List[Tuple[int, str]] = []

    def u32(self, *values: int) -> None:
        for v in values:
            self.buf += struct.pack("<I", int(v) & 0xFFFFFFFF)

    def f32(self, *values: float) -> None:
        for v in values:
            self.buf += struct.pack("<f", float(v))

    def ptr(self, key: Optional[str]) -> None:
        """An offset of a record marked under `key`, 0 for None."""
        if key is not None:
            self.fix.append((len(self.buf), key))
        self.u32(0)

    def mark(self, key: str) -> None:
        self.marks[key] = len(self.buf)

    def finish(self, tag: str) -> Tuple[bytes, dict]:
        for pos, key in self.fix:
            struct.pack_into("<I", self.buf, pos, self.base + self.marks[key])
        rel = {("body", tag): 0}
        rel.update({("rec", k): v for k, v in self.marks.items()})
        return bytes(self.buf), rel


class DataFile:
    def __init__(self, bytecode_version: int = 16, *, name: str = "Game", config: str = "Default",
                 display_name: Optional[str] = None, project_name: Optional[str] = None,
                 game_id: int = 0, flags: int = 0, width: int = 640, height: int = 480,
                 debugger_port: int = 6502, room_order: Optional[Tuple[int, ...]] = None,
                 debug_disabled: int = 0, last_instance_id: Optional[int] = None,
                 last_tile_id: Optional[int] = None, layer_marker: Optional[int] = None,
                 function_flags: int = 0, steam_app_id: int = 0, guid: bytes = bytes(16), info64: int = 0,
                 vari_counts: Optional[Tuple[int, int, int]] = None,
                 chunk_order: Optional[List[str]] = None, header_tag: str = "GEN8"):
        if not 0 <= bytecode_version <= 255:
            raise DataFileError(f"bytecode version {bytecode_version} does not fit in a byte")
        if len(guid) != 16:
            raise DataFileError("the game GUID is 16 bytes")
        self.version = bytecode_version
        self.newer = bytecode_version >= NEWER_LAYOUT_VERSION
        self.header = dict(name=name, config=config, display_name=display_name if display_name is not None
                           else name, project_name=project_name if project_name is not None else name,
                           game_id=game_id, flags=flags, width=width, height=height,
                           debugger_port=debugger_port,
                           room_order=None if room_order is None else list(room_order),
                           debug_disabled=debug_disabled, last_instance_id=last_instance_id,
                           last_tile_id=last_tile_id, layer_marker=layer_marker, function_flags=function_flags,
                           steam_app_id=steam_app_id, guid=bytes(guid), info64=info64)
        self.vari_counts = vari_counts
        if header_tag not in HEADER_TAGS:
            raise DataFileError(f"the general header is one of {', '.join(HEADER_TAGS)}, not {header_tag!r}")
        self.header_tag = header_tag
        self.chunk_order = list(chunk_order) if chunk_order else list(DEFAULT_CHUNK_ORDER)
        if header_tag != "GEN8" and not chunk_order:
            self.chunk_order[0] = header_tag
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
        self._objects: List[Optional[GameObject]] = []
        self._rooms: List[Optional[Room]] = []
        self._timelines: List[Optional[Timeline]] = []
        self._sprites: List[Optional[Sprite]] = []
        self._backgrounds: List[Optional[Background]] = []
        self._options: Optional[Options] = None
        self._ids_used: Dict[str, List[int]] = {}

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

    # -- game content --------------------------------------------------------------------------------------

    def add_sprite(self, name: Optional[str], width: int = 1, height: int = 1, *,
                   frames: Optional[List[Union[None, int, bytes]]] = None, masks: Union[str, List] = "none",
                   origin: Tuple[int, int] = (0, 0), bbox: Optional[Tuple[int, int, int, int]] = None,
                   bbox_mode: int = 0, transparent: bool = True, smooth: bool = False, preload: bool = True,
                   precise: bool = True, kind: Optional[int] = None, typed_data: bytes = b"") -> int:
        """A SPRT entry (the next sprite index); name None leaves the index empty. A frame is RGBA bytes
        (width x height x 4; the sprite's pixel frames go side by side on one new TXTR page, one TPAG entry
        each), a TPAG index, or None (a null frame). masks: "none", "one" (every frame's solid pixels in one
        mask), "frames" (one per frame from its alpha) or a list of masks, each rows of text
        (mask_bytes) or stored bytes. bbox is (left, top, right, bottom); by default the full frame. A
        typed entry (kind given) writes frame count -1, the kind, and typed_data from +72 (skeleton_data
        for kind 2). Returns the sprite index."""
        index = len(self._sprites)
        if name is None:
            self._sprites.append(None)
            return index
        if width < 0 or height < 0:
            raise DataFileError(f"sprite {name!r}: the size is not negative")
        frames = list(frames or [])
        pixels = [f for f in frames if isinstance(f, (bytes, bytearray))]
        for f in pixels:
            if len(f) != width * height * 4:
                raise DataFileError(f"sprite {name!r}: a pixel frame is width x height x 4 bytes")
        tpag: List[Optional[int]] = []
        if pixels:
            strip = bytearray()
            for y in range(height):
                for f in pixels:
                    strip += f[y * width * 4:(y + 1) * width * 4]
            page = self.add_texture(png_bytes(width * len(pixels), height, bytes(strip)))
        column = 0
        for f in frames:
            if isinstance(f, (bytes, bytearray)):
                tpag.append(self.add_tpage((column * width, 0, width, height), (0, 0, width, height),
                                           (width, height), page))
                column += 1
            elif f is None or isinstance(f, int):
                if f is not None and not 0 <= f < len(self._tpages):
                    raise DataFileError(f"sprite {name!r}: no TPAG entry {f}")
                tpag.append(f)
            else:
                raise DataFileError(f"sprite {name!r}: a frame is pixels, a TPAG index or None")
        if isinstance(masks, str):
            if masks in ("one", "frames") and len(pixels) != len(frames):
                raise DataFileError(f"sprite {name!r}: masks from pixels need every frame as pixels")
            rows = [_alpha_rows(width, height, bytes(f)) for f in pixels]
            if masks == "none":
                packed = []
            elif masks == "frames":
                packed = [mask_bytes(width, height, r) for r in rows]
            elif masks == "one":
                union = ["".join("#" if any(r[y][x] == "#" for r in rows) else "." for x in range(width))
                         for y in range(height)]
                packed = [mask_bytes(width, height, union)] if rows else []
            else:
                raise DataFileError(f"sprite {name!r}: masks is none, one, frames or a list")
        else:
            packed = [bytes(m) if isinstance(m, (bytes, bytearray)) else mask_bytes(width, height, m) for m in masks]
        self.intern(name)
        self._sprites.append(Sprite(name, width, height, tpag, packed, tuple(origin),
                                    tuple(bbox) if bbox is not None else (0, 0, width - 1, height - 1), bbox_mode,
                                    transparent, smooth, preload, precise, kind, bytes(typed_data)))
        return index

    def add_font(self, name: Optional[str], face: str = "Arial", size: int = 12, *, bold: bool = False,
                 italic: bool = False, first: int = 32, last: int = 127, charset: int = 0, antialias: int = 1,
                 tpag: Optional[int] = None, scale: Tuple[float, float] = (1.0, 1.0),
                 glyphs: Optional[List[Tuple[int, int, int, int, int, int, int]]] = None,
                 code_table: Optional[List[int]] = None) -> int:
        """A FONT entry (the next font index); name None leaves the index empty. tpag names the TPAG
        entry of its glyph image (None: none); each glyph is (code, x, y, width, height, shift, offset),
        int16 each (the code stored as its 16 bits). code_table sets the chunk's 256 codes (default 0..255)."""
        fonts = self.__dict__.setdefault("_fonts", [])
        index = len(fonts)
        if code_table is not None:
            if len(code_table) != 256 or not all(0 <= c <= 0xFFFF for c in code_table):
                raise DataFileError("the font code table is 256 u16 codes")
            self.__dict__["_font_codes"] = list(code_table)
        if name is None:
            fonts.append(None)
            return index
        if tpag is not None and not 0 <= tpag < len(self._tpages):
            raise DataFileError(f"font {name!r}: no TPAG entry {tpag}")
        rows = []
        for g in glyphs or []:
            if len(g) != 7:
                raise DataFileError(f"font {name!r}: a glyph is (code, x, y, width, height, shift, offset)")
            code = g[0] & 0xFFFF
            rest = tuple(g[1:])
            if not all(-0x8000 <= v <= 0x7FFF for v in rest):
                raise DataFileError(f"font {name!r}: glyph fields are int16")
            rows.append((code,) + rest)
        self.intern(name)
        self.intern(face)
        fonts.append((name, face, size, bold, italic, first, last, charset, antialias, tpag, tuple(scale), rows))
        return index

    def add_shader(self, name: Optional[str], vertex: Optional[str] = None, fragment: Optional[str] = None, *,
                   kind: int = 2, sources: Optional[Dict[int, str]] = None, attributes: Tuple[str, ...] = (),
                   extension: Optional[int] = None) -> int:
        """A SHDR record: sources 5 (vertex) and 6 (fragment) as given, the other six from `sources`
        (1-8), the attribute names, and an extension block of that version when given. None adds an
        empty entry (offset 0), which takes no shader index."""
        shaders = self.__dict__.setdefault("_shaders", [])
        if name is None:
            shaders.append(None)
            return len(shaders) - 1
        texts = dict(sources or {})
        if vertex is not None:
            texts[5] = vertex
        if fragment is not None:
            texts[6] = fragment
        if any(k not in range(1, 9) for k in texts):
            raise DataFileError("shader sources are numbered 1 to 8")
        shaders.append((name, kind, texts, tuple(attributes), extension))
        return len(shaders) - 1

    def add_background(self, name: Optional[str], width: int = 1, height: int = 1, *,
                       image: Union[None, int, bytes] = None, transparent: bool = False, smooth: bool = False,
                       preload: bool = True, tileset: Optional[Tuple[int, int, int, int, int, int]] = None) -> int:
        """A BGND entry (the next background index); name None leaves the index empty. image is RGBA bytes
        (width x height x 4, put on a new TXTR page with one TPAG entry), a TPAG index, or None (no page
        entry). tileset is (version, tile width, tile height, border x, border y, columns): the words from
        +20 are written when it is given or the header marks a newer file (layer marker 2 or more); the
        reader decides whether it reads them. Returns the background index."""
        index = len(self._backgrounds)
        if name is None:
            self._backgrounds.append(None)
            return index
        if isinstance(image, (bytes, bytearray)):
            if width < 1 or height < 1 or len(image) != width * height * 4:
                raise DataFileError(f"background {name!r}: the image is width x height x 4 bytes")
            page = self.add_texture(png_bytes(width, height, bytes(image)))
            image = self.add_tpage((0, 0, width, height), (0, 0, width, height), (width, height), page)
        elif image is not None and not (isinstance(image, int) and 0 <= image < len(self._tpages)):
            raise DataFileError(f"background {name!r}: no TPAG entry {image!r}")
        if tileset is not None and len(tileset) != 6:
            raise DataFileError(f"background {name!r}: a tile set is six words")
        self.intern(name)
        self._backgrounds.append(Background(name, image, transparent, smooth, preload,
                                            tuple(tileset) if tileset is not None else None))
        return index

    def _code_ref(self, ref, auto_name: str) -> CodeRef:
        """A code reference of a recipe: a name, a CODE index, None, or {"asm", "locals", "args", "name"}
        (a new code, named auto_name unless it says otherwise)."""
        if isinstance(ref, dict):
            bad = set(ref) - {"asm", "locals", "args", "name"}
            if bad or "asm" not in ref:
                raise DataFileError(f"{auto_name}: inline code takes asm, locals, args and name")
            asm = ref["asm"]
            if isinstance(asm, list):
                asm = "\n".join(asm)
            name = ref.get("name") or auto_name
            unique, n = name, 2
            while unique in self._code_by_name:
                unique, n = f"{name}_{n}", n + 1
            return self.add_code(unique, asm, locals=tuple(ref.get("locals", ())), args=ref.get("args", 0))
        if ref is None or isinstance(ref, (int, str)) and not isinstance(ref, bool):
            return ref
        raise DataFileError(f"{auto_name}: a code is a name, an index, null or an object with asm")

    def _actions(self, props: dict, auto_name: str, what: str) -> List[CodeRef]:
        """The action list of an event or a moment: "actions" (a list of code references), "asm" (inline
        code) or "code" (one reference)."""
        given = [k for k in ("actions", "asm", "code") if k in props]
        if len(given) != 1:
            raise DataFileError(f"{what} needs exactly one of code, asm or actions")
        if "actions" in props:
            return [self._code_ref(a, auto_name) for a in props["actions"]]
        if "asm" in props:
            inline = {k: props[k] for k in ("asm", "locals", "args", "code_name") if k in props}
            if "code_name" in inline:
                inline["name"] = inline.pop("code_name")
            return [self._code_ref(inline, auto_name)]
        return [self._code_ref(props["code"], auto_name)]

    def _code_index(self, ref: CodeRef, what: str) -> int:
        if ref is None:
            return -1
        if isinstance(ref, str):
            if ref not in self._code_by_name:
                raise DataFileError(f"{what}: no code named {ref!r}")
            return self._code_by_name[ref].index
        return ref

    def _object_index(self, ref: ObjectRef, what: str) -> int:
        if isinstance(ref, str):
            for i, o in enumerate(self._objects):
                if o is not None and o.name == ref:
                    return i
            raise DataFileError(f"{what}: no object named {ref!r}")
        return ref

    def _room_index(self, ref: Union[int, str], what: str) -> int:
        if isinstance(ref, str):
            for i, r in enumerate(self._rooms):
                if r is not None and r.name == ref:
                    return i
            raise DataFileError(f"{what}: no room named {ref!r}")
        return ref

    def add_object(self, name: Optional[str], **props) -> int:
        """An OBJT entry (the next object index); name None leaves the index empty. Keys as GameObject, with
        "physics" a dict of Physics keys and "events" a list of {kind, number, code | asm | actions}: kind a
        number or one of EVENT_KINDS, code a name, a CODE index or null, asm inline code (with locals, args,
        code_name), actions a list of codes (the runtime runs the first). Returns the object index."""
        index = len(self._objects)
        if name is None and not props:
            self._objects.append(None)
            return index
        props = dict(props)
        events = props.pop("events", [])
        physics = props.pop("physics", {})
        what = f"object {name!r}"
        obj = _record(GameObject, dict(props, name=name), what)
        obj.physics = _record(Physics, physics, f"{what} physics",
                              points=lambda ps: [tuple(p) for p in ps])
        for e in events:
            if not isinstance(e, dict):
                raise DataFileError(f"{what}: an event must be an object")
            bad = set(e) - {"kind", "number", "code", "asm", "locals", "args", "code_name", "actions"}
            if bad:
                raise DataFileError(f"{what}: unknown event keys: {', '.join(sorted(bad))}")
            kind = e.get("kind")
            kind = EVENT_KINDS.get(kind, kind) if isinstance(kind, str) else kind
            if not isinstance(kind, int) or not 0 <= kind < obj.kinds:
                raise DataFileError(f"{what}: event kind {e.get('kind')!r} is not one of the {obj.kinds} kinds")
            number = e.get("number", 0)
            if isinstance(number, str) and kind in EVENT_NUMBERS:
                if number not in EVENT_NUMBERS[kind]:
                    raise DataFileError(f"{what}: no event number named {number!r} "
                                        f"(known: {', '.join(EVENT_NUMBERS[kind])})")
                number = EVENT_NUMBERS[kind][number]
            elif isinstance(number, str) and kind != 4:
                raise DataFileError(f"{what}: event number {number!r} is not a number")
            kind_name = KIND_NAMES[kind] if kind < len(KIND_NAMES) else f"Kind{kind}"
            auto = f"csl_Object_{name}_{kind_name}_{number}"
            obj.events.append(Event(kind, number, self._actions(e, auto, f"{what} event {kind_name} {number}")))
        if name is not None:
            self.intern(name)
        self._objects.append(obj)
        return index

    def add_room(self, name: Optional[str], **props) -> int:
        """A ROOM entry (the next room index); name None leaves the index empty. Keys as Room; backgrounds,
        views, instances, tiles and layers are lists of dicts with the keys of RoomBackground, RoomView,
        RoomInstance, RoomTile and RoomLayer (layer "type" a number or one of LAYER_TYPES; asset layers'
        "tiles" and "sprites" lists of RoomTile and LayerSprite keys). Codes as in add_object."""
        index = len(self._rooms)
        if name is None and not props:
            self._rooms.append(None)
            return index
        what = f"room {name!r}"
        props = dict(props)
        lists = {k: props.pop(k) for k in ("backgrounds", "views", "instances", "tiles", "layers") if k in props}
        room = _record(Room, dict(props, name=name), what)
        room.creation_code = self._code_ref(room.creation_code, f"csl_Room_{name}_Create")
        room.backgrounds = [_record(RoomBackground, b, f"{what} background") for b in lists.get("backgrounds", [])]
        room.views = [_record(RoomView, v, f"{what} view") for v in lists.get("views", [])]
        for i, spec_i in enumerate(lists.get("instances", [])):
            inst = _record(RoomInstance, spec_i, f"{what} instance {i}")
            inst.creation_code = self._code_ref(inst.creation_code, f"csl_RoomCC_{name}_{i}_Create")
            inst.id = self._take_id("instance", inst.id)
            room.instances.append(inst)
        room.tiles = [self._tile(t, f"{what} tile") for t in lists.get("tiles", [])]
        if "layers" in lists:
            room.layers = [self._layer(l, f"{what} layer") for l in lists["layers"]]
        for text in (name, room.caption):
            if text is not None:
                self.intern(text)
        self._rooms.append(room)
        return index

    def _take_id(self, kind: str, given: Optional[int]) -> int:
        """The next instance or tile id, or the given one (later automatic ids follow it)."""
        attr = "_next_" + kind + "_id"
        if given is None:
            given = getattr(self, attr, 100001 if kind == "instance" else 10000001)
        setattr(self, attr, max(getattr(self, attr, 0), given + 1))
        self._ids_used.setdefault(kind, []).append(given)
        return given

    def _tile(self, props: dict, what: str) -> RoomTile:
        tile = _record(RoomTile, props, what)
        tile.id = self._take_id("tile", tile.id)
        return tile

    def _layer(self, props: dict, what: str) -> RoomLayer:
        layer = _record(RoomLayer, props, what,
                        type=lambda t: LAYER_TYPES.get(t, t) if isinstance(t, str) else t,
                        tiles=lambda ts: None if ts is None else [self._tile(t, f"{what} tile") for t in ts],
                        sprites=lambda ss: None if ss is None else [_record(LayerSprite, s, f"{what} sprite")
                                                                   for s in ss])
        if not isinstance(layer.type, int):
            raise DataFileError(f"{what}: type {layer.type!r} is not a number or one of {', '.join(LAYER_TYPES)}")
        if layer.type == 4 and len(layer.cells) != layer.width * layer.height:
            raise DataFileError(f"{what}: a tilemap of {layer.width} x {layer.height} needs that many cells")
        for text in [layer.name] + [s.name for s in layer.sprites or ()]:
            if text is not None:
                self.intern(text)
        return layer

    def add_timeline(self, name: Optional[str], moments: Optional[List[dict]] = None) -> int:
        """A TMLN entry (the next timeline index); name None and no moments leaves the index empty. Moments
        are {time, code | asm | actions}, written in the order given. Returns the timeline index."""
        index = len(self._timelines)
        if name is None and moments is None:
            self._timelines.append(None)
            return index
        tl = Timeline(name)
        for m in moments or []:
            if not isinstance(m, dict) or "time" not in m:
                raise DataFileError(f"timeline {name!r}: a moment is an object with a time")
            bad = set(m) - {"time", "code", "asm", "locals", "args", "code_name", "actions"}
            if bad:
                raise DataFileError(f"timeline {name!r}: unknown moment keys: {', '.join(sorted(bad))}")
            tl.moments.append(Moment(m["time"], self._actions(m, f"csl_Timeline_{name}_{m['time']}",
                                                              f"timeline {name!r} moment {m['time']}")))
        if name is not None:
            self.intern(name)
        self._timelines.append(tl)
        return index

    def add_path(self, name: Optional[str], points: Optional[List] = None, *, kind: int = 0, closed: bool = True,
                 precision: int = 4) -> int:
        """A PATH entry (the next path index) of (x, y, speed) points; name None and no points leaves the index
        empty. Returns the path index."""
        paths = self.__dict__.setdefault("_paths", [])
        index = len(paths)
        if name is None and points is None:
            paths.append(None)
            return index
        pts = []
        for p in points or []:
            if len(p) != 3:
                raise DataFileError(f"path {name!r}: a point is [x, y, speed]")
            pts.append(tuple(float(v) for v in p))
        if name is not None:
            self.intern(name)
        paths.append(GamePath(name, pts, kind, closed, precision))
        return index

    def add_extension(self, package: Optional[dict]) -> int:
        """An extension package (the next EXTN slot; None leaves the slot empty). Keys: name, further (two
        texts), files (each None for an empty file slot, or name, kind (default 1), init, final and
        functions: each name, external (default the name), id, convention (default 12), returns (1 string,
        2 real; default 2), args (the argument types, 1 string and 2 real) and argc (the count written,
        default the length of args)). Returns the slot index."""
        packages = self.__dict__.setdefault("_extensions", [])
        if package is None:
            packages.append(None)
            return len(packages) - 1
        if not isinstance(package, dict):
            raise DataFileError("an extension package is a JSON object or null")
        bad = set(package) - {"name", "further", "files"}
        if bad:
            raise DataFileError(f"extension package: unknown keys: {', '.join(sorted(bad))}")
        further = list(package.get("further", [None, None]))
        if len(further) != 2:
            raise DataFileError("extension package: further is a list of two texts")
        files = []
        for f in package.get("files", []):
            if f is None:
                files.append(None)
                continue
            bad = set(f) - {"name", "kind", "init", "final", "functions"}
            if bad:
                raise DataFileError(f"extension file: unknown keys: {', '.join(sorted(bad))}")
            functions = []
            for fn in f.get("functions", []):
                bad = set(fn) - {"name", "external", "id", "convention", "returns", "args", "argc"}
                if bad:
                    raise DataFileError(f"extension function: unknown keys: {', '.join(sorted(bad))}")
                args = [int(a) for a in fn.get("args", [])]
                functions.append({"name": fn.get("name"), "external": fn.get("external", fn.get("name")),
                                  "id": int(fn.get("id", 0)), "convention": int(fn.get("convention", 12)),
                                  "returns": int(fn.get("returns", 2)), "args": args,
                                  "argc": int(fn.get("argc", len(args)))})
            files.append({"name": f.get("name"), "kind": int(f.get("kind", 1)), "init": f.get("init"),
                          "final": f.get("final"), "functions": functions})
        entry = {"name": package.get("name"), "further": further, "files": files}
        for text in [entry["name"], *further] + [t for f in files if f for t in (f["name"], f["init"], f["final"])] \
                + [t for f in files if f for fn in f["functions"] for t in (fn["name"], fn["external"])]:
            if text is not None:
                self.intern(text)
        packages.append(entry)
        return len(packages) - 1

    def add_sound(self, name: Optional[str], *, flags: int = 0, type: Optional[str] = ".wav",
                  file: Optional[str] = None, effects: int = 0, volume: float = 1.0, pitch: float = 0.0,
                  group: int = 0, audio: int = 0) -> int:
        """A sound (the next SOND slot; a None name leaves the slot empty). `file` defaults to the name plus
        the type; `audio` is the index of its AUDO entry, `group` its audio group. Returns the slot index."""
        sounds = self.__dict__.setdefault("_sounds", [])
        if name is None:
            sounds.append(None)
            return len(sounds) - 1
        if file is None:
            file = name + (type or "")
        entry = {"name": name, "flags": int(flags), "type": type, "file": file, "effects": int(effects),
                 "volume": float(volume), "pitch": float(pitch), "group": int(group), "audio": int(audio)}
        for text in (name, type, file):
            if text is not None:
                self.intern(text)
        sounds.append(entry)
        return len(sounds) - 1

    def add_audio(self, data: Optional[bytes]) -> int:
        """An AUDO entry holding `data` (a whole WAV or Ogg file image); None leaves the slot empty."""
        entries = self.__dict__.setdefault("_audio", [])
        entries.append(None if data is None else bytes(data))
        return len(entries) - 1

    def add_audio_group(self, name: Optional[str]) -> int:
        """An AGRP entry named `name`; None leaves the slot empty. Group 0 is the default group."""
        groups = self.__dict__.setdefault("_audio_groups", [])
        groups.append(name)
        if name is not None:
            self.intern(name)
        return len(groups) - 1

    def set_options(self, **props) -> None:
        """The OPTN chunk, keys as Options; "flags" is a list of OPTION_BITS names OR'd into the bits, and
        "constants" a list of [name, value] or a dict."""
        props = dict(props)
        names = props.pop("flags", [])
        consts = props.pop("constants", [])
        if isinstance(consts, dict):
            consts = list(consts.items())
        opts = _record(Options, props, "options", stored=tuple)
        for n in names:
            if n not in OPTION_BITS:
                raise DataFileError(f"options: unknown flag {n!r} (known: {', '.join(OPTION_BITS)})")
            opts.bits |= OPTION_BITS[n]
        if opts.layout not in ("new", "old"):
            raise DataFileError("options: layout is \"new\" or \"old\"")
        if opts.layout == "new" and opts.marker >= 0:
            raise DataFileError("options: the newer layout's first word is negative")
        if len(opts.stored) != 2:
            raise DataFileError("options: stored holds two values")
        for pair in consts:
            if len(pair) != 2 or not all(isinstance(t, str) for t in pair):
                raise DataFileError("options: a constant is a pair of texts, name and value")
            opts.constants.append(tuple(pair))
            self.intern(pair[0])
            self.intern(pair[1])
        if opts.text is not None:
            self.intern(opts.text)
        self._options = opts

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
        self._h = self._resolved_header()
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
        # Game content goes where the loader's dispatch order expects it: the options right after the
        # header, timelines, objects and rooms after the scripts (before the code when there are none).
        if self._options is not None and "OPTN" not in tags:
            tags.insert(tags.index(self.header_tag) + 1 if self.header_tag in tags else 0, "OPTN")
        for tag, present in (("TMLN", self._timelines), ("OBJT", self._objects), ("ROOM", self._rooms)):
            if present and tag not in tags:
                if "SCPT" in tags:
                    pos = tags.index("SCPT") + 1
                    while pos < len(tags) and tags[pos] in ("TMLN", "OBJT", "ROOM"):
                        pos += 1
                else:
                    pos = tags.index("CODE") if "CODE" in tags else len(tags)
                tags.insert(pos, tag)
        # Extension packages follow the header and options: the code loader resolves their function names.
        if self.__dict__.get("_extensions") and "EXTN" not in tags:
            pos = 0
            for tag in (self.header_tag, "OPTN"):
                if tag in tags:
                    pos = tags.index(tag) + 1
            tags.insert(pos, "EXTN")
        if self.__dict__.get("_paths") and "PATH" not in tags:
            tags.insert(tags.index("SCPT") if "SCPT" in tags else len(tags), "PATH")
        # Sprites go before the page entries their frames name, as in the loader's dispatch order.
        if self._sprites and "SPRT" not in tags:
            tags.insert(tags.index("TPAG") if "TPAG" in tags else len(tags), "SPRT")
        if self.__dict__.get("_fonts") and "FONT" not in tags:
            tags.insert(tags.index("TPAG") if "TPAG" in tags else len(tags), "FONT")
        if self.__dict__.get("_shaders") and "SHDR" not in tags:
            tags.append("SHDR")
        if self._backgrounds and "BGND" not in tags:
            if "SPRT" in tags:
                pos = tags.index("SPRT") + 1
            else:
                pos = tags.index("TPAG") if "TPAG" in tags else len(tags)
            tags.insert(pos, "BGND")
        # The sound chunks come last: the audio data is read over the sound list, the groups before it.
        for tag, key in (("SOND", "_sounds"), ("AGRP", "_audio_groups"), ("AUDO", "_audio")):
            if self.__dict__.get(key) and tag not in tags:
                tags.append(tag)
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
                builder = getattr(self, "_chunk_" + ("GEN8" if tag in HEADER_TAGS else tag), None)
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
            elif key[0] == "rec":
                layout.records[key[1]] = value
        return image, layout, marks

    def _text(self, at, text: Optional[str]) -> int:
        """Offset of a text inside STRG (4 bytes past its entry), 0 for none."""
        if text is None:
            return 0
        entry = at(("string", self._string_index[text]))
        return entry + 4 if entry else 0

    # -- chunks --------------------------------------------------------------------------------------------

    def _chunk_GEN8(self, at):
        h = self._h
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

    def _resolved_header(self) -> dict:
        """The header with the fields that follow the content filled in: the room order (every room, in
        index order), the last instance and tile ids (the highest placed), the layer marker (2 when a room
        has layers)."""
        h = dict(self.header)
        if h["room_order"] is None:
            h["room_order"] = [i for i, r in enumerate(self._rooms) if r is not None]
        h["room_order"] = [self._room_index(r, "room order") for r in h["room_order"]]
        if h["last_instance_id"] is None:
            h["last_instance_id"] = max(self._ids_used.get("instance", []) + [100000])
        if h["last_tile_id"] is None:
            h["last_tile_id"] = max(self._ids_used.get("tile", []) + [10000000])
        if h["layer_marker"] is None:
            h["layer_marker"] = 2 if any(r is not None and r.layers is not None for r in self._rooms) else 0
        return h

    @staticmethod
    def _actions_body(w: _Body, key: str, actions: List[int]) -> None:
        """An action list (count, offsets) at `key`, its records after it."""
        w.mark(key)
        w.u32(len(actions))
        for a in range(len(actions)):
            w.ptr(f"{key}:action:{a}")
        for a, code in enumerate(actions):
            w.mark(f"{key}:action:{a}")
            w.buf += bytes(32)
            w.u32(code)

    def _chunk_OBJT(self, at):
        w = _Body(at(("body", "OBJT")))
        w.u32(len(self._objects))
        for i, o in enumerate(self._objects):
            w.ptr(None if o is None else f"objt:{i}")
        for i, o in enumerate(self._objects):
            if o is None:
                continue
            what = f"object {o.name!r}"
            key = f"objt:{i}"
            w.mark(key)
            w.u32(self._text(at, o.name) if o.name else 0, o.sprite, o.visible, o.solid, o.depth, o.persistent,
                  self._object_index(o.parent, what), o.mask)
            if self.version >= 6:
                p = o.physics
                w.mark(key + ":physics")
                w.u32(p.uses, p.sensor, p.shape)
                w.f32(p.density, p.restitution)
                w.u32(p.group)
                w.f32(p.linear_damping, p.angular_damping)
                w.u32(len(p.points) if p.point_count is None else p.point_count)
                if self.version >= 9:
                    w.f32(p.friction)
                    w.u32(p.awake, p.kinematic)
                for x, y in p.points:
                    w.f32(x, y)
            w.mark(key + ":events")
            w.u32(o.kinds)
            for k in range(o.kinds):
                w.ptr(f"{key}:kind:{k}")
            for k in range(o.kinds):
                events = [e for e in o.events if e.kind == k]
                w.mark(f"{key}:kind:{k}")
                w.u32(len(events))
                for j in range(len(events)):
                    w.ptr(f"{key}:event:{k}:{j}")
                for j, e in enumerate(events):
                    ev = f"{key}:event:{k}:{j}"
                    w.mark(ev)
                    number = self._object_index(e.number, what) if k == 4 else e.number
                    if not isinstance(number, int):
                        raise DataFileError(f"{what}: event number {number!r} is not a number")
                    w.u32(number, len(e.actions))
                    for a in range(len(e.actions)):
                        w.ptr(f"{ev}:action:{a}")
                    for a, code in enumerate(e.actions):
                        w.mark(f"{ev}:action:{a}")
                        w.buf += bytes(32)
                        w.u32(self._code_index(code, what))
        return w.finish("OBJT")

    @staticmethod
    def _tile_record(w: _Body, t: RoomTile) -> None:
        w.u32(t.x, t.y, t.background, t.left, t.top, t.width, t.height, t.depth, t.id)
        w.f32(t.scale_x, t.scale_y)
        w.u32(t.colour)

    @staticmethod
    def _slots(w: _Body, key: str, items: list) -> None:
        """A chunk's list of slots at `key`: the count, then the offsets of records `key:i` (0 for an empty slot)."""
        w.mark(key)
        w.u32(len(items))
        for i, item in enumerate(items):
            w.ptr(None if item is None else f"{key}:{i}")

    @staticmethod
    def _list(w: _Body, key: str, count: int) -> None:
        """A pointer list at `key`: the count, then the offsets of records `key:0`, `key:1`, ..."""
        w.mark(key)
        w.u32(count)
        for i in range(count):
            w.ptr(f"{key}:{i}")

    def _chunk_ROOM(self, at):
        w = _Body(at(("body", "ROOM")))
        w.u32(len(self._rooms))
        for i, r in enumerate(self._rooms):
            w.ptr(None if r is None else f"room:{i}")
        for i, r in enumerate(self._rooms):
            if r is None:
                continue
            what = f"room {r.name!r}"
            key = f"room:{i}"
            flags = r.flags if r.flags is not None else (
                int(r.views_enabled) | int(r.clear_window_colour) << 1 | int(not r.clear_display) << 2)
            version = r.version if r.version is not None else (2 if r.layers is not None else 0)
            w.mark(key)
            w.u32(self._text(at, r.name), self._text(at, r.caption), r.width, r.height, r.speed, r.persistent,
                  r.colour, r.show_colour, self._code_index(r.creation_code, what))
            w.buf += struct.pack("<Hh", flags & 0xFFFF, version)
            w.ptr(key + ":backgrounds")
            w.ptr(key + ":views")
            w.ptr(key + ":instances")
            w.ptr(key + ":tiles")
            w.u32(r.physics, 0, 0, 0, 0)
            w.f32(r.gravity_x, r.gravity_y, r.pixels_to_metres)
            w.ptr(key + ":layers" if r.layers is not None else None)
            self._list(w, key + ":backgrounds", len(r.backgrounds))
            for j, b in enumerate(r.backgrounds):
                w.mark(f"{key}:backgrounds:{j}")
                w.u32(b.visible, b.foreground, b.index, b.x, b.y, b.tile_h, b.tile_v, b.hspeed, b.vspeed, b.stretch)
            self._list(w, key + ":views", len(r.views))
            for j, v in enumerate(r.views):
                w.mark(f"{key}:views:{j}")
                w.u32(v.visible, v.x, v.y, v.width, v.height, v.port_x, v.port_y, v.port_width, v.port_height,
                      v.hborder, v.vborder, v.hspeed, v.vspeed, self._object_index(v.object, what))
            self._list(w, key + ":instances", len(r.instances))
            for j, n in enumerate(r.instances):
                w.mark(f"{key}:instances:{j}")
                w.u32(n.x, n.y, self._object_index(n.object, what), n.id,
                      self._code_index(n.creation_code, what))
                w.f32(n.scale_x, n.scale_y)
                w.u32(n.colour)
                w.f32(n.angle)
            self._list(w, key + ":tiles", len(r.tiles))
            for j, t in enumerate(r.tiles):
                w.mark(f"{key}:tiles:{j}")
                self._tile_record(w, t)
            if r.layers is not None:
                self._list(w, key + ":layers", len(r.layers))
                for j, layer in enumerate(r.layers):
                    self._layer_record(at, w, f"{key}:layers:{j}", layer, r)
        return w.finish("ROOM")

    def _layer_record(self, at, w: _Body, key: str, y: RoomLayer, room: Room) -> None:
        w.mark(key)
        w.u32(self._text(at, y.name) if y.name is not None else 0, y.id, y.type, y.depth_code)
        w.f32(y.x, y.y, y.hspeed, y.vspeed)
        w.u32(y.visible)
        if y.type == 1:
            w.u32(y.bg_visible, y.foreground, y.sprite, y.tile_h, y.tile_v, y.stretch, y.colour)
            w.f32(y.image_index, y.image_speed)
        elif y.type == 2:
            ids = y.instances if y.instances is not None else [n.id for n in room.instances]
            w.u32(len(ids), *ids)
        elif y.type == 3:
            w.ptr(key + ":tiles" if y.tiles is not None else None)
            w.ptr(key + ":sprites" if y.sprites is not None else None)
            if y.tiles is not None:
                self._list(w, key + ":tiles", len(y.tiles))
                for j, t in enumerate(y.tiles):
                    w.mark(f"{key}:tiles:{j}")
                    self._tile_record(w, t)
            if y.sprites is not None:
                self._list(w, key + ":sprites", len(y.sprites))
                for j, s in enumerate(y.sprites):
                    w.mark(f"{key}:sprites:{j}")
                    w.u32(self._text(at, s.name) if s.name is not None else 0, s.sprite, s.x, s.y)
                    w.f32(s.scale_x, s.scale_y)
                    w.u32(s.colour)
                    w.f32(s.image_speed, s.image_index, s.angle)
        elif y.type == 4:
            w.u32(y.tileset, y.width, y.height, *y.cells)

    def _chunk_TMLN(self, at):
        w = _Body(at(("body", "TMLN")))
        w.u32(len(self._timelines))
        for i, t in enumerate(self._timelines):
            w.ptr(None if t is None else f"tmln:{i}")
        for i, t in enumerate(self._timelines):
            if t is None:
                continue
            key = f"tmln:{i}"
            w.mark(key)
            w.u32(self._text(at, t.name) if t.name else 0, len(t.moments))
            for j, m in enumerate(t.moments):
                w.u32(m.time)
                w.ptr(f"{key}:moment:{j}")
            for j, m in enumerate(t.moments):
                self._actions_body(w, f"{key}:moment:{j}",
                                   [self._code_index(c, f"timeline {t.name!r}") for c in m.actions])
        return w.finish("TMLN")

    def _chunk_EXTN(self, at):
        """The EXTN chunk: a count and the package offsets (0 for an empty slot); each package: name, two
        further texts, file count and file offsets; each file: name, final, init, kind, function count
        and function offsets; each function: name, id, convention, result type, external name, argument
        count and the types. Records "extn" (the body), "extn:i", "extn:i:file:j", "extn:i:file:j:fn:k"."""
        packages = self.__dict__.get("_extensions", [])
        w = _Body(at(("body", "EXTN")))
        self._slots(w, "extn", packages)

        def text(t):
            return self._text(at, t) if t is not None else 0

        for i, p in enumerate(packages):
            if p is None:
                continue
            w.mark(f"extn:{i}")
            w.u32(text(p["name"]), text(p["further"][0]), text(p["further"][1]), len(p["files"]))
            for j, f in enumerate(p["files"]):
                w.ptr(None if f is None else f"extn:{i}:file:{j}")
            for j, f in enumerate(p["files"]):
                if f is None:
                    continue
                w.mark(f"extn:{i}:file:{j}")
                w.u32(text(f["name"]), text(f["final"]), text(f["init"]), f["kind"], len(f["functions"]))
                for k in range(len(f["functions"])):
                    w.ptr(f"extn:{i}:file:{j}:fn:{k}")
                for k, fn in enumerate(f["functions"]):
                    w.mark(f"extn:{i}:file:{j}:fn:{k}")
                    w.u32(text(fn["name"]), fn["id"], fn["convention"], fn["returns"], text(fn["external"]),
                          fn["argc"], *fn["args"])
        return w.finish("EXTN")

    def _chunk_SOND(self, at):
        """The SOND chunk: a count, the entry offsets (0 for an empty slot), then each 36-byte entry: name,
        flags, type, file name, effects, volume, pitch, group, audio index. Records "sond" (the body) and "sond:i"."""
        sounds = self.__dict__.get("_sounds", [])
        w = _Body(at(("body", "SOND")))
        self._slots(w, "sond", sounds)
        for i, e in enumerate(sounds):
            if e is None:
                continue
            w.mark(f"sond:{i}")
            w.u32(self._text(at, e["name"]), e["flags"], self._text(at, e["type"]), self._text(at, e["file"]),
                  e["effects"])
            w.f32(e["volume"], e["pitch"])
            w.u32(e["group"], e["audio"])
        return w.finish("SOND")

    def _chunk_AGRP(self, at):
        """The AGRP chunk: a count, the entry offsets, then each entry: its name. Records "agrp" (the body) and
        "agrp:i"."""
        groups = self.__dict__.get("_audio_groups", [])
        w = _Body(at(("body", "AGRP")))
        self._slots(w, "agrp", groups)
        for i, g in enumerate(groups):
            if g is not None:
                w.mark(f"agrp:{i}")
                w.u32(self._text(at, g))
        return w.finish("AGRP")

    def _chunk_AUDO(self, at):
        """The AUDO chunk: a count, the entry offsets, then each entry: its length and bytes, each entry
        starting on a 4-byte boundary. Records "audo" (the body) and "audo:i" (the length word)."""
        entries = self.__dict__.get("_audio", [])
        w = _Body(at(("body", "AUDO")))
        self._slots(w, "audo", entries)
        for i, e in enumerate(entries):
            if e is None:
                continue
            w.mark(f"audo:{i}")
            w.u32(len(e))
            w.buf += e + bytes(-len(e) % 4)
        return w.finish("AUDO")

    def _chunk_PATH(self, at):
        """The PATH chunk: a count, the entry offsets (0 for an empty slot), then each entry: name, kind,
        closed, precision, point count and the points (x, y, speed as floats). Entries are records "path:i"."""
        paths = self.__dict__.get("_paths", [])
        w = _Body(at(("body", "PATH")))
        w.u32(len(paths))
        for i, p in enumerate(paths):
            w.ptr(None if p is None else f"path:{i}")
        for i, p in enumerate(paths):
            if p is None:
                continue
            w.mark(f"path:{i}")
            w.u32(self._text(at, p.name) if p.name is not None else 0, p.kind, 1 if p.closed else 0, p.precision,
                  len(p.points))
            for x, y, speed in p.points:
                w.f32(x, y, speed)
        return w.finish("PATH")

    def _chunk_SPRT(self, at):
        w = _Body(at(("body", "SPRT")))
        w.mark("sprt")
        w.u32(len(self._sprites))
        for i, sp in enumerate(self._sprites):
            w.ptr(None if sp is None else f"sprt:{i}")
        for i, sp in enumerate(self._sprites):
            if sp is None:
                continue
            w.mark(f"sprt:{i}")
            left, top, right, bottom = sp.bbox
            w.u32(self._text(at, sp.name), sp.width, sp.height, left, right, bottom, top,
                  int(sp.transparent), int(sp.smooth), int(sp.preload), sp.bbox_mode, int(sp.precise),
                  sp.origin[0], sp.origin[1])
            if sp.kind is not None:
                w.u32(-1, 0, sp.kind, 0)
                w.mark(f"sprt:{i}:typed")
                w.buf += sp.typed_data
                w.buf += bytes(-len(w.buf) % 4)
                continue
            w.u32(len(sp.frames))
            w.mark(f"sprt:{i}:frames")
            for f in sp.frames:
                w.u32(0 if f is None else at(("tpag", f)))
            w.mark(f"sprt:{i}:masks")
            w.u32(len(sp.masks))
            for m in sp.masks:
                w.buf += m
            w.buf += bytes(-len(w.buf) % 4)
        return w.finish("SPRT")

    def _chunk_FONT(self, at):
        fonts = self.__dict__.get("_fonts", [])
        w = _Body(at(("body", "FONT")))
        w.mark("font")
        w.u32(len(fonts))
        for i, f in enumerate(fonts):
            w.ptr(None if f is None else f"font:{i}")
        for i, f in enumerate(fonts):
            if f is None:
                continue
            name, face, size, bold, italic, first, last, charset, antialias, tpag, scale, rows = f
            w.mark(f"font:{i}")
            packed = (first & 0xFFFF) | (charset & 0xFF) << 16 | ((antialias + 1) & 0xFF) << 24
            w.u32(self._text(at, name), self._text(at, face), size, int(bold), int(italic), packed, last,
                  0 if tpag is None else at(("tpag", tpag)))
            w.f32(*scale)
            w.u32(len(rows))
            for j in range(len(rows)):
                w.ptr(f"font:{i}:{j}")
            for j, g in enumerate(rows):
                w.mark(f"font:{i}:{j}")
                w.buf += struct.pack("<Hhhhhhh", *g)
            w.buf += bytes(-len(w.buf) % 4)
        codes = self.__dict__.get("_font_codes", list(range(256)))
        w.buf += struct.pack("<256H", *codes)
        return w.finish("FONT")

    def _chunk_BGND(self, at):
        w = _Body(at(("body", "BGND")))
        w.mark("bgnd")
        w.u32(len(self._backgrounds))
        for i, b in enumerate(self._backgrounds):
            w.ptr(None if b is None else f"bgnd:{i}")
        newer = (self._resolved_header()["layer_marker"] & 0xFFFFFFFF) >= 2
        for i, b in enumerate(self._backgrounds):
            if b is None:
                continue
            w.mark(f"bgnd:{i}")
            w.u32(self._text(at, b.name), int(b.transparent), int(b.smooth), int(b.preload),
                  0 if b.page is None else at(("tpag", b.page)))
            if b.tileset is not None:
                w.u32(*b.tileset)
            elif newer:
                w.u32(0, 0, 0, 0, 0, 0)
        return w.finish("BGND")

    def _chunk_SHDR(self, at):
        shaders = self.__dict__.get("_shaders", [])
        w = _Body(at(("body", "SHDR")))
        w.mark("shdr")
        w.u32(len(shaders))
        for i, s in enumerate(shaders):
            w.ptr(None if s is None else f"shdr:{i}")
        for i, s in enumerate(shaders):
            if s is None:
                continue
            name, kind, texts, attributes, extension = s
            w.mark(f"shdr:{i}")
            w.ptr(f"shdr:{i}:name")
            w.u32((kind & 0x7FFFFFFF) | (0x80000000 if extension is not None else 0))
            for n in range(1, 9):
                w.ptr(f"shdr:{i}:src{n}" if n in texts else None)
            w.u32(len(attributes))
            for j in range(len(attributes)):
                w.ptr(f"shdr:{i}:attr{j}")
            if extension is not None:
                w.u32(extension & 0xFFFFFFFF)
                # Blob offsets and sizes stay 0: no blob is written.
                w.u32(*([0] * (11 if extension >= 2 else 8 if extension >= 1 else 0)))
        for i, s in enumerate(shaders):
            if s is None:
                continue
            name, kind, texts, attributes, extension = s
            strings = [("name", name)] + [(f"src{n}", t) for n, t in sorted(texts.items())] + \
                [(f"attr{j}", a) for j, a in enumerate(attributes)]
            for key, text in strings:
                w.mark(f"shdr:{i}:{key}")
                w.buf += text.encode("utf-8") + b"\0"
            w.buf += bytes(-len(w.buf) % 4)
        return w.finish("SHDR")

    def _chunk_OPTN(self, at):
        o = self._options
        w = _Body(at(("body", "OPTN")))
        text = self._text(at, o.text) if o.text is not None else 0
        if o.layout == "new":
            w.u32(o.marker, o.version, o.bits, 0, o.scale, o.window_colour, o.colour_depth, o.resolution,
                  o.frequency, o.stored[0], o.stored[1], 0, 0, text, o.flag)
        else:
            words = [0] * (OLD_OPTIONS_SIZE // 4)
            for bit, pos in OPTION_WORDS.items():
                words[pos // 4] = 1 if o.bits & bit else 0
            for pos, value in ((20, o.scale), (32, o.window_colour), (40, o.colour_depth), (44, o.resolution),
                               (48, o.frequency), (56, o.stored[0]), (84, o.stored[1]), (104, text),
                               (112, o.flag)):
                words[pos // 4] = value
            w.u32(*words[:-1])
        w.mark("optn:constants")
        w.u32(len(o.constants))
        for name, value in o.constants:
            w.u32(self._text(at, name), self._text(at, value))
        return w.finish("OPTN")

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
             "functions", "strings", "vari_counts", "chunks", "chunk_order", "damage", "textures", "tpag",
             "objects", "rooms", "timelines", "options", "sprites", "fonts", "backgrounds", "paths",
             "shaders", "extensions", "sounds", "audio", "audio_groups"}
    unknown = set(recipe) - known
    if unknown:
        raise DataFileError(f"unknown recipe keys: {', '.join(sorted(unknown))}")
    header = dict(recipe.get("header", {}))
    bad = set(header) - _HEADER_KEYS - {"guid", "tag"}
    if bad:
        raise DataFileError(f"unknown header keys: {', '.join(sorted(bad))}")
    if "guid" in header:
        header["guid"] = bytes.fromhex(header["guid"])
    if header.get("room_order") is not None:
        header["room_order"] = tuple(header["room_order"])
    if "tag" in header:
        header["header_tag"] = header.pop("tag")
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
    # Objects first: rooms and collision events may name them; their inline codes follow the listed ones.
    for o in recipe.get("objects", []):
        if o is None:
            b.add_object(None)
        elif isinstance(o, dict):
            o = dict(o)
            b.add_object(o.pop("name", None), **o)
        else:
            raise DataFileError("an object is a JSON object or null")
    for tl in recipe.get("timelines", []):
        if tl is None:
            b.add_timeline(None)
        elif isinstance(tl, dict):
            bad = set(tl) - {"name", "moments"}
            if bad:
                raise DataFileError(f"timeline: unknown keys: {', '.join(sorted(bad))}")
            b.add_timeline(tl.get("name"), tl.get("moments", []))
        else:
            raise DataFileError("a timeline is a JSON object or null")
    for ext in recipe.get("extensions", []):
        b.add_extension(ext)
    for so in recipe.get("sounds", []):
        if so is None:
            b.add_sound(None)
            continue
        if not isinstance(so, dict) or "name" not in so:
            raise DataFileError("a sound is a JSON object with a name, or null")
        bad = set(so) - {"name", "flags", "type", "file", "effects", "volume", "pitch", "group", "audio"}
        if bad:
            raise DataFileError(f"sound: unknown keys: {', '.join(sorted(bad))}")
        b.add_sound(**so)
    for au in recipe.get("audio", []):
        if au is None:
            b.add_audio(None)
            continue
        if not isinstance(au, dict) or len(set(au) & {"hex", "file"}) != 1 or set(au) - {"hex", "file"}:
            raise DataFileError("an audio entry is {\"hex\": ...} or {\"file\": ...}, or null")
        if "hex" in au:
            b.add_audio(bytes.fromhex(au["hex"]))
        else:
            with open(os.path.join(base_dir, au["file"]), "rb") as f:
                b.add_audio(f.read())
    for g in recipe.get("audio_groups", []):
        if g is not None and not isinstance(g, str):
            raise DataFileError("an audio group is a name or null")
        b.add_audio_group(g)
    for pa in recipe.get("paths", []):
        if pa is None:
            b.add_path(None)
            continue
        if not isinstance(pa, dict):
            raise DataFileError("a path is a JSON object or null")
        bad = set(pa) - {"name", "points", "kind", "closed", "precision"}
        if bad:
            raise DataFileError(f"path: unknown keys: {', '.join(sorted(bad))}")
        pa = dict(pa)
        b.add_path(pa.pop("name", None), pa.pop("points", []), **pa)
    for r in recipe.get("rooms", []):
        if r is None:
            b.add_room(None)
        elif isinstance(r, dict):
            r = dict(r)
            b.add_room(r.pop("name", None), **r)
        else:
            raise DataFileError("a room is a JSON object or null")
    if "options" in recipe:
        b.set_options(**recipe["options"])
    for t in recipe.get("textures", []):
        b.add_texture(_recipe_image(t, base_dir), t.get("flags", 0))
    for e in recipe.get("tpag", []):
        b.add_tpage(tuple(e["source"]), tuple(e["target"]), tuple(e["full"]), e["texture"])
    for sp in recipe.get("sprites", []):
        if sp is None:
            b.add_sprite(None)
            continue
        if not isinstance(sp, dict):
            raise DataFileError("a sprite is a JSON object or null")
        sp = dict(sp)
        bad = set(sp) - {"name", "width", "height", "frames", "masks", "origin", "bbox", "bbox_mode",
                         "transparent", "smooth", "preload", "precise", "kind", "typed_hex", "skeleton"}
        if bad:
            raise DataFileError(f"sprite: unknown keys: {', '.join(sorted(bad))}")
        frames = [bytes.fromhex(f["rgba"]) if isinstance(f, dict) else f for f in sp.pop("frames", [])]
        typed = bytes.fromhex(sp.pop("typed_hex", ""))
        if "skeleton" in sp:
            k = sp.pop("skeleton")
            typed = skeleton_data(k.get("skeleton", ""), k.get("atlas", ""), k.get("page_width", 0),
                                  k.get("page_height", 0), bytes.fromhex(k.get("page_hex", "")))
        for key in ("origin", "bbox"):
            if key in sp:
                sp[key] = tuple(sp[key])
        b.add_sprite(sp.pop("name", None), frames=frames, typed_data=typed, **sp)
    for sh in recipe.get("shaders", []):
        if sh is None:
            b.add_shader(None)
            continue
        sh = dict(sh)
        bad = set(sh) - {"name", "vertex", "fragment", "kind", "sources", "attributes", "extension"}
        if bad:
            raise DataFileError(f"shader: unknown keys: {', '.join(sorted(bad))}")
        sources = {int(k): v for k, v in sh.pop("sources", {}).items()}
        b.add_shader(sh.pop("name", ""), sh.pop("vertex", None), sh.pop("fragment", None), sources=sources,
                     attributes=tuple(sh.pop("attributes", ())), **sh)
    for fn in recipe.get("fonts", []):
        if fn is None:
            b.add_font(None)
            continue
        fn = dict(fn)
        bad = set(fn) - {"name", "face", "size", "bold", "italic", "first", "last", "charset", "antialias",
                         "tpag", "scale", "glyphs", "code_table"}
        if bad:
            raise DataFileError(f"font: unknown keys: {', '.join(sorted(bad))}")
        fn["glyphs"] = [tuple(g) for g in fn.get("glyphs", [])]
        if "scale" in fn:
            fn["scale"] = tuple(fn["scale"])
        b.add_font(fn.pop("name", None), **fn)
    for bg in recipe.get("backgrounds", []):
        if bg is None:
            b.add_background(None)
            continue
        if not isinstance(bg, dict):
            raise DataFileError("a background is a JSON object or null")
        bg = dict(bg)
        bad = set(bg) - {"name", "width", "height", "image", "transparent", "smooth", "preload", "tileset"}
        if bad:
            raise DataFileError(f"background: unknown keys: {', '.join(sorted(bad))}")
        image = bg.pop("image", None)
        if isinstance(image, dict):
            image = bytes.fromhex(image["rgba"])
        if "tileset" in bg:
            bg["tileset"] = tuple(bg["tileset"])
        b.add_background(bg.pop("name", None), image=image, **bg)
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

"""Deliberate damage to built data files, for the loaders' bad-input tests (test tooling).

Each helper takes the file bytes and the Layout that DataFile.build() returned and gives new bytes; the input
is never changed.  The same operations are available to the command line through the "damage" list of a
recipe (see README.md).
"""

from __future__ import annotations

import struct
from typing import List, Optional

from datafile import DataFileError, Layout


def _put_u32(data: bytearray, pos: int, value: int) -> None:
    struct.pack_into("<I", data, pos, value & 0xFFFFFFFF)


def set_form_length(data: bytes, layout: Layout, value: int) -> bytes:
    """The FORM header's length field (normally the file size minus 8)."""
    out = bytearray(data)
    _put_u32(out, 4, value)
    return bytes(out)


def set_chunk_length(data: bytes, layout: Layout, tag: str, value: int) -> bytes:
    """A chunk's length field; the bytes and every other field stay as they are."""
    out = bytearray(data)
    _put_u32(out, layout.chunk(tag).header + 4, value)
    return bytes(out)


def truncate_chunk(data: bytes, layout: Layout, tag: str, keep: int) -> bytes:
    """The file ends `keep` bytes into the chunk's body.  The chunk still claims its full length, and the FORM
    length is fixed to the new size, so the container check passes and the chunk itself runs off the end."""
    c = layout.chunk(tag)
    if not 0 <= keep < c.length:
        raise DataFileError(f"truncate_chunk: keep {keep} must be below the {tag} length {c.length}")
    out = bytearray(data[:c.body + keep])
    _put_u32(out, 4, len(out) - 8)
    return bytes(out)


def truncate_file(data: bytes, layout: Layout, size: int) -> bytes:
    """The first `size` bytes, headers untouched."""
    return bytes(data[:size])


def raise_if_missing(layout: Layout, code: str) -> None:
    if code not in layout.codes:
        raise DataFileError(f"no code named {code!r}")


def set_opcode(data: bytes, layout: Layout, code: str, index: int, opcode: int) -> bytes:
    """Replaces the opcode byte (the word's top byte) of the index-th instruction of a code."""
    pos = instruction_offset(data, layout, code, index)
    out = bytearray(data)
    out[pos + 3] = opcode & 0xFF
    return bytes(out)


def set_word(data: bytes, layout: Layout, offset: int, value: int) -> bytes:
    """Any 32-bit word of the file, by absolute offset."""
    if not 0 <= offset <= len(data) - 4:
        raise DataFileError(f"set_word: offset {offset} outside the file")
    out = bytearray(data)
    _put_u32(out, offset, value)
    return bytes(out)


def set_record_word(data: bytes, layout: Layout, record: str, at: int, value: int) -> bytes:
    """A 32-bit word `at` bytes into a record of the layout's `records` (such as "room:0", "objt:1:events",
    "room:0:instances:2", "tmln:0:moment:1"): the way to point a field of game content somewhere bad."""
    if record not in layout.records:
        raise DataFileError(f"set_record_word: no record {record!r}")
    return set_word(data, layout, layout.records[record] + at, value)


def instruction_offset(data: bytes, layout: Layout, code: str, index: int) -> int:
    """Absolute offset of the index-th instruction of a code (by the instruction lengths in the bytes)."""
    import clasm
    raise_if_missing(layout, code)
    c = layout.codes[code]
    pos = c.block
    end = c.block + c.length
    for _ in range(index):
        if pos >= end:
            break
        pos += clasm.instruction_length(struct.unpack_from("<I", data, pos)[0])
    if pos >= end:
        raise DataFileError(f"code {code!r} has no instruction {index}")
    return pos


def retarget_chain(data: bytes, layout: Layout, table: str, name: str, target: int,
                   link: int = 0) -> bytes:
    """Points a reference chain somewhere else.

    table: "vari" (name is a Layout.vari key such as "instance:x") or "func" (a function name).
    link 0 rewrites the entry's first-reference offset to the absolute `target`; link k >= 1 rewrites the
    distance stored in the k-th reference's operand so that the next reference is at `target`."""
    entries = layout.vari if table == "vari" else layout.func if table == "func" else None
    if entries is None:
        raise DataFileError(f"retarget_chain: table must be vari or func, not {table!r}")
    if name not in entries:
        raise DataFileError(f"retarget_chain: no {table} entry {name!r}")
    entry, refs = entries[name]
    out = bytearray(data)
    if link == 0:
        first_field = entry + (16 if table == "vari" and layout.newer else 8)
        _put_u32(out, first_field, target)
        return bytes(out)
    if not 1 <= link <= len(refs):
        raise DataFileError(f"retarget_chain: {name!r} has {len(refs)} references, no link {link}")
    ref = refs[link - 1]
    dist = target - ref
    word = struct.unpack_from("<I", out, ref + 4)[0]
    if table == "func":
        word = dist
    elif layout.newer:
        word = (word & 0xF0000000) | (dist & 0x0FFFFFFF)
    else:
        word = (word & 0xE0000000) | (dist & 0x1FFFFFFF)
    _put_u32(out, ref + 4, word)
    return bytes(out)


def apply(data: bytes, layout: Layout, op: dict) -> bytes:
    """One damage operation given as a dict (the command line's form)."""
    kind = op.get("op")
    args = {k: v for k, v in op.items() if k != "op"}
    funcs = {
        "set_form_length": set_form_length,
        "set_chunk_length": set_chunk_length,
        "truncate_chunk": truncate_chunk,
        "truncate_file": truncate_file,
        "set_opcode": set_opcode,
        "set_word": set_word,
        "set_record_word": set_record_word,
        "retarget_chain": retarget_chain,
    }
    if kind not in funcs:
        raise DataFileError(f"unknown damage op {kind!r} (known: {', '.join(sorted(funcs))})")
    try:
        return funcs[kind](data, layout, **args)
    except TypeError as e:
        raise DataFileError(f"damage op {kind}: {e}") from None


def apply_all(data: bytes, layout: Layout, ops: Optional[List[dict]]) -> bytes:
    for op in ops or []:
        data = apply(data, layout, op)
    return data

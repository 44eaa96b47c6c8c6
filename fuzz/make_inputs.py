#!/usr/bin/env python3
"""Writes the fuzz targets' seed corpora (fuzz/corpus/<target>/) and the regression inputs of the loader and
the shader reader (fuzz/regressions/datafile/, fuzz/regressions/shader/) with the project's test tooling.
Seeds stay small: a few KB per target.

    make_inputs.py [FUZZ_FOLDER]
"""
import base64
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "tools"))

import damage  # noqa: E402
import datafile  # noqa: E402
import input_record  # noqa: E402


def build(recipe):
    data, layout = datafile.from_recipe(recipe).build()
    return damage.apply_all(data, layout, recipe.get("damage", [])), layout


def chunk_body(data, tag):
    at = 8
    while at + 8 <= len(data):
        length = struct.unpack_from("<I", data, at + 4)[0]
        if data[at:at + 4] == tag.encode():
            return at + 8
        at += 8 + length
    raise KeyError(tag)


def form(chunks):
    body = b"".join(tag.encode() + struct.pack("<I", len(b)) + b for tag, b in chunks)
    return b"FORM" + struct.pack("<I", len(body)) + body


VARIABLE_GAME = {
    "bytecode_version": 16, "globals": ["score", "lives"], "instance_vars": ["hp"],
    "codes": [{"name": "csl_a", "locals": ["t"],
               "asm": ["push.v self.hp", "pop.v.v global.lives", "push.v local.t", "popz.v", "exit.i"]}],
}


def datafile_seeds():
    return {
        "newer-code": VARIABLE_GAME,
        "older-code": {"bytecode_version": 13, "globals": ["g"], "codes": [
            {"name": "csl_b", "asm": ["push.i 3", "pop.v.i global.g", "push.s \"hi\"", "conv.s.v",
                                      "call.i show_debug_message, 1", "popz.v", "exit.i"]}]},
        "objects-rooms": {"bytecode_version": 16, "codes": [{"name": "csl_Object_o_0", "asm": ["exit.i"]}],
                          "objects": [{"name": "o", "events": [{"kind": "create", "code": "csl_Object_o_0"}]}],
                          "rooms": [{"name": "r", "instances": [{"x": 1, "y": 2, "object": "o"}]}]},
        "scripts-strings": {"bytecode_version": 16,
                            "codes": [{"name": "csl_Script_s", "asm": ["push.s \"x\"", "popz.s", "exit.i"]}],
                            "scripts": [{"name": "s", "code": 0}], "strings": ["unused"]},
        "texture-page": {"bytecode_version": 16,
                         "textures": [{"png": {"width": 1, "height": 1, "rgba": "ff0000ff"}}],
                         "tpag": [{"source": [0, 0, 1, 1], "target": [0, 0, 1, 1], "full": [1, 1], "texture": 0}]},
        "resources": RESOURCE_GAME,
    }


def datafile_inputs():
    return {name: build(recipe)[0] for name, recipe in datafile_seeds().items()}


RESOURCE_GAME = {
    "bytecode_version": 16,
    "sprites": [{"name": "spr", "width": 2, "height": 2, "frames": [{"rgba": "ff0000ff" * 4}], "masks": "one"}],
    "backgrounds": [{"name": "bg", "width": 1, "height": 1, "image": {"rgba": "00ff00ff"}}],
    "fonts": [{"name": "fnt", "face": "Sans", "size": 8, "first": 65, "last": 66, "tpag": 0,
               "glyphs": [[65, 0, 0, 1, 1, 2, 0], [66, 1, 0, 1, 1, 2, 0]]}],
    "paths": [{"name": "pth", "points": [[0, 0, 100], [10, 5, 100]], "kind": 1}],
    "timelines": [{"name": "tl", "moments": [{"time": 0, "asm": "exit.i"}]}],
}


def lang_body(base):
    """A LANG chunk of one entry in two languages; its texts are appended after the table, at file offsets
    counted from `base` (the body's file offset)."""
    texts = [b"greeting\0", b"en\0", b"GB\0", b"hello\0", b"de\0", b"DE\0", b"hallo\0"]
    table_words = 3 + 1 + 2 * (1 + 2)
    at = base + 4 * table_words
    offsets = []
    for t in texts:
        offsets.append(at)
        at += len(t)
    words = [1, 2, 1, offsets[0], offsets[1], offsets[2], offsets[3], offsets[4], offsets[5], offsets[6]]
    return struct.pack(f"<{len(words)}I", *words) + b"".join(texts)


def chunk_of(data, tag):
    at = chunk_body(data, tag)
    return data[at:at + struct.unpack_from("<I", data, at - 4)[0]]


def chunks_inputs():
    tags = ["LANG", "FONT", "SPRT", "BGND", "PATH", "TMLN", "OBJT", "ROOM", "TPAG", "TXTR", "OPTN", "SCPT",
            "GEN8", "CODE", "VARI", "FUNC", "STRG", "GEN7"]
    out = {"lang": bytes([tags.index("LANG")]) + lang_body(16)}
    resources, _ = build(RESOURCE_GAME)
    rooms, _ = build(datafile_seeds()["objects-rooms"])
    for source, tag in ((resources, "SPRT"), (resources, "FONT"), (resources, "PATH"), (resources, "BGND"),
                        (resources, "TPAG"), (rooms, "OBJT"), (rooms, "ROOM"), (rooms, "GEN8")):
        out[tag.lower()] = bytes([tags.index(tag)]) + chunk_of(source, tag)
    return out


def extn_body(base, packages):
    """An EXTN body that starts at file offset `base`, its texts inside it (length word, text, NUL).
    packages: None or (name, [None or (file name, init, final, kind, [(name, id, conv, ret, ext, [types])])])."""
    words, texts, fix = [], bytearray(), []
    records = []  # (index of the word to patch, record bytes builder)

    def text(t):
        if t is None:
            return 0
        raw = t.encode()
        texts.extend(struct.pack("<I", len(raw)))
        at = len(texts)
        texts.extend(raw + b"\0")
        return ("text", at)

    # Lay out every record after the package table, in order, as lists of words (text refs resolved last).
    layout = []

    def add(rec):
        layout.append(rec)
        return ("rec", len(layout) - 1)

    def function(fn):
        name, fid, conv, ret, ext, types = fn
        return add([text(name), fid, conv, ret, text(ext), len(types), *types])

    def extfile(f):
        if f is None:
            return 0
        name, init, final, kind, fns = f
        return add([text(name), text(final), text(init), kind, len(fns), *[function(fn) for fn in fns]])

    def package(p):
        if p is None:
            return 0
        name, files = p
        return add([text(name), text(None), text("x"), len(files), *[extfile(f) for f in files]])

    table = [len(packages), *[package(p) for p in packages]]
    starts, at = [], base + 4 * len(table)
    for rec in layout:
        starts.append(at)
        at += 4 * len(rec)
    text_base = at

    def value(w):
        if isinstance(w, tuple):
            return starts[w[1]] if w[0] == "rec" else text_base + w[1]
        return w & 0xFFFFFFFF

    out = b"".join(struct.pack("<I", value(w)) for w in table)
    out += b"".join(struct.pack("<I", value(w)) for rec in layout for w in rec)
    return out + bytes(texts)


def extension_inputs():
    native = ("ext.dll", "ext_init", None, 1, [("ext_add", 1, 12, 2, "ext_add", [2, 2]),
                                              ("ext_join", 2, 11, 1, "ext_join", [1, 1]),
                                              ("ext_many", 3, 12, 2, "ext_many", [2] * 17)])
    return {
        "empty": extn_body(16, []),
        "one": extn_body(16, [("pack", [native])]),
        "slots": extn_body(16, [None, ("KuvoWorks", [None, native]), ("other", [("x.js", None, "end", 4, [])])]),
    }


def sound_inputs():
    """Game files with sounds, audio data and groups; the target reads only their sound chunks."""
    wav = b"RIFF" + struct.pack("<I", 4) + b"WAVE"
    sounds = [{"name": "snd_a", "flags": 101, "audio": 0}, None,
              {"name": "music", "flags": 100, "type": ".ogg", "file": "music.ogg", "group": 1, "audio": 1},
              {"name": "snd_b", "flags": 1, "volume": 0.5, "audio": 2}]
    audio = [{"hex": wav.hex()}, None, {"hex": "4f676753"}]
    plain = {"sounds": sounds, "audio": audio}
    grouped = {"sounds": sounds, "audio": audio, "audio_groups": ["audiogroup_default", "music"]}
    return {"plain": build(plain)[0], "groups": build(grouped)[0], "empty": build({"sounds": [], "audio": [None]})[0]}


def audio_group_inputs():
    """Audio-group files: a container header, then the AUDO chunk whose entry offsets count from byte 0."""
    folder = os.path.join(HERE, "..", "tests", "fixtures", "audio")
    with open(os.path.join(folder, "pcm8_mono.wav"), "rb") as f:
        wav = f.read()

    def group_file(entries):
        table = 4 + 4 * len(entries)
        offsets, blobs, at = [], b"", 16 + table
        for entry in entries:
            if entry is None:
                offsets.append(0)
                continue
            offsets.append(at)
            blob = struct.pack("<I", len(entry)) + entry
            blobs += blob
            at += len(blob)
        body = struct.pack(f"<I{len(entries)}I", len(entries), *offsets) + blobs
        return b"FORM" + struct.pack("<I", 8 + len(body)) + b"AUDO" + struct.pack("<I", len(body)) + body

    whole = group_file([wav, None, wav])
    return {"three": whole, "short": group_file([wav]), "cut": whole[:40], "empty": group_file([])}


def extension_stream_inputs():
    def i(*values):
        return struct.pack(f"<{len(values)}i", *values)

    def text(t):
        raw = t.encode()
        return i(len(raw)) + raw

    def function(name, fid, ret):
        return i(700) + text(name) + text(name + "_ext") + i(12, fid, 2) + i(1, *([2] * 16)) + i(ret)

    head = i(700) + text("lib.dll") + i(1) + text("start") + text("")
    return {
        "file": head + i(2) + function("f", 1, 1) + function("g", 2, 7) + i(1) + i(700) + text("A") + text("1"),
        "empty": head + i(0, 0),
        "bad-version": i(699) + text("x"),
    }


def debuginfo_inputs():
    # Two codes: a line table of two pairs and a source text, and an empty entry.
    table = struct.pack("<i4i", 4, 0, 1, 8, 2)
    text = b"x = 1;\ny = 2;\0"
    body_at = 16
    entries_at = body_at + 4
    table_at = entries_at + 16
    pointer_at = table_at + len(table)
    text_at = pointer_at + 4
    body = struct.pack("<I", 2) + struct.pack("<IIII", table_at, pointer_at, 0, 0) + table + \
        struct.pack("<I", text_at) + text
    # Instance names after it: one inside the file, one offset past its end.
    names_at = 16 + len(body) + 8
    names = struct.pack("<III", 2, names_at + 12, 0xFFFF) + b"inst_a\0\0"
    return {"two-codes": form([("DBGI", body)]), "other-chunk": form([("HELP", b"\0" * 4), ("DBGI", body)]),
            "instance-names": form([("DBGI", body), ("INST", names)])}


def ds_inputs():
    # Texts the runtime writes: a map of one real, a list of two reals, an empty grid header, a stack.
    real_record = struct.pack("<id", 0, 1.5)
    string_record = struct.pack("<i", 1) + struct.pack("<i", 2) + b"hi"
    out = {
        "list": bytes([1]) + (struct.pack("<ii", 303, 2) + real_record + real_record).hex().upper().encode(),
        "list-legacy": bytes([0x81]) + (struct.pack("<ii", 300, 1) + struct.pack("<idi", 0, 2.0, 0)).hex().encode(),
        "grid": bytes([2]) + (struct.pack("<iii", 603, 1, 1) + real_record).hex().upper().encode(),
        "stack": bytes([3]) + (struct.pack("<ii", 101, 1) + string_record).hex().upper().encode(),
        "queue": bytes([4]) + (struct.pack("<iii", 201, 0, 1) + real_record).hex().upper().encode(),
        "priority": bytes([5]) + (struct.pack("<ii", 501, 1) + real_record + real_record).hex().upper().encode(),
        "map": bytes([0]) + b"92010000010000000000000000000000000000000000F83F0000000000000000",
    }
    return out


def values_inputs():
    saved = struct.pack("<id", 0, 2.5) + struct.pack("<i", 1) + b"text\0" + \
        struct.pack("<iii", 2, 1, 1) + struct.pack("<id", 0, 1.0) + struct.pack("<iq", 10, 1 << 40)
    return {
        "saved": bytes([0]) + saved,
        "instance": bytes([1]) + struct.pack("<i", 100001) + bytes(200),
        "ds": bytes([2]) + struct.pack("<id", 0, 3.0) + struct.pack("<i", 1) + struct.pack("<i", 3) + b"abc",
        "ds-legacy": bytes([3]) + struct.pack("<idi", 0, 3.0, 0),
    }


def stream_inputs():
    payload = b"BM" + bytes(52)
    section = struct.pack("<i", len(zlib.compress(payload))) + zlib.compress(payload)
    return {
        "section": bytes([0]) + section + section,
        "bitmap": bytes([1]) + struct.pack("<i", 1) + section,
        "bitmap32": bytes([2]) + struct.pack("<iii", 540, 1, 2) + section,
        "walk": bytes([3]) + struct.pack("<ii", 1, 3) + b"abc" + struct.pack("<ii", 3, 4) + b"0A0B",
    }


def bmp(width, height):
    row = (width * 3 + 3) & ~3
    pixels = bytes(row * height)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    header = struct.pack("<IHHI", 14 + len(info) + len(pixels), 0, 0, 14 + len(info))
    return header + info + pixels


def gif_1x1():
    return (b"GIF89a" + struct.pack("<HHBBB", 1, 1, 0x80, 0, 0) + b"\xff\x00\x00\x00\x00\x00" +
            b"," + struct.pack("<HHHHB", 0, 0, 1, 1, 0) + b"\x02\x02\x44\x01\x00;")


def image_inputs():
    png = datafile.png_bytes(2, 2, bytes.fromhex("ff0000ff00ff00ff0000ffffffffff80"))
    out = {"png": bytes([0]) + png, "gif": bytes([2]) + gif_1x1(), "bmp": bytes([3]) + bmp(2, 2)[2:],
           "texture-png": bytes([4]) + png, "texture-gif": bytes([4]) + gif_1x1()}
    try:  # a 2x2 JPEG through cjpeg, when it is installed
        import subprocess
        ppm = b"P6 2 2 255\n" + bytes([255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255])
        jpeg = subprocess.run(["cjpeg", "-quality", "50"], input=ppm, capture_output=True, check=True).stdout
        out["jpeg"] = bytes([1]) + jpeg
    except (OSError, subprocess.CalledProcessError):
        pass
    return out


def text_inputs():
    return {
        "ini": b"\0[section]\nkey=value\nnumber = 12\nreal=1.5\n; note\n[other]\nx=\"quoted\"\n",
        "base64": b"\1aGVsbG8gd29ybGQ=",
        "number": b"\2  -12.5e3",
        "number-hex": b"\2$FF",
        "utf8": "\3h\u00e9llo \u4e16\u754c \U0001F600".encode("utf-8") + b"\xc3",
        # long enough to be read by position through the kept positions: ASCII, shortest forms, then odd spellings
        "utf8-long": b"\3" + ("key=value; " * 30 + "\u00e9\u20ac \u4e16" * 20).encode("utf-8")
        + b"\xc1\x81A\x80\x80z\xe0\x81\x81" + ("tail \u00e9 " * 10).encode("utf-8"),
        "hiscore-record": b"\4AAAAAAAAEBEC",
    }


def os_text_inputs():
    return {
        "locale": b"\0da_DK.UTF-8@euro",
        "locale-alias": b"\0sr_RS@latin",
        "gl-version": b"\0014.6 (Core Profile) Mesa 23.2.1-1ubuntu3",
        "machine-id": b"\2" + b"0123456789abcdef0123456789abcdef\n",
    }


def json_inputs():
    return {
        "object": b'{"a": 1, "b": [1, 2.5, "x", {"c": null}], "d": true, "e": "\\u00e9"}',
        "array": b'[1, [2, [3]], {"k": false}]',
        "number": b"-1.5e10",
    }


def http_headers_inputs():
    return {
        "answer": b"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 11\r\nX-Twice: a\r\nX-Twice: b\r\n",
        "odd": b"Content-Length: 99999999999\n\n\rname:novalue\r\n: empty name\r\nContent-Length:\t7 \r\n",
    }


def iap_inputs():
    return {
        "products": json.dumps({"gold": {"title": "Gold", "price": 1.5, "type": "consumable"},
                                "pass": {"id": "season", "itemType": "subscription"}, "plain": 3}).encode(),
        "details": json.dumps({"productId": "gold", "title": "Gold \u00e9", "price": "0,99 \u20ac"}).encode(),
        "purchase": json.dumps({"orderId": "o-1", "productId": "gold", "purchaseToken": "t", "purchaseIndex": 0,
                                "purchaseState": 0, "purchaseTime": 1.7e9, "response": 0}).encode(),
        "consume": json.dumps({"productId": "gold", "token": "t", "consumed": "TRUE"}).encode(),
        "huge-index": b'{"productId": "gold", "purchaseIndex": 2147483647, "purchaseTime": -1e300}',
    }


def buffer_inputs():
    content = struct.pack("<BbHhIidf", 1, -1, 2, -2, 3, -3, 4.5, 1.25) + b"text\0" + b"aGVsbG8="
    return {
        "grow": bytes([1, 1]) + struct.pack("<i", 4) + content,
        "fixed-aligned": bytes([0, 8]) + struct.pack("<i", 0) + content,
        "wrap": bytes([2, 4]) + struct.pack("<i", -7) + content,
        "fast": bytes([3, 1]) + struct.pack("<i", 2) + content,
    }


def net_frames_inputs():
    def frame(payload):
        return struct.pack("<3I", 0xDEADC0DE, 12, len(payload)) + payload
    return {
        "two-frames": bytes([3]) + frame(b"one") + frame(b"two"),
        "raw-then-frame": bytes([7]) + b"raw bytes!" + frame(b""),
        "debugger": bytes([11]) + struct.pack("<3I", 0xBE11C0DE, 44, 48) + bytes(36),
        "lying": bytes([1]) + struct.pack("<3I", 0xDEADC0DE, 12, 0xFFFFFFF0) + frame(b"after"),
    }


def net_rely_inputs():
    def packet(kind, seq, payload):
        body = bytes([kind, 0, 0, 0]) + struct.pack("<I", seq) + payload
        return struct.pack("<I", zlib.crc32(body) ^ 0xFFFFFFFF) + body

    def run(*datagrams):
        return b"".join(bytes([len(d)]) + d for d in datagrams)
    return {
        "reliable": run(packet(1, 7, b"seven"), packet(1, 5, b"five"), packet(1, 7, b"again")),
        "ack": run(packet(2, 3, struct.pack("<2I", 1, 2))),
        "unreliable": run(packet(0, 0x64636261, b"")),
        "damaged": run(b"abc", packet(9, 1, b"")[:10], b"\0" * 12),
    }


def zip_inputs():
    import io
    import zipfile
    out = {}
    for name, method in (("stored", zipfile.ZIP_STORED), ("deflated", zipfile.ZIP_DEFLATED)):
        memory = io.BytesIO()
        with zipfile.ZipFile(memory, "w", method) as z:
            for entry, content in (("a.txt", b"hello " * 8), ("folder/", b""), ("folder/b.bin", bytes(range(32)))):
                z.writestr(zipfile.ZipInfo(entry, date_time=(2020, 1, 1, 0, 0, 0)), content, method)
        out[name] = memory.getvalue()
    return out


def hiscore_inputs():
    # Ten places: a name length, the name and a score each.
    table = b"".join(struct.pack("<i", 4) + b"name" + struct.pack("<i", 100 - i) for i in range(10))
    return {"table": table, "short": table[:17]}


def debugger_inputs():
    """Debugger packets: magic, 44, total length, command, the command's fields."""
    def packet(command, fields=b""):
        return struct.pack("<IIII", 0xBE11C0DE, 44, 16 + len(fields), command) + fields
    def text(t):
        return struct.pack("<I", len(t) + 1) + t + b"\0"
    def word(opcode, type1, type2=0, immediate=0):
        return struct.pack("<I", opcode << 24 | type2 << 20 | type1 << 16 | immediate)
    def watch(code, names=()):
        """One watch of these instructions, the named variables' references patched in at their offsets."""
        code = b"".join(code)
        body = struct.pack("<II", 1, 5) + text(b"w") + struct.pack("<I", len(code)) + code + struct.pack("<I", len(names))
        for name, offsets in names:
            body += text(name) + struct.pack("<I", len(offsets)) + b"".join(struct.pack("<I", o) for o in offsets)
        return packet(10, body + struct.pack("<III", 0, 0, 0))
    return {
        "status": packet(1, struct.pack("<Ii", 7, 3)),
        "structure": packet(2),
        "pause": packet(3),
        "step": packet(6, struct.pack("<I", 0)),
        "instances": packet(7, struct.pack("<III", 2, 100000, 100001)),
        "objects": packet(8, struct.pack("<IQ", 1, (1 << 32) | 1)),
        "breakpoints": packet(9, struct.pack("<IQIQI", 2, 1 << 32, 1, (1 << 32) + 4, 0)),
        "watch": packet(10, struct.pack("<II", 1, 5) + text(b"x") + struct.pack("<I", 4) + b"\0\0\0\0"
                        + struct.pack("<I", 1) + text(b"x") + struct.pack("<II", 1, 0)
                        + struct.pack("<II", 0, 1) + text(b"s") + struct.pack("<I", 0)),
        # watches that run: 8-byte constants summed, and typed constants stored into built-in variables of self
        "watch-wide": watch([word(0xC0, 3) + struct.pack("<q", (1 << 40) + 3), word(0x07, 3, 5),
                             word(0xC0, 0) + struct.pack("<d", 1.5), word(0x07, 0, 5), word(0x0C, 5, 5)]),
        "watch-typed-pop": watch([word(0x84, 15, 0, 3), word(0x45, 5, 2, 0xFFFF) + struct.pack("<I", 0xA0000000),
                                  word(0xC0, 3) + struct.pack("<q", 7), word(0x45, 5, 3, 0xFFFF) + struct.pack("<I", 0xA0000000),
                                  word(0xC0, 5, 0, 0xFFFF) + struct.pack("<I", 0xA0000000)],
                                 [(b"x", [4, 32]), (b"y", [24])]),
        "update": packet(11, struct.pack("<i", 127)),
        "arrays": packet(12, struct.pack("<IQi", 1, (1 << 32) | 1, -1)),
        "ds": packet(13, struct.pack("<IIIIIIIIII", 3, 0, 0, 0xFFFFFFFF, 1, 1, 0, 5, 2, 0)),
        "picked": packet(15),
        "buffers": packet(16, struct.pack("<iiIiI", 2, 0, 2, -1, 0)),
        "set": packet(17, struct.pack("<IIIII", 1, 1, 0, 0, 1) + text(b"new")),
        "images": packet(18, struct.pack("<iII", 1, 0, 0)),
        "batch": packet(19, struct.pack("<iiIiiI", 3, 1, 0, 0, 11, 0) + struct.pack("<I", 5)),
    }


def ogg_pages(data):
    """The pages of a whole Ogg file, in order."""
    pages, at = [], 0
    while at < len(data):
        segments = data[at + 26]
        length = 27 + segments + sum(data[at + 27:at + 27 + segments])
        pages.append(data[at:at + length])
        at += length
    return pages


def ogg_damaged_chain(first, second):
    """A stream-start page with a wrong checksum whose declared length runs over the first file's own
    first page, then that file's headers, the second file's first page with a wrong checksum, and that page
    again intact: a second stream begins there, with nothing after its first page."""
    def spoiled(page):
        return page[:22] + bytes([page[22] ^ 1]) + page[23:]
    start = b"OggS\x00\x02" + struct.pack("<qIII", 0, 9, 0, 0x12345678) + bytes([1, 100])
    ours, theirs = ogg_pages(first), ogg_pages(second)
    return start + ours[0] + ours[1] + spoiled(theirs[0]) + theirs[0]


def audio_inputs():
    # The first byte picks the reader: even for WAVE, odd for Ogg Vorbis. The sound files are the test
    # fixtures (made with sox, oggenc and Python); the Ogg seed is the smaller mono one. The damaged chain
    # once left memory behind in the decoder library on every open.
    folder = os.path.join(HERE, "..", "tests", "fixtures", "audio")

    def read(name):
        with open(os.path.join(folder, name), "rb") as f:
            return f.read()

    return {"wav8": b"\x00" + read("pcm8_mono.wav"), "wav_list": b"\x00" + read("ramp_list.wav"),
            "ogg": b"\x01" + read("tone_mono.ogg"),
            "ogg_damaged_chain": b"\x01" + ogg_damaged_chain(read("tone_mono.ogg"), read("tone_stereo.ogg"))}


def ogg_stream_inputs():
    # Whole Ogg Vorbis files, the test fixtures made by oggenc: a mono and a stereo one.
    folder = os.path.join(HERE, "..", "tests", "fixtures", "audio")

    def read(name):
        with open(os.path.join(folder, name), "rb") as f:
            return f.read()

    return {"mono": read("tone_mono.ogg"), "stereo": read("loud_stereo.ogg"),
            "damaged_chain": ogg_damaged_chain(read("tone_mono.ogg"), read("tone_stereo.ogg"))}


def mp3_inputs():
    # The mp3 test fixtures (sox tones encoded by lame), whole and cut inside a frame.
    folder = os.path.join(HERE, "..", "tests", "fixtures", "audio")
    with open(os.path.join(folder, "tone_stereo.mp3"), "rb") as f:
        stereo = f.read()
    return {"stereo": stereo, "cut": stereo[:1000]}


def achievement_inputs():
    # Records of the achievement cache: type, name and a zero byte, 32-bit value.
    def record(kind, name, value):
        return struct.pack("<i", kind) + name + b"\0" + struct.pack("<I", value)
    queue = record(1, b"first_win", 1) + record(2, b"board", 0x3FC00000) + record(7, b"", 0)
    return {"queue": queue, "cut": queue[:-3], "no-zero": struct.pack("<i", 1) + b"name"}


def recording_inputs():
    plan = [{"frames": 1, "keys": [65], "mouse": [3, 4], "buttons": [1], "text": "ab"}]
    return {"one-frame": input_record.from_plan(plan), "cut": input_record.from_plan(plan + plan)[:4000]}


def vector_block(fill_words, with_bitmap=False):
    """A version 6 vector block: optionally a 1x1 raw bitmap item, one shape with one fill and a square of two
    triangles, one frame drawing the shape, and a 2x2 mask."""
    w = []
    items = 2 if with_bitmap else 1
    words = [0x80000000, 6, items]
    if with_bitmap:
        words += [2, 2, 6, 1, 1, 4, 0, 0, 0xFF0000FF]
    words += [1, 1, 0, 0, 0, 0, 1, 1, 0, 1] + fill_words
    words += [0, 0, 0xFFFFFFFF, 4, 0, 2, 0, 0, 0, 0, 0, 0, 0]
    floats = [0, 0, 200, 0, 200, 200, 0, 200]
    data = struct.pack("<%dI" % len(words), *words) + struct.pack("<8f", *floats)
    data += struct.pack("<6I", 0, 1, 2, 0, 2, 3)
    box = struct.pack("<4f", 0, 200, 0, 200)
    data += struct.pack("<II", 0, 1) + box + struct.pack("<III", 1, 2, 2)
    data += struct.pack("<I", 1) + box
    data += struct.pack("<4I", 1, 1, 1, 0) + struct.pack("<4i", 256, 256, 256, 256) + struct.pack("<4i", 0, 0, 0, 0)
    data += struct.pack("<4f", 0, 0, 0, 0) + struct.pack("<6f", 1, 0, 0, 0, 1, 0) + struct.pack("<3I", 0, 0, 0)
    data += struct.pack("<I", 2) + b"\x04\x00\x00\x00"
    del w
    return data


def vector_inputs():
    gradient = [2, 0] + list(struct.unpack("<6I", struct.pack("<6f", 1, 0, 0, 0, 1, 0))) + [0, 0, 0, 2, 0, 0xFF0000FF,
                                                                                           255, 0xFF00FF00]
    return {"solid": vector_block([1, 0xFF0000FF]), "gradient": vector_block(gradient),
            "bitmap-fill": vector_block([3, 0, 2] + list(struct.unpack("<6I", struct.pack("<6f", 1, 0, 0, 0, 1, 0)))
                                        + [0, 0, 0], with_bitmap=True)}


SHADER_VERTEX = """struct VS_IN { float4 pos : POSITION; float4 col : COLOR0; float2 uv : TEXCOORD0; };
struct VS_OUT { float4 pos : POSITION; float4 col : COLOR0; float2 uv : TEXCOORD0; };
uniform float4x4 cl_Matrices[5];
uniform float3 u_list[2];
uniform int u_count;
VS_OUT main(VS_IN i) {
    VS_OUT o;
    o.pos = mul(cl_Matrices[4], float4(i.pos.xyz, 1.0)) + float4(u_list[0], u_count);
    o.col = i.col;
    o.uv = i.uv;
    return o;
}
"""
SHADER_FRAGMENT = """uniform float4 u_tint;
sampler2D cl_BaseTexture : register(s0);
float4 main(float4 col : COLOR0, float2 uv : TEXCOORD0) : COLOR0 {
    return tex2D(cl_BaseTexture, uv) * col * u_tint;
}
"""


def shdr_body(base, shaders):
    """A SHDR chunk body whose first byte sits at file offset `base`: the entry count and offsets, each
    record (name, kind, eight source offsets with the vertex and fragment texts as sources 5 and 6, the
    attribute names, an extension block when asked) and the texts after the records. None is an empty
    entry."""
    records = []
    at = base + 4 + 4 * len(shaders)
    for s in shaders:
        if s is None:
            records.append(None)
            continue
        words = 11 + len(s.get("attributes", ()))
        extension = s.get("extension")
        if extension is not None:
            words += 1 + (11 if extension >= 2 else 8 if extension >= 1 else 0)
        records.append(at)
        at += 4 * words
    texts = b""

    def text(t):
        nonlocal texts
        offset = at + len(texts)
        texts += t.encode() + b"\0"
        return offset
    body = struct.pack("<I", len(shaders)) + b"".join(struct.pack("<I", r or 0) for r in records)
    for s in shaders:
        if s is None:
            continue
        extension = s.get("extension")
        sources = [0] * 8
        sources[4] = text(s["vertex"]) if s.get("vertex") is not None else 0
        sources[5] = text(s["fragment"]) if s.get("fragment") is not None else 0
        kind = s.get("kind", 2) | (0x80000000 if extension is not None else 0)
        attributes = [text(a) for a in s.get("attributes", ())]
        words = [text(s["name"]), kind] + sources + [len(attributes)] + attributes
        if extension is not None:
            words += [extension] + [0] * (11 if extension >= 2 else 8 if extension >= 1 else 0)
        body += struct.pack(f"<{len(words)}I", *words)
    return body + texts


def shader_inputs():
    tint = {"name": "tint", "vertex": SHADER_VERTEX, "fragment": SHADER_FRAGMENT}
    plain = {"name": "plain", "vertex": "float4 main(float4 p : POSITION) : POSITION { return p; }",
             "fragment": "float4 main(float4 c : COLOR0) : COLOR0 { return c; }", "extension": 2,
             "attributes": ["in_Position", "in_Colour"]}
    return {
        "tint": shdr_body(16, [tint]),
        "two-and-empty": shdr_body(16, [plain, None, dict(plain, name="old", extension=1, kind=1)]),
        "broken-source": shdr_body(16, [{"name": "bad", "vertex": "float4 main() : POSITION { return x; }",
                                         "fragment": ""}]),
    }


def model_inputs():
    def line(kind, *values):
        return ("%d" % kind + "".join(" %10.4f" % v for v in values + (0,) * (10 - len(values))) + "\r\n")
    commands = [line(0, 4), line(3, 0, 0, 0, 0xFF0000, 1), line(9, 1, 1, 0, 0, 0, 1, 0.5, 0.5, 255, 1),
                line(2, 10, 0, 0), line(1),
                line(10, 0, 0, 0, 10, 10, 10, 1, 1), line(11, 0, 0, 0, 8, 8, 8, 1, 1, 1, 12),
                line(12, 0, 0, 0, 8, 8, 8, 1, 1, 0, 5), line(13, 0, 0, 0, 8, 8, 8, 1, 1, 16),
                line(14, 0, 0, 0, 8, 8, 8, 1, 1), line(15, 0, 0, 0, 8, 8, 0, 1, 1), line(99, 1)]
    every = "100\r\n%d\r\n" % len(commands) + "".join(commands)
    return {"every-command": every.encode(), "lf-ends": every.replace("\r\n", "\n").encode(),
            "empty": b"100\n0\n"}


def savegame_inputs():
    game, _ = build(datafile_seeds()["objects-rooms"])
    state = struct.pack("<ii", 851, 0)
    return {"header-only": struct.pack("<I", len(game)) + game + state}


def datafile_regressions():
    base, _ = build(VARIABLE_GAME)
    vari = chunk_body(base, "VARI")
    out = {}
    for name, counts in (("vari-globals-2p28", (1 << 28, 1, 1)), ("vari-instances-1e8", (2, 100000000, 1)),
                         ("vari-locals-max", (2, 1, 0x7FFFFFFF))):
        data = bytearray(base)
        struct.pack_into("<iii", data, vari, *counts)
        out[name] = bytes(data)
    names = ["s" * 40 + str(i) for i in range(3)]
    # A second PATH chunk naming the first one's entries: the first chunk's paths must be freed.
    resources, _ = build(RESOURCE_GAME)
    path = chunk_of(resources, "PATH")
    twice = resources + b"PATH" + struct.pack("<I", len(path)) + path
    out["path-twice"] = twice[:4] + struct.pack("<I", len(twice) - 8) + twice[8:]
    out["scpt-twice"] = build({
        "bytecode_version": 16,
        "codes": [{"name": "csl_Script_" + n, "asm": ["exit.i"]} for n in names],
        "scripts": [{"name": n, "code": i} for i, n in enumerate(names)],
        "chunks": [{"tag": "SCPT", "hex": "00000000", "before": "CODE"}]})[0]
    return out


def shader_regressions():
    # The compiler's front end crashes on an entry point parameter without a name: the stage fails alone.
    unnamed = {"name": "unnamed", "vertex": "float4 main(float : POSITION) : POSITION { return 0; }",
               "fragment": SHADER_FRAGMENT}
    return {"entry-parameter-without-name": shdr_body(16, [unnamed, {"name": "tint", "vertex": SHADER_VERTEX,
                                                                     "fragment": SHADER_FRAGMENT}])}


# The game the ingame target splices its chunk into: every kind of content the builder makes, two rooms
# (one with views, backgrounds, tiles and creation codes, one with layers) and code the rooms run.
INGAME_GAME = {
    "bytecode_version": 16, "globals": ["score"], "instance_vars": ["hp"],
    "functions": ["show_debug_message"],
    "codes": [{"name": "csl_Script_s", "asm": ["push.i 3", "pop.v.i global.score", "exit.i"]}],
    "scripts": [{"name": "s", "code": 0}],
    "options": {"layout": "new", "flags": ["show_cursor"], "constants": {"VersionMajor": "1"}},
    "sprites": RESOURCE_GAME["sprites"], "backgrounds": RESOURCE_GAME["backgrounds"],
    "fonts": RESOURCE_GAME["fonts"], "paths": RESOURCE_GAME["paths"], "timelines": RESOURCE_GAME["timelines"],
    "objects": [{"name": "o", "sprite": 0, "depth": -5,
                 "events": [{"kind": "create", "asm": ["push.i 7", "pop.v.i self.hp", "exit.i"]},
                            {"kind": "other", "number": "room_start", "code": "csl_Script_s"}]},
                {"name": "w", "solid": True, "persistent": True}],
    "rooms": [{"name": "first", "width": 64, "height": 48, "views_enabled": True,
               "creation_code": {"asm": ["push.i 1", "pop.v.i global.score", "exit.i"]},
               "backgrounds": [{"visible": True, "index": 0}],
               "views": [{"visible": True, "x": 0, "y": 0, "width": 32, "height": 24, "port_width": 64,
                          "port_height": 48, "object": "o"}],
               "instances": [{"x": 4, "y": 8, "object": "o", "creation_code": {"asm": "exit.i"}},
                             {"x": 16, "y": 16, "object": "w"}],
               "tiles": [{"x": 0, "y": 0, "background": 0, "width": 1, "height": 1, "depth": 10}]},
              {"name": "second", "width": 32, "height": 32,
               "instances": [{"x": 1, "y": 1, "object": "o"}],
               "layers": [{"name": "Instances", "id": 1, "type": "instances", "depth_code": 0},
                          {"name": "Back", "id": 2, "type": "background", "depth_code": 1, "sprite": 0}]}],
}

def chunk_list(data):
    """(tag, body offset, body length) of every chunk of a FORM image, in file order."""
    out = []
    at = 8
    while at + 8 <= len(data):
        length = struct.unpack_from("<I", data, at + 4)[0]
        out.append((data[at:at + 4].decode("latin-1"), at + 8, length))
        at += 8 + length
    return out


# Room for a spliced chunk before each chunk of the ingame target's base game: a chunk the loader skips.
INGAME_PAD_TAG = "DAFL"
INGAME_PAD = 4096


def ingame_base(recipe=INGAME_GAME, language=True):
    """The base game of a whole-game target: an empty chunk of INGAME_PAD bytes before each chunk of the
    recipe's game and, with `language`, a language table (LANG) last."""
    plain = build(recipe)[0]
    recipe = dict(recipe)
    pads = [{"tag": INGAME_PAD_TAG, "hex": "00" * INGAME_PAD, "before": tag} for tag, _, _ in chunk_list(plain)]
    pads.append({"tag": INGAME_PAD_TAG, "hex": "00" * INGAME_PAD})
    if not language:
        recipe["chunks"] = recipe.get("chunks", []) + pads
        return build(recipe)[0]
    # The table's texts lie at file offsets: a first build finds where its body goes.
    recipe["chunks"] = pads + [{"tag": "LANG", "hex": lang_body(0).hex()}]
    at = chunk_body(build(recipe)[0], "LANG")
    recipe["chunks"] = pads + [{"tag": "LANG", "hex": lang_body(at).hex()}]
    return build(recipe)[0]


def ingame_slots(base, tags=None):
    """(tag, body offset, body length, offset of the room before it) of every chunk the target can pick:
    those of `tags` (every chunk when None), in file order."""
    chunks = chunk_list(base)
    return [(tag, start, length, chunks[i - 1][1] - 8) for i, (tag, start, length) in enumerate(chunks)
            if tag != INGAME_PAD_TAG and (tags is None or tag in tags)]


def relocated(data, start, length, new_start):
    """A chunk body moved to `new_start`: every aligned word that points inside the body moves with it."""
    body = bytearray(data[start:start + length])
    for i in range(0, length - 3, 4):
        word = struct.unpack_from("<I", body, i)[0]
        if start <= word < start + length:
            struct.pack_into("<I", body, i, word - start + new_start)
    return bytes(body)


def ingame_inputs(base=None, tags=None):
    """One seed per chunk a whole-game target picks: the chunk's index among those chunks, then its body as
    it lies when spliced into the room before it."""
    base = ingame_base() if base is None else base
    out = {}
    for index, (tag, start, length, room) in enumerate(ingame_slots(base, tags)):
        out[f"{index:02d}-{tag.lower()}"] = bytes([index]) + relocated(base, start, length, room + 8)
    return out


def write_ingame_base(path, base=None, recipe_name="INGAME_GAME", target="ingame"):
    """A whole-game target's base game, with the rooms' zero bodies left out (the target puts them back)."""
    base = ingame_base() if base is None else base
    compact = bytearray(base[:8])
    for tag, start, length in chunk_list(base):
        compact += base[start - 8:start]
        if tag != INGAME_PAD_TAG:
            compact += base[start:start + length]
    lines = [f"// The {target} target's base game, written by make_inputs.py from its {recipe_name} recipe: every",
             f"// {INGAME_PAD_TAG} chunk's {INGAME_PAD} zero bytes are left out.",
             f"constexpr unsigned kIngameCompactSize = {len(compact)};",
             "constexpr unsigned char kIngameCompact[] = {"]
    for i in range(0, len(compact), 20):
        lines.append("    " + " ".join(f"0x{b:02x}," for b in compact[i:i + 20]))
    lines.append("};")
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


def call(function, args=(), into=None):
    """Assembly of a call: each argument a list of lines pushing it (given first to last, pushed last
    first), the result popped into `into` or dropped."""
    out = [line for arg in reversed(args) for line in arg]
    return out + [f"call.i {function}, {len(args)}", f"pop.v.v {into}" if into else "popz.v"]


def num(value):
    return [f"push.i {value}", "conv.i.v"]


def text_arg(value):
    return [f'push.s "{value}"', "conv.s.v"]


def fixture(*path):
    with open(os.path.join(HERE, "..", "tests", "fixtures", *path), "rb") as f:
        return f.read()


# The ingame_media target's game: sounds of both kinds with their audio data and groups, and extension
# packages of every file kind; its rooms play, tune and stop the sounds.
MEDIA_GAME = {
    "bytecode_version": 16,
    "options": {"layout": "new", "flags": ["new_audio"]},
    "sounds": [{"name": "snd_a", "flags": 101, "audio": 0}, None,
               {"name": "music", "flags": 100, "type": ".ogg", "file": "music.ogg", "group": 1, "audio": 1},
               {"name": "snd_b", "flags": 1, "volume": 0.5, "pitch": 1.0, "group": 2, "audio": 2},
               {"name": "streamed", "flags": 102, "type": ".ogg", "file": "streamed.ogg", "audio": 1}],
    "audio": [{"hex": fixture("audio", "pcm8_mono.wav").hex()}, None, {"hex": fixture("audio", "ramp_list.wav").hex()}],
    "audio_groups": ["audiogroup_default", "music", None],
    "extensions": [
        {"name": "pack", "further": ["", "1.0"], "files": [
            {"name": "ext.dll", "init": "ext_init", "final": "ext_final",
             "functions": [{"name": "ext_add", "id": 1, "returns": 2, "args": [2, 2]},
                           {"name": "ext_join", "id": 2, "convention": 11, "returns": 1, "args": [1, 1]}]},
            None,
            {"name": "ext.txt", "kind": 2, "functions": [{"name": "ext_script", "id": 3, "args": [2]}]}]},
        None,
        {"name": "other", "files": [{"name": "other.js", "kind": 5, "final": "end"}]}],
    "objects": [{"name": "player", "events": [
        {"kind": "create", "asm": call("audio_play_sound", [num(0), num(1), num(0)], "self.v") +
                                  call("audio_sound_gain", [["push.v self.v"], num(0), num(100)]) +
                                  call("audio_sound_pitch", [["push.v self.v"], num(2)]) +
                                  call("audio_play_sound", [num(3), num(0), num(1)]) +
                                  call("sound_play", [num(2)]) + ["exit.i"]},
        {"kind": "other", "number": "room_end", "asm": call("audio_is_playing", [num(0)]) +
                                                       call("audio_stop_sound", [num(3)]) +
                                                       call("audio_stop_all") + ["exit.i"]}]}],
    "rooms": [{"name": "first", "instances": [{"x": 1, "y": 2, "object": "player"}],
               "creation_code": {"asm": call("audio_group_set_gain", [num(1), num(1), num(0)]) +
                                 call("audio_group_is_loaded", [num(1)]) + ["exit.i"]}},
              {"name": "second", "instances": [{"x": 3, "y": 4, "object": "player"}]}],
}
MEDIA_TAGS = ("OPTN", "EXTN", "SOND", "AGRP", "AUDO")


# The ingame_physics target's game: a room with a physics world and instances of objects with every kind
# of fixture (a circle, a box, a polygon, a sensor, a kinematic body), some scaled and mirrored.
def physics_object(name, **physics):
    return {"name": name, "sprite": 0, "physics": dict({"uses": True}, **physics)}


PHYSICS_GAME = {
    "bytecode_version": 16,
    "sprites": [{"name": "spr", "width": 8, "height": 8, "frames": [{"rgba": "ff0000ff" * 64}]}],
    "objects": [physics_object("ball", shape=0, points=[[4, 4], [4, 0]], density=1.0, restitution=0.5),
                physics_object("box", shape=1, points=[[0, 0], [8, 0], [8, 8], [0, 8]], group=-1),
                physics_object("wedge", shape=2, points=[[0, 0], [8, 2], [4, 8]], friction=0.9),
                physics_object("sensor", shape=1, sensor=True, points=[[0, 0], [8, 0], [8, 8], [0, 8]]),
                physics_object("mover", shape=1, kinematic=True, awake=False,
                               points=[[0, 0], [16, 0], [16, 4], [0, 4]]),
                {"name": "plain", "sprite": 0}],
    "rooms": [{"name": "world", "width": 64, "height": 64, "physics": True, "gravity_x": 0, "gravity_y": 10,
               "pixels_to_metres": 0.1,
               "instances": [{"x": 8, "y": 8, "object": "ball"}, {"x": 20, "y": 8, "object": "box"},
                             {"x": 30, "y": 8, "object": "wedge", "scale_x": -1},
                             {"x": 40, "y": 8, "object": "sensor", "scale_x": 2, "scale_y": 0.5},
                             {"x": 8, "y": 40, "object": "mover"}, {"x": 50, "y": 50, "object": "ball"},
                             {"x": 2, "y": 2, "object": "plain"}]},
              {"name": "flat", "instances": [{"x": 1, "y": 1, "object": "box"}]}],
}
PHYSICS_TAGS = ("OBJT", "ROOM")


# The net_game target's game: its one instance opens a framed TCP server, a raw TCP server, a UDP server
# and a reliable-UDP socket on free ports, answers each data event on the socket it came from, greets each
# new client, and closes everything at the room's end.
def _net_event():
    def field(key, into):
        return call("ds_map_find_value", [["push.v self.async_load"], text_arg(key)], into)
    keys = [("type", "self.t"), ("id", "self.i"), ("socket", "self.c"), ("buffer", "self.b"), ("size", "self.n"),
            ("ip", "self.a"), ("port", "self.p")]
    lines = [line for key, into in keys for line in field(key, into)]
    lines += ["push.v self.t", "push.i 1", "set.i.v eq", "bf notconnect"]
    lines += call("network_send_packet", [["push.v self.c"], ["push.v global.hello"], num(4)])
    lines += ["b done", "notconnect:", "push.v self.t", "push.i 3", "set.i.v eq", "bf done"]
    lines += call("buffer_read", [["push.v self.b"], num(1)], "self.v")
    lines += ["push.v self.i", "push.v global.udp", "set.v.v eq", "bt datagram",
              "push.v self.i", "push.v global.rudp", "set.v.v eq", "bt datagram"]
    lines += call("network_send_packet", [["push.v self.i"], ["push.v self.b"], ["push.v self.n"]])
    lines += ["b done", "datagram:"]
    lines += call("network_send_udp", [["push.v self.i"], ["push.v self.a"], ["push.v self.p"], ["push.v self.b"],
                                       ["push.v self.n"]])
    return lines + ["done:", "exit.i"]


NET_GAME = {
    "bytecode_version": 16, "globals": ["framed", "raw", "udp", "rudp", "hello"], "builtin_vars": ["async_load"],
    "objects": [{"name": "host", "events": [
        {"kind": "create", "asm": call("network_create_server", [num(0), num(0), num(4)], "global.framed") +
                                  call("network_create_server_raw", [num(0), num(0), num(4)], "global.raw") +
                                  call("network_create_server", [num(1), num(0), num(4)], "global.udp") +
                                  call("network_create_socket_ext", [num(1), num(0)], "global.rudp") +
                                  call("network_set_config", [num(2), ["push.v global.rudp"]]) +
                                  call("buffer_create", [num(4), num(0), num(1)], "global.hello") + ["exit.i"]},
        {"kind": "other", "number": 68, "asm": _net_event()},
        {"kind": "other", "number": "room_end", "asm": call("network_destroy", [["push.v global.framed"]]) +
                                                       call("network_destroy", [["push.v global.raw"]]) +
                                                       call("network_destroy", [["push.v global.udp"]]) +
                                                       call("network_destroy", [["push.v global.rudp"]]) +
                                                       call("buffer_delete", [["push.v global.hello"]]) +
                                                       ["exit.i"]}]}],
    "rooms": [{"name": "net", "instances": [{"x": 0, "y": 0, "object": "host"}]}],
}


def write_game_inc(path, recipe, recipe_name, target):
    """A game for a target to load whole: the image as a byte array."""
    data = build(recipe)[0]
    lines = [f"// The {target} target's game, written by make_inputs.py from its {recipe_name} recipe.",
             f"constexpr unsigned kGameSize = {len(data)};",
             "constexpr unsigned char kGame[] = {"]
    for i in range(0, len(data), 20):
        lines.append("    " + " ".join(f"0x{b:02x}," for b in data[i:i + 20]))
    lines.append("};")
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


# The net_game target's first byte: the socket (low two bits) and, for a stream, the piece size.
NET_FRAMED, NET_RAW, NET_UDP, NET_RELIABLE = 0, 1, 2, 3


def net_game_inputs():
    def frame(payload):
        return struct.pack("<3I", 0xDEADC0DE, 12, len(payload)) + payload
    reply = struct.pack("<4I", 0xCAFEBABE, 0xDEADB00B, 16, 0)

    def rely(kind, seq, payload):
        body = bytes([kind, 0, 0, 0]) + struct.pack("<I", seq) + payload
        return struct.pack("<I", zlib.crc32(body) ^ 0xFFFFFFFF) + body

    def datagrams(*items):
        return b"".join(bytes([len(d)]) + d for d in items)
    return {
        "framed": bytes([NET_FRAMED | 4 * 12]) + reply + frame(b"\x05hello") + frame(b"") + frame(b"\x01two"),
        "framed-lying": bytes([NET_FRAMED | 4 * 3]) + reply + struct.pack("<3I", 0xDEADC0DE, 12, 0x7FFFFFF0),
        "raw": bytes([NET_RAW | 4 * 5]) + b"raw bytes, any length" + frame(b"x"),
        "udp": bytes([NET_UDP]) + datagrams(b"\x07plain", frame(b"\x02framed"), frame(b"short")[:14], b""),
        "reliable": bytes([NET_RELIABLE]) + datagrams(rely(1, 0, b"\x01first"), rely(1, 2, b"\x03later"),
                                                      rely(1, 1, b"\x02second"), rely(0, 0, b"\x09none"),
                                                      rely(2, 0, struct.pack("<2I", 0, 1)), b"\0" * 9),
    }


def write(folder, files):
    os.makedirs(folder, exist_ok=True)
    for name, data in files.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


SKELETON_RIG = {
    "skeleton": {"spine": "2.1.27"},
    "bones": [{"name": "root"}, {"name": "a", "parent": "root", "length": 10, "rotation": 20},
              {"name": "b", "parent": "a", "x": 10, "length": 8}, {"name": "t", "parent": "root", "x": 12, "y": 4}],
    "ik": [{"name": "k", "bones": ["a", "b"], "target": "t"}],
    "slots": [{"name": "box", "bone": "root", "attachment": "hit"}, {"name": "arm", "bone": "a", "attachment": "m"},
              {"name": "leg", "bone": "b", "attachment": "w"}, {"name": "hand", "bone": "b", "attachment": "square"}],
    "skins": {"default": {
        "box": {"hit": {"type": "boundingbox", "vertices": [-5, -5, 5, -5, 5, 5]}},
        "arm": {"m": {"type": "mesh", "path": "skin", "uvs": [0, 0, 1, 0, 1, 1], "triangles": [0, 1, 2],
                      "vertices": [0, 0, 4, 0, 4, 4]}},
        "leg": {"w": {"type": "skinnedmesh", "path": "skin", "uvs": [0, 0, 1, 0, 1, 1], "triangles": [0, 1, 2],
                      "vertices": [1, 1, 0, 0, 1, 2, 1, 4, 0, 0.5, 2, 2, 1, 1, 4, 0.5]}},
        "hand": {"square": {"width": 4, "height": 4}}}},
    "events": {"e": {"int": 1}},
    "animations": {"go": {
        "bones": {"a": {"rotate": [{"time": 0, "angle": 0, "curve": [0.25, 0, 0.75, 1]}, {"time": 1, "angle": 90}],
                        "translate": [{"time": 0, "x": 1, "curve": "stepped"}, {"time": 1, "y": 2}],
                        "scale": [{"time": 0.5, "x": 2}], "flipX": [{"time": 0.2, "x": 1}]}},
        "slots": {"hand": {"color": [{"time": 0, "color": "ff00ff80"}, {"time": 1, "color": "ffffffff"}],
                           "attachment": [{"time": 0.5, "name": None}]}},
        "ik": {"k": [{"time": 0, "mix": 0.5}, {"time": 1, "mix": 1, "bendPositive": False}]},
        "ffd": {"default": {"arm": {"m": [{"time": 0}, {"time": 1, "offset": 2, "vertices": [1, 1]}]},
                            "leg": {"w": [{"time": 0, "vertices": [1, 2, 3, 4]}]}}},
        "drawOrder": [{"time": 0.3, "offsets": [{"slot": "box", "offset": 3}]}, {"time": 0.9}],
        "events": [{"time": 0.5, "name": "e"}]}}}


def skeleton_json_inputs():
    return {"rig": json.dumps(SKELETON_RIG).encode(),
            "truncated": json.dumps(SKELETON_RIG).encode()[:300],
            "escapes": b'{"bones": [{"name": "caf\\u00e9 \\ud83d\\ude00"}], "slots": [{"name": "s", "bone": "x"}]}'}


def skeleton_atlas_inputs():
    page = ("page.png\nsize: 16,16\nformat: RGBA8888\nfilter: Linear,Linear\nrepeat: none\n"
            "square\n  rotate: false\n  xy: 0, 0\n  size: 8, 8\n  split: 1, 1, 1, 1\n  pad: 0, 0, 0, 0\n"
            "  orig: 8, 8\n  offset: 0, 0\n  index: -1\n")
    return {"atlas": page.encode(), "two-pages": (page + "\nother.png\nformat: Alpha\nfilter: Nearest,MipMap\n"
                                                  "repeat: x\n").encode(), "cut": page.encode()[:70]}


def shared_object(names, tags, strtab_shift=0):
    """A 64-bit little-endian shared object of one loaded segment: its program headers, a dynamic section of
    (tag, name) entries whose names go to the string table (a number is the entry's value as it is), then the
    table (moved by strtab_shift)."""
    table = b"\0"
    entries = []
    for tag, name in zip(tags, names):
        if isinstance(name, int):
            entries.append((tag, name))
            continue
        entries.append((tag, len(table)))
        table += name.encode() + b"\0"
    phoff, phnum = 64, 2
    dynamic_at = phoff + 56 * phnum
    entries += [(5, 0), (10, len(table)), (0, 0)]  # DT_STRTAB (set below), DT_STRSZ, DT_NULL
    strtab_at = dynamic_at + 16 * len(entries)
    entries[-3] = (5, strtab_at + strtab_shift)
    size = strtab_at + len(table)
    header = (b"\x7fELF\2\1\1" + b"\0" * 9 +
              struct.pack("<HHIQQQIHHHHHH", 3, 62, 1, 0, phoff, 0, 0, 64, 56, phnum, 64, 0, 0))
    load = struct.pack("<IIQQQQQQ", 1, 5, 0, 0, 0, size, size, 4096)
    dynamic = struct.pack("<IIQQQQQQ", 2, 6, dynamic_at, dynamic_at, dynamic_at, 16 * len(entries), 16 * len(entries), 8)
    body = b"".join(struct.pack("<qQ", tag, value) for tag, value in entries)
    return header + load + dynamic + body + table


# Dynamic tags beyond the needed names and run paths that the loader honours.
DT_SONAME, DT_FLAGS_1, DT_AUXILIARY, DT_FILTER = 14, 0x6FFFFFFB, 0x7FFFFFFD, 0x7FFFFFFF
DF_1_NODEFLIB, DF_1_ORIGIN = 0x800, 0x80


def built_shared_object(options):
    """A small shared object built by the C compiler ($CC or cc) with the linker options, stripped, with no
    start files: a real linker's dynamic section (hashes, symbol tables, flags) around the tags the options ask
    for. None when no compiler builds it."""
    compiler = os.environ.get("CC", "cc")
    if not shutil.which(compiler):
        return None
    with tempfile.TemporaryDirectory() as folder:
        source, output = os.path.join(folder, "seed.c"), os.path.join(folder, "seed.so")
        with open(source, "w") as f:
            f.write("int seed_answer(void) { return 7; }\n")
        command = [compiler, "-shared", "-fPIC", "-nostdlib", "-s", "-Wl,-z,noseparate-code", "-Wl,--build-id=none",
                   "-Wl,--hash-style=both", "-o", output, source] + options
        if subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode != 0:
            return None
        with open(output, "rb") as f:
            return f.read()


def library_needs_inputs():
    climb = "$ORIGIN/" + "../" * 14 + "tmp/aux.so"
    built = {
        "built-runpath": built_shared_object(
            ["-Wl,--auxiliary=./aux.so", "-Wl,--filter=$ORIGIN/../lib/libf.so", "-Wl,-soname,libseed.so.1",
             "-Wl,-z,origin", "-Wl,--enable-new-dtags", "-Wl,-rpath,$ORIGIN:/opt/lib"]),
        "built-rpath": built_shared_object(
            ["-Wl,--auxiliary=" + climb, "-Wl,-soname,libseed.so.2", "-Wl,--disable-new-dtags", "-Wl,-rpath,$ORIGIN"]),
    }
    inputs = {name: data for name, data in built.items() if data}
    inputs.update({
        "needs": shared_object(["libm.so.6", "./dep.so", "$ORIGIN/../lib:lib:"], [1, 1, 29]),
        "rpath": shared_object(["${ORIGIN}/x.so", "/opt/lib"], [1, 15]),
        "table-outside": shared_object(["libm.so.6"], [1], strtab_shift=1 << 20),
        # Every tag that names something to load or a place to look in, together: a filter and an auxiliary
        # library (by a relative name and by a climb above $ORIGIN), a soname, both run paths (the loader reads
        # RPATH only without RUNPATH) and flags that change the search.
        "all-tags": shared_object(
            ["libm.so.6", "./aux.so", climb, "libseed.so.1", DF_1_NODEFLIB | DF_1_ORIGIN, "$ORIGIN:/opt/lib",
             "${ORIGIN}/lib::."],
            [1, DT_AUXILIARY, DT_FILTER, DT_SONAME, DT_FLAGS_1, 15, 29]),
        # Several filters and auxiliaries by bare names with placeholders the loader fills ($LIB, $PLATFORM),
        # an RPATH alone, a soname used as a needed name too.
        "filters": shared_object(
            ["libf.so", "$LIB/libaux.so", "${PLATFORM}/libf2.so", "libf.so", "$ORIGIN/$LIB:/usr/lib", DF_1_NODEFLIB],
            [DT_SONAME, DT_AUXILIARY, DT_FILTER, 1, 15, DT_FLAGS_1]),
        # An auxiliary name whose string lies past the table's size (DT_STRSZ).
        "aux-past-table": shared_object(["libx.so"], [DT_AUXILIARY], strtab_shift=3),
    })
    return inputs


def loader_cache(entries, old=0):
    """A loader cache: entries of (flags, name, path, processors), behind `old` entries of the older form."""
    strings = b""
    offsets = []
    base = 48 + 24 * len(entries)
    for _, name, path, _ in entries:
        offsets.append((base + len(strings), base + len(strings) + len(name) + 1))
        strings += name + b"\0" + path + b"\0"
    body = b"glibc-ld.so.cache1.1" + struct.pack("<IIB3xI12x", len(entries), len(strings), 2, 0)
    for (flags, _, _, processors), (key, value) in zip(entries, offsets):
        body += struct.pack("<iIIIQ", flags, key, value, 0, processors)
    body += strings
    if not old:
        return body
    prefix = b"ld.so-1.7.0\0" + struct.pack("<I", old) + b"\0" * (12 * old)
    return prefix + b"\0" * (-len(prefix) % 8) + body


def loader_cache_inputs():
    libs = [(0x0303, b"libz.so.1", b"/usr/lib/x86_64-linux-gnu/libz.so.1", 0),
            (0x0303, b"libm.so.6", b"/lib/x86_64-linux-gnu/glibc-hwcaps/x86-64-v3/libm.so.6", 1 << 62),
            (0x0003, b"libz.so.1", b"/usr/lib32/libz.so.1", 0)]
    return {"current": loader_cache(libs), "behind-older": loader_cache(libs, old=2)}


def main(argv):
    root = argv[1] if len(argv) > 1 else HERE
    corpora = {
        "datafile": datafile_inputs(),
        "chunks": chunks_inputs(),
        "debuginfo": debuginfo_inputs(),
        "ds": ds_inputs(),
        "values": values_inputs(),
        "stream": stream_inputs(),
        "image": image_inputs(),
        "text": text_inputs(),
        "json": json_inputs(),
        "http_headers": http_headers_inputs(),
        "iap": iap_inputs(),
        "buffer": buffer_inputs(),
        "zip": zip_inputs(),
        "hiscore": hiscore_inputs(),
        "audio": audio_inputs(),
        "ogg_stream": ogg_stream_inputs(),
        "achievement": achievement_inputs(),
        "recording": recording_inputs(),
        "vector": vector_inputs(),
        "savegame": savegame_inputs(),
        "shader": shader_inputs(),
        "model": model_inputs(),
        "extension": extension_inputs(),
        "extension_stream": extension_stream_inputs(),
        "sound": sound_inputs(),
        "audio_group": audio_group_inputs(),
        "legacy_sound": sound_inputs(),
        "mp3": mp3_inputs(),
        "os_text": os_text_inputs(),
        "ingame": ingame_inputs(),
        "ingame_media": ingame_inputs(ingame_base(MEDIA_GAME, False), MEDIA_TAGS),
        "ingame_physics": ingame_inputs(ingame_base(PHYSICS_GAME, False), PHYSICS_TAGS),
        "net_game": net_game_inputs(),
        "skeleton_json": skeleton_json_inputs(),
        "skeleton_atlas": skeleton_atlas_inputs(),
        "net_frames": net_frames_inputs(),
        "net_rely": net_rely_inputs(),
        "debugger": debugger_inputs(),
        "library_needs": library_needs_inputs(),
        "loader_cache": loader_cache_inputs(),
    }
    for target, files in corpora.items():
        write(os.path.join(root, "corpus", target), files)
    write(os.path.join(root, "regressions", "datafile"), datafile_regressions())
    write(os.path.join(root, "regressions", "shader"), shader_regressions())
    write_ingame_base(os.path.join(root, "targets", "ingame_base.inc"))
    write_ingame_base(os.path.join(root, "targets", "ingame_media_base.inc"), ingame_base(MEDIA_GAME, False),
                      "MEDIA_GAME", "ingame_media")
    write_ingame_base(os.path.join(root, "targets", "ingame_physics_base.inc"),
                      ingame_base(PHYSICS_GAME, False), "PHYSICS_GAME", "ingame_physics")
    write_game_inc(os.path.join(root, "targets", "net_game_base.inc"), NET_GAME, "NET_GAME", "net_game")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

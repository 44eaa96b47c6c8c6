#!/usr/bin/env python3
"""A debugger client for the tests: connects to a runtime's debug server, completes the greeting handshake,
and speaks the debugger packets, decoding each answer field by field with struct.

    python3 debugger_client.py PORT SCENARIO.json

runs a scenario (a list of steps, see run_scenario) and prints one JSON line per step's result."""
import json
import socket
import struct
import sys
import time

MAGIC = 0xBE11C0DE
GREETING = b"CL:Morvel-Connect\0"
REPLY = struct.pack("<IIII", 0xCAFEBABE, 0xDEADB00B, 16, 0)
ACK = struct.pack("<III", 0xDEAFBEAD, 0xF00DBEEB, 12)


class Reader:
    def __init__(self, data, offset=0):
        self.b, self.o = data, offset

    def done(self):
        assert self.o == len(self.b), "%d bytes left over" % (len(self.b) - self.o)

    def take(self, fmt):
        v = struct.unpack_from("<" + fmt, self.b, self.o)
        self.o += struct.calcsize("<" + fmt)
        return v if len(v) > 1 else v[0]

    def string(self):
        n = self.take("I")
        raw = self.b[self.o:self.o + n]
        self.o += n
        assert n >= 1 and raw[-1] == 0, "a string ends with its zero"
        return raw[:-1].decode("utf-8", "replace")

    def blob(self):
        n = self.take("I")
        raw = self.b[self.o:self.o + n]
        self.o += (n + 3) // 4 * 4
        return raw

    def value(self):
        kind = self.take("I")
        k = kind & 0x0FFFFFFF
        if k in (0, 13):
            return self.take("d")
        if k == 1:
            return self.string()
        if k in (2, 3, 6):
            return {"ref": self.take("Q"), "kind": k}
        if k == 7:
            return self.take("i")
        if k == 10:
            return self.take("q")
        return None

    def variables(self):
        return {self.take("i"): self.value() for _ in range(self.take("I"))}

    def instance(self):
        f = {}
        f["id"], f["object_index"] = self.take("II")
        for name in ("x", "y", "direction", "friction", "gravity", "gravity_direction", "hspeed", "vspeed",
                     "speed", "xprevious", "yprevious"):
            f[name] = self.take("f")
        f["sprite_index"] = self.take("i")
        f["image_alpha"], f["image_angle"] = self.take("ff")
        f["image_blend"] = self.take("I")
        f["image_index"] = self.take("f")
        f["image_number"] = self.take("I")
        f["image_speed"], f["image_xscale"], f["image_yscale"] = self.take("fff")
        f["alarm"] = list(self.take("12i"))
        f["path_index"] = self.take("i")
        self.take("ffIfffff")  # path fields, xstart, ystart
        f["persistent"], f["depth"], f["visible"], f["mask_index"], f["solid"] = self.take("IfIiI")
        f["bbox"] = list(self.take("4i"))
        self.take("4f")
        f["physics"] = dict(zip(PHYSICS_FIELDS, self.take(PHYSICS_FORMAT)))
        f["timeline_index"] = self.take("i")
        self.take("IffI")
        f["variables"] = self.variables()
        return f


# The 18 physics fields of the instance view, in their order.
PHYSICS_FIELDS = ("phy_active", "phy_fixed_rotation", "phy_angular_velocity", "phy_linear_velocity_x",
                  "phy_linear_velocity_y", "phy_speed_x", "phy_speed_y", "phy_position_x", "phy_position_y",
                  "phy_rotation", "phy_bullet", "phy_com_x", "phy_com_y", "phy_dynamic", "phy_kinematic",
                  "phy_inertia", "phy_mass", "phy_sleeping")
PHYSICS_FORMAT = "II8fIffIIffI"


class DebuggerClient:
    def __init__(self, port, host="127.0.0.1", timeout=10.0):
        self.sock = socket.create_connection((host, port), timeout=timeout)
        greeting = self.read_exact(len(GREETING))
        if greeting != GREETING:
            raise RuntimeError("no greeting: %r" % greeting)
        self.sock.sendall(REPLY)
        if self.read_exact(12) != ACK:
            raise RuntimeError("no acknowledgement")

    def close(self):
        self.sock.close()

    def read_exact(self, n):
        data = b""
        while len(data) < n:
            chunk = self.sock.recv(n - len(data))
            if not chunk:
                raise RuntimeError("connection closed")
            data += chunk
        return data

    def send(self, command, fields=b""):
        self.sock.sendall(struct.pack("<IIII", MAGIC, 44, 16 + len(fields), command) + fields)

    def answer(self, command):
        """The fields of the next answer, which must be for the command."""
        magic, length, got = struct.unpack("<III", self.read_exact(12))
        assert magic == MAGIC, hex(magic)
        body = self.read_exact(length - 12)
        assert got == command, (got, command)
        return Reader(body)

    def ask(self, command, fields=b""):
        self.send(command, fields)
        return self.answer(command)

    # ---- Commands
    def status(self, echo=1, flags=0):
        r = self.ask(1, struct.pack("<Ii", echo, flags))
        paused, echoed, fps, memory, zero = r.take("IIiIQ")
        return {"paused": paused, "echo": echoed, "fps": fps, "console": r.string(), "profile": profile(r)}

    def wait_for(self, predicate, seconds=10.0, flags=0):
        end = time.time() + seconds
        while time.time() < end:
            s = self.status(flags=flags)
            if predicate(s):
                return s
            time.sleep(0.05)
        raise RuntimeError("timed out waiting")

    def structure(self):
        r = self.ask(2)
        out = {"codes": {}, "objects": {}, "scripts": {}}
        while r.o < len(r.b):
            tag = r.take("I")
            if tag == 0x5645525F:
                out["version"], out["os"] = r.take("II")
            elif tag == 0x434F4445:
                for _ in range(r.take("I")):
                    index, name, code = r.take("I"), r.string(), r.blob()
                    out["codes"][name] = {"index": index, "bytes": len(code)}
            elif tag == 0x4F424A5F:
                for _ in range(r.take("I")):
                    index = r.take("I")
                    r.take("5I")
                    name = r.string()
                    events = []
                    for kind in range(11):
                        for _ in range(r.take("I")):
                            number, code_index, address = r.take("IIQ")
                            events.append({"kind": kind, "number": number, "code": code_index, "address": address,
                                           "name": r.string()})
                    out["objects"][name] = {"index": index, "events": events}
            elif tag == 0x43434F44:
                out["rooms"] = {}
                for _ in range(r.take("I")):
                    room = r.string()
                    if r.take("I") != 0xFFFFFFFF:
                        r.take("Q")
                    placed = []
                    for _ in range(r.take("I")):
                        code_index, address = r.take("IQ")
                        placed.append({"code": code_index, "address": address, "name": r.string(), "id": r.take("I")})
                    out["rooms"][room] = placed
            elif tag == 0x53435254:
                for _ in range(r.take("I")):
                    index = r.take("i")
                    address = r.take("Q") if index >= 0 else 0
                    out["scripts"][r.string()] = address
            elif tag == 0x46554E43:
                out["builtins"] = [r.string() for _ in range(r.take("I"))]
                out["builtin_vars"] = [r.string() for _ in range(r.take("I"))]
                out["globals"] = {r.take("i"): r.string() for _ in range(r.take("I"))}
                out["instance_vars"] = {r.take("i"): r.string() for _ in range(r.take("I"))}
                out["local_names"] = {}
                for _ in range(r.take("I")):
                    code = r.string()
                    out["local_names"][code] = {r.take("i"): r.string() for _ in range(r.take("I"))}
                r.take("Q")
                out["strings"] = [r.string() for _ in range(r.take("I"))]
            elif tag == 0x544D4C4E:
                for _ in range(r.take("I")):
                    r.string()
                    for _ in range(r.take("I")):
                        r.take("IIQ")
            else:
                raise RuntimeError("unknown section %x" % tag)
        r.done()
        return out

    def breakpoints(self, entries):
        self.send(9, struct.pack("<I", len(entries)) + b"".join(struct.pack("<QI", a, s) for a, s in entries))

    def update(self, flags=0x7F):
        r = self.ask(11, struct.pack("<i", flags))
        out = {"paused": r.take("I")}
        if not out["paused"]:
            out["globals"] = r.variables()
            out["ds_counts"] = list(r.take("6I"))
            out["instances"] = [r.take("II") for _ in range(r.take("I"))]
            r.done()
            return out
        r.take("IQ")
        address = r.take("Q")
        if address != 0xFFFFFFFFFFFFFFFF:
            out["code"], out["position"], out["self"], out["other"] = address, *r.take("III")
            out["locals"] = r.variables()
            if r.take("I"):
                out["self_view"] = r.instance()
            if r.take("I") != 0xFFFFFFFF:
                r.o -= 4
                out["arguments"] = [r.value() for _ in range(r.take("I"))]
                out["frames"] = []
                for _ in range(r.take("I")):
                    code, position, self_id, other_id = r.take("QIII")
                    arguments = [r.value() for _ in range(r.take("I"))]
                    out["frames"].append({"code": code, "position": position, "self": self_id, "other": other_id,
                                          "arguments": arguments, "locals": r.variables()})
        out["globals"] = r.variables()
        out["console"] = r.string()
        out["ds_counts"] = list(r.take("6I"))
        out["instances"] = [r.take("II") for _ in range(r.take("I"))]
        states = r.take("I")
        if states:
            assert states == 35, states
            out["render_states"] = list(r.take("32I"))
            out["draw_colour"], out["draw_alpha"], out["mode_3d"] = r.take("III")
        textures = r.take("i")
        if textures >= 1:
            out["application_surface"] = r.take("i")
            out["surfaces"] = [r.take("I") for _ in range(r.take("I"))]
        out["message"] = r.string()
        r.done()
        return out

    def instances(self, ids):
        r = self.ask(7, struct.pack("<I", len(ids)) + b"".join(struct.pack("<I", i) for i in ids))
        out = {}
        for _ in range(r.take("I")):
            i = r.take("I")
            out[i] = r.instance() if r.take("I") else None
        return out

    def ds(self, kind, index, start=-1):
        r = self.ask(13, struct.pack("<IIIi", 1, kind, index, start))
        r.take("IIII")
        total = r.take("I")
        if total == 0xFFFFFFFF:
            return None
        count = r.take("I")
        if kind == 1:
            out = {"total": total, "entries": [(r.value(), r.value()) for _ in range(count)]}
        else:
            out = {"total": total, "entries": [r.value() for _ in range(count)]}
        r.done()
        return out

    def buffer(self, index, page=0):
        r = self.ask(16, struct.pack("<iiI", 1, index, page))
        assert r.take("I") == 1
        assert r.take("i") == index
        size = r.take("I")
        if size == 0xFFFFFFFF:
            r.done()
            return None
        kind, alignment, position, offset, length = r.take("5I")
        data = r.b[r.o:r.o + length]
        r.o += length
        r.done()
        return {"size": size, "type": kind, "alignment": alignment, "position": position, "offset": offset,
                "bytes": data.hex()}

    def images(self, requests):
        """[(id, is texture)] -> one entry per request: None, or the image with its pixels (hex, bytes B, G, R,
        A of each pixel)."""
        r = self.ask(18, struct.pack("<i", len(requests)) + b"".join(struct.pack("<II", i, t) for i, t in requests))
        out = []
        assert r.take("I") == len(requests)
        for _ in requests:
            texture = r.take("i")
            if texture == -1:
                out.append(None)
                continue
            surface, width, height, size = r.take("iIII")
            assert size == width * height * 4, (width, height, size)
            out.append({"texture": texture, "surface": surface, "width": width, "height": height,
                        "pixels": r.b[r.o:r.o + size].hex()})
            r.o += size
        r.done()
        return out

    def image(self, ident, is_texture=0):
        return self.images([(ident, is_texture)])[0]

    def step(self, mode):
        """Step into (0), over (1) or out (2)."""
        self.send(6, struct.pack("<I", mode))

    def resume(self):
        self.send(4)

    def watch(self, watches):
        r = self.ask(10, watch_fields(watches))
        out = [(r.take("I"), r.value()) for _ in range(r.take("I"))]
        r.done()
        return out


def profile(r):
    """The profiler's part of a status answer: None when no frame was profiled, else the totals, the call tree
    and the per-frame stream words."""
    frames = r.take("i")
    if frames == 0:
        r.done()
        return None
    out = {"frames": frames}
    out["frame_ms"], out["step_ms"], out["period_ms"] = r.take("fff")
    count = r.take("i")
    out["nodes"] = [dict(zip(("key", "calls", "time", "child", "sibling"), r.take("IIIii")))
                    for _ in range(count if count > 1 else 0)]
    out["stream"] = None
    if r.take("I"):
        words = (len(r.b) - r.o) // 4
        out["stream"] = list(struct.unpack_from("<%di" % words, r.b, r.o))
        r.o += 4 * words
    r.done()
    return out


def text_field(text, zero=True):
    raw = text.encode() + (b"\0" if zero else b"")
    return struct.pack("<I", len(raw)) + raw


def watch_fields(watches):
    """The fields of command 10 for [(watch id, assembly text)]: each expression assembled by clasm, with
    its variable, function and string references listed by offset for the runtime to patch."""
    import os
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    import clasm
    out = struct.pack("<I", len(watches))
    for ident, text in watches:
        a = clasm.assemble(text)
        out += struct.pack("<I", ident) + text_field(text) + struct.pack("<I", len(a.code)) + bytes(a.code)
        for refs in (a.var_refs, a.func_refs):
            names = {}
            for ref in refs:
                names.setdefault(ref.name, []).append(ref.offset)
            out += struct.pack("<I", len(names))
            for name, offsets in names.items():
                out += text_field(name) + struct.pack("<I", len(offsets)) + b"".join(struct.pack("<I", o) for o in offsets)
        out += struct.pack("<I", len(a.strings)) + b"".join(text_field(t) for t in a.strings)
        # The operand of each string push follows its instruction word.
        out += struct.pack("<I", len(a.str_refs)) + b"".join(struct.pack("<I", o + 4) for o, _ in a.str_refs)
    return out


def debug_symbols(layout, codes, instance_names=()):
    """The debug-symbol file of a game: a FORM with a DBGI chunk, per code index a line table and the source
    text, and an INST chunk, the names of the instances with creation code (each entry the offset of a
    zero-terminated name). codes: {code name: (source text, {label: line})}, the labels and code indexes from
    the data file builder's layout. A line starts at its label's instruction; the table keys each line by the
    offset just past that instruction's word, as the interpreter looks lines up."""
    count = 1 + max(layout["codes"][name]["index"] for name in codes)
    head = 20 + 8 * count
    table = [[0, 0] for _ in range(count)]
    body = b""
    for name, (source, labels) in codes.items():
        code = layout["codes"][name]
        starts = [0] + [i + 1 for i, ch in enumerate(source) if ch == "\n"]
        entries = [(4, 0)] + sorted((code["labels"][label] - code["block"] + 4, starts[line - 1])
                                    for label, line in labels.items())
        table[code["index"]][0] = head + len(body)
        body += struct.pack("<i", 2 * len(entries)) + b"".join(struct.pack("<ii", o, p) for o, p in entries)
        table[code["index"]][1] = head + len(body)
        text = source.encode() + b"\0"
        text += b"\0" * (-len(text) % 4)
        body += struct.pack("<I", head + len(body) + 4) + text
    chunk = b"DBGI" + struct.pack("<I", 4 + 8 * count + len(body)) + struct.pack("<I", count)
    chunk += b"".join(struct.pack("<II", *t) for t in table) + body
    at = 8 + len(chunk) + 12 + 4 * len(instance_names)
    texts = b""
    offsets = []
    for name in instance_names:
        offsets.append(at + len(texts))
        texts += name.encode() + b"\0"
    texts += b"\0" * (-len(texts) % 4)
    names = struct.pack("<I", len(instance_names)) + b"".join(struct.pack("<I", o) for o in offsets) + texts
    chunk += b"INST" + struct.pack("<I", len(names)) + names
    return b"FORM" + struct.pack("<I", len(chunk)) + chunk


def run_scenario(port, steps):
    client = DebuggerClient(port)
    try:
        for step in steps:
            op = step["op"]
            if op == "structure":
                result = client.structure()
            elif op == "status":
                result = client.status(step.get("echo", 1), step.get("flags", 0))
            elif op == "break":
                client.breakpoints([(step["address"], 1)])
                result = True
            elif op == "wait_paused":
                result = client.wait_for(lambda s: s["paused"] == 1)
            elif op == "update":
                result = client.update(step.get("flags", 0x7F))
            elif op == "resume":
                client.send(4)
                result = True
            elif op == "step":
                client.send(6, struct.pack("<I", step.get("mode", 0)))
                result = True
            elif op == "watch":
                result = client.watch([(w[0], w[1]) for w in step["watches"]])
            elif op == "instances":
                result = client.instances(step["ids"])
            elif op == "ds":
                result = client.ds(step["kind"], step["index"], step.get("start", -1))
            elif op == "buffer":
                result = client.buffer(step["index"], step.get("page", 0))
            elif op == "image":
                result = client.image(step["id"], step.get("texture", 0))
            elif op == "raw":
                client.sock.sendall(bytes.fromhex(step["hex"]))
                result = True
            else:
                raise RuntimeError("unknown op " + op)
            print(json.dumps({"op": op, "result": result}, default=str), flush=True)
    finally:
        client.close()


if __name__ == "__main__":
    if sys.argv[1] == "--watch-fields":
        # For in-process tests: the command 10 fields of a JSON list of [id, assembly] as hex.
        print(watch_fields(json.loads(sys.argv[2])).hex())
    else:
        run_scenario(int(sys.argv[1]), json.load(open(sys.argv[2])))

#!/usr/bin/env python3
"""Writes input recordings for the runner's -playback switch: one 3,034-byte record per step, fields in the
runner's order, little-endian.

    input_record.py PLAN.json OUTPUT.rec

The plan is a list of spans, each `{"frames": N, "keys": [virtual-key codes held], "mouse": [x, y],
"buttons": [mouse buttons held, 1..3]}` (all but frames optional). A key or button is pressed in the first step
it is held and released in the first step after. `"text"` on a span puts that text in keyboard_string."""
import json
import struct
import sys

STRING_UNITS = 1025
DEVICES = 10
RECORD_SIZE = 3034


def record(held=(), pressed=(), released=(), text="", last_key=0, current_key=0, mouse=(0, 0),
           buttons_held=(), buttons_pressed=(), buttons_released=()):
    """One record: key and button sets are virtual-key codes (0..255) and mouse buttons (1..3) of device 0."""
    units = list(text.encode("utf-16-le"))
    units = [units[i] | units[i + 1] << 8 for i in range(0, len(units), 2)][:STRING_UNITS - 1]
    units += [0] * (STRING_UNITS - len(units))
    last_char = units[max(0, len(text.encode("utf-16-le")) // 2 - 1)] if text else 0
    out = struct.pack("<H", last_char) + struct.pack(f"<{STRING_UNITS}H", *units)
    out += struct.pack("<ii", last_key, current_key)
    for keys in (held, released, pressed):
        table = bytearray(256)
        for k in keys:
            if not 0 <= k < 256:
                raise ValueError(f"key {k} is outside 0..255")
            table[k] = 1
        out += bytes(table)
    last_button = max(buttons_pressed, default=0)
    button = max(buttons_held, default=0)
    out += struct.pack(f"<{DEVICES}i", last_button, *[0] * (DEVICES - 1))
    out += struct.pack(f"<{DEVICES}i", button, *[0] * (DEVICES - 1))
    for buttons in (buttons_held, buttons_released, buttons_pressed):
        table = bytearray(DEVICES * 3)
        for b in buttons:
            if not 1 <= b <= 3:
                raise ValueError(f"mouse button {b} is outside 1..3")
            table[b - 1] = 1
        out += bytes(table)
    out += bytes(DEVICES) + bytes(DEVICES)  # wheel up, wheel down
    out += struct.pack("<iiii", 0, 0, mouse[0], mouse[1])  # screen position, then window position
    assert len(out) == RECORD_SIZE
    return out


def from_plan(plan):
    """The recording of a plan (see the module text), one record per step."""
    out = bytearray()
    keys_before, buttons_before = set(), set()
    last_key = 0
    for span in plan:
        frames = int(span["frames"])
        if frames < 0:
            raise ValueError("a span cannot have fewer than 0 frames")
        keys, buttons = set(span.get("keys", [])), set(span.get("buttons", []))
        mouse = tuple(span.get("mouse", [0, 0]))
        for i in range(frames):
            pressed = keys - keys_before if i == 0 else set()
            released = keys_before - keys if i == 0 else set()
            if pressed:
                last_key = max(pressed)
            out += record(sorted(keys), sorted(pressed), sorted(released), span.get("text", ""), last_key,
                          max(keys, default=0), mouse, sorted(buttons),
                          sorted(buttons - buttons_before) if i == 0 else (),
                          sorted(buttons_before - buttons) if i == 0 else ())
            keys_before, buttons_before = keys, buttons
    return bytes(out)


def main(argv):
    if len(argv) != 2:
        print("usage: input_record.py PLAN.json OUTPUT.rec", file=sys.stderr)
        return 2
    try:
        with open(argv[0], encoding="utf-8") as f:
            data = from_plan(json.load(f))
    except (OSError, ValueError, KeyError, TypeError) as e:
        print(f"input_record: {e}", file=sys.stderr)
        return 1
    with open(argv[1], "wb") as f:
        f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

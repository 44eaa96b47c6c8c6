#!/usr/bin/env python3
"""Draws the demo game's sprites pixel by pixel and writes them as PNG files (zlib, no image library).

Each sprite is a list of frames; a frame is a list of rows of (R, G, B, A) tuples. `SPRITES` maps a sprite's name
to its drawing function, in sprite index order."""
import math
import os
import struct
import sys
import zlib

CLEAR = (0, 0, 0, 0)

PLAYER_SIZE = 32
COIN_SIZE = 24
SPIKE_SIZE = 32


def blank(width, height):
    return [[CLEAR] * width for _ in range(height)]


def player():
    """A round yellow face with a dark outline and two eyes."""
    n = PLAYER_SIZE
    img = blank(n, n)
    centre = (n - 1) / 2
    for y in range(n):
        for x in range(n):
            d = math.hypot(x - centre, y - centre)
            if d <= 15.5:
                img[y][x] = (40, 30, 10, 255) if d > 13.5 else (250, 210, 40, 255)
    for ex in (10, 20):
        for y in range(9, 16):
            for x in range(ex, ex + 4):
                img[y][x] = (255, 255, 255, 255)
        for y in range(12, 16):
            for x in range(ex + 1, ex + 3):
                img[y][x] = (20, 20, 60, 255)
    for x in range(10, 22):  # the smile
        y = 21 + round(((x - 15.5) / 6) ** 2 * -2 + 2)
        img[y][x] = (120, 40, 10, 255)
    return [img]


def coin():
    """A gold coin seen face on, then turned half away: two frames of its spin."""
    n = COIN_SIZE
    frames = []
    centre = (n - 1) / 2
    for squeeze in (1.0, 0.45):
        img = blank(n, n)
        for y in range(n):
            for x in range(n):
                dx = (x - centre) / squeeze
                d = math.hypot(dx, y - centre)
                if d <= 11.5:
                    inner = d <= 7.5
                    img[y][x] = (255, 235, 120, 255) if inner else (230, 160, 20, 255)
        frames.append(img)
    return frames


def spike():
    """A red four-pointed star with a darker edge: touching it costs points."""
    n = SPIKE_SIZE
    img = blank(n, n)
    centre = (n - 1) / 2
    for y in range(n):
        for x in range(n):
            dx, dy = abs(x - centre), abs(y - centre)
            # A star: inside when the smaller offset shrinks as the larger one grows.
            reach = 15.5 - 2.2 * min(dx, dy)
            if max(dx, dy) <= reach and min(dx, dy) <= 6:
                edge = max(dx, dy) > reach - 2
                img[y][x] = (120, 10, 20, 255) if edge else (220, 40, 50, 255)
    return [img]


SPRITES = [("spr_player", player), ("spr_coin", coin), ("spr_spike", spike)]


def png_bytes(img):
    """PNG bytes (8-bit RGBA) of one frame."""
    height, width = len(img), len(img[0])

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    rows = b"".join(b"\0" + bytes(c for px in row for c in px) for row in img)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def main(argv):
    """images.py FOLDER: writes NAME.png (or NAME_FRAME.png for each frame of a strip) into FOLDER."""
    if len(argv) != 1:
        print("usage: images.py FOLDER", file=sys.stderr)
        return 2
    os.makedirs(argv[0], exist_ok=True)
    for name, draw in SPRITES:
        frames = draw()
        for i, frame in enumerate(frames):
            suffix = "" if len(frames) == 1 else f"_{i}"
            with open(os.path.join(argv[0], f"{name}{suffix}.png"), "wb") as f:
                f.write(png_bytes(frame))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

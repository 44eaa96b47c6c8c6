#!/usr/bin/env python3
"""Builds the demo game's data file from its recipe (demo.json), its event code (code/*.asm) and the sprites that
images.py draws, with the project's own data-file builder.

    build_demo.py OUTPUT.win [--work FOLDER]

The work folder (default: beside the output) gets the sprite images, the texture page and the full recipe that
was built, so each step can be looked at on its own."""
import argparse
import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "tools"))
sys.path.insert(0, HERE)

import datafile  # noqa: E402
import images  # noqa: E402

PAGE_SIZE = (128, 64)
PAD = 2  # empty texels between frames, so that filtering never bleeds a neighbour in


def pack_page(sprites):
    """Lays every frame out on one page, left to right in rows. Gives the page's pixels and, per sprite, its frames'
    places (x, y, width, height)."""
    page_w, page_h = PAGE_SIZE
    page = images.blank(page_w, page_h)
    x = y = row_h = 0
    places = []
    for _, frames in sprites:
        rects = []
        for frame in frames:
            h, w = len(frame), len(frame[0])
            if x + w > page_w:
                x, y, row_h = 0, y + row_h + PAD, 0
            if y + h > page_h:
                raise SystemExit("build_demo: the sprites do not fit on the texture page")
            for fy, row in enumerate(frame):
                page[y + fy][x:x + w] = row
            rects.append((x, y, w, h))
            x += w + PAD
            row_h = max(row_h, h)
        places.append(rects)
    return page, places


def opaque_box(frames):
    """The box (left, top, right, bottom, inclusive) of the pixels any frame draws."""
    left, top, right, bottom = len(frames[0][0]), len(frames[0]), -1, -1
    for frame in frames:
        for y, row in enumerate(frame):
            for x, px in enumerate(row):
                if px[3]:
                    left, top = min(left, x), min(top, y)
                    right, bottom = max(right, x), max(bottom, y)
    return left, top, right, bottom


def sprite_record(name, frames, first_entry):
    """The recipe entry of one sprite: its frames are the page entries from first_entry on; one collision mask per
    frame, solid where the frame is opaque."""
    h, w = len(frames[0]), len(frames[0][0])
    left, top, right, bottom = opaque_box(frames)
    return {
        "name": name, "width": w, "height": h, "origin": [0, 0],
        "bbox": [left, top, right, bottom], "bbox_mode": 0, "precise": True,
        "frames": list(range(first_entry, first_entry + len(frames))),
        "masks": [[[1 if px[3] else 0 for px in row] for row in frame] for frame in frames],
    }


def full_recipe(work):
    """demo.json with its code files, texture page, page entries and sprites filled in."""
    with open(os.path.join(HERE, "demo.json"), encoding="utf-8") as f:
        recipe = json.load(f)
    for code in recipe["codes"]:
        if "asm_file" in code:
            code["asm_file"] = os.path.join(HERE, code["asm_file"])

    sprites = [(name, draw()) for name, draw in images.SPRITES]
    for name, frames in sprites:
        for i, frame in enumerate(frames):
            suffix = "" if len(frames) == 1 else f"_{i}"
            with open(os.path.join(work, f"{name}{suffix}.png"), "wb") as f:
                f.write(images.png_bytes(frame))
    page, places = pack_page(sprites)
    with open(os.path.join(work, "page0.png"), "wb") as f:
        f.write(images.png_bytes(page))

    recipe["textures"] = [{"file": os.path.join(work, "page0.png")}]
    recipe["tpag"] = []
    recipe["sprites"] = []
    for (name, frames), rects in zip(sprites, places):
        recipe["sprites"].append(sprite_record(name, frames, len(recipe["tpag"])))
        for (x, y, w, h) in rects:
            recipe["tpag"].append({"source": [x, y, w, h], "target": [0, 0, w, h], "full": [w, h], "texture": 0})
    return recipe


def main(argv):
    ap = argparse.ArgumentParser(description="Build the demo game's data file.")
    ap.add_argument("output", help="the data file to write")
    ap.add_argument("--work", help="folder for the images and the full recipe (default: beside the output)")
    args = ap.parse_args(argv)
    work = args.work or os.path.dirname(os.path.abspath(args.output))
    os.makedirs(work, exist_ok=True)
    recipe = full_recipe(work)
    if not hasattr(datafile.DataFile, "add_sprite"):
        recipe.pop("sprites")  # until the builder writes sprites
    recipe_path = os.path.join(work, "demo.recipe.json")
    with open(recipe_path, "w", encoding="utf-8") as f:
        json.dump(recipe, f, indent=1)
    message = datafile.build_one(recipe_path, args.output, None)
    if message:
        print(f"build_demo: {message}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

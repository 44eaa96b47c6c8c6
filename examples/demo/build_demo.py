#!/usr/bin/env python3
"""Builds the demo game's data file from its recipe (demo.json), its event code (code/*.asm), the sprites that
images.py draws and the sounds that sounds.py makes, with the project's own data-file builder.

    build_demo.py OUTPUT.win [--work FOLDER]

The work folder (default: beside the output) gets each sprite frame as a PNG and the full recipe that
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
import sounds  # noqa: E402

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


def sprite_record(name, frames):
    """The recipe entry of one sprite: its pixel frames (the builder lays them on a texture page) and one collision
    mask per frame, solid where the frame is opaque."""
    return {
        "name": name, "width": len(frames[0][0]), "height": len(frames[0]), "origin": [0, 0],
        "bbox": list(opaque_box(frames)), "masks": "frames", "precise": True,
        "frames": [{"rgba": bytes(c for row in frame for px in row for c in px).hex()} for frame in frames],
    }


def full_recipe(work):
    """demo.json with its code files and sprites filled in; each frame is also written as NAME[_FRAME].png."""
    with open(os.path.join(HERE, "demo.json"), encoding="utf-8") as f:
        recipe = json.load(f)
    for code in recipe["codes"]:
        if "asm_file" in code:
            code["asm_file"] = os.path.join(HERE, code["asm_file"])
    recipe["sprites"] = []
    for name, draw in images.SPRITES:
        frames = draw()
        for i, frame in enumerate(frames):
            suffix = "" if len(frames) == 1 else f"_{i}"
            with open(os.path.join(work, f"{name}{suffix}.png"), "wb") as f:
                f.write(images.png_bytes(frame))
        recipe["sprites"].append(sprite_record(name, frames))
    # Each sound is a WAV held in the data file (kind 0), its audio entry at its own index.
    recipe["sounds"], recipe["audio"] = [], []
    for i, (name, volume, draw) in enumerate(sounds.SOUNDS):
        data = draw()
        with open(os.path.join(work, f"{name}.wav"), "wb") as f:
            f.write(data)
        recipe["sounds"].append({"name": name, "flags": 0, "type": ".wav", "file": f"{name}.wav",
                                 "volume": volume, "audio": i})
        recipe["audio"].append({"hex": data.hex()})
    return recipe


def main(argv):
    ap = argparse.ArgumentParser(description="Build the demo game's data file.")
    ap.add_argument("output", help="the data file to write")
    ap.add_argument("--work", help="folder for the images and the full recipe (default: beside the output)")
    args = ap.parse_args(argv)
    work = args.work or os.path.dirname(os.path.abspath(args.output))
    os.makedirs(work, exist_ok=True)
    recipe = full_recipe(work)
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

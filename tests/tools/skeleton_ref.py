#!/usr/bin/env python3
"""An independent reference for skeleton poses: reads a skeleton JSON file and prints, as JSON, the pose one
animation gives at each sample time, applied once from the setup pose (y up, no skeleton flips).

usage: skeleton_ref.py skeleton.json animation t1 t2 ...

Covers bones (parent, x, y, rotation, scales, inheritRotation, inheritScale), slots (colour, setup
attachment), mesh attachments (their vertices, for deform keys) and the timelines rotate, translate, scale,
flipX, color, attachment, drawOrder and ffd with linear, stepped and bezier curves. Output per time:
{"bones": [[worldX, worldY, m00, m01, m10, m11, worldRotation], ...],
 "slots": [[r, g, b, a, attachment or null, [deform values]], ...], "drawOrder": [slot indices]}.
"""
import json
import math
import sys


def lower_keys(node):
    """Keys are looked up without regard to case."""
    if isinstance(node, dict):
        return {k.lower(): lower_keys(v) for k, v in node.items()}
    if isinstance(node, list):
        return [lower_keys(v) for v in node]
    return node


def bezier_samples(cx1, cy1, cx2, cy2):
    """Nine points of the curve from (0, 0) to (1, 1) at t = 0.1 .. 0.9, straight from the polynomial."""
    pts = []
    for i in range(1, 10):
        t = i / 10
        u = 1 - t
        x = 3 * u * u * t * cx1 + 3 * u * t * t * cx2 + t ** 3
        y = 3 * u * u * t * cy1 + 3 * u * t * t * cy2 + t ** 3
        pts.append((x, y))
    return pts


def eased(curve, p):
    if curve is None:
        return p
    if curve == "stepped":
        return 0.0
    if isinstance(curve, list) and len(curve) >= 4:
        pts = bezier_samples(*curve[:4])
        px, py = 0.0, 0.0
        for x, y in pts:
            if x >= p:
                return py + (y - py) * (p - px) / (x - px)
            px, py = x, y
        x, y = pts[-1]
        return y + (1 - y) * (p - x) / (1 - x)
    return p


def wrap(a):
    while a > 180:
        a -= 360
    while a < -180:
        a += 360
    return a


def key_pair(keys, t):
    """None before the first key; (last, None, 1) at or after the last; else (prev, next, eased fraction)."""
    if t < keys[0].get("time", 0):
        return None
    if t >= keys[-1].get("time", 0):
        return keys[-1], None, 1.0
    for i in range(1, len(keys)):
        if keys[i].get("time", 0) > t:
            a, b = keys[i - 1], keys[i]
            ta, tb = a.get("time", 0), b.get("time", 0)
            p = min(max((t - ta) / (tb - ta), 0.0), 1.0)
            return a, b, eased(a.get("curve"), p)
    raise AssertionError


def colour(text):
    if not isinstance(text, str) or len(text) != 8:
        return [-1.0] * 4
    out = []
    for k in range(4):
        try:
            out.append(int(text[2 * k:2 * k + 2], 16) / 255)
        except ValueError:
            out.append(-1.0)
    return out


def main():
    path, anim_name = sys.argv[1], sys.argv[2]
    times = [float(t) for t in sys.argv[3:]]
    with open(path, encoding="utf-8") as f:
        raw = json.load(f)
    data = lower_keys(raw)
    bones = data["bones"]
    index = {b["name"]: i for i, b in enumerate(bones)}
    slots = data.get("slots", [])
    slot_index = {s["name"]: i for i, s in enumerate(slots)}
    skin = data.get("skins", {}).get("default", {})
    # The animation's own member names keep their case (timeline names are exact).
    anim = raw["animations"][anim_name]
    out = []
    for t in times:
        pose = [dict(x=b.get("x", 0.0), y=b.get("y", 0.0), rot=b.get("rotation", 0.0), sx=b.get("scaleX".lower(), 1.0),
                     sy=b.get("scaley", 1.0), flipx=int(b.get("flipx", 0))) for b in bones]
        slot_state = []
        for s in slots:
            slot_state.append(dict(c=colour(s["color"]) if "color" in s else [1.0] * 4,
                                   att=s.get("attachment"), deform=[]))
        order = list(range(len(slots)))
        for bone_name, timelines in anim.get("bones", {}).items():
            i = index[bone_name]
            setup = bones[i]
            for kind, keys in timelines.items():
                pair = key_pair([lower_keys(k) for k in keys], t)
                if pair is None:
                    continue
                a, b, p = pair
                if kind == "rotate":
                    if b is None:
                        angle = a.get("angle", 0.0)
                    else:
                        angle = a.get("angle", 0.0) + wrap(b.get("angle", 0.0) - a.get("angle", 0.0)) * p
                    pose[i]["rot"] += wrap(setup.get("rotation", 0.0) + angle - pose[i]["rot"])
                elif kind in ("translate", "scale"):
                    vals = []
                    for axis in ("x", "y"):
                        v = a.get(axis, 0.0) if b is None else a.get(axis, 0.0) + (b.get(axis, 0.0) - a.get(axis, 0.0)) * p
                        vals.append(v)
                    if kind == "translate":
                        pose[i]["x"] = setup.get("x", 0.0) + vals[0]
                        pose[i]["y"] = setup.get("y", 0.0) + vals[1]
                    else:
                        pose[i]["sx"] = setup.get("scalex", 1.0) * vals[0]
                        pose[i]["sy"] = setup.get("scaley", 1.0) * vals[1]
                elif kind == "flipX":
                    k = [lower_keys(k) for k in keys]
                    last = [key for key in k if key.get("time", 0) <= t][-1]
                    pose[i]["flipx"] = 1 if last.get("x", 0) else 0
        for slot_name, timelines in anim.get("slots", {}).items():
            i = slot_index[slot_name]
            for kind, keys in timelines.items():
                keys = [lower_keys(k) for k in keys]
                pair = key_pair(keys, t)
                if pair is None:
                    continue
                a, b, p = pair
                if kind == "color":
                    ca = colour(a["color"])
                    slot_state[i]["c"] = ca if b is None else [x + (y - x) * p for x, y in zip(ca, colour(b["color"]))]
                elif kind == "attachment":
                    last = [key for key in keys if key.get("time", 0) <= t][-1]
                    slot_state[i]["att"] = last.get("name")
        for slot_name, atts in anim.get("ffd", {}).get("default", {}).items():
            i = slot_index[slot_name]
            for att_name, keys in atts.items():
                if slot_state[i]["att"] != att_name:
                    continue
                mesh = lower_keys(skin[slot_name][att_name])
                base = mesh["vertices"]
                keys = [lower_keys(k) for k in keys]

                def values(key):
                    if "vertices" not in key:
                        return list(base)
                    v = [0.0] * len(base)
                    for j, x in enumerate(key["vertices"]):
                        v[key.get("offset", 0) + j] = x
                    return [x + y for x, y in zip(v, base)]
                pair = key_pair(keys, t)
                if pair is None:
                    continue
                a, b, p = pair
                va = values(a)
                slot_state[i]["deform"] = va if b is None else [x + (y - x) * p for x, y in zip(va, values(b))]
        draw_keys = anim.get("drawOrder") or anim.get("draworder")
        if draw_keys:
            keys = [lower_keys(k) for k in draw_keys]
            before = [k for k in keys if k.get("time", 0) <= t]
            if before and "offsets" in before[-1]:
                n = len(slots)
                order = [-1] * n
                moved = {slot_index[o["slot"]]: slot_index[o["slot"]] + o.get("offset", 0) for o in before[-1]["offsets"]}
                for s_i, pos in moved.items():
                    order[pos] = s_i
                rest = iter([s for s in range(n) if s not in moved])
                order = [o if o != -1 else next(rest) for o in order]
        # World transforms, parents first.
        world = []
        for i, b in enumerate(bones):
            ps = pose[i]
            if "parent" in b:
                par = world[index[b["parent"]]]
                wx = ps["x"] * par["m00"] + ps["y"] * par["m01"] + par["wx"]
                wy = ps["x"] * par["m10"] + ps["y"] * par["m11"] + par["wy"]
                if b.get("inheritscale", 1):
                    wsx, wsy = par["wsx"] * ps["sx"], par["wsy"] * ps["sy"]
                else:
                    wsx, wsy = ps["sx"], ps["sy"]
                wr = par["wr"] + ps["rot"] if b.get("inheritrotation", 1) else ps["rot"]
                fx = par["fx"] ^ ps["flipx"]
            else:
                wx, wy, wsx, wsy, wr, fx = ps["x"], ps["y"], ps["sx"], ps["sy"], ps["rot"], ps["flipx"]
            r = math.radians(wr)
            c, s = math.cos(r), math.sin(r)
            m00, m01 = (-c * wsx, s * wsy) if fx else (c * wsx, -s * wsy)
            m10, m11 = s * wsx, c * wsy
            world.append(dict(wx=wx, wy=wy, m00=m00, m01=m01, m10=m10, m11=m11, wsx=wsx, wsy=wsy, wr=wr, fx=fx))
        out.append({
            "bones": [[w["wx"], w["wy"], w["m00"], w["m01"], w["m10"], w["m11"], w["wr"]] for w in world],
            "slots": [s["c"] + [s["att"], s["deform"]] for s in slot_state],
            "drawOrder": order,
        })
    json.dump(out, sys.stdout)


if __name__ == "__main__":
    main()

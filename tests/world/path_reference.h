// The path formulas in Python with every operation rounded to single precision as the runtime does:
// computed points of straight and smooth paths, length, time and positions, for the path tests.
#pragma once

const char* const kPathReference = R"PY(
import json, math, struct, sys

def f(v):
    return struct.unpack('<f', struct.pack('<f', v))[0]

def mid(a, b):
    return tuple(f(f(a[i] + b[i]) / 2) for i in range(3))

def dist2(a, b):
    dx = f(a[0] - b[0]); dy = f(a[1] - b[1])
    return f(f(dx * dx) + f(dy * dy))

def subdivide(out, s, k, e, depth):
    if depth <= 0:
        return
    m = tuple(f(f(f(s[i] + f(2 * k[i])) + e[i]) / 4) for i in range(3))
    if dist2(k, s) > 16:
        subdivide(out, s, mid(s, k), m, depth - 1)
    out.append(m)
    if dist2(k, e) > 16:
        subdivide(out, m, mid(k, e), e, depth - 1)

def computed(kind, closed, precision, pts):
    pts = [tuple(f(v) for v in p) for p in pts]
    out = []
    if kind != 1:
        out = list(pts)
        if closed and pts:
            out.append(pts[0])
        return out
    n = len(pts)
    if n == 0:
        return out
    if not closed:
        out.append(pts[0])
    last = n if closed else n - 2
    for i in range(1, last + 1):
        q0, q1, q2 = pts[(i - 1) % n], pts[i % n], pts[(i + 1) % n]
        subdivide(out, mid(q0, q1), q1, mid(q1, q2), precision)
    if not closed:
        out.append(pts[n - 1])
    elif out:
        out.append(out[0])
    return out

def lengths(cp):
    dist = [0.0] * len(cp)
    length = 0.0; time = 0.0
    if len(cp) < 2:
        return dist, 0.0, 0.0
    for i in range(1, len(cp)):
        a, b = cp[i - 1], cp[i]
        dx = f(b[0] - a[0]); dy = f(b[1] - a[1])
        seg = f(math.sqrt(f(f(dx * dx) + f(dy * dy))))
        length = f(length + seg)
        dist[i] = length
        rate = f(f(f(a[2] + b[2]) * 0.5) / 100)
        time = f(time + (f(seg / rate) if rate != 0 else math.inf))
    return dist, length, time

def position(cp, dist, length, t):
    t = f(t)
    if not cp:
        return (0.0, 0.0, 100.0)
    if len(cp) == 1 or length == 0 or not t > 0:
        return cp[0]
    if t >= 1:
        return cp[-1]
    a = f(length * t)
    n = len(cp)
    i = 0
    while i < n - 2 and not a < dist[i + 1]:
        i += 1
    p, q = cp[i], cp[i + 1]
    if dist[i] == dist[i + 1]:
        return p
    fr = f(f(a - dist[i]) / f(dist[i + 1] - dist[i]))
    return tuple(f(p[j] + f(f(q[j] - p[j]) * fr)) for j in range(3))
)PY";

// Input (argv[1]): a JSON list of {kind, closed, precision, points, fractions}. Output per path: "count
// length time" (time -1 when infinite), then one "x y speed" line per fraction.
const char* const kPathReferenceMain = R"PY(
for case in json.loads(sys.argv[1]):
    cp = computed(case['kind'], case['closed'], case['precision'], case['points'])
    dist, length, time = lengths(cp)
    print(len(cp), repr(length), repr(time) if math.isfinite(time) else -1)
    for t in case['fractions']:
        print(*map(repr, position(cp, dist, length, t)))
)PY";

// Following a path from a relative start, step by step. Input (argv[1]): a JSON list of {kind, closed,
// precision, points, speed, scale, orientation, end, x, y, steps}. Output per step while the instance
// follows the path: "x y position ended".
const char* const kPathFollowMain = R"PY(
RAD = f(f(3.1415927410125732) / 180)
for case in json.loads(sys.argv[1]):
    cp = computed(case['kind'], case['closed'], case['precision'], case['points'])
    dist, length, _ = lengths(cp)
    at = lambda t: position(cp, dist, length, t)
    spd, scale, end = f(case['speed']), f(case['scale']), case['end']
    xs, ys = f(case['x']), f(case['y'])
    pos = 0.0 if spd >= 0 else 1.0
    a = f(f(case['orientation']) * RAD)
    c, s = f(math.cos(a)), f(math.sin(a))
    following = True
    for step in range(case['steps']):
        if not following:
            break
        fac = f(at(pos)[2] / f(scale * 100))
        pos = f(pos + f(f(spd * fac) / length))
        ended = False
        if pos >= 1 or pos <= 0:
            ended = spd != 0
            if end == 0:
                if spd != 0:
                    pos = 1.0; following = False
            elif end == 1:
                pos = f(pos + 1) if pos < 0 else f(pos - 1)
            elif end == 2:
                e, st = at(1.0), at(0.0)
                dx, dy = f(e[0] - st[0]), f(e[1] - st[1])
                ddx = f(f(f(c * dx) + f(s * dy)) * scale); ddy = f(f(f(c * dy) - f(s * dx)) * scale)
                if pos < 0:
                    xs, ys, pos = f(xs - ddx), f(ys - ddy), f(pos + 1)
                else:
                    xs, ys, pos = f(xs + ddx), f(ys + ddy), f(pos - 1)
            elif end == 3:
                if pos < 0:
                    pos, spd = -pos, abs(spd)
                else:
                    pos, spd = f(2 - pos), -abs(spd)
            else:
                pos = 1.0; following = False
        p, st = at(pos), at(0.0)
        rx, ry = f(p[0] - st[0]), f(p[1] - st[1])
        nx = f(f(f(f(c * rx) + f(s * ry)) * scale) + xs)
        ny = f(f(f(f(c * ry) - f(s * rx)) * scale) + ys)
        print(repr(nx), repr(ny), repr(pos), 1 if ended else 0)
    print('end')
)PY";

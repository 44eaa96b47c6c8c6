// The geometry tests of the "Game.." family: points in rectangles, triangles and circles, and how a
// rectangle lies against another rectangle, a triangle or a circle. They read only their arguments.
// Every step is a single-precision operation, so edge cases fall where scripts expect them.
#include <algorithm>
#include <cmath>

#include "world/builtins_game.h"

namespace {

struct Point {
    float x;
    float y;
};

// The barycentric test: points on the edges from the first vertex pass, points on the edge between the
// second and third vertices fail. A triangle of collinear vertices makes k infinite and every point fail.
bool InTriangle(Point p, Point a, Point b, Point c) {
    float e0x = b.x - a.x, e0y = b.y - a.y;
    float e1x = c.x - a.x, e1y = c.y - a.y;
    float qx = p.x - a.x, qy = p.y - a.y;
    float d00 = e0x * e0x + e0y * e0y;
    float d01 = e0x * e1x + e0y * e1y;
    float d11 = e1x * e1x + e1y * e1y;
    float d02 = qx * e0x + qy * e0y;
    float d12 = qx * e1x + qy * e1y;
    float k = 1.0f / (d00 * d11 - d01 * d01);
    float v = (d00 * d12 - d01 * d02) * k;
    float u = (d11 * d02 - d01 * d12) * k;
    return v >= 0.0f && u >= 0.0f && u + v < 1.0f;
}

float SquaredDistance(float x, float y, float cx, float cy) {
    float dx = x - cx, dy = y - cy;
    return dx * dx + dy * dy;
}

// The first N arguments, each read in single precision.
template <int N>
void ReadFloats(int32_t argc, const RValue* args, float (&out)[N]) {
    for (int i = 0; i < N; i++) out[i] = Arg_Float(argc, args, i);
}

}  // namespace

// The corners are taken as given: a rectangle whose first corner lies right of or below its second
// contains no point.
CL_BUILTIN(F_PointInRectangle) {
    float a[6];
    ReadFloats(argc, args, a);
    bool inside = a[2] <= a[0] && a[0] <= a[4] && a[3] <= a[1] && a[1] <= a[5];
    Result_Real(result, inside ? 1.0 : 0.0);
}

CL_BUILTIN(F_PointInTriangle) {
    float a[8];
    ReadFloats(argc, args, a);
    bool inside = InTriangle({a[0], a[1]}, {a[2], a[3]}, {a[4], a[5]}, {a[6], a[7]});
    Result_Real(result, inside ? 1.0 : 0.0);
}

CL_BUILTIN(F_PointInCircle) {
    float a[5];
    ReadFloats(argc, args, a);
    bool inside = a[4] >= std::sqrt(SquaredDistance(a[0], a[1], a[2], a[3]));
    Result_Real(result, inside ? 1.0 : 0.0);
}

CL_BUILTIN(F_RectangleInRectangle) {
    float a[8];
    ReadFloats(argc, args, a);
    float sl = std::min(a[0], a[2]), sr = std::max(a[0], a[2]);
    float st = std::min(a[1], a[3]), sb = std::max(a[1], a[3]);
    float dl = std::min(a[4], a[6]), dr = std::max(a[4], a[6]);
    float dt = std::min(a[5], a[7]), db = std::max(a[5], a[7]);
    double answer = 0.0;
    if (dl <= sl && sr <= dr && dt <= st && sb <= db) answer = 1.0;
    else if (sl <= dr && dl <= sr && st <= db && dt <= sb) answer = 2.0;  // touching edges count
    Result_Real(result, answer);
}

// Only the rectangle's corners count: a triangle wholly inside the rectangle gives 0.
CL_BUILTIN(F_RectangleInTriangle) {
    float a[10];
    ReadFloats(argc, args, a);
    Point t1{a[4], a[5]}, t2{a[6], a[7]}, t3{a[8], a[9]};
    const Point corners[4] = {{a[0], a[1]}, {a[2], a[1]}, {a[2], a[3]}, {a[0], a[3]}};
    int inside = 0;
    for (const Point& corner : corners) inside += InTriangle(corner, t1, t2, t3) ? 1 : 0;
    Result_Real(result, inside == 4 ? 1.0 : inside > 0 ? 2.0 : 0.0);
}

// The corners are not reordered: with x1 > x2 the nearest x is always x2 (and likewise for y).
CL_BUILTIN(F_RectangleInCircle) {
    float a[7];
    ReadFloats(argc, args, a);
    float cx = a[4], cy = a[5];
    float r2 = a[6] * a[6];
    float nx = std::min(std::max(a[0], cx), a[2]);
    float ny = std::min(std::max(a[1], cy), a[3]);
    double answer = 0.0;
    if (!(r2 < SquaredDistance(nx, ny, cx, cy))) {
        bool all = SquaredDistance(a[0], a[1], cx, cy) <= r2 && SquaredDistance(a[2], a[1], cx, cy) <= r2 &&
                   SquaredDistance(a[2], a[3], cx, cy) <= r2 && SquaredDistance(a[0], a[3], cx, cy) <= r2;
        answer = all ? 1.0 : 2.0;
    }
    Result_Real(result, answer);
}

// The 3-D shapes.
#include "graphics/d3d_shapes.h"

#include <algorithm>
#include <cmath>

#include "graphics/batch.h"
#include "graphics/d3d_primitive.h"
#include "graphics/graphics_state.h"
#include "graphics/render_state.h"
#include "platform/pi.h"

namespace {

// Builds each solid from one or more textured primitives with per-vertex normals, sent through
// Vertex to the primitive builder. Every draw function first opens a ShapeScope, which isolates
// the shape's batch and repeat flag. The round shapes then compute a Rim once and index it for
// positions, normals and texture coordinates, so their caps and sides meet at identical points.
// Each D3D_PrimitiveBegin is closed by its D3D_PrimitiveEnd before the next one starts.
constexpr int32_t kMinSteps = 3, kMaxSteps = 128;

// Sines and cosines of float angles are taken in double precision and kept as floats, as for every
// other angle of the runtime.
float Cosine(float a) { return static_cast<float>(std::cos(static_cast<double>(a))); }
float Sine(float a) { return static_cast<float>(std::sin(static_cast<double>(a))); }

// Every shape draws on its own batch with texture repeat on, and puts the repeat flag back.
class ShapeScope {
public:
    // The old flag is read first, and the flush comes before the change so that vertices already
    // waiting are drawn with the repeat setting they were queued under.
    ShapeScope() : m_repeat(Graphics_GetRepeat()) {
        Graphics_FlushBatch();
        Graphics_SetRepeat(1);
    }
    // Flushes while repeat is still on, then restores the flag. As a destructor it also covers the
    // early returns in the wall and the floor.
    ~ShapeScope() {
        Graphics_FlushBatch();
        Graphics_SetRepeat(m_repeat ? 1 : 0);
    }
    // A copy would flush and restore the flag a second time, so copying is ruled out.
    ShapeScope(const ShapeScope&) = delete;
    ShapeScope& operator=(const ShapeScope&) = delete;

private:
    bool m_repeat;
};

// The rim of a round shape: steps + 1 angles around the circle.
struct Rim {
    int32_t steps = 0;
    // One entry more than the largest step count, because the last angle closes the circle on the
    // first.
    float cosine[kMaxSteps + 1] = {};
    float sine[kMaxSteps + 1] = {};
    float cx = 0, cy = 0, rx = 0, ry = 0;

    Rim(float x1, float y1, float x2, float y2, int32_t requested) {
        // The clamp keeps the index inside the arrays and the divisor above zero: a request of 0
        // becomes 3 and 500 becomes 128.
        steps = std::clamp(requested, kMinSteps, kMaxSteps);
        for (int32_t i = 0; i <= steps; ++i) {
            // With 4 steps, i = 1 gives a quarter turn and i = 4 the full turn.
            float a = static_cast<float>(i) * 2.0f * kPiFloat / static_cast<float>(steps);
            cosine[i] = Cosine(a);
            sine[i] = Sine(a);
        }
        cx = (x1 + x2) / 2.0f;
        cy = (y1 + y2) / 2.0f;
        // The radii are signed: with x2 below x1, rx is negative and the rim is mirrored, which
        // also reverses its winding.
        rx = (x2 - x1) / 2.0f;
        ry = (y2 - y1) / 2.0f;
    }
    float X(int32_t i) const { return cosine[i] * rx + cx; }
    float Y(int32_t i) const { return sine[i] * ry + cy; }
    // Runs from 0 at the first angle to h at the closing one: with 4 steps and h = 2, i = 1 gives
    // 0.5.
    float U(int32_t i, float h) const { return static_cast<float>(i) * h / static_cast<float>(steps); }
};

void Vertex(float x, float y, float z, float nx, float ny, float nz, float u, float v) {
    D3D_VertexNormalTexture(x, y, z, nx, ny, nz, u, v);
}

// The base fan of the cylinder and the cone at z, facing down, round the rim backwards.
void BottomCap(const Rim& rim, float z, int64_t texture) {
    D3D_PrimitiveBegin(d3d_kind::kTriangleFan, texture);
    Vertex(rim.cx, rim.cy, z, 0, 0, -1, 0, 0);
    // Counting down winds this fan opposite to the cylinder's top cap, since the two face opposite
    // ways. All its vertices share one texture coordinate.
    for (int32_t i = rim.steps; i >= 0; --i) Vertex(rim.X(i), rim.Y(i), z, 0, 0, -1, 0, 0);
    D3D_PrimitiveEnd();
}

}  // namespace

void D3D_DrawBlock(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float H, float V) {
    ShapeScope scope;
    D3D_PrimitiveBegin(d3d_kind::kTriangleList, texture);
    struct Corner {
        float x, y, z, u, v;
    };
    struct Face {
        float nx, ny, nz;
        Corner c[6];
    };
    // Each face is two triangles, with corners 0 and 5 and corners 2 and 3 equal. Corners are
    // repeated for every face because each face needs its own normal and texture coordinates.
    const Face faces[6] = {
        {0, 0, -1, {{x1, y1, z1, 0, 0}, {x1, y2, z1, 0, V}, {x2, y2, z1, H, V}, {x2, y2, z1, H, V}, {x2, y1, z1, H, 0}, {x1, y1, z1, 0, 0}}},
        {0, 0, 1, {{x1, y1, z2, 0, 0}, {x2, y1, z2, H, 0}, {x2, y2, z2, H, V}, {x2, y2, z2, H, V}, {x1, y2, z2, 0, V}, {x1, y1, z2, 0, 0}}},
        {0, 1, 0, {{x1, y2, z1, 0, 0}, {x1, y2, z2, 0, V}, {x2, y2, z2, H, V}, {x2, y2, z2, H, V}, {x2, y2, z1, H, 0}, {x1, y2, z1, 0, 0}}},
        {1, 0, 0, {{x2, y2, z1, 0, 0}, {x2, y2, z2, 0, V}, {x2, y1, z2, H, V}, {x2, y1, z2, H, V}, {x2, y1, z1, H, 0}, {x2, y2, z1, 0, 0}}},
        {0, -1, 0, {{x2, y1, z1, 0, 0}, {x2, y1, z2, 0, V}, {x1, y1, z2, H, V}, {x1, y1, z2, H, V}, {x1, y1, z1, H, 0}, {x2, y1, z1, 0, 0}}},
        {-1, 0, 0, {{x1, y1, z1, 0, 0}, {x1, y1, z2, 0, V}, {x1, y2, z2, H, V}, {x1, y2, z2, H, V}, {x1, y2, z1, H, 0}, {x1, y1, z1, 0, 0}}},
    };
    // 36 vertices fit the staging array at once.
    for (const Face& f : faces)
        for (const Corner& c : f.c) Vertex(c.x, c.y, c.z, f.nx, f.ny, f.nz, c.u, c.v);
    D3D_PrimitiveEnd();
}

void D3D_DrawCylinder(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float H, float V,
                      bool closed, int32_t steps) {
    ShapeScope scope;
    const Rim rim(x1, y1, x2, y2, steps);
    if (closed) {
        D3D_PrimitiveBegin(d3d_kind::kTriangleFan, texture);
        Vertex(rim.cx, rim.cy, z2, 0, 0, 1, 0, V);
        for (int32_t i = 0; i <= rim.steps; ++i) Vertex(rim.X(i), rim.Y(i), z2, 0, 0, 1, 0, V);
        D3D_PrimitiveEnd();
    }
    D3D_PrimitiveBegin(d3d_kind::kTriangleStrip, texture);
    for (int32_t i = 0; i <= rim.steps; ++i) {
        float u = rim.U(i, H);
        // Each step adds a top and bottom pair. The closing pair repeats the first position but
        // has u = H, so the texture runs round without jumping back. The normal is the unit-circle
        // direction, not scaled by the radii.
        Vertex(rim.X(i), rim.Y(i), z2, rim.cosine[i], rim.sine[i], 0, u, V);
        Vertex(rim.X(i), rim.Y(i), z1, rim.cosine[i], rim.sine[i], 0, u, 0);
    }
    D3D_PrimitiveEnd();
    if (closed) BottomCap(rim, z1, texture);
}

void D3D_DrawCone(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float H, float V,
                  bool closed, int32_t steps) {
    ShapeScope scope;
    const Rim rim(x1, y1, x2, y2, steps);
    D3D_PrimitiveBegin(d3d_kind::kTriangleStrip, texture);
    for (int32_t i = 0; i <= rim.steps; ++i) {
        float u = rim.U(i, H);
        // The apex is sent again at every step so that it can carry that step's u. Of the strip's
        // triangles, those with two apex vertices have no area and the others form the side.
        Vertex(rim.cx, rim.cy, z2, 0, 0, 1, u, V);
        Vertex(rim.X(i), rim.Y(i), z1, rim.cosine[i], rim.sine[i], 0, u, 0);
    }
    D3D_PrimitiveEnd();
    if (closed) BottomCap(rim, z1, texture);
}

void D3D_DrawEllipsoid(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float H, float V,
                       int32_t steps) {
    ShapeScope scope;
    const Rim rim(x1, y1, x2, y2, steps);
    float cz = (z1 + z2) / 2.0f, rz = (z2 - z1) / 2.0f;
    // Half as many rings as steps, rounded up, because the rings span half a turn: 3 steps give 2
    // rings and 128 give 64.
    int32_t rings = (rim.steps + 1) / 2;
    for (int32_t r = 0; r < rings; ++r) {
        // The angle is measured from the z2 pole, where the sine is 0 and the cosine 1, to the z1
        // pole at pi. So v is 0 at z2 and V at z1.
        float t0 = static_cast<float>(r) * kPiFloat / static_cast<float>(rings);
        float t1 = static_cast<float>(r + 1) * kPiFloat / static_cast<float>(rings);
        float s0 = Sine(t0), c0 = Cosine(t0), s1 = Sine(t1), c1 = Cosine(t1);
        float v0 = static_cast<float>(r) * V / static_cast<float>(rings);
        float v1 = static_cast<float>(r + 1) * V / static_cast<float>(rings);
        D3D_PrimitiveBegin(d3d_kind::kTriangleStrip, texture);
        for (int32_t i = 0; i <= rim.steps; ++i) {
            float u = rim.U(i, H);
            float ca = rim.cosine[i], sa = rim.sine[i];
            // Each strip joins ring edge r to edge r + 1. Neighbouring strips compute their shared
            // edge by the same formula, so they leave no gap.
            Vertex(ca * s0 * rim.rx + rim.cx, sa * s0 * rim.ry + rim.cy, c0 * rz + cz, ca * s0, sa * s0, c0, u, v0);
            Vertex(ca * s1 * rim.rx + rim.cx, sa * s1 * rim.ry + rim.cy, c1 * rz + cz, ca * s1, sa * s1, c1, u, v1);
        }
        D3D_PrimitiveEnd();
    }
}

void D3D_DrawWall(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float H, float V) {
    ShapeScope scope;
    float dx = x2 - x1, dy = y2 - y1;
    float length = std::sqrt(dy * dy + dx * dx);
    // Without a length there is no normal to compute, and the division below would be by zero.
    if (length == 0.0f) return;
    // The run turned a quarter and scaled to unit length: a wall from (0, 0) to (10, 0) gets the
    // normal (0, -1). Swapping the end points flips it.
    float nx = dy / length, ny = -dx / length;
    D3D_PrimitiveBegin(d3d_kind::kTriangleFan, texture);
    Vertex(x1, y1, z1, nx, ny, 0, 0, 0);
    Vertex(x2, y2, z1, nx, ny, 0, H, 0);
    Vertex(x2, y2, z2, nx, ny, 0, H, V);
    Vertex(x1, y1, z2, nx, ny, 0, 0, V);
    D3D_PrimitiveEnd();
}

void D3D_DrawFloor(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float H, float V) {
    ShapeScope scope;
    float dx = x2 - x1, dz = z2 - z1;
    float length = std::sqrt(dz * dz + dx * dx);
    if (length == 0.0f) return;
    // Perpendicular to the slope in the x-z plane: a level floor with x2 above x1 gets (0, 0, 1),
    // and one rising 10 over a run of 10 gets about (-0.707, 0, 0.707).
    float nx = -dz / length, nz = dx / length;
    D3D_PrimitiveBegin(d3d_kind::kTriangleFan, texture);
    Vertex(x1, y1, z1, nx, 0, nz, 0, 0);
    Vertex(x1, y2, z1, nx, 0, nz, 0, V);
    Vertex(x2, y2, z2, nx, 0, nz, H, V);
    Vertex(x2, y1, z2, nx, 0, nz, H, 0);
    D3D_PrimitiveEnd();
}

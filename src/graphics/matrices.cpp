// Device matrices, view projection and the culling rectangle.
#include "graphics/matrices.h"

#include <cmath>
#include <cstring>

#include "graphics/batch.h"
#include "graphics/device_state.h"
#include "graphics/graphics_state.h"
#include "graphics/render_state.h"
#include "graphics/shader.h"
#include "platform/pi.h"

namespace {

// Keeps the view, projection and world matrices with their products, and derives from them the
// rectangle used for culling. Graphics_SetViewProjection builds a view and a projection and passes
// both through Graphics_SetMatrix, which stores a matrix, renews the products and sends the result
// to the device and the shaders. Graphics_ComputeViewRect only marks the culling rectangle out of
// date; Graphics_UpdateViewBounds works it out later, when asked. Vectors are rows here, so
// translation sits in elements 12 to 14.
Matrix4 Identity() {
    Matrix4 m{};
    m.m[0] = m.m[5] = m.m[10] = m.m[15] = 1.0f;
    return m;
}

}  // namespace

// Resets the records only and sends nothing to the device. The two products become identity as
// well, so they agree with their factors.
void Matrices_Reset() {
    for (Matrix4& m : g_Graphics.matrices.m) m = Identity();
    g_Graphics.halfPixel = true;
    g_Graphics.projection = ProjectionState{};
    g_Graphics.currentView = CurrentView{};
    g_Graphics.viewBounds = ViewBounds{};
}

// The products can be read too, and an unknown kind leaves out untouched. A projection read here
// already contains the half-pixel offset if one was added when it was set.
void Graphics_GetMatrix(int32_t kind, float out[16]) {
    if (kind < 0 || kind > 4) return;
    memcpy(out, g_Graphics.matrices.m[kind].m, sizeof(float) * 16);
}

// Takes only the three source matrices, since the two products are derived here.
void Graphics_SetMatrix(int32_t kind, const float m[16]) {
    if (!g_Graphics.device.device || kind < 0 || kind > 2) return;
    // Vertices already queued belong to the old matrices and have to be drawn before these change.
    Graphics_FlushBatch();
    Matrix4& target = g_Graphics.matrices.m[kind];
    memcpy(target.m, m, sizeof(float) * 16);
    // Clip space is 2 units across, so 1 / width is half a pixel: a 640 wide viewport shifts an
    // orthographic picture left by 0.0015625. The offset goes into the stored matrix, so setting
    // that matrix again while halfPixel is on adds it twice.
    if (kind == kMatrixProjection && g_Graphics.halfPixel) {
        double vw = g_Graphics.device.viewportWidth, vh = g_Graphics.device.viewportHeight;
        if (vw != 0.0) target.m[12] = static_cast<float>(target.m[12] - 1.0 / vw);
        if (vh != 0.0) target.m[13] = static_cast<float>(target.m[13] + 1.0 / vh);
    }
    // World-view comes first because the second product is built from it.
    Matrix_Multiply(g_Graphics.matrices.m[kMatrixWorldView], g_Graphics.matrices.m[kMatrixWorld], g_Graphics.matrices.m[kMatrixView]);
    Matrix_Multiply(g_Graphics.matrices.m[kMatrixWorldViewProjection], g_Graphics.matrices.m[kMatrixWorldView],
                    g_Graphics.matrices.m[kMatrixProjection]);
    // Indexed by MatrixKind, so the entries must stay in the order view, projection, world.
    static const uint32_t kDeviceKinds[3] = {gl_ts::kView, gl_ts::kProjection, gl_ts::kWorld};
    GLDevice_SetTransform(g_Graphics.device.device, kDeviceKinds[kind], target);
    if (kind == kMatrixProjection) Graphics_ApplyFogRange();
    Shader_UploadMatrices(g_Graphics.matrices.m);
}

void Graphics_SetViewProjection(float x, float y, float w, float h, float angle) {
    g_Graphics.currentView = {x, y, w, h, angle};
    Graphics_ComputeViewRect(x, y, w, h, angle);
    float cx = x + w / 2.0f, cy = y + h / 2.0f;
    // The camera's up direction turns against the view angle: 0 degrees gives (0, 1) and 90
    // degrees gives (-1, 0).
    float a = -angle * kDegToRadFloat;
    Vec3 up{std::sin(a), std::cos(a), 0.0f};
    Vec3 target{cx, cy, 0.0f};
    Matrix4 view, projection;
    g_Graphics.projection.nearZ = 1.0f;
    g_Graphics.projection.farZ = 32000.0f;
    if (g_Graphics.view3D.mode3D && g_Graphics.renderFlags.perspective) {
        // The eye stands w away from the z = 0 plane and the projection window is 1 by h / w at
        // distance 1, so that plane shows exactly the view. For 640 x 480 the window is 1 x 0.75,
        // which grows to 640 x 480 at distance 640.
        Vec3 eye{cx, cy, -w};
        Matrix_BuildLookAt(view, eye, target, up);
        Graphics_SetMatrix(kMatrixView, view.m);
        g_Graphics.projection.orthographic = 0;
        Matrix_BuildPerspective(projection, 1.0f, h / w, 1.0f, 32000.0f);
    } else {
        // Places z = 0 at depth 16000, so z values from -15999 to 16000 fall between the near and
        // far planes.
        Vec3 eye{cx, cy, -16000.0f};
        Matrix_BuildLookAt(view, eye, target, up);
        Graphics_SetMatrix(kMatrixView, view.m);
        g_Graphics.projection.orthographic = 1;
        // 2-D drawing has y growing downwards.
        Matrix_BuildOrtho(projection, w, g_Graphics.view3D.mode3D ? h : -h, 1.0f, 32000.0f);
    }
    Graphics_SetMatrix(kMatrixProjection, projection.m);
}

// Graphics_SetMatrix does not set this flag itself, though the culling rectangle depends on the
// world matrix.
void Graphics_InvalidateViewBounds() { g_Graphics.viewBounds.outOfDate = true; }

void Graphics_ComputeViewRect(float x, float y, float w, float h, float angle) {
    ViewBounds& b = g_Graphics.viewBounds;
    // The casts cut towards zero, so the 0.999 margins push the edges outwards: x 10.5 gives left
    // 9, and a right edge of 650.5 gives 651.
    if (std::fabs(angle) < 0.001f) {
        b.viewLeft = static_cast<int32_t>(x - 0.999f);
        b.viewTop = static_cast<int32_t>(y - 0.999f);
        b.viewRight = static_cast<int32_t>(x + w + 0.999f);
        b.viewBottom = static_cast<int32_t>(y + h + 0.999f);
    } else {
        float a = angle * kDegToRadFloat;
        float c = std::fabs(std::cos(a)), s = std::fabs(std::sin(a));
        // Size of the upright box around the turned view, kept on the same centre: 640 x 480 at 90
        // degrees becomes about 480 x 640, with its left edge near x + 80 and its top near y - 80.
        float W = w * c + h * s, H = w * s + h * c;
        b.viewLeft = static_cast<int32_t>((w - W) / 2.0f + x);
        b.viewTop = static_cast<int32_t>((h - H) / 2.0f + y);
        b.viewRight = static_cast<int32_t>((W + w) / 2.0f + x);
        b.viewBottom = static_cast<int32_t>((H + h) / 2.0f + y);
    }
    b.outOfDate = true;
}

void Graphics_UpdateViewBounds() {
    ViewBounds& b = g_Graphics.viewBounds;
    if (!b.outOfDate) return;
    // A copy, because Matrix_Invert works in place. The inverse takes the view rectangle back to
    // coordinates before the world transform: with a world scale of 2, a right edge of 640 becomes
    // 320.
    Matrix4 m = g_Graphics.matrices.m[kMatrixWorld];
    Matrix_Invert(m);
    const int32_t corners[4][2] = {
        {b.viewLeft, b.viewTop}, {b.viewRight, b.viewTop}, {b.viewRight, b.viewBottom}, {b.viewLeft, b.viewBottom}};
    // All four corners are needed, since a rotating world matrix can make any of them the extreme
    // one. The first corner seeds the limits, so nothing from the previous rectangle survives.
    for (int i = 0; i < 4; ++i) {
        double x = corners[i][0], y = corners[i][1];
        auto tx = static_cast<int32_t>(x * m.m[0] + y * m.m[4] + m.m[12]);
        auto ty = static_cast<int32_t>(x * m.m[1] + y * m.m[5] + m.m[13]);
        if (i == 0 || tx < b.cullLeft) b.cullLeft = tx;
        if (i == 0 || tx > b.cullRight) b.cullRight = tx;
        if (i == 0 || ty < b.cullTop) b.cullTop = ty;
        if (i == 0 || ty > b.cullBottom) b.cullBottom = ty;
    }
    b.outOfDate = false;
}

// Inverts through the transposed cofactors divided by the determinant. They are gathered in a
// separate array because the source elements are still being read until the last one is done.
bool Matrix_Invert(Matrix4& matrix) {
    const float* m = matrix.m;
    float inv[16];
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
             m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
             m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
             m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
              m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
             m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
             m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
             m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
              m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
             m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
             m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
              m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
              m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
             m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
             m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
              m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
              m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
    // Expands along the first row, reusing the cofactors already in elements 0, 4, 8 and 12.
    float det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    // Only an exact zero counts as singular, and the matrix is then left unchanged.
    if (det == 0.0f) return false;
    float reciprocal = 1.0f / det;
    for (int i = 0; i < 16; ++i) matrix.m[i] = inv[i] * reciprocal;
    return true;
}

// Angles are in radians. A row vector is turned about y, then x, then z, then scaled and finally
// moved. Each scale multiplies a whole column, so it acts along the axes after the turn: with az
// at a quarter turn and sx 2, the point (1, 0, 0) lands on (0, sy, 0) and sx has no effect on it.
void Matrix_BuildTransform(Matrix4& out, float x, float y, float z, float ax, float ay, float az, float sx, float sy,
                           float sz) {
    float sax = std::sin(ax), cax = std::cos(ax);
    float say = std::sin(ay), cay = std::cos(ay);
    float saz = std::sin(az), caz = std::cos(az);
    float* m = out.m;
    m[0] = (cay * caz - say * sax * saz) * sx;
    m[1] = (say * sax * caz + cay * saz) * sy;
    m[2] = -say * cax * sz;
    m[3] = 0.0f;
    m[4] = -cax * saz * sx;
    m[5] = cax * caz * sy;
    m[6] = sax * sz;
    m[7] = 0.0f;
    m[8] = (sax * saz * cay + say * caz) * sx;
    m[9] = (say * saz - sax * caz * cay) * sy;
    m[10] = cay * cax * sz;
    m[11] = 0.0f;
    m[12] = x;
    m[13] = y;
    m[14] = z;
    m[15] = 1.0f;
}

// Needs a vector of non-zero length, since a zero one gives 0 / 0 in each component.
void Vec3_NormaliseInPlace(Vec3& v) {
    float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    v.x = v.x / length;
    v.y = v.y / length;
    v.z = v.z / length;
}

// Rounds towards minus infinity, so -0.5 becomes -1, where an integer cast would give 0.
float Tilemap_FloorPixel(float f) { return std::floor(f); }
float View_FloorPixel(float f) { return std::floor(f); }

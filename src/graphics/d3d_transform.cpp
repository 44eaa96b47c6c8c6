// The world transform, its stack of saved matrices, vertex transformation, the frustum planes and
// the matrix that matrix_build makes.
#include <cmath>
#include <cstring>

#include "graphics/d3d_state.h"
#include "graphics/graphics_state.h"
#include "graphics/matrices.h"
#include "platform/pi.h"

namespace {

// Composes world matrices, saves and restores them, and derives culling planes from a matrix.
// Points are row vectors multiplied from the left, so translation sits in elements 12 to 14 and a
// product applies its left factor first. The Transform_ setters build a matrix and replace the
// world, while the Add forms multiply it on. The stack holds copies of the world, and the frustum
// keeps its planes in g_Graphics until the next build.
Matrix4 Identity() {
    Matrix4 m{};
    m.m[0] = m.m[5] = m.m[10] = m.m[15] = 1.0f;
    return m;
}

Matrix4 Translation(float x, float y, float z) {
    Matrix4 m = Identity();
    m.m[12] = x;
    m.m[13] = y;
    m.m[14] = z;
    return m;
}

Matrix4 Scaling(float x, float y, float z) {
    Matrix4 m = Identity();
    m.m[0] = x;
    m.m[5] = y;
    m.m[10] = z;
    return m;
}

Matrix4 RotationX(float degrees) {
    Matrix4 m;
    Matrix_BuildRotationX(m, degrees);
    return m;
}
Matrix4 RotationY(float degrees) {
    Matrix4 m;
    Matrix_BuildRotationY(m, degrees);
    return m;
}
Matrix4 RotationZ(float degrees) {
    Matrix4 m;
    Matrix_BuildRotationZ(m, degrees);
    return m;
}
// Built from the negated angle so that it turns the same way as the three axis rotations.
Matrix4 RotationAxis(float x, float y, float z, float degrees) {
    Matrix4 m;
    Vec3 axis{x, y, z};
    Matrix_BuildRotationAxis(m, axis, -degrees);
    return m;
}

// Returns a copy, so a caller can compute a new world from it while the stored one is replaced.
Matrix4 World() { return g_Graphics.matrices.m[kMatrixWorld]; }

// The view bounds are worked out again after a world change, so the setters, the Add forms and the
// pop all come through here.
void SetWorld(const Matrix4& m) {
    Graphics_SetMatrix(kMatrixWorld, m.m);
    Graphics_InvalidateViewBounds();
}

// world := world x m: the new transform happens after the existing one.
void AddWorld(const Matrix4& m) {
    Matrix4 product;
    // The order matters: after a translation by 10 in x, adding a scale of 2 takes x = 1 to (1 +
    // 10) * 2 = 22. The reverse product would give 12.
    Matrix_Multiply(product, World(), m);
    SetWorld(product);
}

TransformStack& Stack() { return g_Graphics.d3d.stack; }

}  // namespace

void Transform_SetIdentity() { SetWorld(Identity()); }
void Transform_SetTranslation(float x, float y, float z) { SetWorld(Translation(x, y, z)); }
void Transform_SetScaling(float x, float y, float z) { SetWorld(Scaling(x, y, z)); }
void Transform_SetRotationX(float angle) { SetWorld(RotationX(angle)); }
void Transform_SetRotationY(float angle) { SetWorld(RotationY(angle)); }
void Transform_SetRotationZ(float angle) { SetWorld(RotationZ(angle)); }
void Transform_SetRotationAxis(float x, float y, float z, float angle) { SetWorld(RotationAxis(x, y, z, angle)); }
void Transform_AddTranslation(float x, float y, float z) { AddWorld(Translation(x, y, z)); }
void Transform_AddScaling(float x, float y, float z) { AddWorld(Scaling(x, y, z)); }
void Transform_AddRotationX(float angle) { AddWorld(RotationX(angle)); }
void Transform_AddRotationY(float angle) { AddWorld(RotationY(angle)); }
void Transform_AddRotationZ(float angle) { AddWorld(RotationZ(angle)); }
void Transform_AddRotationAxis(float x, float y, float z, float angle) { AddWorld(RotationAxis(x, y, z, angle)); }

void Transform_Vertex(float& x, float& y, float& z) {
    const float* m = g_Graphics.matrices.m[kMatrixWorld].m;
    // The inputs are copied before the first assignment because x, y and z are references that the
    // next lines overwrite, and each output needs all three old values.
    const double px = x, py = y, pz = z;
    x = static_cast<float>(px * m[0] + py * m[4] + pz * m[8] + m[12]);
    y = static_cast<float>(px * m[1] + py * m[5] + pz * m[9] + m[13]);
    z = static_cast<float>(px * m[2] + py * m[6] + pz * m[10] + m[14]);
}

// Only the top index is reset. The current world stays as it is, and old slots are overwritten by
// later pushes.
void TransformStack_Clear() { Stack().top = -1; }

bool TransformStack_Empty() { return Stack().top < 0; }

bool TransformStack_Push() {
    TransformStack& stack = Stack();
    // Full when top is 50, that is, with 51 matrices saved. The push is then refused and the stack
    // left unchanged.
    if (stack.top >= kTransformStackSlots - 1) return false;
    stack.top += 1;
    stack.slots[stack.top] = World();
    return true;
}

bool TransformStack_Pop() {
    TransformStack& stack = Stack();
    if (stack.top < 0) return false;
    // Reads the slot before top moves down. On an empty stack the world is left alone and the
    // answer is false.
    SetWorld(stack.slots[stack.top]);
    stack.top -= 1;
    return true;
}

bool TransformStack_Top() {
    TransformStack& stack = Stack();
    if (stack.top < 0) return false;
    // Applies the newest saved matrix but keeps it on the stack, so it can be applied again.
    Graphics_SetMatrix(kMatrixWorld, stack.slots[stack.top].m);
    return true;
}

bool TransformStack_Discard() {
    TransformStack& stack = Stack();
    if (stack.top < 0) return false;
    // Drops the newest saved matrix without applying it.
    stack.top -= 1;
    return true;
}

void Frustum_Build(const Matrix4& matrix) {
    const float* m = matrix.m;
    // Column j of the matrix: (m[j], m[4 + j], m[8 + j], m[12 + j]).
    auto column = [m](int j, float out[4]) {
        for (int r = 0; r < 4; ++r) out[r] = m[r * 4 + j];
    };
    float c0[4], c1[4], c2[4], c3[4];
    column(0, c0);
    column(1, c1);
    column(2, c2);
    column(3, c3);
    float (*planes)[4] = g_Graphics.d3d.frustum.plane;
    for (int i = 0; i < 4; ++i) {
        // A clip coordinate is the point times one column, so -w <= x becomes column 3 plus column
        // 0 >= 0. All planes face inwards. Near is column 2 alone because depth runs from 0 to w,
        // not from -w.
        planes[kFrustumLeft][i] = c3[i] + c0[i];
        planes[kFrustumRight][i] = c3[i] - c0[i];
        planes[kFrustumTop][i] = c3[i] - c1[i];
        planes[kFrustumBottom][i] = c3[i] + c1[i];
        planes[kFrustumNear][i] = c2[i];
        planes[kFrustumFar][i] = c3[i] - c2[i];
    }
    for (int p = 0; p < kFrustumPlaneCount; ++p) {
        float* plane = planes[p];
        const float length = std::sqrt(plane[0] * plane[0] + plane[1] * plane[1] + plane[2] * plane[2]);
        const float reciprocal = 1.0f / length;
        // Scaling all four terms by the normal's length makes a plane's value a true distance,
        // which the sphere test needs to compare it with a radius.
        for (int i = 0; i < 4; ++i) plane[i] *= reciprocal;
    }
}

bool Frustum_TestSphere(float x, float y, float z, float radius) {
    for (const float* plane : g_Graphics.d3d.frustum.plane) {
        // Builds the signed distance to the plane plus the radius. For planes built from the
        // identity, a sphere at x = -3 with radius 1 gives -3 + 1 + 1 = -1 at the left plane and
        // is rejected. One near a corner can pass although it is wholly outside.
        float v = plane[0] * x;
        v = v + plane[1] * y;
        v = v + plane[2] * z;
        v = v + plane[3];
        v = v + radius;
        // A NaN compares false and rejects nothing.
        if (v < 0.0f) return false;
    }
    return true;
}

void Matrix_BuildScript(Matrix4& out, float x, float y, float z, float xRotation, float yRotation, float zRotation,
                        float xScale, float yScale, float zScale) {
    // The rotations of the transform built-ins turn by the negated angle: y first, then x, then z.
    const double ax = -xRotation * kDegToRadFloat, ay = -yRotation * kDegToRadFloat, az = -zRotation * kDegToRadFloat;
    const float sx = static_cast<float>(std::sin(ax)), cx = static_cast<float>(std::cos(ax));
    const float sy = static_cast<float>(std::sin(ay)), cy = static_cast<float>(std::cos(ay));
    const float sz = static_cast<float>(std::sin(az)), cz = static_cast<float>(std::cos(az));
    float* m = out.m;
    // Each scale multiplies a whole column, so scaling follows rotation. With zRotation = 90 and
    // no other rotation, m[0] is about 0 and m[1] is -yScale, so the point (1, 0, 0) lands at (0,
    // -yScale, 0) before translation.
    m[0] = (cy * cz - sy * sx * sz) * xScale;
    m[1] = (sy * sx * cz + sz * cy) * yScale;
    m[2] = -sy * cx * zScale;
    m[3] = 0.0f;
    m[4] = -sz * cx * xScale;
    m[5] = cz * cx * yScale;
    m[6] = sx * zScale;
    m[7] = 0.0f;
    m[8] = (sx * sz * cy + cz * sy) * xScale;
    m[9] = (sz * sy - sx * cz * cy) * yScale;
    m[10] = cy * cx * zScale;
    m[11] = 0.0f;
    m[12] = x;
    m[13] = y;
    m[14] = z;
    m[15] = 1.0f;
}

// Vector and matrix routines; float steps are kept exactly where results are stored.
#include "platform/maths.h"
#include "platform/pi.h"

#include <cmath>

namespace {

// pi / 180 as the float the degree conversions have always used.

// Sines and cosines are evaluated at the float angle and rounded to float once.
float SinOf(float radians) { return static_cast<float>(std::sin(static_cast<double>(radians))); }
// No float equals pi / 2 exactly, so a quarter turn gives a tiny non-zero cosine here, and
// matrices built from it hold near-zeros rather than exact zeros.
float CosOf(float radians) { return static_cast<float>(std::cos(static_cast<double>(radians))); }

// Elements come in row by row and by value, so they are all read before out is written and out may
// be the matrix they were taken from.
void SetRows(Matrix4& out, float m00, float m01, float m02, float m03, float m10, float m11,
             float m12, float m13, float m20, float m21, float m22, float m23, float m30,
             float m31, float m32, float m33) {
    out = Matrix4{{m00, m01, m02, m03, m10, m11, m12, m13, m20, m21, m22, m23, m30, m31, m32, m33}};
}

}  // namespace

void Vec3_Subtract(Vec3& out, const Vec3& a, const Vec3& b) {
    out = Vec3{a.x - b.x, a.y - b.y, a.z - b.z};
}

float Vec3_Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

void Vec3_Cross(Vec3& out, const Vec3& a, const Vec3& b) {
    // The result is complete before it is assigned, so out may be a or b.
    out = Vec3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

void Vec3_Normalise(const Vec3& v, Vec3& out) {
    const float lengthSquared = v.x * v.x + v.y * v.y + v.z * v.z;
    // Multiplying by a rounded reciprocal can differ in the last bit from dividing each component
    // by the length.
    const float reciprocal = 1.0f / std::sqrt(lengthSquared);
    out = Vec3{v.x * reciprocal, v.y * reciprocal, v.z * reciprocal};
}

void Matrix_Transpose(Matrix4& out, const Matrix4& a) {
    const float* m = a.m;
    SetRows(out, m[0], m[4], m[8], m[12], m[1], m[5], m[9], m[13], m[2], m[6], m[10], m[14], m[3],
            m[7], m[11], m[15]);
}

void Matrix_BuildRotationAxis(Matrix4& out, Vec3& axis, float degrees) {
    // The terms below form a pure rotation only for a unit axis.
    Vec3_Normalise(axis, axis);
    const float radians = degrees * kDegToRadFloat;
    const float c = CosOf(radians);
    const float s = SinOf(radians);
    const float t = 1.0f - c;
    const float x = axis.x, y = axis.y, z = axis.z;
    // 90 degrees about (0, 0, 1) gives c near 0, s = 1 and t near 1, so the first row is about (0,
    // 1, 0) and +x turns to +y.
    SetRows(out,
            c + t * x * x, t * x * y + s * z, t * x * z - s * y, 0.0f,
            t * x * y - s * z, c + t * y * y, t * y * z + s * x, 0.0f,
            t * x * z + s * y, t * y * z - s * x, c + t * z * z, 0.0f,
            0.0f, 0.0f, 0.0f, 1.0f);
}

void Matrix_BuildRotationX(Matrix4& out, float degrees) {
    const float radians = degrees * kDegToRadFloat;
    const float c = CosOf(radians), s = SinOf(radians);
    SetRows(out,
            1.0f, 0.0f, 0.0f, 0.0f,
            0.0f, c, -s, 0.0f,
            0.0f, s, c, 0.0f,
            0.0f, 0.0f, 0.0f, 1.0f);
}

void Matrix_BuildRotationY(Matrix4& out, float degrees) {
    const float radians = degrees * kDegToRadFloat;
    const float c = CosOf(radians), s = SinOf(radians);
    SetRows(out,
            c, 0.0f, s, 0.0f,
            0.0f, 1.0f, 0.0f, 0.0f,
            -s, 0.0f, c, 0.0f,
            0.0f, 0.0f, 0.0f, 1.0f);
}

void Matrix_BuildRotationZ(Matrix4& out, float degrees) {
    const float radians = degrees * kDegToRadFloat;
    const float c = CosOf(radians), s = SinOf(radians);
    // At 90 degrees the first row is about (0, -1, 0), so +x turns to -y.
    SetRows(out,
            c, -s, 0.0f, 0.0f,
            s, c, 0.0f, 0.0f,
            0.0f, 0.0f, 1.0f, 0.0f,
            0.0f, 0.0f, 0.0f, 1.0f);
}

void Matrix_BuildLookAt(Matrix4& out, const Vec3& eye, const Vec3& at, const Vec3& up) {
    Vec3 zAxis, xAxis, yAxis, upUnit;
    Vec3_Subtract(zAxis, at, eye);
    Vec3_Normalise(zAxis, zAxis);
    Vec3_Normalise(up, upUnit);
    // The operand order sets the handedness: up (0, 1, 0) and forward (0, 0, 1) give right (1, 0,
    // 0), and swapping them would mirror the view.
    Vec3_Cross(xAxis, upUnit, zAxis);
    // The product of two unit vectors is shorter than 1 unless they are perpendicular.
    Vec3_Normalise(xAxis, xAxis);
    Vec3_Cross(yAxis, zAxis, xAxis);
    Vec3_Normalise(yAxis, yAxis);
    // The axes fill the columns and the last row moves the eye to the origin: with the eye at (0,
    // 0, -5) looking at the origin, the last row's z is 5, the origin's view depth.
    SetRows(out,
            xAxis.x, yAxis.x, zAxis.x, 0.0f,
            xAxis.y, yAxis.y, zAxis.y, 0.0f,
            xAxis.z, yAxis.z, zAxis.z, 0.0f,
            -Vec3_Dot(xAxis, eye), -Vec3_Dot(yAxis, eye), -Vec3_Dot(zAxis, eye), 1.0f);
}

void Matrix_BuildPerspectiveFov(Matrix4& out, float fovY, float aspect, float zNear, float zFar) {
    const float halfTan = static_cast<float>(std::tan(static_cast<double>(fovY / 2.0f)));
    const float h = 1.0f / halfTan;
    const float depth = zFar - zNear;
    // The 1 in the third row copies view z into w for the later divide. With near 1 and far 5 the
    // depth terms are 1.25 and -1.25: z = 1 gives 0, and z = 5 gives 5 / 5 = 1.
    SetRows(out,
            h / aspect, 0.0f, 0.0f, 0.0f,
            0.0f, h, 0.0f, 0.0f,
            0.0f, 0.0f, zFar / depth, 1.0f,
            0.0f, 0.0f, -zNear * zFar / depth, 0.0f);
}

void Matrix_BuildPerspective(Matrix4& out, float width, float height, float zNear, float zFar) {
    const float depth = zFar - zNear;
    // A point on the near plane at x = width / 2 gets x = zNear and w = zNear, so it lands on 1
    // after the divide.
    SetRows(out,
            2.0f * zNear / width, 0.0f, 0.0f, 0.0f,
            0.0f, 2.0f * zNear / height, 0.0f, 0.0f,
            0.0f, 0.0f, zFar / depth, 1.0f,
            0.0f, 0.0f, -zNear * zFar / depth, 0.0f);
}

void Matrix_BuildOrtho(Matrix4& out, float width, float height, float zNear, float zFar) {
    // w stays 1, so depth is linear: near 1 and far 5 give a scale of 0.25 and an offset of -0.25,
    // taking z = 1 to 0 and z = 5 to 1.
    SetRows(out,
            2.0f / width, 0.0f, 0.0f, 0.0f,
            0.0f, 2.0f / height, 0.0f, 0.0f,
            0.0f, 0.0f, 1.0f / (zFar - zNear), 0.0f,
            0.0f, 0.0f, zNear / (zNear - zFar), 1.0f);
}

// Vector and matrix routines against GLM's left-handed, zero-to-one-depth builders, plus the
// float steps and conventions that callers rely on.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <glm/ext/matrix_clip_space.hpp>
#include <glm/ext/matrix_transform.hpp>
#include <glm/geometric.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <glm/mat4x4.hpp>
#include <glm/matrix.hpp>

#include "platform/maths.h"

namespace {

// The float factor that the rotation builders use for degrees. The reference angles are formed
// with it too, so both sides start from the same rounded radians.
constexpr float kDegToRad = 0.017453292f;

// GLM keeps column-vector matrices in column order. The row-vector form of the same transform is
// the transpose, and the transpose in row order has the very same 16 floats in memory.
void ExpectNearGlm(const Matrix4& ours, const glm::mat4& reference, const std::string& label) {
    const float* ref = glm::value_ptr(reference);
    for (int i = 0; i < 16; ++i) {
        // The tolerance is absolute up to 1 and relative above it: an element near 0 may differ by
        // 2e-6, one of 640 by about 0.00128. A fixed limit would be too strict for large
        // translations.
        const float tolerance = 2e-6f * std::max(1.0f, std::fabs(ref[i]));
        EXPECT_NEAR(ours.m[i], ref[i], tolerance)
            << label << ": element (" << i / 4 << ", " << i % 4 << ")";
    }
}

glm::vec3 ToGlm(const Vec3& v) { return {v.x, v.y, v.z}; }

// p x M for the row vector (p, 1), in double so that the check adds no float rounding.
struct Point4 {
    double x, y, z, w;
};
// Element (k, c) is at m[k * 4 + c], so a translation sits in elements 12 to 14 and is picked up
// through the fourth input, 1. The result is not divided by w; tests of perspective matrices do
// that themselves.
Point4 Transform(const Vec3& p, const Matrix4& m) {
    const double in[4] = {p.x, p.y, p.z, 1.0};
    double out[4] = {0, 0, 0, 0};
    for (int c = 0; c < 4; ++c)
        for (int k = 0; k < 4; ++k) out[c] += in[k] * m.m[k * 4 + c];
    return {out[0], out[1], out[2], out[3]};
}

TEST(Maths, VectorsMatchGlm) {
    const Vec3 cases[][2] = {
        {{1, 0, 0}, {0, 1, 0}},
        {{3, -2, 5}, {-1, 4, 0.5f}},
        {{1e-3f, 2e3f, -7}, {0.25f, -0.5f, 8}},
    };
    for (const auto& c : cases) {
        const glm::vec3 a = ToGlm(c[0]), b = ToGlm(c[1]);
        Vec3 out;
        Vec3_Cross(out, c[0], c[1]);
        const glm::vec3 cross = glm::cross(a, b);
        EXPECT_FLOAT_EQ(out.x, cross.x);
        EXPECT_FLOAT_EQ(out.y, cross.y);
        EXPECT_FLOAT_EQ(out.z, cross.z);
        EXPECT_FLOAT_EQ(Vec3_Dot(c[0], c[1]), glm::dot(a, b));
        Vec3_Subtract(out, c[0], c[1]);
        // A single float subtraction has one correctly rounded result, so exact equality is right
        // here, unlike the checks with a tolerance around it.
        EXPECT_EQ(out.x, a.x - b.x);
        EXPECT_EQ(out.z, a.z - b.z);
        // The argument order differs from the other vector calls: the source comes first and the
        // output second.
        Vec3_Normalise(c[1], out);
        const glm::vec3 unit = glm::normalize(b);
        EXPECT_NEAR(out.x, unit.x, 1e-6f);
        EXPECT_NEAR(out.y, unit.y, 1e-6f);
        EXPECT_NEAR(out.z, unit.z, 1e-6f);
    }
}

// The length's reciprocal is rounded to float and then multiplied in: for (3, 0, 14) that gives
// a different x than a division by the length (0.209529087) would.
TEST(Maths, NormaliseMultipliesByFloatReciprocalAndMayWorkInPlace) {
    Vec3 v{3, 0, 14};
    Vec3_Normalise(v, v);
    // Hexadecimal float literals pin the exact bits, so a change in the rounding steps shows up
    // even in the last place.
    EXPECT_EQ(v.x, 0x1.ad1d94p-3f);
    EXPECT_EQ(v.y, 0.0f);
    EXPECT_EQ(v.z, 0x1.f4a282p-1f);

    // There is no guard for zero length: the reciprocal is infinite, and 0 times infinity is not a
    // number. Callers must rule out a zero vector themselves.
    Vec3 zero{0, 0, 0}, out;
    Vec3_Normalise(zero, out);
    EXPECT_FALSE(std::isfinite(out.x));
}

TEST(Maths, MultiplyAndTransposeMatchGlm) {
    Matrix4 a, b;
    for (int i = 0; i < 16; ++i) {
        // The fills are not symmetric, so a swapped operand or a missed transpose changes the
        // result.
        a.m[i] = static_cast<float>((i * 7) % 11) - 4.5f + 0.125f * static_cast<float>(i);
        b.m[i] = std::sin(static_cast<float>(i) * 1.3f) * 20.0f;
    }
    const glm::mat4 ga = glm::make_mat4(a.m), gb = glm::make_mat4(b.m);
    Matrix4 out;
    Matrix_Multiply(out, a, b);
    // (a x b) transposed is b^T x a^T, and GLM's matrices here are those transposes.
    ExpectNearGlm(out, gb * ga, "a x b");
    Matrix_Transpose(out, a);
    ExpectNearGlm(out, glm::transpose(ga), "transpose");
}

// The sums run in double: products that cancel in float must survive.
TEST(Maths, MultiplySumsInDoublePrecision) {
    struct Case {
        const char* what;
        float row[4];
        float column[4];
        float expected;
    };
    // In the first case, float sums would lose the 1 beside 1e8 and give 0. In the second, (1 +
    // 2^-12) squared is 1 + 2^-11 + 2^-24; rounding that product to float drops the last term, and
    // subtracting 1 + 2^-11 would leave 0 instead of 2^-24.
    const Case cases[] = {
        {"large terms cancel around a small one", {1e8f, 1, -1e8f, 0}, {1, 1, 1, 0}, 1.0f},
        {"product not representable in float",
         {1 + 0x1p-12f, -(1 + 0x1p-11f), 0, 0},
         {1 + 0x1p-12f, 1, 0, 0},
         0x1p-24f},
    };
    for (const Case& c : cases) {
        Matrix4 a{}, b{};
        // Fills just row 0 of a and column 0 of b, so element 0 of the product is exactly the sum
        // under test.
        for (int k = 0; k < 4; ++k) {
            a.m[k] = c.row[k];
            b.m[k * 4] = c.column[k];
        }
        Matrix4 out;
        Matrix_Multiply(out, a, b);
        EXPECT_EQ(out.m[0], c.expected) << c.what;
    }
}

TEST(Maths, ProductAppliesLeftMatrixFirst) {
    Matrix4 translate{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 1}};
    Matrix4 rotate, both;
    Vec3 axis{0, 0, 1};
    Matrix_BuildRotationAxis(rotate, axis, 90);
    Matrix_Multiply(both, translate, rotate);
    // The order matters: turning first would take (1, 0, 0) to (0, 1, 0) and then move it to (1,
    // 1, 0).
    const Point4 p = Transform(Vec3{1, 0, 0}, both);  // moved to (2, 0, 0), then turned
    EXPECT_NEAR(p.x, 0.0, 1e-6);
    EXPECT_NEAR(p.y, 2.0, 1e-6);
}

TEST(Maths, RotationsMatchGlm) {
    // The last axis has length 2, which checks that the length does not scale the rotation. The
    // angles include a negative one and one beyond a full turn.
    const Vec3 axes[] = {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {1, 2, 3}, {-0.3f, 0.5f, 2}, {0, 0, 2}};
    const float angles[] = {0, 30, 90, -45, 270, 1000};
    for (const Vec3& given : axes) {
        for (float degrees : angles) {
            // The builder normalises the axis it is given in place, so it gets a copy; the
            // reference and the label keep using the original.
            Vec3 axis = given;
            Matrix4 ours;
            Matrix_BuildRotationAxis(ours, axis, degrees);
            const float radians = degrees * kDegToRad;
            ExpectNearGlm(ours, glm::rotate(glm::mat4(1.0f), radians, ToGlm(given)),
                          "axis (" + std::to_string(given.x) + ", " + std::to_string(given.y) +
                              ", " + std::to_string(given.z) + ") by " + std::to_string(degrees));
        }
    }
    // The single-axis builders turn the other way.
    struct Single {
        void (*build)(Matrix4&, float);
        glm::vec3 axis;
        const char* name;
    };
    const Single singles[] = {{Matrix_BuildRotationX, {1, 0, 0}, "x"},
                              {Matrix_BuildRotationY, {0, 1, 0}, "y"},
                              {Matrix_BuildRotationZ, {0, 0, 1}, "z"}};
    for (const Single& s : singles) {
        for (float degrees : angles) {
            Matrix4 ours;
            s.build(ours, degrees);
            // The angle is negated for GLM because these builders turn opposite to
            // Matrix_BuildRotationAxis for the same degrees.
            ExpectNearGlm(ours, glm::rotate(glm::mat4(1.0f), -(degrees * kDegToRad), s.axis),
                          std::string("about ") + s.name + " by " + std::to_string(degrees));
        }
    }
}

TEST(Maths, RotationDirectionsAndAxisNormalisedInPlace) {
    Matrix4 m;
    Matrix_BuildRotationZ(m, 90);
    Point4 p = Transform(Vec3{1, 0, 0}, m);
    EXPECT_NEAR(p.x, 0.0, 1e-6);
    // About z by 90 degrees this builder takes (1, 0, 0) to (0, -1, 0), while the axis builder
    // further down takes it to (0, 1, 0). Replacing one with the other needs the sign of the angle
    // changed.
    EXPECT_NEAR(p.y, -1.0, 1e-6);
    // Degrees go through the float 0.017453292 and the cosine is rounded to float: cos(90 deg)
    // is this small float, not 0 and not the double residue 6.1e-17.
    EXPECT_EQ(m.m[0], -0x1.777a5cp-25f);

    Vec3 axis{0, 0, 2};
    // The axis is both input and output: (0, 0, 2) comes back as (0, 0, 1).
    Matrix_BuildRotationAxis(m, axis, 90);
    EXPECT_EQ(axis.x, 0.0f);
    EXPECT_EQ(axis.y, 0.0f);
    EXPECT_EQ(axis.z, 1.0f);
    p = Transform(Vec3{1, 0, 0}, m);
    EXPECT_NEAR(p.x, 0.0, 1e-6);
    EXPECT_NEAR(p.y, 1.0, 1e-6);
}

TEST(Maths, LookAtMatchesGlm) {
    const float angle = 30 * kDegToRad;
    // The up vectors need not be unit length or at right angles to the view. The third case rolls
    // the view by 30 degrees, and the last uses an up vector of length 3.
    const Vec3 cases[][3] = {
        {{0, 0, -10}, {0, 0, 0}, {0, 1, 0}},
        {{3, -2, 5}, {1, 4, -7}, {0.2f, 1, 0.1f}},
        {{400, 300, -16000}, {400, 300, 0}, {std::sin(-angle), std::cos(-angle), 0}},
        {{100, 50, -640}, {100, 50, 0}, {0, 3, 0}},
    };
    for (const auto& c : cases) {
        Matrix4 ours;
        Matrix_BuildLookAt(ours, c[0], c[1], c[2]);
        const glm::mat4 ref = glm::lookAtLH(ToGlm(c[0]), ToGlm(c[1]), ToGlm(c[2]));
        ExpectNearGlm(ours, ref, "eye (" + std::to_string(c[0].x) + ", " + std::to_string(c[0].y) +
                                     ", " + std::to_string(c[0].z) + ")");
    }

    Matrix4 m;
    Matrix_BuildLookAt(m, Vec3{0, 0, -10}, Vec3{0, 0, 0}, Vec3{0, 1, 0});
    // An eye at z = -10 looking along +z leaves the axes alone and shifts by +10 in element 14.
    // The arithmetic is exact for these inputs, so the match is exact too.
    const float identityWithShift[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 10, 1};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m.m[i], identityWithShift[i]) << "element " << i;

    // Degenerate views give non-numbers rather than a plausible matrix.
    Matrix_BuildLookAt(m, Vec3{1, 2, 3}, Vec3{1, 2, 3}, Vec3{0, 1, 0});
    // With the eye on its target the view direction has zero length, so normalising it spoils the
    // third column.
    EXPECT_TRUE(std::isnan(m.m[2]));
    Matrix_BuildLookAt(m, Vec3{0, 0, 0}, Vec3{0, 5, 0}, Vec3{0, 1, 0});
    // Here the view runs along the up vector. Their cross product is zero, so the side axis in the
    // first column is what becomes not a number.
    EXPECT_TRUE(std::isnan(m.m[0]));
}

TEST(Maths, ProjectionsMatchGlm) {
    struct Fov {
        float fov, width, height, zNear, zFar;
    };
    for (const Fov& c : {Fov{1.0471976f, 640, 480, 1, 32000}, Fov{1.2f, 1920, 1080, 0.1f, 100},
                         Fov{0.5f, 1, 1, 2, 10}}) {
        Matrix4 ours;
        Matrix_BuildPerspectiveFov(ours, c.fov, c.width / c.height, c.zNear, c.zFar);
        ExpectNearGlm(ours, glm::perspectiveLH_ZO(c.fov, c.width / c.height, c.zNear, c.zFar),
                      "perspective fov " + std::to_string(c.fov));
        // GLM's second form takes width and height instead of their ratio. Both forms must agree
        // with the one matrix built above.
        ExpectNearGlm(ours, glm::perspectiveFovLH_ZO(c.fov, c.width, c.height, c.zNear, c.zFar),
                      "perspective fov by size " + std::to_string(c.fov));
    }

    struct Box {
        float width, height, zNear, zFar;
    };
    // The boxes include a negative height, a near plane at 0 and one behind the origin, which an
    // orthographic projection accepts.
    const Box boxes[] = {{1, 0.75f, 1, 32000}, {640, 480, 1, 100}, {640, -480, 1, 32000},
                         {1024, 768, 0, 1}, {10, 20, -5, 5}};
    for (const Box& c : boxes) {
        const std::string label = std::to_string(c.width) + " x " + std::to_string(c.height);
        // Our builders take the full size and GLM takes the edges, so each side is half: a height
        // of -480 gives edges 240 and -240, which flips y in both.
        const float w = c.width / 2, h = c.height / 2;
        Matrix4 ours;
        Matrix_BuildOrtho(ours, c.width, c.height, c.zNear, c.zFar);
        ExpectNearGlm(ours, glm::orthoLH_ZO(-w, w, -h, h, c.zNear, c.zFar), "ortho " + label);
        // A perspective projection needs a near plane in front of the eye, so the boxes with a
        // near of 0 or -5 are checked as orthographic alone.
        if (c.zNear > 0) {
            Matrix_BuildPerspective(ours, c.width, c.height, c.zNear, c.zFar);
            ExpectNearGlm(ours, glm::frustumLH_ZO(-w, w, -h, h, c.zNear, c.zFar),
                          "perspective " + label);
        }
    }
}

TEST(Maths, ProjectionsMapDepthAndEdges) {
    Matrix4 m;
    Matrix_BuildOrtho(m, 640, 480, 0, 1);
    // Half the width and half the height land on the edge, 1. Depth is already in the range 0 to 1
    // and passes through, and w stays 1 because nothing is divided by distance.
    Point4 p = Transform(Vec3{320, 240, 0.5f}, m);
    EXPECT_NEAR(p.x, 1.0, 1e-6);
    EXPECT_NEAR(p.y, 1.0, 1e-6);
    EXPECT_NEAR(p.z, 0.5, 1e-6);
    EXPECT_EQ(p.w, 1.0);

    // A negative height turns y downwards, as 2-D drawing wants.
    Matrix_BuildOrtho(m, 640, -480, 1, 32000);
    EXPECT_NEAR(Transform(Vec3{0, 240, 1}, m).y, -1.0, 1e-6);

    struct Depth {
        const char* what;
        float zNear, zFar;
    };
    for (const Depth& d : {Depth{"near 1, far 32000", 1, 32000}, Depth{"near 0.1, far 50", 0.1f, 50}}) {
        Matrix_BuildPerspectiveFov(m, 1.0f, 1.5f, d.zNear, d.zFar);
        // After division by w, depth runs from 0 at the near plane to 1 at the far one. The x and
        // y values are arbitrary, as they play no part in depth.
        const Point4 nearPoint = Transform(Vec3{0.03f, -0.02f, d.zNear}, m);
        const Point4 farPoint = Transform(Vec3{-400, 250, d.zFar}, m);
        EXPECT_NEAR(nearPoint.z / nearPoint.w, 0.0, 1e-6) << d.what;
        EXPECT_NEAR(farPoint.z / farPoint.w, 1.0, 1e-6) << d.what;

        // The size-based form puts the near rectangle exactly on the edges.
        Matrix_BuildPerspective(m, 2.0f, 1.5f, d.zNear, d.zFar);
        // The size is that of the rectangle at the near plane: a width of 2 and a height of 1.5
        // put its corner at (1, 0.75).
        const Point4 corner = Transform(Vec3{1.0f, 0.75f, d.zNear}, m);
        EXPECT_NEAR(corner.x / corner.w, 1.0, 1e-6) << d.what;
        EXPECT_NEAR(corner.y / corner.w, 1.0, 1e-6) << d.what;
        EXPECT_NEAR(corner.z / corner.w, 0.0, 1e-6) << d.what;
    }
}

}  // namespace

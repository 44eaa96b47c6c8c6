// Device matrices, the view projection and the culling rectangle, checked against GLM's
// left-handed zero-to-one builders and by drawing through the real device.
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "graphics/graphics_state.h"
#include "graphics_fixture.h"

namespace {

// Our row-vector matrices hold the same 16 floats as GLM's column-vector matrices in memory.
void ExpectNear(const float* ours, const glm::mat4& theirs, float tolerance, const char* what) {
    // Both sides are walked in memory order, where GLM stores whole columns, so elements 12 to 14
    // are the translation in either convention and a failing index points to the same term on both
    // sides.
    const float* t = glm::value_ptr(theirs);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(ours[i], t[i], tolerance) << what << " element " << i;
}

// Clip space is 2 units wide, so 1 / vw is half a pixel: with a 64 pixel target, 1/64 against 2/64
// for a whole one. Clip y points up, hence the opposite sign. The matrix comes by value, so the
// caller's copy stays unshifted.
glm::mat4 MatrixHalfPixel(glm::mat4 projection, float vw, float vh) {
    projection[3][0] -= 1.0f / vw;
    projection[3][1] += 1.0f / vh;
    return projection;
}

TEST(MatrixBuild, TransformIsScaleThenYXZRotationThenTranslation) {
    // Each row holds the position, the angles in radians about x, y and z, then the scales.
    const float cases[][9] = {{0, 0, 0, 0, 0, 0, 1, 1, 1},
                              {5, -3, 2, 0.3f, 0.7f, 1.1f, 1, 1, 1},
                              {-10, 4, 8, -1.2f, 0.4f, 2.5f, 2, 0.5f, 3}};
    for (const auto& c : cases) {
        Matrix4 m;
        Matrix_BuildTransform(m, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8]);
        // GLM applies the rightmost factor to a point first: it turns about y, x and z, is scaled
        // along the fixed axes, and moves last. The unequal scales of the third case would expose
        // scaling before turning.
        glm::mat4 g = glm::translate(glm::mat4(1), glm::vec3(c[0], c[1], c[2])) *
                      glm::scale(glm::mat4(1), glm::vec3(c[6], c[7], c[8])) *
                      glm::rotate(glm::mat4(1), c[5], glm::vec3(0, 0, 1)) *
                      glm::rotate(glm::mat4(1), c[3], glm::vec3(1, 0, 0)) *
                      glm::rotate(glm::mat4(1), c[4], glm::vec3(0, 1, 0));
        ExpectNear(m.m, g, 1e-5f, "transform");
    }
}

TEST(MatrixBuild, InvertMatchesGlmAndRefusesSingularMatrices) {
    Matrix4 m;
    Matrix_BuildTransform(m, 3, -7, 1, 0.5f, -0.25f, 1.5f, 2, 3, 0.5f);
    // The reference must be taken first, because Matrix_Invert overwrites its argument.
    glm::mat4 g = glm::inverse(glm::make_mat4(m.m));
    ASSERT_TRUE(Matrix_Invert(m));
    ExpectNear(m.m, g, 1e-5f, "inverse");
    // With a single non-zero element the determinant is 0. The refusal must also leave all the
    // bytes as they were, so a caller can keep using the matrix.
    Matrix4 singular{};
    singular.m[0] = 1;
    Matrix4 before = singular;
    EXPECT_FALSE(Matrix_Invert(singular));
    EXPECT_EQ(memcmp(&before, &singular, sizeof(before)), 0);
}

TEST(MatrixBuild, NormaliseDividesByTheLength) {
    const Vec3 cases[] = {{3, 4, 0}, {1, 1, 1}, {0.1f, -7.3f, 2.9f}, {1e-3f, 2e-3f, -5e-4f}};
    for (Vec3 v : cases) {
        // The components are compared exactly with a division by the length, (3, 4, 0) giving 0.6,
        // 0.8 and 0; multiplying by a rounded reciprocal could differ in the last bit. GLM's
        // result gets a tolerance for that reason.
        float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        Vec3 expected{v.x / length, v.y / length, v.z / length};
        glm::vec3 reference = glm::normalize(glm::vec3(v.x, v.y, v.z));
        Vec3_NormaliseInPlace(v);
        EXPECT_EQ(v.x, expected.x);
        EXPECT_EQ(v.y, expected.y);
        EXPECT_EQ(v.z, expected.z);
        EXPECT_NEAR(v.x, reference.x, 1e-6f);
        EXPECT_NEAR(v.y, reference.y, 1e-6f);
        EXPECT_NEAR(v.z, reference.z, 1e-6f);
    }
}

TEST(ViewRect, WidensByAlmostOnePixelAndTurnsWithTheAngle) {
    struct Case {
        float x, y, w, h, angle;
        int32_t left, top, right, bottom;
    } cases[] = {
        {0, 0, 640, 480, 0, 0, 0, 640, 480},
        {10.5f, 20.5f, 100, 50, 0, 9, 19, 111, 71},
        // 90 degrees: width and height swap about the same centre (320, 240); cos(90) in float is
        // -4.4e-8, so the left edge is 79.99998 before truncation.
        {0, 0, 640, 480, 90, 79, -80, 560, 560},
    };
    // The unturned cases pin the widening between half a pixel and one: 10.5 must reach 9 and
    // 110.5 must reach 111, while 0 and 640 must truncate back to themselves. Rounding down
    // instead of towards zero would turn the left edge 0 into -1.
    for (const Case& c : cases) {
        Graphics_ComputeViewRect(c.x, c.y, c.w, c.h, c.angle);
        EXPECT_EQ(g_Graphics.viewBounds.viewLeft, c.left);
        EXPECT_EQ(g_Graphics.viewBounds.viewTop, c.top);
        EXPECT_EQ(g_Graphics.viewBounds.viewRight, c.right);
        EXPECT_EQ(g_Graphics.viewBounds.viewBottom, c.bottom);
    }
}

using DeviceMatricesTest = GraphicsTest;

TEST_F(DeviceMatricesTest, ViewProjectionMatchesGlmInTwoAndThreeDimensions) {
    struct Case {
        bool mode3D, perspective;
        float x, y, w, h, angle;
    } cases[] = {{false, true, 0, 0, 64, 48, 0},
                 {false, true, 100, 50, 64, 48, 30},
                 {true, false, 10, 20, 64, 48, 0},
                 {true, true, 10, 20, 64, 48, -45}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "3d " << c.mode3D << " perspective " << c.perspective << " angle " << c.angle);
        // Both switches are set before the matrices are built. The 2D cases ask for perspective
        // too, which must have no effect there.
        g_Graphics.view3D.mode3D = c.mode3D;
        Graphics_SetPerspective(c.perspective ? 1 : 0);
        Graphics_SetViewProjection(c.x, c.y, c.w, c.h, c.angle);
        float cx = c.x + c.w / 2, cy = c.y + c.h / 2;
        // The angle is negated and turned into radians: 30 degrees gives an up vector of about
        // (-0.5, 0.87).
        float a = -c.angle * 0.017453292f;
        glm::vec3 up(std::sin(a), std::cos(a), 0);
        bool persp = c.mode3D && c.perspective;
        // In perspective the eye stands one view width away. The frustum is 1 wide at distance 1,
        // so at distance 64 it spans 64 units and the view exactly fills the target at z 0.
        // Otherwise 16000 puts z 0 about midway between the planes at 1 and 32000.
        glm::mat4 view = glm::lookAtLH(glm::vec3(cx, cy, persp ? -c.w : -16000.0f), glm::vec3(cx, cy, 0), up);
        // The 2D projection swaps bottom and top so that y grows down the screen; both 3D ones
        // keep y upwards.
        glm::mat4 projection =
            persp ? glm::frustumLH_ZO(-0.5f, 0.5f, -c.h / c.w / 2, c.h / c.w / 2, 1.0f, 32000.0f)
                  : c.mode3D ? glm::orthoLH_ZO(-c.w / 2, c.w / 2, -c.h / 2, c.h / 2, 1.0f, 32000.0f)
                             : glm::orthoLH_ZO(-c.w / 2, c.w / 2, c.h / 2, -c.h / 2, 1.0f, 32000.0f);
        projection = MatrixHalfPixel(projection, kW, kH);
        float got[16];
        Graphics_GetMatrix(kMatrixView, got);
        // Floats near 16000 are about 0.001 apart, so the eye distance rules out a tighter
        // tolerance.
        ExpectNear(got, view, 2e-3f, "view");
        Graphics_GetMatrix(kMatrixProjection, got);
        ExpectNear(got, projection, 1e-6f, "projection");
        EXPECT_EQ(g_Graphics.projection.orthographic, persp ? 0 : 1);
        Graphics_GetMatrix(kMatrixWorldViewProjection, got);
        // No world factor appears here, so this holds only while the world matrix is the identity.
        ExpectNear(got, projection * view, 2e-3f, "world x view x projection");
    }
}

TEST_F(DeviceMatricesTest, RectangleInRoomCoordinatesLandsOnTheViewsPixels) {
    struct Case {
        float angle;
        int x1, y1, x2, y2;
    } cases[] = {
        {0, 10, 10, 30, 20},
        // Turned half way round the view centre (132, 74): room x maps to 32 - (x - 132).
        {180, 34, 28, 54, 38},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        ASSERT_TRUE(Graphics_StartFrame());
        Graphics_Clear(0, 1.0f, 0, 1);
        Graphics_SetViewProjection(100, 50, kW, kH, c.angle);
        // Unturned, subtracting the view origin (100, 50) gives 10, 10 to 30, 20. Half way round,
        // y maps to 24 - (y - 74), so 60 and 70 become 38 and 28. The whole mask is compared, so a
        // stray white pixel fails too.
        Rect(110, 60, 130, 70, 0xFFFFFFFFu);
        EXPECT_EQ(Mask(ReadBack(), 0xFFFFFFFFu), RectMask(c.x1, c.y1, c.x2, c.y2));
        ASSERT_TRUE(Graphics_EndFrame(false));
    }
}

TEST_F(DeviceMatricesTest, CullingRectangleIsTheViewSeenThroughTheInverseWorld) {
    Graphics_SetViewProjection(0, 0, 640, 480, 0);
    Matrix4 world;
    Matrix_BuildTransform(world, 0, 0, 0, 0, 0, 0, 2, 2, 1);
    Graphics_SetMatrix(kMatrixWorld, world.m);
    Graphics_InvalidateViewBounds();
    Graphics_UpdateViewBounds();
    // The world doubles x and y, so its inverse halves the 640 x 480 view.
    EXPECT_EQ(g_Graphics.viewBounds.cullLeft, 0);
    EXPECT_EQ(g_Graphics.viewBounds.cullTop, 0);
    EXPECT_EQ(g_Graphics.viewBounds.cullRight, 320);
    EXPECT_EQ(g_Graphics.viewBounds.cullBottom, 240);

    Matrix_BuildTransform(world, 50, -20, 0, 0, 0, 0.6f, 1.5f, 0.75f, 1);
    Graphics_SetMatrix(kMatrixWorld, world.m);
    Graphics_InvalidateViewBounds();
    Graphics_UpdateViewBounds();
    glm::mat4 inverse = glm::inverse(glm::make_mat4(world.m));
    // Under a turned world the view becomes a slanted rectangle in model space, where any corner
    // may be the extreme one, so all four go through the inverse and the box around them is kept.
    float corners[4][2] = {{0, 0}, {640, 0}, {640, 480}, {0, 480}};
    int32_t left = INT32_MAX, top = INT32_MAX, right = INT32_MIN, bottom = INT32_MIN;
    for (auto& c : corners) {
        glm::vec4 p = inverse * glm::vec4(c[0], c[1], 0, 1);
        left = std::min(left, static_cast<int32_t>(p.x));
        right = std::max(right, static_cast<int32_t>(p.x));
        top = std::min(top, static_cast<int32_t>(p.y));
        bottom = std::max(bottom, static_cast<int32_t>(p.y));
    }
    // One unit of slack covers an edge close to a whole number, which a tiny rounding difference
    // can truncate to the neighbouring integer.
    EXPECT_NEAR(g_Graphics.viewBounds.cullLeft, left, 1);
    EXPECT_NEAR(g_Graphics.viewBounds.cullTop, top, 1);
    EXPECT_NEAR(g_Graphics.viewBounds.cullRight, right, 1);
    EXPECT_NEAR(g_Graphics.viewBounds.cullBottom, bottom, 1);
}

}  // namespace

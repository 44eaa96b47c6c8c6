// 3-D mode, projections, the world transform and its stack, matrices and the frustum, called as
// built-ins on a real device and checked against GLM's left-handed zero-to-one functions.
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <cmath>
#include <string>
#include <vector>

#include "builtins_fixture.h"
#include "graphics/builtins_d3d.h"
#include "graphics/d3d_state.h"
#include "graphics/draw_shapes.h"
#include "script/array.h"
#include "script/script_fixtures.h"
#include "support/builtin_family.h"

namespace {

using namespace scripttest;

// Pi over 180 rounded to a float, so the expected angles are computed in single precision like the
// GLM matrices they feed.
constexpr float kRad = 0.01745329238474369f;

// A script array of reals in one row.
RValue Array(const std::vector<double>& values) {
    RValue v = Undefined();
    v.kind = VALUE_ARRAY;
    v.val.array = Array_Create(&v);
    for (size_t i = 0; i < values.size(); ++i) {
        RValue element = Real(values[i]);
        Array_SetElement(&v, &element, static_cast<int32_t>(i));
    }
    return v;
}

// Copies the reals of row 0 out and then frees the script value, so a value can be read this way
// once. A value that is no array fails the expectation and gives an empty vector, which the
// callers' size checks then catch. Elements are read as reals without looking at their kind.
std::vector<double> Values(RValue& v) {
    std::vector<double> out;
    EXPECT_EQ(RValue_Kind(&v), VALUE_ARRAY);
    if (RValue_Kind(&v) != VALUE_ARRAY || !v.val.array || v.val.array->rowCount < 1) return out;
    const RValueArrayRow& row = v.val.array->rows[0];
    for (int32_t i = 0; i < row.length; ++i) out.push_back(row.values[i].val.real);
    RValue_Free(&v);
    return out;
}

// Lets a braced list stand inside a gtest macro: the parentheses of the call keep its commas from
// splitting the macro's arguments.
std::vector<double> Reals(std::initializer_list<double> values) { return values; }

// Our row-vector matrices hold the same 16 floats as GLM's column-vector matrices.
void ExpectMatrix(const std::vector<double>& ours, const glm::mat4& theirs, double tolerance, const std::string& what) {
    // ASSERT leaves this helper at once, so a short result is reported here and not indexed past
    // its end below.
    ASSERT_EQ(ours.size(), 16u) << what;
    const float* t = glm::value_ptr(theirs);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(ours[i], t[i], tolerance) << what << " element " << i;
}

// Expected form of the shift a stored projection carries. Column 3 of the GLM matrix is floats 12
// and 13 of ours. Clip space is 2 wide, so with w = 1 a viewport of 64 pixels has pixels 2/64 wide
// and 1/64 is half of one. The y sign is opposite because clip y grows upwards while pixel rows
// grow downwards.
glm::mat4 HalfPixel(glm::mat4 projection) {
    projection[3][0] -= 1.0f / static_cast<float>(g_Graphics.device.viewportWidth);
    projection[3][1] += 1.0f / static_cast<float>(g_Graphics.device.viewportHeight);
    return projection;
}

// The angle is negated because the script's positive angles turn the other way from glm::rotate:
// 90 degrees about z must take (1, 0, 0) to (0, -1, 0).
glm::mat4 RotateDegrees(float degrees, glm::vec3 axis) { return glm::rotate(glm::mat4(1), -degrees * kRad, axis); }

// Adds the 3-D family to the base fixture's set-up, so the tests can reach these built-ins by
// name. The helpers go through the same calls as the tests, which means a failure in matrix_get or
// d3d_transform_vertex shows up in many tests at once.
class D3DTransform : public BuiltinsTest {
protected:
    void SetUp() override {
        BuiltinsTest::SetUp();
        cltest::RegisterBuiltinFamily(BuiltinFamily::kD3D);
    }

    // Kind 0 is the view, 1 the projection and 2 the world. The result comes back as 16 reals,
    // with the translation in elements 12, 13 and 14.
    static std::vector<double> Matrix(int kind) {
        RValue r = Call("matrix_get", {Real(kind)});
        return Values(r);
    }
    static std::vector<double> Vertex(double x, double y, double z) {
        RValue r = Call("d3d_transform_vertex", {Real(x), Real(y), Real(z)});
        return Values(r);
    }
    // Replaces the whole world matrix, so the tests use it to put a known x, y, z into elements
    // 12, 13 and 14 whatever was there before.
    static void Translate(double x, double y, double z) {
        Call("d3d_transform_set_translation", {Real(x), Real(y), Real(z)});
    }
};

TEST_F(D3DTransform, LookAtAndProjectionsMatchGlm) {
    // The nine arguments are the eye, the point looked at and the up vector, in that order.
    Call("d3d_set_projection", {Real(10), Real(20), Real(-30), Real(1), Real(2), Real(3), Real(0), Real(1), Real(0)});
    ExpectMatrix(Matrix(0), glm::lookAtLH(glm::vec3(10, 20, -30), glm::vec3(1, 2, 3), glm::vec3(0, 1, 0)), 1e-5,
                 "look-at");

    // After the same nine arguments come the field of view in degrees, the aspect ratio, and the
    // near and far distances.
    Call("d3d_set_projection_ext", {Real(0), Real(0), Real(-100), Real(0), Real(0), Real(0), Real(0), Real(1),
                                    Real(0), Real(60), Real(4.0 / 3.0), Real(2), Real(5000)});
    ExpectMatrix(Matrix(0), glm::lookAtLH(glm::vec3(0, 0, -100), glm::vec3(0), glm::vec3(0, 1, 0)), 1e-5,
                 "ext view");
    ExpectMatrix(Matrix(1), HalfPixel(glm::perspectiveLH_ZO(60 * kRad, 4.0f / 3.0f, 2.0f, 5000.0f)), 1e-5,
                 "field of view");
    // The projection call must also record what kind of projection it set and its range, apart
    // from the matrix itself.
    EXPECT_EQ(g_Graphics.projection.orthographic, 0);
    EXPECT_EQ(g_Graphics.projection.nearZ, 2.0f);
    EXPECT_EQ(g_Graphics.projection.farZ, 5000.0f);
    EXPECT_FALSE(g_Graphics.view3D.viewCullingOff);

    // The arguments are x, y, width, height and angle. The camera looks at the middle of that
    // area: 100 + 640 / 2 = 420 and 50 + 480 / 2 = 290. It stands 16000 in front of the z = 0
    // plane, which puts that plane about midway between near 1 and far 32000.
    Call("d3d_set_projection_ortho", {Real(100), Real(50), Real(640), Real(480), Real(0)});
    ExpectMatrix(Matrix(0), glm::lookAtLH(glm::vec3(420, 290, -16000), glm::vec3(420, 290, 0), glm::vec3(0, 1, 0)),
                 1e-5, "ortho view");
    // Bottom is 240 and top is -240, the reverse of the usual order. This turns y over, so the
    // smaller room y lands at the top of the clip space.
    ExpectMatrix(Matrix(1), HalfPixel(glm::orthoLH_ZO(-320.0f, 320.0f, 240.0f, -240.0f, 1.0f, 32000.0f)), 1e-6,
                 "ortho");
    EXPECT_EQ(g_Graphics.projection.orthographic, 1);
    EXPECT_TRUE(g_Graphics.view3D.viewCullingOff);

    // The eye stands one view width, 640, in front of the z = 0 plane.
    Call("d3d_set_projection_perspective", {Real(0), Real(0), Real(640), Real(480), Real(0)});
    ExpectMatrix(Matrix(0), glm::lookAtLH(glm::vec3(320, 240, -640), glm::vec3(320, 240, 0), glm::vec3(0, 1, 0)),
                 1e-5, "perspective view");
    // The near window is 1 wide and 480 / 640 = 0.75 high at distance 1. At distance 640 it has
    // grown to 640 x 480, so the plane z = 0 shows exactly the requested area. Here bottom and top
    // are not swapped as they are for the ortho matrix.
    ExpectMatrix(Matrix(1), HalfPixel(glm::frustumLH_ZO(-0.5f, 0.5f, -0.375f, 0.375f, 1.0f, 32000.0f)), 1e-5,
                 "perspective");
    // The ortho call above left these at 1 and true, so this shows that a perspective call puts
    // both back.
    EXPECT_EQ(g_Graphics.projection.orthographic, 0);
    EXPECT_FALSE(g_Graphics.view3D.viewCullingOff);
}

TEST_F(D3DTransform, AnAngledOrthoViewTurnsItsUpVector) {
    Call("d3d_set_projection_ortho", {Real(0), Real(0), Real(200), Real(100), Real(30)});
    // The view angle turns the up vector by its negative: 30 degrees gives (sin -30, cos -30),
    // about (-0.5, 0.866). The eye and the target stay at the area's centre, (100, 50).
    const float a = -30 * 3.1415927410125732f / 180;
    ExpectMatrix(Matrix(0),
                 glm::lookAtLH(glm::vec3(100, 50, -16000), glm::vec3(100, 50, 0), glm::vec3(std::sin(a), std::cos(a), 0)),
                 1e-5, "angled view");
}

TEST_F(D3DTransform, OrthoProjectionPutsTheRoomCornersAtTheViewCorners) {
    Call("d3d_set_projection_ortho", {Real(0), Real(0), Real(640), Real(480), Real(0)});
    const std::vector<double> view = Matrix(0), projection = Matrix(1);
    // make_mat4 copies 16 floats from the pointer, and the temporary vector lives until the end of
    // this statement, so nothing dangles afterwards.
    glm::mat4 v = glm::make_mat4(std::vector<float>(view.begin(), view.end()).data());
    glm::mat4 p = glm::make_mat4(std::vector<float>(projection.begin(), projection.end()).data());
    // Room y grows downwards and clip y upwards, so the room's origin belongs at (-1, 1) and the
    // far corner (640, 480) at (1, -1).
    const struct {
        float x, y, ndcX, ndcY;
    } cases[] = {{0, 0, -1, 1}, {640, 480, 1, -1}, {320, 240, 0, 0}, {640, 0, 1, 1}};
    for (const auto& c : cases) {
        glm::vec4 clip = p * v * glm::vec4(c.x, c.y, 0, 1);
        // The tolerances leave room for the half-pixel offset in the projection, which moves x by
        // 1 / viewport width and y by 1 / viewport height.
        EXPECT_NEAR(clip.x / clip.w, c.ndcX, 0.04) << c.x << "," << c.y;
        EXPECT_NEAR(clip.y / clip.w, c.ndcY, 0.05) << c.x << "," << c.y;
    }
}

TEST_F(D3DTransform, WorldOperationsMatchGlm) {
    struct Step {
        const char* name;
        std::vector<double> args;
        glm::mat4 matrix;  // the operation's own transform in GLM's column form
        bool add;
    };
    // The script is given the same axis at its raw length of 3. The match therefore requires the
    // built-in to work with the axis direction alone, as the (0, 0, 5) step does too.
    const glm::vec3 axis = glm::normalize(glm::vec3(1, 2, -2));
    // The steps run on one world matrix without a reset between them. The add steps build on all
    // that came before, and each set step must wipe the accumulated product, so the order of the
    // entries matters.
    const Step steps[] = {
        {"d3d_transform_set_translation", {3, -4, 5}, glm::translate(glm::mat4(1), glm::vec3(3, -4, 5)), false},
        {"d3d_transform_add_rotation_z", {90}, RotateDegrees(90, {0, 0, 1}), true},
        {"d3d_transform_add_scaling", {2, 0.5, 3}, glm::scale(glm::mat4(1), glm::vec3(2, 0.5f, 3)), true},
        {"d3d_transform_add_rotation_x", {33}, RotateDegrees(33, {1, 0, 0}), true},
        {"d3d_transform_add_rotation_y", {-71}, RotateDegrees(-71, {0, 1, 0}), true},
        {"d3d_transform_add_rotation_axis", {1, 2, -2, 40}, RotateDegrees(40, axis), true},
        {"d3d_transform_add_translation", {-7, 8, 9}, glm::translate(glm::mat4(1), glm::vec3(-7, 8, 9)), true},
        {"d3d_transform_set_rotation_axis", {0, 0, 5, 25}, RotateDegrees(25, {0, 0, 1}), false},
        {"d3d_transform_set_rotation_x", {-12}, RotateDegrees(-12, {1, 0, 0}), false},
        {"d3d_transform_set_rotation_y", {80}, RotateDegrees(80, {0, 1, 0}), false},
        {"d3d_transform_set_rotation_z", {200}, RotateDegrees(200, {0, 0, 1}), false},
        {"d3d_transform_set_scaling", {-1, 2, 4}, glm::scale(glm::mat4(1), glm::vec3(-1, 2, 4)), false},
        {"d3d_transform_set_identity", {}, glm::mat4(1), false},
    };
    // Follows the device's world matrix step by step. Rounding differences build up along the run
    // of add steps, hence the wider tolerance of 1e-4 below.
    glm::mat4 expected(1);
    for (const Step& step : steps) {
        std::vector<RValue> args;
        for (double a : step.args) args.push_back(Real(a));
        Call(step.name, args);
        // p x (W x M) applies W first: in column form that is M * W.
        expected = step.add ? step.matrix * expected : step.matrix;
        ExpectMatrix(Matrix(2), expected, 1e-4, step.name);
    }
}

TEST_F(D3DTransform, VerticesMoveByTheWorldInOperationOrder) {
    struct Case {
        const char* what;
        // A lambda that captures nothing converts to this plain function pointer, so every case
        // can carry its own calls.
        void (*setup)();
        double x, y, z;
        double ex, ey, ez;
    } cases[] = {
        {"identity", [] { Call("d3d_transform_set_identity"); }, 1.5, -2, 7, 1.5, -2, 7},
        {"translate then rotate", [] {
             // The origin first moves to (10, 0, 0) and is then turned to (0, -10, 0). Were the
             // rotation applied first, the origin would stay put and end at (10, 0, 0).
             Translate(10, 0, 0);
             Call("d3d_transform_add_rotation_z", {Real(90)});
         }, 0, 0, 0, 0, -10, 0},
        {"rotate z 90", [] { Call("d3d_transform_set_rotation_z", {Real(90)}); }, 1, 0, 0, 0, -1, 0},
        {"axis turns as z", [] { Call("d3d_transform_set_rotation_axis", {Real(0), Real(0), Real(1), Real(90)}); }, 1, 0,
         0, 0, -1, 0},
        {"scale then move", [] {
             // (1, 1, 1) scales to (2, 3, 4) and then moves to (3, 4, 5). In the opposite order it
             // would come out as (4, 6, 8).
             Call("d3d_transform_set_scaling", {Real(2), Real(3), Real(4)});
             Call("d3d_transform_add_translation", {Real(1), Real(1), Real(1)});
         }, 1, 1, 1, 3, 4, 5},
    };
    for (const Case& c : cases) {
        c.setup();
        const std::vector<double> v = Vertex(c.x, c.y, c.z);
        // Stops before the three elements are indexed if the built-in returned anything else.
        ASSERT_EQ(v.size(), 3u) << c.what;
        EXPECT_NEAR(v[0], c.ex, 1e-5) << c.what;
        EXPECT_NEAR(v[1], c.ey, 1e-5) << c.what;
        EXPECT_NEAR(v[2], c.ez, 1e-5) << c.what;
    }
}

TEST_F(D3DTransform, TheStackHoldsFiftyOneWorldsAndRefusesMore) {
    EXPECT_EQ(CallReal("d3d_transform_stack_empty"), 1);
    for (const char* name : {"d3d_transform_stack_pop", "d3d_transform_stack_top", "d3d_transform_stack_discard"}) {
        // A recognisable world goes in first, so that a refused call that still loaded something
        // would show in element 12.
        Translate(4, 5, 6);
        EXPECT_EQ(CallReal(name), 0) << name << " on an empty stack";
        EXPECT_EQ(Matrix(2)[12], 4) << name << " changed the world";
    }
    for (int i = 0; i < 51; ++i) {
        // Each entry gets its own x, 0 to 50, which lets the pops below prove both the number of
        // entries and their order.
        Translate(i, 0, 0);
        ASSERT_EQ(CallReal("d3d_transform_stack_push"), 1) << "push " << i;
    }
    // The 52nd push is refused with 0. Had it stored a second copy of x = 50, the second pop below
    // would return 50 where 49 is expected.
    EXPECT_EQ(CallReal("d3d_transform_stack_push"), 0);
    EXPECT_EQ(CallReal("d3d_transform_stack_empty"), 0);
    for (int i = 50; i >= 0; --i) {
        // Overwrites the world before each pop, so the value read afterwards can only have come
        // from the stack.
        Translate(-1, -1, -1);
        ASSERT_EQ(CallReal("d3d_transform_stack_pop"), 1) << "pop " << i;
        // Entries come back last in, first out: x = 50 first and x = 0 last, after which the stack
        // is empty again.
        EXPECT_EQ(Matrix(2)[12], i);
    }
    EXPECT_EQ(CallReal("d3d_transform_stack_pop"), 0);
}

TEST_F(D3DTransform, TopKeepsTheEntryDiscardDropsItAndClearEmpties) {
    Translate(7, 8, 9);
    ASSERT_EQ(CallReal("d3d_transform_stack_push"), 1);
    // Wiping the world between calls makes each reload visible: y = 8 is read from element 13 the
    // first time and z = 9 from element 14 the second.
    Call("d3d_transform_set_identity");
    EXPECT_EQ(CallReal("d3d_transform_stack_top"), 1);
    EXPECT_EQ(Matrix(2)[13], 8);
    Call("d3d_transform_set_identity");
    EXPECT_EQ(CallReal("d3d_transform_stack_top"), 1) << "top left the entry on the stack";
    EXPECT_EQ(Matrix(2)[14], 9);

    // With the identity loaded, element 12 is 0. If discard loaded the entry as pop does, it would
    // become 7.
    Call("d3d_transform_set_identity");
    EXPECT_EQ(CallReal("d3d_transform_stack_discard"), 1);
    EXPECT_EQ(Matrix(2)[12], 0) << "discard changed the world";
    EXPECT_EQ(CallReal("d3d_transform_stack_empty"), 1);

    // Two entries are needed to tell clear from discard, which would leave one of them behind.
    ASSERT_EQ(CallReal("d3d_transform_stack_push"), 1);
    ASSERT_EQ(CallReal("d3d_transform_stack_push"), 1);
    Call("d3d_transform_stack_clear");
    EXPECT_EQ(CallReal("d3d_transform_stack_empty"), 1);
    EXPECT_EQ(CallReal("d3d_transform_stack_pop"), 0);
}

TEST_F(D3DTransform, MatrixBuildMultiplyAndSetMatchGlm) {
    struct Build {
        // The nine numbers are the position, the angles about x, y and z in degrees, and the scale
        // factors.
        double a[9];
    } builds[] = {{{0, 0, 0, 0, 0, 0, 1, 1, 1}}, {{5, 6, 7, 0, 0, 0, 2, 2, 2}}, {{1, -2, 3, 30, 45, 60, 1, 2, 3}},
                  {{-9, 4, 0.5, -100, 12, 270, 0.5, -1, 2}}};
    for (const Build& b : builds) {
        std::vector<RValue> args;
        for (double a : b.a) args.push_back(Real(a));
        RValue r = Call("matrix_build", args);
        const std::vector<double> ours = Values(r);
        // Rotated about y, then x, then z, then scaled, then moved.
        glm::mat4 expected = glm::translate(glm::mat4(1), glm::vec3(b.a[0], b.a[1], b.a[2])) *
                             glm::scale(glm::mat4(1), glm::vec3(b.a[6], b.a[7], b.a[8])) *
                             RotateDegrees(static_cast<float>(b.a[5]), {0, 0, 1}) *
                             RotateDegrees(static_cast<float>(b.a[3]), {1, 0, 0}) *
                             RotateDegrees(static_cast<float>(b.a[4]), {0, 1, 0});
        ExpectMatrix(ours, expected, 1e-5, "matrix_build");
    }
    RValue r = Call("matrix_build", {Real(5), Real(6), Real(7), Real(0), Real(0), Real(0), Real(2), Real(2), Real(2)});
    const std::vector<double> m = Values(r);
    // An exact comparison that pins down the layout without GLM: the scale 2 on the diagonal and
    // the position 5, 6, 7 in elements 12 to 14.
    EXPECT_EQ(m, Reals({2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 5, 6, 7, 1}));

    // The two matrices have no symmetry, so a transposed or swapped product would differ. The
    // entries of a are multiples of 0.5 from -3 to 4.5, which a float holds exactly; the read-back
    // check below relies on that.
    std::vector<double> a(16), b(16);
    for (int i = 0; i < 16; ++i) {
        a[i] = i * 0.5 - 3;
        b[i] = (i * 7 % 11) - 4.25;
    }
    RValue product = Call("matrix_multiply", {Array(a), Array(b)});
    const glm::mat4 ga = glm::make_mat4(std::vector<float>(a.begin(), a.end()).data());
    const glm::mat4 gb = glm::make_mat4(std::vector<float>(b.begin(), b.end()).data());
    // With row vectors a x b applies a first, and in GLM's column form that product is written gb
    // * ga.
    ExpectMatrix(Values(product), gb * ga, 1e-4, "a x b");

    // The view and the world are stored unchanged, so these two kinds must read back equal to the
    // last bit.
    for (int kind : {0, 2}) {
        Call("matrix_set", {Real(kind), Array(a)});
        EXPECT_EQ(Matrix(kind), a) << "kind " << kind << " read back";
    }
    // A projection takes the half-pixel offset on its way in.
    Call("matrix_set", {Real(1), Array(a)});
    ExpectMatrix(Matrix(1), HalfPixel(ga), 1e-6, "projection read back");
}

TEST_F(D3DTransform, MatrixBuiltinsRaiseTheirErrors) {
    struct Case {
        const char* name;
        // A function instead of ready values, so each case's arguments are made just before its
        // own call.
        std::vector<RValue> (*args)();
        const char* message;
    } cases[] = {
        {"matrix_get", [] { return std::vector<RValue>{Real(3)}; }, "Illegal matrix type"},
        {"matrix_get", [] { return std::vector<RValue>{Real(-1)}; }, "Illegal matrix type"},
        {"matrix_get", [] { return std::vector<RValue>{String("0")}; }, "Illegal argument type"},
        {"matrix_get", [] { return std::vector<RValue>{}; }, "Illegal argument count"},
        {"matrix_set", [] { return std::vector<RValue>{Real(2), Array(std::vector<double>(15, 1.0))}; }, "Illegal matrix"},
        {"matrix_set", [] { return std::vector<RValue>{Real(2), Array(std::vector<double>(17, 1.0))}; }, "Illegal matrix"},
        {"matrix_set", [] { return std::vector<RValue>{Real(5), Array(std::vector<double>(16, 1.0))}; }, "Illegal matrix type"},
        {"matrix_set", [] { return std::vector<RValue>{Real(1), Real(1)}; }, "Illegal argument type"},
        {"matrix_build", [] { return std::vector<RValue>(8, Real(0)); }, "Illegal argument count or type"},
        {"matrix_build", [] {
             // Only the fifth argument is wrong, so the type check has to look beyond the first
             // one to find it.
             std::vector<RValue> v(9, Real(0));
             v[4] = String("x");
             return v;
         }, "Illegal argument type"},
        {"matrix_multiply", [] { return std::vector<RValue>{Array(std::vector<double>(16, 1.0)), Real(1)}; },
         "Illegal argument type"},
        {"matrix_multiply", [] {
             return std::vector<RValue>{Array(std::vector<double>(16, 1.0)), Array(std::vector<double>(4, 1.0))};
         }, "Illegal matrix"},
        {"frustum_build", [] { return std::vector<RValue>{Real(1)}; }, "Illegal argument count or type"},
        {"frustum_test_sphere", [] { return std::vector<RValue>{Real(1), Real(1), Real(1)}; }, "Illegal argument count"},
        {"frustum_test_sphere", [] { return std::vector<RValue>{String("a"), Real(1), Real(1), Real(1)}; },
         "Illegal argument type"},
        {"d3d_transform_vertex", [] { return std::vector<RValue>{Real(1), Real(1)}; }, "Illegal argument count or type"},
        {"d3d_transform_vertex", [] { return std::vector<RValue>{Real(1), Undefined(), Real(1)}; }, "Illegal argument type"},
    };
    for (Case& c : cases) {
        // The world is recorded before the call. It matters most for the matrix_set cases that
        // name kind 2 with 15 or 17 elements: they must be refused before anything is stored.
        float before[16];
        Graphics_GetMatrix(kMatrixWorld, before);
        RValue result = Real(0);
        const std::string report = ErrorOf([&] { result = Call(c.name, c.args()); });
        EXPECT_NE(report.find(c.message), std::string::npos) << c.name << ": " << report;
        // On success matrix_get, matrix_build, matrix_multiply and d3d_transform_vertex return
        // arrays, so a result that is still a real shows that no array was handed back with the
        // error.
        EXPECT_EQ(RValue_Kind(&result), VALUE_REAL) << c.name << " wrote a result";
        RValue_Free(&result);
        float after[16];
        Graphics_GetMatrix(kMatrixWorld, after);
        EXPECT_EQ(memcmp(before, after, sizeof(before)), 0) << c.name;
    }
}

TEST_F(D3DTransform, FrustumPlanesMatchGlmAndTestSpheres) {
    // Before any build every plane is the marker plane.
    for (const float* plane : g_Graphics.d3d.frustum.plane) EXPECT_EQ(plane[0], -99999.0f);
    // This call supplies the view, with the eye at z = -100. The projection is then stored again
    // through matrix_set with the same 90 degrees, aspect 1 and range 1 to 1000.
    Call("d3d_set_projection_ext", {Real(0), Real(0), Real(-100), Real(0), Real(0), Real(0), Real(0), Real(1),
                                    Real(0), Real(90), Real(1), Real(1), Real(1000)});
    // The half-pixel offset is part of the projection the planes come from.
    Call("matrix_set", {Real(1), Array([] {
             glm::mat4 p = glm::perspectiveLH_ZO(90 * kRad, 1.0f, 1.0f, 1000.0f);
             const float* f = glm::value_ptr(p);
             return std::vector<double>(f, f + 16);
         }())});
    // The planes are taken from the view and projection in force at this call, so both have to be
    // set before it.
    EXPECT_EQ(CallReal("frustum_build"), 0);
    // With a 90 degree view from z -100 the side planes pass through the eye at 45 degrees.
    const float s = std::sqrt(0.5f);
    // Each plane is (a, b, c, d) with a*x + b*y + c*z + d positive inside the frustum. The fifth
    // is the near plane, z + 99, which is zero at z = -99; the sixth is the far plane, 900 - z,
    // which is zero at z = 900.
    const float expected[6][4] = {{s, 0, s, 100 * s}, {-s, 0, s, 100 * s}, {0, -s, s, 100 * s},
                                  {0, s, s, 100 * s}, {0, 0, 1, 100 - 1},  {0, 0, -1, 1000 - 100}};
    for (int p = 0; p < 6; ++p) {
        for (int i = 0; i < 4; ++i) {
            // The tolerance grows with the expected value: an element of 0 or 1 may be off by
            // 0.002, and 100 * s, about 70.7, by 0.14. That absorbs the half-pixel offset.
            EXPECT_NEAR(g_Graphics.d3d.frustum.plane[p][i], expected[p][i], 2e-3 * std::max(1.0f, std::fabs(expected[p][i])))
                << "plane " << p << " element " << i;
        }
    }
    // A sphere is outside once its centre lies further than its radius behind some plane. At x =
    // -105 the left plane gives (-105 + 100) * 0.7071 = -3.5, which a radius of 10 reaches across;
    // at x = -110 it gives -7.1, too far for a radius of 5. A NaN centre must count as inside, so
    // the test has to reject on a true comparison, because comparisons with NaN are false.
    struct Sphere {
        const char* what;
        double x, y, z, r;
        double inside;
    } spheres[] = {
        {"in front", 0, 0, 0, 1, 1},
        {"behind the camera", 0, 0, -200, 1, 0},
        {"behind the near plane", 0, 0, -99.5, 0.1, 0},
        {"far to the left", -500, 0, 0, 10, 0},
        {"straddling the left plane", -105, 0, 0, 10, 1},
        {"centre outside, radius short", -110, 0, 0, 5, 0},
        {"past the far plane", 0, 0, 950, 10, 0},
        {"reaching back over the far plane", 0, 0, 905, 10, 1},
        {"above", 0, 300, 0, 100, 0},
        {"nan rejects nothing", std::nan(""), 0, 0, 1, 1},
    };
    for (const Sphere& sp : spheres) {
        EXPECT_EQ(CallReal("frustum_test_sphere", {Real(sp.x), Real(sp.y), Real(sp.z), Real(sp.r)}), sp.inside) << sp.what;
        // The same answers are required of the function called directly with floats, not just
        // through the script layer.
        EXPECT_EQ(Frustum_TestSphere(static_cast<float>(sp.x), static_cast<float>(sp.y), static_cast<float>(sp.z),
                                     static_cast<float>(sp.r)),
                  sp.inside != 0)
            << sp.what;
    }
}

TEST_F(D3DTransform, ModeSetsTheFlagsAndTheDepthFollowsIt) {
    // Outside 3-D mode the call is accepted but the stored depth stays 0.
    EXPECT_EQ(CallReal("d3d_set_depth", {Real(500)}), 0);
    EXPECT_EQ(g_Graphics.view3D.depth2D, 0.0f) << "depth outside 3-D mode";
    // Cleared first, because otherwise the flag could read 1 below without d3d_start having set
    // it.
    Call("d3d_set_hidden", {Real(0)});
    EXPECT_EQ(CallReal("d3d_start"), 1);
    EXPECT_TRUE(g_Graphics.view3D.mode3D);
    EXPECT_EQ(g_Graphics.renderFlags.hidden, 1) << "d3d_start sets the hidden-surface flag again";
    EXPECT_EQ(g_Graphics.renderFlags.perspective, 1);
    EXPECT_EQ(RenderState_Get(rs_id::kZEnable), 1);
    // The depth is held to -16000..16000, so 20000 is stored as 16000 and -20000 as -16000, while
    // values within the range pass unchanged.
    const struct {
        double in;
        float stored;
    } depths[] = {{20000, 16000}, {-20000, -16000}, {16000, 16000}, {-123.5, -123.5f}, {0.25, 0.25f}};
    for (const auto& d : depths) {
        Call("d3d_set_depth", {Real(d.in)});
        EXPECT_EQ(g_Graphics.view3D.depth2D, d.stored) << d.in;
    }
    // NaN is neither above nor below a limit, so it gets through the clamp and is stored as it is.
    Call("d3d_set_depth", {Real(std::nan(""))});
    EXPECT_TRUE(std::isnan(g_Graphics.view3D.depth2D));
    // A real of 0.4 counts as false here, so it switches the flag off.
    Call("d3d_set_perspective", {Real(0.4)});
    EXPECT_EQ(g_Graphics.renderFlags.perspective, 0);
    EXPECT_EQ(CallReal("d3d_start"), 1) << "starting twice";
    // Ending the mode takes back the mode flag, both render flags and the device's depth test
    // together.
    EXPECT_EQ(CallReal("d3d_end"), 1);
    EXPECT_FALSE(g_Graphics.view3D.mode3D);
    EXPECT_EQ(g_Graphics.renderFlags.hidden, 0);
    EXPECT_EQ(g_Graphics.renderFlags.perspective, 0);
    EXPECT_EQ(RenderState_Get(rs_id::kZEnable), 0);
}

}  // namespace

namespace {

// 2-D drawing in 3-D mode takes the depth the script set: further away, a perspective view shows it
// smaller around the view's centre.
TEST_F(D3DTransform, TwoDimensionalDrawingTakesTheDepth) {
    Graphics_SetBlendModeExt(2, 1);
    Call("d3d_start");
    // The eye distance equals the view width kW, so the plane at depth 0 fills the picture exactly
    // and larger depths shrink towards the centre.
    Call("d3d_set_projection_perspective", {Real(0), Real(0), Real(kW), Real(kH), Real(0)});
    struct Case {
        double depth;
        int inLeft, inRight;  // columns on row 24 inside the rectangle
        int outLeft, outRight;  // columns outside it
    } cases[] = {
        // At depth 0 the rectangle 16..48 fills its own pixels; at depth 64 (twice the eye distance)
        // it is half as wide around the centre column 32: 24..40.
        {0, 17, 46, 14, 50},
        {64, 25, 38, 22, 42},
    };
    for (const Case& c : cases) {
        // Each case needs a fresh black picture. The first rectangle covers columns 16 to 48, so
        // without the clear columns 22 and 42 would still be white when the second case expects
        // them black.
        GLDevice_Clear(g_Graphics.device.device, 1 | 2, 0xFF000000u, 1.0f, 0);
        Call("d3d_set_depth", {Real(c.depth)});
        Draw_RectangleColor(16, 8, 48, 40, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, false);
        const std::vector<uint32_t> p = ReadBack();
        // The mask drops alpha and leaves the colour. The probed columns lie a little to either
        // side of the expected edges, so the exact rounding of an edge does not decide the test.
        EXPECT_EQ(At(p, c.inLeft, 24) & 0xFFFFFF, 0xFFFFFFu) << "depth " << c.depth;
        EXPECT_EQ(At(p, c.inRight, 24) & 0xFFFFFF, 0xFFFFFFu) << "depth " << c.depth;
        EXPECT_EQ(At(p, c.outLeft, 24) & 0xFFFFFF, 0u) << "depth " << c.depth;
        EXPECT_EQ(At(p, c.outRight, 24) & 0xFFFFFF, 0u) << "depth " << c.depth;
    }
}

}  // namespace

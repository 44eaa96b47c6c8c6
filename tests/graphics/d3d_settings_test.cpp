// The 3-D render settings, the lights and the draw switches called as built-ins on a real device,
// and a lit, fogged quad placed by the world transform drawn to expected pixels.
#include <cmath>
#include <string>
#include <vector>

#include "builtins_fixture.h"
#include "graphics/builtins_d3d.h"
#include "graphics/d3d_state.h"
#include "script/script_fixtures.h"
#include "support/builtin_family.h"

namespace {

using namespace scripttest;

// Built-ins are called by name, as a script would call them, and their effect is read back from
// the render state words, the fog and lighting fields of g_Graphics, or drawn pixels. The early
// tests pin how arguments are rounded, cut or refused; the last two draw and compare colours. All
// of it acts on shared global graphics state, so a check must follow its call before a later call
// overwrites the same field. The final test relies on this order too, changing transform, light
// and fog between quads.
const char kIndexMessage[] = "Light index out of range - must be between 0 and 7 (inclusive)";

// Written straight into the memory Graphics_AllocVerts returns, so field order and size must match
// kLayoutNormal: position, normal, packed colour, then texture coordinates, 36 bytes in all.
struct LitVertex {
    float x, y, z, nx, ny, nz;
    uint32_t colour;
    float u, v;
};

class D3DSettings : public BuiltinsTest {
protected:
    void SetUp() override {
        BuiltinsTest::SetUp();
        cltest::RegisterBuiltinFamily(BuiltinFamily::kD3D);
    }

    static std::vector<RValue> Reals(std::initializer_list<double> values) {
        std::vector<RValue> out;
        for (double v : values) out.push_back(Real(v));
        return out;
    }

    // A unit square facing -z in the plane z = 0, placed by the world matrix.
    static void UnitQuad(uint32_t argb) {
        // The corners are unit-sized, so the world matrix alone decides where the quad lands and
        // how big it is.
        auto* v = static_cast<LitVertex*>(Graphics_AllocVerts(5, nullptr, kLayoutNormal, 4));
        const float corners[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
        for (int i = 0; i < 4; ++i) v[i] = {corners[i][0], corners[i][1], 0, 0, 0, -1, argb, 0, 0};
    }
};

// Arguments sit close to the cut-off on purpose: 0.4 is off and 0.5 is on for the d3d switches,
// while draw_enable_alphablend drops the fraction and keeps the integer, so 0.9 stores 0 and 2
// stores 2.
TEST_F(D3DSettings, SwitchesSetTheirRenderStates) {
    struct Case {
        const char* name;
        double argument;
        int state;
        int32_t expected;
    } cases[] = {
        {"d3d_set_culling", 1, rs_id::kCullMode, 2},       {"d3d_set_culling", 0.4, rs_id::kCullMode, 0},
        {"d3d_set_zwriteenable", 0, rs_id::kZWriteEnable, 0}, {"d3d_set_zwriteenable", 0.5, rs_id::kZWriteEnable, 1},
        {"d3d_set_shading", 1, rs_id::kShadeMode, 2},      {"d3d_set_shading", 0, rs_id::kShadeMode, 1},
        {"d3d_set_lighting", 1, rs_id::kLighting, 1},      {"d3d_set_lighting", 0.2, rs_id::kLighting, 0},
        {"draw_enable_alphablend", 0.9, rs_id::kAlphaBlendEnable, 0},
        {"draw_enable_alphablend", 2, rs_id::kAlphaBlendEnable, 2},
        {"Kuvo_EnableAlphaBlend", 0, rs_id::kAlphaBlendEnable, 0},
        {"Kuvo_EnableAlphaBlend", 1, rs_id::kAlphaBlendEnable, 1},
    };
    for (const Case& c : cases) {
        Call(c.name, {Real(c.argument)});
        EXPECT_EQ(RenderState_Get(c.state), c.expected) << c.name << "(" << c.argument << ")";
    }
    // The table leaves lighting off (its last argument was 0.2), so this call has to flip the
    // shader flag, which is kept apart from the render state word checked above.
    Call("d3d_set_lighting", {Real(1)});
    EXPECT_TRUE(g_Graphics.d3d.lighting.shaderLighting);
    Call("d3d_set_lighting", {Real(0)});
    EXPECT_FALSE(g_Graphics.d3d.lighting.shaderLighting);

    // Hidden-surface removal tests depth only in 3-D mode.
    Call("d3d_set_hidden", {Real(1)});
    EXPECT_EQ(RenderState_Get(rs_id::kZEnable), 0);
    Call("d3d_start");
    // Switching off first means the 1 expected at the end can only come from the call that
    // follows, not from d3d_start.
    Call("d3d_set_hidden", {Real(0)});
    EXPECT_EQ(RenderState_Get(rs_id::kZEnable), 0);
    Call("d3d_set_hidden", {Real(1)});
    EXPECT_EQ(RenderState_Get(rs_id::kZEnable), 1);
}

// Blending starts at 1, so a refused call that still stored its default of 0 would be noticed. The
// arguments come from functions, which gives each call freshly built values.
TEST_F(D3DSettings, AlphaBlendChecksItsArgument) {
    Call("draw_enable_alphablend", {Real(1)});
    struct Case {
        std::vector<RValue> (*args)();
        const char* message;
    } cases[] = {
        {[] { return std::vector<RValue>{String("yes")}; }, "Illegal argument type: true/false expected"},
        {[] { return std::vector<RValue>{}; }, "Illegal argument count"},
        {[] { return std::vector<RValue>{Real(0), Real(0)}; }, "Illegal argument count"},
    };
    for (Case& c : cases) {
        // 5 is a value the built-in should not leave; the result must end up 0 even though the
        // call reports an error.
        RValue result = Real(5);
        const std::string report = ErrorOf([&] { result = Call("draw_enable_alphablend", c.args()); });
        EXPECT_NE(report.find(c.message), std::string::npos) << report;
        EXPECT_EQ(result.val.real, 0);
        EXPECT_EQ(RenderState_Get(rs_id::kAlphaBlendEnable), 1) << "a refused call changed blending";
    }
}

TEST_F(D3DSettings, FogWordsAreRoundedAndCutTo16Bits) {
    struct Case {
        double enable, colour, start, end;
        uint8_t enabled;
        uint32_t argb;
        float fogStart, fogEnd;
    } cases[] = {
        {1, 0x808080, 100, 70000, 1, 0xFF808080u, 100, 4464},
        {1, 0x0000FF, -10.7, 40000, 1, 0xFFFF0000u, -10, -25536},
        {1, 2.5, 0, 10, 1, 0xFF020000u, 0, 10},
        {1, 3.5, 0, 10, 1, 0xFF040000u, 0, 10},
        {0.4, 0xFF0000, 1, 2, 0, 0xFF0000FFu, 1, 2},
    };
    for (const Case& c : cases) {
        Call("d3d_set_fog", Reals({c.enable, c.colour, c.start, c.end}));
        EXPECT_EQ(g_Graphics.renderFlags.fogEnable, c.enabled) << c.colour;
        EXPECT_EQ(g_Graphics.renderFlags.fogColour, c.argb) << c.colour;
        EXPECT_EQ(g_Graphics.renderFlags.fogStart, c.fogStart) << c.start;
        EXPECT_EQ(g_Graphics.renderFlags.fogEnd, c.fogEnd) << c.end;
    }
}

TEST_F(D3DSettings, LightsKeepTheirShaderValues) {
    // A reference to the live state, so each check below sees what the latest call wrote.
    const LightingState& lighting = g_Graphics.d3d.lighting;
    EXPECT_EQ(lighting.ambientColour, -1);
    Call("d3d_light_define_ambient", {Real(0x203040)});
    EXPECT_EQ(lighting.ambientColour, 0x203040);
    Call("d3d_light_define_ambient", {String("12")});
    EXPECT_EQ(lighting.ambientColour, 0x203040) << "a text colour is ignored";

    EXPECT_EQ(CallReal("d3d_light_define_direction", Reals({0, 0, 0, 2, 0xFFFFFF})), -1);
    const D3DLight& l0 = lighting.lights[0];
    // The direction (0, 0, 2) is stored reversed and at unit length, with 1 in the fourth slot; a
    // point light has 0 there. Since -0.0f equals 0.0f, the signs of the zeros are not tested.
    EXPECT_EQ(std::vector<float>(l0.direction, l0.direction + 4), (std::vector<float>{-0.0f, -0.0f, -1, 1}));
    EXPECT_EQ(std::vector<float>(l0.positionRange, l0.positionRange + 4), (std::vector<float>{0, 0, 0, 0}));
    EXPECT_EQ(std::vector<float>(l0.colour, l0.colour + 4), (std::vector<float>{1, 1, 1, 1}));
    EXPECT_EQ(l0.enabled, 0.0f) << "defining a light does not enable it";

    // Index 7.9 is cut to 7, the last valid light. The range 250 goes in the fourth position slot,
    // and 0x0080FF splits into red 255, green 128, blue 0.
    EXPECT_EQ(CallReal("d3d_light_define_point", Reals({7.9, 10, 20, 30, 250, 0x0080FF})), -1);
    const D3DLight& l7 = lighting.lights[7];
    EXPECT_EQ(std::vector<float>(l7.direction, l7.direction + 4), (std::vector<float>{0, 0, 0, 0}));
    EXPECT_EQ(std::vector<float>(l7.positionRange, l7.positionRange + 4), (std::vector<float>{10, 20, 30, 250}));
    EXPECT_FLOAT_EQ(l7.colour[0], 1.0f);
    EXPECT_FLOAT_EQ(l7.colour[1], 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(l7.colour[2], 0.0f);
    EXPECT_EQ(l7.colour[3], 1.0f);

    EXPECT_EQ(CallReal("d3d_light_enable", Reals({7, 1})), -1);
    EXPECT_EQ(l7.enabled, 1.0f);
    Call("d3d_light_enable", Reals({7, 0.3}));
    EXPECT_EQ(l7.enabled, 0.0f);

    // A copy, unlike the reference above, taken after the last valid call so that any byte changed
    // by a refused call shows up.
    const LightingState before = lighting;
    struct Bad {
        const char* name;
        std::vector<RValue> (*args)();
    } bad[] = {
        {"d3d_light_define_direction", [] { return Reals({8, 1, 0, 0, 0xFF}); }},
        {"d3d_light_define_point", [] { return Reals({-1, 1, 2, 3, 4, 0xFF}); }},
        {"d3d_light_enable", [] { return Reals({100, 1}); }},
        {"d3d_light_enable", [] { return Reals({-1e300, 1}); }},
        {"d3d_light_define_point", [] { return Reals({std::nan(""), 1, 2, 3, 4, 0xFF}); }},
    };
    // The indexes include -1e300, which no int can hold, and NaN, which compares false with both
    // bounds. Accepted calls return -1 as well, so only the message tells a refusal apart.
    for (Bad& b : bad) {
        RValue result = Real(0);
        const std::string report = ErrorOf([&] { result = Call(b.name, b.args()); });
        EXPECT_NE(report.find(kIndexMessage), std::string::npos) << b.name << ": " << report;
        EXPECT_EQ(result.val.real, -1) << b.name;
    }
    EXPECT_EQ(memcmp(&before, &lighting, sizeof(before)), 0) << "a refused light changed the record";
}

TEST_F(D3DSettings, FlushesDrawWhatTheBatchHolds) {
    Graphics_SetBlendModeExt(2, 1);
    std::vector<uint32_t> pixels(static_cast<size_t>(kW * kH));
    for (const char* name : {"draw_flush", "draw_texture_flush"}) {
        // Clearing on each pass keeps the green square of the first built-in from satisfying the
        // check for the second.
        GLDevice_Clear(g_Graphics.device.device, 1, 0xFF000000u, 1.0f, 0);
        Rect(0, 0, 8, 8, 0xFF00FF00u);
        EXPECT_EQ(CallReal(name), 0) << name;
        EXPECT_EQ(g_Graphics.batch.fillCount, 0) << name << " left vertices in the batch";
        ASSERT_TRUE(GLDevice_ReadPixels(g_Graphics.device.device, nullptr, 0, 0, kW, kH, pixels.data()));
        EXPECT_EQ(At(pixels, 3, 3), 0xFF00FF00u) << name;
    }
    EXPECT_EQ(CallReal("draw_flush"), 0) << "an empty batch";
}

TEST_F(D3DSettings, ALitFoggedQuadPlacedByTheWorldDrawsTheExpectedPixels) {
    Graphics_SetBlendModeExt(2, 1);
    Call("d3d_start");
    GLDevice_Clear(g_Graphics.device.device, 1 | 2, 0xFF000000u, 1.0f, 0);
    Call("d3d_set_projection_ortho", Reals({0, 0, kW, kH, 0}));
    Call("d3d_set_culling", {Real(0)});
    Call("d3d_set_lighting", {Real(1)});
    Call("d3d_light_define_ambient", {Real(0x202020)});
    // Light travelling along +z onto faces whose normals point back at it: full diffuse.
    Call("d3d_light_define_direction", Reals({1, 0, 0, 5, 0xFFFFFF}));
    Call("d3d_light_enable", Reals({1, 1}));
    // Red fog from 8000 to 24000; the quads are 16000 in front of the eye.
    Call("d3d_set_fog", Reals({1, 0x0000FF, 8000, 24000}));

    const uint32_t colour = 0xFF406080u;  // red 0x40, green 0x60, blue 0x80
    // Scaling must come before the translation: the unit square becomes 16 wide and then moves to
    // 4..20 on both axes. The other way round, the offset of 4 would be scaled to 64.
    Call("d3d_transform_set_scaling", Reals({16, 16, 1}));
    Call("d3d_transform_add_translation", Reals({4, 4, 0}));
    // Saves the placement at (4, 4). The second quad moves on to x 28..44, and the pop brings this
    // matrix back so the third moves only in y, to 24..40.
    ASSERT_EQ(CallReal("d3d_transform_stack_push"), 1);
    UnitQuad(colour);
    Call("d3d_transform_add_translation", Reals({24, 0, 0}));
    // The pixels are read once, after all three quads, so this change must leave the quad already
    // submitted lit.
    Call("d3d_light_enable", Reals({1, 0}));
    UnitQuad(colour);
    ASSERT_EQ(CallReal("d3d_transform_stack_pop"), 1);
    Call("d3d_transform_add_translation", Reals({0, 20, 0}));
    Call("d3d_set_fog", Reals({0, 0, 0, 0}));
    Call("d3d_light_enable", Reals({1, 1}));
    UnitQuad(colour);
    const std::vector<uint32_t> p = ReadBack();

    const double depth = (16000.0 - 1.0) / 31999.0, start = (8000 - 1.0) / 31999.0, end = (24000 - 1.0) / 31999.0;
    // The share of the surface colour that survives the fog. The common 31999 cancels, leaving
    // (24000 - 16000) / 16000 = 0.5, so the lit quad's red is 96 * 0.5 + 127.5 = 175.5. Ambient is
    // added without being multiplied by the vertex colour, which is why the unlit quad is an even
    // 0x20 before fog.
    const double keep = (end - depth) / (end - start);
    struct Expect {
        const char* what;
        int x, y;
        double red, green, blue;
    } expected[] = {
        {"lit and fogged", 12, 12, (0x20 + 0x40) * keep + 255 * (1 - keep), (0x20 + 0x60) * keep, (0x20 + 0x80) * keep},
        {"light off, fogged", 36, 12, 0x20 * keep + 255 * (1 - keep), 0x20 * keep, 0x20 * keep},
        {"lit, no fog", 12, 32, 0x20 + 0x40, 0x20 + 0x60, 0x20 + 0x80},
        {"outside every quad", 60, 44, 0, 0, 0},
        {"left of the first quad", 2, 12, 0, 0, 0},
    };
    for (const Expect& e : expected) {
        // Read-back pixels have red in bits 16 to 23, the reverse of the colours passed to the
        // built-ins. The tolerance of 2 absorbs rounding of values such as 175.5.
        const uint32_t pixel = At(p, e.x, e.y);
        EXPECT_NEAR(static_cast<double>((pixel >> 16) & 0xFF), e.red, 2.0) << e.what;
        EXPECT_NEAR(static_cast<double>((pixel >> 8) & 0xFF), e.green, 2.0) << e.what;
        EXPECT_NEAR(static_cast<double>(pixel & 0xFF), e.blue, 2.0) << e.what;
    }
    // The quads cover exactly their transformed squares.
    EXPECT_NE(At(p, 4, 4) & 0xFFFFFF, 0u);
    // The last pixel inside the first square, which ends at 20; column 21 falls in the gap before
    // the second one starts at 28.
    EXPECT_NE(At(p, 19, 19) & 0xFFFFFF, 0u);
    EXPECT_EQ(At(p, 21, 12) & 0xFFFFFF, 0u);
    EXPECT_NE(At(p, 28, 4) & 0xFFFFFF, 0u);
    // Just past the second square, whose right edge is at 28 + 16 = 44.
    EXPECT_EQ(At(p, 45, 12) & 0xFFFFFF, 0u);
}

}  // namespace

// Fixed-function programs built for the states in force against the one program that decides texture mode,
// alpha test and fog per fragment: every combination must draw the same pixels.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "port/gl_device.h"
#include "port/gl_device_impl.h"
#include "port/window.h"

namespace {

// Draws one small quad into a hidden window under many fixed-function states and compares the
// pixels read back. The fixture owns the window, device and texture and sets once what stays the
// same: projection, light, material, fog range and alpha reference. Draw then sets the varying
// states, clears, draws and reads the picture. One test compares the per-fragment program's
// picture with the one drawn when that program is switched off; the other checks the alpha
// comparisons against predicates written in C++.
constexpr int kVariantW = 24, kVariantH = 16, kTex = 4;

// Position, normal, colour, texture coordinate.
struct Vertex {
    // The field order must follow the vertex format passed in Draw, and sizeof(Vertex) is the
    // stride: six floats, a 32-bit colour and two floats make 36 bytes.
    float x, y, z;
    float nx, ny, nz;
    uint32_t colour;
    float u, v;
};

// Float render states travel through a 32-bit integer parameter, so the bit pattern is passed, not
// the converted value: 0.5f becomes 0x3F000000, where a cast would give 0. memcpy does this
// without breaking the aliasing rules.
uint32_t Bits(float value) {
    uint32_t bits;
    memcpy(&bits, &value, 4);
    return bits;
}

struct States {
    bool flat, lighting;
    int texMode;         // 0 none, 1 modulate, 2 texture alone
    uint32_t alphaTest;  // 0 off, else the comparison code (kAlways included)
    uint32_t tableFog, vertexFog;  // 0 off
};

std::string Describe(const States& s) {
    return std::string(s.flat ? "flat" : "smooth") + (s.lighting ? " lit" : "") + " tex " +
           std::to_string(s.texMode) + " alpha " + std::to_string(s.alphaTest) + " fog table " +
           std::to_string(s.tableFog) + " vertex " + std::to_string(s.vertexFog);
}

class GLFixedVariantsTest : public ::testing::Test {
protected:
    void SetUp() override {
        PortWindowDesc desc;
        desc.clientWidth = kVariantW;
        desc.clientHeight = kVariantH;
        desc.hidden = true;
        window = PortWindow_Create(desc);
        // A failed ASSERT leaves SetUp at once; GoogleTest then skips the test body but still runs
        // TearDown.
        ASSERT_NE(window, nullptr);
        GLDeviceParams params;
        params.backBufferWidth = kVariantW;
        params.backBufferHeight = kVariantH;
        const char* error = nullptr;
        device = GLDevice_Create(window, params, &error);
        ASSERT_NE(device, nullptr) << (error ? error : "");
        // Draw clears only the colour target, so with depth testing on, depths left by one draw
        // could reject pixels of the next.
        GLDevice_SetRenderState(device, gl_rs::kZEnable, 0);
        GLDevice_SetRenderState(device, gl_rs::kCullMode, gl_cull::kNone);
        // Pixel coordinates to clip space; z passes through, so fog distance runs 0..1 across the quad.
        Matrix4 m{};
        // With the translation in m[12] and m[13], x runs from -1 at 0 to 1 at 24, and y from 1 at
        // 0 down to -1 at 16, so y points down as in the pixel rows. w stays 1, so there is no
        // perspective.
        m.m[0] = 2.0f / kVariantW;
        m.m[5] = -2.0f / kVariantH;
        m.m[10] = 1.0f;
        m.m[12] = -1.0f;
        m.m[13] = 1.0f;
        m.m[15] = 1.0f;
        GLDevice_SetTransform(device, gl_ts::kProjection, m);
        // Texels of many alphas, the alpha reference (0x80) among them, and colours that differ.
        texture = GLDevice_CreateTexture(device, kTex, kTex, false);
        ASSERT_NE(texture, nullptr);
        uint32_t texels[kTex * kTex];
        for (int i = 0; i < kTex * kTex; ++i) {
            // Steps of 17 spread alpha from 0 to 255 but jump from 119 to 136, missing 128. Texel
            // 5, otherwise 85, is set to 0x80 so that the equal comparison has something to keep.
            uint32_t alpha = i == 5 ? 0x80u : static_cast<uint32_t>(i * 17);
            texels[i] = alpha << 24 | static_cast<uint32_t>(i * 15) << 16 | static_cast<uint32_t>(255 - i * 9) << 8 | 0x40u;
        }
        ASSERT_TRUE(GLTexture_Write(texture, 0, 0, kTex, kTex, texels, kTex * 4));
        GLLight light;
        light.type = gl_light::kDirectional;
        light.diffuse = {0.9f, 0.6f, 0.3f, 1.0f};
        light.direction = {0.3f, -0.5f, 0.8f};
        GLDevice_SetLight(device, 0, light);
        GLDevice_LightEnable(device, 0, true);
        GLMaterial material;
        material.ambient = {0.2f, 0.3f, 0.4f, 1.0f};
        GLDevice_SetMaterial(device, material);
        GLDevice_SetRenderState(device, gl_rs::kAmbient, 0xFF303030u);
        GLDevice_SetRenderState(device, gl_rs::kAlphaRef, 0x80);
        GLDevice_SetRenderState(device, gl_rs::kFogColor, 0xFF2080C0u);
        GLDevice_SetRenderState(device, gl_rs::kFogStart, Bits(0.2f));
        GLDevice_SetRenderState(device, gl_rs::kFogEnd, Bits(0.9f));
        GLDevice_SetRenderState(device, gl_rs::kFogDensity, Bits(2.5f));
    }
    void TearDown() override {
        // The texture is null when SetUp stopped before creating it. Release runs in reverse order
        // of creation: texture, device, window.
        if (texture) GLTexture_Release(texture);
        GLDevice_Release(device);
        PortWindow_Destroy(window);
    }

    // Writes every varying state on each call, including the off values, so nothing carries over
    // from the combination drawn before.
    void Apply(const States& s) {
        GLDevice_SetRenderState(device, gl_rs::kShadeMode, s.flat ? gl_shade::kFlat : gl_shade::kGouraud);
        GLDevice_SetRenderState(device, gl_rs::kLighting, s.lighting ? 1 : 0);
        GLDevice_SetTexture(device, 0, s.texMode ? texture : nullptr);
        // Only mode 2 turns modulation off; mode 0 leaves it on, with no texture bound.
        GLDevice_SetStageModulate(device, s.texMode != 2);
        GLDevice_SetRenderState(device, gl_rs::kAlphaTestEnable, s.alphaTest ? 1 : 0);
        GLDevice_SetRenderState(device, gl_rs::kAlphaFunc, s.alphaTest ? s.alphaTest : gl_cmp::kAlways);
        GLDevice_SetRenderState(device, gl_rs::kFogEnable, s.tableFog || s.vertexFog ? 1 : 0);
        GLDevice_SetRenderState(device, gl_rs::kFogTableMode, s.tableFog);
        GLDevice_SetRenderState(device, gl_rs::kFogVertexMode, s.vertexFog);
    }

    // A quad whose colour, alpha, depth and normal change from corner to corner, over a cleared target.
    std::vector<uint32_t> Draw(const States& s, bool perFragment) {
        // The switch stays set on the device between draws, so each Draw sets it for itself.
        GLDevice_SetFixedPerFragment(device, perFragment);
        Apply(s);
        GLDevice_Clear(device, gl_clear::kTarget, 0xFF101010u, 1.0f, 0);
        const Vertex a{1, 1, 0.0f, 0, 0, -1, 0x00FF2040u, 0, 0}, b{23, 1, 0.5f, 0.6f, 0, -0.8f, 0xFF40FF20u, 1, 0},
            c{1, 15, 0.5f, 0, 0.6f, -0.8f, 0x8020A0FFu, 0, 1}, d{23, 15, 1.0f, 0.5f, 0.5f, -0.7f, 0xC0FFFFFFu, 1, 1};
        // Two triangles share the edge from b to c. Depth is 0 at a, 0.5 along that edge and 1 at
        // d, so it rises evenly over the whole quad.
        Vertex v[6] = {a, b, c, b, d, c};
        GLDevice_SetFVF(device, gl_fvf::kXYZ | gl_fvf::kNormal | gl_fvf::kDiffuse | gl_fvf::kTex1);
        GLDevice_DrawPrimitiveUP(device, gl_prim::kTriangleList, 2, v, sizeof(Vertex));
        std::vector<uint32_t> pixels(kVariantW * kVariantH);
        // EXPECT rather than ASSERT, because ASSERT can only be used in a function returning void.
        EXPECT_TRUE(GLDevice_ReadPixels(device, nullptr, 0, 0, kVariantW, kVariantH, pixels.data()));
        return pixels;
    }

    PortWindow* window = nullptr;
    GLDevice* device = nullptr;
    GLTexture* texture = nullptr;
};

TEST_F(GLFixedVariantsTest, EveryStateCombinationDrawsWhatThePerFragmentProgramDraws) {
    // Fog as table modes, as vertex modes, and a mode code outside the three (drawn linear).
    const uint32_t kFogs[][2] = {{0, 0}, {gl_fog::kExp, 0}, {gl_fog::kExp2, 0}, {gl_fog::kLinear, 0},
                                 {0, gl_fog::kExp}, {0, gl_fog::kLinear}, {7, 0}};
    // Holds each different reference picture once, found by linear search.
    std::vector<std::vector<uint32_t>> distinct;
    int mismatches = 0;
    for (int flat = 0; flat < 2; ++flat) {
        for (int lighting = 0; lighting < 2; ++lighting) {
            for (int texMode = 0; texMode < 3; ++texMode) {
                for (uint32_t alpha = 0; alpha <= gl_cmp::kAlways; ++alpha) {
                    for (const auto& fog : kFogs) {
                        States s{flat != 0, lighting != 0, texMode, alpha, fog[0], fog[1]};
                        std::vector<uint32_t> reference = Draw(s, true);
                        // The variant must be drawn second: the checks below read currentProgram,
                        // which has to reflect this draw and not the reference.
                        std::vector<uint32_t> variant = Draw(s, false);
                        ASSERT_GE(device->currentProgram, 0);
                        ASSERT_LT(device->currentProgram, kGLFixedVariants) << "the state's own program drew";
                        // The counter rises only when the pictures differ. The first five are
                        // described, and the total is checked after the loops.
                        if (variant != reference && ++mismatches <= 5) ADD_FAILURE() << Describe(s);
                        bool seen = false;
                        for (const auto& image : distinct) seen = seen || image == reference;
                        if (!seen) distinct.push_back(reference);
                    }
                }
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
    // The states really change what is drawn, so equal pictures mean something.
    EXPECT_GT(distinct.size(), 100u);
}

TEST_F(GLFixedVariantsTest, AlphaTestKeepsExactlyThePixelsItsComparisonPasses) {
    // Texture alone: each pixel's alpha is a texel's, and the texel of alpha 0x80 equals the reference.
    struct Case {
        uint32_t func;
        bool (*passes)(uint32_t alpha);
    } cases[] = {
        {gl_cmp::kNever, [](uint32_t) { return false; }},
        {gl_cmp::kLess, [](uint32_t a) { return a < 0x80; }},
        {gl_cmp::kEqual, [](uint32_t a) { return a == 0x80; }},
        {gl_cmp::kLessEqual, [](uint32_t a) { return a <= 0x80; }},
        {gl_cmp::kGreater, [](uint32_t a) { return a > 0x80; }},
        {gl_cmp::kNotEqual, [](uint32_t a) { return a != 0x80; }},
        {gl_cmp::kGreaterEqual, [](uint32_t a) { return a >= 0x80; }},
        {gl_cmp::kAlways, [](uint32_t) { return true; }},
    };
    // Drawn with the alpha test off, this picture supplies both the alpha and the expected colour
    // of each pixel.
    std::vector<uint32_t> all = Draw({false, false, 2, 0, 0, 0}, false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.func);
        std::vector<uint32_t> tested = Draw({false, false, 2, c.func, 0, 0}, false);
        int kept = 0;
        // The quad spans x 1 to 23 and y 1 to 15, so the pixels it covers are columns 1 to 22 and
        // rows 1 to 14. The border outside is not checked.
        for (int y = 1; y < 15; ++y) {
            for (int x = 1; x < 23; ++x) {
                uint32_t drawn = all[y * kVariantW + x];
                bool passes = c.passes(drawn >> 24);
                // A rejected pixel must still hold the clear colour used in Draw; the two
                // constants have to change together.
                EXPECT_EQ(tested[y * kVariantW + x], passes ? drawn : 0xFF101010u) << x << "," << y;
                kept += passes;
            }
        }
        // Without a kept pixel the equal case would pass just like never. Texel 5 covers u and v
        // from 0.25 to 0.5, so some pixels must survive.
        if (c.func == gl_cmp::kEqual) {
            EXPECT_GT(kept, 0);
        }
    }
}

}  // namespace

// The OpenGL device on a real context (the offscreen driver when there is no display): clears,
// orientation, pixel centres, culling, textures, targets and vertex buffers, checked by read-back.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "port/gl_device.h"
#include "port/window.h"

namespace {

// Draws small pictures through the GLDevice functions and compares the pixels read back with
// expected ones. The fixture makes a new window and device for a test, with lighting, depth
// testing and culling off and a projection that takes pixel coordinates. Tests draw with Rect or
// their own vertices, fetch colours with Read, and compare shapes through Mask and ExpectedRect.
// The device keeps its target, viewport, vertex format, texture and render states between calls,
// so tests that bind a target of their own go back to the back buffer before releasing it.
constexpr int kW = 32, kH = 24;

// The memory layout has to match kXYZ | kDiffuse: three floats and a colour, 16 bytes, which is
// also the stride given to the draws. Colours are written as 0xAARRGGBB.
struct V16 {
    float x, y, z;
    uint32_t colour;
};
// The layout for kXYZ | kDiffuse | kTex1: the 16 bytes of V16 followed by one pair of texture
// coordinates, 24 bytes in all.
struct V24 {
    float x, y, z;
    uint32_t colour;
    float u, v;
};

class GLDeviceTest : public ::testing::Test {
protected:
    // Also called in the middle of a test, after TearDown, to get a device in its starting state.
    void SetUp() override {
        PortWindowDesc desc;
        desc.clientWidth = kW;
        desc.clientHeight = kH;
        window = PortWindow_Create(desc);
        ASSERT_NE(window, nullptr);
        GLDeviceParams params;
        params.backBufferWidth = kW;
        params.backBufferHeight = kH;
        // Starts as null so that the failure message below can tell whether the device gave a
        // reason.
        const char* error = nullptr;
        device = GLDevice_Create(window, params, &error);
        ASSERT_NE(device, nullptr) << (error ? error : "");
        GLDevice_SetRenderState(device, gl_rs::kLighting, 0);
        GLDevice_SetRenderState(device, gl_rs::kZEnable, 0);
        GLDevice_SetRenderState(device, gl_rs::kCullMode, gl_cull::kNone);
        SetPixelProjection(kW, kH);
    }
    void TearDown() override {
        // Released in the reverse order of creation, the device before the window it was made on.
        GLDevice_Release(device);
        PortWindow_Destroy(window);
    }
    // Pixel coordinates to clip space as the engine's 2-D projection does, half-pixel offset included.
    void SetPixelProjection(int w, int h) {
        // The offsets sit in elements 12 and 13, so positions multiply as row vectors. On a width
        // of 32, x = 2 becomes 2 * 2/32 - 1 - 1/32 = -0.90625, which is 1.5 pixels from the left
        // edge: half a pixel less than the coordinate. The tests expect whole-number corners to
        // cover whole pixels all the same.
        Matrix4 m{};
        m.m[0] = 2.0f / static_cast<float>(w);
        // Negative because pixel y grows downwards while clip space y grows upwards.
        m.m[5] = -2.0f / static_cast<float>(h);
        m.m[10] = 1.0f;
        m.m[12] = -1.0f - 1.0f / static_cast<float>(w);
        m.m[13] = 1.0f + 1.0f / static_cast<float>(h);
        m.m[15] = 1.0f;
        GLDevice_SetTransform(device, gl_ts::kProjection, m);
    }
    // A null source reads the back buffer. The pixel at (x, y) is at index y * w + x, with row 0
    // at the top. A failed read is recorded but does not stop the test, which then compares
    // against zeros.
    std::vector<uint32_t> Read(GLTexture* source = nullptr, int w = kW, int h = kH) {
        std::vector<uint32_t> pixels(static_cast<size_t>(w * h));
        EXPECT_TRUE(GLDevice_ReadPixels(device, source, 0, 0, w, h, pixels.data()));
        return pixels;
    }
    // Covers x1 up to but not including x2, and y1 up to but not including y2, for whole-number
    // corners. Both triangles turn clockwise on the screen. Target, texture and blending are
    // whatever the caller has set, and the vertex format stays changed afterwards.
    void Rect(float x1, float y1, float x2, float y2, uint32_t colour) {
        V16 v[6] = {{x1, y1, 0, colour}, {x2, y1, 0, colour}, {x1, y2, 0, colour},
                    {x2, y1, 0, colour}, {x2, y2, 0, colour}, {x1, y2, 0, colour}};
        GLDevice_SetFVF(device, gl_fvf::kXYZ | gl_fvf::kDiffuse);
        GLDevice_DrawPrimitiveUP(device, gl_prim::kTriangleList, 2, v, sizeof(V16));
    }
    // The pixels of a colour, as a string of '#' and '.' rows, for readable failures.
    static std::string Mask(const std::vector<uint32_t>& pixels, int w, int h, uint32_t colour) {
        std::string out;
        for (int y = 0; y < h; ++y) {
            // Only an exact match counts, so a pixel blended even slightly with another colour
            // shows as a dot.
            for (int x = 0; x < w; ++x) out += pixels[static_cast<size_t>(y * w + x)] == colour ? '#' : '.';
            out += '\n';
        }
        return out;
    }
    // Builds the same text as Mask for one filled rectangle whose right and bottom bounds are
    // exclusive: 2, 3, 9, 7 marks columns 2 to 8 in rows 3 to 6.
    static std::string ExpectedRect(int w, int h, int x1, int y1, int x2, int y2) {
        std::string out;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) out += (x >= x1 && x < x2 && y >= y1 && y < y2) ? '#' : '.';
            out += '\n';
        }
        return out;
    }
    PortWindow* window = nullptr;
    GLDevice* device = nullptr;
};

TEST_F(GLDeviceTest, ClearCoversTheViewportOnlyAndIgnoresTheWriteMask) {
    GLDevice_Clear(device, gl_clear::kTarget, 0xFF000000u, 1.0f, 0);
    // Plain OpenGL applies the colour mask to clears, so the device has to lift it for the clear
    // to arrive.
    GLDevice_SetRenderState(device, gl_rs::kColorWriteEnable, 0);
    // Position 4, 5 and size 10 by 6, so the cleared part ends before column 14 and row 11.
    // OpenGL's own clear does not stop at the viewport; the device must limit it.
    GLDevice_SetViewport(device, {4, 5, 10, 6, 0.0f, 1.0f});
    GLDevice_Clear(device, gl_clear::kTarget, 0xFF123456u, 1.0f, 0);
    EXPECT_EQ(Mask(Read(), kW, kH, 0xFF123456u), ExpectedRect(kW, kH, 4, 5, 14, 11));
}

TEST_F(GLDeviceTest, IntegerRectangleLandsExactlyOnItsPixelsInBackBufferAndTarget) {
    GLTexture* target = GLDevice_CreateTexture(device, kW, kH, true);
    ASSERT_NE(target, nullptr);
    // A null destination stands for the back buffer, so the same checks run once on it and once on
    // the texture.
    for (GLTexture* destination : {static_cast<GLTexture*>(nullptr), target}) {
        SCOPED_TRACE(destination ? "render target" : "back buffer");
        GLDevice_SetRenderTarget(device, 0, destination);
        GLDevice_Clear(device, gl_clear::kTarget, 0xFF000000u, 1.0f, 0);
        // Placed off centre so that a flipped picture shows: upside down, rows 3 to 6 would appear
        // as rows 17 to 20.
        Rect(2, 3, 9, 7, 0xFF00FF00u);
        EXPECT_EQ(Mask(Read(destination), kW, kH, 0xFF00FF00u), ExpectedRect(kW, kH, 2, 3, 9, 7));
    }
    GLDevice_SetRenderTarget(device, 0, nullptr);
    GLTexture_Release(target);
}

TEST_F(GLDeviceTest, CullingFollowsScreenWindingOnEveryTarget) {
    // (0,0) (10,0) (0,10) turns clockwise on a screen whose y grows downwards.
    V16 clockwise[3] = {{0, 0, 0, 0xFFFFFFFFu}, {10, 0, 0, 0xFFFFFFFFu}, {0, 10, 0, 0xFFFFFFFFu}};
    // Swapping the last two corners reverses the turn while the triangle covers the same area.
    V16 counter[3] = {clockwise[0], clockwise[2], clockwise[1]};
    struct Case {
        uint32_t cull;
        // The cull mode names the winding that is thrown away: kCW drops the clockwise triangle
        // and keeps the other.
        bool clockwiseDrawn, counterDrawn;
    } cases[] = {{gl_cull::kNone, true, true}, {gl_cull::kCW, false, true}, {gl_cull::kCCW, true, false}};
    GLTexture* target = GLDevice_CreateTexture(device, kW, kH, true);
    for (GLTexture* destination : {static_cast<GLTexture*>(nullptr), target}) {
        GLDevice_SetRenderTarget(device, 0, destination);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "cull " << c.cull << (destination ? " target" : " back buffer"));
            GLDevice_SetRenderState(device, gl_rs::kCullMode, c.cull);
            GLDevice_SetFVF(device, gl_fvf::kXYZ | gl_fvf::kDiffuse);
            GLDevice_Clear(device, gl_clear::kTarget, 0xFF000000u, 1.0f, 0);
            GLDevice_DrawPrimitiveUP(device, gl_prim::kTriangleList, 1, clockwise, sizeof(V16));
            // Pixel (2, 2) is well inside the triangle, whose long edge runs where x + y = 10, so
            // edge rules do not affect the answer.
            EXPECT_EQ(Read(destination)[2 * kW + 2] == 0xFFFFFFFFu, c.clockwiseDrawn);
            // Without a second clear, the white left by the clockwise triangle would pass for the
            // counter-clockwise one.
            GLDevice_Clear(device, gl_clear::kTarget, 0xFF000000u, 1.0f, 0);
            GLDevice_DrawPrimitiveUP(device, gl_prim::kTriangleList, 1, counter, sizeof(V16));
            EXPECT_EQ(Read(destination)[2 * kW + 2] == 0xFFFFFFFFu, c.counterDrawn);
        }
    }
    GLDevice_SetRenderTarget(device, 0, nullptr);
    GLTexture_Release(target);
}

TEST_F(GLDeviceTest, TexturedQuadWithPointSamplingCopiesTexelsAndModulates) {
    uint32_t texels[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0x80FFFFFFu};
    GLTexture* texture = GLDevice_CreateTexture(device, 2, 2, false);
    // The last argument is the length of a source row in bytes: two texels of four bytes.
    ASSERT_TRUE(GLTexture_Write(texture, 0, 0, 2, 2, texels, 8));
    GLDevice_SetTexture(device, 0, texture);
    // With blending off, the texel with alpha 0x80 arrives unmixed and its alpha can be read back.
    GLDevice_SetRenderState(device, gl_rs::kAlphaBlendEnable, 0);
    auto draw = [&](uint32_t colour) {
        // The quad spans 2 by 2 pixels and the whole 2 by 2 texture, one texel to a pixel, so a
        // shift in sampling position would pick the wrong texel. The strip's corners go top left,
        // top right, bottom left, bottom right.
        V24 v[4] = {{0, 0, 0, colour, 0, 0}, {2, 0, 0, colour, 1, 0}, {0, 2, 0, colour, 0, 1}, {2, 2, 0, colour, 1, 1}};
        GLDevice_SetFVF(device, gl_fvf::kXYZ | gl_fvf::kDiffuse | gl_fvf::kTex1);
        GLDevice_Clear(device, gl_clear::kTarget, 0xFF000000u, 1.0f, 0);
        GLDevice_DrawPrimitiveUP(device, gl_prim::kTriangleStrip, 2, v, sizeof(V24));
        std::vector<uint32_t> p = Read();
        // The two top pixels, then the two below them: the order of the texels array.
        return std::vector<uint32_t>{p[0], p[1], p[static_cast<size_t>(kW)], p[static_cast<size_t>(kW + 1)]};
    };
    EXPECT_EQ(draw(0xFFFFFFFFu), std::vector<uint32_t>(texels, texels + 4));
    // Half-strength grey vertex colour halves every channel, alpha included.
    std::vector<uint32_t> half = draw(0x80808080u);
    EXPECT_EQ(half[0], 0x80800000u);
    // The texel's alpha is 0x80 already, and 128 * 128 / 255 is about 64, or 0x40; its full
    // channels become 0x80.
    EXPECT_EQ(half[3], 0x40808080u);
    GLDevice_SetStageModulate(device, false);
    // With modulation off the vertex colour has no effect, so the grey that halved the texels
    // before must now leave them as they are.
    EXPECT_EQ(draw(0x80808080u), std::vector<uint32_t>(texels, texels + 4));
    GLTexture_Release(texture);
}

TEST_F(GLDeviceTest, VertexBufferLockModesKeepEarlierDraws) {
    // Room for two rectangles of six vertices, 192 bytes; the first lock fills the lower half and
    // the second the upper.
    GLVertexBuffer* buffer = GLDevice_CreateVertexBuffer(device, 6 * sizeof(V16) * 2, gl_usage::kDynamic, 0);
    ASSERT_NE(buffer, nullptr);
    GLDevice_Clear(device, gl_clear::kTarget, 0xFF000000u, 1.0f, 0);
    GLDevice_SetFVF(device, gl_fvf::kXYZ | gl_fvf::kDiffuse);
    auto fill = [](V16* v, float x1, float y1, float x2, float y2, uint32_t c) {
        V16 q[6] = {{x1, y1, 0, c}, {x2, y1, 0, c}, {x1, y2, 0, c}, {x2, y1, 0, c}, {x2, y2, 0, c}, {x1, y2, 0, c}};
        memcpy(v, q, sizeof(q));
    };
    auto* v = static_cast<V16*>(GLVertexBuffer_Lock(buffer, 0, 0, gl_lock::kDiscard));
    fill(v, 0, 0, 4, 4, 0xFFFF0000u);
    // Tells the device how many bytes were written from the lock's offset on, here 96 of the 192.
    GLVertexBuffer_UnlockWritten(buffer, 6 * sizeof(V16));
    GLDevice_SetStreamSource(device, buffer, 0, sizeof(V16));
    GLDevice_DrawPrimitive(device, gl_prim::kTriangleList, 0, 2);
    // kNoOverwrite promises not to touch what earlier draws read. That holds because writing
    // starts at byte 96, just behind the first rectangle's vertices.
    v = static_cast<V16*>(GLVertexBuffer_Lock(buffer, 6 * sizeof(V16), 0, gl_lock::kNoOverwrite));
    fill(v, 4, 0, 8, 4, 0xFF0000FFu);
    GLVertexBuffer_UnlockWritten(buffer, 6 * sizeof(V16));
    // The stream itself starts at byte 96 here, so the draw still begins at vertex 0.
    GLDevice_SetStreamSource(device, buffer, 6 * sizeof(V16), sizeof(V16));
    GLDevice_DrawPrimitive(device, gl_prim::kTriangleList, 0, 2);
    std::vector<uint32_t> p = Read();
    // Pixels (1, 1) and (5, 1) lie in the first and the second rectangle; the red one shows that
    // the second lock did not disturb the earlier draw.
    EXPECT_EQ(p[kW + 1], 0xFFFF0000u);
    EXPECT_EQ(p[kW + 5], 0xFF0000FFu);
    EXPECT_EQ(GLDevice_Stats(device).drawCalls, 2u);
    GLVertexBuffer_Release(buffer);
}

TEST_F(GLDeviceTest, QuadListsWithSharedCornersDrawWhatTheirTrianglesDraw) {
    // Overlapping half-transparent quads with a colour per corner, written as the sprite drawing writes
    // them (corners a b c, c d a); blending makes the order of every triangle show.
    std::vector<V16> quads;
    for (int i = 0; i < 9; ++i) {
        // Uneven steps scatter the quads so that they overlap. For i = 4 the corners are (12, 9)
        // and (22.5, 16.25); the fractions put edges inside pixels too.
        float x1 = static_cast<float>(i * 3 % 17), y1 = static_cast<float>(i * 5 % 11);
        float x2 = x1 + 9.5f + static_cast<float>(i % 3), y2 = y1 + 7.25f + static_cast<float>(i % 4);
        // The mask keeps the product in the low 24 bits, so the alpha stays 0x90 and what lies
        // underneath always shows through.
        uint32_t c = 0x90000000u | (static_cast<uint32_t>(i) * 0x1F3B57u & 0xFFFFFFu);
        V16 tl{x1, y1, 0, c}, tr{x2, y1, 0, c ^ 0x00FF0000u}, br{x2, y2, 0, c ^ 0x0000FF00u},
            bl{x1, y2, 0, c ^ 0x000000FFu};
        // The third and fourth vertices are equal, and so are the first and sixth. This repetition
        // is what lets a list be drawn as indexed quads.
        for (const V16& v : {tl, tr, br, br, bl, tl}) quads.push_back(v);
    }
    // The same list with one more group whose corners do not repeat (off the target, so it draws nothing):
    // the whole list then draws as plain triangles.
    std::vector<V16> plain = quads;
    // The third and fourth x differ (-35 and -30), as do the first and sixth (-40 and -39), which
    // breaks the pattern for the list as a whole.
    for (float x : {-40.0f, -30.0f, -35.0f, -30.0f, -36.0f, -39.0f}) plain.push_back({x, 2, 0, 0xFFFFFFFFu});

    GLDevice_SetFVF(device, gl_fvf::kXYZ | gl_fvf::kDiffuse);
    GLDevice_SetRenderState(device, gl_rs::kAlphaBlendEnable, 1);
    GLDevice_SetRenderState(device, gl_rs::kSrcBlend, gl_blend::kSrcAlpha);
    GLDevice_SetRenderState(device, gl_rs::kDestBlend, gl_blend::kInvSrcAlpha);
    // Sized for the longer list plus the six vertices placed in front of it.
    GLVertexBuffer* buffer =
        GLDevice_CreateVertexBuffer(device, static_cast<uint32_t>((plain.size() + 6) * sizeof(V16)), 0, 0);
    ASSERT_NE(buffer, nullptr);
    // Flat shading takes a triangle's colour from one vertex, so this round also catches a changed
    // vertex order within a triangle, not just a changed order of triangles.
    for (uint32_t shade : {gl_shade::kGouraud, gl_shade::kFlat}) {
        GLDevice_SetRenderState(device, gl_rs::kShadeMode, shade);
        auto draw = [&](const std::vector<V16>& list, bool fromBuffer) {
            GLDevice_Clear(device, gl_clear::kTarget, 0xFF203040u, 1.0f, 0);
            uint32_t count = static_cast<uint32_t>(list.size() / 3);
            if (fromBuffer) {
                // Behind a group of other vertices, drawn from the seventh vertex on.
                auto* v = static_cast<V16*>(GLVertexBuffer_Lock(buffer, 0, 0, gl_lock::kDiscard));
                // These lie on the line y = 99, below the target. A draw that ignored its start
                // vertex would take them in and lose the last six vertices of the list.
                for (int i = 0; i < 6; ++i) v[i] = {static_cast<float>(i), 99, 0, 0xFFFF00FFu};
                memcpy(v + 6, list.data(), list.size() * sizeof(V16));
                GLVertexBuffer_UnlockWritten(buffer, static_cast<uint32_t>((list.size() + 6) * sizeof(V16)));
                GLDevice_SetStreamSource(device, buffer, 0, sizeof(V16));
                GLDevice_DrawPrimitive(device, gl_prim::kTriangleList, 6, count);
            } else {
                GLDevice_DrawPrimitiveUP(device, gl_prim::kTriangleList, count, list.data(), sizeof(V16));
            }
            return Read();
        };
        // Read anew for each shade mode; below, it is raised by one just where a draw is expected
        // to take the indexed path.
        uint64_t indexed = GLDevice_Stats(device).quadListsIndexed;
        std::vector<uint32_t> reference = draw(plain, false);
        EXPECT_EQ(GLDevice_Stats(device).quadListsIndexed, indexed) << "the list with a plain group";
        // Guards the comparisons that follow: if nothing were drawn at all, blank pictures would
        // agree with each other.
        EXPECT_NE(reference, std::vector<uint32_t>(reference.size(), 0xFF203040u));
        for (bool fromBuffer : {false, true}) {
            EXPECT_EQ(draw(quads, fromBuffer), reference) << "shade " << shade << " buffer " << fromBuffer;
            EXPECT_EQ(GLDevice_Stats(device).quadListsIndexed, ++indexed);
        }
        // The irregular list must give the same picture from the buffer as well, and again leave
        // the indexed count alone.
        EXPECT_EQ(draw(plain, true), reference);
        EXPECT_EQ(GLDevice_Stats(device).quadListsIndexed, indexed);
    }
    GLVertexBuffer_Release(buffer);
}

TEST_F(GLDeviceTest, DrawsFromCallerMemoryKeepEarlierOnesAsTheStreamFillsGrowsAndWraps) {
    // Each draw puts a rectangle of its own colour at its own place, behind `filler` triangles that fall off
    // the target: the first draw meets a stream with no storage yet, a large one more than the stream holds,
    // and the small ones after it a stream filled to its end. Every rectangle must still be there at the end.
    struct Case {
        uint32_t filler;  // off-target triangles before the rectangle
        float x;
        uint32_t colour;
    };
    // A case with 200000 filler triangles sends 600006 vertices of 16 bytes, about 9.6 MB, and one
    // with 150000 about 7.2 MB, while a case without filler sends 96 bytes.
    const Case cases[] = {
        {0, 0, 0xFFFF0000u},       {200000, 4, 0xFF00FF00u}, {0, 8, 0xFF0000FFu},
        {150000, 12, 0xFFFFFF00u}, {150000, 16, 0xFF00FFFFu}, {0, 20, 0xFFFF00FFu},
    };
    GLDevice_Clear(device, gl_clear::kTarget, 0xFF000000u, 1.0f, 0);
    GLDevice_SetFVF(device, gl_fvf::kXYZ | gl_fvf::kDiffuse);
    std::vector<V16> list;
    for (const Case& c : cases) {
        list.assign(static_cast<size_t>(c.filler) * 3, V16{-50.0f, -50.0f, 0, 0xFFFFFFFFu});
        // Moving two corners gives the filler triangles a real area, still wholly outside the
        // target to the upper left.
        for (size_t i = 0; i < list.size(); i += 3) {
            list[i + 1].x = -40.0f;
            list[i + 2].y = -40.0f;
        }
        // Three columns wide at steps of four, so the rectangles do not touch: x = 4 fills columns
        // 4 to 6 and column 7 stays black.
        const float x1 = c.x, x2 = c.x + 3, y1 = 2, y2 = 6;
        for (const V16& v : {V16{x1, y1, 0, c.colour}, V16{x2, y1, 0, c.colour}, V16{x1, y2, 0, c.colour},
                             V16{x2, y1, 0, c.colour}, V16{x2, y2, 0, c.colour}, V16{x1, y2, 0, c.colour}}) {
            list.push_back(v);
        }
        // The vector is refilled for the next case right after this call, so the draw must no
        // longer need its memory by then.
        GLDevice_DrawPrimitiveUP(device, gl_prim::kTriangleList, static_cast<uint32_t>(list.size() / 3), list.data(),
                                 sizeof(V16));
    }
    // Read only once, after the last draw, so that vertices overwritten while an earlier draw
    // still needed them would show as a damaged rectangle.
    std::vector<uint32_t> pixels = Read();
    for (const Case& c : cases) {
        const int x = static_cast<int>(c.x);
        EXPECT_EQ(Mask(pixels, kW, kH, c.colour), ExpectedRect(kW, kH, x, 2, x + 3, 6)) << std::hex << c.colour;
    }
}

TEST_F(GLDeviceTest, FlatShadingTakesTheFirstVertexColour) {
    V16 v[3] = {{0, 0, 0, 0xFFFF0000u}, {20, 0, 0, 0xFF00FF00u}, {0, 20, 0, 0xFF0000FFu}};
    GLDevice_SetFVF(device, gl_fvf::kXYZ | gl_fvf::kDiffuse);
    GLDevice_SetRenderState(device, gl_rs::kShadeMode, gl_shade::kFlat);
    GLDevice_DrawPrimitiveUP(device, gl_prim::kTriangleList, 1, v, sizeof(V16));
    std::vector<uint32_t> p = Read();
    // Pixel (6, 6) is near the middle, where smooth shading would mix the three colours; pixel
    // (15, 1) below is near the green corner. Both being pure red shows that the first vertex
    // decides.
    EXPECT_EQ(p[6 * kW + 6], 0xFFFF0000u);
    EXPECT_EQ(p[1 * kW + 15], 0xFFFF0000u);
    GLDevice_SetRenderState(device, gl_rs::kShadeMode, gl_shade::kGouraud);
    GLDevice_DrawPrimitiveUP(device, gl_prim::kTriangleList, 1, v, sizeof(V16));
    EXPECT_NE(Read()[6 * kW + 6], 0xFFFF0000u);
}

// A target of the back buffer's size copied whole onto it, then one more step: both must read as if the
// pixels had been copied, whichever of them the step reads or changes and in whatever order they are read.
TEST_F(GLDeviceTest, AWholeCopyOfATargetOntoTheBackBufferLeavesBothWithItsPixelsWhateverFollows) {
    using Image = std::vector<uint32_t>;
    constexpr uint32_t kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u, kBlue = 0xFF0000FFu, kWhite = 0xFFFFFFFFu,
                       kBlack = 0xFF000000u, kGrey = 0xFF808080u;
    const int32_t whole[4] = {0, 0, kW, kH};
    // Takes the picture by value and returns the changed copy, so calls can be nested and the
    // pictures passed in stay as they were.
    auto fill = [](Image image, int x1, int y1, int x2, int y2, uint32_t colour) {
        for (int y = y1; y < y2; ++y) {
            for (int x = x1; x < x2; ++x) image[static_cast<size_t>(y * kW + x)] = colour;
        }
        return image;
    };
    // What the target is drawn with before the copy, what the other target holds.
    const Image picture = fill(fill(Image(kW * kH, kRed), 2, 3, 9, 7, kGreen), 20, 10, 30, 20, kBlue);
    const Image other = fill(Image(kW * kH, kGrey), 0, 0, 5, 5, kWhite);
    // The steps below capture these by reference. The loop stores new textures here before it runs
    // a step, so a step sees those of its own case.
    GLTexture* target = nullptr;
    GLTexture* second = nullptr;
    auto drawTexture = [&](GLTexture* texture) {
        V24 v[4] = {{0, 0, 0, kWhite, 0, 0}, {kW, 0, 0, kWhite, 1, 0}, {0, kH, 0, kWhite, 0, 1}, {kW, kH, 0, kWhite, 1, 1}};
        GLDevice_SetTexture(device, 0, texture);
        GLDevice_SetFVF(device, gl_fvf::kXYZ | gl_fvf::kDiffuse | gl_fvf::kTex1);
        GLDevice_DrawPrimitiveUP(device, gl_prim::kTriangleStrip, 2, v, sizeof(V24));
        // Unbound again so that the texture is not still a source when a later step draws into it.
        GLDevice_SetTexture(device, 0, nullptr);
    };
    auto clearPart = [&]() {
        // A clear stops at the viewport, so position 4, 4 and size 6 by 5 whiten columns 4 to 9
        // and rows 4 to 8.
        GLDevice_SetViewport(device, {4, 4, 6, 5, 0.0f, 1.0f});
        GLDevice_Clear(device, gl_clear::kTarget, kWhite, 1.0f, 0);
    };
    struct Case {
        const char* name;
        std::function<void()> step;
        Image target, back;  // expected; an empty image is not read
        // Adds a read of the target ahead of the back buffer's, so that a result depending on the
        // order of reading shows.
        bool readTargetFirst;
    };
    const Case cases[] = {
        {"nothing, the back buffer read first", [] {}, picture, picture, false},
        {"nothing, the target read first", [] {}, picture, picture, true},
        {"a draw onto the back buffer", [&] { Rect(10, 10, 14, 14, kWhite); }, picture,
         fill(picture, 10, 10, 14, 14, kWhite), false},
        {"a draw onto the back buffer, the target read first", [&] { Rect(10, 10, 14, 14, kWhite); }, picture,
         fill(picture, 10, 10, 14, 14, kWhite), true},
        {"a clear of all of the back buffer", [&] { GLDevice_Clear(device, gl_clear::kTarget, kBlack, 1.0f, 0); },
         picture, Image(kW * kH, kBlack), false},
        {"a clear of the back buffer's depth alone", [&] { GLDevice_Clear(device, gl_clear::kZBuffer, kBlack, 0.5f, 0); },
         picture, picture, false},
        {"a clear of part of the back buffer", clearPart, picture, fill(picture, 4, 4, 10, 9, kWhite), false},
        {"a draw into the target",
         [&] {
             // A step may leave the target bound; the loop selects the back buffer again before it
             // reads.
             GLDevice_SetRenderTarget(device, 0, target);
             Rect(10, 10, 14, 14, kWhite);
         },
         fill(picture, 10, 10, 14, 14, kWhite), picture, false},
        {"a clear of all of the target",
         [&] {
             GLDevice_SetRenderTarget(device, 0, target);
             GLDevice_Clear(device, gl_clear::kTarget, kBlack, 1.0f, 0);
         },
         Image(kW * kH, kBlack), picture, false},
        {"a clear of part of the target",
         [&] {
             GLDevice_SetRenderTarget(device, 0, target);
             clearPart();
         },
         fill(picture, 4, 4, 10, 9, kWhite), picture, false},
        {"pixels written into the target",
         [&] {
             // Two rows of two pixels, eight bytes a row, written at (1, 1), so the changed square
             // ends before column and row 3.
             const uint32_t white[4] = {kWhite, kWhite, kWhite, kWhite};
             ASSERT_TRUE(GLTexture_Write(target, 1, 1, 2, 2, white, 8));
         },
         fill(picture, 1, 1, 3, 3, kWhite), picture, false},
        {"the target drawn into another target",
         [&] {
             GLDevice_SetRenderTarget(device, 0, second);
             drawTexture(target);
             GLDevice_SetRenderTarget(device, 0, nullptr);
             EXPECT_EQ(Read(second), picture);
         },
         picture, picture, false},
        {"the target drawn onto the back buffer",
         [&] {
             // Blackened first, so the picture expected afterwards can only come from drawing the
             // target.
             GLDevice_Clear(device, gl_clear::kTarget, kBlack, 1.0f, 0);
             drawTexture(target);
         },
         picture, picture, false},
        {"another target copied over all of the back buffer",
         [&] { ASSERT_TRUE(GLDevice_StretchRect(device, second, whole, nullptr, whole, false)); }, picture, other,
         false},
        {"part of the back buffer copied into the target",
         [&] {
             // Rectangles are given as left, top, right, bottom; both are 8 by 8, so the copy does
             // not scale.
             const int32_t from[4] = {0, 0, 8, 8}, to[4] = {16, 8, 24, 16};
             ASSERT_TRUE(GLDevice_StretchRect(device, nullptr, from, target, to, false));
         },
         [&] {
             Image image = picture;
             for (int y = 0; y < 8; ++y) {
                 for (int x = 0; x < 8; ++x) {
                     // Shifts by 16 columns and 8 rows, as the copy does: the green pixel at (2,
                     // 3) belongs at (18, 11). The source is picture because the back buffer holds
                     // it by then.
                     image[static_cast<size_t>((y + 8) * kW + x + 16)] = picture[static_cast<size_t>(y * kW + x)];
                 }
             }
             return image;
         }(),
         picture, false},
        {"the target copied again after a draw into it",
         [&] {
             GLDevice_SetRenderTarget(device, 0, target);
             Rect(10, 10, 14, 14, kWhite);
             GLDevice_SetRenderTarget(device, 0, nullptr);
             // The first copy was made before the white rectangle was drawn, so this one has to
             // bring the new pixels across.
             ASSERT_TRUE(GLDevice_StretchRect(device, target, whole, nullptr, whole, false));
         },
         fill(picture, 10, 10, 14, 14, kWhite), fill(picture, 10, 10, 14, 14, kWhite), false},
        {"the target copied twice", [&] { ASSERT_TRUE(GLDevice_StretchRect(device, target, whole, nullptr, whole, false)); },
         picture, picture, false},
        {"a back buffer of a new size",
         [&] {
             GLDeviceParams params = GLDevice_GetParams(device);
             // The back buffer becomes 40 by 24. Its content after the reset is not compared,
             // hence the empty image; the target must keep its picture.
             params.backBufferWidth = kW + 8;
             ASSERT_TRUE(GLDevice_Reset(device, params));
         },
         picture, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new window and device for each case keep one step's state out of the next. The
        // fixture's own TearDown later releases the last pair.
        TearDown();
        SetUp();
        target = GLDevice_CreateTexture(device, kW, kH, true);
        second = GLDevice_CreateTexture(device, kW, kH, true);
        ASSERT_TRUE(target && second);
        // A row is kW * 4 = 128 bytes long.
        ASSERT_TRUE(GLTexture_Write(second, 0, 0, kW, kH, other.data(), kW * 4));
        GLDevice_SetRenderState(device, gl_rs::kAlphaBlendEnable, 0);
        // Repeats with real draws what picture was computed from: red all over, then the green and
        // the blue rectangle.
        GLDevice_SetRenderTarget(device, 0, target);
        GLDevice_Clear(device, gl_clear::kTarget, kRed, 1.0f, 0);
        Rect(2, 3, 9, 7, kGreen);
        Rect(20, 10, 30, 20, kBlue);
        GLDevice_SetRenderTarget(device, 0, nullptr);
        // Black beforehand, so that the picture on the back buffer can only have come through the
        // copy.
        GLDevice_Clear(device, gl_clear::kTarget, kBlack, 1.0f, 0);
        ASSERT_TRUE(GLDevice_StretchRect(device, target, whole, nullptr, whole, false));
        // A failed ASSERT inside a step leaves only the step's function; the checks below still
        // run for that case.
        c.step();
        GLDevice_SetRenderTarget(device, 0, nullptr);
        if (c.readTargetFirst) {
            // A read of the green pixels alone is enough here; the whole target is compared
            // further down.
            EXPECT_EQ(Mask(Read(target), kW, kH, kGreen), Mask(c.target, kW, kH, kGreen));
        }
        if (!c.back.empty()) {
            EXPECT_EQ(Read(), c.back);
        }
        EXPECT_EQ(Read(target), c.target);
        GLTexture_Release(second);
        GLTexture_Release(target);
    }
}

// A frame drawn into a target that is cleared and drawn anew each frame, then copied onto the back buffer: every
// frame shows its own picture, with the target read back on some frames and not on others.
TEST_F(GLDeviceTest, ATargetClearedDrawnAndCopiedEachFrameShowsEachFramesPicture) {
    const int32_t whole[4] = {0, 0, kW, kH};
    GLTexture* target = GLDevice_CreateTexture(device, kW, kH, true);
    ASSERT_NE(target, nullptr);
    for (int frame = 0; frame < 5; ++frame) {
        SCOPED_TRACE(frame);
        GLDevice_SetRenderTarget(device, 0, target);
        GLDevice_Clear(device, gl_clear::kTarget, 0xFF000000u, 1.0f, 0);
        // Moves four columns a frame, so a picture left from an earlier frame would be in the
        // wrong place: frame 3 fills columns 12 to 14.
        Rect(static_cast<float>(frame * 4), 2, static_cast<float>(frame * 4 + 3), 6, 0xFF00FF00u);
        GLDevice_SetRenderTarget(device, 0, nullptr);
        ASSERT_TRUE(GLDevice_StretchRect(device, target, whole, nullptr, whole, false));
        const std::string expected = ExpectedRect(kW, kH, frame * 4, 2, frame * 4 + 3, 6);
        EXPECT_EQ(Mask(Read(), kW, kH, 0xFF00FF00u), expected);
        // Frames 1 and 3 read the target as well, which puts such a frame both before and after
        // ones without the extra read.
        if (frame % 2 == 1) {
            EXPECT_EQ(Mask(Read(target), kW, kH, 0xFF00FF00u), expected);
        }
    }
    GLTexture_Release(target);
}

// The back buffer keeps a released target's last copy.
TEST_F(GLDeviceTest, TheBackBufferKeepsTheCopyOfATargetReleasedAfterIt) {
    const int32_t whole[4] = {0, 0, kW, kH};
    GLTexture* target = GLDevice_CreateTexture(device, kW, kH, true);
    ASSERT_NE(target, nullptr);
    GLDevice_SetRenderTarget(device, 0, target);
    GLDevice_Clear(device, gl_clear::kTarget, 0xFF000000u, 1.0f, 0);
    Rect(2, 3, 9, 7, 0xFF00FF00u);
    GLDevice_SetRenderTarget(device, 0, nullptr);
    ASSERT_TRUE(GLDevice_StretchRect(device, target, whole, nullptr, whole, false));
    // Released before anything has read the back buffer, so the copy must not depend on the
    // texture any longer.
    GLTexture_Release(target);
    EXPECT_EQ(Mask(Read(), kW, kH, 0xFF00FF00u), ExpectedRect(kW, kH, 2, 3, 9, 7));
    // A draw onto it afterwards adds to that copy.
    Rect(20, 3, 22, 7, 0xFF00FF00u);
    std::string both = ExpectedRect(kW, kH, 2, 3, 9, 7);
    const std::string added = ExpectedRect(kW, kH, 20, 3, 22, 7);
    // Both texts have the same size and row breaks, so the two rectangles can be joined character
    // by character.
    for (size_t i = 0; i < both.size(); ++i) {
        if (added[i] == '#') both[i] = '#';
    }
    EXPECT_EQ(Mask(Read(), kW, kH, 0xFF00FF00u), both);
}

// The device's context, as the device made it, is current: a fence taken here marks the drawing given so far.
TEST_F(GLDeviceTest, APresentReturnsOnlyOnceTheFrameBeforeItIsDrawn) {
    // Frame 1 takes the rasterizer a long while (triangles over the whole target, each blended onto the last);
    // frame 2 is one rectangle. Once frame 2 is presented, frame 1 must be wholly drawn: a game is never more
    // than the frame it presented ahead of the rasterizer, which holds every queued frame's drawing in memory.
    std::vector<V16> heavy(60000 * 3, V16{-1.0f, -1.0f, 0, 0x10FF0000u});
    for (size_t i = 0; i < heavy.size(); i += 3) {
        heavy[i + 1] = V16{2.0f * kW, -1.0f, 0, 0x10FF0000u};
        heavy[i + 2] = V16{-1.0f, 2.0f * kH, 0, 0x10FF0000u};
    }
    GLDevice_SetRenderState(device, gl_rs::kAlphaBlendEnable, 1);
    GLDevice_SetRenderState(device, gl_rs::kSrcBlend, gl_blend::kSrcAlpha);
    GLDevice_SetRenderState(device, gl_rs::kDestBlend, gl_blend::kInvSrcAlpha);
    GLDevice_Clear(device, gl_clear::kTarget, 0xFF000000u, 1.0f, 0);
    GLDevice_SetFVF(device, gl_fvf::kXYZ | gl_fvf::kDiffuse);
    GLDevice_DrawPrimitiveUP(device, gl_prim::kTriangleList, static_cast<uint32_t>(heavy.size() / 3), heavy.data(),
                             sizeof(V16));
    // Placed after the heavy draw and before the first present, so it is signalled only when the
    // drawing of frame 1 is complete.
    GLsync firstDrawn = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    ASSERT_NE(firstDrawn, nullptr);
    ASSERT_TRUE(GLDevice_Present(device));
    // Blending goes off so that the rectangle lands in its exact colour, which the mask at the end
    // looks for.
    GLDevice_SetRenderState(device, gl_rs::kAlphaBlendEnable, 0);
    Rect(2, 2, 6, 6, 0xFF00FF00u);
    ASSERT_TRUE(GLDevice_Present(device));
    // A timeout of 0 asks for the state without waiting. If the second present had returned too
    // early, the answer would be GL_TIMEOUT_EXPIRED.
    const GLenum state = glClientWaitSync(firstDrawn, 0, 0);
    glDeleteSync(firstDrawn);
    EXPECT_TRUE(state == GL_ALREADY_SIGNALED || state == GL_CONDITION_SATISFIED) << std::hex << state;
    // The frames themselves are untouched by the wait.
    EXPECT_EQ(Mask(Read(), kW, kH, 0xFF00FF00u), ExpectedRect(kW, kH, 2, 2, 6, 6));
}

TEST_F(GLDeviceTest, ReadPixelsRefusesRectanglesOutsideTheSource) {
    uint32_t pixel = 0;
    // Column 31 with a width of 2 would need column 32, one past the last.
    EXPECT_FALSE(GLDevice_ReadPixels(device, nullptr, kW - 1, 0, 2, 1, &pixel));
    EXPECT_FALSE(GLDevice_ReadPixels(device, nullptr, -1, 0, 1, 1, &pixel));
    // An empty rectangle is refused too, although its corner lies inside.
    EXPECT_FALSE(GLDevice_ReadPixels(device, nullptr, 0, 0, 0, 1, &pixel));
    // The last pixel, (31, 23), is still allowed, which pins the limit exactly at the edge.
    EXPECT_TRUE(GLDevice_ReadPixels(device, nullptr, kW - 1, kH - 1, 1, 1, &pixel));
}

}  // namespace

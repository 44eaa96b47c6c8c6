// The render-state cache: dirty tracking by itself, then what the real device receives and what it
// draws with each blend mode, write mask, alpha test, light and fog.
#include <cmath>

#include "data/buffer.h"
#include "graphics/graphics_state.h"
#include "graphics_fixture.h"
#include "platform/memory.h"

namespace {

// The steps build on each other. Source blend starts applied as 5, so setting 2 raises its bit and
// setting 5 again lowers it without a flush; destination blend does the same around 6. Dirty
// therefore means different from the last applied value, not touched since then.
TEST(RenderStateCache, DirtyBitFollowsTheDifferenceFromTheAppliedValue) {
    RenderState_InitDefaults();
    RenderState_Flush();  // no device: marks everything applied
    EXPECT_EQ(g_Graphics.renderStates.combined, 0u);
    struct Step {
        int id;
        int32_t value;
        bool dirtyAfter;
    } steps[] = {
        {rs_id::kSrcBlend, 2, true},
        {rs_id::kDestBlend, 2, true},
        {rs_id::kSrcBlend, 5, false},   // back to the applied value: clean again
        {rs_id::kDestBlend, 6, false},
        {rs_id::kAlphaRef, 7, true},
        {rs_id::kAlphaRef, 7, true},    // same wanted value: nothing changes
    };
    for (const Step& s : steps) {
        RenderState_Set(s.id, s.value);
        EXPECT_EQ((g_Graphics.renderStates.renderDirty >> s.id) & 1, s.dirtyAfter ? 1u : 0u) << "id " << s.id;
    }
    // No step touches a sampler, so the combined mask has to equal the render mask, where just the
    // alpha reference is still pending.
    EXPECT_EQ(g_Graphics.renderStates.combined, g_Graphics.renderStates.renderDirty);
    // Id 33 and sampler stage 8 lie just past the ends of their tables, and such reads answer 0.
    EXPECT_EQ(RenderState_Get(33), 0);
    EXPECT_EQ(RenderState_Get(rs_id::kAlphaRef), 7);
    EXPECT_EQ(SamplerState_Get(8, 0), 0);
    RenderState_Flush();
}

// The save is taken right after a flush, so the saved values equal the applied ones. Restoring
// must then bring back destination blend 6 and no repeat on stage 3, and also leave nothing dirty.
TEST(RenderStateCache, SaveAndRestoreBringBackRenderAndSamplerValues) {
    RenderState_InitDefaults();
    RenderState_Flush();
    RenderState_Save();
    Graphics_SetBlendMode(1);
    Graphics_SetRepeatExt(3, 1);
    RenderState_Restore();
    EXPECT_EQ(RenderState_Get(rs_id::kDestBlend), 6);
    EXPECT_EQ(SamplerState_Get(3, ss_id::kAddressU), 0);
    EXPECT_EQ(g_Graphics.renderStates.combined, 0u);
    // Written at the buffer's position: two bytes in, so the values start at offset 2.
    Buffer_Standard buffer(130, buffer_fixed, 1);
    buffer.Seek(0, 2);
    // The 32 values take 4 bytes each, so writing from offset 2 ends at 2 + 128 = 130, exactly the
    // size of the buffer.
    EXPECT_EQ(RenderState_WriteToBuffer(&buffer), 32);
    EXPECT_EQ(buffer.position, 130);
    const uint8_t* bytes = buffer.data + 2;
    // id 6 (source blend 5) is the sixth value, little-endian.
    EXPECT_EQ(bytes[20], 5);
    EXPECT_EQ(bytes[21], 0);
    EXPECT_EQ(bytes[31 * 4 - 4], 0xFF);  // id 31, the stencil mask, all bits
}

// With neither table nor vertex fog available, a request to turn fog on is stored as off, both in
// the render state and in the engine's own flag.
TEST(RenderStateCache, FogWithoutAnyFogCapabilityTurnsFogOff) {
    RenderState_InitDefaults();
    g_Graphics.device.caps.fogTable = false;
    g_Graphics.device.caps.fogVertex = false;
    Graphics_SetFog(1, 0x0000FF, 10, 100);
    EXPECT_EQ(RenderState_Get(rs_id::kFogEnable), 0);
    EXPECT_EQ(g_Graphics.renderFlags.fogEnable, 0);
    // The capabilities live in the global graphics state, so they are put back before other tests
    // run.
    g_Graphics.device = SDeviceState{};
    RenderState_Flush();
}

// Gives each test an open frame on a real device, cleared and flushed. The device counts how often
// each state was sent, and the counts keep growing, so tests take a snapshot and compare
// differences instead of reading absolute numbers.
class DeviceStateTest : public GraphicsTest {
protected:
    void SetUp() override {
        GraphicsTest::SetUp();
        ASSERT_TRUE(Graphics_StartFrame());
        Graphics_Clear(0, 1.0f, 0, 1);
        // Sends the clear's pending work now, so that it does not show up in a count taken later
        // by the test.
        Graphics_FlushBatch();
    }
    GLDeviceStats Snapshot() { return GLDevice_Stats(g_Graphics.device.device); }
    uint64_t Sets(const GLDeviceStats& before, uint32_t code) {
        return GLDevice_Stats(g_Graphics.device.device).renderStateSets[code] - before.renderStateSets[code];
    }
};

// States reach the device when drawing needs them, not when they are set. Destination blend goes
// through mode 1 and mode 2 before the second rectangle, yet only the mode 2 value is sent.
// Returning to mode 0 before the third rectangle costs a second send. Source blend is the same
// factor in modes 0, 1 and 2, so it is not sent at all.
TEST_F(DeviceStateTest, DeviceSeesEachChangedStateOncePerFlush) {
    GLDeviceStats before = Snapshot();
    Rect(0, 0, 2, 2, 0xFFFFFFFFu);
    Graphics_SetBlendMode(1);
    Graphics_SetBlendMode(2);
    Graphics_SetAlphaTestRef(40);
    Rect(2, 0, 4, 2, 0xFFFFFFFFu);
    Graphics_SetBlendMode(0);  // back to what the device holds: nothing to send
    Rect(4, 0, 6, 2, 0xFFFFFFFFu);
    Graphics_FlushBatch();
    EXPECT_EQ(Sets(before, gl_rs::kSrcBlend), 0u);
    EXPECT_EQ(Sets(before, gl_rs::kDestBlend), 2u);  // to max, then back to normal
    EXPECT_EQ(Sets(before, gl_rs::kAlphaRef), 1u);
    EXPECT_EQ(Sets(before, gl_rs::kZEnable), 0u);
}

// Setting the defaults must mark states dirty even where the value is unchanged, because a flush
// afterwards has to send each sampler state once for each of the eight stages. A device reset must
// do the same by itself: the counts are checked before anything else is drawn.
TEST_F(DeviceStateTest, DefaultsAndResetsApplyEverySamplerAndRenderStateAgain) {
    GLDeviceStats before = Snapshot();
    RenderState_InitDefaults();
    RenderState_Flush();
    for (uint32_t stage = 0; stage < 8; ++stage) {
        for (uint32_t state : {gl_samp::kMagFilter, gl_samp::kMinFilter, gl_samp::kAddressU, gl_samp::kAddressV}) {
            EXPECT_EQ(GLDevice_Stats(g_Graphics.device.device).samplerStateSets[stage][state] -
                          before.samplerStateSets[stage][state], 1u)
                << "stage " << stage << " state " << state;
        }
    }
    // The frame opened by the fixture is closed before the reset and a new one is opened at the
    // end.
    Graphics_EndFrame(false);
    before = Snapshot();
    ASSERT_TRUE(Graphics_ResetDevice());
    const uint32_t mapped[] = {gl_rs::kZEnable, gl_rs::kFillMode, gl_rs::kShadeMode, gl_rs::kSrcBlend,
                               gl_rs::kCullMode, gl_rs::kFogEnd, gl_rs::kColorWriteEnable, gl_rs::kStencilWriteMask};
    for (uint32_t code : mapped) EXPECT_EQ(Sets(before, code), 1u) << "state " << code;
    for (uint32_t stage = 0; stage < 8; ++stage) {
        EXPECT_GE(GLDevice_Stats(g_Graphics.device.device).samplerStateSets[stage][gl_samp::kAddressV] -
                      before.samplerStateSets[stage][gl_samp::kAddressV], 1u);
    }
    ASSERT_TRUE(Graphics_StartFrame());
}

// Worked for red: mode 0 gives 60 x 0.502 + 200 x 0.498, about 130; mode 1 adds the full 200 for
// about 230; mode 2 scales the 200 by 1 - 60 / 255 for about 183; mode 3 drops the source term and
// leaves about 153.
TEST_F(DeviceStateTest, BlendModesCombineSourceAndDestinationAsTheirFactorsSay) {
    // Destination (R, G, B) = (200, 100, 40); source (60, 180, 250) at alpha 128.
    const double dr = 200, dg = 100, db = 40, sr = 60, sg = 180, sb = 250, a = 128 / 255.0;
    struct Case {
        int mode;
        double r, g, b;
    } cases[] = {
        {0, sr * a + dr * (1 - a), sg * a + dg * (1 - a), sb * a + db * (1 - a)},
        {1, std::min(255.0, sr * a + dr), std::min(255.0, sg * a + dg), std::min(255.0, sb * a + db)},
        {2, sr * a + dr * (1 - sr / 255), sg * a + dg * (1 - sg / 255), sb * a + db * (1 - sb / 255)},
        {3, dr * (1 - sr / 255), dg * (1 - sg / 255), db * (1 - sb / 255)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        Graphics_SetBlendMode(0);
        // An opaque rectangle in normal mode replaces whatever the previous case left, so each
        // mode starts from the same destination.
        Rect(0, 0, 4, 4, 0xFFC86428u);
        Graphics_SetBlendMode(c.mode);
        Rect(0, 0, 4, 4, 0x803CB4FAu);
        uint32_t p = At(ReadBack(), 1, 1);
        // The tolerance of about one step allows for rounding to eight bits.
        EXPECT_NEAR(static_cast<double>((p >> 16) & 0xFF), c.r, 1.01);
        EXPECT_NEAR(static_cast<double>((p >> 8) & 0xFF), c.g, 1.01);
        EXPECT_NEAR(static_cast<double>(p & 0xFF), c.b, 1.01);
    }
    // Engine factor 0 maps to the device's zero factor. The rectangle and flush come first because
    // the check reads the device's own state, not the cache.
    Graphics_SetBlendModeExt(0, 0);
    Rect(0, 0, 1, 1, 0xFFFFFFFFu);
    Graphics_FlushBatch();
    EXPECT_EQ(GLDevice_GetRenderState(g_Graphics.device.device, gl_rs::kSrcBlend), gl_blend::kZero);
    EXPECT_EQ(GLDevice_GetRenderState(g_Graphics.device.device, gl_rs::kDestBlend), gl_blend::kZero);
}

TEST_F(DeviceStateTest, ColourWriteMaskAndAlphaTestDecideWhatReachesThePixels) {
    Graphics_SetBlendModeExt(2, 1);  // one, zero: plain copy
    Rect(0, 0, 8, 8, 0xFF102030u);
    // Green and alpha are switched off, so over FF102030 the colour 80A0B0C0 changes red to A0 and
    // blue to C0 while green stays 20 and alpha FF.
    Graphics_SetColourWriteEnable(true, false, true, false);
    Rect(0, 0, 4, 8, 0x80A0B0C0u);
    Graphics_SetColourWriteEnable(true, true, true, true);
    std::vector<uint32_t> p = ReadBack();
    EXPECT_EQ(At(p, 1, 1), 0xFFA020C0u);
    EXPECT_EQ(At(p, 5, 1), 0xFF102030u);

    // Alpha test "greater" against 128: alpha 128 is dropped, 129 drawn.
    Graphics_SetAlphaTest(1);
    Graphics_SetAlphaTestRef(128);
    Rect(0, 0, 4, 4, 0x80FFFFFFu);
    Rect(4, 0, 8, 4, 0x81FFFFFFu);
    p = ReadBack();
    EXPECT_EQ(At(p, 1, 1), 0xFFA020C0u);
    // The plain copy blend is still active, so the alpha 81 that passed the test is stored as it
    // was drawn.
    EXPECT_EQ(At(p, 5, 1), 0x81FFFFFFu);
    EXPECT_TRUE(Graphics_GetAlphaTest());
    EXPECT_EQ(Graphics_GetAlphaTestRef(), 128);
}

// Mirrors one vertex of the normal layout in memory: nine four-byte fields, 36 bytes. Vertex
// memory is cast to this type, so the order and sizes of the fields must match that layout.
struct StateLitVertex {
    float x, y, z, nx, ny, nz;
    uint32_t colour;
    float u, v;
};

// The lit part expects ambient light to be added as it is, not multiplied by the vertex colour:
// red is 32 + 192 x 0.5 = 128, green 96 and blue 64. The fog part then draws a black quad, so the
// red that is read back comes from the fog alone.
TEST_F(DeviceStateTest, LightingAndFogShadeTheVertexColour) {
    Graphics_SetBlendModeExt(2, 1);
    Graphics_SetLighting(1);
    Graphics_SetAmbientLight(0x202020);
    // Light along +z onto a face whose normal points back at it (cos 60 degrees = 0.5).
    Graphics_SetDirectionalLight(9, 0.0f, std::sqrt(3.0f) / 2, 0.5f, 0xFFFFFF);  // index 9 is light 1
    Graphics_EnableLight(1, 1);
    auto* v = static_cast<StateLitVertex*>(Graphics_AllocVerts(5, nullptr, kLayoutNormal, 4));
    float n[3] = {0, 0, -1};
    const float corners[4][2] = {{0, 0}, {8, 0}, {0, 8}, {8, 8}};
    for (int i = 0; i < 4; ++i) v[i] = {corners[i][0], corners[i][1], 0, n[0], n[1], n[2], 0xFFC08040u, 0, 0};
    uint32_t p = At(ReadBack(), 2, 2);
    // ambient 0x20 / 255 plus colour x 0.5
    EXPECT_NEAR(static_cast<double>((p >> 16) & 0xFF), 32 + 0xC0 * 0.5, 1.01);
    EXPECT_NEAR(static_cast<double>((p >> 8) & 0xFF), 32 + 0x80 * 0.5, 1.01);
    EXPECT_NEAR(static_cast<double>(p & 0xFF), 32 + 0x40 * 0.5, 1.01);
    // Lighting goes off before the fog part, whose vertices carry no normal.
    Graphics_SetLighting(0);

    // Red linear fog from 0 to 16000 in front of the 2-D eye (at z -16000): a black quad at z -8000
    // is 8000 deep, half way, once the range is turned into orthographic depth.
    Graphics_SetFog(1, 0x0000FF, 0, 16000);
    auto* q = static_cast<QuadVertex*>(Graphics_AllocVerts(5, nullptr, kLayoutColour, 4));
    for (int i = 0; i < 4; ++i) q[i] = {corners[i][0], corners[i][1], -8000.0f, 0xFF000000u};
    p = At(ReadBack(), 2, 2);
    // Distances are mapped from the range 1 to 32000 onto 0 to 1. The offset and scale cancel in
    // the ratio, so keep is (16000 - 8000) / 16000 = 0.5 and red comes out near 127.5.
    double depth = (8000.0 - 1.0) / 31999.0, start = (0 - 1.0) / 31999.0, end = (16000 - 1.0) / 31999.0;
    double keep = (end - depth) / (end - start);
    EXPECT_NEAR(static_cast<double>((p >> 16) & 0xFF), 255 * (1 - keep), 1.5);
    EXPECT_EQ(p & 0xFF, 0u);
    Graphics_SetFog(0, 0, 0, 0);
}

TEST_F(DeviceStateTest, ClearsStayInsideTheViewportInBothClearModes) {
    for (bool manual : {false, true}) {
        SCOPED_TRACE(manual ? "manual clears" : "device clears");
        g_Graphics.device.manualClears = manual;
        Graphics_SetViewport(0, 0, kW, kH);
        // Clears the whole target first, so green left from the previous mode cannot enter the
        // mask below.
        Graphics_Clear(0, 1.0f, 0, 1);
        Graphics_SetViewport(5, 6, 20, 10);
        // Additive blending sets destination blend to 2, which differs from the default 6, so a
        // clear that left its own or default states behind would be noticed.
        Graphics_SetBlendMode(1);
        float before[16];
        Graphics_GetMatrix(kMatrixProjection, before);
        Graphics_Clear(0x00FF00, 1.0f, 0, 1);  // green, engine order
        std::vector<uint32_t> p = ReadBack();
        // The viewport is given as position and size, the mask as edges: 5 + 20 = 25 and 6 + 10 =
        // 16.
        EXPECT_EQ(Mask(p, 0x0000FF00u), RectMask(5, 6, 25, 16));
        // The manual clear puts states and matrices back as they were.
        EXPECT_EQ(RenderState_Get(rs_id::kDestBlend), 2);
        float after[16];
        Graphics_GetMatrix(kMatrixProjection, after);
        EXPECT_EQ(memcmp(before, after, sizeof(before)), 0);
        // Depth only: no colour written.
        Graphics_Clear(0xFF0000, 1.0f, 0, 2);
        EXPECT_EQ(Mask(ReadBack(), 0x0000FF00u), RectMask(5, 6, 25, 16));
        Graphics_SetBlendMode(0);
    }
}

TEST_F(DeviceStateTest, PixelTransfersClipAndSwapAsTheEngineExpects) {
    GLTexture* texture = GLDevice_CreateTexture(g_Graphics.device.device, 128, 128, true);
    GLTexture* other = GLDevice_CreateTexture(g_Graphics.device.device, 64, 64, true);
    std::vector<uint32_t> fill(128 * 128, 0xFF336699u);
    ASSERT_TRUE(Graphics_WriteTexturePixels(reinterpret_cast<uint8_t*>(fill.data()), texture, 0, 0, 128, 128));
    // The block starts at 50 in a texture 128 wide, so 128 - 50 = 78 columns and rows hold texture
    // pixels, indices 0 to 77. The rest of the 100 by 100 block is zero. The caller owns the block
    // and frees it through MemoryManager.
    uint8_t* block = Graphics_ReadTexturePixels(texture, 50, 50, 100, 100);
    ASSERT_NE(block, nullptr);
    auto pixel = [&](int x, int y) {
        uint32_t value;
        memcpy(&value, block + (y * 100 + x) * 4, 4);
        return value;
    };
    EXPECT_EQ(pixel(77, 77), 0xFF336699u);
    EXPECT_EQ(pixel(78, 10), 0u);
    EXPECT_EQ(pixel(10, 78), 0u);
    MemoryManager::Free(block);

    // A source 10 pixels left of the texture edge copies to dx + 10, 10 pixels narrower.
    ASSERT_TRUE(Graphics_CopySurfaceRect(other, 0, 0, texture, -10, 0, 30, 5));
    // Pixel 9 lies in the part the copy skipped and still reads 0; pixel 10 is the first one
    // copied.
    block = Graphics_ReadTexturePixels(other, 0, 0, 30, 1);
    uint32_t first, inside;
    memcpy(&first, block + 9 * 4, 4);
    memcpy(&inside, block + 10 * 4, 4);
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(inside, 0xFF336699u);
    MemoryManager::Free(block);
    // A start beyond the right edge leaves nothing to read, and the answer is null instead of a
    // zeroed block.
    EXPECT_EQ(Graphics_ReadTexturePixels(texture, 130, 0, 4, 4), nullptr);

    Rect(3, 4, 4, 5, 0xFF112233u);
    // Drawing takes red in the high colour byte and ReadPixel returns it in the low one, so 112233
    // comes back as 332211. A position just past the target's width reads as 0.
    EXPECT_EQ(Graphics_ReadPixel(3, 4), 0xFF332211u);
    EXPECT_EQ(Graphics_ReadPixel(kW, 0), 0u);
    GLTexture_Release(texture);
    GLTexture_Release(other);
}

}  // namespace

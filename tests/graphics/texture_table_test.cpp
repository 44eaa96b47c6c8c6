// Platform textures and the texture table on a real device: sizes, "RAW " blocks, ids, binding and
// the render-target stack.
#include <cstring>
#include <vector>

#include "draw_fixture.h"
#include "graphics/graphics_state.h"

namespace {

using TextureTable = DrawTest;

// Builds a 16-byte header, the tag and three little-endian words, followed by the pixels. The
// pixel count is not checked against the size, which lets the damage test below make blocks that
// contradict themselves.
std::vector<uint8_t> Raw(int32_t w, int32_t h, int32_t kind, std::vector<uint8_t> pixels) {
    std::vector<uint8_t> block = {'R', 'A', 'W', ' '};
    for (int32_t v : {w, h, kind})
        for (int i = 0; i < 4; ++i) block.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
    block.insert(block.end(), pixels.begin(), pixels.end());
    return block;
}

// Reads back the whole device texture, including padding around the image, so its size can exceed
// that of the picture it was made from.
Picture DeviceTexture(int32_t id) {
    GRTexture* t = Texture_GetHandle(id);
    // For a texture made on demand this call counts as a use: it creates the device texture if
    // there is none.
    GLTexture* device = GRTexture_DeviceTexture(t);
    Picture p(GRTexture_Width(t), GRTexture_Height(t));
    EXPECT_TRUE(GLDevice_ReadPixels(g_Graphics.device.device, device, 0, 0, p.width, p.height, p.pixels.data()));
    return p;
}

}  // namespace

TEST_F(TextureTable, WhiteTextureIsIdZeroAndIdsAreReusedLowestFirst) {
    ASSERT_TRUE(Texture_Exists(0)) << "device start-up makes the white texture first";
    EXPECT_EQ(GRTexture_DeviceTexture(Texture_GetHandle(0)), g_Graphics.device.whiteTexture);
    Picture one(1, 1, 0xFF102030);
    // Declarators are initialised from left to right, so the three textures are created in the
    // order a, b, c.
    int32_t a = MakeTexture(one), b = MakeTexture(one), c = MakeTexture(one);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    EXPECT_EQ(c, 3);
    Texture_Free(b);
    Texture_Free(b);  // twice: nothing
    EXPECT_FALSE(Texture_Exists(b));
    // Id 2 is the lowest free one, so it is taken again rather than 4.
    EXPECT_EQ(MakeTexture(one), b);
    EXPECT_FALSE(Texture_Exists(-1));
    // The count is one past the last id in the table, so it names no texture itself.
    EXPECT_FALSE(Texture_Exists(Texture_Count()));
    EXPECT_EQ(Texture_GetHandle(Texture_Count()), nullptr);
    EXPECT_EQ(Texture_GetWidthUV(-1), 1.0f);
}

// Each side is rounded by itself: 100 becomes 128 and 50 becomes 64. The entry keeps the image's
// size, while the texel size follows the texture's.
TEST_F(TextureTable, PixelImagesRoundToPowersOfTwoWithTheImageInTheCorner) {
    Picture image = Gradient(100, 50);
    int32_t id = MakeTexture(image);
    TextureEntry* e = Texture_GetEntry(id);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->width, 100);
    EXPECT_EQ(e->height, 50);
    EXPECT_EQ(e->texelWidth, 1.0f / 128);
    EXPECT_EQ(e->texelHeight, 1.0f / 64);
    // 100 / 128 and 50 / 64 are both 0.78125, which a float holds exactly, so plain equality is
    // enough.
    EXPECT_EQ(Texture_GetWidthUV(id), 0.78125f);
    EXPECT_EQ(Texture_GetHeightUV(id), 0.78125f);
    // Outside the image the texture must be transparent black, not leftover memory.
    Picture expected(128, 64, 0);
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 100; ++x) expected.at(x, y) = image.at(x, y);
    EXPECT_EQ(Diff(expected, DeviceTexture(id)), "");
}

TEST_F(TextureTable, SizesRoundUpAndStopAtTheCap) {
    struct Case {
        // 65 goes to the next power, 128, while 64 stays. 9000 would need 16384 and stops at 8192.
        int32_t n, rounded;
    } cases[] = {{1, 1}, {2, 2}, {3, 4}, {64, 64}, {65, 128}, {9000, 8192}};
    for (const Case& c : cases) EXPECT_EQ(Texture_RoundSize(c.n), c.rounded) << c.n;
    // Zero must not be taken as a limit of zero pixels; the fixed cap of 8192 applies instead.
    g_Graphics.device.caps.maxTextureWidth = 0;  // a device that reports no maximum
    EXPECT_EQ(Graphics_GetMaxTextureSize(), 8192);
    EXPECT_EQ(Texture_RoundSize(9000), 8192);
}

TEST_F(TextureTable, OnDemandTexturesKeepTheirSizeAndAreMadeAtFirstUse) {
    // Set before the texture is made, since it decides whether the size is rounded: 100 x 50 stays
    // as it is, and the image fills the full 0 to 1 range.
    g_Graphics.textureDevice.onDemand = true;
    Picture image = Gradient(100, 50);
    int32_t id = MakeTexture(image);
    GRTexture* t = Texture_GetHandle(id);
    EXPECT_EQ(GRTexture_Width(t), 100);
    EXPECT_EQ(GRTexture_Height(t), 50);
    EXPECT_EQ(Texture_GetWidthUV(id), 1.0f);
    EXPECT_EQ(Diff(image, DeviceTexture(id)), "");
    // Flushing drops the device texture; the next use makes it again from the kept pixels.
    Texture_FlushAll();
    // Only the device texture goes; the handle and its id stay valid across the flush.
    EXPECT_EQ(t->device, nullptr);
    EXPECT_EQ(Diff(image, DeviceTexture(id)), "");
}

TEST_F(TextureTable, RawBlocksConvertInPlaceOnce) {
    // Kind 0: bytes R, G, B, A become B, G, R, A.
    std::vector<uint8_t> block = Raw(2, 1, 0, {10, 20, 30, 40, 1, 2, 3, 255});
    // The call rewrites the caller's own buffer, which is why the block is looked at again
    // afterwards.
    int32_t id = Texture_CreateFromPixels(2, 1, block.data(), static_cast<int32_t>(block.size()));
    ASSERT_TRUE(Texture_GetHandle(id));
    // The pixels start after the 16-byte header. Red and blue change places and alpha stays: 10,
    // 20, 30, 40 becomes 30, 20, 10, 40.
    EXPECT_EQ(std::vector<uint8_t>(block.begin() + 16, block.end()), (std::vector<uint8_t>{30, 20, 10, 40, 3, 2, 1, 255}));
    Picture p = DeviceTexture(id);
    EXPECT_EQ(p.width, 2) << "made at the block's own size";
    // Alpha 40 is 0x28, and red, green and blue 10, 20, 30 are 0x0A, 0x14, 0x1E.
    EXPECT_EQ(p.at(0, 0), 0x280A141Eu);
    EXPECT_EQ(p.at(1, 0), 0xFF010203u);

    // Kind 1: nibbles reversed into A4R4G4B4 (0x1234 -> 0x4321), drawn widened to 8 bits.
    std::vector<uint8_t> sixteen = Raw(1, 1, 1, {0x34, 0x12});
    int32_t id16 = Texture_CreateFromFileData(sixteen.data(), static_cast<int32_t>(sixteen.size()));
    // The word 0x4321 is stored low byte first, so 0x21 comes before 0x43.
    EXPECT_EQ(sixteen[16], 0x21);
    EXPECT_EQ(sixteen[17], 0x43);
    // Each four-bit value is doubled into a byte: alpha 4 gives 0x44, red 3 gives 0x33, green 2
    // gives 0x22 and blue 1 gives 0x11.
    EXPECT_EQ(DeviceTexture(id16).at(0, 0), 0x44332211u);
}

TEST_F(TextureTable, DamagedRawBlocksMakeNoTexture) {
    // Each block breaks one rule. The short one needs 2 x 2 x 4 = 16 bytes and has 4. In the last,
    // 0x10000 x 0x10000 is 2^32, which wraps to 0 in 32 bits and would make the size look
    // harmless.
    struct Case {
        const char* what;
        std::vector<uint8_t> block;
    } cases[] = {
        {"unknown kind", Raw(1, 1, 2, {1, 2, 3, 4})},
        {"pixels cut short", Raw(2, 2, 0, {1, 2, 3, 4})},
        {"negative size", Raw(-1, 1, 0, {1, 2, 3, 4})},
        {"size past every limit", Raw(0x10000, 0x10000, 0, {1, 2, 3, 4})},
    };
    for (Case& c : cases) {
        // Conversion works in place, so a copy is needed to show that a refused block was not
        // partly converted.
        std::vector<uint8_t> before = c.block;
        STextureLoadInfo info;
        EXPECT_EQ(GRTexture_CreateFromData(c.block.data(), static_cast<int32_t>(c.block.size()), &info, 6), nullptr)
            << c.what;
        EXPECT_EQ(c.block, before) << c.what << ": the block is left as it was";
    }
}

TEST_F(TextureTable, AlphaMapsBecomeWhiteWithTheirAlpha) {
    // Rows run from the top, so 128 is the first pixel of the second row. 64 and 128 appear as
    // alpha 0x40 and 0x80.
    const uint8_t map[4] = {0, 64, 128, 255};
    int32_t id = Texture_CreateFromAlphaMap(2, 2, map);
    ASSERT_GE(id, 0);
    Picture p = DeviceTexture(id);
    EXPECT_EQ(p.at(0, 0), 0x00FFFFFFu);
    EXPECT_EQ(p.at(1, 0), 0x40FFFFFFu);
    EXPECT_EQ(p.at(0, 1), 0x80FFFFFFu);
    EXPECT_EQ(p.at(1, 1), 0xFFFFFFFFu);
    EXPECT_EQ(Texture_CreateFromAlphaMap(0, 2, map), -1);
}

TEST_F(TextureTable, BindCountsChangesAndTakesStagesUpToEight) {
    int32_t a = MakeTexture(Picture(1, 1, 0xFFFFFFFF)), b = MakeTexture(Picture(1, 1, 0xFF000000));
    GRTexture *ta = Texture_GetHandle(a), *tb = Texture_GetHandle(b);
    // Reset after the textures are made, so that only the binds below are counted.
    g_Graphics.textureDevice.swapCount = 0;
    GRTexture_Bind(0, ta);
    GRTexture_Bind(1, ta);
    EXPECT_EQ(g_Graphics.textureDevice.swapCount, 1) << "the same texture on two stages is one change";
    // Three binds, each of another texture than the one before, take the count from 1 to 4.
    GRTexture_Bind(0, tb);
    GRTexture_Bind(0, ta);
    GRTexture_Bind(0, tb);
    EXPECT_EQ(g_Graphics.textureDevice.swapCount, 4);
    GRTexture_Bind(9, ta);
    EXPECT_EQ(g_Graphics.textureDevice.swapCount, 4) << "stage 9 is refused";
    // The last texture bound was tb, so ta counts as a change here; the refused bind to stage 9
    // left no trace.
    GRTexture_Bind(8, ta);
    EXPECT_EQ(g_Graphics.textureDevice.swapCount, 5) << "stage 8 is accepted";
}

// The frame statistics count every texture the batch binds to draw, as for any other bind.
TEST_F(TextureTable, BatchFlushesCountTheTexturesTheyBind) {
    int32_t a = MakeTexture(Picture(2, 2, 0xFFFFFFFF)), b = MakeTexture(Picture(2, 2, 0xFF000000));
    // Sends whatever is still queued and then forgets the last texture, so that the first case
    // starts from a known state.
    Graphics_FlushBatch();
    g_Graphics.textureDevice.lastBound = nullptr;
    g_Graphics.textureDevice.swapCount = 0;
    struct Case {
        std::vector<int32_t> draws;
        int32_t changes;
    };
    // The order of the cases matters, as each starts from the last texture of the one before. The
    // third begins after b, so its first a is a change too.
    const Case cases[] = {
        {{a, a}, 1},        // one batch
        {{b, b, b}, 1},     // one batch, one change from the texture before
        {{a, b, a, b}, 4},  // alternating: every batch binds another texture
    };
    for (const Case& c : cases) {
        int32_t before = g_Graphics.textureDevice.swapCount;
        for (int32_t id : c.draws) ASSERT_TRUE(Texture_DrawQuad(id, 0, 0));
        // Draws are gathered into batches, so the last batch must be sent before its bind can be
        // counted.
        Graphics_FlushBatch();
        EXPECT_EQ(g_Graphics.textureDevice.swapCount - before, c.changes) << c.draws.size() << " draws";
    }
}

TEST_F(TextureTable, RenderTargetStackHoldsEightSetsAndRestoresThemInReverse) {
    std::vector<GRTexture*> targets;
    for (int i = 0; i < 9; ++i) targets.push_back(Texture_GetHandle(Texture_CreateRenderTarget(4 + i, 4, true)));
    // Each push saves the targets in force before the set that follows, so level 0 holds the back
    // buffer and level i holds target i - 1.
    for (int i = 0; i < 8; ++i) {
        ASSERT_TRUE(RenderTarget_Push()) << i;
        ASSERT_TRUE(RenderTarget_Set(0, targets[static_cast<size_t>(i)]));
    }
    EXPECT_FALSE(RenderTarget_Push()) << "a ninth push";
    EXPECT_EQ(RenderTarget_Depth(), 8);
    // Each pop uncovers the target set one level earlier, and the eighth one returns to the back
    // buffer.
    for (int i = 7; i >= 0; --i) {
        EXPECT_EQ(RenderTarget_Bound(0), targets[static_cast<size_t>(i)]);
        ASSERT_TRUE(RenderTarget_Pop());
    }
    EXPECT_EQ(RenderTarget_Bound(0), nullptr);
    EXPECT_EQ(GLDevice_GetRenderTarget(g_Graphics.device.device, 0), nullptr) << "back on the back buffer";
    EXPECT_FALSE(RenderTarget_Pop()) << "empty stack";
}

TEST_F(TextureTable, FreeingABoundTargetForgetsItEverywhere) {
    int32_t id = Texture_CreateRenderTarget(8, 8, true);
    GRTexture* t = Texture_GetHandle(id);
    ASSERT_TRUE(RenderTarget_Push());
    ASSERT_TRUE(RenderTarget_Set(0, t));
    ASSERT_TRUE(RenderTarget_Push());  // the saved set names the texture as a target
    // The texture is now both the current target and part of the saved set. Both must let go of
    // it, or the next pop would bind a freed texture.
    Texture_Free(id);
    EXPECT_EQ(RenderTarget_Bound(0), nullptr);
    // Both pushes stay on the stack after the free, so two pops still succeed and end on the back
    // buffer.
    EXPECT_TRUE(RenderTarget_Pop());
    EXPECT_TRUE(RenderTarget_Pop());
    EXPECT_EQ(GLDevice_GetRenderTarget(g_Graphics.device.device, 0), nullptr);
}

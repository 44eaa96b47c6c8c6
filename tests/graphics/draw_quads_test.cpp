// Textures and texture-page entries drawn plain, scaled, rotated, coloured, in part, stretched and
// tiled, compared pixel for pixel with pictures computed from the page's own pixels.
#include <cmath>
#include <functional>

#include "draw_fixture.h"
#include "graphics/graphics_state.h"

namespace {

constexpr float kQuarterTurn = 1.5707963267948966f;

class DrawQuads : public DrawTest {
protected:
    void SetUp() override {
        DrawTest::SetUp();
        page = Gradient(16, 16);
        pageId = MakeTexture(page);
        // The frame: a 12 x 10 image whose visible 8 x 6 part sits at (1, 2), cut from (2, 3) of the page.
        entry = {2, 3, 8, 6, 1, 2, 8, 6, 12, 10, static_cast<int16_t>(pageId)};
    }
    // Expected picture: each pixel of the rectangle from the mapping of its position to a page texel.
    void Expect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const std::function<uint32_t(int32_t, int32_t)>& texel) {
        for (int32_t y = std::max(y1, 0); y < std::min(y2, int32_t{kH}); ++y)
            for (int32_t x = std::max(x1, 0); x < std::min(x2, int32_t{kW}); ++x) expected.at(x, y) = texel(x, y);
    }
    void Check(const char* what) { EXPECT_EQ(Diff(expected, ReadBack()), "") << what; }

    Picture page;
    int32_t pageId = -1;
    TPageEntry entry;
    Picture expected{kW, kH, 0};
};

}  // namespace

TEST_F(DrawQuads, PageEntryPlainLandsAtItsCropOffset) {
    ASSERT_TRUE(TPageEntry_Draw(&entry, 20, 30));
    Expect(21, 32, 29, 38, [&](int x, int y) { return page.at(2 + x - 21, 3 + y - 32); });
    Check("plain");
}

TEST_F(DrawQuads, PageEntryScaledAndStretched) {
    ASSERT_TRUE(TPageEntry_DrawExt(&entry, 0, 0, 10, 10, 2, 3, 0, 0xFFFFFF, 1));
    Expect(12, 16, 28, 34, [&](int x, int y) { return page.at(2 + (x - 12) / 2, 3 + (y - 16) / 3); });
    // A stretched frame is the scale that makes the full frame the asked size: 12 x 10 to 36 x 20.
    ASSERT_TRUE(TPageEntry_DrawExt(&entry, 0, 0, 60, 60, 36.0f / 12, 20.0f / 10, 0, 0xFFFFFF, 1));
    Expect(63, 64, 87, 76, [&](int x, int y) { return page.at(2 + (x - 63) / 3, 3 + (y - 64) / 2); });
    Check("scaled and stretched");
}

TEST_F(DrawQuads, PageEntryRotatedAQuarterTurnCounterClockwise) {
    ASSERT_TRUE(TPageEntry_DrawExt(&entry, 0, 0, 40, 40, 1, 1, kQuarterTurn, 0xFFFFFF, 1));
    // Offset (dx, dy) goes to (40 + dy, 40 - dx): the frame's x runs up the screen, its y to the right.
    Expect(42, 31, 48, 39, [&](int x, int y) { return page.at(2 + (40 - y - 2), 3 + (x - 40 - 2)); });
    Check("rotated");
}

TEST_F(DrawQuads, TinyAnglesDrawAxisAligned) {
    // 0.0005 is below every drawer's threshold; 0.005 turns the ext drawer but not the general one.
    struct Case {
        const char* what;
        std::function<void()> draw;
        bool aligned;
    } cases[] = {
        {"ext 0.0005", [&] { TPageEntry_DrawExt(&entry, 0, 0, 20, 30, 1, 1, 0.0005f, 0xFFFFFF, 1); }, true},
        {"ext 0.005", [&] { TPageEntry_DrawExt(&entry, 0, 0, 20, 30, 1, 1, 0.005f, 0xFFFFFF, 1); }, false},
        {"general 0.005",
         [&] { TPageEntry_DrawGeneral(&entry, 1, 2, 8, 6, 21, 32, 1, 1, 0.005f, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 1); },
         true},
    };
    for (const Case& c : cases) {
        c.draw();
        std::vector<TexVertex> v = OpenVertices<TexVertex>();
        ASSERT_EQ(v.size(), 6u) << c.what;
        bool aligned = v[0].y == v[1].y && v[0].x == v[4].x;
        EXPECT_EQ(aligned, c.aligned) << c.what;
        if (c.aligned) {
            EXPECT_EQ(v[0].x, 21.0f) << c.what;
            EXPECT_EQ(v[0].y, 32.0f) << c.what;
        }
        Graphics_FlushBatch();
    }
}

TEST_F(DrawQuads, ColourAndAlphaMultiplyTheTexels) {
    // Red only (red sits in the colour value's low byte): green and blue of every texel go to zero.
    ASSERT_TRUE(TPageEntry_DrawExt(&entry, 0, 0, 20, 30, 1, 1, 0, 0x0000FF, 1));
    Expect(21, 32, 29, 38, [&](int x, int y) { return page.at(2 + x - 21, 3 + y - 32) & 0xFFFF0000u; });
    // Alpha 0 draws nothing over what is there.
    ASSERT_TRUE(TPageEntry_DrawExt(&entry, 0, 0, 60, 30, 1, 1, 0, 0xFFFFFF, 0));
    Check("coloured");
}

TEST_F(DrawQuads, PartsAreClippedToTheCropAndMoveByWholePixels) {
    // Inside the crop: (3, 4) of the frame is (2, 2) of the cut rectangle, that is (4, 5) of the page.
    ASSERT_TRUE(TPageEntry_DrawPartExt(&entry, 3, 4, 5, 3, 10, 10, 1, 1, 0, 0xFFFFFF, 1));
    Expect(10, 10, 15, 13, [&](int x, int y) { return page.at(4 + x - 10, 5 + y - 10); });
    // From the frame's corner: the transparent border is skipped and the position moves with it.
    ASSERT_TRUE(TPageEntry_DrawPartExt(&entry, 0, 0, 6, 5, 40, 40, 1, 1, 0, 0xFFFFFF, 1));
    Expect(41, 42, 46, 45, [&](int x, int y) { return page.at(2 + x - 41, 3 + y - 42); });
    Check("parts");

    TPageEntry cropped = {0, 0, 12, 12, 4, 4, 12, 12, 16, 16, static_cast<int16_t>(pageId)};
    ASSERT_TRUE(TPageEntry_DrawPartExt(&cropped, 0, 0, 16, 16, 10, 10, 1, 1, 0, 0xFFFFFF, 1));
    std::vector<TexVertex> v = OpenVertices<TexVertex>();
    ASSERT_EQ(v.size(), 6u);
    // Order TL, TR, BL, TR, BR, BL: the quad (14, 14)-(26, 26).
    EXPECT_EQ(v[0].x, 14.0f);
    EXPECT_EQ(v[0].y, 14.0f);
    EXPECT_EQ(v[4].x, 26.0f);
    EXPECT_EQ(v[4].y, 26.0f);
}

TEST_F(DrawQuads, WholeTexturesPlainStretchedAndInPart) {
    Picture small = Gradient(8, 4);
    int32_t id = MakeTexture(small);
    ASSERT_TRUE(Texture_DrawQuad(id, 5, 5));
    Expect(5, 5, 13, 9, [&](int x, int y) { return small.at(x - 5, y - 5); });
    ASSERT_TRUE(Texture_DrawExt(id, 0, 0, 20, 5, 3, 2, 0, 0xFFFFFF, 1));
    Expect(20, 5, 44, 13, [&](int x, int y) { return small.at((x - 20) / 3, (y - 5) / 2); });
    ASSERT_TRUE(Texture_DrawPartExt(id, 2, 1, 4, 2, 50, 5, 1, 1, 0, 0xFFFFFF, 1));
    Expect(50, 5, 54, 7, [&](int x, int y) { return small.at(2 + x - 50, 1 + y - 5); });
    // Origin and a half turn: the image turns about (x, y) with its origin there.
    ASSERT_TRUE(Texture_DrawExt(id, 8, 4, 80, 40, 1, 1, 2 * kQuarterTurn, 0xFFFFFF, 1));
    Expect(80, 40, 88, 44, [&](int x, int y) { return small.at(7 - (x - 80), 3 - (y - 40)); });
    Check("textures");
    EXPECT_FALSE(Texture_DrawQuad(Texture_Count() + 3, 0, 0));
}

TEST_F(DrawQuads, PageEntryTiledAcrossTheView) {
    g_Graphics.viewBounds.viewLeft = 0;
    g_Graphics.viewBounds.viewTop = 0;
    g_Graphics.viewBounds.viewRight = kW;
    g_Graphics.viewBounds.viewBottom = kH;
    ASSERT_TRUE(TPageEntry_DrawTiled(&entry, 0, 0, 5, 50, 1, 1, true, false, 0xFFFFFF, 1));
    // Steps of the full width (12) from fmod(5, 12) - 12 = -7; each tile's cut part at its crop offset.
    for (int tile = -7; tile < kW; tile += 12)
        Expect(tile + 1, 52, tile + 9, 58, [&](int x, int y) { return page.at(2 + x - tile - 1, 3 + y - 52); });
    Check("tiled");
    EXPECT_FALSE(TPageEntry_DrawTiled(&entry, 0, 0, 5, 50, 0.00001f, 1, true, false, 0xFFFFFF, 1));
}

TEST_F(DrawQuads, WideTilingsSplitRowsIntoBatchSizedPieces) {
    // 20000 tiles across one row: more vertices than one allocation may take.
    g_Graphics.viewBounds.viewLeft = 0;
    g_Graphics.viewBounds.viewRight = 20000 * 2;
    g_Graphics.viewBounds.viewTop = 0;
    g_Graphics.viewBounds.viewBottom = 1;
    TPageEntry tiny = {0, 0, 1, 1, 0, 0, 1, 1, 2, 1, static_cast<int16_t>(pageId)};
    uint64_t before = GLDevice_Stats(g_Graphics.device.device).drawCalls;
    ASSERT_TRUE(TPageEntry_DrawTiled(&tiny, 0, 0, 0, 0, 1, 1, true, false, 0xFFFFFF, 1));
    Graphics_FlushBatch();
    EXPECT_GE(GLDevice_Stats(g_Graphics.device.device).drawCalls - before, 2u);
    Picture got = ReadBack();
    for (int x = 0; x < kW; ++x) EXPECT_EQ(got.at(x, 0), x % 2 == 0 ? page.at(0, 0) : 0u) << x;
}

TEST_F(DrawQuads, TextureTiledStartsAtTheFirstStepBeforeTheRegion) {
    Picture strip = Gradient(32, 4);
    int32_t id = MakeTexture(strip);
    struct Case {
        float x;
        std::vector<int> starts;
    } cases[] = {{40, {-24, 8, 40, 72}}, {-5, {-5, 27, 59, 91}}};
    for (const Case& c : cases) {
        Graphics_FlushBatch();
        Draw_Clear(0);
        expected = Picture(kW, kH, 0);
        ASSERT_TRUE(Texture_DrawTiled(id, 0, 0, c.x, 10, 1, 1, true, false, 0, 0, 100, 100, 0xFFFFFF, 1));
        for (int s : c.starts) Expect(s, 10, s + 32, 14, [&](int x, int y) { return strip.at(x - s, y - 10); });
        Check(std::to_string(c.x).c_str());
    }
}

TEST_F(DrawQuads, ZeroTargetSizesBecomeOne) {
    TPageEntry e = {0, 0, 1, 1, 0, 0, 0, 0, 1, 1, static_cast<int16_t>(pageId)};
    ASSERT_TRUE(TPageEntry_Draw(&e, 3, 4));
    EXPECT_EQ(e.targetWidth, 1);
    EXPECT_EQ(e.targetHeight, 1);
    TextureEntry* t = Texture_GetEntry(MakeTexture(Picture(1, 1, 0xFFFFFFFF)));
    t->width = t->height = 0;
    ASSERT_TRUE(Texture_DrawExt(static_cast<int32_t>(t - t) + Texture_Count() - 1, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1));
    EXPECT_EQ(t->width, 8);
    EXPECT_EQ(t->texelWidth, 0.125f);
    TPageEntry orphan = entry;
    orphan.texture = 999;
    EXPECT_FALSE(TPageEntry_Draw(&orphan, 0, 0));
    EXPECT_FALSE(TPageEntry_Draw(nullptr, 0, 0));
}

TEST_F(DrawQuads, CornerIdsMarkEachCorner) {
    g_Graphics.drawCornerIds = true;
    ASSERT_TRUE(TPageEntry_Draw(&entry, 0, 0));
    std::vector<TexVertex> v = OpenVertices<TexVertex>();
    ASSERT_EQ(v.size(), 6u);
    EXPECT_EQ(v[0].colour, 0xFFFEFFFEu);  // TL
    EXPECT_EQ(v[1].colour, 0xFFFEFFFFu);  // TR
    EXPECT_EQ(v[2].colour, 0xFFFFFFFEu);  // BR
    EXPECT_EQ(v[4].colour, 0xFFFFFFFFu);  // BL
}

TEST_F(DrawQuads, PageHandlesSurviveARealAndRefuseStrangers) {
    std::vector<uint8_t> file(64, 0);
    // One entry at offset 8.
    const uint8_t body[8] = {1, 0, 0, 0, 8, 0, 0, 0};
    char error[128];
    ASSERT_TRUE(TPage_Load(file.data(), file.size(), body, sizeof body, error, sizeof error));
    int32_t handle = TextureHandle_FromPageEntry(TPage_Get(0));
    double real = handle;  // how scripts keep it
    EXPECT_EQ(TextureHandle_PageEntry(static_cast<int64_t>(real)), TPage_Get(0));
    EXPECT_GT(handle, 16384);
    for (int64_t stranger : {int64_t{-1}, int64_t{0}, int64_t{5000}, int64_t{handle} + 1, int64_t{0x7FFFFFFF}})
        EXPECT_EQ(TextureHandle_PageEntry(stranger), nullptr) << stranger;
}

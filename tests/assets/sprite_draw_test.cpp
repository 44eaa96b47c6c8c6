// Sprites drawn on a real device, read back and compared with what the sprite's own pixels say each
// placement shows: scale, mirror, rotation, tint, alpha, frame choice, parts, stretching, tiling,
// four-corner mapping, culling and failed frames.
#include <functional>

#include "graphics/draw_colour.h"
#include "graphics/surface.h"
#include "sprite_draw_fixture.h"
#include "support/capture_console.h"

namespace {

constexpr int32_t kDrawFrameW = 8, kDrawFrameH = 6, kFrames = 3, kXo = 2, kYo = 3;

class SpriteDraw : public SpriteDrawTest {
protected:
    void SetUp() override {
        SpriteDrawTest::SetUp();
        if (HasFatalFailure()) return;
        strip = Gradient(kDrawFrameW * kFrames, kDrawFrameH);
        index = AddSprite(strip, kFrames, kXo, kYo);
        sprite = Sprite_Get(index);
        ASSERT_NE(sprite, nullptr);
        ASSERT_EQ(sprite->frameCount, kFrames);
    }
    uint32_t Texel(int32_t frame, int32_t u, int32_t v) const { return strip.at(frame * kDrawFrameW + u, v) & 0xFFFFFF; }
    // Pixels of the rectangle from the texel mapping; the rest of the picture is background.
    Expectation Rect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const std::function<uint32_t(int, int)>& texel) {
        Expectation e;
        for (int32_t y = std::max(y1, 0); y < std::min(y2, int32_t{kH}); ++y)
            for (int32_t x = std::max(x1, 0); x < std::min(x2, int32_t{kW}); ++x) e.picture.at(x, y) = texel(x, y);
        return e;
    }

    Picture strip;
    int32_t index = -1;
    CSprite* sprite = nullptr;
};

struct PlacementCase {
    const char* what;
    int32_t frame, shownFrame;
    float x, y, xscale, yscale, angle;
    uint32_t colour;
    float alpha;
    int32_t tolerance;
};

const PlacementCase kPlacements[] = {
    {"plain", 0, 0, 20, 30, 1, 1, 0, 0xFFFFFF, 1, 0},
    {"frame -1 is the last", -1, 2, 20, 30, 1, 1, 0, 0xFFFFFF, 1, 0},
    {"frame 4 wraps to 1", 4, 1, 20, 30, 1, 1, 0, 0xFFFFFF, 1, 0},
    {"scaled 2 x 3", 1, 1, 40, 50, 2, 3, 0, 0xFFFFFF, 1, 0},
    {"mirrored", 0, 0, 60, 60, -1, 1, 0, 0xFFFFFF, 1, 0},
    {"flipped and scaled", 2, 2, 60, 60, 2, -2, 0, 0xFFFFFF, 1, 0},
    {"quarter turn", 2, 2, 64, 64, 1, 1, 90, 0xFFFFFF, 1, 0},
    {"half turn", 0, 0, 64, 64, 1, 1, 180, 0xFFFFFF, 1, 0},
    {"30 degrees scaled", 1, 1, 64, 64, 3, 2, 30, 0xFFFFFF, 1, 0},
    {"red only", 0, 0, 30, 30, 3, 2, 0, 0x0000FF, 1, 1},
    {"tinted and half faded", 1, 1, 30, 30, 2, 2, 0, 0x80FF40, 0.5f, 3},
};

}  // namespace

TEST_F(SpriteDraw, DrawPlacesTheFrameAsItsPixelsSay) {
    for (const PlacementCase& c : kPlacements) {
        ClearTarget();
        sprite->Draw(c.frame, c.x, c.y, c.xscale, c.yscale, c.angle, c.colour, c.alpha);
        Expectation e = Place(strip, kDrawFrameW, c.shownFrame, kXo, kYo, c.x, c.y, c.xscale, c.yscale, c.angle, c.colour,
                              c.alpha);
        EXPECT_EQ(Compare(e, ReadBack(), c.tolerance), "") << c.what;
    }
}

TEST_F(SpriteDraw, DrawSimpleIsUnscaledWhiteWithTheDrawAlpha) {
    sprite->DrawSimple(1, 20, 30);
    EXPECT_EQ(Compare(Place(strip, kDrawFrameW, 1, kXo, kYo, 20, 30, 1, 1, 0), ReadBack(), 0), "");
    ClearTarget();
    Draw_SetAlpha(0.25);
    sprite->DrawSimple(-2, 20, 30);
    EXPECT_EQ(Compare(Place(strip, kDrawFrameW, 1, kXo, kYo, 20, 30, 1, 1, 0, 0xFFFFFF, 0.25), ReadBack(), 3), "");
}

TEST_F(SpriteDraw, PartsStretchingAndFourCorners) {
    // A 5 x 3 part from (2, 1) of frame 1, scaled by 2, at (10, 10): the origin is not applied.
    sprite->DrawPart(1, 2, 1, 5, 3, 10, 10, 2, 2, 0xFFFFFF, 1);
    // Stretched to 16 x 18: scales 2 and 3 from the frame's corner.
    sprite->DrawStretched(2, 40, 10, 16, 18, 0xFFFFFF, 1);
    // Four corners on an axis-aligned 16 x 12 rectangle: the frame doubled.
    sprite->DrawPos(0, 70, 10, 86, 10, 86, 22, 70, 22, 0xFFFFFFFF, 1);
    // The general drawer: a part, scaled, one colour.
    sprite->DrawGeneral(0, 1, 1, 4, 4, 100, 10, 3, 3, 0, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 1);
    Expectation e = Rect(10, 10, 20, 16, [&](int x, int y) { return Texel(1, 2 + (x - 10) / 2, 1 + (y - 10) / 2); });
    Expectation s = Rect(40, 10, 56, 28, [&](int x, int y) { return Texel(2, (x - 40) / 2, (y - 10) / 3); });
    Expectation p = Rect(70, 10, 86, 22, [&](int x, int y) { return Texel(0, (x - 70) / 2, (y - 10) / 2); });
    Expectation g = Rect(100, 10, 112, 22, [&](int x, int y) { return Texel(0, 1 + (x - 100) / 3, 1 + (y - 10) / 3); });
    for (const Expectation* other : {&s, &p, &g}) {
        for (size_t i = 0; i < e.picture.pixels.size(); ++i) e.picture.pixels[i] |= other->picture.pixels[i];
    }
    EXPECT_EQ(Compare(e, ReadBack(), 0), "");

    // Nothing for an empty size.
    ClearTarget();
    sprite->DrawStretched(0, 10, 10, 0, 18, 0xFFFFFF, 1);
    sprite->DrawStretched(0, 10, 10, 16, -1, 0xFFFFFF, 1);
    EXPECT_EQ(g_Graphics.batch.fillCount, 0);
}

TEST_F(SpriteDraw, TiledCoversTheRegionFromTheAnchor) {
    struct TiledCase {
        float x, y, xscale, yscale;
        bool htiled, vtiled;
        int32_t regionW, regionH;
    } cases[] = {
        {5, 7, 1, 1, true, true, kW, kH},
        {-13, 100, 2, 1, true, true, kW, kH},
        {30, 20, 1, 1, true, false, kW, kH},
        {30, 20, 1, 1, false, true, kW, kH},
        {9, 4, 1, 1, true, true, 40, 30},
    };
    for (const TiledCase& c : cases) {
        ClearTarget();
        sprite->DrawTiled(1, c.x, c.y, c.xscale, c.yscale, c.htiled, c.vtiled, 0, 0, static_cast<float>(c.regionW),
                          static_cast<float>(c.regionH), 0xFFFFFF, 1);
        const Picture got = ReadBack();
        const int32_t tw = static_cast<int32_t>(kDrawFrameW * c.xscale), th = static_cast<int32_t>(kDrawFrameH * c.yscale);
        // Page-entry frames tile from the anchor itself: the origin is not used for tiling.
        const auto left = static_cast<int32_t>(c.x), top = static_cast<int32_t>(c.y);
        int32_t bad = 0;
        for (int32_t y = 0; y < c.regionH; ++y) {
            for (int32_t x = 0; x < c.regionW; ++x) {
                const int32_t dx = x - left, dy = y - top;
                const bool inX = c.htiled || (dx >= 0 && dx < tw), inY = c.vtiled || (dy >= 0 && dy < th);
                const int32_t u = ((dx % tw) + tw) % tw, v = ((dy % th) + th) % th;
                const uint32_t want = inX && inY ? Texel(1, static_cast<int32_t>(u / c.xscale),
                                                         static_cast<int32_t>(v / c.yscale))
                                                 : 0;
                if ((got.at(x, y) & 0xFFFFFF) != want && ++bad <= 3) {
                    ADD_FAILURE() << "anchor " << c.x << "," << c.y << " at (" << x << "," << y << ") expected "
                                  << std::hex << want << " got " << (got.at(x, y) & 0xFFFFFF);
                }
            }
        }
        EXPECT_EQ(bad, 0);
    }
}

TEST_F(SpriteDraw, CullingUsesTheRadiusAndItsExceptions) {
    Picture big = Gradient(64, 64);
    CSprite* s = Sprite_Get(AddSprite(big, 1, 32, 32));
    ASSERT_EQ(s->cullRadius, 46);
    auto drawn = [](const std::function<void()>& draw) {
        Graphics_FlushBatch();
        draw();
        return g_Graphics.batch.fillCount > 0;
    };
    // The visible rectangle starts at 0: 46 to its left is in reach, 47 is not.
    EXPECT_TRUE(drawn([&] { s->Draw(0, -46, 64, 1, 1, 0, 0xFFFFFF, 1); }));
    EXPECT_FALSE(drawn([&] { s->Draw(0, -47, 64, 1, 1, 0, 0xFFFFFF, 1); }));
    EXPECT_TRUE(drawn([&] { s->Draw(0, -47, 64, 2, 1, 0, 0xFFFFFF, 1); }));
    EXPECT_FALSE(drawn([&] { s->DrawSimple(0, 64, kH + 47); }));
    EXPECT_TRUE(drawn([&] { s->DrawSimple(0, 64, kH + 46); }));
    // The general drawer culls each direction by its own scale.
    EXPECT_TRUE(drawn([&] { s->DrawGeneral(0, 0, 0, 64, 64, -130, 64, 3, 0.5f, 0, 0, 0, 0, 0, 1); }));
    EXPECT_FALSE(drawn([&] { s->DrawGeneral(0, 0, 0, 64, 64, 64, -24, 3, 0.5f, 0, 0, 0, 0, 0, 1); }));
    // 3-D mode switches culling off for Draw but not for DrawSimple.
    g_Graphics.view3D.mode3D = true;
    EXPECT_TRUE(drawn([&] { s->Draw(0, -500, 64, 1, 1, 0, 0xFFFFFF, 1); }));
    EXPECT_FALSE(drawn([&] { s->DrawSimple(0, -500, 64); }));
    g_Graphics.view3D.mode3D = false;
    // The no-culling flag switches it off for every drawer.
    g_Graphics.view3D.viewCullingOff = true;
    EXPECT_TRUE(drawn([&] { s->Draw(0, -500, 64, 1, 1, 0, 0xFFFFFF, 1); }));
    EXPECT_TRUE(drawn([&] { s->DrawSimple(0, -500, 64); }));
    g_Graphics.view3D.viewCullingOff = false;
    // Drawing into a surface: DrawSimple does not cull, Draw still does.
    const int32_t surface = Surface_Create(32, 32, -1);
    ASSERT_TRUE(Surface_SetTarget(0, surface));
    EXPECT_TRUE(drawn([&] { s->DrawSimple(0, -500, 64); }));
    g_Graphics.viewBounds.outOfDate = true;
    EXPECT_FALSE(drawn([&] { s->Draw(0, -500, 64, 1, 1, 0, 0xFFFFFF, 1); }));
    Graphics_FlushBatch();
    ASSERT_TRUE(Surface_ResetTarget());
}

TEST_F(SpriteDraw, AFrameThatCannotDrawIsLoggedOncePerCall) {
    cltest::DebugConsoleCapture console;
    // Frame 1 loses its texture: drawing it fails, the others still draw.
    Texture_Free(sprite->textures[1]);
    sprite->Draw(1, 20, 20, 1, 1, 0, 0xFFFFFF, 1);
    sprite->DrawSimple(4, 20, 20);
    sprite->Draw(0, 40, 20, 1, 1, 0, 0xFFFFFF, 1);
    const std::string line = "Error attempting to draw sprite __newsprite0\n";
    EXPECT_EQ(console.text, line + line);
    EXPECT_EQ(g_Graphics.batch.fillCount, 6);

    // A sprite without frames draws nothing and says nothing.
    CSprite* empty = Sprite_Get(Sprite_AddEmpty());
    empty->Draw(0, 20, 20, 1, 1, 0, 0xFFFFFF, 1);
    empty->DrawTiled(0, 0, 0, 1, 1, true, true, 0, 0, 10, 10, 0xFFFFFF, 1);
    EXPECT_EQ(console.text, line + line);
}

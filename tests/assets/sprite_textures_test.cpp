// Sprites made from bitmaps: their boxes, and their textures and page entries on a real device.
#include <gtest/gtest.h>

#include <vector>

#include "../graphics/graphics_fixture.h"
#include "assets/assets_state.h"
#include "assets/sprite.h"
#include "assets/sprite_list.h"
#include "graphics/bitmap32.h"
#include "graphics/texture_table.h"
#include "graphics/tpage.h"

namespace {

// A clear bitmap with opaque pixels at the given places.
CBitmap32* Dots(int32_t width, int32_t height, const std::vector<std::pair<int32_t, int32_t>>& dots) {
    // Builds a frame whose alpha alone tells its dots apart. Every dot must lie inside the bitmap,
    // since its place is used as an index without a check.
    CBitmap32* bitmap = CBitmap32::CreateFilled(width, height, 0);
    int32_t bytes = 0;
    auto* pixels = reinterpret_cast<uint32_t*>(bitmap->GetPixelData(&bytes));
    // Clear pixels are white with alpha 0, so a box measured by colour instead of alpha would
    // cover the whole frame.
    for (int32_t i = 0; i < width * height; ++i) pixels[i] = 0x00FFFFFFu;
    // Rows follow each other without padding: in an 8-wide bitmap the dot (2, 1) is pixel 1 * 8 +
    // 2 = 10.
    for (auto [x, y] : dots) pixels[y * width + x] = 0xFF102030u;
    return bitmap;
}

// Right and bottom are the last columns and rows inside the box, so a whole 8 x 6 frame reads {0,
// 0, 7, 5}.
std::vector<int32_t> Box(const CSprite& s) { return {s.bboxLeft, s.bboxTop, s.bboxRight, s.bboxBottom}; }

TEST(SpriteBox, ModesOverFrameBitmaps) {
    CSprite sprite;
    sprite.width = 8;
    sprite.height = 6;
    sprite.frameCount = 2;
    // The dot of frame 0 gives left 2 and top 1, the dot (5, 4) of frame 1 gives right and bottom;
    // (3, 2) lies between them and changes nothing.
    sprite.bitmaps = {Dots(8, 6, {{2, 1}}), Dots(8, 6, {{5, 4}, {3, 2}})};
    sprite.ComputeBoundingBox();
    EXPECT_EQ(Box(sprite), (std::vector<int32_t>{2, 1, 5, 4})) << "the opaque bounds of every frame";
    sprite.SetBBoxMode(1);
    EXPECT_EQ(Box(sprite), (std::vector<int32_t>{0, 0, 7, 5}));
    sprite.SetBBox(1, 1, 2, 2);
    EXPECT_EQ(Box(sprite), (std::vector<int32_t>{0, 0, 7, 5})) << "only a manual box takes a set box";
    // Mode 2 is the manual one: the same SetBBox call now counts, and computing the box again
    // keeps it.
    sprite.SetBBoxMode(2);
    sprite.SetBBox(1, 1, 2, 2);
    sprite.ComputeBoundingBox();
    EXPECT_EQ(Box(sprite), (std::vector<int32_t>{1, 1, 2, 2}));
    sprite.SetBBoxMode(9);
    EXPECT_EQ(sprite.bboxMode, 2) << "unknown modes are ignored";
    sprite.SetBBoxMode(0);
    sprite.transparent = false;
    sprite.ComputeBoundingBox();
    EXPECT_EQ(Box(sprite), (std::vector<int32_t>{0, 0, 7, 5})) << "without transparency the whole frame";
    EXPECT_EQ(sprite.cullRadius, 10);  // sqrt(64 + 36) from the top-left origin

    // Frames only on data-file pages: nothing to measure, the loaded box stays.
    CSprite loaded;
    // The right edge of 3 is a marker: with no bitmap to measure, it can survive only if the
    // computation leaves the box alone.
    loaded.frameCount = 1;
    loaded.framesFromFile = true;
    loaded.bboxRight = 3;
    loaded.ComputeBoundingBox();
    EXPECT_EQ(Box(loaded), (std::vector<int32_t>{0, 0, 3, 0}));
    // Having no frames at all is different from having frames only on pages: the box is then
    // cleared.
    loaded.frameCount = 0;
    loaded.ComputeBoundingBox();
    EXPECT_EQ(Box(loaded), (std::vector<int32_t>{0, 0, 0, 0}));
}

class SpriteTextures : public GraphicsTest {
protected:
    void TearDown() override {
        // Sprites go before the base fixture's teardown because deleting one frees its textures;
        // the asset state is reset last.
        Sprite_Shutdown();
        GraphicsTest::TearDown();
        Assets_ResetState();
    }
};

TEST_F(SpriteTextures, BitmapFramesGetTexturesAndWholePageEntries) {
    auto* made = new CSprite();
    made->width = 5;
    made->height = 3;
    made->frameCount = 2;
    made->bitmaps = {Dots(5, 3, {{0, 0}}), Dots(5, 3, {{4, 2}})};
    Sprite_Store(0, made, "spr_made");
    auto* loaded = new CSprite();
    loaded->frameCount = 1;
    loaded->framesFromFile = true;
    // The one frame entry is null and there is no bitmap behind it, so nothing could be uploaded
    // for this sprite.
    loaded->frames.assign(1, nullptr);
    Sprite_Store(1, loaded, "spr_loaded");

    Sprite_InitTextures();
    ASSERT_EQ(made->textures.size(), 2u);
    ASSERT_EQ(made->frames.size(), 2u);
    EXPECT_TRUE(made->ownsPageEntries);
    for (size_t i = 0; i < 2; ++i) {
        const int32_t id = made->textures[i];
        ASSERT_TRUE(Texture_Exists(id));
        EXPECT_EQ(made->GetTexture(static_cast<int32_t>(i)), id);
        const TPageEntry* entry = made->frames[i];
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->texture, id);
        // Source rectangle, target rectangle and full size all describe the uncropped 5 x 3 frame,
        // as each frame has a texture to itself.
        EXPECT_EQ((std::vector<int16_t>{entry->sourceX, entry->sourceY, entry->sourceWidth, entry->sourceHeight,
                                        entry->targetX, entry->targetY, entry->targetWidth, entry->targetHeight,
                                        entry->fullWidth, entry->fullHeight}),
                  (std::vector<int16_t>{0, 0, 5, 3, 0, 0, 5, 3, 5, 3}));
    }
    EXPECT_TRUE(loaded->textures.empty()) << "data-file frames stay as they are";
    EXPECT_FALSE(loaded->ownsPageEntries);

    // The ids are copied first, because the sprite that holds them is gone after the delete.
    const std::vector<int32_t> ids = made->textures;
    Sprite_Delete(0);
    for (int32_t id : ids) EXPECT_FALSE(Texture_Exists(id)) << "a deleted sprite frees its textures";
}

}  // namespace

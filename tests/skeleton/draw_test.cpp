// Skeletons drawn on the real device: a region, a mesh and a skinned mesh land on the pixels their
// bones place them at, sampled from their atlas regions and tinted by slot, skeleton and draw colour.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "graphics/draw_fixture.h"
#include "skeleton/skeleton_instance.h"
#include "skeleton/skeleton_sprite.h"

namespace {

// The page: its left half (region "square") white, its right half (region "skin") yellow.
const char* kAtlas = "page.png\nsize: 16,16\nformat: RGBA8888\nfilter: Nearest,Nearest\nrepeat: none\n"
                     "square\n  rotate: false\n  xy: 0, 0\n  size: 8, 8\n  orig: 8, 8\n  offset: 0, 0\n  index: -1\n"
                     "skin\n  rotate: false\n  xy: 8, 0\n  size: 8, 8\n  orig: 8, 8\n  offset: 0, 0\n  index: -1\n";

// Placed at (32, 32) with y down: a red 8 x 8 region around the root, a green mesh (cyan times yellow)
// on a bone 40 to the right reaching 8 up, and a blue skinned mesh weighted half to each bone, so it
// lies halfway between them (x 48..56) and 8..16 below.
const char* kRig = R"({"bones": [{"name": "root"}, {"name": "m", "parent": "root", "x": 40}],
 "slots": [{"name": "r", "bone": "root", "color": "ff0000ff", "attachment": "square"},
           {"name": "me", "bone": "m", "color": "00ffffff", "attachment": "skin"},
           {"name": "w", "bone": "root", "color": "0000ffff", "attachment": "wm"},
           {"name": "box", "bone": "root", "attachment": "hit"}],
 "skins": {"default": {
   "r": {"square": {"width": 8, "height": 8}},
   "me": {"skin": {"type": "mesh", "uvs": [0, 0, 1, 0, 1, 1, 0, 1], "triangles": [0, 1, 2, 2, 3, 0],
                   "vertices": [0, 0, 8, 0, 8, 8, 0, 8]}},
   "w": {"wm": {"type": "skinnedmesh", "path": "square", "uvs": [0, 0, 1, 0, 1, 1, 0, 1], "triangles": [0, 1, 2, 2, 3, 0],
                "vertices": [2, 0, -4, -8, 0.5, 1, -4, -8, 0.5, 2, 0, 4, -8, 0.5, 1, 4, -8, 0.5,
                             2, 0, 4, -16, 0.5, 1, 4, -16, 0.5, 2, 0, -4, -16, 0.5, 1, -4, -16, 0.5]}},
   "box": {"hit": {"type": "boundingbox", "vertices": [-6, -6, 6, -6, 6, 6, -6, 6]}}}},
 "animations": {"still": {}}})";

class SkeletonDraw : public DrawTest {
protected:
    void SetUp() override {
        DrawTest::SetUp();
        if (HasFatalFailure()) return;
        Picture page(16, 16, 0xFFFFFFFFu);
        page.Fill(8, 0, 16, 16, 0xFFFFFF00u);
        sprite.atlas = Atlas_Create(kAtlas, static_cast<int32_t>(std::strlen(kAtlas)), "", 0);
        ASSERT_NE(sprite.atlas, nullptr);
        sprite.atlas->pages[0]->texture = MakeTexture(page);
        sprite.reader = SkeletonJson_Create(sprite.atlas);
        sprite.data = SkeletonJson_ReadSkeletonData(sprite.reader, kRig, std::strlen(kRig));
        ASSERT_TRUE(sprite.IsValid()) << sprite.reader->error;
        Draw_Clear(0xFF000000u);
    }
    void TearDown() override {
        Bone_SetYDown(0);
        DrawTest::TearDown();
    }
    // Every pixel of the rectangle (inclusive) has the colour, and the ring one pixel outside does not.
    static void ExpectRect(const Picture& p, int x1, int y1, int x2, int y2, uint32_t argb) {
        for (int y = y1 - 1; y <= y2 + 1; ++y) {
            for (int x = x1 - 1; x <= x2 + 1; ++x) {
                const bool inside = x >= x1 && x <= x2 && y >= y1 && y <= y2;
                if (inside) EXPECT_EQ(p.at(x, y), argb) << x << "," << y;
                else EXPECT_NE(p.at(x, y), argb) << x << "," << y;
            }
        }
    }
    CSkeletonSprite sprite;
};

TEST_F(SkeletonDraw, RegionMeshAndSkinnedMeshLandOnTheirPixels) {
    sprite.DrawSkeleton(nullptr, nullptr, 0, 32, 32, 1, 1, 0, 0xFFFFFF, 1, nullptr);
    const Picture p = ReadBack();
    ExpectRect(p, 28, 28, 35, 35, 0xFFFF0000u);  // region: 8 x 8 around the root
    ExpectRect(p, 72, 24, 79, 31, 0xFF00FF00u);  // mesh: cyan slot times the yellow region
    ExpectRect(p, 48, 40, 55, 47, 0xFF0000FFu);  // skinned mesh: halfway between the bones
}

TEST_F(SkeletonDraw, ScaleAngleAndTintChangeWhatIsDrawn) {
    // Twice the size, turned half a circle: the mesh's bone lies 80 to the left, the mesh reaching 16 down.
    sprite.DrawSkeleton(nullptr, nullptr, 0, 100, 40, 2, 2, 180, 0xFFFFFF, 1, nullptr);
    const Picture p = ReadBack();
    ExpectRect(p, 92, 32, 107, 47, 0xFFFF0000u);
    ExpectRect(p, 4, 40, 19, 55, 0xFF00FF00u);
    struct ColourCase {
        float slotAlpha, skeletonR, alpha;
        uint32_t colour, expected;
    };
    const ColourCase cases[] = {
        {1, 1, 1, 0xFFFFFF, 0xFFFF7F3Fu},
        {0.5f, 1, 0.5f, 0xFFFFFF, 0x3FFF7F3Fu},     // 0.5 x 0.5 x 255 truncates to 63
        {1, 0.5f, 1, 0xFFFFFF, 0xFF7F7F3Fu},
        {1, 1, 1, 0x00FF00, 0xFF007F00u},          // green only: red and blue go
    };
    Skeleton* sk = Skeleton_Create(sprite.data);
    Slot& slot = sk->slots[0];
    for (const ColourCase& c : cases) {
        slot.r = 1;
        slot.g = 0.5f;
        slot.b = 0.25f;
        slot.a = c.slotAlpha;
        sk->r = c.skeletonR;
        EXPECT_EQ(Skeleton_SlotColour(sk, &slot, c.colour, c.alpha), c.expected) << std::hex << c.colour;
    }
    Skeleton_Dispose(sk);
}

TEST_F(SkeletonDraw, CollisionDrawingUsesTheCurrentColour) {
    Draw_SetColor(0x00FF00);  // green in BGR
    sprite.DrawCollision(nullptr, 0, 32, 32, 1, 1, 0);
    const Picture p = ReadBack();
    int green = 0;
    for (uint32_t px : p.pixels) green += px == 0xFF00FF00u;
    // The box and the polygon share their outline: a square of 12 around the root.
    EXPECT_GT(green, 30);
    EXPECT_EQ(p.at(32, 32), 0xFF000000u);
    EXPECT_EQ(p.at(26, 32), 0xFF00FF00u);
}

}  // namespace

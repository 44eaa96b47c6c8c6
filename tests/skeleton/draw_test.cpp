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

// Atlas packers turn regions and strip their blank edges. Each region of this page holds the same 8 x 8
// picture, quarters red, green, blue and white from the top left; "turned" is packed turned and "trimmed"
// keeps only a white 4 x 4 part of an 8 x 8 original, 1 in from its left and 3 up from its bottom.
const char* kPackedAtlas = "page.png\nsize: 32,16\nformat: RGBA8888\nfilter: Nearest,Nearest\nrepeat: none\n"
                           "plain\n  rotate: false\n  xy: 0, 0\n  size: 8, 8\n  orig: 8, 8\n  offset: 0, 0\n  index: -1\n"
                           "turned\n  rotate: true\n  xy: 8, 0\n  size: 8, 8\n  orig: 8, 8\n  offset: 0, 0\n  index: -1\n"
                           "trimmed\n  rotate: false\n  xy: 16, 0\n  size: 4, 4\n  orig: 8, 8\n  offset: 1, 3\n  index: -1\n";

// Regions and meshes on bones 20 apart; the meshes lie above and to the right of their bone.
const char* kPackedRig = R"({"bones": [{"name": "b0"}, {"name": "b1", "parent": "b0", "x": 20},
  {"name": "b2", "parent": "b0", "x": 40}, {"name": "b3", "parent": "b0", "x": 60}, {"name": "b4", "parent": "b0", "x": 80}],
 "slots": [{"name": "s0", "bone": "b0", "attachment": "plain"}, {"name": "s1", "bone": "b1", "attachment": "turned"},
           {"name": "s2", "bone": "b2", "attachment": "trimmed"}, {"name": "s3", "bone": "b3", "attachment": "mplain"},
           {"name": "s4", "bone": "b4", "attachment": "mturned"}],
 "skins": {"default": {
   "s0": {"plain": {"width": 8, "height": 8}}, "s1": {"turned": {"width": 8, "height": 8}},
   "s2": {"trimmed": {"width": 8, "height": 8}},
   "s3": {"mplain": {"type": "mesh", "path": "plain", "uvs": [0, 0, 1, 0, 1, 1, 0, 1], "triangles": [0, 1, 2, 2, 3, 0],
                     "vertices": [0, 0, 8, 0, 8, 8, 0, 8]}},
   "s4": {"mturned": {"type": "mesh", "path": "turned", "uvs": [0, 0, 1, 0, 1, 1, 0, 1], "triangles": [0, 1, 2, 2, 3, 0],
                      "vertices": [0, 0, 8, 0, 8, 8, 0, 8]}}}},
 "animations": {"still": {}}})";

class PackedAtlasDraw : public DrawTest {
protected:
    void SetUp() override {
        DrawTest::SetUp();
        if (HasFatalFailure()) return;
        Picture page(32, 16, 0xFF000000u);
        for (int x : {0, 8}) {
            page.Fill(x, 0, x + 4, 4, kRed);
            page.Fill(x + 4, 0, x + 8, 4, kGreen);
            page.Fill(x, 4, x + 4, 8, kBlue);
            page.Fill(x + 4, 4, x + 8, 8, kWhite);
        }
        page.Fill(16, 0, 20, 4, kWhite);
        sprite.atlas = Atlas_Create(kPackedAtlas, static_cast<int32_t>(std::strlen(kPackedAtlas)), "", 0);
        ASSERT_NE(sprite.atlas, nullptr);
        sprite.atlas->pages[0]->texture = MakeTexture(page);
        sprite.reader = SkeletonJson_Create(sprite.atlas);
        sprite.data = SkeletonJson_ReadSkeletonData(sprite.reader, kPackedRig, std::strlen(kPackedRig));
        ASSERT_TRUE(sprite.IsValid()) << sprite.reader->error;
        Draw_Clear(0xFF000000u);
    }
    void TearDown() override {
        Bone_SetYDown(0);
        DrawTest::TearDown();
    }
    static constexpr uint32_t kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u, kBlue = 0xFF0000FFu, kWhite = 0xFFFFFFFFu;
    CSkeletonSprite sprite;
};

TEST_F(PackedAtlasDraw, TurnedRegionsTurnBackAndTrimmedOnesKeepTheirPlaceInTheOriginal) {
    sprite.DrawSkeleton(nullptr, nullptr, 0, 32, 32, 1, 1, 0, 0xFFFFFF, 1, nullptr);
    const Picture p = ReadBack();
    // The four quarters seen on screen, from the square's top-left pixel. A region's second corner (its
    // top left on screen) samples the region's left and top; a turned one samples its left and bottom. A
    // mesh's texture coordinates run down the region while its vertices run up the screen.
    struct Quarters {
        const char* what;
        int x, y;
        uint32_t topLeft, topRight, bottomLeft, bottomRight;
    };
    const Quarters shown[] = {
        {"region", 28, 28, kRed, kGreen, kBlue, kWhite},
        {"turned region", 48, 28, kBlue, kRed, kWhite, kGreen},
        {"mesh", 92, 24, kBlue, kWhite, kRed, kGreen},
        {"turned mesh", 112, 24, kWhite, kGreen, kBlue, kRed},
    };
    for (const Quarters& q : shown) {
        SCOPED_TRACE(q.what);
        for (int d : {1, 2}) {
            EXPECT_EQ(p.at(q.x + d, q.y + d), q.topLeft);
            EXPECT_EQ(p.at(q.x + 5 + d, q.y + d), q.topRight);
            EXPECT_EQ(p.at(q.x + d, q.y + 5 + d), q.bottomLeft);
            EXPECT_EQ(p.at(q.x + 5 + d, q.y + 5 + d), q.bottomRight);
        }
    }
    // The trimmed part covers x 69..72 and y 29..32 of the 8 x 8 square around (72, 32).
    for (int y = 26; y <= 37; ++y) {
        for (int x = 66; x <= 77; ++x) {
            const bool inside = x >= 69 && x <= 72 && y >= 29 && y <= 32;
            EXPECT_EQ(p.at(x, y) == kWhite, inside) << x << "," << y;
        }
    }
}

}  // namespace

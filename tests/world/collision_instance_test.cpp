// Instance collision tests: box edges, marked and spriteless instances, the precise flags each test
// reads, segments against an exact reference, ellipses, and two instances' masks against a per-pixel
// reference built from the point test.
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "world/instance_collision.h"
#include "world/instance_geometry.h"
#include "world/instance_object.h"
#include "world/instance_services.h"
#include "world/world_state.h"
#include "world_fixture.h"

namespace {

// A sprite of w x h pixels with the given origin; a mask (row-major, 1 solid) makes it precise.
CSprite* PutSprite(int32_t index, int32_t w, int32_t h, int32_t originX, int32_t originY,
                   const std::vector<std::vector<uint8_t>>& masks = {}, int32_t frames = 1) {
    // The sprite is handed to Sprite_Store below and nothing here deletes it; the returned pointer
    // refers to that same object.
    auto* sprite = new CSprite();
    sprite->frameCount = frames;
    sprite->width = w;
    sprite->height = h;
    sprite->originX = originX;
    sprite->originY = originY;
    // The box edges are inclusive, so a sprite 10 pixels wide gets bboxRight 9.
    sprite->bboxRight = w - 1;
    sprite->bboxBottom = h - 1;
    sprite->precise = !masks.empty();
    for (const auto& data : masks) {
        SpriteMask mask;
        // One byte per pixel, so each mask passed in must hold w * h values; pixel (x, y) is at y
        // * w + x.
        mask.size = w * h;
        mask.data = data;
        sprite->masks.push_back(mask);
    }
    sprite->masksExist = !masks.empty();
    Sprite_Store(index, sprite, ("spr_" + std::to_string(index)).c_str());
    return sprite;
}

class InstanceCollision : public worldtest::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        // Make creates its instances from object 0, so the objects are added before any test body
        // runs.
        for (int32_t i = 0; i < 3; ++i) AddObject(i, ("obj_" + std::to_string(i)).c_str());
        MakeLiveRoom();
    }
    CInstance* Make(float x, float y, int32_t sprite) {
        CInstance* instance = m_live->CreateInstance(x, y, 0);
        // The sprite is assigned after creation, so the box is computed again here and a test can
        // read i_bbox straight away.
        Instance_SetSpriteIndex(instance, sprite);
        Instance_ComputeBoundingBox(instance);
        return instance;
    }
};

TEST_F(InstanceCollision, BoxEdgesMarkedAndSpritelessInstances) {
    PutSprite(0, 10, 10, 0, 0);
    CInstance* a = Make(20, 30, 0);  // covers 20..29 x 30..39
    ASSERT_EQ(a->i_bbox.right, 29);
    struct Case {
        float x, y;
        bool inside;
    };
    // The fractions show that coordinates are not rounded to the nearest pixel: 29.9 would become
    // 30 and miss, and 19.9 would become 20 and hit. The box takes in everything from 20 up to,
    // but not including, 30.
    for (const Case& c : {Case{20, 30, true}, Case{29.9f, 39.9f, true}, Case{30, 35, false}, Case{25, 40, false},
                          Case{19.9f, 35, false}, Case{25, 29.9f, false}}) {
        // The sprite has no masks, so asking for a precise test must still give the box's answer.
        // The rectangle below has shrunk to a single point and has to agree with it.
        EXPECT_EQ(Instance_CollisionPoint(a, c.x, c.y, true), c.inside) << c.x << "," << c.y;
        EXPECT_EQ(Instance_CollisionRectangle(a, c.x, c.y, c.x, c.y, false), c.inside) << c.x << "," << c.y;
    }
    EXPECT_FALSE(Instance_CollisionInstance(a, a, false)) << "never with itself";

    CInstance* bare = Make(50, 50, -1);  // no sprite: a one-pixel box, nothing to hit with a point
    EXPECT_FALSE(Instance_CollisionPoint(bare, 50, 50, false));
    for (bool precise : {false, true}) {
        EXPECT_TRUE(Instance_CollisionRectangle(bare, 40, 40, 60, 60, precise));
        EXPECT_TRUE(Instance_CollisionEllipse(bare, 40, 40, 60, 60, precise));
        EXPECT_TRUE(Instance_CollisionLine(bare, 40, 40, 60, 60, precise));
        // This segment runs along y = x + 5, so it passes (50, 55) and misses the single pixel at
        // (50, 50) that the diagonal above goes through.
        EXPECT_FALSE(Instance_CollisionLine(bare, 40, 45, 60, 65, precise));
        EXPECT_FALSE(Instance_CollisionInstance(a, bare, precise)) << "needs both sprites";
    }

    // Covers 25..34 x 35..44 and so shares 25..29 x 35..39 with a. The hit is checked before the
    // mark is set, which ties the misses that follow to the mark alone.
    CInstance* b = Make(25, 35, 0);
    EXPECT_TRUE(Instance_CollisionInstance(a, b, true));
    b->i_marked = true;
    EXPECT_FALSE(Instance_CollisionInstance(a, b, true));
    EXPECT_FALSE(Instance_CollisionInstance(b, a, true));
    EXPECT_FALSE(Instance_CollisionPoint(b, 26, 36, false));
    EXPECT_FALSE(Instance_CollisionRectangle(b, 0, 0, 100, 100, false));
    EXPECT_FALSE(Instance_CollisionEllipse(b, 0, 0, 100, 100, false));
    EXPECT_FALSE(Instance_CollisionLine(b, 0, 0, 100, 100, false));
}

TEST_F(InstanceCollision, PointReadsTheSpritesPreciseFlagAndShapesReadTheInstances) {
    // A 4 x 4 mask with a hole at (1, 1).
    std::vector<uint8_t> mask(16, 1);
    mask[1 * 4 + 1] = 0;
    PutSprite(0, 4, 4, 0, 0, {mask});
    CInstance* a = Make(0, 0, 0);
    EXPECT_TRUE(a->i_precise);
    EXPECT_FALSE(Instance_CollisionPoint(a, 1, 1, true));
    EXPECT_TRUE(Instance_CollisionPoint(a, 1, 1, false));
    EXPECT_FALSE(Instance_CollisionRectangle(a, 1, 1, 1, 1, true));
    EXPECT_FALSE(Instance_CollisionLine(a, 1, 1, 1, 1.2f, true));
    // Only the instance's flag changes. The rectangle and the segment, which stays inside the
    // hole's pixel, now hit the plain box, while the point still sees the hole.
    a->i_precise = false;
    EXPECT_FALSE(Instance_CollisionPoint(a, 1, 1, true)) << "the sprite is still precise";
    EXPECT_TRUE(Instance_CollisionRectangle(a, 1, 1, 1, 1, true));
    EXPECT_TRUE(Instance_CollisionLine(a, 1, 1, 1, 1.2f, true));
}

TEST_F(InstanceCollision, EllipseContainsPointWithIntegerHalves) {
    struct Case {
        InstanceBox box;
        int32_t x, y;
        bool inside;
    };
    // The box 0..10 has centre 5 and radius 5: (8, 8) gives 9/25 + 9/25 = 18/25 and is inside, (9,
    // 9) gives 32/25 and is outside, and a point exactly on the curve counts as inside. A side of
    // length 0 or 1 halves to radius 0, which contains nothing. The last box is wider than an
    // int32_t can express.
    for (const Case& c : {Case{{0, 0, 10, 10}, 5, 0, true}, Case{{0, 0, 10, 10}, 0, 0, false},
                          Case{{0, 0, 10, 10}, 10, 5, true}, Case{{0, 0, 10, 10}, 8, 8, true},
                          Case{{0, 0, 10, 10}, 9, 9, false}, Case{{3, 3, 3, 9}, 3, 6, false},
                          Case{{0, 0, 1, 1}, 0, 0, false},
                          // Halves toward zero: the centre of -3..0 is -1, its radius 1.
                          Case{{-3, -3, 0, 0}, -2, -1, true}, Case{{-3, -3, 0, 0}, -3, -1, false},
                          Case{{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, 0, 0, true}}) {
        EXPECT_EQ(Ellipse_ContainsPoint(c.box, c.x, c.y), c.inside)
            << c.box.left << ".." << c.box.right << " " << c.x << "," << c.y;
    }
}

TEST_F(InstanceCollision, EllipseOfNoWidthIsTheRectangleTest) {
    PutSprite(0, 10, 10, 0, 0);
    CInstance* a = Make(0, 0, 0);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> coordinate(-15, 25);
    for (int32_t i = 0; i < 500; ++i) {
        // y1 and y2 come in either order, so upside-down shapes are compared as well.
        float x = coordinate(rng), y1 = coordinate(rng), y2 = coordinate(rng);
        EXPECT_EQ(Instance_CollisionEllipse(a, x, y1, x + 0.2f, y2, false), Instance_CollisionRectangle(a, x, y1, x + 0.2f, y2, false));
    }
    // The corners of the box against a round ellipse beside them.
    EXPECT_FALSE(Instance_CollisionEllipse(a, 10.5f, 10.5f, 20.5f, 20.5f, false)) << "the corner lies outside the curve";
    // Centre 12, radius 5: the box's corner pixel (9, 9) gives 9/25 + 9/25, inside the curve.
    EXPECT_TRUE(Instance_CollisionEllipse(a, 7, 7, 17, 17, false));
    EXPECT_TRUE(Instance_CollisionEllipse(a, 2, 8, 8, 20, false)) << "the centre's column crosses the box";
    // The bounding rectangles do overlap here. With centre (17, 14) and radii 12 and 6, the corner
    // (9, 9) gives 64/144 + 25/36, about 1.14, just outside.
    EXPECT_FALSE(Instance_CollisionEllipse(a, 5, 8, 30, 20, false)) << "neither the centre's column nor row nor a corner";
}

// Whether the segment meets the box grown (or shrunk) by margin, exactly, in doubles.
bool SegmentMeetsBox(double x1, double y1, double x2, double y2, double left, double top, double right, double bottom) {
    // Liang-Barsky clipping: the segment is its start plus t * (dx, dy), and each side of the box
    // narrows the range t0..t1 that is still inside. From (-4, 4) to (12, 4) against 0..12 x 0..8,
    // the left side raises t0 to 0.25 and the right side leaves t1 at 1, so they meet.
    double t0 = 0, t1 = 1, dx = x2 - x1, dy = y2 - y1;
    auto clip = [&](double p, double q) {
        // The segment runs parallel to this side, so it is wholly within it or wholly beyond it;
        // this also keeps the division below from dividing by zero.
        if (p == 0) return q >= 0;
        double r = q / p;
        // A negative p means the segment enters across this side and can only raise t0; a positive
        // p means it leaves and can only lower t1.
        if (p < 0) {
            if (r > t1) return false;
            t0 = std::max(t0, r);
        } else {
            if (r < t0) return false;
            t1 = std::min(t1, r);
        }
        return true;
    };
    return clip(-dx, x1 - left) && clip(dx, right - x1) && clip(-dy, y1 - top) && clip(dy, bottom - y1) && t0 <= t1;
}

TEST_F(InstanceCollision, SegmentsAgreeWithAnExactReference) {
    PutSprite(0, 12, 8, 0, 0);
    CInstance* a = Make(0, 0, 0);  // covers [0, 12) x [0, 8)
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> coordinate(-20, 30);
    int32_t hits = 0, compared = 0;
    for (int32_t i = 0; i < 20000; ++i) {
        float x1 = coordinate(rng), y1 = coordinate(rng), x2 = coordinate(rng), y2 = coordinate(rng);
        if (i % 10 == 0) x2 = x1;  // vertical
        constexpr double kMargin = 1e-3;
        // The answer counts only where the shrunk and the grown box agree, so float rounding at an
        // edge cannot fail the test. A vertical segment at x = 12.0005 crossing the box's height
        // meets only the grown one and is skipped.
        bool surely = SegmentMeetsBox(x1, y1, x2, y2, kMargin, kMargin, 12 - kMargin, 8 - kMargin);
        bool maybe = SegmentMeetsBox(x1, y1, x2, y2, -kMargin, -kMargin, 12 + kMargin, 8 + kMargin);
        if (surely != maybe) continue;  // grazes an edge or a corner
        ++compared;
        hits += surely;
        ASSERT_EQ(Instance_CollisionLine(a, x1, y1, x2, y2, false), surely) << x1 << "," << y1 << " " << x2 << "," << y2;
        ASSERT_EQ(Instance_CollisionLine(a, x2, y2, x1, y1, false), surely) << "reversed";
    }
    // These floors keep the test from passing by skipping nearly every segment or by comparing
    // only misses.
    EXPECT_GT(compared, 19000);
    EXPECT_GT(hits, 2000);
}

// Two instances with random masks collide exactly when some pixel lies on a solid pixel of both.
TEST_F(InstanceCollision, TwoMasksAgreeWithAPerPixelReference) {
    std::mt19937 rng(5);
    std::uniform_int_distribution<int32_t> size(2, 9), bit(0, 2), place(0, 14);
    const float scales[] = {1.0f, -1.0f, 2.0f};
    int32_t collided = 0;
    for (bool tree : {false, true}) {
        // Both settings must give the same answers as the reference.
        g_World.variables.collisionTreeOption = tree;
        for (int32_t round = 0; round < 300; ++round) {
            for (int32_t s = 0; s < 2; ++s) {
                int32_t w = size(rng), h = size(rng);
                std::vector<uint8_t> mask(static_cast<size_t>(w * h));
                // bit yields 0, 1 or 2, so about a third of the pixels are solid.
                for (uint8_t& m : mask) m = bit(rng) == 0;
                PutSprite(s, w, h, size(rng) % w, size(rng) % h, {mask});
            }
            CInstance* a = Make(static_cast<float>(place(rng)), static_cast<float>(place(rng)), 0);
            CInstance* b = Make(static_cast<float>(place(rng)), static_cast<float>(place(rng)), 1);
            // a is scaled only in x and b only in y; the two indices run through all nine pairs of
            // scales every nine rounds. Scaling comes after Make has computed the boxes, so they
            // are computed again below.
            Instance_SetImageXScale(a, scales[round % 3]);
            Instance_SetImageYScale(b, scales[(round / 3) % 3]);
            Instance_ComputeBoundingBox(a);
            Instance_ComputeBoundingBox(b);
            bool expected = false;
            // The scan reaches past every possible mask: positions are 0..14 and a side is at most
            // 9 * 2 = 18 pixels, so nothing extends beyond -18..32.
            for (int32_t x = -40; x < 60 && !expected; ++x) {
                for (int32_t y = -40; y < 60 && !expected; ++y) {
                    expected = Instance_CollisionPoint(a, static_cast<float>(x), static_cast<float>(y), true) &&
                               Instance_CollisionPoint(b, static_cast<float>(x), static_cast<float>(y), true);
                }
            }
            collided += expected;
            ASSERT_EQ(Instance_CollisionInstance(a, b, true), expected) << "round " << round << " tree " << tree;
            ASSERT_EQ(Instance_CollisionInstance(b, a, true), expected) << "round " << round << " tree " << tree;
            // Both instances go before the next round stores new sprites under the same two
            // indices.
            m_live->DeleteInstance(a);
            m_live->DeleteInstance(b);
        }
    }
    // Out of 600 rounds, both outcomes must turn up often enough for the comparison to mean
    // something.
    EXPECT_GT(collided, 50);
    EXPECT_LT(collided, 500);
}

}  // namespace

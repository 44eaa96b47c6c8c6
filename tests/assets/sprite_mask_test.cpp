// Collision masks and the precise tests of a placed frame, checked against a brute-force reference that
// maps every room pixel of a wide area on its own.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "assets/sprite.h"
#include "graphics/bitmap32.h"
#include "graphics/texture_table.h"
#include "script/instance.h"

namespace {

// A bitmap sprite made by hand: frames of rows of text ('#' solid), one mask per frame.
struct MaskSprite {
    // Held by value, so a pointer to it is good only while the MaskSprite lives.
    CSprite sprite;
    // The text of each frame must be exactly `height` rows of `width` characters. mask.size comes
    // from the numbers and mask.data from the text, and nothing compares them; a short row would
    // shift all later pixels and leave data smaller than size.
    MaskSprite(int32_t width, int32_t height, int32_t originX, int32_t originY, const std::vector<std::vector<std::string>>& frames) {
        sprite.width = width;
        sprite.height = height;
        sprite.originX = originX;
        sprite.originY = originY;
        sprite.frameCount = static_cast<int32_t>(frames.size());
        for (const auto& rows : frames) {
            SpriteMask mask;
            mask.size = width * height;
            for (const std::string& row : rows)
                for (char c : row) mask.data.push_back(c == '#' ? 1 : 0);
            sprite.masks.push_back(mask);
        }
        // With an empty frame list the flag stays false, which keeps MaskSolid from taking a
        // remainder by a mask count of zero.
        sprite.masksExist = !frames.empty();
        // Box edges are inclusive, so a 3-pixel-wide sprite ends at column 2.
        sprite.bboxRight = width - 1;
        sprite.bboxBottom = height - 1;
    }
};

// ---- The reference: one room pixel at a time ----

struct Place {
    // Borrowed, not owned: the sprite must outlive the Place.
    const CSprite* sprite;
    int32_t frame, x, y;
    float xscale, yscale, angle;
    // Room pixels with inclusive edges. It is not derived from the position and scale, and the
    // mapping functions ignore it; the reference loops apply it themselves.
    InstanceBox box;
};

// Takes sprite pixels, not room pixels. The frame bounds come first, so without masks only the
// frame rectangle is solid, not the whole room. The coordinates are 64 bits wide because small
// scales can push a mapped position beyond int32.
bool MaskSolid(const CSprite& s, int32_t frame, long long u, long long v) {
    if (u < 0 || v < 0 || u >= s.width || v >= s.height) return false;
    if (!s.masksExist) return true;
    const auto count = static_cast<int32_t>(s.masks.size());
    // The remainder is taken twice to bring negative frames into range: with two masks, frame -1
    // gives ((-1 % 2) + 2) % 2 = 1. It counts masks, not frames, so frame 2 of a three-frame
    // sprite with two masks uses mask 0. masksExist must imply at least one mask.
    const SpriteMask& mask = s.masks[static_cast<size_t>(((frame % count) + count) % count)];
    return mask.data[static_cast<size_t>(v * s.width + u)] != 0;
}

bool InBox(const InstanceBox& b, int32_t px, int32_t py) { return px >= b.left && px <= b.right && py >= b.top && py <= b.bottom; }

// The point, rectangle and ellipse mapping: identity placements map exactly; others in single precision,
// rounded down, rotated unless the angle is below 0.0001.
bool ShapeSolid(const Place& p, int32_t px, int32_t py) {
    const CSprite& s = *p.sprite;
    const bool rotated = std::fabs(p.angle) >= 0.0001f;
    // Integer arithmetic, so no rounding can shift a pixel. The angle 0.00005 also ends up here
    // when both scales are 1, unlike in the pair mapping, where any nonzero angle rotates.
    if (p.xscale == 1.0f && p.yscale == 1.0f && !rotated)
        return MaskSolid(s, p.frame, static_cast<long long>(s.originX) + px - p.x, static_cast<long long>(s.originY) + py - p.y);
    // Single precision matters: the same formula in double could fall on the other side of a pixel
    // border and disagree with the code under test.
    const float dx = static_cast<float>(px) - static_cast<float>(p.x), dy = static_cast<float>(py) - static_cast<float>(p.y);
    float u = dx / p.xscale + static_cast<float>(s.originX), v = dy / p.yscale + static_cast<float>(s.originY);
    if (rotated) {
        // Undoes the placement's rotation, with y pointing down. For angle 90, origin (10, 10) and
        // a point 10 above the position, dx = 0 and dy = -10; sin(a) = -1 and cos(a) is about 0,
        // so u = 10 + 10 = 20 and v is about 10: the pixel ten columns right of the origin.
        const float a = -p.angle * 3.1415927f / 180.0f;
        u = (dy * std::sin(a) + dx * std::cos(a)) / p.xscale + static_cast<float>(s.originX);
        v = (dy * std::cos(a) - dx * std::sin(a)) / p.yscale + static_cast<float>(s.originY);
    }
    // A zero scale gives an infinity or NaN, and converting either to an integer is undefined, so
    // this has to come before the casts.
    if (!std::isfinite(u) || !std::isfinite(v)) return false;
    return MaskSolid(s, p.frame, static_cast<long long>(std::floor(u)), static_cast<long long>(std::floor(v)));
}

// The sprite-against-sprite mapping: inverse scales, products in double precision, truncated.
bool PairSolid(const Place& p, int32_t px, int32_t py, bool exact, bool rotate) {
    // `exact` and `rotate` are settled once for both sprites by ReferencePair. An unrotated sprite
    // paired with a rotated one also goes through the rotation formula, and its rounding with it.
    const CSprite& s = *p.sprite;
    if (exact) return MaskSolid(s, p.frame, static_cast<long long>(s.originX) + px - p.x, static_cast<long long>(s.originY) + py - p.y);
    // The division is done in float and only then widened, so ix carries single-precision
    // rounding. Writing 1.0 / p.xscale would give a slightly different factor for scales such as
    // 1.7.
    const double ix = 1.0f / p.xscale, iy = 1.0f / p.yscale;
    const double dx = px - p.x, dy = py - p.y;
    double u = dx * ix + s.originX, v = dy * iy + s.originY;
    if (rotate) {
        // The angle is a float, so sin and cos are the float overloads and their results are
        // widened. Only the products below are in double.
        const float a = -p.angle * 3.1415927f / 180.0f;
        const double sine = std::sin(a), cosine = std::cos(a);
        u = (dy * sine + dx * cosine) * ix + s.originX;
        v = (dy * cosine - dx * sine) * iy + s.originY;
    }
    if (!std::isfinite(u) || !std::isfinite(v)) return false;
    // Truncation moves values between -1 and 0 up to 0, so a strip just outside the left and top
    // edges still counts as column or row 0. u = -0.5 is column 0 here but column -1, outside the
    // frame, in ShapeSolid.
    return MaskSolid(s, p.frame, static_cast<long long>(std::trunc(u)), static_cast<long long>(std::trunc(v)));
}

// Must cover every box the random cases can make. A first sprite lies within 20 of zero and the
// second within 6 of it; the largest reach is ceil(hypot(12, 12) * 3) + 1 = 52, so boxes end by
// 78, and rectangles by 49. Larger sprites or scales need a larger area.
constexpr int32_t kArea = 100;  // every room pixel -kArea..kArea is looked at

bool ReferenceRectangle(const Place& p, const InstanceBox& r, bool ellipse) {
    for (int32_t px = -kArea; px <= kArea; ++px) {
        for (int32_t py = -kArea; py <= kArea; ++py) {
            // A pixel counts only inside both the instance's box and the query rectangle, so a
            // trimmed box can turn a hit into a miss.
            if (!InBox(p.box, px, py) || !InBox(r, px, py)) continue;
            if (ellipse) {
                // Centre and half axes are whole numbers, rounded by integer division. For left 4
                // and right 5 the centre is 4 and the half width 0: column 4 gives 0/0, a NaN, and
                // column 5 gives 1/0, an infinity.
                const float ex = static_cast<float>(px - (r.left + r.right) / 2) / static_cast<float>((r.right - r.left) / 2);
                const float ey = static_cast<float>(py - (r.top + r.bottom) / 2) / static_cast<float>((r.bottom - r.top) / 2);
                // Written so that a NaN passes: NaN > 1 is false and the pixel counts as inside.
                // Turning it into a test for <= 1 would drop the centre column of thin ellipses.
                if (ex * ex + ey * ey > 1.0f) continue;
            }
            if (ShapeSolid(p, px, py)) return true;
        }
    }
    return false;
}

bool ReferencePair(const Place& a, const Place& b) {
    // The integer path needs both sprites unscaled and unrotated. Angles are compared with exactly
    // 0, so 0.00005 selects rotation here although ShapeSolid treats it as none.
    const bool exact = 1.0f / a.xscale == 1.0f && 1.0f / a.yscale == 1.0f && 1.0f / b.xscale == 1.0f &&
                       1.0f / b.yscale == 1.0f && a.angle == 0.0f && b.angle == 0.0f;
    const bool rotate = !(a.angle == 0.0f && b.angle == 0.0f);
    for (int32_t px = -kArea; px <= kArea; ++px) {
        for (int32_t py = -kArea; py <= kArea; ++py) {
            // The same room pixel has to be solid in both sprites. The box tests come first and
            // spare the mapping for pixels outside either box.
            if (InBox(a.box, px, py) && InBox(b.box, px, py) && PairSolid(a, px, py, exact, rotate) &&
                PairSolid(b, px, py, exact, rotate))
                return true;
        }
    }
    return false;
}

// ---- Random placements ----

// A sprite of 2..12 x 2..12 pixels, a quarter of them solid, with one or two masks for one to three frames.
CSprite* RandomSprite(std::mt19937& random) {
    // The caller owns the result; the random test puts it straight into a unique_ptr.
    auto* sprite = new CSprite();
    sprite->width = 2 + static_cast<int32_t>(random() % 11);
    sprite->height = 2 + static_cast<int32_t>(random() % 11);
    // The origin stays inside the frame. RandomPlace relies on this: no pixel is then farther from
    // the origin than the frame's diagonal.
    sprite->originX = static_cast<int32_t>(random() % static_cast<uint32_t>(sprite->width));
    sprite->originY = static_cast<int32_t>(random() % static_cast<uint32_t>(sprite->height));
    sprite->frameCount = 1 + static_cast<int32_t>(random() % 3);  // frames may outnumber masks
    sprite->masks.resize(1 + random() % 2);
    for (SpriteMask& mask : sprite->masks) {
        mask.size = sprite->width * sprite->height;
        for (int32_t i = 0; i < mask.size; ++i) mask.data.push_back(random() % 4 == 0 ? 1 : 0);
    }
    sprite->masksExist = true;
    return sprite;
}

Place RandomPlace(std::mt19937& random, const CSprite* sprite) {
    // 1 and 0 are listed twice so that identity placements, which take a separate path, come up
    // often enough. The angle 0.00005 lies between the two notions of "not rotated" used by the
    // shape and pair mappings.
    static const float kScales[] = {1.0f, 1.0f, -1.0f, 0.5f, 2.0f, 1.7f, -0.6f, 3.0f};
    static const float kAngles[] = {0.0f, 0.0f, 90.0f, 45.0f, 30.5f, 180.0f, -120.0f, 0.00005f, 271.3f};
    // Elements of a braced list are evaluated left to right, so the draws happen in a fixed order.
    // Frames run from -2 to 2, which covers negative numbers and numbers beyond the mask count;
    // positions run from -20 to 20.
    Place p{sprite, static_cast<int32_t>(random() % 5) - 2, static_cast<int32_t>(random() % 41) - 20,
            static_cast<int32_t>(random() % 41) - 20, kScales[random() % 8], kScales[random() % 8], kAngles[random() % 9], {}};
    // A box holding the whole placed frame, or (one case in three) a part of it.
    const int32_t reach = static_cast<int32_t>(std::ceil(std::hypot(sprite->width, sprite->height) * 3.0)) + 1;
    p.box = {p.x - reach, p.y - reach, p.x + reach, p.y + reach};
    if (random() % 3 == 0) {
        // The cut is at most reach - 1, so the left edge stays left of the position and the bottom
        // edge below it: the trimmed box is never empty.
        p.box.left += static_cast<int32_t>(random() % static_cast<uint32_t>(reach));
        p.box.bottom -= static_cast<int32_t>(random() % static_cast<uint32_t>(reach));
    }
    return p;
}

InstanceBox RandomRect(std::mt19937& random) {
    // Two declarators in one statement are evaluated in order, so l is always drawn before t.
    const int32_t l = static_cast<int32_t>(random() % 61) - 30, t = static_cast<int32_t>(random() % 61) - 30;
    // Adding 0..19 keeps right >= left and bottom >= top. A draw of 0 gives a rectangle one pixel
    // wide or high, which exercises the zero half axis of the ellipse.
    return {l, t, l + static_cast<int32_t>(random() % 20), t + static_cast<int32_t>(random() % 20)};
}

TEST(SpritePrecise, RandomPlacementsAgreeWithThePixelReference) {
    // A fixed seed and plain remainders make the cases the same everywhere: the standard fixes the
    // output of mt19937 but not that of its distributions. Adding or moving a draw changes all
    // cases after it.
    std::mt19937 random(20261212);
    int hits[4] = {}, cases = 0;
    for (int n = 0; n < 600; ++n, ++cases) {
        std::unique_ptr<CSprite> a(RandomSprite(random)), b(RandomSprite(random));
        const Place pa = RandomPlace(random, a.get());
        Place pb = RandomPlace(random, b.get());
        // The other sprite near the first, so both answers are common.
        const int32_t shiftX = pa.x + static_cast<int32_t>(random() % 13) - 6 - pb.x;
        // Cancels pb's own position and puts it within 6 pixels of pa. With pa.y = 10, pb.y = -15
        // and a draw of 0 the shift is 10 + 0 - 6 + 15 = 19, and pb.y becomes 4.
        const int32_t shiftY = pa.y + static_cast<int32_t>(random() % 13) - 6 - pb.y;
        pb.x += shiftX;
        pb.y += shiftY;
        // The box moves by the same amount as the position; otherwise it would no longer surround
        // the sprite and most pairs would miss.
        pb.box = {pb.box.left + shiftX, pb.box.top + shiftY, pb.box.right + shiftX, pb.box.bottom + shiftY};
        SCOPED_TRACE("case " + std::to_string(n) + ": scales " + std::to_string(pa.xscale) + "," + std::to_string(pa.yscale) +
                     " angle " + std::to_string(pa.angle) + " against scales " + std::to_string(pb.xscale) + "," +
                     std::to_string(pb.yscale) + " angle " + std::to_string(pb.angle));

        const bool pair = ReferencePair(pa, pb);
        // ASSERT stops at the first disagreement, and the trace above names the placement that
        // caused it.
        ASSERT_EQ(a->CollisionSprite(pa.frame, pa.box, pa.x, pa.y, pa.xscale, pa.yscale, pa.angle, b.get(), pb.frame,
                                     pb.box, pb.x, pb.y, pb.xscale, pb.yscale, pb.angle),
                  pair);
        hits[0] += pair;

        const InstanceBox rect = RandomRect(random);
        const bool inRect = ReferenceRectangle(pa, rect, false);
        ASSERT_EQ(a->CollisionRectangle(pa.frame, pa.box, pa.x, pa.y, pa.xscale, pa.yscale, pa.angle, rect), inRect);
        hits[1] += inRect;

        const bool inEllipse = ReferenceRectangle(pa, rect, true);
        ASSERT_EQ(a->CollisionEllipse(pa.frame, pa.box, pa.x, pa.y, pa.xscale, pa.yscale, pa.angle, rect), inEllipse);
        hits[2] += inEllipse;

        const int32_t px = pa.x + static_cast<int32_t>(random() % 9) - 4, py = pa.y + static_cast<int32_t>(random() % 9) - 4;
        const bool atPoint = ShapeSolid(pa, px, py);
        // The reference leaves pa.box out here, and a trimmed box may end one pixel from the
        // position while the point lies up to 4 away. Agreement therefore also shows that the
        // point test does not apply the box.
        ASSERT_EQ(a->CollisionPoint(pa.frame, pa.box, pa.x, pa.y, pa.xscale, pa.yscale, pa.angle, px, py), atPoint);
        hits[3] += atPoint;
    }
    // The table is only worth something when both answers occur often.
    for (int h : hits) {
        // With 600 cases each kind of test must hit more than 30 and fewer than 570 times. A
        // change to sizes, density or scales that makes one answer rare fails here.
        EXPECT_GT(h, cases / 20);
        EXPECT_LT(h, cases - cases / 20);
    }
}

TEST(SpritePrecise, RotationAndHalfPixelsMapAsPlaced) {
    // One solid pixel 10 columns right of the origin: at angle 90 it lies 10 pixels above the origin.
    std::vector<std::string> rows(21, std::string(21, '.'));
    // Row 10, column 20, with the origin at (10, 10).
    rows[10][20] = '#';
    MaskSprite ray(21, 21, 10, 10, {rows});
    const InstanceBox any{-100, -100, 100, 100};
    // Room y grows downwards, so "above" is y = 40. At angle 0 the same pixel is at (60, 50), as
    // the next two checks show.
    EXPECT_TRUE(ray.sprite.CollisionPoint(0, any, 50, 50, 1, 1, 90, 50, 40));
    EXPECT_FALSE(ray.sprite.CollisionPoint(0, any, 50, 50, 1, 1, 0, 50, 40));
    EXPECT_TRUE(ray.sprite.CollisionPoint(0, any, 50, 50, 1, 1, 0, 60, 50));

    // Column 0 solid, scale 2: the room pixel left of the origin maps to u = -0.5. The point test rounds
    // down and misses; the sprite test truncates to column 0 and hits.
    MaskSprite column(4, 1, 0, 0, {{"#..."}});
    MaskSprite dot(1, 1, 0, 0, {{"#"}});
    // Four columns at scale 2 cover 10..17. The box begins at 9 because the pair test looks only
    // where the boxes meet, and column 9 is the one in question.
    const InstanceBox wide{9, 0, 17, 0};
    EXPECT_FALSE(column.sprite.CollisionPoint(0, wide, 10, 0, 2, 1, 0, 9, 0));
    EXPECT_TRUE(column.sprite.CollisionSprite(0, wide, 10, 0, 2, 1, 0, &dot.sprite, 0, {9, 0, 9, 0}, 9, 0, 1, 1, 0));
}

TEST(SpritePrecise, BoxesShareOneColumn) {
    // Placed at x = 0 the solid pixel is at room (2, 0). At x = 2 `right` has its pixel at (2, 2)
    // and `rightTop` at (2, 0), so only the latter coincides.
    MaskSprite left(3, 3, 0, 0, {{"..#", "...", "..."}});
    MaskSprite right(3, 3, 0, 0, {{"...", "...", "#.."}});
    MaskSprite rightTop(3, 3, 0, 0, {{"#..", "...", "..."}});
    // Left covers x 0..2, right x 2..4: column 2 is shared.
    EXPECT_FALSE(left.sprite.CollisionSprite(0, {0, 0, 2, 2}, 0, 0, 1, 1, 0, &right.sprite, 0, {2, 0, 4, 2}, 2, 0, 1, 1, 0));
    EXPECT_TRUE(left.sprite.CollisionSprite(0, {0, 0, 2, 2}, 0, 0, 1, 1, 0, &rightTop.sprite, 0, {2, 0, 4, 2}, 2, 0, 1, 1, 0));
    // The placement is the same as in the hit above; only the second box starts at 3. The miss
    // therefore comes from the boxes alone, though the solid pixels still coincide.
    EXPECT_FALSE(left.sprite.CollisionSprite(0, {0, 0, 2, 2}, 0, 0, 1, 1, 0, &rightTop.sprite, 0, {3, 0, 5, 2}, 2, 0, 1, 1, 0))
        << "boxes that do not meet never collide";
}

TEST(SpritePrecise, SegmentsAndThinEllipses) {
    MaskSprite cross(5, 5, 0, 0, {{".....", ".....", "..#..", ".....", "....."}});
    const InstanceBox box{0, 0, 4, 4};
    // The only solid pixel is (2, 2). The line from (0, 1) to (3, 4) is at y = 3 when x = 2 and
    // misses; the one from (1, 0) to (3, 4) has x = 1 + 2/2 = 2 at y = 2 and hits; the one from
    // (0, 0) to (1, 4) is only at x = 0.5 there.
    struct Case {
        const char* what;
        int32_t x1, y1, x2, y2;
        bool hit;
    } cases[] = {
        {"vertical through the pixel", 2, 0, 2, 4, true},
        {"vertical beside it", 3, 0, 3, 4, false},
        {"horizontal through it", 0, 2, 4, 2, true},
        {"diagonal through it", 0, 0, 4, 4, true},
        {"diagonal past it", 0, 1, 3, 4, false},
        {"steep through it", 1, 0, 3, 4, true},
        {"steep past it", 0, 0, 1, 4, false},
        {"given right to left", 4, 4, 0, 0, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cross.sprite.CollisionLine(0, box, 0, 0, 1, 1, 0, c.x1, c.y1, c.x2, c.y2), c.hit) << c.what;

    // A rectangle one pixel wide: only its centre column counts, over its full height.
    MaskSprite full(5, 5, 0, 0, {{"#####", "#####", "#####", "#####", "#####"}});
    MaskSprite edge(5, 5, 0, 0, {{"#....", ".....", ".....", ".....", "....#"}});
    // The half width is (5 - 4) / 2 = 0, so column 4 gives NaN and counts in every row, down to
    // the solid pixel at (4, 4).
    EXPECT_TRUE(edge.sprite.CollisionEllipse(0, box, 0, 0, 1, 1, 0, {4, 0, 5, 4}));
    // Centre (1, 2), half axes 1 and 2: the pixel (0, 0) gives 1 + 1 = 2, beyond 1. The other
    // solid pixel, (4, 4), lies outside the rectangle.
    EXPECT_FALSE(edge.sprite.CollisionEllipse(0, box, 0, 0, 1, 1, 0, {0, 0, 3, 4})) << "corners lie outside the ellipse";
    EXPECT_TRUE(full.sprite.CollisionEllipse(0, box, 0, 0, 1, 1, 0, {2, 2, 2, 2})) << "0/0 at the centre counts as inside";
}

TEST(SpritePrecise, SpritesWithoutMasksOrFrames) {
    CSprite plain;
    plain.width = plain.height = 4;
    plain.frameCount = 2;  // no masks: never a modulo by the mask count
    const InstanceBox box{0, 0, 3, 3};
    // With frames but no masks the shape tests answer true without looking at the position, even
    // at (100, 100) far outside box and frame. Callers have to do the box test themselves.
    EXPECT_TRUE(plain.CollisionPoint(7, box, 0, 0, 1, 1, 0, 100, 100));
    EXPECT_TRUE(plain.CollisionRectangle(-3, box, 0, 0, 1, 1, 0, {0, 0, 1, 1}));
    EXPECT_TRUE(plain.CollisionEllipse(5, box, 0, 0, 1, 1, 0, {0, 0, 1, 1}));
    EXPECT_TRUE(plain.CollisionLine(9, box, 0, 0, 1, 1, 0, 0, 0, 3, 1));
    MaskSprite dot(1, 1, 0, 0, {{"#"}});
    EXPECT_TRUE(plain.CollisionSprite(11, box, 0, 0, 1, 1, 0, &dot.sprite, 0, {3, 3, 3, 3}, 3, 3, 1, 1, 0))
        << "the frame rectangle counts as solid";
    // Unlike the shape tests, the pair test does map the pixel: column 4 is past the last column,
    // 3, of a frame 4 wide.
    EXPECT_FALSE(plain.CollisionSprite(11, box, 0, 0, 1, 1, 0, &dot.sprite, 0, {4, 3, 4, 3}, 4, 3, 1, 1, 0));
    // The inverse of a zero scale is infinite, and 0 times infinity is NaN, so every pixel maps to
    // a value that is not finite and none is solid.
    EXPECT_FALSE(plain.CollisionSprite(0, box, 0, 0, 0, 0, 0, &dot.sprite, 0, {3, 3, 3, 3}, 3, 3, 1, 1, 0))
        << "a zero scale maps nothing inside the frame";

    // A sprite with no frames misses everywhere, even where one without masks would hit, so the
    // frame count is what separates the two. In the pair test an empty or null other sprite is a
    // miss as well.
    CSprite empty;
    EXPECT_FALSE(empty.CollisionPoint(0, box, 0, 0, 1, 1, 0, 0, 0));
    EXPECT_FALSE(empty.CollisionRectangle(0, box, 0, 0, 1, 1, 0, box));
    EXPECT_FALSE(plain.CollisionSprite(0, box, 0, 0, 1, 1, 0, &empty, 0, box, 0, 0, 1, 1, 0));
    EXPECT_FALSE(plain.CollisionSprite(0, box, 0, 0, 1, 1, 0, nullptr, 0, box, 0, 0, 1, 1, 0));
}

// ---- Masks built from pixels ----

CBitmap32* Bitmap(int32_t width, int32_t height, const std::vector<uint32_t>& words) {
    // Pixels beyond the given words keep the fill value 0. There must be no more words than width
    // * height, because the copy is not bounded by `bytes`. Alpha is the top byte of each word.
    CBitmap32* bitmap = CBitmap32::CreateFilled(width, height, 0);
    int32_t bytes = 0;
    uint8_t* pixels = bitmap->GetPixelData(&bytes);
    if (!words.empty()) memcpy(pixels, words.data(), words.size() * 4);
    return bitmap;
}

// Each row ends in a slash, so a 3 x 1 mask reads "#../". The index must name an existing mask.
std::string MaskText(const CSprite& s, size_t index) {
    std::string text;
    for (int32_t y = 0; y < s.height; ++y) {
        for (int32_t x = 0; x < s.width; ++x) text += s.masks[index].data[static_cast<size_t>(y * s.width + x)] ? '#' : '.';
        text += '/';
    }
    return text;
}

// A pixel is solid when its word, cut down to the alpha byte in place, is greater than the
// tolerance, both unsigned. 0x80123456 becomes 0x80000000: above 0x01000000 but not above
// 0x80FFFFFF. The colour bits must be cleared first, or the transparent 0x00FFFFFF would be solid
// at tolerance 0.
TEST(SpriteMasks, ToleranceComparesTheWholeAlphaWord) {
    CSprite sprite;
    sprite.width = 4;
    sprite.height = 1;
    sprite.frameCount = 1;
    sprite.bitmaps.push_back(Bitmap(4, 1, {0x00FFFFFFu, 0x01000000u, 0x80123456u, 0xFF000000u}));
    struct Case {
        uint32_t tolerance;
        const char* mask;
    } cases[] = {{0, ".###/"}, {16777215, ".###/"}, {0x01000000u, "..##/"}, {0x80FFFFFFu, "...#/"}, {0xFFFFFFFFu, "..../"}};
    for (const Case& c : cases) {
        // Each call replaces the masks of the one before; the size check that follows would catch
        // appending.
        sprite.CreateCollisionMask(true, 1, 0, 0, 0, 0, MASK_PRECISE, c.tolerance);
        ASSERT_EQ(sprite.masks.size(), 1u);
        EXPECT_EQ(MaskText(sprite, 0), c.mask) << c.tolerance;
    }
}

TEST(SpriteMasks, ShapesFillTheBoxAndSharedMasksAddFrameZero) {
    CSprite sprite;
    sprite.width = sprite.height = 10;
    sprite.frameCount = 1;
    sprite.bitmaps.push_back(Bitmap(10, 10, {}));
    sprite.CreateCollisionMask(true, 1, 0, 0, 0, 0, MASK_ELLIPSE, 0);
    // A reference into the first mask, to be used only before the next CreateCollisionMask, which
    // rebuilds the masks and may leave it dangling.
    const auto& ellipse = sprite.masks[0].data;
    // The centre is the whole number 4 while the radius is 4.5, so the shape is lopsided: column 0
    // gives 0.79 and is solid, column 9 gives 1.23 and is not. Rounding both the same way would
    // change the stored masks.
    EXPECT_EQ(ellipse[4 * 10 + 0], 1) << "(-4/4.5)^2 < 1";
    EXPECT_EQ(ellipse[4 * 10 + 9], 0) << "(5/4.5)^2 > 1";

    // Mode 2 takes the box from the arguments, while mode 1 above used the whole frame in spite of
    // the zeros passed.
    sprite.CreateCollisionMask(true, 2, 1, 1, 3, 2, MASK_RECTANGLE, 0);
    EXPECT_EQ((std::vector<int32_t>{sprite.bboxLeft, sprite.bboxTop, sprite.bboxRight, sprite.bboxBottom}),
              (std::vector<int32_t>{1, 1, 3, 2}));
    // Each row takes 11 characters with its slash, so 33 covers the first three rows: the blank
    // one above the box and its two solid ones.
    EXPECT_EQ(MaskText(sprite, 0).substr(0, 33), "........../.###....../.###....../");
    sprite.CreateCollisionMask(true, 2, -5, -5, 50, 0, MASK_DIAMOND, 0);
    EXPECT_EQ((std::vector<int32_t>{sprite.bboxLeft, sprite.bboxTop, sprite.bboxRight, sprite.bboxBottom}),
              (std::vector<int32_t>{0, 0, 9, 0})) << "a manual box is clamped to the frame";
    sprite.CreateCollisionMask(true, 1, 0, 0, 0, 0, 7, 0);
    EXPECT_EQ(MaskText(sprite, 0).find('#'), std::string::npos) << "an unknown shape builds an empty mask";

    // Three frames, masks not separate: each later mask adds frame 0's.
    CSprite strip;
    strip.width = 3;
    strip.height = 1;
    strip.frameCount = 3;
    strip.bitmaps = {Bitmap(3, 1, {0xFF000000u, 0, 0}), Bitmap(3, 1, {0, 0xFF000000u, 0}), Bitmap(3, 1, {0, 0, 0xFF000000u})};
    strip.CreateCollisionMask(false, 1, 0, 0, 0, 0, MASK_PRECISE, 0);
    ASSERT_EQ(strip.masks.size(), 3u);
    EXPECT_EQ(MaskText(strip, 0), "#../");
    EXPECT_EQ(MaskText(strip, 1), "##./");
    // Frame 2 joined with frame 0 only. A running union would also carry frame 1's pixel and read
    // "###/".
    EXPECT_EQ(MaskText(strip, 2), "#.#/");
    strip.CreateCollisionMask(true, 1, 0, 0, 0, 0, MASK_PRECISE, 0);
    EXPECT_EQ(MaskText(strip, 2), "..#/");
    EXPECT_TRUE(strip.masksExist);
}

TEST(SpriteMasks, AutomaticMasksFollowThePreciseFlagAndCopies) {
    CSprite sprite;
    sprite.width = 2;
    sprite.height = 1;
    sprite.frameCount = 2;
    // The first frame's solid pixel has the smallest nonzero alpha, so the automatic mask has to
    // treat any alpha above 0 as solid.
    sprite.bitmaps = {Bitmap(2, 1, {0x01000000u, 0}), Bitmap(2, 1, {0, 0xFF000000u})};
    sprite.CreateMask();
    ASSERT_EQ(sprite.masks.size(), 2u);
    EXPECT_EQ(MaskText(sprite, 0), "#./");
    EXPECT_EQ(MaskText(sprite, 1), ".#/");
    // masksExist follows the flag in both directions, with no further CreateMask call from the
    // caller.
    sprite.SetPrecise(false);
    EXPECT_FALSE(sprite.masksExist);
    sprite.SetPrecise(true);
    EXPECT_TRUE(sprite.masksExist);

    CSprite copy;
    copy.Assign(&sprite);
    EXPECT_EQ(copy.frameCount, 2);
    ASSERT_EQ(copy.bitmaps.size(), 2u);
    EXPECT_NE(copy.bitmaps[0], sprite.bitmaps[0]) << "the copy owns its own pixels";
    ASSERT_EQ(copy.masks.size(), 2u);
    EXPECT_EQ(MaskText(copy, 1), ".#/");
    // Assign drops what the destination had, so without a guard this call would destroy the very
    // pixels it is about to copy.
    copy.Assign(&copy);  // a sprite assigned to itself stays as it is
    EXPECT_EQ(copy.bitmaps.size(), 2u);
    EXPECT_EQ(MaskText(copy, 1), ".#/");

    // Data-file frames have no pixels to build masks from: a copy of them has none, whatever the source has,
    // and an assignment drops the masks the destination had.
    MaskSprite fromFile(2, 1, 0, 0, {{"#."}});
    // Turns the hand-made sprite into one with data-file frames while its mask stays in place; the
    // single null frame and its offset keep the two vectors the same length.
    fromFile.sprite.framesFromFile = true;
    fromFile.sprite.frames.assign(1, nullptr);
    fromFile.sprite.frameOffsets.assign(1, 0);
    ASSERT_TRUE(fromFile.sprite.masksExist);
    CSprite second;
    // `second` gets real masks first, so that their absence after the next Assign shows they were
    // dropped and not merely never there.
    second.Assign(&sprite);
    ASSERT_TRUE(second.masksExist);
    second.Assign(&fromFile.sprite);
    EXPECT_FALSE(second.masksExist) << "data-file frames build no automatic masks";
    EXPECT_TRUE(second.masks.empty());
    EXPECT_TRUE(second.framesFromFile) << "the copy shares the source's page entries";
    Texture_FreeAll();  // the copies' frames made textures
}

}  // namespace

namespace {

TEST(SpriteMeasures, ExtremeSizesAndBoxesStayInRange) {
    CSprite sprite;
    sprite.originX = 16;
    sprite.originY = 16;
    sprite.width = sprite.height = 32;
    sprite.ComputeCullRadius();
    EXPECT_EQ(sprite.cullRadius, 23);
    sprite.originX = sprite.originY = 0;
    sprite.ComputeCullRadius();
    // With the origin in the corner the far corner is 32 away on both axes: 1024 + 1024 = 2048,
    // whose root 45.25 rounds up.
    EXPECT_EQ(sprite.cullRadius, 46);
    // Values a data file or script may hold: no overflow, the radius held to the int32 range.
    sprite.originX = INT32_MIN;
    // The distance from origin to right edge is 2^31 - 1 + 2^31 = 2^32 - 1, too large for int32,
    // and its square needs more than 32 bits too. The computation must widen before subtracting
    // and clamp before converting back.
    sprite.width = INT32_MAX;
    sprite.ComputeCullRadius();
    EXPECT_EQ(sprite.cullRadius, INT32_MAX);

    CSprite shaped;
    shaped.width = shaped.height = 4;
    shaped.frameCount = 1;
    shaped.bitmaps.push_back(CBitmap32::CreateFilled(4, 4, 0));
    shaped.CreateCollisionMask(true, 3, 0, 0, 0, 0, MASK_ELLIPSE, 0);  // mode 3 keeps the box
    // Written straight into the fields after the mask call, which gets around any clamping of
    // arguments. The sum of left and right overflows int32, and an int32 counter could never step
    // past a right edge of INT32_MAX, so the builder has to widen its sums and limit its loops to
    // the frame.
    shaped.bboxLeft = INT32_MAX - 1;
    shaped.bboxRight = INT32_MAX;
    shaped.bboxTop = INT32_MIN;
    shaped.bboxBottom = INT32_MIN + 1;
    SpriteMask mask;
    shaped.BuildFrameMask(nullptr, &mask, nullptr, MASK_DIAMOND, 0);
    // The mask still has its full 4 * 4 = 16 bytes, all zero, so code indexing it by pixel stays
    // in range.
    EXPECT_EQ(mask.data, std::vector<uint8_t>(16, 0)) << "a box outside the frame marks nothing";
}

}  // namespace

// Collision masks of sprites and the per-pixel tests of a placed frame against points, rectangles,
// ellipses, segments and other sprites.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "assets/sprite.h"
#include "graphics/bitmap32.h"
#include "graphics/profile_section.h"
#include "platform/pi.h"
#include "script/instance.h"

namespace {

// Builds one byte mask per frame, row by row with nonzero for solid, and tests placed frames
// against shapes. A test makes a Placement, walks the room pixels in the overlap of the two
// bounding boxes, maps each back into the frame and stops at the first solid one. A sprite without
// frames never collides. One without masks answers true at once in the shape tests, whereas
// CollisionSprite treats its frame rectangle as solid and still checks the pixels.
constexpr float kNoRotation = 0.0001f;

// A mapped coordinate rounded down, if it lands inside 0..limit-1 (NaN and infinities never do).
bool FloorIndex(float value, int32_t limit, int32_t* out) {
    // Rounding down keeps -0.25 outside: it becomes -1, where truncation would give column 0.
    float down = std::floor(value);
    // The range is tested in float before the cast, since casting NaN or a huge value to int32 is
    // undefined.
    if (!(down >= 0.0f && down < static_cast<float>(limit))) return false;
    *out = static_cast<int32_t>(down);
    return true;
}

bool TruncIndex(double value, int32_t limit, int32_t* out) {
    // Truncation makes the frame reach slightly further than FloorIndex does: -0.25 becomes zero
    // and is accepted as index 0.
    double toward = std::trunc(value);
    if (!(toward >= 0.0 && toward < static_cast<double>(limit))) return false;
    *out = static_cast<int32_t>(toward);
    return true;
}

// Takes 64 bits so that the sum of origin, pixel and position cannot wrap before it is checked.
bool IntIndex(int64_t value, int32_t limit, int32_t* out) {
    if (value < 0 || value >= limit) return false;
    *out = static_cast<int32_t>(value);
    return true;
}

// One placed frame: how room pixels map into its mask.
struct Placement {
    // Both pointers are borrowed, so a Placement must not outlive the sprite or a rebuilding of
    // its masks.
    const CSprite* sprite;
    const SpriteMask* mask;  // null: the frame rectangle is solid
    int32_t x, y;
    float xscale, yscale;
    bool rotated;
    float sine, cosine;

    Placement(const CSprite* s, int32_t frame, int32_t px, int32_t py, float xs, float ys, float angle)
        : sprite(s), mask(s->MaskForFrame(frame)), x(px), y(py), xscale(xs), yscale(ys),
          rotated(!(std::fabs(angle) < kNoRotation)), sine(0.0f), cosine(1.0f) {
        // Computed even when rotated is false, because CollisionLine asks for the rotated mapping
        // at any angle. The angle is in degrees and negated to suit room coordinates, where y
        // grows downwards.
        float a = -angle * kPiFloat / 180.0f;
        sine = std::sin(a);
        cosine = std::cos(a);
    }

    // Decides whether whole-number mapping is possible, which needs both scales to be exactly 1.
    bool Unit() const { return xscale == 1.0f && yscale == 1.0f && !rotated; }

    bool Solid(int32_t u, int32_t v) const {
        // Callers have already checked u and v against the frame size, so without a mask any such
        // pixel is solid.
        if (!mask) return true;
        // Rows are sprite width apart: in a 32 wide frame, pixel (5, 2) is byte 2 * 32 + 5 = 69.
        // An index beyond the data counts as clear.
        size_t at = static_cast<size_t>(v) * static_cast<size_t>(sprite->width) + static_cast<size_t>(u);
        return at < mask->data.size() && mask->data[at] != 0;
    }

    // Exact integer mapping (unit scales, no rotation).
    bool HitExact(int32_t px, int32_t py) const {
        int32_t u, v;
        // With origin 16 and the sprite at x 100, room column 90 falls on frame column 16 + 90 -
        // 100 = 6.
        return IntIndex(static_cast<int64_t>(sprite->originX) + px - x, sprite->width, &u) &&
               IntIndex(static_cast<int64_t>(sprite->originY) + py - y, sprite->height, &v) && Solid(u, v);
    }

    // Single-precision mapping rounded down; `withRotation` uses the sine and cosine even for angle 0.
    bool HitFloor(float px, float py, bool withRotation) const {
        float dx = px - static_cast<float>(x);
        float dy = py - static_cast<float>(y);
        float fu, fv;
        if (withRotation) {
            // Undoes the placement in reverse: rotate back, divide by the scale, then add the
            // origin. At angle 90 the sine is -1 and the cosine about 0, so a pixel 5 above the
            // position (dy -5) maps to 5 right of the origin. A zero scale yields infinity or NaN,
            // which FloorIndex rejects.
            fu = (dy * sine + dx * cosine) / xscale + static_cast<float>(sprite->originX);
            fv = (dy * cosine - dx * sine) / yscale + static_cast<float>(sprite->originY);
        } else {
            // A negative scale mirrors: dx 5 at scale -1 with origin 16 gives column 11.
            fu = dx / xscale + static_cast<float>(sprite->originX);
            fv = dy / yscale + static_cast<float>(sprite->originY);
        }
        int32_t u, v;
        return FloorIndex(fu, sprite->width, &u) && FloorIndex(fv, sprite->height, &v) && Solid(u, v);
    }

    bool Hit(int32_t px, int32_t py) const {
        // The integer path avoids float rounding, which starts to lose whole numbers above
        // 16777216.
        return Unit() ? HitExact(px, py) : HitFloor(static_cast<float>(px), static_cast<float>(py), rotated);
    }
};

// Whether a sprite can answer at all: false without frames.
bool HasFrames(const CSprite* sprite) { return sprite && sprite->frameCount > 0; }

}  // namespace

// ---- Masks ----------------------------------------------------------------------------------------------
void CSprite::FreeMasks() {
    masks.clear();
    // clear alone keeps the allocation; this asks for the memory back.
    masks.shrink_to_fit();
    masksExist = false;
}

const SpriteMask* CSprite::MaskForFrame(int32_t frame) const {
    // Null means solid to Placement, so a sprite without masks is treated as a full rectangle and
    // not as an empty one.
    if (!masksExist || masks.empty()) return nullptr;
    auto count = static_cast<int64_t>(masks.size());
    // Wraps by the number of masks rather than frameCount: frame 5 with 3 masks uses mask 2, and a
    // single mask serves any frame. The remainder takes the sign of frame, hence the correction
    // below.
    int64_t i = frame % count;
    if (i < 0) i += count;
    return &masks[static_cast<size_t>(i)];
}

void CSprite::CreateMask() {
    FreeMasks();
    // Leaves the sprite without masks, which the shape tests then answer as solid.
    if (!precise || !transparent) return;
    if (frameCount <= 0 || kind != SPRITE_BITMAP || framesFromFile) return;
    const size_t pixels = static_cast<size_t>(std::max(width, 0)) * static_cast<size_t>(std::max(height, 0));
    masks.resize(bitmaps.size());
    for (size_t i = 0; i < bitmaps.size(); ++i) {
        SpriteMask& mask = masks[i];
        mask.size = static_cast<int32_t>(pixels);
        mask.data.assign(pixels, 0);
        const CBitmap32* bitmap = bitmaps[i];
        // A frame with no usable bitmap keeps its zeroed mask and can never be hit.
        if (!bitmap || !bitmap->IsValid()) continue;
        // A bitmap smaller than the sprite leaves the rest of the mask clear, and a larger one is
        // cut off.
        const int32_t w = std::min(width, bitmap->GetWidth()), h = std::min(height, bitmap->GetHeight());
        for (int32_t y = 0; y < h; ++y) {
            for (int32_t x = 0; x < w; ++x) {
                // Rows are spaced by the sprite's width, not by the clipped w, because Solid reads
                // them that way. Any nonzero top byte makes the pixel solid.
                mask.data[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
                    (bitmap->Pixel(x, y) >> 24) != 0 ? 1 : 0;
            }
        }
    }
    masksExist = !masks.empty();
}

void CSprite::BuildFrameMask(const SpriteMask* other, SpriteMask* target, const CBitmap32* bitmap, int32_t shape,
                             uint32_t tolerance) const {
    const int32_t w = std::max(width, 0), h = std::max(height, 0);
    const size_t pixels = static_cast<size_t>(w) * static_cast<size_t>(h);
    target->size = static_cast<int32_t>(pixels);
    target->data.assign(pixels, 0);
    auto at = [w](int32_t x, int32_t y) { return static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x); };
    if (shape == MASK_PRECISE) {
        if (bitmap && bitmap->IsValid()) {
            const int32_t bw = std::min(w, bitmap->GetWidth()), bh = std::min(h, bitmap->GetHeight());
            for (int32_t y = 0; y < bh; ++y) {
                // The top byte is compared in place, without shifting it down, so tolerance must
                // be on the same scale: with 0x7F000000 a top byte of 0x80 is solid and 0x7F is
                // clear.
                for (int32_t x = 0; x < bw; ++x) target->data[at(x, y)] = (bitmap->Pixel(x, y) & 0xFF000000u) > tolerance ? 1 : 0;
            }
        }
    } else if (shape == MASK_RECTANGLE || shape == MASK_ELLIPSE || shape == MASK_DIAMOND) {
        // The box edges are inclusive. For 0..30 the centre is 15 and the radius 15.5, so columns
        // 0 and 30 come to 15 / 15.5 and lie inside. The added half also keeps a box of one pixel
        // from having a zero radius.
        const int64_t cx = (static_cast<int64_t>(bboxLeft) + bboxRight) / 2, cy = (static_cast<int64_t>(bboxTop) + bboxBottom) / 2;
        const double rx = static_cast<double>(cx - bboxLeft) + 0.5, ry = static_cast<double>(cy - bboxTop) + 0.5;
        // The shape keeps the measures of the full box, but writing is limited to the frame so
        // that no index leaves the mask.
        const int32_t left = std::max(bboxLeft, 0), right = std::min(bboxRight, w - 1);
        const int32_t top = std::max(bboxTop, 0), bottom = std::min(bboxBottom, h - 1);
        for (int32_t y = top; y <= bottom; ++y) {
            for (int32_t x = left; x <= right; ++x) {
                bool solid = false;
                if (shape == MASK_RECTANGLE) {
                    solid = true;
                } else if (rx > 0 && ry > 0) {
                    double nx = static_cast<double>(x - cx) / rx, ny = static_cast<double>(y - cy) / ry;
                    // In a 0..30 square, pixel (5, 5) has nx and ny of about -0.645: the squares
                    // add up to 0.83, inside the ellipse, while the absolute values add up to
                    // 1.29, outside the diamond.
                    solid = shape == MASK_ELLIPSE ? nx * nx + ny * ny < 1.0 : std::fabs(nx) + std::fabs(ny) < 1.0;
                }
                if (solid) target->data[at(x, y)] = 1;
            }
        }
    }
    if (other) {
        // Solid pixels of the other mask are added and nothing is cleared. The shorter length
        // guards against masks of different size.
        const size_t common = std::min(other->data.size(), target->data.size());
        for (size_t i = 0; i < common; ++i) {
            if (other->data[i] != 0) target->data[i] = 1;
        }
    }
}

void CSprite::CreateCollisionMask(bool separate, int32_t mode, int32_t left, int32_t top, int32_t right,
                                  int32_t bottom, int32_t shape, uint32_t tolerance) {
    if (kind != SPRITE_BITMAP) return;
    FreeMasks();
    if (framesFromFile || frameCount <= 0) return;
    // Modes 0 and 1 take the whole frame with inclusive edges, so width 32 gives right 31. A mode
    // other than 0, 1 or 2 keeps the box the sprite already has, and the geometric shapes are
    // built from that.
    if (mode == 0 || mode == 1) {
        bboxLeft = 0;
        bboxTop = 0;
        bboxRight = width - 1;
        bboxBottom = height - 1;
    } else if (mode == 2) {
        // Kept at 0 or above because std::clamp needs its upper limit not to be below the lower
        // one. For width 32, a right edge of 40 becomes 31.
        const int32_t maxX = std::max(width - 1, 0), maxY = std::max(height - 1, 0);
        bboxLeft = std::clamp(left, 0, maxX);
        bboxRight = std::clamp(right, 0, maxX);
        bboxTop = std::clamp(top, 0, maxY);
        bboxBottom = std::clamp(bottom, 0, maxY);
    }
    masks.resize(static_cast<size_t>(frameCount));
    for (size_t i = 0; i < masks.size(); ++i) {
        // There may be fewer bitmaps than frames. A precise mask without a bitmap has no solid
        // pixels of its own, while the geometric shapes do not need one.
        const CBitmap32* bitmap = i < bitmaps.size() ? bitmaps[i] : nullptr;
        // masks[0] is built first and without a base, so it is complete when later frames merge
        // it. The list was resized beforehand, so this pointer stays valid.
        const SpriteMask* base = separate || i == 0 ? nullptr : &masks[0];
        BuildFrameMask(base, &masks[i], bitmap, shape, tolerance);
    }
    masksExist = true;
}

// ---- Precise tests ---------------------------------------------------------------------------------------
bool CSprite::CollisionPoint(int32_t frame, const InstanceBox&, int32_t x, int32_t y, float xscale, float yscale,
                             float angle, int32_t px, int32_t py) const {
    if (!HasFrames(this)) return false;
    // No position is compared here: the answer says nothing about where the point lies.
    if (!masksExist) return true;
    Placement placed(this, frame, x, y, xscale, yscale, angle);
    // Uses the rounded-down float mapping even for an unscaled, unrotated frame, where the
    // rectangle test would take the exact one.
    return placed.HitFloor(static_cast<float>(px), static_cast<float>(py), placed.rotated);
}

bool CSprite::CollisionRectangle(int32_t frame, const InstanceBox& box, int32_t x, int32_t y, float xscale,
                                 float yscale, float angle, const InstanceBox& rect) const {
    if (!HasFrames(this)) return false;
    if (!masksExist) return true;
    Placement placed(this, frame, x, y, xscale, yscale, angle);
    // Edges are inclusive, so boxes 0..31 and 31..50 share column 31. Without an overlap left
    // exceeds right, the loops do not run and the result is false.
    const int32_t left = std::max(box.left, rect.left), right = std::min(box.right, rect.right);
    const int32_t top = std::max(box.top, rect.top), bottom = std::min(box.bottom, rect.bottom);
    // The counters are 64 bits wide because an int32 counter could not step past a right edge of
    // INT32_MAX.
    for (int64_t px = left; px <= right; ++px) {
        for (int64_t py = top; py <= bottom; ++py) {
            if (placed.Hit(static_cast<int32_t>(px), static_cast<int32_t>(py))) return true;
        }
    }
    return false;
}

bool CSprite::CollisionEllipse(int32_t frame, const InstanceBox& box, int32_t x, int32_t y, float xscale,
                               float yscale, float angle, const InstanceBox& rect) const {
    if (!HasFrames(this)) return false;
    if (!masksExist) return true;
    Placement placed(this, frame, x, y, xscale, yscale, angle);
    const int32_t left = std::max(box.left, rect.left), right = std::min(box.right, rect.right);
    const int32_t top = std::max(box.top, rect.top), bottom = std::min(box.bottom, rect.bottom);
    // Added in 64 bits before halving, so large coordinates cannot overflow.
    const auto ecx = static_cast<int32_t>((static_cast<int64_t>(rect.right) + rect.left) / 2);
    const auto ecy = static_cast<int32_t>((static_cast<int64_t>(rect.top) + rect.bottom) / 2);
    // The radius is halved as an integer: a rectangle 0..30 has centre 15 and radius 15, and its
    // outermost columns give exactly 1, which still counts as inside.
    const auto erx = static_cast<float>((static_cast<int64_t>(rect.right) - rect.left) / 2);
    const auto ery = static_cast<float>((static_cast<int64_t>(rect.bottom) - rect.top) / 2);
    for (int64_t px = left; px <= right; ++px) {
        for (int64_t py = top; py <= bottom; ++py) {
            // With a zero radius, a pixel off the centre divides to infinity and is skipped.
            float nx = static_cast<float>(px - ecx) / erx, ny = static_cast<float>(py - ecy) / ery;
            // 0/0 (the centre of a zero radius) is NaN and counts as inside.
            if (nx * nx + ny * ny > 1.0f) continue;
            if (placed.Hit(static_cast<int32_t>(px), static_cast<int32_t>(py))) return true;
        }
    }
    return false;
}

bool CSprite::CollisionLine(int32_t frame, const InstanceBox& box, int32_t x, int32_t y, float xscale, float yscale,
                            float angle, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
    if (!HasFrames(this)) return false;
    if (!masksExist) return true;
    if (x1 == x2 || y1 == y2) {
        // A horizontal or vertical segment is a rectangle one pixel thick. Handling it here also
        // guarantees that neither slope below divides by zero.
        InstanceBox rect{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
        return CollisionRectangle(frame, box, x, y, xscale, yscale, angle, rect);
    }
    Placement placed(this, frame, x, y, xscale, yscale, angle);
    const int64_t dx = static_cast<int64_t>(x2) - x1, dy = static_cast<int64_t>(y2) - y1;
    // Walks along the longer axis, so the other coordinate moves by at most one pixel per step and
    // the line has no gaps. From (0, 0) to (10, 4) it visits 11 columns with slope 0.4, and column
    // 5 gives y 2.
    if (std::llabs(dy) <= std::llabs(dx)) {
        // The loop counts upwards, so the ends are swapped as pairs, which leaves the line itself
        // unchanged.
        if (x2 < x1) {
            std::swap(x1, x2);
            std::swap(y1, y2);
        }
        // Taken from the coordinates again, since dx and dy were computed before the possible
        // swap.
        const float slope = static_cast<float>(y2 - static_cast<int64_t>(y1)) / static_cast<float>(x2 - static_cast<int64_t>(x1));
        // The box limits just the walked axis; a y outside the frame is turned down by the
        // mapping.
        for (int64_t px = std::max(box.left, x1); px <= std::min(box.right, x2); ++px) {
            float py = static_cast<float>(px - x1) * slope + static_cast<float>(y1);
            // Always takes the rotated formula, which at angle 0 works with sine 0 and cosine 1.
            if (placed.HitFloor(static_cast<float>(px), py, true)) return true;
        }
    } else {
        if (y2 < y1) {
            std::swap(x1, x2);
            std::swap(y1, y2);
        }
        // The steep case with the axes exchanged: from (0, 0) to (4, 10) it visits 11 rows, and
        // row 5 gives x 2.
        const float slope = static_cast<float>(x2 - static_cast<int64_t>(x1)) / static_cast<float>(y2 - static_cast<int64_t>(y1));
        for (int64_t py = std::max(box.top, y1); py <= std::min(box.bottom, y2); ++py) {
            float px = static_cast<float>(py - y1) * slope + static_cast<float>(x1);
            if (placed.HitFloor(px, static_cast<float>(py), true)) return true;
        }
    }
    return false;
}

bool CSprite::CollisionSprite(int32_t frame, const InstanceBox& box, int32_t x, int32_t y, float xscale,
                              float yscale, float angle, const CSprite* other, int32_t otherFrame,
                              const InstanceBox& otherBox, int32_t otherX, int32_t otherY, float otherXscale,
                              float otherYscale, float otherAngle) const {
    ProfileSection section(profile_section::kPreciseCollision);
    // There is no early answer for missing masks here: a null mask makes that sprite's frame
    // rectangle solid, and the other sprite's pixels still count.
    if (!HasFrames(this) || !HasFrames(other)) return false;
    const Placement a(this, frame, x, y, xscale, yscale, angle);
    const Placement b(other, otherFrame, otherX, otherY, otherXscale, otherYscale, otherAngle);
    const int32_t left = std::max(box.left, otherBox.left), right = std::min(box.right, otherBox.right);
    const int32_t top = std::max(box.top, otherBox.top), bottom = std::min(box.bottom, otherBox.bottom);
    // Reciprocals let the pixel loop multiply instead of divide. A zero scale gives infinity,
    // whose products TruncIndex rejects.
    const float ax = 1.0f / xscale, ay = 1.0f / yscale, bx = 1.0f / otherXscale, by = 1.0f / otherYscale;
    const bool unscaled = ax == 1.0f && ay == 1.0f && bx == 1.0f && by == 1.0f;
    // Compared with exactly 0, without the kNoRotation margin used by Placement.
    const bool unrotated = angle == 0.0f && otherAngle == 0.0f;

    // Room pixel to a placement's mask, in double precision from single values, truncated.
    auto hitScaled = [](const Placement& p, float ix, float iy, int64_t px, int64_t py, bool rotate) {
        // Subtracted as 64-bit integers before the conversion, so the offset is exact.
        double dx = static_cast<double>(px - p.x), dy = static_cast<double>(py - p.y);
        double u, v;
        if (rotate) {
            u = (dy * p.sine + dx * p.cosine) * ix + p.sprite->originX;
            v = (dy * p.cosine - dx * p.sine) * iy + p.sprite->originY;
        } else {
            u = dx * ix + p.sprite->originX;
            v = dy * iy + p.sprite->originY;
        }
        int32_t iu, iv;
        // Rounds towards zero, unlike the shape tests, so a pixel mapped to -0.5 still lands in
        // column 0.
        return TruncIndex(u, p.sprite->width, &iu) && TruncIndex(v, p.sprite->height, &iv) && p.Solid(iu, iv);
    };
    for (int64_t px = left; px <= right; ++px) {
        for (int64_t py = top; py <= bottom; ++py) {
            bool hit;
            if (unscaled && unrotated) {
                // Both frames must be solid at the same room pixel; b is not looked up when a
                // misses.
                hit = a.HitExact(static_cast<int32_t>(px), static_cast<int32_t>(py)) &&
                      b.HitExact(static_cast<int32_t>(px), static_cast<int32_t>(py));
            } else {
                // One rotated sprite puts both on the rotated formula; the one at angle 0 has sine
                // 0 and cosine 1, so its mapping does not change.
                hit = hitScaled(a, ax, ay, px, py, !unrotated) && hitScaled(b, bx, by, px, py, !unrotated);
            }
            if (hit) return true;
        }
    }
    return false;
}

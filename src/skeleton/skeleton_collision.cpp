// An instance skeleton's collision tests: its box, and its bounding polygons against points, lines,
// rectangles, ellipses, other skeletons and sprite masks, each after posing it.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

#include "platform/crt.h"
#include "script/instance.h"
#include "skeleton/skeleton_instance.h"

namespace {

// Truncation toward zero that stays defined for values outside the int range.
int64_t Trunc(double v) {
    // The limits lie well inside the 64-bit range, so a pixel coordinate can still be subtracted
    // from the result without overflow. The negated test also catches NaN, which ends at the lower
    // limit.
    if (!(v > -4e18 && v < 4e18)) return v > 0 ? INT64_C(4000000000000000000) : -INT64_C(4000000000000000000);
    return static_cast<int64_t>(v);
}

}  // namespace

// Room coordinates grow downwards: collisions pose as drawing does, whether or not anything was drawn yet.

bool CSkeletonInstance::GetBoundingBox(InstanceBox& box, int32_t frame, float x, float y, float xscale, float yscale,
                                       float angle) {
    // This count dates from the last update, before the pose below, so bounds that held no polygon
    // then answer false without being posed.
    if (!bounds || bounds->count == 0) return false;
    Bone_SetYDown(1);
    Pose(frame, x, y, xscale, yscale, angle, nullptr);
    // A pose that hid the last polygon leaves the empty bounds' corners: their sides convert as x86 does.
    box.left = Crt_DoubleToInt32(bounds->minX + 0.5);
    // The float is widened to double before 0.5 is added, so large coordinates do not swallow the
    // half.
    box.top = Crt_DoubleToInt32(bounds->minY + 0.5);
    box.right = Crt_DoubleToInt32(bounds->maxX + 0.5);
    box.bottom = Crt_DoubleToInt32(bounds->maxY + 0.5);
    return true;
}

bool CSkeletonInstance::CollidePoint(int32_t frame, float x, float y, float xscale, float yscale, float angle,
                                     float px, float py) {
    // The skeleton stands for the bounds too: they are used below without a null test of their
    // own, so the two must exist together.
    if (!skeleton) return false;
    Bone_SetYDown(1);
    // Posing comes before the query because the polygons are in room coordinates for one frame,
    // position, scale and angle. The instance keeps this pose after the call.
    Pose(frame, x, y, xscale, yscale, angle, nullptr);
    return SkeletonBounds_ContainsPoint(bounds, px, py) != nullptr;
}

bool CSkeletonInstance::CollideLine(int32_t frame, float x, float y, float xscale, float yscale, float angle, float x1,
                                    float y1, float x2, float y2) {
    if (!skeleton) return false;
    Bone_SetYDown(1);
    Pose(frame, x, y, xscale, yscale, angle, nullptr);
    return SkeletonBounds_IntersectsSegment(bounds, x1, y1, x2, y2) != nullptr;
}

bool CSkeletonInstance::CollideRectangle(int32_t frame, float x, float y, float xscale, float yscale, float angle,
                                         const InstanceBox& rect) {
    if (!skeleton) return false;
    Bone_SetYDown(1);
    Pose(frame, x, y, xscale, yscale, angle, nullptr);
    const auto x1 = static_cast<float>(rect.left), y1 = static_cast<float>(rect.top);
    const auto x2 = static_cast<float>(rect.right), y2 = static_cast<float>(rect.bottom);
    // The diagonal goes first and can meet a polygon that lies within the four sides and touches
    // none of them. The sides then follow, and the first crossing ends the test.
    return SkeletonBounds_IntersectsSegment(bounds, x1, y1, x2, y2) ||
           SkeletonBounds_IntersectsSegment(bounds, x1, y1, x2, y1) ||
           SkeletonBounds_IntersectsSegment(bounds, x2, y1, x2, y2) ||
           SkeletonBounds_IntersectsSegment(bounds, x2, y2, x1, y2) ||
           SkeletonBounds_IntersectsSegment(bounds, x1, y2, x1, y1);
}

bool CSkeletonInstance::CollideEllipse(int32_t frame, float x, float y, float xscale, float yscale, float angle,
                                       const InstanceBox& rect) {
    if (!skeleton) return false;
    Bone_SetYDown(1);
    Pose(frame, x, y, xscale, yscale, angle, nullptr);
    // Zero scales must leave here, as the mapping below divides by them.
    if (bounds->count == 0 || xscale == 0 || yscale == 0) return false;
    // The ellipse of the rectangle with integer halves, in single precision. A rectangle under two pixels
    // across has a zero radius and holds no pixel: the quotient is infinite, or undefined at the centre,
    // and neither is within 1 (unlike a sprite mask's test, which counts the undefined centre as inside).
    const int64_t cx = (static_cast<int64_t>(rect.left) + rect.right) / 2;
    const int64_t cy = (static_cast<int64_t>(rect.top) + rect.bottom) / 2;
    // The 64-bit difference cannot overflow for far-apart sides. Left 10 and right 20 give centre
    // 15 and radius 5; left 0 and right 1 give radius 0.
    const auto rx = static_cast<float>((static_cast<int64_t>(rect.right) - rect.left) / 2);
    const auto ry = static_cast<float>((static_cast<int64_t>(rect.bottom) - rect.top) / 2);
    const double minX = bounds->minX, minY = bounds->minY, maxX = bounds->maxX, maxY = bounds->maxY;
    const double w = maxX - minX, h = maxY - minY;
    // The distance from the box's corner to the skeleton's position; it turns offsets from the
    // position into columns and rows counted from that corner.
    const double ox = x - minX, oy = y - minY;
    const bool plain = xscale == 1 && yscale == 1 && std::fabs(angle) < 0.0001f;
    // The angle is negated to undo the skeleton's turn: the loop goes from room pixels back to
    // unturned ones.
    const double theta = -angle * 3.1415927 / 180.0;
    const double s = std::sin(theta), c = std::cos(theta);
    // Just the overlap of the rectangle and the bounds is scanned, last pixel included. If they
    // are apart, from exceeds to and the loop does not run. The rectangle's int sides also keep
    // the scan finite when the bounds are huge.
    const int64_t xFrom = Trunc(std::max<double>(rect.left, minX)), xTo = Trunc(std::min<double>(rect.right, maxX));
    const int64_t yFrom = Trunc(std::max<double>(rect.top, minY)), yTo = Trunc(std::min<double>(rect.bottom, maxY));
    for (int64_t py = yFrom; py <= yTo; ++py) {
        for (int64_t px = xFrom; px <= xTo; ++px) {
            const float ex = static_cast<float>(px - cx) / rx, ey = static_cast<float>(py - cy) / ry;
            // Written as a negated comparison so that a NaN quotient is skipped as well.
            if (!(ex * ex + ey * ey <= 1.0f)) continue;
            double u, v;
            if (plain) {
                // Here x - ox is the box's left side again, so no rotation is needed. With minX
                // 10, Trunc(9.5) is 9 and pixel 10 becomes column 1.
                u = static_cast<double>(px - Trunc(x - ox - 0.5));
                v = static_cast<double>(py - Trunc(y - oy - 0.5));
            } else {
                const double dx = static_cast<double>(px) - x, dy = static_cast<double>(py) - y;
                // Turns the offset back, then removes the scale. At angle 90, s is -1 and c about
                // 0, so a pixel 5 above the position (dy -5) lands 5 / xscale to the right of it.
                // Floor keeps values just below 0 negative, so the range test rejects them.
                u = std::floor((s * dy + c * dx) / xscale + ox);
                v = std::floor((c * dy - s * dx) / yscale + oy);
            }
            if (u < 0 || u >= w || v < 0 || v >= h) continue;
            // The polygon walk is the costliest test, so it comes after the pixel has passed the
            // ellipse and the box.
            if (SkeletonBounds_ContainsPoint(bounds, static_cast<float>(px), static_cast<float>(py))) return true;
        }
    }
    return false;
}

bool CSkeletonInstance::CollideSkeleton(int32_t frame, float x, float y, float xscale, float yscale, float angle,
                                        CSkeletonInstance* other, int32_t otherFrame, float otherX, float otherY,
                                        float otherXscale, float otherYscale, float otherAngle) {
    if (!skeleton || !other || !other->skeleton) return false;
    Bone_SetYDown(1);
    Pose(frame, x, y, xscale, yscale, angle, nullptr);
    // Both skeletons must be posed before any edge is read, since each one's polygons sit in its
    // own bounds. The y direction set above serves both poses.
    other->Pose(otherFrame, otherX, otherY, otherXscale, otherYscale, otherAngle, nullptr);
    const SkeletonBounds* theirs = other->bounds;
    for (int32_t i = 0; i < theirs->count; ++i) {
        const Polygon& p = theirs->polygons[static_cast<size_t>(i)];
        const int32_t n = p.count & ~1;
        for (int32_t k = 0; k < n; k += 2) {
            // The last vertex joins back to the first: with n 8, k 6 is followed by 0. A hit means
            // that one of their edges crosses or touches an edge of these polygons.
            const int32_t next = k + 2 < n ? k + 2 : 0;
            if (SkeletonBounds_IntersectsSegment(bounds, p.vertices[static_cast<size_t>(k)],
                                                 p.vertices[static_cast<size_t>(k + 1)],
                                                 p.vertices[static_cast<size_t>(next)],
                                                 p.vertices[static_cast<size_t>(next + 1)])) {
                return true;
            }
        }
    }
    return false;
}

bool CSkeletonInstance::CollideSpriteMask(int32_t frame, float x, float y, float xscale, float yscale, float angle,
                                          const SkeletonMaskView& other, const InstanceBox& otherBox, int32_t,
                                          float otherX, float otherY, float otherXscale, float otherYscale,
                                          float otherAngle) {
    if (!skeleton) return false;
    Bone_SetYDown(1);
    Pose(frame, x, y, xscale, yscale, angle, nullptr);
    // A sprite scaled to nothing covers no pixel.
    if (bounds->count == 0 || other.width <= 0 || other.height <= 0 || otherXscale == 0 || otherYscale == 0) {
        return false;
    }
    const double theta = -otherAngle * 0.017453292;
    const double s = std::sin(theta), c = std::cos(theta);
    // Scans the pixels shared by this skeleton's box and the sprite's box; boxes that are apart
    // give an empty range.
    const int64_t xFrom = Trunc(std::max<double>(bounds->minX, otherBox.left));
    const int64_t xTo = Trunc(std::min<double>(bounds->maxX, otherBox.right));
    const int64_t yFrom = Trunc(std::max<double>(bounds->minY, otherBox.top));
    const int64_t yTo = Trunc(std::min<double>(bounds->maxY, otherBox.bottom));
    for (int64_t py = yFrom; py <= yTo; ++py) {
        for (int64_t px = xFrom; px <= xTo; ++px) {
            const double dx = static_cast<double>(px) - otherX, dy = static_cast<double>(py) - otherY;
            // Each room pixel is turned and scaled back into the mask, around the sprite's origin.
            // Truncation goes toward zero, so a value such as -0.4 still counts as column 0.
            const int64_t col = Trunc((s * dy + c * dx) / otherXscale + other.originX);
            const int64_t row = Trunc((c * dy - s * dx) / otherYscale + other.originY);
            if (col < 0 || col >= other.width || row < 0 || row >= other.height) continue;
            // Without a mask the sprite's full width by height is solid.
            if (other.mask) {
                // The mask is row by row with one entry per pixel: width 16, row 2, column 3 is
                // entry 35. An entry past maskSize counts as empty rather than being read.
                const auto at = static_cast<size_t>(row * other.width + col);
                if (at >= other.maskSize || other.mask[at] == 0) continue;
            }
            if (SkeletonBounds_ContainsPoint(bounds, static_cast<float>(px), static_cast<float>(py))) return true;
        }
    }
    return false;
}

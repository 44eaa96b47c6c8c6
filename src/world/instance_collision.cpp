// Instance collision tests. Boxes are inclusive: a coordinate c is inside horizontally when
// left <= c < right + 1. Coordinates go to the masks rounded to nearest (ties to even).
#include "world/instance_collision.h"

#include <algorithm>
#include <cstdint>

#include "graphics/profile_section.h"
#include "platform/crt.h"
#include "script/instance.h"
#include "world/collision.h"
#include "world/instance_geometry.h"
#include "world/instance_object.h"
#include "world/instance_services.h"
#include "world/world_state.h"

namespace {

int32_t Nearest(double value) { return Crt_RoundToInt32(value); }
// The image index has a fraction while an animation plays; 2.9 still shows frame 2.
int32_t Frame(const CInstance* instance) { return Crt_DoubleToInt32(instance->i_imageindex); }
// The first coordinate past an inclusive edge: 20 for a box that ends at 19. It is 64 bits wide so
// that an edge at the largest 32-bit value does not overflow.
int64_t After(int32_t edge) { return static_cast<int64_t>(edge) + 1; }

// The mask index, or the sprite index without one.
CSprite* CollisionSprite(const CInstance* instance) {
    // Index 0 is a valid mask, so only a negative one falls back to the sprite.
    // Instance_ComputeBoundingBox makes the same choice, which keeps the mask tested here and the
    // box it is tested with from the same sprite.
    return Sprite_Get(instance->i_maskindex >= 0 ? instance->i_maskindex : instance->i_spriteindex);
}

bool HasFrames(const CSprite* sprite) { return sprite && sprite->frameCount > 0; }

// A posed skeleton's box replaces the instance's and makes it precise; then a dirty box is computed.
void PrepareBox(CInstance* instance) {
    // Asked on each test, whether or not the box is dirty. When the skeleton gives no box, the
    // instance falls through to the sprite's box below.
    if (CSkeletonInstance* skeleton = Instance_GetSkeleton(instance)) {
        InstanceBox box{};
        if (skeleton->GetBoundingBox(box, Frame(instance), instance->i_x, instance->i_y, instance->i_imagescalex,
                                     instance->i_imagescaley, instance->i_imageangle)) {
            InstanceBox old = instance->i_bbox;
            instance->i_bbox = box;
            // Without this the dirty check at the end would replace the skeleton's box with the
            // sprite's. Setting i_precise lets the callers that test it go on to the skeleton's
            // own shapes.
            instance->boxDirty = false;
            instance->i_precise = true;
            // Needs the old box as well as the new one already stored in the instance, so the copy
            // has to be taken before the assignment.
            Collision_UpdateInstance(instance, old);
        }
    }
    if (instance->boxDirty) Instance_ComputeBoundingBox(instance);
}

// The box against the ordered rectangle; false as well for a marked instance.
bool BoxMeetsRectangle(const CInstance* instance, double minx, double miny, double maxx, double maxy) {
    // The corners must already be sorted. A box with columns 10 to 19 is met by a rectangle
    // starting at 19.5, since 20 is past it, but not by one starting at 20; on the other side, one
    // ending at 10 meets it and one ending at 9.9 does not.
    const InstanceBox& b = instance->i_bbox;
    if (instance->i_marked) return false;
    return !(static_cast<double>(After(b.right)) <= minx || b.left > maxx ||
             static_cast<double>(After(b.bottom)) <= miny ||
             b.top > maxy);
}

bool BoxesOverlap(const InstanceBox& a, const InstanceBox& b) {
    // Boxes that share a single column overlap: 0 to 9 and 9 to 15 do, while 0 to 9 and 10 to 15
    // do not, because 10 is not below 10.
    return b.left < After(a.right) && a.left < After(b.right) && b.top < After(a.bottom) && a.top < After(b.bottom);
}

// The instance's position as the mask test of two instances takes it.
int32_t PairCoordinate(float value) {
    // Follows the same option as ToBoxInt in instance_geometry.cpp, so the mask is placed with the
    // rounding that placed the box. A position of 10.7 becomes 10 with the option and 11 without
    // it.
    return g_World.variables.collisionTreeOption ? Crt_DoubleToInt32(value) : Nearest(value);
}

}  // namespace

// Centre and radii are whole numbers, halved with truncation. For a box from (0, 0) to (10, 6) the
// centre is (5, 3) and the radii are 5 and 3: point (10, 3) gives exactly 1 and is inside, corner
// (10, 6) gives 2 and is outside. Edges only one apart also give a zero radius, so such a box
// holds no point.
bool Ellipse_ContainsPoint(const InstanceBox& box, int32_t px, int32_t py) {
    int64_t cx = (static_cast<int64_t>(box.left) + box.right) / 2;
    int64_t cy = (static_cast<int64_t>(box.top) + box.bottom) / 2;
    int64_t rx = (static_cast<int64_t>(box.right) - box.left) / 2;
    int64_t ry = (static_cast<int64_t>(box.bottom) - box.top) / 2;
    // A zero radius makes an infinite or undefined quotient, which is never within 1.
    if (rx == 0 || ry == 0) return false;
    double dx = static_cast<double>(px - cx) / static_cast<double>(rx);
    double dy = static_cast<double>(py - cy) / static_cast<double>(ry);
    return dx * dx + dy * dy <= 1.0;
}

// Unlike the rectangle and line tests, this one looks for a sprite with frames before it gives the
// box-only answer. An instance without a sprite is therefore never hit by a point, even on its own
// position.
bool Instance_CollisionPoint(CInstance* self, float px, float py, bool precise) {
    PrepareBox(self);
    const InstanceBox& b = self->i_bbox;
    if (px >= static_cast<double>(After(b.right)) || px < b.left || py >= static_cast<double>(After(b.bottom)) ||
        py < b.top || self->i_marked)
        return false;
    CSprite* sprite = CollisionSprite(self);
    if (!HasFrames(sprite)) return false;
    // The point test asks the sprite, not the instance, whether it is precise.
    if (!precise || !sprite->precise) return true;
    // A skeleton takes the unrounded position and point; the sprite mask below works in whole
    // pixels and gets both rounded.
    if (CSkeletonInstance* skeleton = Instance_GetSkeleton(self)) {
        return skeleton->CollidePoint(Frame(self), self->i_x, self->i_y, self->i_imagescalex, self->i_imagescaley,
                                      self->i_imageangle, px, py);
    }
    return sprite->CollisionPoint(Frame(self), b, Nearest(self->i_x), Nearest(self->i_y), self->i_imagescalex,
                                  self->i_imagescaley, self->i_imageangle, Nearest(px), Nearest(py));
}

// The two corners may come in any order. The box test uses the unrounded coordinates, and rounding
// happens only for the mask or skeleton test.
bool Instance_CollisionRectangle(CInstance* self, float x1, float y1, float x2, float y2, bool precise) {
    PrepareBox(self);
    float minx = std::min(x1, x2), maxx = std::max(x1, x2);
    float miny = std::min(y1, y2), maxy = std::max(y1, y2);
    if (!BoxMeetsRectangle(self, minx, miny, maxx, maxy)) return false;
    // This answer comes before any sprite is asked for, so an instance without one, whose box is
    // the single pixel at its position, can still be hit.
    if (!precise || !self->i_precise) return true;
    CSprite* sprite = CollisionSprite(self);
    if (!HasFrames(sprite)) return false;
    InstanceBox rect{Nearest(minx), Nearest(miny), Nearest(maxx), Nearest(maxy)};
    if (CSkeletonInstance* skeleton = Instance_GetSkeleton(self)) {
        return skeleton->CollideRectangle(Frame(self), self->i_x, self->i_y, self->i_imagescalex, self->i_imagescaley,
                                          self->i_imageangle, rect);
    }
    return sprite->CollisionRectangle(Frame(self), self->i_bbox, Nearest(self->i_x), Nearest(self->i_y),
                                      self->i_imagescalex, self->i_imagescaley, self->i_imageangle, rect);
}

bool Instance_CollisionEllipse(CInstance* self, float x1, float y1, float x2, float y2, bool precise) {
    PrepareBox(self);
    float minx = std::min(x1, x2), maxx = std::max(x1, x2);
    float miny = std::min(y1, y2), maxy = std::max(y1, y2);
    if (!BoxMeetsRectangle(self, minx, miny, maxx, maxy)) return false;
    // A flat ellipse is its rectangle.
    if (Nearest(x1) == Nearest(x2) || Nearest(y1) == Nearest(y2))
        return Instance_CollisionRectangle(self, x1, y1, x2, y2, precise);
    InstanceBox ellipse{Nearest(minx), Nearest(miny), Nearest(maxx), Nearest(maxy)};
    float cx = (x1 + x2) / 2, cy = (y1 + y2) / 2;
    const InstanceBox& b = self->i_bbox;
    // The box already meets the ellipse's rectangle, so if the centre lies in the box's columns or
    // rows, the box reaches an axis of the ellipse. Otherwise it sits off to a diagonal and a
    // corner must be inside. For an ellipse from (0, 0) to (10, 10), a box starting at (9, 9)
    // meets the rectangle but misses: 0.64 + 0.64 is more than 1.
    bool overlap = (b.left <= cx && cx <= b.right) || (b.top <= cy && cy <= b.bottom) ||
                   Ellipse_ContainsPoint(ellipse, b.left, b.top) || Ellipse_ContainsPoint(ellipse, b.left, b.bottom) ||
                   Ellipse_ContainsPoint(ellipse, b.right, b.top) || Ellipse_ContainsPoint(ellipse, b.right, b.bottom);
    if (!overlap) return false;
    if (!precise || !self->i_precise) return true;
    // The skeleton is asked before the sprite's frames are checked, and it gets a rounded
    // position, whereas the rectangle and line tests pass it unrounded.
    if (CSkeletonInstance* skeleton = Instance_GetSkeleton(self)) {
        return skeleton->CollideEllipse(Frame(self), static_cast<float>(Nearest(self->i_x)),
                                        static_cast<float>(Nearest(self->i_y)),
                                        self->i_imagescalex, self->i_imagescaley, self->i_imageangle, ellipse);
    }
    CSprite* sprite = CollisionSprite(self);
    if (!HasFrames(sprite)) return false;
    return sprite->CollisionEllipse(Frame(self), b, Nearest(self->i_x), Nearest(self->i_y), self->i_imagescalex,
                                    self->i_imagescaley, self->i_imageangle, ellipse);
}

bool Instance_CollisionLine(CInstance* self, float x1, float y1, float x2, float y2, bool precise) {
    PrepareBox(self);
    if (!BoxMeetsRectangle(self, std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2))) return false;
    // The ends are ordered from left to right, y moving with x, so that the clipping below can
    // treat the first end as the left one.
    if (x2 < x1) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    // Clipped to the box's columns; a vertical segment already lies within them.
    const InstanceBox& b = self->i_bbox;
    auto left = static_cast<float>(b.left);
    auto rightEdge = static_cast<float>(After(b.right));
    // Take columns 10 to 19 and a segment from (0, 0) to (40, 20). The left clip gives y1 = 10 *
    // 20 / 40 = 5 at x 10; the right clip then gives y2 = -20 * 15 / 30 + 20 = 10 at x 20. The box
    // test guarantees x2 is at least left, so neither division is by zero.
    if (left > x1) {
        y1 = (left - x1) * (y2 - y1) / (x2 - x1) + y1;
        x1 = left;
    }
    if (x2 > rightEdge) {
        y2 = (rightEdge - x2) * (y2 - y1) / (x2 - x1) + y2;
        x2 = rightEdge;
    }
    auto top = static_cast<float>(b.top);
    auto bottomEdge = static_cast<float>(After(b.bottom));
    // Within the box's columns a straight segment misses only if both ends lie above or both
    // below. In the example above, the clipped part runs from y 5 to 10 and misses a box whose top
    // is 12, although the whole segment's rectangle met it.
    if ((y1 < top && y2 < top) || (y1 >= bottomEdge && y2 >= bottomEdge)) return false;
    if (!precise || !self->i_precise) return true;
    CSprite* sprite = CollisionSprite(self);
    if (!HasFrames(sprite)) return false;
    if (CSkeletonInstance* skeleton = Instance_GetSkeleton(self)) {
        return skeleton->CollideLine(Frame(self), self->i_x, self->i_y, self->i_imagescalex, self->i_imagescaley,
                                     self->i_imageangle, x1, y1, x2, y2);
    }
    // The mask gets the clipped ends, so it is only asked about the part of the segment within the
    // box's columns.
    return sprite->CollisionLine(Frame(self), b, Nearest(self->i_x), Nearest(self->i_y), self->i_imagescalex,
                                 self->i_imagescaley, self->i_imageangle, Nearest(x1), Nearest(y1), Nearest(x2),
                                 Nearest(y2));
}

// An instance never collides with itself, and a marked one collides with nothing. These checks
// come before the skeleton branch because Instance_CollisionSkeleton does not repeat them.
bool Instance_CollisionInstance(CInstance* self, CInstance* other, bool precise) {
    ProfileSection section(profile_section::kCollisionInstance);
    if (!other || other == self || self->i_marked || other->i_marked) return false;
    if (Instance_GetSkeleton(self)) return Instance_CollisionSkeleton(self, other, precise);
    // The arguments are swapped because Instance_CollisionSkeleton expects the skeleton's owner
    // first and returns false if that one has none.
    if (Instance_GetSkeleton(other)) return Instance_CollisionSkeleton(other, self, precise);
    // Neither instance has a skeleton at this point, so the plain dirty check does the work of
    // PrepareBox. Both boxes must be current before they are compared and passed to the masks.
    if (self->boxDirty) Instance_ComputeBoundingBox(self);
    if (other->boxDirty) Instance_ComputeBoundingBox(other);
    if (!BoxesOverlap(self->i_bbox, other->i_bbox)) return false;
    CSprite* mine = CollisionSprite(self);
    CSprite* theirs = CollisionSprite(other);
    if (!HasFrames(mine) || !HasFrames(theirs)) return false;
    // One precise sprite is enough to need the mask test; only when both are imprecise do the
    // boxes decide. The sprites' own flags are used here, not the instances' i_precise.
    if (!precise || (!mine->precise && !theirs->precise)) return true;
    return mine->CollisionSprite(Frame(self), self->i_bbox, PairCoordinate(self->i_x), PairCoordinate(self->i_y),
                                 self->i_imagescalex,
                                 self->i_imagescaley, self->i_imageangle, theirs, Frame(other), other->i_bbox,
                                 PairCoordinate(other->i_x), PairCoordinate(other->i_y), other->i_imagescalex,
                                 other->i_imagescaley, other->i_imageangle);
}

bool Instance_CollisionSkeleton(CInstance* self, CInstance* other, bool precise) {
    CSkeletonInstance* skeleton = Instance_GetSkeleton(self);
    if (!skeleton || !other) return false;
    // The second instance may have a skeleton too, so both go through PrepareBox and not just
    // through the dirty check.
    PrepareBox(self);
    PrepareBox(other);
    if (!BoxesOverlap(self->i_bbox, other->i_bbox)) return false;
    CSprite* theirs = CollisionSprite(other);
    if (!HasFrames(theirs)) return false;
    // Taken from the sprite index and not from the mask, as the skeleton belongs to the sprite
    // being shown. It may be null, in which case only the other sprite's flag can ask for the
    // precise test.
    CSprite* own = Sprite_Get(self->i_spriteindex);
    if (precise && ((own && own->precise) || theirs->precise)) {
        if (CSkeletonInstance* otherSkeleton = Instance_GetSkeleton(other)) {
            return skeleton->CollideSkeleton(Frame(self), self->i_x, self->i_y, self->i_imagescalex,
                                             self->i_imagescaley, self->i_imageangle, otherSkeleton, Frame(other),
                                             other->i_x, other->i_y, other->i_imagescalex, other->i_imagescaley,
                                             other->i_imageangle);
        }
        // Only borrows the mask's bytes, so it must not outlive this call or a change to the
        // sprite. Without a mask for the frame, the mask fields stay as constructed and the
        // skeleton gets the size and origin alone.
        SkeletonMaskView view;
        view.width = theirs->width;
        view.height = theirs->height;
        view.originX = theirs->originX;
        view.originY = theirs->originY;
        if (const SpriteMask* mask = theirs->MaskForFrame(Frame(other))) {
            view.mask = mask->data.data();
            view.maskSize = mask->data.size();
        }
        return skeleton->CollideSpriteMask(Frame(self), self->i_x, self->i_y, self->i_imagescalex, self->i_imagescaley,
                                           self->i_imageangle, view,
                                           other->i_bbox, Frame(other), other->i_x, other->i_y, other->i_imagescalex,
                                           other->i_imagescaley, other->i_imageangle);
    }
    return true;
}

// Instance collision tests. Boxes are inclusive: a coordinate c is inside horizontally when
// left <= c < right + 1. Coordinates go to the masks rounded to nearest (ties to even).
#include "world/instance_collision.h"

#include <algorithm>
#include <cstdint>

#include "platform/crt.h"
#include "script/instance.h"
#include "world/collision.h"
#include "world/instance_services.h"
#include "world/world_state.h"

namespace {

int32_t Nearest(double value) { return Crt_RoundToInt32(value); }
int32_t Frame(const CInstance* instance) { return Crt_DoubleToInt32(instance->i_imageindex); }
int64_t After(int32_t edge) { return static_cast<int64_t>(edge) + 1; }

// The mask index, or the sprite index without one.
CSprite* CollisionSprite(const CInstance* instance) {
    return Sprite_Get(instance->i_maskindex >= 0 ? instance->i_maskindex : instance->i_spriteindex);
}

bool HasFrames(const CSprite* sprite) { return sprite && sprite->frameCount > 0; }

// A posed skeleton's box replaces the instance's and makes it precise; then a dirty box is computed.
void PrepareBox(CInstance* instance) {
    if (CSkeletonInstance* skeleton = instance->GetSkeleton()) {
        InstanceBox box{};
        if (skeleton->GetBoundingBox(box, Frame(instance), instance->i_x, instance->i_y, instance->i_imagescalex,
                                     instance->i_imagescaley, instance->i_imageangle)) {
            InstanceBox old = instance->i_bbox;
            instance->i_bbox = box;
            instance->boxDirty = false;
            instance->i_precise = true;
            Collision_UpdateInstance(instance, old);
        }
    }
    if (instance->boxDirty) instance->Compute_BoundingBox();
}

// The box against the ordered rectangle; false as well for a marked instance.
bool BoxMeetsRectangle(const CInstance* instance, double minx, double miny, double maxx, double maxy) {
    const InstanceBox& b = instance->i_bbox;
    if (instance->i_marked) return false;
    return !(static_cast<double>(After(b.right)) <= minx || b.left > maxx || static_cast<double>(After(b.bottom)) <= miny ||
             b.top > maxy);
}

bool BoxesOverlap(const InstanceBox& a, const InstanceBox& b) {
    return b.left < After(a.right) && a.left < After(b.right) && b.top < After(a.bottom) && a.top < After(b.bottom);
}

// The instance's position as the mask test of two instances takes it.
int32_t PairCoordinate(float value) {
    return g_World.variables.collisionTreeOption ? Crt_DoubleToInt32(value) : Nearest(value);
}

}  // namespace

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

bool CInstance::CollisionPoint(float px, float py, bool precise) {
    PrepareBox(this);
    const InstanceBox& b = i_bbox;
    if (px >= static_cast<double>(After(b.right)) || px < b.left || py >= static_cast<double>(After(b.bottom)) ||
        py < b.top || i_marked)
        return false;
    CSprite* sprite = CollisionSprite(this);
    if (!HasFrames(sprite)) return false;
    // The point test asks the sprite, not the instance, whether it is precise.
    if (!precise || !sprite->precise) return true;
    if (CSkeletonInstance* skeleton = GetSkeleton()) {
        return skeleton->CollidePoint(Frame(this), i_x, i_y, i_imagescalex, i_imagescaley, i_imageangle, px, py);
    }
    return sprite->CollisionPoint(Frame(this), b, Nearest(i_x), Nearest(i_y), i_imagescalex, i_imagescaley,
                                  i_imageangle, Nearest(px), Nearest(py));
}

bool CInstance::CollisionRectangle(float x1, float y1, float x2, float y2, bool precise) {
    PrepareBox(this);
    float minx = std::min(x1, x2), maxx = std::max(x1, x2);
    float miny = std::min(y1, y2), maxy = std::max(y1, y2);
    if (!BoxMeetsRectangle(this, minx, miny, maxx, maxy)) return false;
    if (!precise || !i_precise) return true;
    CSprite* sprite = CollisionSprite(this);
    if (!HasFrames(sprite)) return false;
    InstanceBox rect{Nearest(minx), Nearest(miny), Nearest(maxx), Nearest(maxy)};
    if (CSkeletonInstance* skeleton = GetSkeleton()) {
        return skeleton->CollideRectangle(Frame(this), i_x, i_y, i_imagescalex, i_imagescaley, i_imageangle, rect);
    }
    return sprite->CollisionRectangle(Frame(this), i_bbox, Nearest(i_x), Nearest(i_y), i_imagescalex, i_imagescaley,
                                      i_imageangle, rect);
}

bool CInstance::CollisionEllipse(float x1, float y1, float x2, float y2, bool precise) {
    PrepareBox(this);
    float minx = std::min(x1, x2), maxx = std::max(x1, x2);
    float miny = std::min(y1, y2), maxy = std::max(y1, y2);
    if (!BoxMeetsRectangle(this, minx, miny, maxx, maxy)) return false;
    // A flat ellipse is its rectangle.
    if (Nearest(x1) == Nearest(x2) || Nearest(y1) == Nearest(y2)) return CollisionRectangle(x1, y1, x2, y2, precise);
    InstanceBox ellipse{Nearest(minx), Nearest(miny), Nearest(maxx), Nearest(maxy)};
    float cx = (x1 + x2) / 2, cy = (y1 + y2) / 2;
    const InstanceBox& b = i_bbox;
    bool overlap = (b.left <= cx && cx <= b.right) || (b.top <= cy && cy <= b.bottom) ||
                   Ellipse_ContainsPoint(ellipse, b.left, b.top) || Ellipse_ContainsPoint(ellipse, b.left, b.bottom) ||
                   Ellipse_ContainsPoint(ellipse, b.right, b.top) || Ellipse_ContainsPoint(ellipse, b.right, b.bottom);
    if (!overlap) return false;
    if (!precise || !i_precise) return true;
    if (CSkeletonInstance* skeleton = GetSkeleton()) {
        return skeleton->CollideEllipse(Frame(this), static_cast<float>(Nearest(i_x)), static_cast<float>(Nearest(i_y)),
                                        i_imagescalex, i_imagescaley, i_imageangle, ellipse);
    }
    CSprite* sprite = CollisionSprite(this);
    if (!HasFrames(sprite)) return false;
    return sprite->CollisionEllipse(Frame(this), b, Nearest(i_x), Nearest(i_y), i_imagescalex, i_imagescaley,
                                    i_imageangle, ellipse);
}

bool CInstance::CollisionLine(float x1, float y1, float x2, float y2, bool precise) {
    PrepareBox(this);
    if (!BoxMeetsRectangle(this, std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2))) return false;
    if (x2 < x1) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    // Clipped to the box's columns; a vertical segment already lies within them.
    const InstanceBox& b = i_bbox;
    auto left = static_cast<float>(b.left);
    auto rightEdge = static_cast<float>(After(b.right));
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
    if ((y1 < top && y2 < top) || (y1 >= bottomEdge && y2 >= bottomEdge)) return false;
    if (!precise || !i_precise) return true;
    CSprite* sprite = CollisionSprite(this);
    if (!HasFrames(sprite)) return false;
    if (CSkeletonInstance* skeleton = GetSkeleton()) {
        return skeleton->CollideLine(Frame(this), i_x, i_y, i_imagescalex, i_imagescaley, i_imageangle, x1, y1, x2, y2);
    }
    return sprite->CollisionLine(Frame(this), b, Nearest(i_x), Nearest(i_y), i_imagescalex, i_imagescaley,
                                 i_imageangle, Nearest(x1), Nearest(y1), Nearest(x2), Nearest(y2));
}

bool CInstance::Collision_Instance(CInstance* other, bool precise) {
    if (!other || other == this || i_marked || other->i_marked) return false;
    if (GetSkeleton()) return CollisionSkeleton(other, precise);
    if (other->GetSkeleton()) return other->CollisionSkeleton(this, precise);
    if (boxDirty) Compute_BoundingBox();
    if (other->boxDirty) other->Compute_BoundingBox();
    if (!BoxesOverlap(i_bbox, other->i_bbox)) return false;
    CSprite* mine = CollisionSprite(this);
    CSprite* theirs = CollisionSprite(other);
    if (!HasFrames(mine) || !HasFrames(theirs)) return false;
    if (!precise || (!mine->precise && !theirs->precise)) return true;
    return mine->CollisionSprite(Frame(this), i_bbox, PairCoordinate(i_x), PairCoordinate(i_y), i_imagescalex,
                                 i_imagescaley, i_imageangle, theirs, Frame(other), other->i_bbox,
                                 PairCoordinate(other->i_x), PairCoordinate(other->i_y), other->i_imagescalex,
                                 other->i_imagescaley, other->i_imageangle);
}

bool CInstance::CollisionSkeleton(CInstance* other, bool precise) {
    CSkeletonInstance* skeleton = GetSkeleton();
    if (!skeleton || !other) return false;
    PrepareBox(this);
    PrepareBox(other);
    if (!BoxesOverlap(i_bbox, other->i_bbox)) return false;
    CSprite* theirs = CollisionSprite(other);
    if (!HasFrames(theirs)) return false;
    CSprite* own = Sprite_Get(i_spriteindex);
    if (precise && ((own && own->precise) || theirs->precise)) {
        if (CSkeletonInstance* otherSkeleton = other->GetSkeleton()) {
            return skeleton->CollideSkeleton(Frame(this), i_x, i_y, i_imagescalex, i_imagescaley, i_imageangle,
                                             otherSkeleton, Frame(other), other->i_x, other->i_y,
                                             other->i_imagescalex, other->i_imagescaley, other->i_imageangle);
        }
        return skeleton->CollideSpriteMask(Frame(this), i_x, i_y, i_imagescalex, i_imagescaley, i_imageangle, theirs,
                                           other->i_bbox, Frame(other), other->i_x, other->i_y, other->i_imagescalex,
                                           other->i_imagescaley, other->i_imageangle);
    }
    return true;
}

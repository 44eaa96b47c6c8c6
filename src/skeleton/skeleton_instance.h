// An instance's skeleton: its animation state and the collision shapes of its bounding polygons.
// Provisional until skeletal animation is built: it keeps the animation length it was made with, has no
// bounding polygons, reports no box and touches nothing.
#pragma once
#include <cstdint>

class CSprite;
struct InstanceBox;

class CSkeletonInstance {
public:
    explicit CSkeletonInstance(float duration) : animationDuration(duration) {}
    void CopyFrom(const CSkeletonInstance* source) { animationDuration = source->animationDuration; }
    // Collision shapes: without bounding polygons a skeleton reports no box and touches nothing.
    bool GetBoundingBox(InstanceBox&, int32_t, float, float, float, float, float) { return false; }
    bool CollidePoint(int32_t, float, float, float, float, float, float, float) { return false; }
    bool CollideRectangle(int32_t, float, float, float, float, float, const InstanceBox&) { return false; }
    bool CollideEllipse(int32_t, float, float, float, float, float, const InstanceBox&) { return false; }
    bool CollideLine(int32_t, float, float, float, float, float, float, float, float, float) { return false; }
    bool CollideSkeleton(int32_t, float, float, float, float, float, CSkeletonInstance*, int32_t, float, float, float,
                         float, float) {
        return false;
    }
    bool CollideSpriteMask(int32_t, float, float, float, float, float, const CSprite*, const InstanceBox&, int32_t,
                           float, float, float, float, float) {
        return false;
    }
    float animationDuration;
};

// What instances use of skeletons, physics and the collision structures. Provisional: each owning
// subsystem replaces its part with its own classes. Sprites are the asset layer's.
#pragma once
#include <cstdint>

#include "assets/sprite.h"
#include "assets/sprite_list.h"
#include "world/collision.h"  // the collision structures' upkeep the instance setters call

class CInstance;
struct InstanceBox;

class CSkeletonInstance {
public:
    explicit CSkeletonInstance(float duration) : animationDuration(duration) {}
    void CopyFrom(const CSkeletonInstance* source) { animationDuration = source->animationDuration; }
    // Collision shapes: until skeletons come a skeleton has no bounding polygons, so it reports no box
    // and touches nothing.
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

class CPhysicsObject {
public:
    // Takes the body with its joints and fixtures out of its world.
    void Remove() {}
};

class CPhysicsWorld {
public:
    void DestroyBody(CPhysicsObject* object);
};

// What instances use of sprites, skeletons, physics and the collision structures. Provisional: each
// owning subsystem replaces its part with its own classes; the registries here only serve until then.
#pragma once
#include <cstdint>

#include "world/collision.h"  // the collision structures' upkeep the instance setters call

class CInstance;
struct InstanceBox;

enum SpriteKind : int32_t { SPRITE_BITMAP = 0, SPRITE_VECTOR = 1, SPRITE_SKELETON = 2 };

class CSprite {
public:
    int32_t frameCount = 0;
    int32_t kind = SPRITE_BITMAP;
    float skeletonDuration = 0.0f;  // seconds of the skeleton's animation
    int32_t width = 0;
    int32_t height = 0;
    int32_t originX = 0;
    int32_t originY = 0;
    // The collision box in sprite pixels, inclusive.
    int32_t bboxLeft = 0;
    int32_t bboxTop = 0;
    int32_t bboxRight = 0;
    int32_t bboxBottom = 0;
    bool precise = false;

    // Precise tests of a frame placed with its box, position, scales and angle. Stand-ins: a sprite
    // without masks is solid over its whole box.
    bool CollisionPoint(int32_t, const InstanceBox&, int32_t, int32_t, float, float, float, int32_t, int32_t) const {
        return true;
    }
    bool CollisionRectangle(int32_t, const InstanceBox&, int32_t, int32_t, float, float, float, const InstanceBox&) const {
        return true;
    }
    bool CollisionEllipse(int32_t, const InstanceBox&, int32_t, int32_t, float, float, float, const InstanceBox&) const {
        return true;
    }
    bool CollisionLine(int32_t, const InstanceBox&, int32_t, int32_t, float, float, float, int32_t, int32_t, int32_t,
                       int32_t) const {
        return true;
    }
    bool CollisionSprite(int32_t, const InstanceBox&, int32_t, int32_t, float, float, float, const CSprite*, int32_t,
                         const InstanceBox&, int32_t, int32_t, float, float, float) const {
        return true;
    }
};

// The sprite registry takes ownership; a null sprite empties the index.
void Sprite_Register(int32_t index, CSprite* sprite);
void Sprite_ClearAll();
bool Sprite_IsValid(int32_t index);
CSprite* Sprite_Get(int32_t index);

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

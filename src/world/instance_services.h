// What instances use of sprites, skeletons, physics and the collision structures. Provisional: each
// owning subsystem replaces its part with its own classes; the registries here only serve until then.
#pragma once
#include <cstdint>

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

void Collision_MarkMoved(CInstance* instance);
// Moves the instance's entry in the collision structures from its old box to its current one.
void Collision_UpdateInstance(CInstance* instance, const InstanceBox& oldBox);
void Collision_RemoveInstance(CInstance* instance);

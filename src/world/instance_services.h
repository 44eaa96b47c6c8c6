// What instances use of sprites, skeletons, physics and the collision structures. Provisional: each
// owning subsystem replaces its part with its own classes; the registries here only serve until then.
#pragma once
#include <cstdint>

class CInstance;

enum SpriteKind : int32_t { SPRITE_BITMAP = 0, SPRITE_VECTOR = 1, SPRITE_SKELETON = 2 };

class CSprite {
public:
    int32_t frameCount = 0;
    int32_t kind = SPRITE_BITMAP;
    float skeletonDuration = 0.0f;  // seconds of the skeleton's animation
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
void Collision_RemoveInstance(CInstance* instance);

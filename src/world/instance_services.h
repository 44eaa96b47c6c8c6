// What instances use of skeletons, physics and the collision structures. Provisional: each owning
// subsystem replaces its part with its own classes. Sprites are the asset layer's.
#pragma once
#include <cstdint>

#include "assets/sprite.h"
#include "assets/sprite_list.h"

class CInstance;
struct InstanceBox;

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

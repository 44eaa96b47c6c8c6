// What the physics world asks of the game above it: the current room's world, the collision events of a
// contact, the placing of an instance after a step, and the object tables that collision categories
// follow. The world module fills it; the defaults answer as a game without rooms or objects.
#pragma once
#include <cstdint>

class CInstance;
class CPhysicsWorld;
struct TPageEntry;

// Writes x, y and the image angle and marks the instance's box for recomputation.
void PhysicsListener_PlaceDirectly(CInstance* instance, float x, float y, float imageAngle);

struct PhysicsListener {
    // The world of the room being run, or null.
    CPhysicsWorld* (*currentWorld)() = [] { return static_cast<CPhysicsWorld*>(nullptr); };
    // Whether a room is being run (a room with a world always is).
    bool (*roomExists)() = [] { return false; };
    // physics_world_create: gives the current room a world of this scale (or sets its world's scale and update
    // speed); false without a current room.
    bool (*createWorld)(float scale) = [](float) { return false; };
    // Performs the collision events of a contact pair: a with b as other, then b with a.
    void (*collision)(CInstance* a, CInstance* b) = [](CInstance*, CInstance*) {};
    // Writes a body's place back into its instance (pixels; image angle in degrees).
    void (*placed)(CInstance* instance, float x, float y, float imageAngle) = PhysicsListener_PlaceDirectly;
    // Moves the path-following instances of the current room one step (the world's own path pass).
    void (*followPaths)(CPhysicsWorld* world) = [](CPhysicsWorld*) {};
    // The object-pair table of collision events: its size and entry i (object indices, -1 for none).
    int32_t (*pairCount)() = [] { return int32_t{0}; };
    void (*pairAt)(int32_t index, int32_t* a, int32_t* b) = [](int32_t, int32_t* a, int32_t* b) { *a = *b = -1; };
    // An object's parent index, -1 without one.
    int32_t (*objectParent)(int32_t object) = [](int32_t) { return int32_t{-1}; };
    // The page entry of a sprite's frame (sub-images wrap like the sprite drawer's) and the sprite's
    // origin, for drawing particles; null without that sprite or frame.
    TPageEntry* (*spriteFrame)(int32_t sprite, int32_t subImage, int32_t* originX, int32_t* originY) =
        [](int32_t, int32_t, int32_t*, int32_t*) { return static_cast<TPageEntry*>(nullptr); };
};
extern PhysicsListener g_PhysicsListener;

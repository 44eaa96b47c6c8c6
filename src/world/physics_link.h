// The world's answers to the physics layer: the current room's physics world, the collision events and
// the placing of a body's instance, the path pass of a room with a world, and the object and sprite
// tables that collision categories and particle shapes read.
#pragma once
#include <cstdint>

class CInstance;
class CPhysicsWorld;
struct TPageEntry;

// The current room's physics world, or null (also without a room).
CPhysicsWorld* WorldPhysics_CurrentWorld();
bool WorldPhysics_RoomExists();
// Gives the current room a world of this scale, or sets its world's scale and update speed; false
// without a current room.
bool WorldPhysics_CreateWorld(float scale);
// A contact's collision events: a with b as other, then b with a.
void WorldPhysics_Collision(CInstance* a, CInstance* b);
// Writes a body's place (pixels, image angle in degrees) into its instance and marks it moved.
void WorldPhysics_Place(CInstance* instance, float x, float y, float imageAngle);
// The path followers of the current room take one path step each (with their end-of-path event); static
// and kinematic bodies then go where the path took their instance.
void WorldPhysics_FollowPaths(CPhysicsWorld* world);
int32_t WorldPhysics_PairCount();
void WorldPhysics_PairAt(int32_t index, int32_t* a, int32_t* b);
// An object's parent index, -1 without one (or without the object).
int32_t WorldPhysics_ObjectParent(int32_t index);
// A sprite's frame and origin; null without the sprite.
TPageEntry* WorldPhysics_SpriteFrame(int32_t sprite, int32_t subImage, int32_t* originX, int32_t* originY);

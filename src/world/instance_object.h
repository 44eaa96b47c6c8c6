// An instance's place in the game world: its object and the object's instance lists, its sprite and
// skeleton, its physics body, copying, and the room's instance lists.
#pragma once
#include <cstdint>

class CInstance;
class CRoom;
class CSkeletonInstance;
struct InstanceList;

// The world's side of making and destroying an instance (installed as the script layer's slots): the
// creation stamp and the object, then leaving every world list.
void Instance_JoinWorld(CInstance* self, int32_t objectIndex, bool addToObjectList);
void Instance_LeaveWorld(CInstance* self);
void Instance_SetObject(CInstance* self, int32_t objectIndex, bool addToObjectList);
void Instance_SetSpriteIndex(CInstance* self, int32_t spriteIndex);
int32_t Instance_GetImageNumber(CInstance* self);
// instance_change: takes the new object's settings at once; the move between object lists waits for
// Instance_ApplyObjectChange between event passes.
void Instance_ChangeObject(CInstance* self, int32_t objectIndex);
void Instance_ApplyObjectChange(CInstance* self);
void Instance_RecreatePhysicsFixture(CInstance* self, CRoom* room);
// Makes the instance a copy of the source, id included.
void Instance_CopyFrom(CInstance* self, CInstance* source, bool addToObjectList);
// The skeleton of a skeleton sprite, made on first use; null for other sprites.
CSkeletonInstance* Instance_GetSkeleton(CInstance* self);
void Instance_CreatePhysicsFixture(CInstance* self, CRoom* room);

// Unlinks an instance from a room list; nothing when it is not in the list.
void InstanceList_Remove(InstanceList* list, CInstance* instance);

// The "Resource.." family: the resource built-ins of every asset kind in their registration order.
#pragma once
#include <cstdint>
#include <span>

#include "script/builtin.h"

// The family's rows whose routines live in the world: the sprite shape rows, and everything from the
// scripts on (paths, timelines, objects, rooms and the rest).
std::span<const BuiltinEntry> ResourceShape_BuiltinRows();
std::span<const BuiltinEntry> ResourceWorld_BuiltinRows();

// Marks the box of every instance of the current room (active or deactivated) that shows the sprite
// out of date, and the instance moved for the collision structures.
void Room_MarkSpriteInstancesDirty(int32_t sprite);

CL_BUILTIN(F_SpriteSetOffset);
CL_BUILTIN(F_SpriteSetBBoxMode);
CL_BUILTIN(F_SpriteSetBBox);
CL_BUILTIN(F_SpriteSetPrecise);

// The "Resource.." family: the resource built-ins of every asset kind in their registration order.
#pragma once
#include <cstdint>

#include "script/builtin.h"

// Registers the family's table in its fixed order.
void InitResourceFunctions();

// Marks the box of every instance of the current room (active or deactivated) that shows the sprite
// out of date, and the instance moved for the collision structures.
void Room_MarkSpriteInstancesDirty(int32_t sprite);

CL_BUILTIN(F_SpriteSetOffset);
CL_BUILTIN(F_SpriteSetBBoxMode);
CL_BUILTIN(F_SpriteSetBBox);
CL_BUILTIN(F_SpriteSetPrecise);

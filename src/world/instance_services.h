// What instances use of skeletons, physics and the collision structures. The skeleton and physics
// classes are their subsystems'; sprites are the asset layer's.
#pragma once
#include <cstdint>

#include "assets/sprite.h"
#include "assets/sprite_list.h"
#include "physics/physics_object.h"
#include "skeleton/skeleton_instance.h"
#include "skeleton/skeleton_sprite.h"
#include "world/collision.h"  // the collision structures' upkeep the instance setters call

class CInstance;
struct InstanceBox;

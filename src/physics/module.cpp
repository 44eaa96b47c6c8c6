// The physics module's record. Until the physics subsystem is built it has only the provisional body and
// world (physics_object.h), which the instances own and free themselves: nothing to start, stop or reset.
#include "script/module.h"

extern const Module g_PhysicsModule = {
    .name = "physics",
};

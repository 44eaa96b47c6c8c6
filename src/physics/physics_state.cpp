// The physics module's state record.
#include "physics/physics_state.h"

PhysicsState g_Physics;

void Physics_ResetState() { g_Physics = PhysicsState{}; }

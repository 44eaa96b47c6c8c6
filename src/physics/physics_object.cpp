#include "physics/physics_object.h"

void CPhysicsWorld::DestroyBody(CPhysicsObject*) {}

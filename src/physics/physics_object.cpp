#include "physics/physics_object.h"

void CPhysicsWorld::DestroyBody(CPhysicsObject* object) {
    if (!object) return;
    object->Remove();
    delete object;
}

// Physics bodies and the world that holds them. Provisional until the physics subsystem is built: a body
// has nothing to take out, and destroying it in a world frees it.
#pragma once

class CPhysicsObject {
public:
    // Takes the body with its joints and fixtures out of its world.
    void Remove() {}
};

class CPhysicsWorld {
public:
    // Takes the body out and frees it.
    void DestroyBody(CPhysicsObject* object);
};

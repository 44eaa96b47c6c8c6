// Physics bodies and the world that holds them. Provisional until the physics subsystem is built: a body
// has nothing to take out and a world has nothing to destroy.
#pragma once

class CPhysicsObject {
public:
    // Takes the body with its joints and fixtures out of its world.
    void Remove() {}
};

class CPhysicsWorld {
public:
    void DestroyBody(CPhysicsObject* object);
};

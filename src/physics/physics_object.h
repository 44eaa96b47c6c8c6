// The body an instance owns in a physics world, with the library fixtures bound to it by index.
#pragma once
#include <cstdint>
#include <map>

class b2Body;
class b2Fixture;
class CInstance;
class CPhysicsWorld;

// A body's values as Box2D keeps them (metres, radians, seconds), for readers above the physics layer.
struct PhysicsBodyState {
    float x, y, angle;
    float velocityX, velocityY, angularVelocity;
    float mass, inertia;  // inertia about the body origin
    float centreX, centreY;  // world centre of mass
    float linearDamping, angularDamping;
    int32_t type;  // 0 static, 1 kinematic, 2 dynamic
    bool awake, bullet, fixedRotation, active;
};

class CPhysicsObject {
public:
    CPhysicsObject(CPhysicsWorld* world, b2Body* body, int32_t category, float offsetX, float offsetY);
    ~CPhysicsObject();
    CPhysicsObject(const CPhysicsObject&) = delete;
    CPhysicsObject& operator=(const CPhysicsObject&) = delete;

    // Takes the body (with its joints and fixtures) out of its world; safe to call again, and after the
    // world itself is gone.
    void Remove();

    int32_t AddFixture(b2Fixture* fixture);
    bool RemoveFixture(int32_t index);
    b2Fixture* FindFixture(int32_t index) const;
    float GetFixtureFriction(int32_t index) const;
    float GetFixtureDensity(int32_t index) const;
    float GetFixtureRestitution(int32_t index) const;
    // Each answers false after reporting a value the library cannot take.
    bool SetFixtureFriction(int32_t index, float value);
    bool SetFixtureDensity(int32_t index, float value);
    bool SetFixtureRestitution(int32_t index, float value);

    // Metres, degrees, metres per second, degrees per second; each wakes the body. False after a report
    // (a non-finite value, or a world in the middle of its step).
    bool SetPosition(float x, float y);
    bool SetRotation(float degrees);
    bool SetLinearVelocity(float vx, float vy);
    bool SetAngularVelocity(float degreesPerSecond);
    bool ApplyForce(float px, float py, float fx, float fy);
    bool ApplyImpulse(float px, float py, float ix, float iy);
    bool ApplyLocalForce(float px, float py, float fx, float fy);
    bool ApplyLocalImpulse(float px, float py, float ix, float iy);
    bool ApplyTorque(float torque);
    bool ApplyAngularImpulse(float impulse);
    bool SetMassProperties(float mass, float centreX, float centreY, float inertia);
    // Any finite damping, negative too (the body's setter takes it; only a body definition refuses one);
    // the body is not woken.
    bool SetLinearDamping(float value);
    bool SetAngularDamping(float value);
    bool SetFixedRotation(bool on);
    // Sets the flag without waking the body.
    bool SetBullet(bool on);
    // False without a body.
    bool ReadState(PhysicsBodyState* state) const;
    bool SetActive(bool on);
    // Draws the body's circles and polygons, then its joints, in the current drawing colour; factor turns
    // metres into pixels.
    void DrawDebug(double factor) const;
    void DrawShapes(double factor) const;
    void DrawJoints(double factor) const;

    CPhysicsWorld* world;
    b2Body* body;
    float offsetX;
    float offsetY;
    // The body's place (metres) when the last update began, and where the next one begins unless the
    // library or a script moves the body first.
    float previousX = 0.0f;
    float previousY = 0.0f;
    float startX = 0.0f;
    float startY = 0.0f;
    // The instance that owns this object.
    CInstance* instance = nullptr;
    int32_t category;
    int32_t nextFixtureIndex = 0;
    std::map<int32_t, b2Fixture*> fixtures;
};

// Joints between the bodies of two instances: the wrappers kept in one table by id, their values by code,
// and the checks that keep every value Box2D asserts on away from it.
#pragma once
#include <cstdint>
#include <vector>

class b2Joint;
struct b2JointDef;
class CPhysicsWorld;

// Joint kinds by the numbers scripts see (a rope is a distance joint with only a maximum length).
enum class PhysicsJointKind : int32_t {
    kRevolute = 1,
    kPrismatic = 2,
    kDistance = 3,
    kPulley = 4,
    kGear = 6,
    kWheel = 7,
    kWeld = 8,
    kFriction = 9,
    kRope = 10,
};

// Value codes of physics_joint_get_value and physics_joint_set_value.
enum PhysicsJointValue : int32_t {
    kJointAnchor1X = 0,
    kJointAnchor1Y = 1,
    kJointAnchor2X = 2,
    kJointAnchor2Y = 3,
    kJointReactionForceX = 4,
    kJointReactionForceY = 5,
    kJointReactionTorque = 6,
    kJointMotorSpeed = 7,
    kJointAngle = 8,
    kJointMotorTorque = 9,
    kJointMaxMotorTorque = 10,
    kJointTranslation = 11,
    kJointSpeed = 12,
    kJointMotorForce = 13,
    kJointMaxMotorForce = 14,
    kJointLength1 = 15,
    kJointLength2 = 16,
    kJointDampingRatio = 17,
    kJointFrequency = 18,
    kJointLowerAngle = 19,
    kJointUpperAngle = 20,
    kJointLimitOn = 21,
    kJointMaxLength = 22,
    kJointMaxForce = 23,
    kJointMaxTorque = 24,
};

class CPhysicsJoint {
public:
    CPhysicsJoint(CPhysicsWorld* owner, b2Joint* libraryJoint, int32_t jointId, PhysicsJointKind jointKind)
        : world(owner), joint(libraryJoint), id(jointId), kind(jointKind) {}

    // A code that does not apply to the kind reads 0. Pixel values and reaction forces are read in the units of
    // `room`, the world of the room being run (the joint's own world when that room has none); motor torques
    // and forces take the joint's own world's step.
    float GetValue(int32_t code, const CPhysicsWorld* room = nullptr) const;
    // A code that does not apply writes nothing; a value the library cannot take is reported and refused
    // (false).
    bool SetValue(int32_t code, float value);
    void EnableMotor(bool on);

    CPhysicsWorld* world;
    b2Joint* joint;
    int32_t id;
    PhysicsJointKind kind;
    // Springs as scripts gave them: the library keeps stiffness and damping, worked out from these and the
    // masses of the bodies.
    float frequency = 0.0f;
    float dampingRatio = 0.0f;
    // Gear joints built on this joint: they go before it does.
    std::vector<int32_t> gears;
};

// Creates the library joint in the world and enters its wrapper under the next id.
CPhysicsJoint* PhysicsJoint_Create(CPhysicsWorld* world, const b2JointDef& def, PhysicsJointKind kind);
CPhysicsJoint* PhysicsJoint_Find(int32_t id);
// The wrapper of a library joint (kept in the joint's user data), or null.
CPhysicsJoint* PhysicsJoint_FindByLibraryJoint(const b2Joint* joint);
// Removes the joint, with the gear joints built on it, from its world and the table. The joint goes
// through the world it was made in, so a joint of another room's world never reaches this one.
bool PhysicsJoint_Delete(CPhysicsWorld* world, int32_t id);
// Forgets every wrapper of a world that is going (its library joints go with its library world).
void PhysicsJoint_ForgetWorld(const CPhysicsWorld* world);
// The number of joints in the table.
int32_t PhysicsJoint_Count();

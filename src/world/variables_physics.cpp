// The phy_ instance variables: an instance's body read and steered in pixels, degrees and steps.
#include "world/variables_physics.h"

#include <cmath>
#include <cstring>

#include "physics/physics_object.h"
#include "physics/physics_world.h"
#include "platform/pi.h"
#include "script/instance.h"
#include "world/room.h"
#include "world/variables_convert.h"
#include "world/world_state.h"

using namespace variables;

namespace {

// Null both when no room is current and when the room has no physics world; callers treat the two
// alike.
CPhysicsWorld* CurrentWorld() { return g_World.room.current ? g_World.room.current->physicsWorld : nullptr; }

// The body's state, failing without a body (and, when the value needs one, without a world).
bool Body(CInstance* self, bool needWorld, PhysicsBodyState* state) {
    // ReadState is reached only with an instance and a physics object. When it fails, the caller
    // must not use the state.
    if (!self || !self->physicsObject || !self->physicsObject->ReadState(state)) return false;
    // needWorld must be true for a caller that uses Scale or RoomSpeed, which follow the room and
    // world pointers without a test. A world found here also proves that there is a current room.
    return !needWorld || CurrentWorld();
}
// Metres per pixel: with a scale of 0.1 a body at 3.2 metres reads as pixel 32, and assigning 32
// puts it back at 3.2.
double Scale() { return CurrentWorld()->scale; }
double RoomSpeed() { return g_World.room.current->speed; }
float Degrees(double radians) { return static_cast<float>(radians * 180.0 / kPiFloatWidened); }

// The expression is evaluated after Body has succeeded, so it may use b, self->physicsObject and,
// when needWorld is true, Scale and RoomSpeed. A failed read leaves out alone.
#define PHY_GETTER(name, needWorld, expression)                     \
    bool name(CInstance* self, int32_t, RValue* out) {              \
        PhysicsBodyState b;                                         \
        if (!Body(self, needWorld, &b)) return false;               \
        return GetReal(out, static_cast<double>(expression));       \
    }

// Velocities are divided by the scale, and speeds also by the room speed: 6 metres per second at
// scale 0.1 and room speed 30 are 60 pixels per second, or 2 per step. A body type other than 1
// and 2 reads 0 as both dynamic and kinematic.
PHY_GETTER(GetMass, false, b.mass)
PHY_GETTER(GetInertia, false, static_cast<float>(b.inertia))
PHY_GETTER(GetAngularVelocity, false, Degrees(b.angularVelocity))
PHY_GETTER(GetRotation, false, Degrees(b.angle))
PHY_GETTER(GetPositionX, true, b.x / Scale())
PHY_GETTER(GetPositionY, true, b.y / Scale())
PHY_GETTER(GetVelocityX, true, b.velocityX / Scale())
PHY_GETTER(GetVelocityY, true, b.velocityY / Scale())
PHY_GETTER(GetSpeedX, true, b.velocityX / Scale() / RoomSpeed())
PHY_GETTER(GetSpeedY, true, b.velocityY / Scale() / RoomSpeed())
PHY_GETTER(GetSpeed, true,
           static_cast<float>(std::sqrt(std::pow(b.velocityX / Scale() / RoomSpeed(), 2) +
                                        std::pow(b.velocityY / Scale() / RoomSpeed(), 2))))
PHY_GETTER(GetAngularDamping, false, b.angularDamping)
PHY_GETTER(GetLinearDamping, false, b.linearDamping)
PHY_GETTER(GetComX, true, b.centreX / Scale())
PHY_GETTER(GetComY, true, b.centreY / Scale())
PHY_GETTER(GetDynamic, false, b.type == 2 ? 1.0 : 0.0)
PHY_GETTER(GetKinematic, false, b.type == 1 ? 1.0 : 0.0)
PHY_GETTER(GetBullet, false, b.bullet ? 1.0 : 0.0)
PHY_GETTER(GetSleeping, false, b.awake ? 0.0 : 1.0)
PHY_GETTER(GetFixedRotation, false, b.fixedRotation ? 1.0 : 0.0)
PHY_GETTER(GetActive, false, b.active ? 1.0 : 0.0)
PHY_GETTER(GetPreviousX, true, self->physicsObject->previousX / Scale())
PHY_GETTER(GetPreviousY, true, self->physicsObject->previousY / Scale())
#undef PHY_GETTER

// The contact values of the collision event being performed need only the room's world: an instance
// without a body takes part in no contact and reads no points.
bool GetCollisionPoints(CInstance* self, int32_t, RValue* out) {
    if (!self || !CurrentWorld()) return false;
    return GetReal(out, CurrentWorld()->GetCollisionPointCount(self));
}
template <bool kNormal, int kAxis>
bool GetCollisionValue(CInstance* self, int32_t index, RValue* out) {
    if (!self || !CurrentWorld()) return false;
    float x = 0.0f, y = 0.0f;
    // The index is passed on unchecked, and the world's answer in found decides whether the read
    // succeeds. Both coordinates are asked for and kAxis picks one, so reading x and y of a point
    // takes two calls.
    const bool found = kNormal ? CurrentWorld()->GetCollisionNormal(self, index, &x, &y)
                               : CurrentWorld()->GetCollisionPoint(self, index, &x, &y);
    return found && GetReal(out, kAxis == 0 ? x : y);
}

// Setters: the body as it is, and the assigned number.
bool Assigned(CInstance* self, bool needWorld, const RValue* value, PhysicsBodyState* state, double* v) {
    // The body is read first for two reasons: without one the value is not converted at all, and
    // the axis setters need the present state to keep the other axis.
    return Body(self, needWorld, state) && SetterReal(value, v);
}

bool SetRotation(CInstance* self, int32_t, RValue* value) {
    PhysicsBodyState b;
    double v;
    return Assigned(self, false, value, &b, &v) && self->physicsObject->SetRotation(static_cast<float>(v));
}
bool SetAngularVelocity(CInstance* self, int32_t, RValue* value) {
    PhysicsBodyState b;
    double v;
    return Assigned(self, false, value, &b, &v) && self->physicsObject->SetAngularVelocity(static_cast<float>(v));
}
template <int kAxis>
bool SetPosition(CInstance* self, int32_t, RValue* value) {
    PhysicsBodyState b;
    double v;
    if (!Assigned(self, true, value, &b, &v)) return false;
    // The assigned number narrows to float before scaling and the product narrows again, whereas
    // SetVelocity scales the double itself.
    const float metres = static_cast<float>(static_cast<float>(v) * Scale());
    // b holds the position before the assignment, so setting one axis hands the other back
    // unchanged.
    return kAxis == 0 ? self->physicsObject->SetPosition(metres, b.y) : self->physicsObject->SetPosition(b.x, metres);
}
template <int kAxis, bool kPerStep>
bool SetVelocity(CInstance* self, int32_t, RValue* value) {
    PhysicsBodyState b;
    double v;
    if (!Assigned(self, true, value, &b, &v)) return false;
    // Reverses the getters: 2 pixels per step at scale 0.1 and room speed 30 give 2 * 0.1 * 30 = 6
    // metres per second. Without kPerStep the last factor is 1, and 60 pixels per second give the
    // same 6.
    const float metres = static_cast<float>(v * Scale() * (kPerStep ? RoomSpeed() : 1.0));
    return kAxis == 0 ? self->physicsObject->SetLinearVelocity(metres, b.velocityY)
                      : self->physicsObject->SetLinearVelocity(b.velocityX, metres);
}
bool SetAngularDamping(CInstance* self, int32_t, RValue* value) {
    PhysicsBodyState b;
    double v;
    return Assigned(self, false, value, &b, &v) && self->physicsObject->SetAngularDamping(static_cast<float>(v));
}
bool SetLinearDamping(CInstance* self, int32_t, RValue* value) {
    PhysicsBodyState b;
    double v;
    return Assigned(self, false, value, &b, &v) && self->physicsObject->SetLinearDamping(static_cast<float>(v));
}
bool SetBullet(CInstance* self, int32_t, RValue* value) {
    PhysicsBodyState b;
    double v;
    // The raw number is compared, with no rounding: 0.6 sets the flag, while 0.5 and -1 clear it.
    // The two setters below follow the same rule.
    return Assigned(self, false, value, &b, &v) && self->physicsObject->SetBullet(v > 0.5);
}
bool SetFixedRotation(CInstance* self, int32_t, RValue* value) {
    PhysicsBodyState b;
    double v;
    return Assigned(self, false, value, &b, &v) && self->physicsObject->SetFixedRotation(v > 0.5);
}
bool SetActive(CInstance* self, int32_t, RValue* value) {
    PhysicsBodyState b;
    double v;
    return Assigned(self, false, value, &b, &v) && self->physicsObject->SetActive(v > 0.5);
}

// Names are matched by exact spelling against the phy_ rows of the instance table, so a row added
// here alone is not registered with the others.
constexpr PhysicsVariable kTable[] = {
    {"phy_rotation", GetRotation, SetRotation},
    {"phy_position_x", GetPositionX, SetPosition<0>},
    {"phy_position_y", GetPositionY, SetPosition<1>},
    {"phy_angular_velocity", GetAngularVelocity, SetAngularVelocity},
    {"phy_linear_velocity_x", GetVelocityX, SetVelocity<0, false>},
    {"phy_linear_velocity_y", GetVelocityY, SetVelocity<1, false>},
    {"phy_speed_x", GetSpeedX, SetVelocity<0, true>},
    {"phy_speed_y", GetSpeedY, SetVelocity<1, true>},
    {"phy_angular_damping", GetAngularDamping, SetAngularDamping},
    {"phy_linear_damping", GetLinearDamping, SetLinearDamping},
    {"phy_bullet", GetBullet, SetBullet},
    {"phy_fixed_rotation", GetFixedRotation, SetFixedRotation},
    {"phy_active", GetActive, SetActive},
    {"phy_mass", GetMass, nullptr},
    {"phy_inertia", GetInertia, nullptr},
    {"phy_com_x", GetComX, nullptr},
    {"phy_com_y", GetComY, nullptr},
    {"phy_speed", GetSpeed, nullptr},
    {"phy_dynamic", GetDynamic, nullptr},
    {"phy_kinematic", GetKinematic, nullptr},
    {"phy_sleeping", GetSleeping, nullptr},
    {"phy_position_xprevious", GetPreviousX, nullptr},
    {"phy_position_yprevious", GetPreviousY, nullptr},
    {"phy_collision_points", GetCollisionPoints, nullptr},
    {"phy_collision_x", GetCollisionValue<false, 0>, nullptr},
    {"phy_collision_y", GetCollisionValue<false, 1>, nullptr},
    {"phy_col_normal_x", GetCollisionValue<true, 0>, nullptr},
    {"phy_col_normal_y", GetCollisionValue<true, 1>, nullptr},
};

}  // namespace

// The pointer leads to a constant table that lasts for the whole run, so nobody frees it. count is
// written without a test and must not be null.
const PhysicsVariable* PhysicsVariables_Table(int32_t* count) {
    *count = static_cast<int32_t>(sizeof kTable / sizeof kTable[0]);
    return kTable;
}

// A linear search by strcmp, so case counts and name must not be null. The result points into the
// table itself.
const PhysicsVariable* PhysicsVariables_Find(const char* name) {
    for (const PhysicsVariable& variable : kTable) {
        if (strcmp(variable.name, name) == 0) return &variable;
    }
    return nullptr;
}

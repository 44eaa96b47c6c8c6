// Joints over Box2D 2.4: the table of wrappers by id, creation on a world with every input checked first,
// and the values scripts read and write by code.
#include "physics/physics_joint.h"

#include <box2d/box2d.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <unordered_map>

#include "physics/physics_object.h"
#include "physics/physics_state.h"
#include "physics/physics_world.h"
#include "platform/pi.h"
#include "script/runtime_error.h"

namespace {

// The product and quotient are worked out in double and rounded to float once at the end, so 90
// degrees gives about 1.5708. Degrees uses the same constant the other way round, so a limit set
// in degrees reads back as the same angle apart from rounding.
float Radians(float degrees) { return static_cast<float>(static_cast<double>(degrees) * kPiFloatWidened / 180.0); }
float Degrees(float radians) { return static_cast<float>(static_cast<double>(radians) * 180.0 / kPiFloatWidened); }

// NaN and both infinities fail the test; an empty list passes.
bool Finite(std::initializer_list<float> values) {
    for (float v : values) {
        if (!std::isfinite(v)) return false;
    }
    return true;
}

// Reports a value the library would assert on or misbehave with; always false.
bool Refuse(const char* text) {
    Code_RuntimeError(text, false);
    return false;
}

// Comparisons with NaN are false, and infinity is caught by isfinite, so both end in the report
// along with negative numbers. Zero passes. The text names the quantity through `what`, and
// snprintf cuts it short rather than overrunning the buffer.
bool FiniteNotNegative(float value, const char* what) {
    if (std::isfinite(value) && value >= 0.0f) return true;
    char text[160];
    std::snprintf(text, sizeof text, "The %s of a joint must be a finite value that is not negative", what);
    return Refuse(text);
}

// Gives the reciprocal of the world's update speed: a speed of 60 gives about 0.0167. A null world
// or a speed of 0 or below gives 0, which avoids the division by zero.
float InverseStep(const CPhysicsWorld* world) {
    if (!world || world->updateSpeed <= 0) return 0.0f;
    return static_cast<float>(1.0 / static_cast<double>(static_cast<float>(world->updateSpeed)));
}

// The solver skips sleeping bodies, so a motor changed on a resting pair would show no effect
// until something else woke them.
void WakeBodies(b2Joint* joint) {
    joint->GetBodyA()->SetAwake(true);
    joint->GetBodyB()->SetAwake(true);
}

// A distance joint without a spring holds its rest length; with one, only the spring pulls it back.
void ApplyDistanceMode(b2DistanceJoint* joint, float frequency) {
    // The order of the three setters matters, because the library clamps the minimum to the
    // current maximum and the maximum to the current minimum. Take a rigid joint at 2 m whose
    // length has just become 1 m: setting the maximum first would leave it at 2, held up by the
    // old minimum. Dropping the minimum to the slop frees the maximum to go to 1, and the minimum
    // then follows it. Equal limits make the joint rigid; with a spring the range is left wide
    // open.
    const float length = joint->GetLength();
    joint->SetMinLength(b2_linearSlop);
    joint->SetMaxLength(frequency > 0.0f ? FLT_MAX : length);
    joint->SetMinLength(frequency > 0.0f ? b2_linearSlop : length);
}

// The spring of a soft joint: none at a frequency of 0 or below, whatever the damping ratio (a negative
// ratio with a positive frequency makes a spring that adds energy, as the game asked).
void SpringValues(float& stiffness, float& damping, float frequency, float dampingRatio, bool angular,
                  const b2Body* a, const b2Body* b) {
    // Both results are cleared first, so the early return leaves a joint with no spring. The test
    // is written as a negation so that a NaN frequency also takes that path.
    stiffness = 0.0f;
    damping = 0.0f;
    if (!(frequency > 0.0f)) return;
    // Both helpers scale the result by the bodies' masses at the time of the call, the angular one
    // by rotational inertia instead. With two bodies of 1 kg the effective mass is 0.5, so a
    // frequency of 2 and a ratio of 0.5 give a stiffness of about 79 and a damping of about 6.3. A
    // body's mass changed later does not alter numbers already handed to a joint.
    if (angular) b2AngularStiffness(stiffness, damping, frequency, dampingRatio, a, b);
    else b2LinearStiffness(stiffness, damping, frequency, dampingRatio, a, b);
}

// Recomputes stiffness and damping from the wrapper's frequency and ratio and pushes them into the
// live joint. SetValue calls it after changing either one. A weld's spring acts on the angle
// between the bodies, so it takes the angular form; the others act along a length.
void ApplySpring(CPhysicsJoint& j) {
    float stiffness = 0.0f, damping = 0.0f;
    b2Joint* joint = j.joint;
    SpringValues(stiffness, damping, j.frequency, j.dampingRatio, j.kind == PhysicsJointKind::kWeld,
                 joint->GetBodyA(), joint->GetBodyB());
    switch (j.kind) {
        case PhysicsJointKind::kDistance: {
            auto* d = static_cast<b2DistanceJoint*>(joint);
            d->SetStiffness(stiffness);
            d->SetDamping(damping);
            // Frequency also decides whether a distance joint is rigid, so the length limits have
            // to be redone with the spring. Going from 2 to 0 clears the stiffness and pins both
            // limits to the rest length.
            ApplyDistanceMode(d, j.frequency);
            break;
        }
        case PhysicsJointKind::kWheel: {
            auto* w = static_cast<b2WheelJoint*>(joint);
            w->SetStiffness(stiffness);
            w->SetDamping(damping);
            break;
        }
        case PhysicsJointKind::kWeld: {
            auto* w = static_cast<b2WeldJoint*>(joint);
            w->SetStiffness(stiffness);
            w->SetDamping(damping);
            break;
        }
        default:
            break;
    }
}

// Ropes are left out although they are library distance joints too: they work by their maximum
// length alone. A kind added here also needs a case in ApplySpring, or its stored values would
// never reach the library.
bool HasSpring(PhysicsJointKind kind) {
    return kind == PhysicsJointKind::kDistance || kind == PhysicsJointKind::kWheel || kind == PhysicsJointKind::kWeld;
}

}  // namespace

// Every Create function of the world ends here, with a definition it has already checked. The
// table owns the new wrapper, and the returned pointer is good until the joint is deleted or its
// world forgotten. Null means that nothing was added to the table.
CPhysicsJoint* PhysicsJoint_Create(CPhysicsWorld* world, const b2JointDef& def, PhysicsJointKind kind) {
    if (!world || world->Locked()) {
        Refuse("A joint cannot be made while the physics world steps");
        return nullptr;
    }
    b2Joint* joint = world->Library()->CreateJoint(&def);
    if (!joint) return nullptr;
    const int32_t id = ++g_Physics.lastJointId;
    // The library joint carries the id, not a pointer to the wrapper, so finding the wrapper goes
    // through the table and a stale id simply finds nothing. Going through uint32_t keeps a
    // negative id from being sign-extended in a 64-bit pointer; the lookup casts back to int32_t.
    joint->GetUserData().pointer = static_cast<uintptr_t>(static_cast<uint32_t>(id));
    auto wrapper = std::make_unique<CPhysicsJoint>(world, joint, id, kind);
    CPhysicsJoint* raw = wrapper.get();
    g_Physics.joints[id] = std::move(wrapper);
    return raw;
}

CPhysicsJoint* PhysicsJoint_Find(int32_t id) {
    auto found = g_Physics.joints.find(id);
    return found == g_Physics.joints.end() ? nullptr : found->second.get();
}

CPhysicsJoint* PhysicsJoint_FindByLibraryJoint(const b2Joint* joint) {
    if (!joint) return nullptr;
    CPhysicsJoint* wrapper =
        PhysicsJoint_Find(static_cast<int32_t>(const_cast<b2Joint*>(joint)->GetUserData().pointer));
    // The id alone is not proof: a library joint not made through PhysicsJoint_Create could carry
    // a number that matches another joint's id. Comparing the pointers turns such a match into
    // null.
    return wrapper && wrapper->joint == joint ? wrapper : nullptr;
}

// False means nothing was deleted: the id is unknown, the joint belongs to another world, or the
// world is in the middle of a step, when the library does not allow joints to be destroyed.
bool PhysicsJoint_Delete(CPhysicsWorld* world, int32_t id) {
    CPhysicsJoint* wrapper = PhysicsJoint_Find(id);
    if (!wrapper || wrapper->world != world || world->Locked()) return false;
    // A gear joint keeps pointers to the joints it couples: it goes first.
    const std::vector<int32_t> gears = std::move(wrapper->gears);
    // The list was moved out, so the recursion works on a local copy. A gear also stays listed in
    // its other joint. If gear 5 couples joints 3 and 4, deleting 3 removes 5 and then 3; when 4
    // is deleted later, its entry 5 finds nothing and is passed over. This relies on ids not being
    // reused, which the rising counter in PhysicsJoint_Create provides.
    for (int32_t gear : gears) PhysicsJoint_Delete(world, gear);
    // The library joint goes before the table entry, because erasing the entry frees the wrapper
    // that holds the pointer to it.
    world->Library()->DestroyJoint(wrapper->joint);
    g_Physics.joints.erase(id);
    return true;
}

// Drops the wrappers of one world without asking the library to destroy their joints, unlike
// PhysicsJoint_Delete. Erasing invalidates the current iterator, so the loop carries on from the
// one erase returns.
void PhysicsJoint_ForgetWorld(const CPhysicsWorld* world) {
    auto& byId = g_Physics.joints;
    for (auto it = byId.begin(); it != byId.end();) {
        it = it->second->world == world ? byId.erase(it) : std::next(it);
    }
}

int32_t PhysicsJoint_Count() { return static_cast<int32_t>(g_Physics.joints.size()); }

// The kind decides which library class the joint is cast to, so each cast must stay behind its
// kind test. A code that does not apply to this kind, or is unknown, reads as 0, which a caller
// cannot tell from a real 0.
float CPhysicsJoint::GetValue(int32_t code, const CPhysicsWorld* room) const {
    // Lengths and positions use the scale of `room`, and reactions its step, while motor torque
    // and force use the step of the joint's own world. With no room given the two are the same.
    // Creation multiplies positions by the scale and reading divides: at a scale of 0.1 an anchor
    // made at 50 is stored as 5 and reads as 50 again.
    if (!room) room = world;
    const float scale = room->scale;
    const float roomInverseStep = InverseStep(room);
    const float inverseStep = InverseStep(world);
    b2Joint* j = joint;
    const auto is = [this](std::initializer_list<PhysicsJointKind> kinds) {
        for (PhysicsJointKind k : kinds) {
            if (kind == k) return true;
        }
        return false;
    };
    using K = PhysicsJointKind;
    switch (code) {
        case kJointAnchor1X: return j->GetAnchorA().x / scale;
        case kJointAnchor1Y: return j->GetAnchorA().y / scale;
        case kJointAnchor2X: return j->GetAnchorB().x / scale;
        case kJointAnchor2Y: return j->GetAnchorB().y / scale;
        case kJointReactionForceX: return j->GetReactionForce(roomInverseStep).x;
        case kJointReactionForceY: return j->GetReactionForce(roomInverseStep).y;
        case kJointReactionTorque: return j->GetReactionTorque(roomInverseStep);
        case kJointMotorSpeed:
            if (kind == K::kRevolute) return static_cast<b2RevoluteJoint*>(j)->GetMotorSpeed();
            if (kind == K::kPrismatic) return static_cast<b2PrismaticJoint*>(j)->GetMotorSpeed();
            if (kind == K::kWheel) return static_cast<b2WheelJoint*>(j)->GetMotorSpeed();
            return 0.0f;
        case kJointAngle:
            if (kind == K::kRevolute) return static_cast<b2RevoluteJoint*>(j)->GetJointAngle();
            // For a weld this is the fixed angle the joint holds, not the bodies' present one.
            // Both angles under this code are in radians, whereas the limit codes below convert to
            // degrees.
            if (kind == K::kWeld) return static_cast<b2WeldJoint*>(j)->GetReferenceAngle();
            return 0.0f;
        case kJointMotorTorque:
            if (kind == K::kRevolute) return static_cast<b2RevoluteJoint*>(j)->GetMotorTorque(inverseStep);
            if (kind == K::kWheel) return static_cast<b2WheelJoint*>(j)->GetMotorTorque(inverseStep);
            return 0.0f;
        case kJointMaxMotorTorque:
            if (kind == K::kRevolute) return static_cast<b2RevoluteJoint*>(j)->GetMaxMotorTorque();
            if (kind == K::kWheel) return static_cast<b2WheelJoint*>(j)->GetMaxMotorTorque();
            return 0.0f;
        case kJointTranslation:
            if (kind == K::kPrismatic) return static_cast<b2PrismaticJoint*>(j)->GetJointTranslation() / scale;
            if (kind == K::kWheel) return static_cast<b2WheelJoint*>(j)->GetJointTranslation() / scale;
            return 0.0f;
        case kJointSpeed:
            if (kind == K::kPrismatic) return static_cast<b2PrismaticJoint*>(j)->GetJointSpeed();
            if (kind == K::kWheel) return static_cast<b2WheelJoint*>(j)->GetJointLinearSpeed();
            return 0.0f;
        case kJointMotorForce:
            return kind == K::kPrismatic ? static_cast<b2PrismaticJoint*>(j)->GetMotorForce(inverseStep) : 0.0f;
        case kJointMaxMotorForce:
            return kind == K::kPrismatic ? static_cast<b2PrismaticJoint*>(j)->GetMaxMotorForce() : 0.0f;
        // A distance joint reports its rest length, which stays put while a spring stretches. A
        // pulley reports the present length of its first side.
        case kJointLength1:
            if (kind == K::kDistance) return static_cast<b2DistanceJoint*>(j)->GetLength() / scale;
            if (kind == K::kPulley) return static_cast<b2PulleyJoint*>(j)->GetCurrentLengthA() / scale;
            return 0.0f;
        case kJointLength2:
            return kind == K::kPulley ? static_cast<b2PulleyJoint*>(j)->GetCurrentLengthB() / scale : 0.0f;
        // These two come from the wrapper, because the library keeps the derived stiffness and
        // damping and not the frequency and ratio they came from.
        case kJointDampingRatio: return is({K::kDistance, K::kWheel, K::kWeld}) ? dampingRatio : 0.0f;
        case kJointFrequency: return is({K::kDistance, K::kWheel, K::kWeld}) ? frequency : 0.0f;
        case kJointLowerAngle:
            return kind == K::kRevolute ? Degrees(static_cast<b2RevoluteJoint*>(j)->GetLowerLimit()) : 0.0f;
        case kJointUpperAngle:
            return kind == K::kRevolute ? Degrees(static_cast<b2RevoluteJoint*>(j)->GetUpperLimit()) : 0.0f;
        case kJointLimitOn:
            return kind == K::kRevolute && static_cast<b2RevoluteJoint*>(j)->IsLimitEnabled() ? 1.0f : 0.0f;
        case kJointMaxLength:
            // A rope is a library distance joint underneath, hence the cast; its kind keeps it
            // apart from ordinary distance joints, which read as 0 here.
            return kind == K::kRope ? static_cast<b2DistanceJoint*>(j)->GetMaxLength() / scale : 0.0f;
        case kJointMaxForce:
            return kind == K::kFriction ? static_cast<b2FrictionJoint*>(j)->GetMaxForce() : 0.0f;
        case kJointMaxTorque:
            return kind == K::kFriction ? static_cast<b2FrictionJoint*>(j)->GetMaxTorque() : 0.0f;
        default:
            return 0.0f;
    }
}

// False means the value was refused and reported. A code that does not fit the joint's kind is
// ignored and still returns true, so true does not prove that anything changed.
bool CPhysicsJoint::SetValue(int32_t code, float value) {
    using K = PhysicsJointKind;
    b2Joint* j = joint;
    if (!std::isfinite(value)) return Refuse("A joint was given a value that is not a finite number");
    switch (code) {
        case kJointMotorSpeed:
            if (kind != K::kRevolute && kind != K::kPrismatic && kind != K::kWheel) return true;
            // Done even when the speed stays the same; the library's own setters wake the bodies
            // only on a change.
            WakeBodies(j);
            if (kind == K::kRevolute) static_cast<b2RevoluteJoint*>(j)->SetMotorSpeed(value);
            if (kind == K::kPrismatic) static_cast<b2PrismaticJoint*>(j)->SetMotorSpeed(value);
            if (kind == K::kWheel) static_cast<b2WheelJoint*>(j)->SetMotorSpeed(value);
            return true;
        case kJointMaxMotorTorque:
            if (kind != K::kRevolute && kind != K::kWheel) return true;
            if (kind == K::kRevolute) static_cast<b2RevoluteJoint*>(j)->SetMaxMotorTorque(value);
            if (kind == K::kWheel) static_cast<b2WheelJoint*>(j)->SetMaxMotorTorque(value);
            return true;
        case kJointMaxMotorForce:
            if (kind != K::kPrismatic) return true;
            static_cast<b2PrismaticJoint*>(j)->SetMaxMotorForce(value);
            return true;
        case kJointLength1:
            if (kind != K::kDistance) return true;
            static_cast<b2DistanceJoint*>(j)->SetLength(value);
            ApplyDistanceMode(static_cast<b2DistanceJoint*>(j), frequency);
            return true;
        case kJointDampingRatio:
        case kJointFrequency:
            // The new number is stored first and ApplySpring then works from both, since damping
            // depends on frequency as well as on the ratio. Setting the ratio while the frequency
            // is 0 has no effect yet but is remembered for when a frequency arrives.
            if (!HasSpring(kind)) return true;
            (code == kJointFrequency ? frequency : dampingRatio) = value;
            ApplySpring(*this);
            return true;
        case kJointLowerAngle:
        case kJointUpperAngle: {
            if (kind != K::kRevolute) return true;
            auto* revolute = static_cast<b2RevoluteJoint*>(j);
            // One limit changes and the other is read back from the joint, so the order of two
            // calls matters. To move 10..20 degrees to 30..40, set the upper limit first: asking
            // for a lower limit of 30 while the upper is still 20 is refused and leaves both as
            // they were. The check comes before SetLimits because the library asserts on crossed
            // limits there.
            const float lower = code == kJointLowerAngle ? Radians(value) : revolute->GetLowerLimit();
            const float upper = code == kJointUpperAngle ? Radians(value) : revolute->GetUpperLimit();
            if (!(lower <= upper)) return Refuse("A joint's lower limit must not be above its upper limit");
            revolute->SetLimits(lower, upper);
            return true;
        }
        case kJointLimitOn:
            if (kind == K::kRevolute) static_cast<b2RevoluteJoint*>(j)->EnableLimit(value > 0.5f);
            return true;
        case kJointMaxLength:
            if (kind != K::kRope) return true;
            static_cast<b2DistanceJoint*>(j)->SetMaxLength(value);
            return true;
        case kJointMaxForce:
            if (kind != K::kFriction) return true;
            // The value is already known to be finite, so this catches negative numbers, on which
            // the library's setter asserts. The kind is tested first, so the same number sent to
            // another kind of joint is ignored without a report.
            if (!FiniteNotNegative(value, "maximum force")) return false;
            static_cast<b2FrictionJoint*>(j)->SetMaxForce(value);
            return true;
        case kJointMaxTorque:
            if (kind != K::kFriction) return true;
            if (!FiniteNotNegative(value, "maximum torque")) return false;
            static_cast<b2FrictionJoint*>(j)->SetMaxTorque(value);
            return true;
        default:
            return true;
    }
}

// Kinds without a motor fall through to the default and are left alone, bodies included. Where
// there is a motor, both bodies are woken whether it is switched on or off.
void CPhysicsJoint::EnableMotor(bool on) {
    switch (kind) {
        case PhysicsJointKind::kRevolute:
            WakeBodies(joint);
            static_cast<b2RevoluteJoint*>(joint)->EnableMotor(on);
            break;
        case PhysicsJointKind::kPrismatic:
            WakeBodies(joint);
            static_cast<b2PrismaticJoint*>(joint)->EnableMotor(on);
            break;
        case PhysicsJointKind::kWheel:
            WakeBodies(joint);
            static_cast<b2WheelJoint*>(joint)->EnableMotor(on);
            break;
        default:
            break;
    }
}

// ---- creation on a world ----

namespace {

// The two bodies of a new joint, both in this world and distinct; wakes them. Null after a report.
bool JointBodies(CPhysicsWorld* world, CPhysicsObject* a, CPhysicsObject* b, std::initializer_list<float> values) {
    // This function checks and changes nothing; callers wake the bodies with Wake once their own
    // checks have passed, so a refused call leaves a sleeping pair asleep. The pointers are tested
    // before anything is read through them, which lets callers pass objects they have not checked.
    if (!a || !b || !a->body || !b->body || a->world != world || b->world != world) {
        return Refuse("A joint needs two instances with bodies in the current room's physics world");
    }
    // The library asserts that the two bodies of a joint differ.
    if (a->body == b->body) return Refuse("A joint cannot connect a body to itself");
    if (world->Locked()) return Refuse("A joint cannot be made while the physics world steps");
    if (!Finite(values)) return Refuse("A joint was given a value that is not a finite number");
    return true;
}

// Creating a joint does not wake its bodies in the library, so a resting pair would ignore the new
// joint until disturbed. The joint does not exist yet here, so the bodies come from the objects
// and not from it as in WakeBodies.
void Wake(CPhysicsObject* a, CPhysicsObject* b) {
    a->body->SetAwake(true);
    b->body->SetAwake(true);
}

// Turns a failed creation into the -1 that every Create function of the world returns on failure.
int32_t Made(CPhysicsJoint* joint) { return joint ? joint->id : -1; }

int32_t NoJoint(const char* text) {
    Refuse(text);
    return -1;
}

// Tests the squared length, so (3, 4) passes with 25. An axis as tiny as 1e-30 is refused too,
// because its square underflows to 0 in float. The library needs a direction it can normalise.
bool NonZeroAxis(float x, float y) {
    if (x * x + y * y > 0.0f) return true;
    return Refuse("A joint's axis must not be zero");
}

}  // namespace

int32_t CPhysicsWorld::CreateDistanceJoint(CPhysicsObject* a, CPhysicsObject* b, float x1, float y1, float x2,
                                           float y2, bool collide) {
    if (!JointBodies(this, a, b, {x1, y1, x2, y2})) return -1;
    Wake(a, b);
    b2DistanceJointDef def;
    // Initialize takes world positions and uses the distance between them as the rest length and
    // as both limits. At a scale of 0.1, points (0, 0) and (30, 40) become (0, 0) and (3, 4), a
    // rigid joint of 5 m. It becomes springy when SetValue gives it a frequency.
    def.Initialize(a->body, b->body, b2Vec2(x1 * scale, y1 * scale), b2Vec2(x2 * scale, y2 * scale));
    def.collideConnected = collide;
    return Made(PhysicsJoint_Create(this, def, PhysicsJointKind::kDistance));
}

int32_t CPhysicsWorld::CreateRopeJoint(CPhysicsObject* a, CPhysicsObject* b, float x1, float y1, float x2, float y2,
                                       float maxLength, bool collide) {
    if (!JointBodies(this, a, b, {x1, y1, x2, y2, maxLength})) return -1;
    Wake(a, b);
    // A rope only stops the anchors moving further apart than its length.
    b2DistanceJointDef def;
    // The definition is filled by hand because Initialize would take the lengths from the present
    // distance of the anchors. The anchors are turned into body coordinates at the bodies' current
    // position and angle, so they move with the bodies afterwards.
    def.bodyA = a->body;
    def.bodyB = b->body;
    def.localAnchorA = a->body->GetLocalPoint(b2Vec2(x1 * scale, y1 * scale));
    def.localAnchorB = b->body->GetLocalPoint(b2Vec2(x2 * scale, y2 * scale));
    def.length = maxLength * scale;
    def.minLength = 0.0f;
    def.maxLength = maxLength * scale;
    def.collideConnected = collide;
    return Made(PhysicsJoint_Create(this, def, PhysicsJointKind::kRope));
}

int32_t CPhysicsWorld::CreateRevoluteJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y,
                                           float lowerDegrees, float upperDegrees, bool limit, float maxMotorTorque,
                                           float motorSpeed, bool motor, bool collide) {
    if (!JointBodies(this, a, b, {x, y, lowerDegrees, upperDegrees, maxMotorTorque, motorSpeed})) return -1;
    // Crossed limits are taken as given: the library's revolute definition holds them (only its limit
    // setter refuses them), and the solver pushes the joint between the two. A negative maximum motor
    // torque is taken too: the motor then pushes with its size against the speed asked for.
    const float lower = Radians(lowerDegrees), upper = Radians(upperDegrees);
    Wake(a, b);
    b2RevoluteJointDef def;
    // Initialize also records the present angle between the bodies as zero, so the limits count
    // from the pose at creation. If the second body stands at 30 degrees and the first stays at 0,
    // an upper limit of 45 stops it at 75. The motor speed is passed on unconverted, in radians
    // per second.
    def.Initialize(a->body, b->body, b2Vec2(x * scale, y * scale));
    def.lowerAngle = lower;
    def.upperAngle = upper;
    def.enableLimit = limit;
    def.maxMotorTorque = maxMotorTorque;
    def.motorSpeed = motorSpeed;
    def.enableMotor = motor;
    def.collideConnected = collide;
    return Made(PhysicsJoint_Create(this, def, PhysicsJointKind::kRevolute));
}

int32_t CPhysicsWorld::CreatePrismaticJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float axisX,
                                            float axisY, float lowerTranslation, float upperTranslation, bool limit,
                                            float maxMotorForce, float motorSpeed, bool motor, bool collide) {
    if (!JointBodies(this, a, b, {x, y, axisX, axisY, lowerTranslation, upperTranslation, maxMotorForce, motorSpeed})) {
        return -1;
    }
    if (!NonZeroAxis(axisX, axisY)) return -1;
    // Unlike the revolute one, the library's prismatic joint asserts on crossed limits when it is made.
    const float lower = lowerTranslation * scale, upper = upperTranslation * scale;
    // Tested even when the limit is switched off, since the library's check does not depend on
    // that flag. It comes before Wake, so a refusal disturbs nothing.
    if (!(lower <= upper)) return NoJoint("A joint's lower limit must not be above its upper limit");
    Wake(a, b);
    b2PrismaticJointDef def;
    // The point is scaled but the axis is not: it gives a direction, and the library normalises
    // it.
    def.Initialize(a->body, b->body, b2Vec2(x * scale, y * scale), b2Vec2(axisX, axisY));
    def.lowerTranslation = lower;
    def.upperTranslation = upper;
    def.enableLimit = limit;
    def.maxMotorForce = maxMotorForce;
    def.motorSpeed = motorSpeed;
    def.enableMotor = motor;
    def.collideConnected = collide;
    return Made(PhysicsJoint_Create(this, def, PhysicsJointKind::kPrismatic));
}

int32_t CPhysicsWorld::CreatePulleyJoint(CPhysicsObject* a, CPhysicsObject* b, float groundX1, float groundY1,
                                         float groundX2, float groundY2, float localX1, float localY1, float localX2,
                                         float localY2, float ratio, bool collide) {
    if (!JointBodies(this, a, b, {groundX1, groundY1, groundX2, groundY2, localX1, localY1, localX2, localY2, ratio})) {
        return -1;
    }
    // The bound is the library's own: Initialize asserts that the ratio is above b2_epsilon, so a
    // tiny positive ratio is refused as well as 0 and negative ones.
    if (!(ratio > b2_epsilon)) return NoJoint("A pulley joint's ratio must be above 0");
    Wake(a, b);
    b2PulleyJointDef def;
    // The joint keeps the first length plus ratio times the second constant. With lengths 3 and 4
    // and a ratio of 2 the total is 11, so when the second side shortens by 1 the first can grow
    // by 2. Initialize expects world anchors and measures both lengths from them, so the
    // body-local points go through GetWorldPoint first.
    def.Initialize(a->body, b->body, b2Vec2(groundX1 * scale, groundY1 * scale),
                   b2Vec2(groundX2 * scale, groundY2 * scale), a->body->GetWorldPoint(b2Vec2(localX1, localY1)),
                   b->body->GetWorldPoint(b2Vec2(localX2, localY2)), ratio);
    def.collideConnected = collide;
    return Made(PhysicsJoint_Create(this, def, PhysicsJointKind::kPulley));
}

int32_t CPhysicsWorld::CreateWheelJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float axisX,
                                        float axisY, bool motor, float maxMotorTorque, float motorSpeed,
                                        float frequency, float dampingRatio, bool collide) {
    if (!JointBodies(this, a, b, {x, y, axisX, axisY, maxMotorTorque, motorSpeed, frequency, dampingRatio})) return -1;
    if (!NonZeroAxis(axisX, axisY)) return -1;
    Wake(a, b);
    b2WheelJointDef def;
    def.Initialize(a->body, b->body, b2Vec2(x * scale, y * scale), b2Vec2(axisX, axisY));
    def.enableMotor = motor;
    def.maxMotorTorque = maxMotorTorque;
    def.motorSpeed = motorSpeed;
    // The spring acts along the axis, so the linear form is used. A frequency of 0 or below leaves
    // the wheel free to slide along it with no spring.
    SpringValues(def.stiffness, def.damping, frequency, dampingRatio, false, a->body, b->body);
    def.collideConnected = collide;
    CPhysicsJoint* joint = PhysicsJoint_Create(this, def, PhysicsJointKind::kWheel);
    // The definition took only the derived stiffness and damping. Without this copy GetValue would
    // not report the values asked for, and a later change to one of them would be combined with
    // the wrong other one in ApplySpring.
    if (joint) joint->frequency = frequency, joint->dampingRatio = dampingRatio;
    return Made(joint);
}

int32_t CPhysicsWorld::CreateWeldJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y,
                                       float referenceDegrees, float frequency, float dampingRatio, bool collide) {
    if (!JointBodies(this, a, b, {x, y, referenceDegrees, frequency, dampingRatio})) return -1;
    Wake(a, b);
    b2WeldJointDef def;
    def.Initialize(a->body, b->body, b2Vec2(x * scale, y * scale));
    // Has to follow Initialize, which fills this field with the bodies' present relative angle.
    // The sign is flipped: 90 degrees is stored as about -1.5708, and that is what GetValue
    // returns for the weld's angle.
    def.referenceAngle = -Radians(referenceDegrees);
    // With a frequency of 0 or below the weld is rigid in angle too; above 0 the angle gives like
    // a spring while the anchors stay pinned.
    SpringValues(def.stiffness, def.damping, frequency, dampingRatio, true, a->body, b->body);
    def.collideConnected = collide;
    CPhysicsJoint* joint = PhysicsJoint_Create(this, def, PhysicsJointKind::kWeld);
    if (joint) joint->frequency = frequency, joint->dampingRatio = dampingRatio;
    return Made(joint);
}

int32_t CPhysicsWorld::CreateFrictionJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float maxForce,
                                           float maxTorque, bool collide) {
    if (!JointBodies(this, a, b, {x, y, maxForce, maxTorque})) return -1;
    // Negative limits are taken as given here; only the library's setters refuse them (see SetValue).
    Wake(a, b);
    b2FrictionJointDef def;
    def.Initialize(a->body, b->body, b2Vec2(x * scale, y * scale));
    def.maxForce = maxForce;
    def.maxTorque = maxTorque;
    def.collideConnected = collide;
    return Made(PhysicsJoint_Create(this, def, PhysicsJointKind::kFriction));
}

int32_t CPhysicsWorld::CreateGearJoint(CPhysicsObject* a, CPhysicsObject* b, CPhysicsJoint* joint1,
                                       CPhysicsJoint* joint2, float ratio) {
    const auto geared = [](const CPhysicsJoint* j) {
        return j && (j->kind == PhysicsJointKind::kRevolute || j->kind == PhysicsJointKind::kPrismatic);
    };
    // Unlike the other refusals, a null joint or one of another kind returns -1 without a report.
    // Because gears are not accepted here, a gear never has gears of its own and the recursion in
    // PhysicsJoint_Delete stops after one level.
    if (!geared(joint1) || !geared(joint2)) return -1;
    if (!JointBodies(this, a, b, {ratio})) return -1;
    if (joint1->world != this || joint2->world != this || joint1 == joint2) {
        return NoJoint("A gear joint needs two different joints of the current room's physics world");
    }
    // The gear drives the second body of each joint, which the library requires to be dynamic.
    if (joint1->joint->GetBodyB()->GetType() != b2_dynamicBody ||
        joint2->joint->GetBodyB()->GetType() != b2_dynamicBody) {
        return NoJoint("A gear joint needs the second body of each of its joints to be dynamic");
    }
    Wake(a, b);
    b2GearJointDef def;
    // These two must differ, which JointBodies has checked. The library's gear joint then works on
    // the bodies of the two coupled joints.
    def.bodyA = a->body;
    def.bodyB = b->body;
    def.joint1 = joint1->joint;
    def.joint2 = joint2->joint;
    // The gear holds the first joint's coordinate plus ratio times the second's constant: with a
    // ratio of 2, turning the second by 0.5 radians turns the first by -1.
    def.ratio = ratio;
    def.collideConnected = false;
    CPhysicsJoint* gear = PhysicsJoint_Create(this, def, PhysicsJointKind::kGear);
    if (!gear) return -1;
    // Both joints record the gear, so whichever is deleted first takes the gear with it before its
    // own library joint goes. Recorded once the gear exists, so a failed creation leaves no entry
    // behind.
    joint1->gears.push_back(gear->id);
    joint2->gears.push_back(gear->id);
    return gear->id;
}

bool CPhysicsWorld::DeleteJoint(int32_t id) { return PhysicsJoint_Delete(this, id); }

void CPhysicsWorld::DestroyAllJoints() {
    // The ids are gathered before anything is deleted, because each deletion unlinks joints from
    // the list being walked, and may take a gear further along with it. An id whose gear has
    // already gone is then simply not found. While the world steps, each deletion is refused and
    // the joints stay.
    std::vector<int32_t> ids;
    for (b2Joint* j = world_->GetJointList(); j; j = j->GetNext()) {
        if (CPhysicsJoint* wrapper = PhysicsJoint_FindByLibraryJoint(j)) ids.push_back(wrapper->id);
    }
    for (int32_t id : ids) PhysicsJoint_Delete(this, id);
}

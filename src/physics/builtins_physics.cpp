// The "Physics.." family: worlds, fixtures, bindings, forces and materials of bodies, debug drawing and the
// overlap test; the joint rows come from builtins_joint. The particle rows follow these
// (builtins_particle.cpp).
#include <cmath>
#include <cstdio>

#include "physics/builtins_joint.h"
#include "physics/builtins_runs.h"
#include "physics/physics_fixture.h"
#include "physics/physics_listener.h"
#include "physics/physics_object.h"
#include "physics/physics_world.h"
#include "platform/crt.h"
#include "platform/pi.h"
#include "script/builtin.h"
#include "script/instance.h"
#include "script/instance_map.h"
#include "script/runtime_error.h"
#include "script/slots.h"

namespace {

// Implements the script calls on worlds, fixtures and bodies, and assembles the whole physics
// family. The usual path is to create a world, create a fixture and give it a shape and material
// by id, bind it to instances, then act on the calling instance's body. Shared helpers look up the
// world, fixture or body, raise the matching script error and return null, so handlers mostly just
// test a pointer. Fixture sizes and body positions are multiplied by the world's scale on the way
// in, which is why those calls need a world. Physics_BuiltinRuns joins these rows, joints
// included, with the particle rows.
constexpr const char* kNoWorld = "The current room does not have a physics world representation";
constexpr const char* kNoFixture = "The physics fixture does not exist";
constexpr const char* kNoBody = "The instance does not have an associated physics representation";
constexpr const char* kNoRoom = "No room is available to create a physics world for";
constexpr const char* kBindNoWorld = "Cannot bind a fixture if no physics world exists for the current room";

double Real(int32_t argc, const RValue* args, int32_t i) { return Arg_Number(argc, args, i); }
float Float(int32_t argc, const RValue* args, int32_t i) { return Arg_NumberFloat(argc, args, i); }
// Rounds to the nearest integer with ties to even, so 2.5 gives 2 and 3.5 gives 4.
int32_t Int(int32_t argc, const RValue* args, int32_t i) { return Crt_RoundToInt32(Real(argc, args, i)); }
// True only above 0.5: 1 is true, while 0, 0.5 and negative numbers are false.
bool Flag(int32_t argc, const RValue* args, int32_t i) { return Real(argc, args, i) > 0.5; }
void Error(const char* text) { Code_RuntimeError(text, false); }
// Can be null, when the current room has no world, so callers have to test it. It is asked for
// anew on each call because the current room can change.
CPhysicsWorld* World() { return g_PhysicsListener.currentWorld(); }

// ---- world ----
CL_BUILTIN(WorldCreate) {
    // createWorld reports failure by returning false, which is passed to the script as there being
    // no room.
    if (!g_PhysicsListener.createWorld(Float(argc, args, 0))) Error(kNoRoom);
}
// The checks the world settings share: a room's world, or the error for no room or for a room without one.
CPhysicsWorld* SettingsWorld() {
    CPhysicsWorld* world = World();
    // The room is looked at only once the world is known to be missing, to choose between the two
    // messages.
    if (!world) Error(g_PhysicsListener.roomExists() ? kNoWorld : kNoRoom);
    return world;
}
CL_BUILTIN(WorldGravity) {
    // Both components are passed on as given, without the world's scale that fixture sizes get.
    if (CPhysicsWorld* world = SettingsWorld()) world->SetGravity(Float(argc, args, 0), Float(argc, args, 1));
}
CL_BUILTIN(WorldUpdateSpeed) {
    if (CPhysicsWorld* world = SettingsWorld()) world->updateSpeed = Int(argc, args, 0);
}
CL_BUILTIN(WorldUpdateIterations) {
    if (CPhysicsWorld* world = SettingsWorld()) {
        // The library takes at least one iteration of each kind.
        world->iterations = Int(argc, args, 0);
    }
}
CL_BUILTIN(WorldDrawDebug) {
    CPhysicsWorld* world = World();
    // Unlike SettingsWorld, this does not ask whether a room exists, so both cases give the same
    // message.
    if (!world) {
        Error(kNoWorld);
        return;
    }
    // The argument is truncated, not rounded: 3.9 is passed as 3.
    world->DrawDebug(Crt_DoubleToInt32(Real(argc, args, 0)));
}
CL_BUILTIN(PauseEnable) {
    CPhysicsWorld* world = World();
    if (!world) {
        Error("physics_pause_enable() The current room does not have a physics world representation");
        return;
    }
    // Only sets a flag on the world: 1 pauses and 0 resumes.
    world->paused = Flag(argc, args, 0);
}

// ---- fixtures ----
CPhysicsFixture* FixtureArg(int32_t argc, const RValue* args) {
    // The fixture id is argument 0 in the handlers that use this helper, so their own values start
    // at argument 1.
    CPhysicsFixture* fixture = PhysicsFixture_Find(Int(argc, args, 0));
    if (!fixture) Error(kNoFixture);
    return fixture;
}
// A fixture and the world whose scale its sizes take.
CPhysicsFixture* ScaledFixtureArg(int32_t argc, const RValue* args, float* scale) {
    // The fixture is checked before the world, so if both are missing only the fixture is
    // reported. The scale is written only on success, so callers must not use it unless the
    // returned pointer is non-null.
    CPhysicsFixture* fixture = FixtureArg(argc, args);
    if (!fixture) return nullptr;
    CPhysicsWorld* world = World();
    if (!world) {
        Error(kNoWorld);
        return nullptr;
    }
    *scale = world->scale;
    return fixture;
}

// The script gets the id and never a pointer; later calls turn it back into the fixture through
// PhysicsFixture_Find.
CL_BUILTIN(FixtureCreate) { Result_Real(result, PhysicsFixture_Create()->id); }
CL_BUILTIN(FixtureSetKinematic) {
    // Takes no value beyond the fixture id: the call only switches the flag on, and no handler
    // here switches it off.
    if (CPhysicsFixture* f = FixtureArg(argc, args)) f->kinematic = true;
}
CL_BUILTIN(FixtureSetAwake) {
    if (CPhysicsFixture* f = FixtureArg(argc, args)) f->awake = Flag(argc, args, 1);
}
CL_BUILTIN(FixtureSetDensity) {
    // Writes to the fixture found by id. The density of a fixture on a body is set through
    // SetDensity further down, and restitution and friction are split the same way.
    if (CPhysicsFixture* f = FixtureArg(argc, args)) f->density = Float(argc, args, 1);
}
CL_BUILTIN(FixtureSetRestitution) {
    if (CPhysicsFixture* f = FixtureArg(argc, args)) f->restitution = Float(argc, args, 1);
}
CL_BUILTIN(FixtureSetFriction) {
    if (CPhysicsFixture* f = FixtureArg(argc, args)) f->friction = Float(argc, args, 1);
}
CL_BUILTIN(FixtureSetCollisionGroup) {
    // The group is narrowed to 16 bits, so values outside -32768 to 32767 wrap: 40000 is stored as
    // -25536.
    if (CPhysicsFixture* f = FixtureArg(argc, args)) f->group = static_cast<int16_t>(Int(argc, args, 1));
}
CL_BUILTIN(FixtureSetSensor) {
    if (CPhysicsFixture* f = FixtureArg(argc, args)) f->sensor = Flag(argc, args, 1);
}
CL_BUILTIN(FixtureSetLinearDamping) {
    if (CPhysicsFixture* f = FixtureArg(argc, args)) f->linearDamping = Float(argc, args, 1);
}
CL_BUILTIN(FixtureSetAngularDamping) {
    if (CPhysicsFixture* f = FixtureArg(argc, args)) f->angularDamping = Float(argc, args, 1);
}
CL_BUILTIN(FixtureSetCircleShape) {
    float s = 0.0f;
    // The radius goes from script units to world units: 32 at a scale of 0.1 is stored as 3.2.
    if (CPhysicsFixture* f = ScaledFixtureArg(argc, args, &s)) f->SetCircleShape(Float(argc, args, 1) * s);
}
CL_BUILTIN(FixtureSetBoxShape) {
    float s = 0.0f;
    if (CPhysicsFixture* f = ScaledFixtureArg(argc, args, &s)) {
        f->SetBoxShape(Float(argc, args, 1) * s, Float(argc, args, 2) * s);
    }
}
CL_BUILTIN(FixtureSetEdgeShape) {
    float s = 0.0f;
    if (CPhysicsFixture* f = ScaledFixtureArg(argc, args, &s)) {
        // The four values are two x, y pairs, and all are scaled so that both ends of the edge lie
        // in world units.
        f->SetEdgeShape(Float(argc, args, 1) * s, Float(argc, args, 2) * s, Float(argc, args, 3) * s,
                        Float(argc, args, 4) * s);
    }
}
CL_BUILTIN(FixtureSetPolygonShape) {
    // Takes no sizes and so needs no world. The corners come afterwards through FixtureAddPoint,
    // which does need one for the scale.
    if (CPhysicsFixture* f = FixtureArg(argc, args)) f->SetPolygonShape();
}
CL_BUILTIN(FixtureSetChainShape) {
    if (CPhysicsFixture* f = FixtureArg(argc, args)) f->SetChainShape(Flag(argc, args, 1));
}
CL_BUILTIN(FixtureAddPoint) {
    float s = 0.0f;
    CPhysicsFixture* f = ScaledFixtureArg(argc, args, &s);
    // The null test comes first, so a missing fixture or world, already reported by the helper,
    // does not raise a second error. Any refusal by AddPoint gives this one message, whichever of
    // its conditions failed.
    if (f && !f->AddPoint(Float(argc, args, 1) * s, Float(argc, args, 2) * s)) {
        Error("The fixture must be a polygon shape, convex, ordered clockwise and have no more than 8 points");
    }
}
// Goes straight to PhysicsFixture_Delete without FixtureArg, so this handler raises no error of
// its own for an unknown id.
CL_BUILTIN(FixtureDelete) { PhysicsFixture_Delete(Int(argc, args, 0)); }

// ---- targets ----
// Calls visit for each instance a binding or removal target names; false when a named instance id is absent.
template <typename Visit>
bool ForTargets(int32_t target, CInstance* self, Visit visit) {
    // -1 stands for the calling instance. Without a caller nothing is visited, yet the result is
    // still true, so callers raise no error for it.
    if (target == -1) {
        if (self) visit(self);
        return true;
    }
    // Numbers from 100000 up are instance ids; 99999 and below go to the slot lookup, which can
    // yield several instances.
    if (target > 99999) {
        CInstance* instance = InstanceIdMap_Find(target);
        if (!instance) return false;
        visit(instance);
        return true;
    }
    // The visitor is a plain function with a void pointer, so the lambda cannot capture. The
    // address of visit travels as the context and is cast back inside, with visit staying alive on
    // this stack frame during the call.
    g_ScriptSlots.visitInstances(
        target, false,
        [](CInstance* instance, void* context) {
            (*static_cast<Visit*>(context))(instance);
            // True asks for the next instance, so every match is handled; TestOverlap returns
            // false from its own visitor to stop early.
            return true;
        },
        &visit);
    // Finding no instances in the slots is not an error: the caller simply keeps its starting
    // value.
    return true;
}

double Bind(int32_t argc, const RValue* args, CInstance* self, float ox, float oy) {
    // The fixture is looked up before the world and the target, so its error wins when more than
    // one is wrong.
    CPhysicsFixture* fixture = PhysicsFixture_Find(Int(argc, args, 0));
    if (!fixture) {
        Error(kNoFixture);
        return -1.0;
    }
    CPhysicsWorld* world = World();
    if (!world) {
        Error(kBindNoWorld);
        return -1.0;
    }
    // Each bound instance overwrites this value, so the script gets only the last one. With three
    // matching instances all three are bound and the third one's value is returned; with none it
    // stays -1.
    double last = -1.0;
    if (!ForTargets(Int(argc, args, 1), self,
                    [&](CInstance* i) { last = world->BindFixture(*fixture, i, ox, oy); })) {
        Error("  is not valid.");
        return -1.0;
    }
    return last;
}
// The plain form is the extended one with a zero offset.
CL_BUILTIN(FixtureBind) { Result_Real(result, Bind(argc, args, self, 0.0f, 0.0f)); }
CL_BUILTIN(FixtureBindExt) {
    // The offsets reach BindFixture in script units, since no scale is applied here or in Bind.
    Result_Real(result, Bind(argc, args, self, Float(argc, args, 2), Float(argc, args, 3)));
}
CL_BUILTIN(RemoveFixture) {
    Result_Real(result, -1.0);
    // The world is only a precondition here; the removal itself goes through each instance's body.
    if (!World()) {
        Error(kBindNoWorld);
        return;
    }
    // The argument order is the reverse of binding: target first, then the fixture index.
    const int32_t index = Int(argc, args, 1);
    // Three outcomes: -1 when no target had a body, otherwise 1 or 0 for whether the removal
    // succeeded. With several targets, the last one that has a body decides.
    double outcome = -1.0;
    if (!ForTargets(Int(argc, args, 0), self, [&](CInstance* i) {
            // Instances without a body are skipped and leave the outcome of earlier ones alone.
            if (i->physicsObject) outcome = i->physicsObject->RemoveFixture(index) ? 1.0 : 0.0;
        })) {
        Error("  is not valid.");
        return;
    }
    Result_Real(result, outcome);
}

// ---- bodies ----
CPhysicsObject* SelfBody(CInstance* self) {
    // A missing caller counts as a caller without a body, so both give the same error and null.
    CPhysicsObject* object = self ? self->physicsObject : nullptr;
    if (!object) Error(kNoBody);
    return object;
}
// The calling body and the world scale, for built-ins that need a world.
CPhysicsObject* SelfBodyInWorld(CInstance* self, float* scale) {
    // The body is checked first, so its error hides a missing world. The scale is set only when
    // the result is non-null.
    CPhysicsObject* object = SelfBody(self);
    if (!object) return nullptr;
    CPhysicsWorld* world = World();
    if (!world) {
        Error(kNoWorld);
        return nullptr;
    }
    *scale = world->scale;
    return object;
}
// The first two arguments are a position and are scaled, while the last two pass unchanged: 100 at
// a scale of 0.1 becomes 10. The handler and the method can share a name because the method is
// looked up on the object.
#define CL_APPLY(name, call)                                                                                 \
    CL_BUILTIN(name) {                                                                                       \
        float s = 0.0f;                                                                                      \
        if (CPhysicsObject* o = SelfBodyInWorld(self, &s)) {                                                 \
            o->call(Float(argc, args, 0) * s, Float(argc, args, 1) * s, Float(argc, args, 2), Float(argc, args, 3)); \
        }                                                                                                    \
    }
CL_APPLY(ApplyForce, ApplyForce)
CL_APPLY(ApplyImpulse, ApplyImpulse)
CL_APPLY(ApplyLocalForce, ApplyLocalForce)
CL_APPLY(ApplyLocalImpulse, ApplyLocalImpulse)
#undef CL_APPLY
CL_BUILTIN(ApplyTorque) {
    // Involves no position, so it needs no scale and does not ask for a world.
    if (CPhysicsObject* o = SelfBody(self)) o->ApplyTorque(Float(argc, args, 0));
}
CL_BUILTIN(ApplyAngularImpulse) {
    float s = 0.0f;
    // The helper is used for its world check; the impulse itself is passed unscaled.
    if (CPhysicsObject* o = SelfBodyInWorld(self, &s)) o->ApplyAngularImpulse(Float(argc, args, 0));
}
CL_BUILTIN(MassProperties) {
    float s = 0.0f;
    if (CPhysicsObject* o = SelfBodyInWorld(self, &s)) {
        // Arguments 1 and 2 are lengths and get scaled; arguments 0 and 3 go through as given.
        o->SetMassProperties(Float(argc, args, 0), Float(argc, args, 1) * s, Float(argc, args, 2) * s,
                             Float(argc, args, 3));
    }
}
CL_BUILTIN(DrawDebug) {
    CPhysicsWorld* world = World();
    if (!world) {
        Error(kNoWorld);
        return;
    }
    // The reciprocal leads from world units back to script units: a scale of 0.1 gives about 10. A
    // caller without a body draws nothing and raises no error, unlike the force calls.
    if (CPhysicsObject* o = self ? self->physicsObject : nullptr) o->DrawDebug(1.0 / static_cast<double>(world->scale));
}
CL_BUILTIN(TestOverlap) {
    // Set first, so each early exit below reads as no overlap.
    Result_Real(result, 0.0);
    // Also guarantees that self is non-null, which the read of its id below relies on.
    if (!SelfBody(self)) return;
    int32_t target = Int(argc, args, 3);
    // -1 is replaced by the caller's own id, so the id branch below handles it and tests the
    // instance against itself at the given position and angle.
    if (target == -1) target = self->i_id;
    CPhysicsWorld* world = World();
    if (!world) {
        Error(kNoWorld);
        return;
    }
    // Bundles what the visitor needs, as it gets only one context pointer. The position is already
    // in world units and the angle in radians, so both branches pass the same values: 180 degrees
    // becomes about 3.1416.
    struct Test {
        CInstance* self;
        float x, y, angle;
        bool hit;
    } test{self, Float(argc, args, 0) * world->scale, Float(argc, args, 1) * world->scale,
           static_cast<float>(static_cast<double>(Float(argc, args, 2)) * kPiFloatWidened / 180.0), false};
    // The same dividing line as in ForTargets, which writes it as greater than 99999.
    if (target >= 100000) {
        CInstance* candidate = InstanceIdMap_Find(target);
        if (!candidate) {
            Error("physics_test_overlap:   is not valid.");
            return;
        }
        test.hit = Physics_TestOverlap(self, candidate, test.x, test.y, test.angle);
    } else {
        g_ScriptSlots.visitInstances(
            target, false,
            [](CInstance* candidate, void* context) {
                auto* t = static_cast<Test*>(context);
                t->hit = Physics_TestOverlap(t->self, candidate, t->x, t->y, t->angle);
                // Stops at the first hit. Since hit is overwritten for each candidate, going on
                // would let a later miss erase it.
                return !t->hit;
            },
            &test);
    }
    Result_Real(result, test.hit ? 1.0 : 0.0);
}
// Without a body the getters raise the error and return -1. The matching setter macro further down
// returns 0 whether or not a body was found, so its result says nothing about success.
#define CL_MATERIAL_GET(name, getter)                                                                        \
    CL_BUILTIN(name) {                                                                                       \
        CPhysicsObject* o = SelfBody(self);                                                                  \
        Result_Real(result, o ? o->getter(Int(argc, args, 0)) : -1.0);                                       \
    }
CL_MATERIAL_GET(GetFriction, GetFixtureFriction)
CL_MATERIAL_GET(GetDensity, GetFixtureDensity)
CL_MATERIAL_GET(GetRestitution, GetFixtureRestitution)
#undef CL_MATERIAL_GET
#define CL_MATERIAL_SET(name, setter)                                                                        \
    CL_BUILTIN(name) {                                                                                       \
        if (CPhysicsObject* o = SelfBody(self)) o->setter(Int(argc, args, 0), Float(argc, args, 1));         \
        Result_Real(result, 0.0);                                                                            \
    }
CL_MATERIAL_SET(SetFriction, SetFixtureFriction)
CL_MATERIAL_SET(SetDensity, SetFixtureDensity)
CL_MATERIAL_SET(SetRestitution, SetFixtureRestitution)
#undef CL_MATERIAL_SET

constexpr BuiltinEntry kPhysics[] = {
    {"physics_world_create", WorldCreate, 1, 1},
    {"physics_world_gravity", WorldGravity, 2, 1},
    {"physics_world_update_speed", WorldUpdateSpeed, 1, 1},
    {"physics_world_update_iterations", WorldUpdateIterations, 1, 1},
    {"physics_world_draw_debug", WorldDrawDebug, 1, 1},
    {"physics_pause_enable", PauseEnable, 1, 1},
    {"physics_fixture_create", FixtureCreate, 0, 1},
    {"physics_fixture_set_kinematic", FixtureSetKinematic, 1, 1},
    {"physics_fixture_set_awake", FixtureSetAwake, 2, 1},
    {"physics_fixture_set_density", FixtureSetDensity, 2, 1},
    {"physics_fixture_set_restitution", FixtureSetRestitution, 2, 1},
    {"physics_fixture_set_friction", FixtureSetFriction, 2, 1},
    {"physics_fixture_set_collision_group", FixtureSetCollisionGroup, 2, 1},
    {"physics_fixture_set_sensor", FixtureSetSensor, 2, 1},
    {"physics_fixture_set_linear_damping", FixtureSetLinearDamping, 2, 1},
    {"physics_fixture_set_angular_damping", FixtureSetAngularDamping, 2, 1},
    {"physics_fixture_set_circle_shape", FixtureSetCircleShape, 2, 1},
    {"physics_fixture_set_box_shape", FixtureSetBoxShape, 3, 1},
    {"physics_fixture_set_edge_shape", FixtureSetEdgeShape, 5, 1},
    {"physics_fixture_set_polygon_shape", FixtureSetPolygonShape, 1, 1},
    {"physics_fixture_set_chain_shape", FixtureSetChainShape, 2, 1},
    {"physics_fixture_add_point", FixtureAddPoint, 3, 1},
    {"physics_fixture_bind", FixtureBind, 2, 1},
    {"physics_fixture_bind_ext", FixtureBindExt, 4, 1},
    {"physics_fixture_delete", FixtureDelete, 1, 1},
    {"physics_apply_force", ApplyForce, 4, 1},
    {"physics_apply_impulse", ApplyImpulse, 4, 1},
    {"physics_apply_angular_impulse", ApplyAngularImpulse, 1, 1},
    {"physics_apply_local_force", ApplyLocalForce, 4, 1},
    {"physics_apply_local_impulse", ApplyLocalImpulse, 4, 1},
    {"physics_apply_torque", ApplyTorque, 1, 1},
    {"physics_mass_properties", MassProperties, 4, 1},
    {"physics_draw_debug", DrawDebug, 0, 1},
    {"physics_test_overlap", TestOverlap, 4, 1},
    {"physics_remove_fixture", RemoveFixture, 2, 1},
    {"physics_get_friction", GetFriction, 1, 1},
    {"physics_get_density", GetDensity, 1, 1},
    {"physics_get_restitution", GetRestitution, 1, 1},
    {"physics_set_friction", SetFriction, 2, 1},
    {"physics_set_density", SetDensity, 2, 1},
    {"physics_set_restitution", SetRestitution, 2, 1},
    {"physics_joint_distance_create", F_PhysicsJointDistanceCreate, 7, 1},
    {"physics_joint_rope_create", F_PhysicsJointRopeCreate, 8, 1},
    {"physics_joint_revolute_create", F_PhysicsJointRevoluteCreate, 11, 1},
    {"physics_joint_prismatic_create", F_PhysicsJointPrismaticCreate, 13, 1},
    {"physics_joint_pulley_create", F_PhysicsJointPulleyCreate, 12, 1},
    {"physics_joint_wheel_create", F_PhysicsJointWheelCreate, 12, 1},
    {"physics_joint_gear_create", F_PhysicsJointGearCreate, 5, 1},
    {"physics_joint_weld_create", F_PhysicsJointWeldCreate, 8, 1},
    {"physics_joint_friction_create", F_PhysicsJointFrictionCreate, 7, 0},
    {"physics_joint_enable_motor", F_PhysicsJointEnableMotor, 2, 1},
    {"physics_joint_get_value", F_PhysicsJointGetValue, 2, 1},
    {"physics_joint_set_value", F_PhysicsJointSetValue, 3, 1},
    {"physics_joint_delete", F_PhysicsJointDelete, 1, 1},
};
// Guards against a row lost or added by accident, and must be updated with any deliberate change
// to the table.
static_assert(sizeof kPhysics / sizeof kPhysics[0] == 54);

}  // namespace

// Both runs belong to one family and differ in their start: these rows take positions 0 to 53 and
// the particle rows 54 to 97. The second start is computed from the table size, so a row added
// above shifts the particle rows without leaving a gap or an overlap.
std::span<const BuiltinRun> Physics_BuiltinRuns() {
    // Static because the returned span only points at the array; a plain local would be gone when
    // the function returns. It is filled on the first call and reused afterwards.
    static const BuiltinRun runs[] = {
        Builtin_Run(BuiltinFamily::kPhysics, 0, kPhysics),
        Builtin_Run(BuiltinFamily::kPhysics, sizeof kPhysics / sizeof kPhysics[0], Physics_ParticleRows()),
    };
    return runs;
}

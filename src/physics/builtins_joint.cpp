// The joint built-ins: the two instances a joint links, the checks in the order scripts see them, and the
// values, motors and deletion of joints by id.
#include "physics/builtins_joint.h"

#include <cstdio>

#include "physics/physics_joint.h"
#include "physics/physics_listener.h"
#include "physics/physics_object.h"
#include "physics/physics_world.h"
#include "platform/crt.h"
#include "script/instance.h"
#include "script/instance_map.h"
#include "script/runtime_error.h"
#include "script/slots.h"

namespace {

// Turns script calls into joint operations on the current physics world. Each creation built-in
// first runs CL_JOINT_BODIES, which sets the result to -1, resolves arguments 0 and 1 to instances
// and their bodies, and leaves the built-in after a report when something is missing. The
// remaining arguments are then converted and passed to the world, whose answer replaces the -1.
// The built-ins for existing joints take a joint id as argument 0; motor and value calls look it
// up through JointArg, while deletion hands it to the world.
constexpr const char* kNoWorld = "The current room does not have a physics world representation";
constexpr const char* kNoJoint = "A joint does not exist";

double Real(int32_t argc, const RValue* args, int32_t i) { return Arg_Number(argc, args, i); }
float Float(int32_t argc, const RValue* args, int32_t i) { return Arg_NumberFloat(argc, args, i); }
// Indexes and ids are rounded, not truncated: 2.7 becomes 3.
int32_t Int(int32_t argc, const RValue* args, int32_t i) { return Crt_RoundToInt32(Real(argc, args, i)); }
// Flags go to the nearest integer first, so 0.5 is off and 1.5 on.
bool RoundedFlag(int32_t argc, const RValue* args, int32_t i) { return Int(argc, args, i) > 0; }
// The callers return by themselves after a report, so none of them counts on this call to end the
// built-in.
void Error(const char* text) { Code_RuntimeError(text, false); }

// -1 self, -2 other, an object index its first instance (of it or a descendant), else an instance id.
CInstance* ResolveInstance(int32_t target, CInstance* self, CInstance* other) {
    if (target == -1) return self;
    if (target == -2) return other;
    // Numbers from 100000 up are instance ids and smaller ones object indexes: 100005 names one
    // instance, 5 an object. This test must come before the object search.
    if (target >= 100000) return InstanceIdMap_Find(target);
    // Negative numbers other than -1 and -2 name nothing here; -3, for example, ends in the
    // "Unable to find instance" report.
    if (target < 0) return nullptr;
    CInstance* first = nullptr;
    // The callback writes the instance it is given into first through the context pointer, then
    // returns false to end the visit. If no instance is visited, first stays null.
    g_ScriptSlots.visitInstances(
        target, false,
        [](CInstance* instance, void* context) {
            *static_cast<CInstance**>(context) = instance;
            return false;
        },
        &first);
    return first;
}

// The two bodies a creation built-in links and the current world; false after the matching report.
bool CreationBodies(const char* noBodyText, int32_t argc, const RValue* args, CInstance* self, CInstance* other,
                    CPhysicsObject** a, CPhysicsObject** b, CPhysicsWorld** world) {
    CInstance* instances[2];
    for (int32_t i = 0; i < 2; ++i) {
        // The instances are resolved in argument order, and the first failure returns. With both
        // missing, only argument 0 is reported.
        instances[i] = ResolveInstance(Int(argc, args, i), self, other);
        if (!instances[i]) {
            char text[256];
            std::snprintf(text, sizeof text, "Unable to find instance: %d", Int(argc, args, i));
            Error(text);
            return false;
        }
    }
    *world = g_PhysicsListener.currentWorld();
    *a = instances[0]->physicsObject;
    *b = instances[1]->physicsObject;
    // A missing body is reported as such only when there is a world. Without one the missing world
    // is named instead, since that is the more basic cause.
    if (!*a || !*b) {
        Error(*world ? noBodyText : kNoWorld);
        return false;
    }
    // Reached when both instances have bodies but no world is current; the creation built-ins use
    // world without a further test, so it must not be null past this point.
    if (!*world) {
        Error(kNoWorld);
        return false;
    }
    return true;
}

// Relies on the names result, argc, args, self and other from the built-in, and declares a, b and
// world for the lines after it. It expands to several statements, so it must stand at the top
// level of the body and not under an unbraced if. The closing return leaves the built-in itself,
// with the result already at -1.
#define CL_JOINT_BODIES(text)                                                                                 \
    Result_Real(result, -1.0);                                                                               \
    CPhysicsObject *a = nullptr, *b = nullptr;                                                               \
    CPhysicsWorld* world = nullptr;                                                                          \
    if (!CreationBodies(text, argc, args, self, other, &a, &b, &world)) return

}  // namespace

CL_BUILTIN(F_PhysicsJointDistanceCreate) {
    CL_JOINT_BODIES("physics_joint_distance_create: An instance does not have an associated physics representation");
    // Arguments 0 and 1 were used up by the macro, so the joint's own values start at 2: four
    // floats, then a flag at 6.
    Result_Real(result, world->CreateDistanceJoint(a, b, Float(argc, args, 2), Float(argc, args, 3),
                                                   Float(argc, args, 4), Float(argc, args, 5),
                                                   RoundedFlag(argc, args, 6)));
}

CL_BUILTIN(F_PhysicsJointRopeCreate) {
    CL_JOINT_BODIES("physics_rope_distance_create: An instance does not have an associated physics representation");
    // One float more than the distance joint, which moves the flag to 7.
    Result_Real(result, world->CreateRopeJoint(a, b, Float(argc, args, 2), Float(argc, args, 3), Float(argc, args, 4),
                                               Float(argc, args, 5), Float(argc, args, 6),
                                               RoundedFlag(argc, args, 7)));
}

CL_BUILTIN(F_PhysicsJointRevoluteCreate) {
    CL_JOINT_BODIES("physics_joint_revolute_create: An instance does not have an associated physics representation");
    // Flags sit between the floats here, at 6, 9 and 10. Bool and float convert to each other
    // silently in C++, so a swapped reader or a shifted index would still compile.
    Result_Real(result, world->CreateRevoluteJoint(a, b, Float(argc, args, 2), Float(argc, args, 3),
                                                   Float(argc, args, 4), Float(argc, args, 5),
                                                   RoundedFlag(argc, args, 6), Float(argc, args, 7),
                                                   Float(argc, args, 8), RoundedFlag(argc, args, 9),
                                                   RoundedFlag(argc, args, 10)));
}

CL_BUILTIN(F_PhysicsJointPrismaticCreate) {
    CL_JOINT_BODIES("physics_joint_prismatic_create: An instance does not have an associated physics representation");
    // Six floats come before the first flag at 8, two more follow, and the last flags are 11 and
    // 12.
    Result_Real(result, world->CreatePrismaticJoint(a, b, Float(argc, args, 2), Float(argc, args, 3),
                                                    Float(argc, args, 4), Float(argc, args, 5),
                                                    Float(argc, args, 6), Float(argc, args, 7),
                                                    RoundedFlag(argc, args, 8), Float(argc, args, 9),
                                                    Float(argc, args, 10), RoundedFlag(argc, args, 11),
                                                    RoundedFlag(argc, args, 12)));
}

CL_BUILTIN(F_PhysicsJointPulleyCreate) {
    CL_JOINT_BODIES("physics_joint_pulley_create: An instance does not have an associated physics representation");
    // Nine floats, 2 to 10, then the flag at 11.
    Result_Real(result, world->CreatePulleyJoint(a, b, Float(argc, args, 2), Float(argc, args, 3),
                                                 Float(argc, args, 4), Float(argc, args, 5), Float(argc, args, 6),
                                                 Float(argc, args, 7), Float(argc, args, 8), Float(argc, args, 9),
                                                 Float(argc, args, 10), RoundedFlag(argc, args, 11)));
}

CL_BUILTIN(F_PhysicsJointWheelCreate) {
    CL_JOINT_BODIES("physics_joint_wheel_create: An instance does not have an associated physics representation");
    // The flags are at 6 and 11, with four floats between them.
    Result_Real(result, world->CreateWheelJoint(a, b, Float(argc, args, 2), Float(argc, args, 3),
                                                Float(argc, args, 4), Float(argc, args, 5),
                                                RoundedFlag(argc, args, 6), Float(argc, args, 7),
                                                Float(argc, args, 8), Float(argc, args, 9), Float(argc, args, 10),
                                                RoundedFlag(argc, args, 11)));
}

CL_BUILTIN(F_PhysicsJointWeldCreate) {
    CL_JOINT_BODIES("physics_joint_weld_create: An instance does not have an associated physics representation");
    // Five floats and a flag at 7, the same argument layout as the rope joint.
    Result_Real(result, world->CreateWeldJoint(a, b, Float(argc, args, 2), Float(argc, args, 3), Float(argc, args, 4),
                                               Float(argc, args, 5), Float(argc, args, 6),
                                               RoundedFlag(argc, args, 7)));
}

CL_BUILTIN(F_PhysicsJointFrictionCreate) {
    CL_JOINT_BODIES("physics_joint_friction_create: An instance does not have an associated physics representation");
    // Same argument layout as the distance joint: floats at 2 to 5, flag at 6.
    Result_Real(result, world->CreateFrictionJoint(a, b, Float(argc, args, 2), Float(argc, args, 3),
                                                   Float(argc, args, 4), Float(argc, args, 5),
                                                   RoundedFlag(argc, args, 6)));
}

CL_BUILTIN(F_PhysicsJointGearCreate) {
    CL_JOINT_BODIES("physics_joint_gear_create: An instance does not have an associated physics representation");
    // A gear joint is built on two existing joints, so arguments 2 and 3 are joint ids and must be
    // looked up before the world is called.
    CPhysicsJoint* joint1 = PhysicsJoint_Find(Int(argc, args, 2));
    CPhysicsJoint* joint2 = PhysicsJoint_Find(Int(argc, args, 3));
    // One report covers either or both joints missing, and the script gets the -1 the macro
    // stored.
    if (!joint1 || !joint2) {
        Error(kNoJoint);
        return;
    }
    Result_Real(result, world->CreateGearJoint(a, b, joint1, joint2, Float(argc, args, 4)));
}

#undef CL_JOINT_BODIES

namespace {

// The report is made here, so callers need only skip their work on null.
CPhysicsJoint* JointArg(int32_t argc, const RValue* args) {
    CPhysicsJoint* joint = PhysicsJoint_Find(Int(argc, args, 0));
    if (!joint) Error(kNoJoint);
    return joint;
}

}  // namespace

CL_BUILTIN(F_PhysicsJointEnableMotor) {
    // The raw number is compared without rounding: 0.5 turns the motor off, 0.51 turns it on.
    if (CPhysicsJoint* joint = JointArg(argc, args)) joint->EnableMotor(Real(argc, args, 1) > 0.5);
}

CL_BUILTIN(F_PhysicsJointGetValue) {
    if (CPhysicsJoint* joint = JointArg(argc, args)) {
        // Argument 1 selects which value is read and is rounded like an id. The result is written
        // only when the joint was found.
        Result_Real(result, joint->GetValue(Int(argc, args, 1), g_PhysicsListener.currentWorld()));
    }
}

CL_BUILTIN(F_PhysicsJointSetValue) {
    // Argument 1 selects the value as in the getter, and argument 2 is the new one. Unlike the
    // getter, this passes no world along.
    if (CPhysicsJoint* joint = JointArg(argc, args)) joint->SetValue(Int(argc, args, 1), Float(argc, args, 2));
}

CL_BUILTIN(F_PhysicsJointDelete) {
    // Deletion goes through the world, so the world is checked before the id is even read.
    // JointArg is not used here: the id goes to DeleteJoint without a look-up or a missing-joint
    // report from this built-in.
    CPhysicsWorld* world = g_PhysicsListener.currentWorld();
    if (!world) {
        Error(kNoWorld);
        return;
    }
    world->DeleteJoint(Int(argc, args, 0));
}

// The particle rows of the "Physics.." family: single particles, groups, their queries and data buffers,
// drawing with a sprite and the particle settings, all on the current room's world.
#include <cmath>
#include <cstdio>

#include "data/buffer.h"
#include "data/buffer_registry.h"
#include "data/ds_checked.h"
#include "data/ds_list.h"
#include "physics/builtins_runs.h"
#include "physics/particle_world.h"
#include "physics/physics_listener.h"
#include "physics/physics_world.h"
#include "platform/crt.h"
#include "platform/pi.h"
#include "script/builtin.h"
#include "script/runtime_error.h"
#include "script/value_convert.h"

namespace {

// Turns script calls into calls on the particle system of the current room's world. A handler asks
// Particles for that system, which raises the script error and returns null when the room has no
// world, then converts its arguments and forwards them in a fixed order. Several handlers with a
// result store -1 first, so an early exit still leaves a defined value. A group is described over
// several calls (begin, shape or points, end), and nothing about it is kept here between them. The
// table at the end ties script names to handlers, and Physics_ParticleRows hands it out.
float Float(int32_t argc, const RValue* args, int32_t i) { return Arg_NumberFloat(argc, args, i); }
// Indices, slots, categories, colours and counts: the nearest integer, ties to even.
int32_t Int(int32_t argc, const RValue* args, int32_t i) { return Crt_RoundToInt32(Arg_Number(argc, args, i)); }
// Flag words: truncated to 64 bits, the low 32 kept.
uint32_t Bits(int32_t argc, const RValue* args, int32_t i) {
    // Going through a signed 64-bit integer keeps words with bit 31 set: 2147483648 does not fit
    // an int32_t but comes out here as 0x80000000, and -1 comes out as 0xFFFFFFFF.
    return static_cast<uint32_t>(static_cast<uint64_t>(Crt_DoubleToInt64(Arg_Number(argc, args, i))));
}
// The slot of the group queries: truncated.
int32_t Truncated(int32_t argc, const RValue* args, int32_t i) {
    // Differs from Int for fractions: 2.7 becomes slot 2 here, where Int would give 3.
    return Crt_DoubleToInt32(Arg_Number(argc, args, i));
}

// The current room's particles, or the row's error text and null.
PhysicsParticles* Particles(const char* name) {
    // The world is looked up on every call and not cached, because the current room can change
    // between two script calls.
    CPhysicsWorld* world = g_PhysicsListener.currentWorld();
    if (!world) {
        // The fixed text takes 64 characters and the longest name passed in this file takes 37, so
        // the message fits. With a longer name, snprintf would cut the text instead of overrunning
        // the array.
        char text[160];
        std::snprintf(text, sizeof text, "%s() The current room does not have a physics world representation", name);
        Code_RuntimeError(text, false);
        // Callers test for this null and do nothing more, so the error is raised once, here, and
        // not again in each handler.
        return nullptr;
    }
    // Callers get the particle system and not the world, so the handlers below cannot apply the
    // world's scale themselves. They pass positions and sizes as the script gave them, unlike the
    // fixture handlers in builtins_physics.cpp.
    return world->Particles();
}

IBuffer* BufferArg(int32_t argc, const RValue* args, int32_t i) {
    // The index is rounded, so 1.6 looks up buffer 2. On a miss the error is raised here and null
    // returned, which the callers take as the signal to skip the write.
    IBuffer* buffer = Buffer_Get(Int(argc, args, i));
    if (!buffer) Code_RuntimeError("Illegal Buffer Index", false);
    return buffer;
}

CL_BUILTIN(Create) {
    // Stored before the world check, so that a room without a world gives the script -1.
    Result_Real(result, -1.0);
    if (PhysicsParticles* p = Particles("physics_particle_create")) {
        // The arguments go through in script order, and the converters must match the parameter
        // kinds: a flag word, four floats, an integer, a float and an integer.
        Result_Real(result, p->CreateParticle(Bits(argc, args, 0), Float(argc, args, 1), Float(argc, args, 2),
                                              Float(argc, args, 3), Float(argc, args, 4), Int(argc, args, 5),
                                              Float(argc, args, 6), Int(argc, args, 7)));
    }
}
CL_BUILTIN(Delete) {
    if (PhysicsParticles* p = Particles("physics_particle_delete")) p->DeleteParticle(Int(argc, args, 0));
}
CL_BUILTIN(DeleteCircle) {
    if (PhysicsParticles* p = Particles("physics_particle_delete_region_circle")) {
        p->DeleteParticlesInCircle(Float(argc, args, 0), Float(argc, args, 1), Float(argc, args, 2));
    }
}
CL_BUILTIN(DeleteBox) {
    if (PhysicsParticles* p = Particles("physics_particle_delete_region_box")) {
        p->DeleteParticlesInBox(Float(argc, args, 0), Float(argc, args, 1), Float(argc, args, 2), Float(argc, args, 3));
    }
}
CL_BUILTIN(DeletePoly) {
    PhysicsParticles* p = Particles("physics_particle_delete_region_poly");
    if (!p) return;
    // A null list ends the call with nothing deleted and no further error from this handler.
    const CDS_List* list = DsList_GetChecked(Int(argc, args, 0));
    if (!list) return;
    // An empty list deletes nothing. It has to be caught here, since otherwise it would go on with
    // zero points, as a list with a single value does.
    if (list->Size() == 0) return;
    // A lone value makes no point: like one or two points, it leaves the polygon to its stand-in box.
    const int32_t points = std::min(list->Size() / 2, 8);
    // Eight points of two coordinates fill the sixteen floats exactly, so this size and the cap of
    // 8 must change together. A list of 7 values gives 3 points and drops the last value; a list
    // of 20 gives 8 points, taken from its first 16 values.
    float xy[16] = {};
    // The list is read as x, y, x, y. The bound of points * 2 never passes the list's size,
    // because points came from halving that size downwards.
    for (int32_t i = 0; i < points * 2; ++i) xy[i] = static_cast<float>(RValue_ToReal(list->GetItem(i)));
    p->DeleteParticlesInPolygon(xy, points);
}
CL_BUILTIN(SetFlags) {
    if (PhysicsParticles* p = Particles("physics_particle_set_flags")) {
        p->SetParticleFlags(Int(argc, args, 0), Bits(argc, args, 1));
    }
}
CL_BUILTIN(SetCategoryFlags) {
    if (PhysicsParticles* p = Particles("physics_particle_set_category_flags")) {
        p->SetCategoryFlags(Int(argc, args, 0), Bits(argc, args, 1));
    }
}
CL_BUILTIN(Draw) {
    if (PhysicsParticles* p = Particles("physics_particles_draw")) {
        p->DrawParticles(Bits(argc, args, 0), Int(argc, args, 1), Int(argc, args, 2), Int(argc, args, 3));
    }
}
CL_BUILTIN(DrawExt) {
    if (PhysicsParticles* p = Particles("physics_particles_draw")) {
        // Turns degrees into radians, with the product and division done in double and narrowed
        // only at the end: 90 becomes about 1.5708. The sign is kept as given.
        const float angle = static_cast<float>(static_cast<double>(Float(argc, args, 6)) * kPiFloatWidened / 180.0);
        p->DrawParticlesExt(Bits(argc, args, 0), Int(argc, args, 1), Int(argc, args, 2), Int(argc, args, 3),
                            Float(argc, args, 4), Float(argc, args, 5), angle, Int(argc, args, 7),
                            Float(argc, args, 8));
    }
}
CL_BUILTIN(Count) {
    Result_Real(result, -1.0);
    // Zero means a world without particles, while the earlier -1 stays when there is no world, so
    // a script can tell the two apart.
    if (PhysicsParticles* p = Particles("physics_particle_count")) Result_Real(result, p->GetParticleCount());
}
CL_BUILTIN(GetData) {
    Result_Real(result, -1.0);
    PhysicsParticles* p = Particles("physics_particle_data");
    // The world is checked before the buffer, so in a room without a world only the missing world
    // is reported, even if the buffer index is bad too.
    if (!p) return;
    if (IBuffer* buffer = BufferArg(argc, args, 0)) p->GetParticleData(buffer, static_cast<int32_t>(Bits(argc, args, 1)));
}
CL_BUILTIN(GetDataParticle) {
    Result_Real(result, -1.0);
    PhysicsParticles* p = Particles("physics_particle_get_data_particle");
    if (!p) return;
    if (IBuffer* buffer = BufferArg(argc, args, 1)) {
        // The cast changes the type and not the bits, so a selection word with bit 31 set arrives
        // as a negative number with the same pattern.
        p->GetParticleDataOne(Int(argc, args, 0), buffer, static_cast<int32_t>(Bits(argc, args, 2)));
    }
}
CL_BUILTIN(GroupBegin) {
    if (PhysicsParticles* p = Particles("physics_particle_group_begin")) {
        // Twelve positional arguments: two flag words, six floats, an integer, two floats and an
        // integer. Neighbours of the same type can be swapped without a compile error, so keep
        // this order in step with BeginParticleGroup.
        p->BeginParticleGroup(Bits(argc, args, 0), Bits(argc, args, 1), Float(argc, args, 2), Float(argc, args, 3),
                              Float(argc, args, 4), Float(argc, args, 5), Float(argc, args, 6), Float(argc, args, 7),
                              Int(argc, args, 8), Float(argc, args, 9), Float(argc, args, 10), Int(argc, args, 11));
    }
}
CL_BUILTIN(GroupCircle) {
    if (PhysicsParticles* p = Particles("physics_particle_group_circle")) p->SetGroupCircle(Float(argc, args, 0));
}
CL_BUILTIN(GroupBox) {
    if (PhysicsParticles* p = Particles("physics_particle_group_box")) {
        p->SetGroupBox(Float(argc, args, 0), Float(argc, args, 1));
    }
}
CL_BUILTIN(GroupPolygon) {
    if (PhysicsParticles* p = Particles("physics_particle_group_polygon")) p->SetGroupPolygon();
}
CL_BUILTIN(GroupAddPoint) {
    if (PhysicsParticles* p = Particles("physics_particle_group_add_point")) {
        p->AddParticleGroupPoint(Float(argc, args, 0), Float(argc, args, 1));
    }
}
CL_BUILTIN(GroupEnd) {
    Result_Real(result, -1.0);
    // The value from EndParticleGroup is the script's only result from the begin-to-end sequence;
    // -1 remains if there is no world.
    if (PhysicsParticles* p = Particles("physics_particle_group_end")) Result_Real(result, p->EndParticleGroup());
}
CL_BUILTIN(GroupJoin) {
    if (PhysicsParticles* p = Particles("physics_particle_group_join")) {
        p->JoinParticleGroups(Int(argc, args, 0), Int(argc, args, 1));
    }
}
CL_BUILTIN(GroupDelete) {
    if (PhysicsParticles* p = Particles("physics_particle_group_delete")) p->DeleteParticleGroup(Int(argc, args, 0));
}
CL_BUILTIN(GroupCount) {
    Result_Real(result, -1.0);
    if (PhysicsParticles* p = Particles("physics_particle_group_count")) {
        // The group argument is rounded here, whereas the mass, position and velocity queries
        // below truncate theirs.
        Result_Real(result, p->GetGroupCount(Int(argc, args, 0)));
    }
}
CL_BUILTIN(GroupGetData) {
    Result_Real(result, -1.0);
    PhysicsParticles* p = Particles("physics_particle_group_get_data");
    if (!p) return;
    if (IBuffer* buffer = BufferArg(argc, args, 1)) {
        p->GetGroupData(Int(argc, args, 0), buffer, static_cast<int32_t>(Bits(argc, args, 2)));
    }
}

// Builds one handler per group property from a script name and a PhysicsParticles getter. Without
// a world it raises the error and leaves result untouched, unlike the handlers that store -1
// first.
#define CL_GROUP_QUERY(name, text, getter)                                                           \
    CL_BUILTIN(name) {                                                                              \
        if (PhysicsParticles* p = Particles(text)) Result_Real(result, p->getter(Truncated(argc, args, 0))); \
    }
// The getter is pasted in as a member name, so a misspelt one fails at compile time.
CL_GROUP_QUERY(GroupMass, "physics_particle_group_get_mass", GetGroupMass)
CL_GROUP_QUERY(GroupInertia, "physics_particle_group_get_inertia", GetGroupInertia)
CL_GROUP_QUERY(GroupCentreX, "physics_particle_group_get_centre_x", GetGroupCentreX)
CL_GROUP_QUERY(GroupCentreY, "physics_particle_group_get_centre_y", GetGroupCentreY)
CL_GROUP_QUERY(GroupVelX, "physics_particle_group_get_vel_x", GetGroupVelX)
CL_GROUP_QUERY(GroupVelY, "physics_particle_group_get_vel_y", GetGroupVelY)
CL_GROUP_QUERY(GroupAngVel, "physics_particle_group_get_ang_vel", GetGroupAngularVelocity)
CL_GROUP_QUERY(GroupX, "physics_particle_group_get_x", GetGroupX)
CL_GROUP_QUERY(GroupY, "physics_particle_group_get_y", GetGroupY)
CL_GROUP_QUERY(GroupAngle, "physics_particle_group_get_angle", GetGroupAngle)
#undef CL_GROUP_QUERY

CL_BUILTIN(SetGroupFlags) {
    if (PhysicsParticles* p = Particles("physics_particle_set_group_flags")) {
        // The slot is rounded, not truncated as in the queries above: 2.7 means group 3 here but
        // group 2 for its mass.
        p->SetGroupFlags(Int(argc, args, 0), Bits(argc, args, 1));
    }
}
CL_BUILTIN(GetGroupFlags) {
    Result_Real(result, -1.0);
    if (PhysicsParticles* p = Particles("physics_particle_get_group_flags")) {
        // A double holds every 32-bit integer exactly, so a flag word loses no bits on its way to
        // the script.
        Result_Real(result, p->GetGroupFlags(Int(argc, args, 0)));
    }
}

// The third parameter is a whole expression that refers to p, the pointer declared inside the
// macro, so renaming that local breaks the uses below. As with the group queries, result is left
// untouched when there is no world.
#define CL_SETTING_GET(name, text, expression)                               \
    CL_BUILTIN(name) {                                                      \
        if (PhysicsParticles* p = Particles(text)) Result_Real(result, expression); \
    }
CL_SETTING_GET(GetMaxCount, "physics_particle_max_count", p->GetMaxParticleCount())
CL_SETTING_GET(GetRadius, "physics_particle_radius", p->GetParticleRadius())
CL_SETTING_GET(GetDensity, "physics_particle_density", p->GetParticleDensity())
CL_SETTING_GET(GetDamping, "physics_particle_damping", p->GetParticleDamping())
CL_SETTING_GET(GetGravityScale, "physics_particle_gravity_scale", p->GetParticleGravityScale())
#undef CL_SETTING_GET

CL_BUILTIN(SetMaxCount) {
    // Ties round to even, so 100.5 sets 100 while 101.5 sets 102.
    if (PhysicsParticles* p = Particles("physics_particle_set_max_count")) p->SetMaxParticleCount(Int(argc, args, 0));
}
CL_BUILTIN(SetRadius) {
    if (PhysicsParticles* p = Particles("physics_particle_set_radius")) p->SetParticleRadius(Float(argc, args, 0));
}
CL_BUILTIN(SetDensity) {
    if (PhysicsParticles* p = Particles("physics_particle_set_density")) p->SetParticleDensity(Float(argc, args, 0));
}
CL_BUILTIN(SetDamping) {
    if (PhysicsParticles* p = Particles("physics_particle_set_damping")) p->SetParticleDamping(Float(argc, args, 0));
}
CL_BUILTIN(SetGravityScale) {
    if (PhysicsParticles* p = Particles("physics_particle_set_gravity_scale")) {
        p->SetParticleGravityScale(Float(argc, args, 0));
    }
}

// A row holds the script name, the handler, an argument count and a further number read through
// BuiltinEntry. For create, the count of 8 goes with arguments 0 to 7. Row order matters: these
// rows follow those of builtins_physics.cpp in the same family, so inserting one in the middle
// moves the position of those after it.
constexpr BuiltinEntry kParticleRows[] = {
    {"physics_particle_create", Create, 8, 1},
    {"physics_particle_delete", Delete, 1, 1},
    {"physics_particle_delete_region_circle", DeleteCircle, 3, 0},
    {"physics_particle_delete_region_box", DeleteBox, 4, 0},
    {"physics_particle_delete_region_poly", DeletePoly, 1, 0},
    {"physics_particle_set_flags", SetFlags, 2, 0},
    {"physics_particle_set_category_flags", SetCategoryFlags, 2, 0},
    {"physics_particle_draw", Draw, 4, 1},
    {"physics_particle_draw_ext", DrawExt, 9, 1},
    {"physics_particle_count", Count, 0, 1},
    {"physics_particle_get_data", GetData, 2, 1},
    {"physics_particle_get_data_particle", GetDataParticle, 3, 1},
    {"physics_particle_group_begin", GroupBegin, 12, 1},
    {"physics_particle_group_circle", GroupCircle, 2, 1},
    {"physics_particle_group_box", GroupBox, 3, 1},
    {"physics_particle_group_polygon", GroupPolygon, 1, 1},
    {"physics_particle_group_add_point", GroupAddPoint, 3, 1},
    {"physics_particle_group_end", GroupEnd, 0, 1},
    {"physics_particle_group_join", GroupJoin, 2, 1},
    {"physics_particle_group_delete", GroupDelete, 1, 1},
    {"physics_particle_group_count", GroupCount, 1, 1},
    {"physics_particle_group_get_data", GroupGetData, 3, 1},
    {"physics_particle_group_get_mass", GroupMass, 1, 0},
    {"physics_particle_group_get_inertia", GroupInertia, 1, 0},
    {"physics_particle_group_get_centre_x", GroupCentreX, 1, 0},
    {"physics_particle_group_get_centre_y", GroupCentreY, 1, 0},
    {"physics_particle_group_get_vel_x", GroupVelX, 1, 0},
    {"physics_particle_group_get_vel_y", GroupVelY, 1, 0},
    {"physics_particle_group_get_ang_vel", GroupAngVel, 1, 0},
    {"physics_particle_group_get_x", GroupX, 1, 0},
    {"physics_particle_group_get_y", GroupY, 1, 0},
    {"physics_particle_group_get_angle", GroupAngle, 1, 0},
    {"physics_particle_set_group_flags", SetGroupFlags, 2, 0},
    {"physics_particle_get_group_flags", GetGroupFlags, 1, 0},
    {"physics_particle_get_max_count", GetMaxCount, 0, 0},
    {"physics_particle_get_radius", GetRadius, 0, 0},
    {"physics_particle_get_density", GetDensity, 0, 0},
    {"physics_particle_get_damping", GetDamping, 0, 0},
    {"physics_particle_get_gravity_scale", GetGravityScale, 0, 0},
    {"physics_particle_set_max_count", SetMaxCount, 1, 0},
    {"physics_particle_set_radius", SetRadius, 1, 0},
    {"physics_particle_set_density", SetDensity, 1, 0},
    {"physics_particle_set_damping", SetDamping, 1, 0},
    {"physics_particle_set_gravity_scale", SetGravityScale, 1, 0},
};
// Stops the build when a row is lost or added by accident. A deliberate change to the table has to
// update this number as well.
static_assert(sizeof kParticleRows / sizeof kParticleRows[0] == 44);

}  // namespace

// The span only points at the table. That is sound for the whole run, because a constexpr array at
// namespace scope has static storage.
std::span<const BuiltinEntry> Physics_ParticleRows() { return kParticleRows; }

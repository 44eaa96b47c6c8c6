// The particle built-ins. Every routine converts its arguments the same way and calls one particle
// or effect operation; the operations check the indices (a bad one is ignored, as games expect when
// they tidy up systems that may be gone).
#include "assets/builtins_particle.h"

#include <cfloat>
#include <cmath>

#include "assets/particle.h"
#include "assets/particle_effects.h"
#include "platform/crt.h"

namespace {

// Int, Count and Flag all start from this one conversion and differ only in how they narrow the
// double.
double Number(int32_t argc, const RValue* args, int32_t i) { return Arg_Number(argc, args, i); }

// Indices, colours, shapes and kinds: nearest integer, ties to even. NaN and values beyond int32
// become INT32_MIN, which names no index.
int32_t Int(int32_t argc, const RValue* args, int32_t i) { return Crt_RoundToInt32(Number(argc, args, i)); }
// Particle counts, rounded in 64 bits; the particle operations cap what they create.
int64_t Count(int32_t argc, const RValue* args, int32_t i) { return Crt_RoundToInt64(Number(argc, args, i)); }
// The threshold is one half, not "non-zero": 0.5 and 1 are true, while 0.49, -1 and NaN are false.
bool Flag(int32_t argc, const RValue* args, int32_t i) { return Number(argc, args, i) >= 0.5; }
// For sizes, positions, speeds and alphas, whose fractions must survive.
float Float(int32_t argc, const RValue* args, int32_t i) { return Arg_NumberFloat(argc, args, i); }

// These shorthands need parameters called argc and args in scope, as they are inside a CL_BUILTIN
// body. They are undefined again after the last built-in.
#define INT(i) Int(argc, args, i)
#define FLAG(i) Flag(argc, args, i)
#define FLOAT(i) Float(argc, args, i)

// ---- types ----
CL_BUILTIN(F_PartTypeCreate) { Result_Real(result, ParticleType_Create()); }
CL_BUILTIN(F_PartTypeDestroy) { ParticleType_Destroy(INT(0)); }
// Existence is answered as the number 1 or 0, in the same way for types, systems and emitters.
CL_BUILTIN(F_PartTypeExists) { Result_Real(result, ParticleType_Exists(INT(0)) ? 1.0 : 0.0); }
CL_BUILTIN(F_PartTypeClear) { ParticleType_Clear(INT(0)); }
// Both values are rounded with ties to even, so 1.5 and 2.5 both become 2, and 3.5 becomes 4.
CL_BUILTIN(F_PartTypeShape) { ParticleType_SetShape(INT(0), INT(1)); }
CL_BUILTIN(F_PartTypeSprite) { ParticleType_SetSprite(INT(0), INT(1), FLAG(2), FLAG(3), FLAG(4)); }
// Uses FLOAT after the index so that a size of 0.25 arrives as it is; INT would turn it into 0.
CL_BUILTIN(F_PartTypeSize) { ParticleType_SetSize(INT(0), FLOAT(1), FLOAT(2), FLOAT(3), FLOAT(4)); }
CL_BUILTIN(F_PartTypeScale) { ParticleType_SetScale(INT(0), FLOAT(1), FLOAT(2)); }
// Both bounds are rounded to whole numbers, so 30.6 arrives as 31.
CL_BUILTIN(F_PartTypeLife) { ParticleType_SetLife(INT(0), INT(1), INT(2)); }
CL_BUILTIN(F_PartTypeStep) { ParticleType_SetStep(INT(0), INT(1), INT(2)); }
CL_BUILTIN(F_PartTypeDeath) { ParticleType_SetDeath(INT(0), INT(1), INT(2)); }
CL_BUILTIN(F_PartTypeSpeed) { ParticleType_SetSpeed(INT(0), FLOAT(1), FLOAT(2), FLOAT(3), FLOAT(4)); }
CL_BUILTIN(F_PartTypeDirection) { ParticleType_SetDirection(INT(0), FLOAT(1), FLOAT(2), FLOAT(3), FLOAT(4)); }
// The five-number form of speed and direction with one flag added at the end, which is why its
// table row asks for 6 arguments.
CL_BUILTIN(F_PartTypeOrientation) {
    ParticleType_SetOrientation(INT(0), FLOAT(1), FLOAT(2), FLOAT(3), FLOAT(4), FLAG(5));
}
CL_BUILTIN(F_PartTypeGravity) { ParticleType_SetGravity(INT(0), FLOAT(1), FLOAT(2)); }
CL_BUILTIN(F_PartTypeColourMix) { ParticleType_SetColourMix(INT(0), INT(1), INT(2)); }
// Six integers follow the type index, so fractional components are rounded before the particle
// code sees them.
CL_BUILTIN(F_PartTypeColourRGB) { ParticleType_SetColourRGB(INT(0), INT(1), INT(2), INT(3), INT(4), INT(5), INT(6)); }
CL_BUILTIN(F_PartTypeColourHSV) { ParticleType_SetColourHSV(INT(0), INT(1), INT(2), INT(3), INT(4), INT(5), INT(6)); }
CL_BUILTIN(F_PartTypeColour1) { ParticleType_SetColour1(INT(0), INT(1)); }
CL_BUILTIN(F_PartTypeColour2) { ParticleType_SetColour2(INT(0), INT(1), INT(2)); }
// Also reached under the plain names part_type_color and part_type_colour, which therefore need
// all three colours.
CL_BUILTIN(F_PartTypeColour3) { ParticleType_SetColour3(INT(0), INT(1), INT(2), INT(3)); }
// Alpha has to go through FLOAT: with INT, 0.5 would round to 0.
CL_BUILTIN(F_PartTypeAlpha1) { ParticleType_SetAlpha1(INT(0), FLOAT(1)); }
CL_BUILTIN(F_PartTypeAlpha2) { ParticleType_SetAlpha2(INT(0), FLOAT(1), FLOAT(2)); }
// The table also lists this as part_type_alpha, with the same four arguments.
CL_BUILTIN(F_PartTypeAlpha3) { ParticleType_SetAlpha3(INT(0), FLOAT(1), FLOAT(2), FLOAT(3)); }
CL_BUILTIN(F_PartTypeBlend) { ParticleType_SetBlend(INT(0), FLAG(1)); }

// ---- systems ----
CL_BUILTIN(F_PartSystemCreate) { Result_Real(result, ParticleSystem_Create()); }
CL_BUILTIN(F_PartSystemDestroy) { ParticleSystem_Destroy(INT(0)); }
CL_BUILTIN(F_PartSystemExists) { Result_Real(result, ParticleSystem_Exists(INT(0)) ? 1.0 : 0.0); }
CL_BUILTIN(F_PartSystemClear) { ParticleSystem_Clear(INT(0)); }
CL_BUILTIN(F_PartSystemDrawOrder) { ParticleSystem_SetDrawOrder(INT(0), FLAG(1)); }
// Depth is passed with its fraction, so 10.5 stays between 10 and 11.
CL_BUILTIN(F_PartSystemDepth) { ParticleSystem_SetDepth(INT(0), FLOAT(1)); }
CL_BUILTIN(F_PartSystemPosition) { ParticleSystem_SetPosition(INT(0), FLOAT(1), FLOAT(2)); }
CL_BUILTIN(F_PartSystemAutomaticUpdate) { ParticleSystem_SetAutomaticUpdate(INT(0), FLAG(1)); }
CL_BUILTIN(F_PartSystemAutomaticDraw) { ParticleSystem_SetAutomaticDraw(INT(0), FLAG(1)); }
CL_BUILTIN(F_PartSystemUpdate) { ParticleSystem_Update(INT(0)); }
CL_BUILTIN(F_PartSystemDrawIt) { ParticleSystem_Draw(INT(0)); }

// ---- particles and emitters ----
CL_BUILTIN(F_PartParticlesCreate) {
    // The count goes through Count rather than INT: 5e9 arrives as 5000000000, where INT would
    // make it INT32_MIN.
    ParticleSystem_CreateParticles(INT(0), FLOAT(1), FLOAT(2), INT(3), Count(argc, args, 4));
}
CL_BUILTIN(F_PartParticlesCreateColour) {
    // The colour takes argument 4 and moves the count to 5, one place later than in the plain
    // form.
    ParticleSystem_CreateParticlesColour(INT(0), FLOAT(1), FLOAT(2), INT(3), INT(4), Count(argc, args, 5));
}
CL_BUILTIN(F_PartParticlesClear) { ParticleSystem_ClearParticles(INT(0)); }
CL_BUILTIN(F_PartParticlesCount) { Result_Real(result, ParticleSystem_ParticleCount(INT(0))); }
// Takes the owning system's index. The other single-emitter routines take the pair of system and
// emitter index, in that order.
CL_BUILTIN(F_PartEmitterCreate) { Result_Real(result, ParticleEmitter_Create(INT(0))); }
CL_BUILTIN(F_PartEmitterDestroy) { ParticleEmitter_Destroy(INT(0), INT(1)); }
CL_BUILTIN(F_PartEmitterDestroyAll) { ParticleEmitter_DestroyAll(INT(0)); }
CL_BUILTIN(F_PartEmitterExists) { Result_Real(result, ParticleEmitter_Exists(INT(0), INT(1)) ? 1.0 : 0.0); }
CL_BUILTIN(F_PartEmitterClear) { ParticleEmitter_Clear(INT(0), INT(1)); }
CL_BUILTIN(F_PartEmitterRegion) {
    // The four region bounds keep their fractions; the last two arguments are codes and are
    // rounded.
    ParticleEmitter_SetRegion(INT(0), INT(1), FLOAT(2), FLOAT(3), FLOAT(4), FLOAT(5), INT(6), INT(7));
}
// The particle type is argument 2 and the count argument 3, rounded in 64 bits like the other
// one-off creations.
CL_BUILTIN(F_PartEmitterBurst) { ParticleEmitter_Burst(INT(0), INT(1), INT(2), Count(argc, args, 3)); }
CL_BUILTIN(F_PartEmitterStream) { ParticleEmitter_SetStream(INT(0), INT(1), INT(2), INT(3)); }

// ---- effects ----
CL_BUILTIN(F_EffectCreateBelow) { Effect_Create(true, INT(0), FLOAT(1), FLOAT(2), INT(3), INT(4)); }
// Differs from the below version only in the leading false, which selects the layer; the five
// script arguments are passed on in the same order.
CL_BUILTIN(F_EffectCreateAbove) { Effect_Create(false, INT(0), FLOAT(1), FLOAT(2), INT(3), INT(4)); }
CL_BUILTIN(F_EffectClear) { Effect_Clear(); }

#undef INT
#undef FLAG
#undef FLOAT

// Maps script names to the routines above. The third column is the argument count and must agree
// with the highest index the routine reads: part_type_life reads 0 to 2, so its row says 3. The
// colour routines are listed under both spellings with the same function and count, so a change to
// one row must be made to its twin.
constexpr BuiltinEntry kParticleFunctions[] = {
    {"part_type_create", F_PartTypeCreate, 0, 0},
    {"part_type_destroy", F_PartTypeDestroy, 1, 0},
    {"part_type_exists", F_PartTypeExists, 1, 0},
    {"part_type_clear", F_PartTypeClear, 1, 0},
    {"part_type_shape", F_PartTypeShape, 2, 0},
    {"part_type_sprite", F_PartTypeSprite, 5, 0},
    {"part_type_size", F_PartTypeSize, 5, 0},
    {"part_type_scale", F_PartTypeScale, 3, 0},
    {"part_type_life", F_PartTypeLife, 3, 0},
    {"part_type_step", F_PartTypeStep, 3, 0},
    {"part_type_death", F_PartTypeDeath, 3, 0},
    {"part_type_speed", F_PartTypeSpeed, 5, 0},
    {"part_type_direction", F_PartTypeDirection, 5, 0},
    {"part_type_orientation", F_PartTypeOrientation, 6, 0},
    {"part_type_gravity", F_PartTypeGravity, 3, 0},
    {"part_type_color_mix", F_PartTypeColourMix, 3, 0},
    {"part_type_color_rgb", F_PartTypeColourRGB, 7, 0},
    {"part_type_color_hsv", F_PartTypeColourHSV, 7, 0},
    {"part_type_color1", F_PartTypeColour1, 2, 0},
    {"part_type_color2", F_PartTypeColour2, 3, 0},
    {"part_type_color3", F_PartTypeColour3, 4, 0},
    {"part_type_color", F_PartTypeColour3, 4, 0},
    {"part_type_colour_mix", F_PartTypeColourMix, 3, 0},
    {"part_type_colour_rgb", F_PartTypeColourRGB, 7, 0},
    {"part_type_colour_hsv", F_PartTypeColourHSV, 7, 0},
    {"part_type_colour1", F_PartTypeColour1, 2, 0},
    {"part_type_colour2", F_PartTypeColour2, 3, 0},
    {"part_type_colour3", F_PartTypeColour3, 4, 0},
    {"part_type_colour", F_PartTypeColour3, 4, 0},
    {"part_type_alpha1", F_PartTypeAlpha1, 2, 0},
    {"part_type_alpha2", F_PartTypeAlpha2, 3, 0},
    {"part_type_alpha3", F_PartTypeAlpha3, 4, 0},
    {"part_type_alpha", F_PartTypeAlpha3, 4, 0},
    {"part_type_blend", F_PartTypeBlend, 2, 0},
    {"part_system_create", F_PartSystemCreate, 0, 0},
    {"part_system_destroy", F_PartSystemDestroy, 1, 0},
    {"part_system_exists", F_PartSystemExists, 1, 0},
    {"part_system_clear", F_PartSystemClear, 1, 0},
    {"part_system_draw_order", F_PartSystemDrawOrder, 2, 0},
    {"part_system_depth", F_PartSystemDepth, 2, 0},
    {"part_system_position", F_PartSystemPosition, 3, 0},
    {"part_system_automatic_update", F_PartSystemAutomaticUpdate, 2, 0},
    {"part_system_automatic_draw", F_PartSystemAutomaticDraw, 2, 0},
    {"part_system_update", F_PartSystemUpdate, 1, 0},
    {"part_system_drawit", F_PartSystemDrawIt, 1, 0},
    {"part_particles_create", F_PartParticlesCreate, 5, 0},
    {"part_particles_create_color", F_PartParticlesCreateColour, 6, 0},
    {"part_particles_create_colour", F_PartParticlesCreateColour, 6, 0},
    {"part_particles_clear", F_PartParticlesClear, 1, 0},
    {"part_particles_count", F_PartParticlesCount, 1, 0},
    {"part_emitter_create", F_PartEmitterCreate, 1, 0},
    {"part_emitter_destroy", F_PartEmitterDestroy, 2, 0},
    {"part_emitter_destroy_all", F_PartEmitterDestroyAll, 1, 0},
    {"part_emitter_exists", F_PartEmitterExists, 2, 0},
    {"part_emitter_clear", F_PartEmitterClear, 2, 0},
    {"part_emitter_region", F_PartEmitterRegion, 8, 0},
    {"part_emitter_burst", F_PartEmitterBurst, 4, 0},
    {"part_emitter_stream", F_PartEmitterStream, 4, 0},
    {"effect_create_below", F_EffectCreateBelow, 5, 0},
    {"effect_create_above", F_EffectCreateAbove, 5, 0},
    {"effect_clear", F_EffectClear, 0, 0},
};

}  // namespace

// The span points straight at the constant table and copies nothing; it stays valid for the whole
// run because the table has static storage.
std::span<const BuiltinEntry> Particle_BuiltinRows() { return kParticleFunctions; }

// Gives the same rows as Particle_BuiltinRows, so an entry added to the table shows up through
// both.
std::span<const BuiltinEntry> Particle_Functions() { return kParticleFunctions; }

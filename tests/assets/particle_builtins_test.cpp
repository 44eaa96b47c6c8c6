// The particle built-ins as compiled code calls them: the family's registration order, the argument
// conversions (ties to even, flags at one half, other kinds never read as numbers) and the results
// for indices that name nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "assets/assets_state.h"
#include "assets/builtins_particle.h"
#include "assets/particle.h"
#include "assets/particle_effects.h"
#include "script/function_table.h"
#include "script/script_fixtures.h"
#include "script/script_state.h"
#include "support/builtin_family.h"

namespace {

using scripttest::Real;
using scripttest::String;

// Runs the particle built-ins through the function table, looked up by name as script code would,
// and checks them against the particle state underneath. Each test begins with a table holding
// just this family and with empty particle and effect state, so the first type or system made gets
// index 0, which the tests count on. Call carries arguments in and a number out; whatever a
// built-in changes without returning it is read through the ParticleType and ParticleSystem
// functions or from g_Assets.particleEffects.
class ParticleBuiltins : public ::testing::Test {
protected:
    void SetUp() override {
        // Clearing comes before registering, so the family's ids start at 0 and the count holds
        // nothing else; the order test needs both.
        Code_Function_Clear();
        cltest::RegisterBuiltinFamily(BuiltinFamily::kParticle);
        Particles_Reset();
        // The effect state stores indices of systems and types, so it is reset along with them;
        // kept across tests, it would name particles that are gone.
        g_Assets.particleEffects = AssetsParticleEffectsState{};
    }
    void TearDown() override {
        Particles_Reset();
        g_Assets.particleEffects = AssetsParticleEffectsState{};
        Code_Function_Clear();
    }

    // Calls a built-in by name; the arguments are freed afterwards. NaN when the result is not a real.
    static double Call(const char* name, std::vector<RValue> args = {}) {
        // Stays -1 when the name is not found. The failure is then recorded and NaN returned,
        // because gtest's ASSERT macros cannot be used in a function that returns a value.
        int32_t id = -1;
        EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
        if (id < 0) return NAN;
        BuiltinFunction* entry = Code_Function_Get(id);
        // A wrong argument count is reported, but the call still goes ahead.
        EXPECT_EQ(entry->argCount, static_cast<int32_t>(args.size())) << name;
        g_Script.builtins.CurrentBuiltin = entry;
        // Starts as the real 0, so a routine that leaves its result untouched reads as 0 and not
        // as NaN.
        RValue result = Real(0);
        entry->routine(result, nullptr, nullptr, static_cast<int32_t>(args.size()), args.empty() ? nullptr : args.data());
        // The vector is this function's own, so its values are released here once the routine is
        // done with them; callers must not free what they passed.
        for (RValue& arg : args) RValue_Free(&arg);
        // The number is taken out before the result is freed. NaN equals nothing, so an EXPECT_EQ
        // on a non-real result fails whatever it expects.
        const double value = RValue_Kind(&result) == VALUE_REAL ? result.val.real : NAN;
        RValue_Free(&result);
        return value;
    }
};

TEST_F(ParticleBuiltins, RegisterEveryNameInItsFixedOrder) {
    struct Row {
        const char* name;
        int32_t args;
    };
    // The position in this list is the expected id, so a name inserted in the middle shifts all
    // those after it. The color and colour spellings are separate entries.
    const Row kExpected[] = {
        {"part_type_create", 0}, {"part_type_destroy", 1}, {"part_type_exists", 1}, {"part_type_clear", 1},
        {"part_type_shape", 2}, {"part_type_sprite", 5}, {"part_type_size", 5}, {"part_type_scale", 3},
        {"part_type_life", 3}, {"part_type_step", 3}, {"part_type_death", 3}, {"part_type_speed", 5},
        {"part_type_direction", 5}, {"part_type_orientation", 6}, {"part_type_gravity", 3},
        {"part_type_color_mix", 3}, {"part_type_color_rgb", 7}, {"part_type_color_hsv", 7}, {"part_type_color1", 2},
        {"part_type_color2", 3}, {"part_type_color3", 4}, {"part_type_color", 4}, {"part_type_colour_mix", 3},
        {"part_type_colour_rgb", 7}, {"part_type_colour_hsv", 7}, {"part_type_colour1", 2},
        {"part_type_colour2", 3}, {"part_type_colour3", 4}, {"part_type_colour", 4}, {"part_type_alpha1", 2},
        {"part_type_alpha2", 3}, {"part_type_alpha3", 4}, {"part_type_alpha", 4}, {"part_type_blend", 2},
        {"part_system_create", 0}, {"part_system_destroy", 1}, {"part_system_exists", 1}, {"part_system_clear", 1},
        {"part_system_draw_order", 2}, {"part_system_depth", 2}, {"part_system_position", 3},
        {"part_system_automatic_update", 2}, {"part_system_automatic_draw", 2}, {"part_system_update", 1},
        {"part_system_drawit", 1}, {"part_particles_create", 5}, {"part_particles_create_color", 6},
        {"part_particles_create_colour", 6}, {"part_particles_clear", 1}, {"part_particles_count", 1},
        {"part_emitter_create", 1}, {"part_emitter_destroy", 2}, {"part_emitter_destroy_all", 1},
        {"part_emitter_exists", 2}, {"part_emitter_clear", 2}, {"part_emitter_region", 8},
        {"part_emitter_burst", 4}, {"part_emitter_stream", 4}, {"effect_create_below", 5},
        {"effect_create_above", 5}, {"effect_clear", 0},
    };
    // Adding a built-in means changing this number, the loop bound below and the list together.
    ASSERT_EQ(Code_Function_Count(), 61);
    ASSERT_EQ(Particle_Functions().size(), std::size(kExpected));
    for (int32_t i = 0; i < 61; ++i) {
        const char* name = nullptr;
        BuiltinRoutine routine = nullptr;
        // No row expects -100, so an argument count that was never filled in shows up as a
        // mismatch.
        int32_t argCount = -100;
        Code_Function_GetInfo(i, &name, &routine, &argCount);
        // Must stop here on null, since building a std::string from a null pointer is undefined.
        ASSERT_NE(name, nullptr) << i;
        EXPECT_EQ(std::string(name), kExpected[i].name) << "at " << i;
        EXPECT_EQ(argCount, kExpected[i].args) << kExpected[i].name;
        EXPECT_NE(routine, nullptr) << kExpected[i].name;
    }
}

TEST_F(ParticleBuiltins, ArgumentsRoundTiesToEvenAndFlagsTurnAtOneHalf) {
    const double t = Call("part_type_create");
    ASSERT_EQ(t, 0);
    // Both ends are ties and meet at 10: 9.5 goes up to the even 10, 10.5 goes down to it.
    // Rounding halves up would give 11 for the second, truncating 9 for the first.
    Call("part_type_life", {Real(t), Real(9.5), Real(10.5)});
    CParticleType* type = ParticleType_Get(0);
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->lifeMin, 10);
    EXPECT_EQ(type->lifeMax, 10);

    // 0.5 switches a flag on although rounding it to even would give 0, so flags are compared with
    // one half and not rounded first.
    Call("part_type_sprite", {Real(t), Real(3), Real(0.5), Real(0.49), Real(1)});
    EXPECT_EQ(type->sprite, 3);
    EXPECT_TRUE(type->animate);
    EXPECT_FALSE(type->stretch);
    EXPECT_TRUE(type->randomFrame);

    // An index a hair below one half rounds to 0 and still names the type.
    Call("part_type_shape", {Real(0.49), Real(2.5)});
    // 2.5 is another tie and goes down to 2.
    EXPECT_EQ(type->shape, 2);
    // Choosing a shape drops the sprite 3 set above.
    EXPECT_EQ(type->sprite, -1);

    Call("part_type_size", {Real(t), Real(0.1), Real(0.2), Real(-0.01), Real(1e300)});
    EXPECT_FLOAT_EQ(type->sizeMin, 0.1f);
    EXPECT_FLOAT_EQ(type->sizeIncrease, -0.01f);
    EXPECT_TRUE(std::isinf(type->sizeWiggle)) << "a real beyond single precision becomes infinity";

    Call("part_type_color", {Real(t), Real(0x0000FF), Real(0x00FF00), Real(0xFF0000)});
    // A copy, because the clear and the second call work on the same type; through the pointer the
    // comparison would set the type against itself.
    const CParticleType viaColor = *type;
    Call("part_type_clear", {Real(t)});
    Call("part_type_colour3", {Real(t), Real(0x0000FF), Real(0x00FF00), Real(0xFF0000)});
    // The plain name and the one ending in 3 must leave the same mode and the same three colours.
    EXPECT_EQ(type->colourMode, 2);
    EXPECT_EQ(viaColor.colourMode, type->colourMode);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(viaColor.colours[i], type->colours[i]) << i;
}

TEST_F(ParticleBuiltins, IndicesThatNameNothingGiveNeutralResults) {
    const double ps = Call("part_system_create");
    ASSERT_EQ(ps, 0);
    // From here ps is 0, an index that was valid once and now names nothing.
    Call("part_system_destroy", {Real(ps)});
    struct Case {
        const char* name;
        std::vector<double> args;
        double expected;
    };
    // Covers negative, NaN, huge and just destroyed indices. Creating an emitter answers -1,
    // because 0 could be a real emitter index.
    const Case kCases[] = {
        {"part_type_exists", {-1}, 0},
        {"part_type_exists", {NAN}, 0},
        {"part_type_exists", {1e300}, 0},
        {"part_system_exists", {ps}, 0},
        {"part_particles_count", {ps}, 0},
        {"part_emitter_create", {ps}, -1},
        {"part_emitter_exists", {ps, 0}, 0},
        {"part_emitter_exists", {-1e300, NAN}, 0},
    };
    // The failure message prints the first argument, so every case needs at least one.
    for (const Case& c : kCases) {
        std::vector<RValue> args;
        for (double a : c.args) args.push_back(Real(a));
        EXPECT_EQ(Call(c.name, std::move(args)), c.expected) << c.name << "(" << c.args[0] << ")";
    }
    // Nothing to act on: no crash, nothing made.
    Call("part_particles_create", {Real(ps), Real(0), Real(0), Real(0), Real(10)});
    Call("part_emitter_burst", {Real(NAN), Real(0), Real(0), Real(5)});
    Call("part_system_update", {Real(-7)});
    Call("part_system_drawit", {Real(1e12)});
    // None of the calls above may have brought the destroyed system back.
    EXPECT_EQ(Call("part_system_exists", {Real(ps)}), 0);
}

TEST_F(ParticleBuiltins, TextArgumentsAreNeverReadAsNumbers) {
    // A text whose payload were read as a real could land on any index or count.
    Call("part_type_create");
    // One type exists, at index 0, so a "7" parsed as the number 7 would name nothing and the
    // check below would get 0 instead of 1.
    const double ps = Call("part_system_create");
    // Texts read as 0: type 0 and system 0 exist, so they act on index 0 with a count of 0.
    EXPECT_EQ(Call("part_type_exists", {String("7")}), 1);
    Call("part_particles_create", {Real(ps), Real(1), Real(1), Real(0), String("25")});
    EXPECT_EQ(Call("part_particles_count", {Real(ps)}), 0) << "a text count created particles";
    // The same call with a real count does create: 2.5 rounds to the even 2. This shows that the
    // text count was what held the previous call back.
    Call("part_particles_create", {Real(ps), Real(1), Real(1), Real(0), Real(2.5)});
    EXPECT_EQ(Call("part_particles_count", {Real(ps)}), 2);
    // Counts that are not finite create nothing instead of wrapping.
    Call("part_particles_create", {Real(ps), Real(1), Real(1), Real(0), Real(NAN)});
    // This count is finite but far below the 32-bit range; it too must leave the total at 2.
    Call("part_particles_create", {Real(ps), Real(1), Real(1), Real(0), Real(-1e300)});
    EXPECT_EQ(Call("part_particles_count", {Real(ps)}), 2);
}

TEST_F(ParticleBuiltins, EffectOfUnknownKindMakesSystemsAndTypesOnly) {
    // Kind 12 matches no effect, yet the call still sets up the systems and types that effects
    // share.
    Call("effect_create_below", {Real(12), Real(10), Real(10), Real(1), Real(0xFFFFFF)});
    // A reference to the live state, so the checks further down see the indices as later effects
    // change them.
    const AssetsParticleEffectsState& e = g_Assets.particleEffects;
    // Both systems must exist although just the below one was asked for; the depth checks
    // dereference them.
    ASSERT_TRUE(ParticleSystem_Exists(e.belowSystem));
    ASSERT_TRUE(ParticleSystem_Exists(e.aboveSystem));
    EXPECT_EQ(ParticleSystem_Get(e.belowSystem)->depth, kEffectBelowDepth);
    EXPECT_EQ(ParticleSystem_Get(e.aboveSystem)->depth, kEffectAboveDepth);
    // A game that made no types of its own finds the effect types at 0..34.
    for (int32_t i = 0; i < 35; ++i) EXPECT_EQ(e.types[i], i);
    EXPECT_FALSE(ParticleType_Exists(35));
    EXPECT_EQ(ParticleSystem_ParticleCount(e.belowSystem), 0);
    EXPECT_EQ(ParticleSystem_ParticleCount(e.aboveSystem), 0);

    // effect_clear keeps the systems; a destroyed system is made again by the next effect.
    Call("effect_create_above", {Real(kEffectRing), Real(10), Real(10), Real(0), Real(0xFF)});
    // A ring of size 0 is a single particle, placed in the above system.
    EXPECT_EQ(ParticleSystem_ParticleCount(e.aboveSystem), 1);
    Call("effect_clear");
    EXPECT_EQ(Call("part_system_exists", {Real(e.aboveSystem)}), 1);
    EXPECT_EQ(ParticleSystem_ParticleCount(e.aboveSystem), 0);
    // Copied out first, since e follows the state and the next effect may store another index
    // there.
    const int32_t oldBelow = e.belowSystem;
    Call("part_system_destroy", {Real(oldBelow)});
    Call("effect_create_below", {Real(kEffectStar), Real(10), Real(10), Real(0), Real(0xFF)});
    // Asks whether the system exists, not whether its index differs, since an index may be used
    // again.
    ASSERT_TRUE(ParticleSystem_Exists(e.belowSystem));
    // The remade system must get its depth again, not just exist.
    EXPECT_EQ(ParticleSystem_Get(e.belowSystem)->depth, kEffectBelowDepth);
    EXPECT_EQ(ParticleSystem_ParticleCount(e.belowSystem), 1);
    // Types are made once, and again only after every type was destroyed.
    EXPECT_FALSE(ParticleType_Exists(35));
    // The star made above is still alive here, and its type goes away beneath it.
    ParticleType_DestroyAll();
    Call("effect_create_below", {Real(kEffectStar), Real(10), Real(10), Real(0), Real(0xFF)});
    EXPECT_TRUE(ParticleType_Exists(34));
    // One star from before the types were destroyed plus one from the call just made.
    EXPECT_EQ(ParticleSystem_ParticleCount(e.belowSystem), 2) << "the star of the destroyed type lives on";
}

}  // namespace

// Particle types, systems and emitters and the update step, with a seeded generator: counts, lifetimes,
// survivor order, colours and alpha per step, motion, spawning and the bounds on growth.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "assets/assets_state.h"
#include "assets/particle.h"
#include "graphics/colour.h"
#include "platform/platform_state.h"
#include "platform/random.h"
#include "script/script_state.h"
#include "script/value.h"
#include "support/capture_console.h"
#include "support/test_support.h"

namespace {

// Each test starts from empty particle tables, a fixed seed and no recorded error, so it can
// expect exact slot numbers such as 0 and 1, and the checks on chance give the same result on each
// run.
class ParticleTest : public ::testing::Test {
protected:
    // The headless switch is global state shared with other tests, so its old value is kept here
    // and put back in TearDown.
    void SetUp() override {
        m_headless = g_Platform.switches.headless;
        g_Platform.switches.headless = true;
        Particles_Reset();
        Random_Seed(12345);
        ClearError();
    }
    void TearDown() override {
        Particles_Reset();
        ClearError();
        g_Platform.switches.headless = m_headless;
    }
    // The held error string is released before its pointer is set to null; dropping the pointer
    // first would lose that reference. The null test covers the usual case of no error.
    static void ClearError() {
        g_Script.errors.errorsFinal = false;
        if (g_Script.errors.Code_ErrorLast) RValueString_Release(g_Script.errors.Code_ErrorLast);
        g_Script.errors.Code_ErrorLast = nullptr;
    }
    static std::string LastError() { return cltest::LastErrorText(); }
    // This hands out the system's live vector, not a copy. The system must exist, and a reference
    // to an element must not be used after a call that creates, clears or updates particles.
    static const std::vector<CParticle>& Particles(int32_t system) {
        return ParticleSystem_Get(system)->particles;
    }
    // A type that neither moves nor changes, living `life` steps.
    static int32_t StillType(int32_t life) {
        int32_t t = ParticleType_Create();
        // Equal bounds make the life exact. With different bounds the upper one is left out, so 10
        // and 15 give lives of 10 to 14.
        ParticleType_SetLife(t, life, life);
        return t;
    }

private:
    bool m_headless = false;
};

TEST_F(ParticleTest, TablesReuseTheLowestFreeSlotAndIgnoreBadIndices) {
    EXPECT_EQ(ParticleType_Create(), 0);
    EXPECT_EQ(ParticleType_Create(), 1);
    // Slot 1 stays in use while slot 0 is freed, so the next create has to find the gap instead of
    // adding to the end.
    ParticleType_Destroy(0);
    EXPECT_FALSE(ParticleType_Exists(0));
    EXPECT_EQ(ParticleType_Create(), 0);

    EXPECT_EQ(ParticleSystem_Create(), 0);
    EXPECT_EQ(ParticleSystem_Create(), 1);
    ParticleSystem_Destroy(0);
    EXPECT_EQ(ParticleSystem_Create(), 0);

    // Emitter indices are counted within their own system, here system 0, and follow the same
    // lowest-free rule.
    EXPECT_EQ(ParticleEmitter_Create(0), 0);
    EXPECT_EQ(ParticleEmitter_Create(0), 1);
    ParticleEmitter_Destroy(0, 0);
    EXPECT_FALSE(ParticleEmitter_Exists(0, 0));
    EXPECT_EQ(ParticleEmitter_Create(0), 0);
    ParticleEmitter_DestroyAll(0);
    EXPECT_EQ(ParticleEmitter_Create(0), 0);

    // The values are one below the range, one past the two slots made above, far past the end, and
    // the most negative int. Queries must answer false, -1 or 0, and actions must do nothing.
    for (int32_t bad : {-1, 2, 1000000, INT32_MIN}) {
        EXPECT_FALSE(ParticleType_Exists(bad)) << bad;
        EXPECT_FALSE(ParticleSystem_Exists(bad)) << bad;
        EXPECT_FALSE(ParticleEmitter_Exists(0, bad)) << bad;
        EXPECT_EQ(ParticleEmitter_Create(bad), -1) << bad;
        EXPECT_EQ(ParticleSystem_ParticleCount(bad), 0) << bad;
        ParticleType_SetLife(bad, 1, 1);
        ParticleSystem_Update(bad);
        // Type 0 and system 0 both exist here, so only the bad emitter index stops this burst; in
        // the next call it is the bad system index. The count of 0 after the loop confirms that
        // neither made a particle.
        ParticleEmitter_Burst(0, bad, 0, 5);
        ParticleEmitter_Burst(bad, 0, 0, 5);
    }
    EXPECT_EQ(ParticleSystem_ParticleCount(0), 0);
    ParticleType_DestroyAll();
    // Destroying all types empties the table itself, where destroying one type leaves a slot to be
    // reused.
    EXPECT_TRUE(g_Assets.particles.types.empty());
}

TEST_F(ParticleTest, TypeSettersAndClearing) {
    int32_t t = ParticleType_Create();
    CParticleType* type = ParticleType_Get(t);
    EXPECT_EQ(type->colours[3], 0);
    EXPECT_FALSE(type->additive);

    ParticleType_SetBlend(t, true);
    ParticleType_SetColourRGB(t, 1, 2, 3, 4, 5, 6);
    ParticleType_SetLife(t, 7, 8);
    // Clearing is partial: the blend flag and colour slots 3 to 5 keep what was set, while slot 0,
    // the colour mode and the life go back to their defaults. The minimum life, for example, goes
    // from 7 to 100.
    ParticleType_Clear(t);
    EXPECT_TRUE(type->additive);
    EXPECT_EQ(type->colours[0], 0xFFFFFF);
    EXPECT_EQ(type->colours[3], 4);
    EXPECT_EQ(type->colours[5], 6);
    EXPECT_EQ(type->colourMode, kColourOne);
    EXPECT_EQ(type->lifeMin, 100);

    // A type shows either a sprite or a shape: setting shape 5 drops sprite 3 back to -1.
    ParticleType_SetSprite(t, 3, false, true, true);
    ParticleType_SetShape(t, 5);
    EXPECT_EQ(type->sprite, -1);
    EXPECT_EQ(type->shape, 5);

    // Given only two alphas, the middle one is their mean, (1 + 0) / 2 = 0.5, so the fade is even
    // over the whole life.
    ParticleType_SetAlpha2(t, 1, 0);
    EXPECT_FLOAT_EQ(type->alpha2, 0.5f);
}

TEST_F(ParticleTest, StartValuesFollowTheirRanges) {
    int32_t sys = ParticleSystem_Create();
    int32_t t = ParticleType_Create();
    ParticleType_SetLife(t, 10, 15);
    // The minimum is above the maximum here. Such a range counts as empty and gives the minimum,
    // so each size is 0.4.
    ParticleType_SetSize(t, 0.4f, 0.3f, 0, 0);
    ParticleSystem_CreateParticles(sys, 1, 2, t, 500);
    ASSERT_EQ(ParticleSystem_ParticleCount(sys), 500);
    bool sawMin = false, sawMax = false;
    for (const CParticle& p : Particles(sys)) {
        EXPECT_GE(p.life, 10);
        EXPECT_LE(p.life, 14);
        sawMin |= p.life == 10;
        sawMax |= p.life == 14;
        EXPECT_FLOAT_EQ(p.size, 0.4f);
        EXPECT_EQ(p.age, 0);
        EXPECT_GE(p.seed, 0);
        EXPECT_LT(p.seed, 100000);
        EXPECT_EQ(p.frameOffset, 0);
    }
    // With 500 draws over five possible lives, both ends are bound to turn up in practice, which
    // shows that 14 can be reached and 15 cannot.
    EXPECT_TRUE(sawMin && sawMax);

    // A life of 0 is allowed: the particle is still made and stays until an update ages it.
    ParticleType_SetLife(t, 0, 0);
    ParticleSystem_CreateParticles(sys, 0, 0, t, 1);
    EXPECT_EQ(Particles(sys).back().life, 0);
    ParticleSystem_CreateParticles(sys, 0, 0, t, 0);
    ParticleSystem_CreateParticles(sys, 0, 0, t, -5);
    ParticleSystem_CreateParticles(sys, 0, 0, t + 1, 5);
    // 500 from the first call and one of life 0 make 501. The counts of 0 and -5 and the missing
    // type t + 1 added none.
    EXPECT_EQ(ParticleSystem_ParticleCount(sys), 501);
}

TEST_F(ParticleTest, ANaNBoundGivesNaNAndStillDrawsItsRandomNumber) {
    struct Case {
        float min, max;
        int32_t distribution;
        bool nan;
    };
    const float nan = std::nanf("");
    const Case cases[] = {
        {1.0f, nan, 0, true}, {nan, 1.0f, 0, true}, {nan, nan, 0, true},   {1.0f, nan, 1, true},
        {1.0f, nan, 2, true}, {2.0f, 1.0f, 0, false}, {3.0f, 3.0f, 1, false},
    };
    // Each case compares the number drawn after the call with a reference run from the same seed.
    // The reference makes one real-range draw for NaN cases and none for empty ranges, so equal
    // numbers mean equal use of the generator. NaN compares false with everything, so an
    // empty-range test written as !(min < max) would wrongly return the minimum for the NaN rows.
    for (const Case& c : cases) {
        Random_Seed(77);
        const float value = Particle_RandomInRange(c.min, c.max, c.distribution);
        const double next = Random_Real(1.0);
        Random_Seed(77);
        // What a draw over a real range leaves the generator at.
        if (c.nan) Particle_RandomInRange(0.0f, 1.0f, c.distribution);
        const double expected = Random_Real(1.0);
        EXPECT_EQ(std::isnan(value), c.nan) << c.min << " " << c.max << " " << c.distribution;
        if (!c.nan) {
            // An empty or reversed range gives the minimum unchanged: 2 to 1 gives 2, and 3 to 3
            // gives 3.
            EXPECT_EQ(value, c.min);
        }
        EXPECT_EQ(next, expected) << c.min << " " << c.max << " " << c.distribution;
    }

    // Through a type: a NaN size bound gives NaN sizes.
    int32_t sys = ParticleSystem_Create();
    int32_t t = ParticleType_Create();
    ParticleType_SetSize(t, 1.0f, nan, 0, 0);
    ParticleSystem_CreateParticles(sys, 0, 0, t, 3);
    for (const CParticle& p : Particles(sys)) EXPECT_TRUE(std::isnan(p.size));
}

TEST_F(ParticleTest, TheSameSeedGivesTheSameParticles) {
    int32_t sys = ParticleSystem_Create();
    int32_t t = ParticleType_Create();
    ParticleType_SetSpeed(t, 1, 3, 0, 0);
    ParticleType_SetDirection(t, 0, 360, 0, 0);
    ParticleType_SetColourRGB(t, 0, 255, 0, 255, 0, 255);
    ParticleType_SetSprite(t, -1, true, false, true);
    // The lambda's return type is deduced as a plain vector, so each call returns a copy. That
    // matters because the second call clears and refills the live vector that the first result
    // came from.
    auto make = [&] {
        // Seeding has to come before the particles are created, since creating them draws the
        // random start values.
        Random_Seed(99);
        ParticleSystem_ClearParticles(sys);
        ParticleSystem_CreateParticles(sys, 0, 0, t, 20);
        return Particles(sys);
    };
    std::vector<CParticle> a = make(), b = make();
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].speed, b[i].speed);
        EXPECT_EQ(a[i].direction, b[i].direction);
        EXPECT_EQ(a[i].colour, b[i].colour);
        EXPECT_EQ(a[i].frameOffset, b[i].frameOffset);
        EXPECT_EQ(a[i].seed, b[i].seed);
    }
    // The first draws are speed then direction, each min + Random_Real(1) x range.
    Random_Seed(99);
    // The two variables are initialised from left to right, so speed takes the first number and
    // direction the second. The factor 2 is the width of the speed range, 3 - 1.
    const double speed = 1 + Random_Real(1) * 2, direction = Random_Real(1) * 360;
    EXPECT_FLOAT_EQ(a[0].speed, static_cast<float>(speed));
    EXPECT_FLOAT_EQ(a[0].direction, static_cast<float>(direction));
}

TEST_F(ParticleTest, ParticlesDieAtTheEndOfTheirLifeAndSurvivorsKeepTheirOrder) {
    int32_t sys = ParticleSystem_Create();
    int32_t shortLived = StillType(2), longLived = StillType(4);
    // Even positions live 2 steps and odd ones 4, so the deaths fall between survivors and a
    // removal that swapped in the last particle would show. These particles never move, so x
    // records the order of creation.
    for (int i = 0; i < 6; ++i) ParticleSystem_CreateParticles(sys, static_cast<float>(i), 0, i % 2 ? longLived : shortLived, 1);

    const struct {
        int32_t count;
        std::vector<float> xs;
    } steps[] = {
        {6, {0, 1, 2, 3, 4, 5}},
        {3, {1, 3, 5}},
        {3, {1, 3, 5}},
        {0, {}},
    };
    // A particle is removed in the update that brings its age up to its life: life 2 is still
    // there after step 1 and gone after step 2, and life 4 goes at step 4.
    for (size_t step = 0; step < std::size(steps); ++step) {
        ParticleSystem_Update(sys);
        ASSERT_EQ(ParticleSystem_ParticleCount(sys), steps[step].count) << "step " << step + 1;
        for (size_t i = 0; i < steps[step].xs.size(); ++i) {
            EXPECT_EQ(Particles(sys)[i].x, steps[step].xs[i]) << "step " << step + 1;
            EXPECT_EQ(Particles(sys)[i].age, static_cast<int32_t>(step + 1));
        }
    }
}

TEST_F(ParticleTest, ColourAndAlphaPerStep) {
    int32_t sys = ParticleSystem_Create();
    int32_t two = StillType(4), three = StillType(4);
    ParticleType_SetColour2(two, 0x000000, 0xFF8040);
    ParticleType_SetColour3(three, 0x0000FF, 0x00FF00, 0xFF0000);
    ParticleType_SetAlpha3(two, 1.0f, 0.5f, 0.0f);
    ParticleSystem_CreateParticles(sys, 0, 0, two, 1);
    ParticleSystem_CreateParticles(sys, 0, 0, three, 1);
    EXPECT_EQ(Particles(sys)[0].colour, 0x000000);
    EXPECT_EQ(Particles(sys)[1].colour, 0x0000FF);
    EXPECT_FLOAT_EQ(Particles(sys)[0].alpha, 1.0f);

    // The three alphas run 1 to 0.5 over the first half of the life and 0.5 to 0 over the second.
    // Age 1 of 4 is halfway through the first half, which gives 0.75.
    const float alphas[] = {0.75f, 0.5f, 0.25f};
    // The loop stops at age 3 because both particles die at age 4, and indexing them then would
    // read past the end of the vector.
    for (int32_t age = 1; age <= 3; ++age) {
        ParticleSystem_Update(sys);
        const float t = static_cast<float>(age) / 4;
        EXPECT_EQ(static_cast<uint32_t>(Particles(sys)[0].colour), Colour_Merge(0x000000, 0xFF8040, t)) << age;
        // Doubling the fraction splits the life into two blends. Age 1 gives 0.5, halfway from the
        // first colour to the second; age 2 gives 1, which enters the second blend at 0 and so
        // shows the middle colour; age 3 gives 1.5, halfway to the last.
        const float t2 = 2 * t;
        const uint32_t want3 = t2 < 1 ? Colour_Merge(0x0000FF, 0x00FF00, t2) : Colour_Merge(0x00FF00, 0xFF0000, t2 - 1);
        EXPECT_EQ(static_cast<uint32_t>(Particles(sys)[1].colour), want3) << age;
        EXPECT_FLOAT_EQ(Particles(sys)[0].alpha, alphas[age - 1]) << age;
    }
    // At age 2 of 4 the three-colour type shows its middle colour.
    EXPECT_NE(Particles(sys)[1].colour, 0x0000FF);
}

TEST_F(ParticleTest, AGivenColourLastsUntilTheNextUpdate) {
    int32_t sys = ParticleSystem_Create();
    int32_t t = StillType(10);
    ParticleType_SetColour2(t, 0x000000, 0xFFFFFF);
    ParticleSystem_CreateParticlesColour(sys, 0, 0, t, 0x123456, 3);
    for (const CParticle& p : Particles(sys)) EXPECT_EQ(p.colour, 0x123456);
    ParticleSystem_Update(sys);
    for (const CParticle& p : Particles(sys)) {
        // The update works the colour out afresh from the type, at age 1 of 10, and the given
        // 0x123456 plays no part in it.
        EXPECT_EQ(static_cast<uint32_t>(p.colour), Colour_Merge(0, 0xFFFFFF, 0.1f));
    }
}

TEST_F(ParticleTest, VectorToMotion) {
    const struct {
        float vx, vy, direction, speed;
    } cases[] = {
        {1, 0, 0, 1}, {0, 1, 270, 1}, {0, -1, 90, 1}, {0, 0, 0, 0}, {-2, 0, 180, 2}, {1, -1, 45, std::sqrt(2.0f)},
        {1, 1, 315, std::sqrt(2.0f)},
    };
    for (const auto& c : cases) {
        // Starting at -1, a value no case expects, makes an output that was never written fail the
        // check. The cases themselves fix the convention: y grows downward, so (0, 1) is 270
        // degrees, angles stay within 0 to 360, and a zero vector gives 0 for both.
        float direction = -1, speed = -1;
        Particle_VectorToMotion(c.vx, c.vy, &direction, &speed);
        EXPECT_NEAR(direction, c.direction, 1e-4) << c.vx << "," << c.vy;
        EXPECT_NEAR(speed, c.speed, 1e-5) << c.vx << "," << c.vy;
    }
}

TEST_F(ParticleTest, GravityTurnsTheMotion) {
    int32_t sys = ParticleSystem_Create();
    int32_t t = StillType(100);
    ParticleType_SetSpeed(t, 1, 1, 0, 0);
    // Gravity is added to the velocity before the particle moves. Speed 1 to the right plus 0.5
    // down gives (1, 0.5), and the first step already covers it, so y is 0.5 and not 0.
    ParticleType_SetGravity(t, 0.5f, 270);
    ParticleSystem_CreateParticles(sys, 0, 0, t, 1);
    ParticleSystem_Update(sys);
    // This reference points into the live vector and must not be read after the particles are
    // cleared below, which is why the later checks index again.
    const CParticle& p = Particles(sys)[0];
    // Right by 1 and down by 0.5: the direction turns from 0 toward 270.
    EXPECT_NEAR(p.x, 1.0f, 1e-5);
    EXPECT_NEAR(p.y, 0.5f, 1e-5);
    // The angle is 360 - 26.565 = 333.435 degrees, as downward angles are counted back from a full
    // turn.
    EXPECT_NEAR(p.direction, 360 - std::atan2(0.5, 1.0) * 180 / 3.14159265358979, 1e-3);
    EXPECT_NEAR(p.speed, std::sqrt(1.25f), 1e-5);

    // A pull that cancels the motion exactly leaves no motion at all.
    ParticleType_SetSpeed(t, 0.5f, 0.5f, 0, 0);
    // The direction changes by -45 each step, and this happens before gravity acts: 45 turns to 0,
    // and then a pull of -0.5 along 0 meets a speed of 0.5 and leaves nothing. In the other order
    // the two would not cancel.
    ParticleType_SetDirection(t, 45, 45, -45, 0);
    ParticleType_SetGravity(t, -0.5f, 0);
    ParticleSystem_ClearParticles(sys);
    ParticleSystem_CreateParticles(sys, 0, 0, t, 1);
    ParticleSystem_Update(sys);
    EXPECT_EQ(Particles(sys)[0].speed, 0.0f);
    EXPECT_EQ(Particles(sys)[0].direction, 0.0f);
}

TEST_F(ParticleTest, ParticlesOfADestroyedTypeAgeButStayPut) {
    int32_t sys = ParticleSystem_Create();
    int32_t t = StillType(2);
    ParticleType_SetSpeed(t, 1, 1, 0, 0);
    ParticleSystem_CreateParticles(sys, 0, 0, t, 1);
    // The particle carries its own life and age, so it still dies on its second step. Its movement
    // is looked up through the type, so without the type x stays 0 despite the speed of 1.
    ParticleType_Destroy(t);
    ParticleSystem_Update(sys);
    EXPECT_EQ(Particles(sys)[0].x, 0.0f);
    ParticleSystem_Update(sys);
    EXPECT_EQ(ParticleSystem_ParticleCount(sys), 0);
}

TEST_F(ParticleTest, DeathAndStepSpawning) {
    int32_t sys = ParticleSystem_Create();
    int32_t child = StillType(50);
    int32_t parent = StillType(1);
    // Each of the two parents dies in the first update and leaves three children at its own
    // position, which gives the 6 expected below.
    ParticleType_SetDeath(parent, 3, child);
    ParticleSystem_CreateParticles(sys, 7, 8, parent, 2);
    ParticleSystem_Update(sys);
    ASSERT_EQ(ParticleSystem_ParticleCount(sys), 6);
    for (const CParticle& p : Particles(sys)) {
        EXPECT_EQ(p.type, child);
        EXPECT_EQ(p.x, 7.0f);
        // Made during the pass and aged by it.
        EXPECT_EQ(p.age, 1);
    }

    // Death number -4: about one dying particle in four leaves one.
    ParticleSystem_ClearParticles(sys);
    ParticleType_SetDeath(parent, -4, child);
    ParticleSystem_CreateParticles(sys, 0, 0, parent, 2000);
    ParticleSystem_Update(sys);
    // 2000 / 4 = 500 on average, with a standard deviation of about 19, so a margin of 100 leaves
    // ample room for chance.
    EXPECT_NEAR(ParticleSystem_ParticleCount(sys), 500, 100);

    // A type may not spawn itself every step: nothing is made, an error is raised, the particle lives.
    ParticleSystem_ClearParticles(sys);
    int32_t self = StillType(10);
    // The ban on a type making itself holds for step spawning; on death a type may leave copies of
    // itself, as SelfSpawningOnDeathEndsAtTheSystemLimit shows.
    ParticleType_SetStep(self, 1, self);
    ParticleSystem_CreateParticles(sys, 0, 0, self, 1);
    ParticleSystem_Update(sys);
    EXPECT_EQ(ParticleSystem_ParticleCount(sys), 1);
    EXPECT_NE(LastError().find("a particle cannot spawn another of the same type"), std::string::npos) << LastError();
}

// Particles made during a pass are aged, die and spawn in that same pass, however many there are.
TEST_F(ParticleTest, ParticlesMadeDuringAPassAreProcessedInIt) {
    int32_t sys = ParticleSystem_Create();
    struct Case {
        const char* what;
        int32_t parents, parentLife, stepNumber, childLife;
        int32_t count;  // after one pass
    };
    const Case cases[] = {
        // 1,000 parents leave 100,000 children of life 1 in the pass, which all die in it.
        {"children that die at once", 1000, 100, 100, 1, 1000},
        // The children that live on were aged by the pass that made them.
        {"children that live on", 1000, 100, 100, 5, 101000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ParticleSystem_ClearParticles(sys);
        int32_t parent = StillType(c.parentLife), child = StillType(c.childLife);
        // Each parent makes its children in this single step: 1,000 x 100 = 100,000. With the
        // parents, which live on, that is 101,000 in the second case, and only the 1,000 parents
        // remain in the first.
        ParticleType_SetStep(parent, c.stepNumber, child);
        ParticleSystem_CreateParticles(sys, 0, 0, parent, c.parents);
        ParticleSystem_Update(sys);
        EXPECT_EQ(ParticleSystem_ParticleCount(sys), c.count);
        // Counting the mismatches gives one failure at most instead of one message for each of up
        // to 101,000 particles. An age of 1 holds for parents and children alike.
        int32_t notAgedOnce = 0;
        for (const CParticle& p : Particles(sys)) notAgedOnce += p.age != 1;
        EXPECT_EQ(notAgedOnce, 0);
    }
}

// A type that leaves two of itself on death doubles within one pass until the system is full (the dead
// keep their places until the pass ends); the pass ends there, and every particle it processed has died.
TEST_F(ParticleTest, SelfSpawningOnDeathEndsAtTheSystemLimit) {
    int32_t sys = ParticleSystem_Create();
    // With a life of 0 a particle dies the first time it is processed, newborns included, so one
    // becomes two, then four. As the dead keep their places, 1 + 2 + 4 = 7 places are taken after
    // two rounds.
    int32_t t = StillType(0);
    ParticleType_SetDeath(t, 2, t);
    ParticleSystem_CreateParticles(sys, 0, 0, t, 1);
    ParticleSystem_Update(sys);
    EXPECT_EQ(ParticleSystem_ParticleCount(sys), 0);
    // A second update on the now empty system must leave it empty, with no newborn carried over
    // from the pass before.
    ParticleSystem_Update(sys);
    EXPECT_EQ(ParticleSystem_ParticleCount(sys), 0);
}

TEST_F(ParticleTest, HugeCountsAreCapped) {
    int32_t sys = ParticleSystem_Create();
    int32_t t = StillType(5);
    int32_t e = ParticleEmitter_Create(sys);
    // The count is 64 bits wide. The low 32 bits of 2^40 are all zero, so cutting it to 32 bits
    // would make no particles instead of filling the system.
    ParticleEmitter_Burst(sys, e, t, int64_t{1} << 40);
    EXPECT_EQ(ParticleSystem_ParticleCount(sys), kParticleSystemMaxParticles);
    // The system is already full, and adding INT32_MAX to the current count would overflow a
    // 32-bit int, so the free room has to be worked out without that sum.
    ParticleSystem_CreateParticles(sys, 0, 0, t, INT32_MAX);
    EXPECT_EQ(ParticleSystem_ParticleCount(sys), kParticleSystemMaxParticles);
    // A burst of a type that does not exist makes nothing.
    ParticleEmitter_Burst(sys, e, t + 1, int64_t{1} << 40);
    EXPECT_EQ(ParticleSystem_ParticleCount(sys), kParticleSystemMaxParticles);
    // A chance of 1 in 2^31 or less never fires here.
    ParticleSystem_ClearParticles(sys);
    // A negative number n means a chance of 1 in -n, but -INT64_MIN does not fit in 64 bits, so
    // this extreme needs care when its sign is turned.
    for (int i = 0; i < 50; ++i) ParticleEmitter_Burst(sys, e, t, INT64_MIN);
    EXPECT_EQ(ParticleSystem_ParticleCount(sys), 0);
}

TEST_F(ParticleTest, BurstsFillTheirRegion) {
    int32_t sys = ParticleSystem_Create();
    int32_t t = StillType(5);
    int32_t e = ParticleEmitter_Create(sys);
    const struct {
        int32_t shape, distribution;
    } regions[] = {{kEmitterRectangle, kDistrLinear}, {kEmitterEllipse, kDistrGaussian},
                   {kEmitterDiamond, kDistrInvGaussian}, {kEmitterLine, kDistrLinear}, {kEmitterLine, kDistrInvGaussian},
                   {99, 99}};
    // The last row holds a shape and a distribution that match no constant; it must still make 300
    // particles inside the region's bounds.
    for (const auto& r : regions) {
        ParticleSystem_ClearParticles(sys);
        ParticleEmitter_SetRegion(sys, e, 0, 100, 0, 50, r.shape, r.distribution);
        ParticleEmitter_Burst(sys, e, t, 300);
        ASSERT_EQ(ParticleSystem_ParticleCount(sys), 300);
        for (const CParticle& p : Particles(sys)) {
            // Position is rescaled so that the region runs from -0.5 to 0.5 about its centre: x =
            // 75 gives u = 0.25. The ellipse then becomes a circle of radius 0.5, hence the
            // squared limit of 0.25, and the diamond becomes |u| + |v| of at most 0.5.
            const float u = p.x / 100 - 0.5f, v = p.y / 50 - 0.5f;
            ASSERT_GE(p.x, 0.0f);
            ASSERT_LE(p.x, 100.0f);
            ASSERT_GE(p.y, 0.0f);
            ASSERT_LE(p.y, 50.0f);
            if (r.shape == kEmitterEllipse) {
                EXPECT_LE(u * u + v * v, 0.25f + 1e-5f);
            } else if (r.shape == kEmitterDiamond) {
                EXPECT_LE(std::fabs(u) + std::fabs(v), 0.5f + 1e-5f);
            } else if (r.shape == kEmitterLine) {
                // The line runs from the region's corner (0, 0) to (100, 50), so y is half of x.
                EXPECT_NEAR(p.y, p.x / 2, 1e-4);
            }
        }
    }

    // n = -3: one particle in about one call of three.
    ParticleSystem_ClearParticles(sys);
    // 900 / 3 = 300 on average, with a standard deviation of about 14, well inside the margin of
    // 60.
    for (int i = 0; i < 900; ++i) ParticleEmitter_Burst(sys, e, t, -3);
    EXPECT_NEAR(ParticleSystem_ParticleCount(sys), 300, 60);
}

// A burst draws its positions whether or not its type exists, so a seeded game's later numbers do not depend
// on it, and a missing type is reported for each particle.
TEST_F(ParticleTest, ABurstOfAMissingTypeStillDrawsItsPositions) {
    int32_t sys = ParticleSystem_Create();
    int32_t e = ParticleEmitter_Create(sys);
    for (int32_t shape : {kEmitterRectangle, kEmitterLine}) {
        ParticleEmitter_SetRegion(sys, e, 0, 100, 0, 50, shape, kDistrLinear);
        // Two linear draws a particle, x then y.
        Random_Seed(31);
        // Four particles at two draws each make eight. The next number can only match after the
        // burst if it used exactly as many, and the line shape must use both draws too, although
        // one would be enough to place a point on a line.
        for (int i = 0; i < 8; ++i) Random_Real(1.0);
        const double expected = Random_Real(1.0);
        // A new capture for each shape starts with empty text, so the check below sees only the
        // four reports of this burst.
        cltest::DebugConsoleCapture console;
        Random_Seed(31);
        ParticleEmitter_Burst(sys, e, 7, 4);
        EXPECT_EQ(Random_Real(1.0), expected) << shape;
        std::string line = "part_particles_create :: particle type does not exist!\n";
        EXPECT_EQ(console.text, line + line + line + line);
    }
    EXPECT_EQ(ParticleSystem_ParticleCount(sys), 0);
}

TEST_F(ParticleTest, StreamsEmitAfterTheStep) {
    int32_t sys = ParticleSystem_Create();
    int32_t t = StillType(5);
    int32_t e = ParticleEmitter_Create(sys);
    // The region is the single point (10, 20), so each particle's position is known whatever
    // numbers are drawn.
    ParticleEmitter_SetRegion(sys, e, 10, 10, 20, 20, kEmitterRectangle, kDistrLinear);
    ParticleEmitter_SetStream(sys, e, t, 2);
    ParticleSystem_Update(sys);
    ASSERT_EQ(ParticleSystem_ParticleCount(sys), 2);
    // An age of 0 shows that the stream runs after the ageing pass; particles spawned by other
    // particles during the pass would already have age 1.
    EXPECT_EQ(Particles(sys)[0].age, 0);
    EXPECT_EQ(Particles(sys)[0].x, 10.0f);

    ParticleSystem_SetAutomaticUpdate(sys, false);
    // With automatic update off, the system is passed over: it neither emits nor ages. The first
    // particle's age of 1 at the end confirms that this call did not count.
    ParticleSystem_UpdateAll();
    EXPECT_EQ(ParticleSystem_ParticleCount(sys), 2);
    ParticleSystem_SetAutomaticUpdate(sys, true);
    ParticleSystem_UpdateAll();
    EXPECT_EQ(ParticleSystem_ParticleCount(sys), 4);
    EXPECT_EQ(Particles(sys)[0].age, 1);
}

TEST_F(ParticleTest, DepthWalkSkipsSystemsThatDoNotDrawThemselves) {
    // With no systems there is no depth to give, so the marker value is returned; the same value
    // ends a walk that starts at the highest depth and keeps asking for the next one below.
    EXPECT_EQ(ParticleSystem_MaxDepth(), kParticleNoDepth);
    const float depths[] = {100, 50, -20};
    for (float d : depths) ParticleSystem_SetDepth(ParticleSystem_Create(), d);
    EXPECT_EQ(ParticleSystem_MaxDepth(), 100.0f);
    // The search is strictly below the given depth, so asking with 100 does not return 100 again
    // and a walk always moves on.
    EXPECT_EQ(ParticleSystem_NextDepthBelow(100), 50.0f);
    EXPECT_EQ(ParticleSystem_NextDepthBelow(-20), kParticleNoDepth);
    // System 1 is the one at depth 50. Once it no longer draws itself, the walk goes from 100
    // straight to -20.
    ParticleSystem_SetAutomaticDraw(1, false);
    EXPECT_EQ(ParticleSystem_NextDepthBelow(100), -20.0f);
    ParticleSystem_SetAutomaticDraw(0, false);
    EXPECT_EQ(ParticleSystem_MaxDepth(), -20.0f);
}

}  // namespace

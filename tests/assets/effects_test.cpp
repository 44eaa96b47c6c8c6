// The built-in effects: the speed factor, the settings each kind gives its types, where its particles
// start, and that every kind draws on a real device.
#include <gtest/gtest.h>

#include <cmath>

#include "assets/assets_state.h"
#include "assets/particle.h"
#include "assets/particle_effects.h"
#include "assets/particle_shapes.h"
#include "assets/slots.h"
#include "graphics/draw_fixture.h"
#include "platform/random.h"

namespace {

// The room the slot reports to the effects.
EffectRoomInfo g_TestRoom;

// The lambda captures nothing and copies g_TestRoom when it is called, so a later UseRoom changes
// what the effects see.
void UseRoom(int32_t speed, int32_t fps, int32_t width = 640, int32_t height = 480) {
    g_TestRoom = {speed, fps, width, height};
    g_AssetsSlots.effectRoom = [](EffectRoomInfo* info) { *info = g_TestRoom; };
}

// Both halves belong together: the effects remember the indices of their systems and types, and
// these would name slots that no longer exist if only the particles were reset.
void ResetParticles() {
    Particles_Reset();
    g_Assets.particleEffects = AssetsParticleEffectsState{};
}

// Every test starts without systems or types, with a fixed random seed, and in a room of speed 30
// at 30 frames per second, where the speed factor is 1. TearDown also clears the slots so that the
// test room does not reach other tests.
class Effects : public ::testing::Test {
protected:
    void SetUp() override {
        ResetParticles();
        UseRoom(30, 30);
        Random_Seed(1234);
    }
    void TearDown() override {
        ResetParticles();
        g_AssetsSlots = AssetsSlots{};
    }
    // Usable only after an effect has been created, since the system is dereferenced unchecked.
    static const CParticleSystem& Above() { return *ParticleSystem_Get(g_Assets.particleEffects.aboveSystem); }
    // The slot counts within the effects' own table, which holds the real type index.
    static const CParticleType& TypeAt(int32_t slot) { return *ParticleType_Get(g_Assets.particleEffects.types[slot]); }
};

TEST_F(Effects, ASystemSlotAGameReusesStaysTheGames) {
    Effect_Create(true, kEffectRing, 10, 10, 1, 0xFF);
    // The first free slot after the destruction is expected to be this one, in both cases.
    const int32_t oldBelow = g_Assets.particleEffects.belowSystem;
    const struct {
        const char* what;
        void (*destroy)(int32_t system);
    } cases[] = {
        {"one system destroyed", [](int32_t system) { ParticleSystem_Destroy(system); }},
        {"every system destroyed", [](int32_t) { ParticleSystem_DestroyAll(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Effect_Create(true, kEffectRing, 10, 10, 1, 0xFF);
        c.destroy(g_Assets.particleEffects.belowSystem);
        // The game's own system takes the freed slot and holds particles of its own.
        const int32_t own = ParticleSystem_Create();
        // Unless the game's system really gets the old slot, the checks below prove nothing.
        ASSERT_EQ(own, oldBelow);
        const int32_t type = ParticleType_Create();
        ParticleSystem_CreateParticles(own, 5, 5, type, 3);
        Effect_Create(true, kEffectRing, 10, 10, 1, 0xFF);
        EXPECT_NE(g_Assets.particleEffects.belowSystem, own);
        EXPECT_EQ(ParticleSystem_ParticleCount(own), 3) << "an effect landed in the game's system";
        // A depth other than 0 would mean that the effects had taken this system for their own and
        // set it up.
        EXPECT_EQ(ParticleSystem_Get(own)->depth, 0.0f);
        Effect_Clear();
        EXPECT_EQ(ParticleSystem_ParticleCount(own), 3) << "effect_clear emptied the game's system";
        EXPECT_EQ(ParticleSystem_ParticleCount(g_Assets.particleEffects.belowSystem), 0);
        // Gives the slot back, so the second case starts with the game's system gone.
        ParticleSystem_Destroy(own);
    }
}

TEST_F(Effects, SpeedFactorFollowsRoomSpeedAndFrameRate) {
    struct Case {
        int32_t speed, fps;
        float k;
    };
    // Where scaling applies, the factor is 30 divided by the rate that rules: 30 / 60 = 0.5, or 30
    // / 40 = 0.75 once the measured rate lags enough. At 20 fps the division would give 1.5, but
    // the factor stays 1.
    const Case kCases[] = {
        {60, 60, 0.5f},       // ratio 1: room speed rules
        {60, 55, 0.5f},       // ratio below 1.2
        {60, 40, 0.75f},      // ratio 1.5: the measured rate rules
        {30, 100, 1.0f},      // room speed 30 or below: never scaled
        {60, 20, 1.0f},       // too slow a frame rate to scale by
        {31, 31, 30.0f / 31}, // just above the threshold
        {0, 0, 1.0f},
    };
    for (const Case& c : kCases) {
        UseRoom(c.speed, c.fps);
        EXPECT_FLOAT_EQ(Effect_SpeedFactor(), c.k) << c.speed << " at " << c.fps << " fps";
    }
}

TEST_F(Effects, SmallExplosionAtDoubleSpeedLivesLongerAndMovesSlower) {
    // Yields a speed factor of 0.5, which the expected lives and speeds already include.
    UseRoom(60, 60);
    Effect_Create(false, kEffectExplosion, 50, 60, 0, 0x00FF00);
    const CParticleType& first = TypeAt(0);
    EXPECT_EQ(first.shape, 10);
    EXPECT_EQ(first.lifeMin, 20);
    EXPECT_EQ(first.lifeMax, 30);
    EXPECT_FLOAT_EQ(first.speedMin, 1.0f);
    EXPECT_FLOAT_EQ(first.speedIncrease, -0.05f);
    EXPECT_FLOAT_EQ(first.alpha2, 0.3f);
    const CParticleSystem& s = Above();
    // Twenty particles of the first type come first, then the single one of the second, so the
    // index tells them apart.
    ASSERT_EQ(s.particles.size(), 21u);
    for (size_t i = 0; i < 20; ++i) {
        EXPECT_EQ(s.particles[i].colour, 0x00FF00);
        EXPECT_GE(s.particles[i].life, 20);
        // The type's lifeMax is 30, yet 29 is the longest life drawn: the upper bound is left out.
        EXPECT_LE(s.particles[i].life, 29);
    }
    EXPECT_EQ(s.particles[20].colour, 0) << "the second type's one particle is black";
    EXPECT_EQ(s.particles[20].type, g_Assets.particleEffects.types[1]);
    EXPECT_EQ(s.particles[20].life, 30);
}

TEST_F(Effects, CountsBySizeAndTheFireworkSharesItsMediumType) {
    struct Case {
        int32_t kind, size;
        size_t count;
    };
    // Sizes outside 0 to 2 are covered too: a firework of size 5 counts as medium, and rain of
    // size -1 still makes 5 drops.
    const Case kCases[] = {
        {kEffectFirework, 0, 75}, {kEffectFirework, 1, 150}, {kEffectFirework, 5, 150}, {kEffectFirework, 2, 250},
        {kEffectSmoke, 0, 6},     {kEffectSmokeUp, 2, 16},   {kEffectRain, -1, 5},      {kEffectSnow, 2, 7},
        {kEffectCloud, 1, 1},     {kEffectRing, 0, 1},       {kEffectEllipse, 2, 1},    {kEffectSpark, 1, 1},
    };
    for (const Case& c : kCases) {
        // Keeps the counts from adding up. On the first pass no effect system exists yet, and the
        // call has to cope with that.
        Effect_Clear();
        Effect_Create(false, c.kind, 100, 100, c.size, 0xFFFFFF);
        EXPECT_EQ(Above().particles.size(), c.count) << "kind " << c.kind << " size " << c.size;
        if (c.kind == kEffectFirework) {
            for (const CParticle& p : Above().particles) EXPECT_EQ(p.type, g_Assets.particleEffects.types[13]);
        }
    }
}

TEST_F(Effects, RainAndSnowIgnoreThePointAndFallFromAboveTheRoom) {
    // The limits below follow from this width of 200: rain starts between 0 and 1.2 widths (240),
    // snow between -0.3 and 0.9 widths (-60 to 180).
    UseRoom(30, 30, 200, 100);
    Effect_Create(false, kEffectRain, 5000, 5000, 2, 0xFFFFFF);
    ASSERT_EQ(Above().particles.size(), 9u);
    for (const CParticle& p : Above().particles) {
        EXPECT_GE(p.y, -30.0f);
        EXPECT_LT(p.y, -10.0f);
        EXPECT_GE(p.x, 0.0f);
        EXPECT_LT(p.x, 240.0f);
        EXPECT_EQ(p.life, 20);  // nearest(100 x 0.2)
        EXPECT_FLOAT_EQ(p.direction, 260.0f);
    }
    Effect_Clear();
    Effect_Create(true, kEffectSnow, 5000, 5000, 2, 0xFFFFFF);
    // Snow was created with true, so it lands in the system below instead of the one above.
    const CParticleSystem& below = *ParticleSystem_Get(g_Assets.particleEffects.belowSystem);
    ASSERT_EQ(below.particles.size(), 7u);
    for (const CParticle& p : below.particles) {
        EXPECT_GE(p.x, -60.0f);
        EXPECT_LT(p.x, 180.0f);
        EXPECT_EQ(p.life, 50);
    }
}

TEST_F(Effects, SmokePuffsStayWithinTheirSpread) {
    Effect_Create(false, kEffectSmoke, 100, 200, 2, 0xFFFFFF);
    ASSERT_EQ(Above().particles.size(), 16u);
    for (const CParticle& p : Above().particles) {
        // Offsets run from -30 to 29 around the point, 60 whole values, so 130 is never reached.
        EXPECT_GE(p.x, 70.0f);
        EXPECT_LE(p.x, 129.0f);
        EXPECT_GE(p.y, 170.0f);
        EXPECT_LE(p.y, 229.0f);
        EXPECT_EQ(p.x, std::floor(p.x)) << "whole-pixel jitter";
    }
}

// Every kind, drawn from its system after the steps that bring it into view.
class EffectsDraw : public DrawTest {
protected:
    void SetUp() override {
        DrawTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so without this check
        // the set-up would go on with no working device.
        if (HasFatalFailure()) return;
        ResetParticles();
        // The room matches the size of the picture, so rain and snow, which are placed by the
        // room, fall where ReadBack can see them.
        UseRoom(30, 30, kW, kH);
        Random_Seed(99);
        ParticleShapes_CreateTextures();
    }
    void TearDown() override {
        ResetParticles();
        // Has to come before the base class's TearDown, which ends the drawing set-up these
        // textures were made in.
        ParticleShapes_FreeTextures();
        g_AssetsSlots = AssetsSlots{};
        DrawTest::TearDown();
    }
};

TEST_F(EffectsDraw, EveryKindDrawsPixels) {
    // Relies on the kinds being consecutive numbers from explosion to snow; one added after snow
    // would not be drawn here.
    for (int32_t kind = kEffectExplosion; kind <= kEffectSnow; ++kind) {
        SCOPED_TRACE(kind);
        Effect_Clear();
        Effect_Create(false, kind, kW / 2.0f, kH / 2.0f, 2, 0x40C0FF);
        const int32_t system = g_Assets.particleEffects.aboveSystem;
        // Rain and snow start above the room; they need a few steps to fall into it.
        const int32_t steps = kind == kEffectRain ? 5 : kind == kEffectSnow ? 20 : 1;
        for (int32_t i = 0; i < steps; ++i) ParticleSystem_Update(system);
        // If the steps outlasted the particles' lives, an empty picture would say nothing about
        // drawing.
        ASSERT_GT(ParticleSystem_ParticleCount(system), 0);
        Graphics_FlushBatch();
        Graphics_Clear(0xFF000000u, 1, 0, 1);
        ParticleSystem_Draw(system);
        const Picture drawn = ReadBack();
        int32_t lit = 0;
        // The clear colour has full alpha, so alpha is masked off; otherwise every background
        // pixel would count as lit.
        for (uint32_t pixel : drawn.pixels)
            if ((pixel & 0xFFFFFF) != 0) ++lit;
        EXPECT_GT(lit, 0) << "the effect drew nothing";
    }
}

}  // namespace

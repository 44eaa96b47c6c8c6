// The particle rows as scripts call them: errors without a world, pixels and degrees in and out, the group
// slot table, the particle data written into buffers byte for byte (against Python's struct), checked
// indices, and particles drawn with a sprite to pixels on the real device.
#include <box2d/box2d.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "assets/sprite_draw_fixture.h"
#include "data/buffer.h"
#include "data/buffer_registry.h"
#include "data/ds_list.h"
#include "physics/particle_world.h"
#include "physics_test_base.h"
#include "support/builtin_family.h"
#include "support/test_support.h"

namespace {

using cltest::CallReal;

using cltest::PhysicsTest;

CPhysicsWorld* g_particleWorld = nullptr;

class ParticleBuiltins : public PhysicsTest {
protected:
    void SetUp() override {
        PhysicsTest::SetUp();
        cltest::RegisterBuiltinFamily(BuiltinFamily::kPhysics);
        g_particleWorld = nullptr;
        g_PhysicsListener.currentWorld = [] { return g_particleWorld; };
    }
    void TearDown() override {
        Buffer_FreeAll();
        PhysicsTest::TearDown();
    }
    CPhysicsWorld* Current(float scale) {
        g_particleWorld = World(scale, 60);
        return g_particleWorld;
    }
    // A grow buffer's bytes from its start.
    static std::string Bytes(int32_t buffer, int32_t count) {
        const IBuffer* b = Buffer_Get(static_cast<int32_t>(buffer));
        return std::string(reinterpret_cast<const char*>(b->data), static_cast<size_t>(count));
    }
};

TEST_F(ParticleBuiltins, WithoutAWorldEachRowReportsItsTextAndTheMinusOneRowsAnswerMinusOne) {
    struct Case {
        const char* name;
        std::vector<double> args;
        const char* text;
        bool minusOne;
    };
    const Case cases[] = {
        {"physics_particle_create", {0, 1, 2, 0, 0, 0, 1, 0}, "physics_particle_create()", true},
        {"physics_particle_delete_region_poly", {0}, "physics_particle_delete_region_poly()", false},
        {"physics_particle_draw", {0, 0, 0, 0}, "physics_particles_draw()", false},
        {"physics_particle_draw_ext", {0, 0, 0, 0, 1, 1, 0, 0, 1}, "physics_particles_draw()", false},
        {"physics_particle_count", {}, "physics_particle_count()", true},
        {"physics_particle_get_data", {0, 1}, "physics_particle_data()", true},
        {"physics_particle_get_data_particle", {0, 0, 1}, "physics_particle_get_data_particle()", true},
        {"physics_particle_group_end", {}, "physics_particle_group_end()", true},
        {"physics_particle_group_count", {0}, "physics_particle_group_count()", true},
        {"physics_particle_group_get_data", {0, 0, 1}, "physics_particle_group_get_data()", true},
        {"physics_particle_get_group_flags", {0}, "physics_particle_get_group_flags()", true},
        {"physics_particle_group_get_ang_vel", {0}, "physics_particle_group_get_ang_vel()", false},
        {"physics_particle_get_max_count", {}, "physics_particle_max_count()", false},
        {"physics_particle_get_gravity_scale", {}, "physics_particle_gravity_scale()", false},
        {"physics_particle_set_density", {1}, "physics_particle_set_density()", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearErrors();
        const double result = CallReal(c.name, c.args);
        EXPECT_NE(LastError().find(std::string(c.text) + " The current room does not have a physics world representation"),
                  std::string::npos)
            << LastError();
        if (c.minusOne) {
            EXPECT_EQ(result, -1.0);
        }
    }
}

TEST_F(ParticleBuiltins, PositionsVelocitiesAndSettingsComeBackInPixels) {
    CPhysicsWorld* world = Current(0.1f);
    EXPECT_EQ(CallReal("physics_particle_create", {0, 50, 20, 30, -40, 0xFFFFFF, 1, 0}), 0);
    EXPECT_EQ(CallReal("physics_particle_count", {}), 1);
    const double buffer = Buffer_Create(64, buffer_grow, 1);
    CallReal("physics_particle_get_data", {buffer, 2 | 4});
    float values[4];
    std::memcpy(values, Buffer_Get(static_cast<int32_t>(buffer))->data, sizeof values);
    EXPECT_FLOAT_EQ(values[0], 50.0f);
    EXPECT_FLOAT_EQ(values[1], 20.0f);
    EXPECT_FLOAT_EQ(values[2], 30.0f);
    EXPECT_FLOAT_EQ(values[3], -40.0f);
    // The library holds metres.
    EXPECT_FLOAT_EQ(world->Particles()->System().Positions()[0].x, 5.0f);

    CallReal("physics_particle_set_radius", {4});
    EXPECT_FLOAT_EQ(static_cast<float>(CallReal("physics_particle_get_radius", {})), 4.0f);
    EXPECT_FLOAT_EQ(world->Particles()->System().radius(), 0.4f);
    // Values that would break the solver leave the setting as it was.
    CallReal("physics_particle_set_radius", {0});
    CallReal("physics_particle_set_density", {-2});
    CallReal("physics_particle_set_max_count", {-5});
    EXPECT_FLOAT_EQ(static_cast<float>(CallReal("physics_particle_get_radius", {})), 4.0f);
    EXPECT_EQ(CallReal("physics_particle_get_density", {}), 1.0);
    EXPECT_EQ(CallReal("physics_particle_get_max_count", {}), 0.0);
    CallReal("physics_particle_set_max_count", {1});
    EXPECT_EQ(CallReal("physics_particle_create", {0, 0, 0, 0, 0, 0, 1, 0}), -1);
}

// A position, velocity or group value that is not finite would spread through the solver's neighbour
// search to every particle: such a particle or group is not made, and the slot table is left alone.
TEST_F(ParticleBuiltins, ValuesThatAreNotFiniteMakeNoParticleAndNoGroup) {
    CPhysicsWorld* world = Current(0.1f);
    const double nan = std::nan(""), inf = INFINITY;
    const std::vector<std::vector<double>> particles = {
        {0, nan, 0, 0, 0, 0, 1, 0}, {0, 0, inf, 0, 0, 0, 1, 0}, {0, 0, 0, -inf, 0, 0, 1, 0}, {0, 0, 0, 0, nan, 0, 1, 0},
    };
    for (const std::vector<double>& args : particles) EXPECT_EQ(CallReal("physics_particle_create", args), -1);
    EXPECT_EQ(CallReal("physics_particle_count", {}), 0);

    // flags, group flags, x, y, angle, xv, yv, angular velocity, colour, alpha, strength, category
    const std::vector<std::vector<double>> groups = {
        {0, 0, nan, 0, 0, 0, 0, 0, 0, 1, 1, 0}, {0, 0, 0, 0, inf, 0, 0, 0, 0, 1, 1, 0},
        {0, 0, 0, 0, 0, 0, nan, 0, 0, 1, 1, 0}, {0, 0, 0, 0, 0, 0, 0, -inf, 0, 1, 1, 0},
        {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, nan, 0},
    };
    for (const std::vector<double>& args : groups) {
        CallReal("physics_particle_group_begin", args);
        CallReal("physics_particle_group_circle", {20});
        EXPECT_EQ(CallReal("physics_particle_group_end", {}), -1);
    }
    EXPECT_EQ(CallReal("physics_particle_count", {}), 0);
    EXPECT_EQ(world->Particles()->GroupCapacity(), 0);

    // The same group with finite values is made, in the first slot.
    CallReal("physics_particle_group_begin", {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0});
    CallReal("physics_particle_group_circle", {20});
    EXPECT_EQ(CallReal("physics_particle_group_end", {}), 0);
    EXPECT_GT(CallReal("physics_particle_count", {}), 0);
}

TEST_F(ParticleBuiltins, DataFieldsAreWrittenInTheirLayoutAndThePositionIsKept) {
    Current(0.5f);
    struct P {
        double flags, x, y, colour, alpha, category;
    };
    const P ps[] = {{0, 10, 20, 0x102030, 1.0, 5}, {4, -3.5, 7.25, 0xFFFFFF, 0.5, -2}, {0x88, 100, 0, 0x0000FF, 0.2, 0}};
    for (const P& p : ps) CallReal("physics_particle_create", {p.flags, p.x, p.y, 0, 0, p.colour, p.alpha, p.category});
    const double buffer = Buffer_Create(8, buffer_grow, 1);
    Buffer_Get(static_cast<int32_t>(buffer))->Seek(0, 4);
    CallReal("physics_particle_get_data", {buffer, 1 | 2 | 8 | 16});
    EXPECT_EQ(Buffer_Get(static_cast<int32_t>(buffer))->position, 4);
    ASSERT_GE(Buffer_Get(static_cast<int32_t>(buffer))->usedSize, 64);
    std::string program =
        "import struct, sys\n"
        "out = b''\n";
    for (const P& p : ps) {
        char line[256];
        std::snprintf(line, sizeof line,
                      "c=%d; a=int(%.17g*255)&255\n"
                      "out += struct.pack('<Iff', %d, %.17g, %.17g)\n"
                      "out += struct.pack('<I', a<<24 | (c&255)<<16 | ((c>>8)&255)<<8 | ((c>>16)&255))\n"
                      "out += struct.pack('<i', %d)\n",
                      static_cast<int>(p.colour), p.alpha, static_cast<int>(p.flags), p.x, p.y,
                      static_cast<int>(p.category));
        program += line;
    }
    program += "sys.stdout.write(out.hex())\n";
    const std::string expected = cltest::RunPython(program);
    ASSERT_EQ(expected.size(), 120u);
    EXPECT_EQ(cltest::ToHex(Buffer_Get(static_cast<int32_t>(buffer))->data + 4, 60), expected);

    // One particle, and the ranges a script can get wrong.
    const double one = Buffer_Create(4, buffer_grow, 1);
    CallReal("physics_particle_get_data_particle", {1, one, 16});
    int32_t category = 0;
    std::memcpy(&category, Buffer_Get(static_cast<int32_t>(one))->data, 4);
    EXPECT_EQ(category, -2);
    const double untouched = Buffer_Create(4, buffer_fixed, 1);
    for (double index : {-1.0, 3.0, 1e12}) CallReal("physics_particle_get_data_particle", {index, untouched, 31});
    CallReal("physics_particle_group_get_data", {0, untouched, 31});
    EXPECT_EQ(Bytes(static_cast<int32_t>(untouched), 4), std::string(4, '\0'));
    ClearErrors();
    EXPECT_EQ(CallReal("physics_particle_get_data", {77, 1}), -1);
    EXPECT_NE(LastError().find("Illegal Buffer Index"), std::string::npos);
}

TEST_F(ParticleBuiltins, GroupSlotsGrowAreReusedAndJoinedAway) {
    CPhysicsWorld* world = Current(0.1f);
    PhysicsParticles* particles = world->Particles();
    CallReal("physics_particle_set_radius", {1});  // 0.1 m: a stride of 1.5 pixels
    auto group = [&](double x) {
        CallReal("physics_particle_group_begin", {0, 0, x, 0, 0, 0, 0, 0, 0xFFFFFF, 1, 1, 3});
        CallReal("physics_particle_group_box", {0, 10});
        return CallReal("physics_particle_group_end", {});
    };
    std::vector<int32_t> capacities;
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(group(i * 100.0), i);
        capacities.push_back(particles->GroupCapacity());
    }
    EXPECT_EQ(capacities, (std::vector<int32_t>{1, 3, 3, 6}));
    // A half size of 0 counts as 1 (pixels, before the scale): a box 2 x 20 pixels.
    const ParticleShape& box = particles->PendingShape();
    EXPECT_FLOAT_EQ(box.vertices[2].x, 0.1f);
    EXPECT_FLOAT_EQ(box.vertices[2].y, 1.0f);
    const double each = CallReal("physics_particle_group_count", {0});
    EXPECT_GT(each, 10);

    CallReal("physics_particle_group_delete", {0});
    EXPECT_EQ(CallReal("physics_particle_group_count", {0}), 0);
    EXPECT_EQ(group(500), 0);
    CallReal("physics_particle_group_join", {1, 2});
    EXPECT_EQ(CallReal("physics_particle_group_count", {1}), 2 * each);
    EXPECT_EQ(CallReal("physics_particle_group_count", {2}), 0);
    EXPECT_EQ(group(600), 2);
    // Joining a slot with itself, or with an empty or missing slot, does nothing.
    for (std::vector<double> pair : {std::vector<double>{1, 1}, {1, 4}, {1, 40}, {-1, 1}}) {
        CallReal("physics_particle_group_join", pair);
    }
    EXPECT_EQ(CallReal("physics_particle_group_count", {1}), 2 * each);

    // A group emptied by a region deletion goes at the next step; its slot reads as empty and stays taken
    // until the group is deleted, so the next group takes a slot of its own.
    CallReal("physics_particle_delete_region_box", {600, 0, 5, 20});
    world->Update(60, false);
    EXPECT_EQ(particles->GetParticleGroup(2), nullptr);
    EXPECT_EQ(CallReal("physics_particle_group_count", {2}), 0);
    EXPECT_EQ(group(700), 4);
    CallReal("physics_particle_group_delete", {2});
    EXPECT_EQ(group(800), 2);
}

TEST_F(ParticleBuiltins, GroupQueriesTurnMetresAndRadiansIntoPixelsAndDegrees) {
    Current(0.1f);
    CallReal("physics_particle_set_radius", {1});
    // Turning at 90 degrees per second about (200, 100), tilted 30 degrees on screen.
    CallReal("physics_particle_group_begin", {0, 3, 200, 100, 30, 6, -3, 90, 0, 1, 1, 0});
    CallReal("physics_particle_group_circle", {-20});
    const double slot = CallReal("physics_particle_group_end", {});
    ASSERT_EQ(slot, 0);
    EXPECT_EQ(CallReal("physics_particle_get_group_flags", {slot}), 3);
    CallReal("physics_particle_set_group_flags", {slot, 1});
    EXPECT_EQ(CallReal("physics_particle_get_group_flags", {slot}), 1);
    EXPECT_NEAR(CallReal("physics_particle_group_get_x", {slot}), 200, 1e-3);
    EXPECT_NEAR(CallReal("physics_particle_group_get_y", {slot}), 100, 1e-3);
    EXPECT_NEAR(CallReal("physics_particle_group_get_angle", {slot}), -30, 1e-4);
    EXPECT_NEAR(CallReal("physics_particle_group_get_centre_x", {slot}), 200, 0.5);
    EXPECT_NEAR(CallReal("physics_particle_group_get_centre_y", {slot}), 100, 0.5);
    EXPECT_NEAR(CallReal("physics_particle_group_get_vel_x", {slot}), 6, 0.5);
    EXPECT_NEAR(CallReal("physics_particle_group_get_vel_y", {slot}), -3, 0.5);
    EXPECT_NEAR(CallReal("physics_particle_group_get_ang_vel", {slot}), 90, 1);
    const double mass = CallReal("physics_particle_group_get_mass", {slot});
    // Density 1 kg per square metre over a circle of radius 2 m.
    EXPECT_NEAR(mass, 3.14159 * 4, 0.15 * 3.14159 * 4);
    EXPECT_NEAR(CallReal("physics_particle_group_get_inertia", {slot}), mass * 4 / 2, 0.2 * mass * 2);
    // Group queries truncate the slot; missing slots read 0.
    EXPECT_NEAR(CallReal("physics_particle_group_get_x", {0.9}), 200, 1e-3);
    for (double missing : {-1.0, 1.0, 1e10}) EXPECT_EQ(CallReal("physics_particle_group_get_mass", {missing}), 0);
}

TEST_F(ParticleBuiltins, DeletionsCountOnlyParticlesInsideTheirShape) {
    CPhysicsWorld* world = Current(1.0f);
    world->SetGravity(0, 0);
    for (int32_t x = 0; x < 10; ++x) CallReal("physics_particle_create", {0, x * 10.0, 0, 0, 0, 0, 1, double(x % 2)});
    PhysicsParticles* particles = world->Particles();
    EXPECT_EQ(particles->DeleteParticlesInCircle(0, 0, 15), 2);       // 0, 10
    EXPECT_EQ(particles->DeleteParticlesInBox(50, 0, 5, 1), 1);       // 45..55
    // A list of x, y pairs (an odd last value is ignored): a triangle over 80 and 90.
    cltest::RegisterBuiltinFamily(BuiltinFamily::kDataStructures);
    const double list = CallReal("ds_list_create", {});
    for (double v : {72, -5, 98, -5, 85, 8, 1000}) CallReal("ds_list_add", {list, v});
    CallReal("physics_particle_delete_region_poly", {list});
    // Fewer than 3 points: a 2 x 2 metre box about the origin, where particle 0 already went.
    const float line[] = {72, -5, 98, -5};
    EXPECT_EQ(particles->DeleteParticlesInPolygon(line, 2), 0);
    CallReal("physics_particle_delete", {1e9});
    CallReal("physics_particle_delete", {-1});
    world->Update(60, false);
    EXPECT_EQ(CallReal("physics_particle_count", {}), 10 - 5);

    ClearErrors();
    CallReal("physics_particle_delete_region_poly", {12345});
    EXPECT_NE(LastError().find("Data structure with index does not exist."), std::string::npos);
}

TEST_F(ParticleBuiltins, RegionListsTooShortForAPolygonFallBackToTheBoxAboutTheOrigin) {
    // Scale 1: a pixel is a metre, so the stand-in box covers -1..1 on both axes.
    cltest::RegisterBuiltinFamily(BuiltinFamily::kDataStructures);
    const struct {
        const char* what;
        std::vector<double> values;
        int32_t left;  // of the particles inside and outside the box
    } cases[] = {
        {"an empty list does nothing", {}, 2},
        {"a lone value is no point", {40}, 1},
        {"one point", {40, 40}, 1},
        {"two points", {40, 40, 60, 60}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CPhysicsWorld* world = Current(1.0f);
        world->SetGravity(0, 0);
        CallReal("physics_particle_create", {0, 0.5, -0.5, 0, 0, 0, 1, 0});
        CallReal("physics_particle_create", {0, 5, 5, 0, 0, 0, 1, 0});
        const double list = CallReal("ds_list_create", {});
        for (double v : c.values) CallReal("ds_list_add", {list, v});
        CallReal("physics_particle_delete_region_poly", {list});
        world->Update(60, false);
        EXPECT_EQ(CallReal("physics_particle_count", {}), c.left);
        CallReal("ds_list_destroy", {list});
    }
}

TEST_F(ParticleBuiltins, CategoryFlagsReachTheirCategoryOrEveryParticle) {
    CPhysicsWorld* world = Current(1.0f);
    for (int32_t i = 0; i < 4; ++i) {
        CallReal("physics_particle_create", {0, i * 50.0, 0, 0, 0, 0, 1, double(i % 2 + 1)});
    }
    CallReal("physics_particle_set_category_flags", {2, 0x20});
    const uint32_t* flags = world->Particles()->System().Flags();
    EXPECT_EQ(std::vector<uint32_t>(flags, flags + 4), (std::vector<uint32_t>{0, 0x20, 0, 0x20}));
    // Flag words keep their low 32 bits.
    CallReal("physics_particle_set_category_flags", {0, 4294967296.0 + 8});
    EXPECT_EQ(std::vector<uint32_t>(flags, flags + 4), (std::vector<uint32_t>{8, 8, 8, 8}));
    CallReal("physics_particle_set_flags", {2.5, 64});  // ties to even: particle 2
    EXPECT_EQ(flags[2], 64u);
}

// ---- drawing ----

class ParticleDraw : public SpriteDrawTest {
protected:
    void SetUp() override {
        SpriteDrawTest::SetUp();
        if (HasFatalFailure()) return;
        cltest::RegisterBuiltinFamily(BuiltinFamily::kPhysics);
        m_listener = g_PhysicsListener.currentWorld;
        world = std::make_unique<CPhysicsWorld>(0.1f, 60);
        g_particleWorld = world.get();
        g_PhysicsListener.currentWorld = [] { return g_particleWorld; };
        // Two 4 x 4 frames: red, then green; origin at the frame's centre.
        Picture strip(8, 4);
        strip.Fill(0, 0, 4, 4, 0xFFFF0000u);
        strip.Fill(4, 0, 8, 4, 0xFF00FF00u);
        sprite = AddSprite(strip, 2, 2, 2);
        Graphics_Clear(0, 1, 0, 1);
    }
    void TearDown() override {
        g_PhysicsListener.currentWorld = m_listener;
        world.reset();
        g_particleWorld = nullptr;
        SpriteDrawTest::TearDown();
    }
    std::unique_ptr<CPhysicsWorld> world;
    double sprite = -1;

private:
    CPhysicsWorld* (*m_listener)() = nullptr;
};

TEST_F(ParticleDraw, MatchingParticlesShowTheFrameAtTheirPlaceInTheirColour) {
    CallReal("physics_particle_create", {0, 20, 30, 0, 0, 0xFFFFFF, 1, 1});
    CallReal("physics_particle_create", {4, 60, 30, 0, 0, 0xFFFFFF, 1, 1});     // a wall: drawn only for flag 4
    CallReal("physics_particle_create", {0, 100, 30, 0, 0, 0xFFFFFF, 1, 2});    // category 2
    CallReal("physics_particle_create", {0, 20, 80, 0, 0, 0x0000FF, 1, 1});     // red tint keeps red
    CallReal("physics_particle_draw", {1, 1, sprite, 0});
    Picture p = ReadBack();
    auto red = [&](int32_t x, int32_t y) { return (p.at(x, y) & 0xFFFFFF) == 0xFF0000u; };
    EXPECT_TRUE(red(18, 28));
    EXPECT_TRUE(red(21, 31));
    EXPECT_FALSE(red(22, 30));
    EXPECT_FALSE(red(20, 27));
    EXPECT_FALSE(red(60, 30));
    EXPECT_FALSE(red(100, 30));
    EXPECT_TRUE(red(20, 80));

    // Flag 4 and any category: all four; the sub-image wraps to the frame count.
    Graphics_Clear(0, 1, 0, 1);
    CallReal("physics_particle_draw", {4, 0, sprite, 3});
    p = ReadBack();
    for (auto [x, y] : {std::pair{20, 30}, {60, 30}, {100, 30}}) EXPECT_EQ(p.at(x, y) & 0xFFFFFF, 0x00FF00u) << x;
    EXPECT_EQ(p.at(20, 80) & 0xFFFFFF, 0u);  // green under a red tint
    // A sprite that does not exist draws nothing.
    Graphics_Clear(0, 1, 0, 1);
    CallReal("physics_particle_draw", {4, 0, sprite + 5, 0});
    EXPECT_EQ(ReadBack().at(20, 30) & 0xFFFFFF, 0u);
}

TEST_F(ParticleDraw, TheExtendedDrawScalesTurnsAndTintsEveryQuadAlike) {
    CallReal("physics_particle_create", {0, 40, 40, 0, 0, 0x00FF00, 1, 0});
    Graphics_FlushBatch();
    CallReal("physics_particle_draw_ext", {0, 0, sprite, 0, 2, 3, 0.0001, 0xFFFFFF, 1});
    std::vector<TexVertex> v = OpenVertices<TexVertex>();
    ASSERT_EQ(v.size(), 6u);
    // Unrotated below a thousandth of a radian: corners at (-4, -6) and (4, 6) about the particle.
    EXPECT_FLOAT_EQ(v[0].x, 36);
    EXPECT_FLOAT_EQ(v[0].y, 34);
    EXPECT_FLOAT_EQ(v[2].x, 44);
    EXPECT_FLOAT_EQ(v[2].y, 46);
    EXPECT_EQ(v[0].colour, 0xFFFFFFFFu);
    Picture p = ReadBack();
    EXPECT_EQ(p.at(37, 35) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(p.at(45, 40) & 0xFFFFFF, 0u);

    // 90 degrees: the quad turns anticlockwise on the screen, so its 8-pixel width runs down.
    Graphics_Clear(0, 1, 0, 1);
    Graphics_FlushBatch();
    CallReal("physics_particle_draw_ext", {0, 0, sprite, 0, 2, 1, 90, 0xFFFFFF, 1});
    v = OpenVertices<TexVertex>();
    ASSERT_EQ(v.size(), 6u);
    EXPECT_NEAR(v[0].x, 38, 1e-4);  // top-left corner (-4, -2) turned to (-2, 4)
    EXPECT_NEAR(v[0].y, 44, 1e-4);
    p = ReadBack();
    EXPECT_EQ(p.at(40, 37) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(p.at(37, 40) & 0xFFFFFF, 0u);
}

}  // namespace

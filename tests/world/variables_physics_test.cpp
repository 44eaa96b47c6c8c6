// The phy_ variables read and steer an instance's body in pixels, degrees and steps of the current room.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "physics/physics_fixture.h"
#include "physics/physics_object.h"
#include "physics/physics_world.h"
#include "script/instance.h"
#include "script/instance_map.h"
#include "script/value.h"
#include "shell/composition_root.h"
#include "support/builtin_family.h"
#include "world/room.h"
#include "world/variables_physics.h"
#include "world/world_state.h"

namespace {

// Calls the getters and setters of the phy_ variables directly, looked up by name, with no script
// running. SetUp builds a room whose world uses a scale of 0.1 and 30 steps a second, makes it the
// current room and binds one box to an instance at (30, 40). The tests then go through Get, Read
// and Set, which act on that shared instance, and the last test takes the world and the body away
// to see which accesses fail.
class PhysicsVariables : public ::testing::Test {
protected:
    void SetUp() override {
        CompositionRoot_Start();
        room.speed = 30;
        room.physicsWorld = new CPhysicsWorld(0.1f, 30);
        g_World.room.current = &room;
        instance = new CInstance(30.0f, 40.0f, 100001, 0, false);
        InstanceIdMap_Add(instance);
        CPhysicsFixture* box = PhysicsFixture_Create();
        // These are half extents: the box is 1 by 1, so at density 1 its mass is the 1.0 that
        // phy_mass reads.
        box->SetBoxShape(0.5f, 0.5f);
        box->density = 1.0f;
        ASSERT_EQ(room.physicsWorld->BindFixture(*box, instance, 0.0f, 0.0f), 0);
    }
    void TearDown() override {
        // The map entry goes first, so the map never holds a pointer to a deleted instance.
        InstanceIdMap_Remove(instance);
        delete instance;
        g_World.room.current = nullptr;
        CompositionRoot_Shutdown();
    }
    bool Get(const char* name, double* out, int32_t index = 0) {
        RValue value{};
        // A failed getter leaves *out as it was.
        if (!cltest::PhyVariable(name).getter(instance, index, &value)) return false;
        *out = value.val.real;
        return true;
    }
    double Read(const char* name) {
        // An unlikely start value, so a failed read also fails the caller's comparison.
        double v = -12345.0;
        EXPECT_TRUE(Get(name, &v)) << name;
        return v;
    }
    bool Set(const char* name, double v) {
        RValue value{};
        value.kind = VALUE_REAL;
        value.val.real = v;
        return cltest::PhyVariable(name).setter(instance, 0, &value);
    }

    CRoom room;
    CInstance* instance = nullptr;
};

TEST_F(PhysicsVariables, PositionsVelocitiesAndAnglesReadInRoomUnits) {
    EXPECT_NEAR(Read("phy_position_x"), 30.0, 1e-4);
    EXPECT_NEAR(Read("phy_position_y"), 40.0, 1e-4);
    ASSERT_TRUE(Set("phy_position_x", 50.0));
    EXPECT_NEAR(Read("phy_position_x"), 50.0, 1e-4);
    EXPECT_EQ(Read("phy_sleeping"), 0.0) << "an assignment wakes the body";
    ASSERT_TRUE(Set("phy_linear_velocity_x", 30.0));  // 3 m/s
    EXPECT_NEAR(Read("phy_linear_velocity_x"), 30.0, 1e-4);
    EXPECT_NEAR(Read("phy_speed_x"), 1.0, 1e-6) << "pixels a step at 30 steps a second";
    // The vertical velocity is still 0, so the speed equals the horizontal 1 pixel a step.
    EXPECT_NEAR(Read("phy_speed"), 1.0, 1e-6);
    ASSERT_TRUE(Set("phy_rotation", 90.0));
    EXPECT_NEAR(Read("phy_rotation"), 90.0, 1e-4) << "no sign change";
    EXPECT_DOUBLE_EQ(Read("phy_mass"), 1.0);
    EXPECT_EQ(Read("phy_dynamic"), 1.0);
    EXPECT_EQ(Read("phy_kinematic"), 0.0);
}

TEST_F(PhysicsVariables, FlagsCompareWithAHalf) {
    struct Case {
        const char* name;
        double value;
        double reads;
    };
    // The limit is strict: 0.51 sets a flag and exactly 0.5 clears it. Order matters, since each
    // 0.5 after a set flag shows that the setter really clears it.
    const Case cases[] = {
        {"phy_bullet", 0.51, 1.0}, {"phy_bullet", 0.5, 0.0}, {"phy_fixed_rotation", 0.6, 1.0},
        {"phy_fixed_rotation", 0.5, 0.0}, {"phy_active", 0.5, 0.0}, {"phy_active", 1.0, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " = " << c.value);
        ASSERT_TRUE(Set(c.name, c.value));
        EXPECT_EQ(Read(c.name), c.reads);
    }
}

TEST_F(PhysicsVariables, WithoutABodyOrAWorldTheAccessFails) {
    double v = 0.0;
    room.physicsWorld->Update(30, false);
    EXPECT_TRUE(Get("phy_mass", &v)) << "the mass needs no world";
    EXPECT_FALSE(Get("phy_collision_x", &v, 0)) << "outside a collision event";
    EXPECT_TRUE(Get("phy_collision_points", &v));
    EXPECT_EQ(v, 0.0);
    // Kept so the world can be put back, as it is needed to destroy the body.
    CPhysicsWorld* world = room.physicsWorld;
    room.physicsWorld = nullptr;
    EXPECT_FALSE(Get("phy_position_x", &v));
    EXPECT_FALSE(Set("phy_position_x", 1.0));
    // Degrees need no pixel scale, so the angle still reads without a world while the position
    // fails.
    EXPECT_TRUE(Get("phy_rotation", &v));
    room.physicsWorld = world;
    world->DestroyBody(instance->physicsObject);
    // Cleared by hand so that the accesses below find no body rather than a stale pointer.
    instance->physicsObject = nullptr;
    EXPECT_FALSE(Get("phy_mass", &v));
    EXPECT_FALSE(Set("phy_bullet", 1.0));
}

}  // namespace

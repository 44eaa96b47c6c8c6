// The "Physics.." rows: world settings, fixtures built and bound from scripts, and the errors a script
// gets without a world, a fixture or a body.
#include <box2d/box2d.h>

#include <string>
#include <vector>

#include "physics_test_base.h"
#include "support/builtin_family.h"

namespace {

using cltest::CallReal;

using cltest::PhysicsTest;

// The world the builtins see as the current room's. It is at namespace scope so that the
// capture-free listener callback can read it; SetUp clears it so that no test starts with an
// earlier test's world.
CPhysicsWorld* g_current = nullptr;

class PhysicsBuiltins : public PhysicsTest {
protected:
    void SetUp() override {
        PhysicsTest::SetUp();
        cltest::RegisterBuiltinFamily(BuiltinFamily::kPhysics);
        g_current = nullptr;
        g_PhysicsListener.currentWorld = [] { return g_current; };
    }
};

TEST_F(PhysicsBuiltins, WithoutAWorldOrFixtureOrBodyAScriptGetsTheMatchingError) {
    struct Case {
        const char* name;
        std::vector<double> args;
        bool room;  // a room is being run (without a world)
        const char* error;
    };
    const char* noRoom = "No room is available to create a physics world for";
    const char* noWorld = "The current room does not have a physics world representation";
    // The paired rows tell a missing room from a room without a world. physics_pause_enable gives
    // the world error even without a room, with its own name in front. 999 is an id no fixture has
    // here.
    const Case cases[] = {
        {"physics_world_create", {0.1}, false, noRoom},
        {"physics_world_gravity", {0, 10}, false, noRoom},
        {"physics_world_gravity", {0, 10}, true, noWorld},
        {"physics_world_update_speed", {30}, false, noRoom},
        {"physics_world_update_speed", {30}, true, noWorld},
        {"physics_world_update_iterations", {8}, false, noRoom},
        {"physics_world_update_iterations", {8}, true, noWorld},
        {"physics_pause_enable", {1}, false,
         "physics_pause_enable() The current room does not have a physics world representation"},
        {"physics_fixture_set_density", {999}, false, "The physics fixture does not exist"},
        {"physics_fixture_bind", {999, -1}, false, "The physics fixture does not exist"},
        {"physics_apply_torque", {1}, false, "The instance does not have an associated physics representation"},
        {"physics_joint_get_value", {1, 0}, false, "A joint does not exist"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.room ? " in a room" : ""));
        // Neither lambda captures anything, so both convert to the same function pointer type and
        // can share the conditional.
        g_PhysicsListener.roomExists = c.room ? [] { return true; } : [] { return false; };
        ClearErrors();
        CallReal(c.name, c.args);
        // The newlines on both sides demand a whole line, so the plain world error would not match
        // the one that starts with "physics_pause_enable()".
        EXPECT_NE(LastError().find(std::string("\n") + c.error + "\n"), std::string::npos) << LastError();
    }
    g_PhysicsListener.roomExists = [] { return false; };
    // Creating a fixture works without a world; giving it a size or binding it does not.
    const double id = CallReal("physics_fixture_create", {});
    ClearErrors();
    CallReal("physics_fixture_set_box_shape", {id, 10, 10});
    EXPECT_NE(LastError().find("does not have a physics world"), std::string::npos) << "sizes need a scale";
    ClearErrors();
    CallReal("physics_fixture_bind", {id, -1});
    EXPECT_NE(LastError().find("Cannot bind a fixture if no physics world exists"), std::string::npos);
}

TEST_F(PhysicsBuiltins, AScriptBuildsAFixtureBindsItAndReadsItsBody) {
    // At 0.1 metres per pixel the sizes given in pixels below shrink tenfold.
    g_current = World(0.1f, 60);
    CInstance* self = Instance(100.0f, 50.0f);
    const double id = CallReal("physics_fixture_create", {});
    CallReal("physics_fixture_set_polygon_shape", {id});
    for (auto [x, y] : {std::pair{0.0, 0.0}, {20.0, 0.0}, {20.0, 20.0}}) {
        CallReal("physics_fixture_add_point", {id, x, y});
    }
    ClearErrors();
    // The first three points turn one way (cross product 400); the turn at (20, 20) towards this
    // one goes the other way (-200), so the point is rejected.
    CallReal("physics_fixture_add_point", {id, 30.0, -10.0});  // leaves the polygon concave
    EXPECT_NE(LastError().find("must be a polygon shape, convex, ordered clockwise"), std::string::npos);
    // Replaces the polygon with a box given by half sizes: 10 and 20 pixels are 1 and 2 m, so the
    // box is 2 by 4 m.
    CallReal("physics_fixture_set_box_shape", {id, 10, 20});
    CallReal("physics_fixture_set_density", {id, 0.5});
    // -1 stands for the calling instance. The result is the fixture's index on the body, so
    // binding the same fixture again gives 1, and that index is what the density and removal calls
    // take.
    EXPECT_EQ(CallReal("physics_fixture_bind", {id, -1}, self), 0.0);
    EXPECT_EQ(CallReal("physics_fixture_bind_ext", {id, -1, 0, 0}, self), 1.0);
    ASSERT_NE(self->physicsObject, nullptr);
    // Each box has 8 square metres at density 0.5, so 4 kg, and the two make 8.
    EXPECT_FLOAT_EQ(self->physicsObject->body->GetMass(), 2 * 0.5f * 2.0f * 4.0f) << "two 2x4 m boxes";
    EXPECT_FLOAT_EQ(CallReal("physics_get_density", {1}, self), 0.5f);
    ClearErrors();
    EXPECT_EQ(CallReal("physics_get_density", {1}, Instance(0, 0)), -1.0) << "an instance without a body";
    EXPECT_NE(LastError().find("The instance does not have an associated physics representation"), std::string::npos)
        << LastError();
    EXPECT_EQ(CallReal("physics_remove_fixture", {-1, 1}, self), 1.0);
    // Index 1 went with the call before, so there is nothing left to remove and the answer is 0.
    EXPECT_EQ(CallReal("physics_remove_fixture", {-1, 1}, self), 0.0);

    // A script's number counts as true only above 0.5, so 0.5 itself leaves the world running.
    CallReal("physics_pause_enable", {0.5});
    EXPECT_FALSE(g_current->paused);
    CallReal("physics_pause_enable", {0.51});
    EXPECT_TRUE(g_current->paused);
    CallReal("physics_world_update_speed", {29.5});
    EXPECT_EQ(g_current->updateSpeed, 30) << "nearest, ties to even";
    // Gravity is stored as given, without the pixel scale.
    CallReal("physics_world_gravity", {1, 2});
    float gx = 0, gy = 0;
    g_current->GetGravity(&gx, &gy);
    EXPECT_EQ(gx, 1.0f);
    EXPECT_EQ(gy, 2.0f);
}

// A force or impulse moves only a dynamic body, but wakes any body it is given: a sleeping kinematic body is
// awake afterwards and still, a static one stays as it was (the library keeps static bodies asleep).
TEST_F(PhysicsBuiltins, ForcesAndImpulsesWakeTheBodyTheyAreGiven) {
    g_current = World(0.1f, 60);
    struct Case {
        const char* name;
        std::vector<double> args;
    };
    const Case cases[] = {
        {"physics_apply_force", {0, 0, 10, 0}},         {"physics_apply_impulse", {0, 0, 10, 0}},
        {"physics_apply_local_force", {0, 0, 10, 0}},   {"physics_apply_local_impulse", {0, 0, 10, 0}},
        {"physics_apply_torque", {5}},                  {"physics_apply_angular_impulse", {5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CInstance* self = Instance(100.0f, 50.0f);
        CPhysicsFixture* fixture = Box(1.0f, 1.0f, 0.0f);
        fixture->kinematic = true;
        // Must be set before the bind, which makes the body from the fixture. The assertion after
        // it makes sure the body really starts asleep; otherwise being awake at the end would
        // prove nothing.
        fixture->awake = false;
        ASSERT_EQ(g_current->BindFixture(*fixture, self, 0.0f, 0.0f), 0);
        ASSERT_FALSE(self->physicsObject->body->IsAwake());
        ClearErrors();
        CallReal(c.name, c.args, self);
        EXPECT_FALSE(g_Script.errors.errorOccurred) << LastError();
        EXPECT_TRUE(self->physicsObject->body->IsAwake());
        // Box2D's own force and impulse calls return early for a body that isn't dynamic, so the
        // velocity stays zero and the waking has to come from the builtin.
        EXPECT_EQ(self->physicsObject->body->GetLinearVelocity(), b2Vec2(0.0f, 0.0f));
        EXPECT_EQ(self->physicsObject->body->GetAngularVelocity(), 0.0f);
    }
    // Steps the world once with the six woken bodies in it; the step only has to complete.
    g_current->Update(60, false);
}

}  // namespace

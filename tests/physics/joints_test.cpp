// Joints from scripts: every kind with the value codes it answers and takes, the joints holding their bodies,
// every input Box2D would assert on refused with a script error, and joints going with their bodies,
// their worlds and the joints geared to them.
#include <box2d/box2d.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "physics/physics_joint.h"
#include "physics_test_base.h"
#include "support/builtin_family.h"

namespace {

using cltest::CallReal;

using cltest::PhysicsTest;

constexpr double kJointNaN = std::numeric_limits<double>::quiet_NaN();
// A global because the currentWorld listener is a plain function that cannot capture the fixture.
// Tests point it at another world, or at null, to act as a different room or one without physics.
CPhysicsWorld* g_jointWorld = nullptr;

class JointsTest : public PhysicsTest {
protected:
    void SetUp() override {
        PhysicsTest::SetUp();
        // Registers the physics functions so that CallReal can find them by name, as a script
        // would.
        cltest::RegisterBuiltinFamily(BuiltinFamily::kPhysics);
        g_jointWorld = World(0.1f, 60);
        g_PhysicsListener.currentWorld = [] { return g_jointWorld; };
        // A static anchor at (100, 50) and two dynamic boxes at (200, 50) and (100, 150), 20 pixels wide.
        ground = Body(100.0f, 50.0f, 0.0f);
        box = Body(200.0f, 50.0f, 1.0f);
        other = Body(100.0f, 150.0f, 1.0f);
    }
    void TearDown() override {
        // Cleared before the base class tears down, so nothing that asks for the current world
        // then gets one that is going away.
        g_jointWorld = nullptr;
        PhysicsTest::TearDown();
    }
    // Places are in pixels and the half sizes of the box in metres, so at scale 0.1 the box
    // reaches 10 pixels from its centre. Density 0 makes the body static.
    CInstance* Body(float x, float y, float density) {
        CInstance* instance = Instance(x, y);
        EXPECT_EQ(g_jointWorld->BindFixture(*Box(1.0f, 1.0f, density), instance, 0.0f, 0.0f), 0);
        return instance;
    }
    // Reads through the script function, so the answer comes in the units of whichever world is
    // current at the call.
    double Value(double joint, int32_t code) { return CallReal("physics_joint_get_value", {joint, double(code)}); }
    void Step(int frames) {
        for (int i = 0; i < frames; ++i) g_jointWorld->Update(60, false);
    }
    double Id(const CInstance* i) const { return i->i_id; }

    CInstance* ground = nullptr;
    CInstance* box = nullptr;
    CInstance* other = nullptr;
};

// Each kind made from a script: what it reads at once, and what writing a code then reads back. Codes of
// 7 and above that a kind does not list read 0.
TEST_F(JointsTest, EveryKindAnswersItsValueCodesAndTakesOnlyItsOwn) {
    struct Case {
        const char* name;
        // Called only when the case's turn comes, so that just one of the joints pulls on the two
        // bodies at a time.
        std::function<double()> make;
        std::map<int32_t, double> reads;
        // Written in this order on one joint, so each write meets the values left by those before
        // it. A read back of 0, or of the old value, means the kind does not take that code.
        std::vector<std::pair<int32_t, std::pair<double, double>>> writes;  // code, (written, read back)
    };
    const double g = Id(ground), b = Id(box);
    // Lengths are written in metres and read in pixels: at scale 0.1 a written 3 reads back as 30,
    // and the rope's 5 as 50. Limits are in degrees but the joint angle is in radians and of
    // opposite sign, so a weld made at 30 reads about -0.524. A flag of 0.4 counts as off. The
    // pulley's lengths are the 50 pixels from y = 0 down to the bodies, and writing 7 leaves them
    // at 50.
    const Case cases[] = {
        {"distance", [&] { return CallReal("physics_joint_distance_create", {g, b, 100, 50, 200, 50, 0}); },
         {{kJointLength1, 100}, {kJointDampingRatio, 0}, {kJointFrequency, 0}},
         {{kJointLength1, {3, 30}}, {kJointFrequency, {2, 2}}, {kJointDampingRatio, {0.5, 0.5}},
          {kJointLowerAngle, {10, 0}}}},
        {"rope", [&] { return CallReal("physics_joint_rope_create", {g, b, 100, 50, 200, 50, 150, 0}); },
         {{kJointMaxLength, 150}},
         {{kJointMaxLength, {5, 50}}, {kJointLength1, {3, 0}}}},
        {"revolute",
         [&] { return CallReal("physics_joint_revolute_create", {g, b, 100, 50, -45, 90, 1, 10, 2, 1, 0}); },
         {{kJointLowerAngle, -45}, {kJointUpperAngle, 90}, {kJointLimitOn, 1}, {kJointMotorSpeed, 2},
          {kJointMaxMotorTorque, 10}, {kJointAngle, 0}},
         {{kJointLowerAngle, {-30, -30}}, {kJointUpperAngle, {60, 60}}, {kJointLimitOn, {0.4, 0}},
          {kJointMotorSpeed, {-1, -1}}, {kJointMaxMotorTorque, {4, 4}}, {kJointMaxMotorForce, {9, 0}}}},
        {"prismatic",
         [&] { return CallReal("physics_joint_prismatic_create", {g, b, 150, 50, 1, 0, -10, 20, 1, 5, 3, 1, 0}); },
         {{kJointMotorSpeed, 3}, {kJointMaxMotorForce, 5}, {kJointTranslation, 0}},
         {{kJointMaxMotorForce, {8, 8}}, {kJointMotorSpeed, {0.5, 0.5}}, {kJointLowerAngle, {10, 0}}}},
        {"pulley",
         [&] { return CallReal("physics_joint_pulley_create", {g, b, 100, 0, 200, 0, 0, 0, 0, 0, 1, 0}); },
         {{kJointLength1, 50}, {kJointLength2, 50}},
         {{kJointLength1, {7, 50}}}},
        {"wheel",
         [&] { return CallReal("physics_joint_wheel_create", {g, b, 200, 50, 0, 1, 1, 7, 2, 4, 0.5, 0}); },
         {{kJointMotorSpeed, 2}, {kJointMaxMotorTorque, 7}, {kJointFrequency, 4}, {kJointDampingRatio, 0.5},
          {kJointTranslation, 0}},
         {{kJointFrequency, {3, 3}}, {kJointMaxMotorTorque, {1, 1}}, {kJointMaxMotorForce, {1, 0}}}},
        {"weld", [&] { return CallReal("physics_joint_weld_create", {g, b, 150, 50, 30, 2, 0.25, 0}); },
         {{kJointAngle, -30 * 3.1415927410125732 / 180}, {kJointFrequency, 2}, {kJointDampingRatio, 0.25}},
         {{kJointDampingRatio, {1, 1}}, {kJointMotorSpeed, {5, 0}}}},
        {"friction", [&] { return CallReal("physics_joint_friction_create", {g, b, 150, 50, 3, 4, 0}); },
         {{kJointMaxForce, 3}, {kJointMaxTorque, 4}},
         {{kJointMaxForce, {6, 6}}, {kJointMaxTorque, {0, 0}}, {kJointLength1, {2, 0}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearErrors();
        const double joint = c.make();
        ASSERT_GT(joint, 0) << LastError();
        // Sweeps the whole range instead of the listed codes alone, so a kind that starts to
        // answer a code of another kind is caught as well.
        for (int32_t code = kJointMotorSpeed; code <= 26; ++code) {
            auto expected = c.reads.find(code);
            EXPECT_NEAR(Value(joint, code), expected == c.reads.end() ? 0.0 : expected->second, 1e-3)
                << "code " << code;
        }
        for (const auto& [code, values] : c.writes) {
            CallReal("physics_joint_set_value", {joint, double(code), values.first});
            EXPECT_NEAR(Value(joint, code), values.second, 1e-3) << "code " << code << " after writing";
        }
        // Reading or writing a code the kind does not have must be silent as well as without
        // effect.
        EXPECT_EQ(LastError(), "");
        CallReal("physics_joint_delete", {joint});
        EXPECT_EQ(PhysicsJoint_Find(static_cast<int32_t>(joint)), nullptr);
    }
}

TEST_F(JointsTest, AnchorsReadBackInPixelsAndIdsRiseFromOne) {
    // -1 and -2 stand for the two instances passed after the arguments, here the ground and the
    // box, as self and other would in a script.
    const double first = CallReal("physics_joint_revolute_create", {-1, -2, 100, 50, 0, 0, 0, 0, 0, 0, 0}, ground, box);
    EXPECT_GE(first, 1);
    EXPECT_FLOAT_EQ(Value(first, kJointAnchor1X), 100.0f);
    EXPECT_FLOAT_EQ(Value(first, kJointAnchor1Y), 50.0f);
    const b2Vec2 anchor = PhysicsJoint_Find(static_cast<int32_t>(first))->joint->GetAnchorA();
    EXPECT_FLOAT_EQ(anchor.x, 10.0f) << "metres at scale 0.1";
    EXPECT_FLOAT_EQ(anchor.y, 5.0f);
    // The last argument lets the two joined bodies collide with each other, which the check on
    // GetCollideConnected confirms reached the library.
    const double second = CallReal("physics_joint_distance_create", {Id(box), Id(other), 200, 50, 100, 150, 1});
    EXPECT_EQ(second, first + 1);
    EXPECT_TRUE(PhysicsJoint_Find(static_cast<int32_t>(second))->joint->GetCollideConnected());
    // Without a room, object 0 has no instance to name.
    const double third = CallReal("physics_joint_weld_create", {0, Id(other), 100, 100, 0, 0, 0, 0.5});
    EXPECT_EQ(third, -1.0);
    EXPECT_NE(LastError().find("Unable to find instance: 0"), std::string::npos) << LastError();
}

// A joint of a room kept while another room runs reads in the running room's units: pixels by its world's
// scale and reaction forces by its world's step; motor torques keep the joint's own step. A room without a
// world reads in the joint's own units.
TEST_F(JointsTest, ValuesReadInTheUnitsOfTheRoomBeingRun) {
    g_jointWorld->SetGravity(0.0f, 10.0f);
    // The motor is on, with a maximum torque of 10 and speed 2, so that the joint has a motor
    // torque to read.
    const double joint =
        CallReal("physics_joint_revolute_create", {Id(ground), Id(box), 100, 50, 0, 0, 0, 10, 2, 1, 0});
    ASSERT_GE(joint, 1);
    // Reaction forces and torques come from the impulses of the last step, so before the first one
    // they would all read 0.
    Step(5);
    const int32_t codes[] = {kJointAnchor2X, kJointAnchor2Y, kJointReactionForceX, kJointReactionForceY,
                             kJointMotorTorque};
    std::map<int32_t, double> own;
    for (int32_t code : codes) own[code] = Value(joint, code);
    // A value of 0 would pass below under any ratio, so the test insists on real forces first.
    ASSERT_NE(own[kJointReactionForceY], 0.0);
    ASSERT_NE(own[kJointMotorTorque], 0.0);
    CPhysicsWorld* const home = g_jointWorld;
    g_jointWorld = World(0.05f, 30);  // half the scale, half the update speed
    // The two doublings have different causes. An anchor at 10 metres reads 100 pixels at scale
    // 0.1 and 200 at 0.05, while forces follow the step, which is twice as long at 30 updates a
    // second as at 60. The motor torque stays as it was.
    const std::map<int32_t, double> ratio = {{kJointAnchor2X, 2.0}, {kJointAnchor2Y, 2.0},
                                             {kJointReactionForceX, 2.0}, {kJointReactionForceY, 2.0},
                                             {kJointMotorTorque, 1.0}};
    for (int32_t code : codes) {
        SCOPED_TRACE(code);
        // The tolerance grows with the value, since the forces can be far larger than the anchors
        // and lose float digits in proportion.
        EXPECT_NEAR(Value(joint, code), own[code] * ratio.at(code), 1e-4 * (1.0 + std::fabs(own[code])));
    }
    g_jointWorld = nullptr;
    // With no current world there is no other room's scale or step to use, so each value must be
    // the one read at first.
    for (int32_t code : codes) EXPECT_FLOAT_EQ(Value(joint, code), own[code]) << code;
    g_jointWorld = home;
}

TEST_F(JointsTest, SpringsKeepTheirFrequencyAndTheLibraryGetsTheStiffness) {
    const double joint = CallReal("physics_joint_distance_create", {Id(ground), Id(box), 100, 50, 200, 50, 0});
    CallReal("physics_joint_set_value", {joint, kJointFrequency, 2});
    CallReal("physics_joint_set_value", {joint, kJointDampingRatio, 0.5});
    auto* library = static_cast<b2DistanceJoint*>(PhysicsJoint_Find(static_cast<int32_t>(joint))->joint);
    // With one body static, Box2D's formula takes the mass of the other alone: 2 x 2 metres at
    // density 1, so 4.
    const float mass = box->physicsObject->body->GetMass();  // the ground is static
    const float omega = 2.0f * b2_pi * 2.0f;
    // With the frequency 2, omega is 2 x pi x 2, about 12.57. The stiffness is then 4 x 157.9,
    // about 632, and the damping 2 x 4 x 0.5 x 12.57, about 50.3.
    EXPECT_FLOAT_EQ(library->GetStiffness(), mass * omega * omega);
    EXPECT_FLOAT_EQ(library->GetDamping(), 2.0f * mass * 0.5f * omega);
    EXPECT_LT(library->GetMinLength(), library->GetLength()) << "a spring is free to stretch";
    EXPECT_GT(library->GetMaxLength(), library->GetLength());
    // Frequency 0 means no spring, so the range the length may move in has to close again.
    // Otherwise the bodies would drift freely between the two limits. The rod goes back to 100
    // pixels, which is 10 metres.
    CallReal("physics_joint_set_value", {joint, kJointFrequency, 0});
    EXPECT_EQ(library->GetMinLength(), library->GetMaxLength()) << "without a spring the length is held";
    EXPECT_FLOAT_EQ(library->GetMinLength(), 10.0f);
}

// Joints hold their bodies while the world steps: a rod keeps its length, a rope stops a fall at its
// length, a pin keeps its radius, and a gear turns one wheel with another.
TEST_F(JointsTest, JointsHoldTheirBodiesAsTheWorldSteps) {
    // Measured between the instances and not the bodies, in pixels, so it also shows that each
    // update carries the bodies' places back to the instances.
    auto distance = [](const CInstance* a, const CInstance* b) {
        return std::hypot(a->i_x - b->i_x, a->i_y - b->i_y);
    };
    const double g = Id(ground), b = Id(box), o = Id(other);
    CallReal("physics_joint_distance_create", {g, b, 100, 50, 200, 50, 0});
    // The body starts 100 pixels under the ground and the rope is 140 long, so it falls 40 pixels
    // freely before the rope holds it.
    CallReal("physics_joint_rope_create", {g, o, 100, 50, 100, 150, 140, 0});
    Step(120);
    EXPECT_NEAR(distance(ground, box), 100.0, 1.0) << "the rod swung the box down, keeping its length";
    EXPECT_GT(box->i_y, 60.0f);
    EXPECT_NEAR(distance(ground, other), 140.0, 2.0) << "the rope caught the fall at its length";

    // Two wheels pinned to the ground, the second geared to the first at ratio 2.
    CInstance* wheel1 = Body(300.0f, 50.0f, 1.0f);
    CInstance* wheel2 = Body(400.0f, 50.0f, 1.0f);
    CInstance* pin = Body(350.0f, 20.0f, 0.0f);
    // The pin is given first and the wheel second, since the gear drives the second body of each
    // joint and that body must be dynamic.
    const double r1 = CallReal("physics_joint_revolute_create", {Id(pin), Id(wheel1), 300, 50, 0, 0, 0, 0, 0, 0, 0});
    const double r2 = CallReal("physics_joint_revolute_create", {Id(pin), Id(wheel2), 400, 50, 0, 0, 0, 0, 0, 0, 0});
    const double gear = CallReal("physics_joint_gear_create", {Id(wheel1), Id(wheel2), r1, r2, 2});
    ASSERT_GT(gear, 0) << LastError();
    wheel1->physicsObject->SetAngularVelocity(90.0f);
    Step(30);
    const float a1 = wheel1->physicsObject->body->GetAngle(), a2 = wheel2->physicsObject->body->GetAngle();
    EXPECT_GT(std::fabs(a1), 0.1f);
    // Both wheels start at angle 0, so the sum the gear holds is 0: when the first has turned 0.4,
    // the second has turned -0.2.
    EXPECT_NEAR(a1 + 2.0f * a2, 0.0f, 0.01f) << "the gear keeps angle 1 + ratio x angle 2";
    EXPECT_NEAR(wheel1->i_x, 300.0f, 0.5f) << "the pin holds the wheel";
    // The pin is static and does not turn, so the angle between the two bodies is the wheel's own
    // angle, in radians on both sides.
    EXPECT_NEAR(Value(r1, kJointAngle), a1, 1e-4);
}

// No script can make the library assert: each of these is refused with a script error, makes nothing and
// leaves the world stepping.
TEST_F(JointsTest, InputsTheLibraryWouldAssertOnAreRefusedWithAScriptError) {
    const double g = Id(ground), b = Id(box), o = Id(other);
    // These three joints are valid and are what the cases below aim at. The limits -10 and 10
    // matter: writing an upper limit of -20 or a lower one of 20 would cross them.
    const double revolute = CallReal("physics_joint_revolute_create", {g, b, 100, 50, -10, 10, 1, 1, 0, 0, 0});
    const double friction = CallReal("physics_joint_friction_create", {g, b, 100, 50, 1, 1, 0});
    const double weld = CallReal("physics_joint_weld_create", {g, o, 100, 100, 0, 0, 0, 0});
    ASSERT_GT(friction, 0);
    struct Case {
        const char* name;
        const char* builtin;
        std::vector<double> args;
        const char* error;
    };
    // Box2D can gear only revolute and prismatic joints, so friction and weld are refused. In the
    // static case the extra revolute joint names the ground second, which makes the ground the
    // driven body. That joint is made while the table is being built, before any count is taken.
    const Case cases[] = {
        {"a body to itself", "physics_joint_distance_create", {b, b, 0, 0, 10, 10, 0}, "to itself"},
        {"an instance not there", "physics_joint_rope_create", {g, 999999, 0, 0, 1, 1, 5, 0},
         "Unable to find instance: 999999"},
        {"NaN anchor", "physics_joint_distance_create", {g, b, kJointNaN, 0, 10, 10, 0}, "finite"},
        {"translation limits crossed", "physics_joint_prismatic_create", {g, b, 0, 0, 1, 0, 5, -5, 1, 0, 0, 0, 0},
         "lower limit"},
        {"zero axis", "physics_joint_prismatic_create", {g, b, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0}, "axis"},
        {"zero wheel axis", "physics_joint_wheel_create", {g, b, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0}, "axis"},
        {"pulley ratio 0", "physics_joint_pulley_create", {g, b, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}, "ratio"},
        {"negative pulley ratio", "physics_joint_pulley_create", {g, b, 0, 0, 1, 0, 0, 0, 0, 0, -2, 0}, "ratio"},
        {"infinite friction torque", "physics_joint_friction_create", {g, b, 0, 0, 1, HUGE_VAL, 0}, "finite"},
        {"infinite rope", "physics_joint_rope_create", {g, b, 0, 0, 1, 1, HUGE_VAL, 0}, "finite"},
        {"gear on a friction joint", "physics_joint_gear_create", {b, o, revolute, friction, 1}, ""},
        {"gear on a weld joint", "physics_joint_gear_create", {b, o, revolute, weld, 1}, ""},
        {"gear on a missing joint", "physics_joint_gear_create", {b, o, revolute, 9999, 1}, "A joint does not exist"},
        {"gear on one joint twice", "physics_joint_gear_create", {b, o, revolute, revolute, 1}, "two different"},
        {"gear whose driven body is static", "physics_joint_gear_create",
         {b, o, revolute, CallReal("physics_joint_revolute_create", {b, g, 0, 0, 0, 0, 0, 0, 0, 0, 0}), 1}, "dynamic"},
        {"upper limit under the lower", "physics_joint_set_value", {revolute, kJointUpperAngle, -20}, "lower limit"},
        {"lower limit over the upper", "physics_joint_set_value", {revolute, kJointLowerAngle, 20}, "lower limit"},
        {"negative maximum force", "physics_joint_set_value", {friction, kJointMaxForce, -1}, "maximum force"},
        {"NaN maximum torque", "physics_joint_set_value", {friction, kJointMaxTorque, kJointNaN}, "finite"},
        {"motor on a missing joint", "physics_joint_enable_motor", {9999, 1}, "A joint does not exist"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken anew for each case, so the joints made for the tests themselves do not count as
        // ones a refused call left behind.
        const int32_t before = PhysicsJoint_Count();
        ClearErrors();
        const double made = CallReal(c.builtin, c.args);
        // Only the creating functions answer an id, so the -1 and the unchanged count are asked of
        // them alone. For the others the error is checked here and the untouched values after the
        // loop.
        if (std::string(c.builtin).find("_create") != std::string::npos) {
            EXPECT_EQ(made, -1.0);
            EXPECT_EQ(PhysicsJoint_Count(), before);
        }
        EXPECT_NE(LastError().find(c.error), std::string::npos) << LastError();
        EXPECT_FALSE(g_Script.errors.errorsFinal);
    }
    // The refused writes asked for 20 and -20. Both limits must still be those the joint was made
    // with.
    EXPECT_NEAR(Value(revolute, kJointLowerAngle), -10, 1e-4) << "refused writes change nothing";
    EXPECT_NEAR(Value(revolute, kJointUpperAngle), 10, 1e-4);
    EXPECT_FLOAT_EQ(Value(friction, kJointMaxForce), 1.0f);
    Step(10);
    EXPECT_TRUE(std::isfinite(box->i_y));
}

// The library's revolute definition holds crossed limits (only its limit setter refuses them): the joint is
// made with them, and the world steps on.
TEST_F(JointsTest, ARevoluteJointIsMadeWithCrossedLimits) {
    ClearErrors();
    const double joint =
        CallReal("physics_joint_revolute_create", {Id(ground), Id(box), 100, 50, 30, 10, 1, 0, 0, 0, 0});
    ASSERT_GT(joint, 0) << LastError();
    EXPECT_FALSE(g_Script.errors.errorOccurred) << LastError();
    EXPECT_NEAR(Value(joint, kJointLowerAngle), 30, 1e-4);
    EXPECT_NEAR(Value(joint, kJointUpperAngle), 10, 1e-4);
    EXPECT_EQ(Value(joint, kJointLimitOn), 1);
    Step(30);
    EXPECT_TRUE(std::isfinite(box->i_x) && std::isfinite(box->i_y));
    // Written through the setter, the limits must come in order again.
    CallReal("physics_joint_set_value", {joint, kJointLowerAngle, 5});
    // 5 is accepted because it lies under the upper limit of 10, so this one write puts the
    // crossed pair back in order.
    EXPECT_NEAR(Value(joint, kJointLowerAngle), 5, 1e-4);
}

TEST_F(JointsTest, WithoutBodiesOrAWorldTheScriptGetsTheMatchingError) {
    // An instance with no fixture bound to it has no physics object, which is what the joint
    // functions have to notice before they use a body.
    CInstance* bare = Instance(0.0f, 0.0f);
    struct Case {
        const char* builtin;
        std::vector<double> args;
        const char* error;
    };
    const double g = Id(ground), n = Id(bare);
    const Case withWorld[] = {
        {"physics_joint_distance_create", {g, n, 0, 0, 0, 0, 0},
         "physics_joint_distance_create: An instance does not have an associated physics representation"},
        {"physics_joint_rope_create", {n, g, 0, 0, 0, 0, 1, 0},
         "physics_rope_distance_create: An instance does not have an associated physics representation"},
        {"physics_joint_pulley_create", {g, n, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0},
         "physics_joint_pulley_create: An instance does not have an associated physics representation"},
        {"physics_joint_weld_create", {g, n, 0, 0, 0, 0, 0, 0}, "does not have an associated physics representation"},
    };
    for (const Case& c : withWorld) {
        SCOPED_TRACE(c.builtin);
        ClearErrors();
        EXPECT_EQ(CallReal(c.builtin, c.args), -1.0);
        EXPECT_NE(LastError().find(c.error), std::string::npos) << LastError();
    }
    const double joint = CallReal("physics_joint_distance_create", {g, Id(box), 100, 50, 200, 50, 0});
    g_jointWorld = nullptr;
    // The first entry still names the instance without a body, and yet the missing world must be
    // what is reported, so the world is checked before the instances.
    for (const Case& c : {Case{"physics_joint_distance_create", {g, n, 0, 0, 0, 0, 0}, ""},
                          Case{"physics_joint_friction_create", {g, Id(box), 0, 0, 1, 1, 0}, ""},
                          Case{"physics_joint_delete", {joint}, ""}}) {
        SCOPED_TRACE(c.builtin);
        ClearErrors();
        CallReal(c.builtin, c.args);
        EXPECT_NE(LastError().find("The current room does not have a physics world representation"), std::string::npos);
    }
    // The refused deletion left the joint alone: without a current world there is nothing to
    // delete it from, although its id is still valid.
    EXPECT_NE(PhysicsJoint_Find(static_cast<int32_t>(joint)), nullptr);
}

// Joints go with the body they hold, with the world they live in, and before the joints they gear; a joint
// of another room's world is out of the current world's reach.
TEST_F(JointsTest, JointsGoWithTheirBodiesWorldsAndGears) {
    const double g = Id(ground), b = Id(box), o = Id(other);
    const double r1 = CallReal("physics_joint_revolute_create", {g, b, 200, 50, 0, 0, 0, 0, 0, 0, 0});
    // Both joints hold the ground first and the moving body second, so that the gear below can
    // stand on them.
    const double p1 = CallReal("physics_joint_prismatic_create", {g, o, 100, 150, 0, 1, 0, 0, 0, 0, 0, 0, 0});
    const double gear = CallReal("physics_joint_gear_create", {b, o, r1, p1, 1});
    ASSERT_GT(gear, 0) << LastError();
    CallReal("physics_joint_delete", {r1});
    EXPECT_EQ(PhysicsJoint_Find(static_cast<int32_t>(r1)), nullptr);
    EXPECT_EQ(PhysicsJoint_Find(static_cast<int32_t>(gear)), nullptr) << "the gear went first";
    // Of the three joints only the prismatic one is left: the revolute one was deleted and the
    // gear could not stay on it, as it keeps a pointer to both.
    EXPECT_EQ(g_jointWorld->Library()->GetJointCount(), 1);
    Step(5);

    // Removing the ground's body takes the prismatic joint (and a new gear on it) along.
    const double r2 = CallReal("physics_joint_revolute_create", {g, b, 200, 50, 0, 0, 0, 0, 0, 0, 0});
    const double gear2 = CallReal("physics_joint_gear_create", {b, o, r2, p1, 1});
    ASSERT_GT(gear2, 0);
    // The ground holds the prismatic joint and the new revolute one, so both go with its body, and
    // the gear has to go before either of them.
    g_jointWorld->DestroyBody(ground->physicsObject);
    ground->physicsObject = nullptr;
    for (double id : {p1, r2, gear2}) EXPECT_EQ(PhysicsJoint_Find(static_cast<int32_t>(id)), nullptr) << id;
    EXPECT_EQ(g_jointWorld->Library()->GetJointCount(), 0);
    Step(5);

    // A joint of a world that is not current: the current world cannot delete it; its own world's end does.
    const double kept = CallReal("physics_joint_weld_create", {b, o, 150, 100, 0, 0, 0, 0});
    CPhysicsWorld* first = g_jointWorld;
    // From here the script functions see a second, empty world, while the weld stays in the first
    // one.
    g_jointWorld = World(0.1f, 60);
    CallReal("physics_joint_delete", {kept});
    ASSERT_NE(PhysicsJoint_Find(static_cast<int32_t>(kept)), nullptr);
    // The joint remembers the world it was made in, which is how a deletion asked of another world
    // can be told apart and turned down.
    EXPECT_EQ(PhysicsJoint_Find(static_cast<int32_t>(kept))->world, first);
    const int32_t before = PhysicsJoint_Count();
    delete box->physicsObject;  // the world's end below must not reach a body already gone
    box->physicsObject = nullptr;
    EXPECT_EQ(PhysicsJoint_Find(static_cast<int32_t>(kept)), nullptr) << "the weld went with the box";
    // One joint fewer, no more: deleting the physics object took the weld out of its own world
    // although a different one is current.
    EXPECT_EQ(PhysicsJoint_Count(), before - 1);
}

}  // namespace

// The overlap test of an instance's fixtures placed elsewhere, and chains: their point room growing by half,
// both sides of every segment colliding, and the segments of one chain counting as one fixture.
#include <box2d/box2d.h>

#include <string>
#include <vector>

#include "physics_test_base.h"
#include "support/builtin_family.h"

namespace {

using cltest::CallReal;

using cltest::PhysicsTest;

CPhysicsWorld* g_chainWorld = nullptr;
int32_t g_events = 0;
int32_t g_points = 0;

class OverlapChainTest : public PhysicsTest {
protected:
    void SetUp() override {
        PhysicsTest::SetUp();
        cltest::RegisterBuiltinFamily(BuiltinFamily::kPhysics);
        g_chainWorld = World(0.1f, 60);
        g_events = g_points = 0;
        g_PhysicsListener.currentWorld = [] { return g_chainWorld; };
        // Objects 1 and 2 collide.
        g_PhysicsListener.pairCount = [] { return int32_t{1}; };
        g_PhysicsListener.pairAt = [](int32_t, int32_t* a, int32_t* b) { *a = 1, *b = 2; };
        g_PhysicsListener.collision = [](CInstance* a, CInstance*) {
            ++g_events;
            g_points = g_chainWorld->GetCollisionPointCount(a);
        };
    }
    void TearDown() override {
        g_chainWorld = nullptr;
        PhysicsTest::TearDown();
    }
    // A chain through the points (metres) bound to a static instance of object 1 at the origin.
    CInstance* Chain(std::vector<PhysicsPoint> points, bool closed = false) {
        CPhysicsFixture* fixture = PhysicsFixture_Create();
        fixture->SetChainShape(closed);
        for (const PhysicsPoint& p : points) fixture->AddPoint(p.x, p.y);
        CInstance* instance = Instance(0.0f, 0.0f, 1);
        EXPECT_EQ(g_chainWorld->BindFixture(*fixture, instance, 0.0f, 0.0f), 0);
        return instance;
    }
};

TEST_F(OverlapChainTest, TheOverlapTestPlacesTheCallersFixturesAndTurnsThem) {
    // Two 20-pixel boxes, the target's centre at (30, 0) pixels.
    CInstance* self = Instance(0.0f, 0.0f, 1);
    CInstance* target = Instance(30.0f, 0.0f, 2);
    ASSERT_EQ(g_chainWorld->BindFixture(*Box(1.0f, 1.0f, 1.0f), self, 0.0f, 0.0f), 0);
    ASSERT_EQ(g_chainWorld->BindFixture(*Box(1.0f, 1.0f, 0.0f), target, 0.0f, 0.0f), 0);
    struct Case {
        double x, angle, target;
        double expected;
    };
    const double t = target->i_id;
    const Case cases[] = {
        {15, 0, t, 1},   // spans 5..25 over 20..40
        {5, 0, t, 0},    // spans -5..15
        {9, 0, t, 0},    // spans -1..19
        {9, 45, t, 1},   // its corner reaches 23
        {0, 0, -1, 1},   // itself where it is
        {100, 0, -1, 0}, // its copy placed far off misses its body, which stays where it is
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "x " << c.x << " angle " << c.angle << " target " << c.target);
        ClearErrors();
        EXPECT_EQ(CallReal("physics_test_overlap", {c.x, 0, c.angle, c.target}, self), c.expected);
        EXPECT_EQ(LastError(), "");
    }
    EXPECT_EQ(self->physicsObject->body->GetPosition(), b2Vec2(0.0f, 0.0f)) << "the test moves nothing";

    ClearErrors();
    EXPECT_EQ(CallReal("physics_test_overlap", {15, 0, 0, 999999}, self), 0.0);
    EXPECT_NE(LastError().find("physics_test_overlap:   is not valid."), std::string::npos) << LastError();
    ClearErrors();
    EXPECT_EQ(CallReal("physics_test_overlap", {15, 0, 0, t}, Instance(0.0f, 0.0f)), 0.0);
    EXPECT_NE(LastError().find("The instance does not have an associated physics representation"), std::string::npos);
    ClearErrors();
    EXPECT_EQ(CallReal("physics_test_overlap", {15, 0, 0, static_cast<double>(Instance(30.0f, 0.0f)->i_id)}, self), 0.0)
        << "a target without a body overlaps nothing";
    EXPECT_EQ(LastError(), "");
}

TEST_F(OverlapChainTest, AChainsPointRoomGrowsByHalfWhenFull) {
    CPhysicsFixture* fixture = PhysicsFixture_Create();
    fixture->SetChainShape(false);
    std::vector<int32_t> capacities{fixture->pointCapacity};
    for (int i = 0; i < 30; ++i) {
        EXPECT_TRUE(fixture->AddPoint(static_cast<float>(i), 0.0f));
        if (fixture->pointCapacity != capacities.back()) capacities.push_back(fixture->pointCapacity);
    }
    EXPECT_EQ(capacities, (std::vector<int32_t>{8, 12, 18, 27, 40}));
    EXPECT_EQ(fixture->points.size(), 30u);
    fixture->SetPolygonShape();
    EXPECT_EQ(fixture->pointCapacity, 8);
    EXPECT_TRUE(fixture->points.empty());
}

TEST_F(OverlapChainTest, BothSidesOfAChainStopABox) {
    // The same fall from above and, with gravity turned round, from below.
    for (float gravity : {10.0f, -10.0f}) {
        SCOPED_TRACE(gravity);
        g_chainWorld = World(1.0f, 60);
        g_chainWorld->SetGravity(0.0f, gravity);
        Chain({{-5, 0}, {0, 0}, {5, 0}});
        CInstance* box = Instance(0.5f, gravity > 0 ? -3.0f : 3.0f, 2);
        ASSERT_EQ(g_chainWorld->BindFixture(*Box(1.0f, 1.0f, 1.0f), box, 0.0f, 0.0f), 0);
        for (int i = 0; i < 90; ++i) g_chainWorld->Update(60, false);
        EXPECT_NEAR(box->i_y, gravity > 0 ? -1.0f : 1.0f, 0.05f);
    }
}

TEST_F(OverlapChainTest, TheSegmentsOfOneChainCountAsOneFixture) {
    g_chainWorld = World(1.0f, 60);
    CInstance* ground = Chain({{-5, 0}, {0, 0}, {5, 0}, {5, 5}}, true);
    CInstance* box = Instance(0.0f, -1.5f, 2);  // across the middle vertex
    ASSERT_EQ(g_chainWorld->BindFixture(*Box(1.0f, 1.0f, 1.0f), box, 0.0f, 0.0f), 0);
    for (int i = 0; i < 60; ++i) g_chainWorld->Update(60, false);
    ASSERT_NEAR(box->i_y, -1.0f, 0.05f);
    box->physicsObject->body->SetAwake(true);  // a resting box falls asleep, and sleeping contacts go unsolved
    g_events = 0;
    g_chainWorld->Update(60, false);
    EXPECT_EQ(g_events, 1) << "one event pair for the box on two segments";
    EXPECT_GE(g_points, 2);

    // Materials reach every segment, and removing the chain takes them all.
    ASSERT_TRUE(ground->physicsObject->SetFixtureFriction(0, 0.75f));
    int32_t segments = 0;
    for (const b2Fixture* f = ground->physicsObject->body->GetFixtureList(); f; f = f->GetNext(), ++segments) {
        EXPECT_FLOAT_EQ(f->GetFriction(), 0.75f);
        EXPECT_EQ(f->GetType(), b2Shape::e_edge);
    }
    EXPECT_EQ(segments, 4) << "a closed chain of four points";
    EXPECT_TRUE(ground->physicsObject->RemoveFixture(0));
    EXPECT_EQ(ground->physicsObject->body->GetFixtureList(), nullptr);
    g_events = 0;
    for (int i = 0; i < 30; ++i) g_chainWorld->Update(60, false);
    EXPECT_EQ(g_events, 0);
    EXPECT_GT(box->i_y, 0.0f) << "nothing holds the box any more";
}

}  // namespace

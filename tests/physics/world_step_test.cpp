// The world's step against bare Box2D: the classic falling box, and rooms whose update speed differs
// from the room speed following a bare world stepped the same way, frame by frame.
#include <box2d/box2d.h>

#include <cmath>

#include "physics_test_base.h"

namespace {

using cltest::PhysicsTest;

// The bare world and the room mirror each other in y, so the box should settle at 1.01 in one and
// at -1.01 in the other. The drop of 3 metres at 10 m/s² takes about 0.77 s, which leaves the rest
// of the 60 steps for it to settle.
TEST_F(PhysicsTest, TheClassicFallingBoxRestsOnItsGround) {
    // Bare library, the reference itself: y up, 60 steps of 1/60 s with 6 and 2 iterations.
    b2World bare(b2Vec2(0.0f, -10.0f));
    b2BodyDef groundDef;
    groundDef.position.Set(0.0f, -10.0f);
    b2PolygonShape groundBox;
    groundBox.SetAsBox(50.0f, 10.0f);
    bare.CreateBody(&groundDef)->CreateFixture(&groundBox, 0.0f);
    b2BodyDef boxDef;
    boxDef.type = b2_dynamicBody;
    boxDef.position.Set(0.0f, 4.0f);
    b2PolygonShape box;
    box.SetAsBox(1.0f, 1.0f);
    b2FixtureDef boxFixture;
    boxFixture.shape = &box;
    boxFixture.density = 1.0f;
    boxFixture.friction = 0.3f;
    b2Body* bareBox = bare.CreateBody(&boxDef);
    bareBox->CreateFixture(&boxFixture);
    for (int i = 0; i < 60; ++i) bare.Step(1.0f / 60.0f, 6, 2);
    // The ground's top face is at -10 + 10 = 0 and the box's half height is 1, so its centre rests
    // near 1. The extra hundredth allows for the thin skin Box2D keeps around polygons.
    EXPECT_NEAR(bareBox->GetPosition().y, 1.01f, 0.01f);

    // The same scene as a room (y down, one metre a pixel): the ground's and the box's objects collide.
    g_PhysicsListener.pairCount = [] { return int32_t{1}; };
    // The 1 and 2 match the last arguments given to Instance below for the ground and the box.
    g_PhysicsListener.pairAt = [](int32_t, int32_t* a, int32_t* b) { *a = 1, *b = 2; };
    CPhysicsWorld* world = World(1.0f, 60);
    world->iterations = 6;
    CInstance* ground = Instance(0.0f, 10.0f, 1);
    CInstance* falling = Instance(0.0f, -4.0f, 2);
    ASSERT_EQ(world->BindFixture(*Box(50.0f, 10.0f, 0.0f), ground, 0.0f, 0.0f), 0);
    ASSERT_EQ(world->BindFixture(*Box(1.0f, 1.0f, 1.0f, 0.3f), falling, 0.0f, 0.0f), 0);
    // Room speed equals update speed, so each call runs one step of 1/60 s, as the bare loop did.
    for (int i = 0; i < 60; ++i) world->Update(60, false);
    EXPECT_NEAR(falling->i_y, -1.01f, 0.01f);
    EXPECT_NEAR(falling->i_x, 0.0f, 0.001f);
    EXPECT_NEAR(falling->physicsObject->body->GetPosition().y, -1.01f, 0.01f);
}

TEST_F(PhysicsTest, ARoomFollowsABareWorldSteppedTheSameWayFrameByFrame) {
    struct Case {
        int32_t updateSpeed, roomSpeed;
        std::vector<float> steps;  // the sub-steps of one frame
    };
    // The sub-steps add up to one frame's time. At 45 steps and 30 frames a second a frame holds
    // one and a half steps: 1/45 s, then half of that, together 1/30 s. At 30 steps and 60 frames,
    // the single step is shortened to the frame's 1/60 s.
    const Case cases[] = {
        {60, 30, {1.0f / 60.0f, 1.0f / 60.0f}},
        {30, 60, {1.0f / 60.0f}},
        {45, 30, {1.0f / 45.0f, static_cast<float>(0.5 * static_cast<double>(1.0f / 45.0f))}},
        {60, 60, {1.0f / 60.0f}},
    };
    const float scale = 0.1f;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.updateSpeed << " steps a second at " << c.roomSpeed << " frames");
        // A bare world with the same bodies: a tilted falling box and a spinning one over a static floor.
        b2World bare(b2Vec2(0.0f, 10.0f));
        auto addBody = [&](b2BodyType type, float x, float y, float angle, float hw, float hh, float density) {
            b2BodyDef def;
            def.type = type;
            def.position.Set(x, y);
            def.angle = angle;
            b2Body* body = bare.CreateBody(&def);
            b2PolygonShape shape;
            shape.SetAsBox(hw, hh);
            b2FixtureDef fixture;
            fixture.shape = &shape;
            fixture.density = density;
            body->CreateFixture(&fixture);
            return body;
        };
        // Floor, tilted box, then upright box: the room binds its bodies in this same order,
        // because creation order can change the order in which the solver works and so the last
        // bits of the results compared below.
        addBody(b2_staticBody, 20.0f, 30.0f, 0.0f, 20.0f, 1.0f, 0.0f);
        b2Body* bareA = addBody(b2_dynamicBody, 15.0f, 20.0f, 0.3f, 1.0f, 1.0f, 1.0f);
        b2Body* bareB = addBody(b2_dynamicBody, 17.5f, 25.0f, 0.0f, 0.5f, 2.0f, 2.0f);

        g_PhysicsListener.pairCount = [] { return int32_t{2}; };
        g_PhysicsListener.pairAt = [](int32_t i, int32_t* a, int32_t* b) { *a = 1, *b = i == 0 ? 2 : 1; };
        CPhysicsWorld* world = World(scale, c.updateSpeed);
        // Places are in pixels here, ten times the bare world's metres: (200, 300) is (20, 30).
        // Box still takes its half sizes in metres.
        CInstance* floor = Instance(200.0f, 300.0f, 1);
        CInstance* a = Instance(150.0f, 200.0f, 2);
        // Image angles are in degrees and turn the opposite way to body angles, so about -17.19
        // degrees gives the body 0.3 radians.
        a->i_imageangle = static_cast<float>(-0.3 * 180.0 / 3.1415927410125732);
        CInstance* b = Instance(175.0f, 250.0f, 2);
        world->BindFixture(*Box(20.0f, 1.0f, 0.0f), floor, 0.0f, 0.0f);
        world->BindFixture(*Box(1.0f, 1.0f, 1.0f), a, 0.0f, 0.0f);
        world->BindFixture(*Box(0.5f, 2.0f, 2.0f), b, 0.0f, 0.0f);
        // A wrong sign or unit in the angle conversion shows here, before it can appear as drift
        // in some later frame.
        ASSERT_NEAR(a->physicsObject->body->GetAngle(), bareA->GetAngle(), 1e-6f);

        for (int frame = 0; frame < 90; ++frame) {
            // The room's own iteration count is left at its default, so the exact comparisons
            // below also require that default to match 10 and 10.
            for (float t : c.steps) bare.Step(t, 10, 10);
            bare.ClearForces();
            world->Update(c.roomSpeed, false);
            // The reciprocal is rounded to float first and then multiplied, since dividing by the
            // scale could differ in the last bit and positions are compared exactly.
            const float r = static_cast<float>(1.0 / static_cast<double>(scale));
            ASSERT_EQ(a->i_x, bareA->GetPosition().x * r) << "frame " << frame;
            ASSERT_EQ(a->i_y, bareA->GetPosition().y * r) << "frame " << frame;
            ASSERT_EQ(b->i_x, bareB->GetPosition().x * r) << "frame " << frame;
            ASSERT_EQ(b->i_y, bareB->GetPosition().y * r) << "frame " << frame;
            ASSERT_FLOAT_EQ(b->i_imageangle, static_cast<float>(-static_cast<double>(bareB->GetAngle()) * 180.0 /
                                                                  3.1415927410125732));
        }
        // Two worlds that both stood still would also agree, so this proves there was motion to
        // compare.
        EXPECT_GT(b->i_y, 250.0f) << "the bodies fell";
    }
}

TEST_F(PhysicsTest, ASpeedOfZeroOrAPausedWorldHoldsTheBodies) {
    struct Case {
        const char* name;
        int32_t updateSpeed, roomSpeed;
        bool paused;
        bool copies;  // transforms are still written back
    };
    const Case cases[] = {
        {"room speed 0", 60, 0, false, false},
        {"update speed 0", 0, 60, false, true},
        {"paused", 60, 60, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CPhysicsWorld* world = World(1.0f, c.updateSpeed);
        world->paused = c.paused;
        CInstance* box = Instance(10.0f, 10.0f);
        world->BindFixture(*Box(1.0f, 1.0f, 1.0f), box, 0.0f, 0.0f);
        box->i_x = 99.0f;  // where a script put it
        world->Update(c.roomSpeed, false);
        // Gravity would have moved y in even one step, so an unchanged 10 shows that none ran.
        EXPECT_EQ(box->physicsObject->body->GetPosition().y, 10.0f) << "no step ran";
        // With update speed 0 the body's x of 10 overwrites the script's 99; the other two cases
        // leave 99 in place.
        EXPECT_EQ(box->i_x, c.copies ? 10.0f : 99.0f);
    }
}

TEST_F(PhysicsTest, AnOffsetTurnsWithTheBodyAndTheAngleKeepsItsSign) {
    CPhysicsWorld* world = World(0.5f, 60);
    world->SetGravity(0.0f, 0.0f);
    CInstance* instance = Instance(100.0f, 50.0f);
    world->BindFixture(*Box(1.0f, 1.0f, 1.0f), instance, 4.0f, 0.0f);
    b2Body* body = instance->physicsObject->body;
    // At half a metre a pixel, the instance's x of 100 is 50 metres and the offset of 4 pixels is
    // 2 metres, which puts the body at 48.
    EXPECT_FLOAT_EQ(body->GetPosition().x, 48.0f) << "the body origin lies the offset away from the instance";
    body->SetTransform(body->GetPosition(), 0.5f);
    world->Update(60, false);
    EXPECT_NEAR(instance->i_imageangle, -28.647890f, 1e-4f);
    // The body stays at 48 metres, or pixel 96, and the offset is turned by the body's angle
    // before being added: x becomes about 99.51 and y about 51.92.
    EXPECT_NEAR(instance->i_x, 96.0f + 4.0f * std::cos(0.5f), 1e-4f);
    EXPECT_NEAR(instance->i_y, 50.0f + 4.0f * std::sin(0.5f), 1e-4f);
}

}  // namespace

namespace {

TEST_F(PhysicsTest, ThePreviousPlaceIsWhereTheLastUpdateBegan) {
    CPhysicsWorld* world = World(1.0f, 60);
    CInstance* falling = Instance(0.0f, 0.0f);
    ASSERT_EQ(world->BindFixture(*Box(1.0f, 1.0f, 1.0f), falling, 0.0f, 0.0f), 0);
    CPhysicsObject* object = falling->physicsObject;
    world->Update(60, false);
    EXPECT_EQ(object->previousY, 0.0f);
    const float afterFirst = object->body->GetPosition().y;
    // Without movement in the first update, the next check could not tell a fresh record from the
    // old 0.
    ASSERT_GT(afterFirst, 0.0f);
    world->Update(60, false);
    EXPECT_EQ(object->previousY, afterFirst);

    // A script places the body between updates: the next update starts there.
    object->SetPosition(5.0f, -3.0f);
    world->Update(60, false);
    EXPECT_EQ(object->previousX, 5.0f);
    EXPECT_EQ(object->previousY, -3.0f);

    // A paused world records nothing; the first update after it starts where the body was left.
    const float before = object->previousY;
    world->paused = true;
    object->SetPosition(7.0f, 7.0f);
    world->Update(60, false);
    // Still the -3 recorded by the last running update, although the body now sits at 7.
    EXPECT_EQ(object->previousY, before);
    world->paused = false;
    world->Update(60, false);
    EXPECT_EQ(object->previousY, 7.0f);
}

}  // namespace

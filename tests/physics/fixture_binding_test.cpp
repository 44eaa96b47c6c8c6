// Binding fixtures: every shape or value the library would assert on is refused with a script error and
// leaves the world as it was; polygons are checked as they grow; materials reach the library fixture.
#include <box2d/box2d.h>

#include <cmath>
#include <functional>
#include <limits>

#include "physics_test_base.h"

namespace {

using cltest::PhysicsTest;

// A NaN compares false with every number, so a check written as "below 0" or "at or below 0" does
// not catch it. The cases that use it need a check that asks for a finite value.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Refusal is checked from several sides: the answer -1, no physics object on the instance, the
// reported text, and no body in the library. The cases share one world, so a body left behind by
// one would also fail the count in those after it.
TEST_F(PhysicsTest, InputsTheLibraryWouldAssertOnAreRefusedWithAScriptError) {
    struct Case {
        const char* name;
        // Runs on a fresh fixture that already has density 1, so a case can give a shape and then
        // overwrite a material value.
        std::function<void(CPhysicsFixture&)> shape;
        const char* error;  // a piece of the reported text
        // Compared with errorsFinal both ways: the cases that set it must raise the final flag,
        // and the others must leave it down.
        bool fatal = false;
    };
    // The points are captured by value because the callable is stored in the table and runs after
    // this call's argument is gone. The list is written directly, so the check made at binding is
    // tested whatever AddPoint would have answered.
    auto polygon = [](std::vector<PhysicsPoint> points) {
        return [points](CPhysicsFixture& f) {
            f.SetPolygonShape();
            f.points = points;  // as a failing AddPoint leaves them
        };
    };
    // Points go in through AddPoint once the chain shape is set, and its answers are not looked
    // at: what counts is that BindFixture refuses the finished list.
    auto chain = [](bool closed, std::vector<PhysicsPoint> points) {
        return [closed, points](CPhysicsFixture& f) {
            f.SetChainShape(closed);
            for (const PhysicsPoint& p : points) f.AddPoint(p.x, p.y);
        };
    };
    // Some cases turn on arithmetic. The points (0,0), (1,0), (2,0) enclose an area of 0. A radius
    // of 1e30 is finite, but its square, which the mass needs, is far beyond a float's limit of
    // about 3.4e38. A closed chain joins its last point to its first by itself, so repeating (0,0)
    // at the end makes an edge of length 0, just as the doubled (1,0) does in the open chain.
    const Case cases[] = {
        {"no shape", [](CPhysicsFixture&) {}, "No fixture shape data present for", true},
        {"polygon of two points", polygon({{0, 0}, {1, 0}}), "Too few vertices in polygon shape fixture for", true},
        {"polygon on a line", polygon({{0, 0}, {1, 0}, {2, 0}}), "has no area"},
        {"polygon of one point thrice", polygon({{1, 1}, {1, 1}, {1, 1}}), "points apart from each other"},
        {"polygon with NaN", polygon({{0, 0}, {1, 0}, {kNaN, 1}}), "not a finite number"},
        {"circle of infinite radius", [](CPhysicsFixture& f) { f.SetCircleShape(kInf); }, "needs a finite radius"},
        {"circle of NaN radius", [](CPhysicsFixture& f) { f.SetCircleShape(kNaN); }, "needs a finite radius"},
        {"circle too large to weigh", [](CPhysicsFixture& f) { f.SetCircleShape(1e30f); }, "too small for its"},
        {"box of no width", [](CPhysicsFixture& f) { f.SetBoxShape(0.0f, 1.0f); }, "width and height above 0"},
        {"inverted box", [](CPhysicsFixture& f) { f.SetBoxShape(-1.0f, 1.0f); }, "width and height above 0"},
        {"edge of one point", [](CPhysicsFixture& f) { f.SetEdgeShape(1, 1, 1, 1); }, "two distinct points"},
        {"edge to NaN", [](CPhysicsFixture& f) { f.SetEdgeShape(1, 1, kNaN, 1); }, "two distinct points"},
        {"open chain of one point", chain(false, {{0, 0}}), "needs more points"},
        {"closed chain of two points", chain(true, {{0, 0}, {1, 0}}), "needs more points"},
        {"chain with coincident points", chain(false, {{0, 0}, {1, 0}, {1, 0}, {2, 0}}), "needs more points"},
        {"loop closing on its start", chain(true, {{0, 0}, {1, 0}, {1, 1}, {0, 0}}), "needs more points"},
        {"negative density", [](CPhysicsFixture& f) { f.SetBoxShape(1, 1), f.density = -1.0f; }, "not negative"},
        {"negative friction", [](CPhysicsFixture& f) { f.SetBoxShape(1, 1), f.friction = -0.5f; }, "not negative"},
        {"infinite damping", [](CPhysicsFixture& f) { f.SetBoxShape(1, 1), f.linearDamping = -kInf; }, "finite"},
        {"NaN angular damping", [](CPhysicsFixture& f) { f.SetBoxShape(1, 1), f.angularDamping = kNaN; }, "finite"},
        {"infinite restitution", [](CPhysicsFixture& f) { f.SetBoxShape(1, 1), f.restitution = kInf; }, "finite"},
    };
    CPhysicsWorld* world = World(0.1f, 60);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearErrors();
        CPhysicsFixture* fixture = PhysicsFixture_Create();
        // Must come before the case's own call, or it would overwrite the -1 of the negative
        // density case and that binding would succeed.
        fixture->density = 1.0f;
        c.shape(*fixture);
        CInstance* instance = Instance(10.0f, 10.0f);
        // A binding that works answers the index of the new fixture, counted from 0, so -1 cannot
        // be taken for one.
        EXPECT_EQ(world->BindFixture(*fixture, instance, 0.0f, 0.0f), -1);
        EXPECT_EQ(instance->physicsObject, nullptr);
        EXPECT_NE(LastError().find(c.error), std::string::npos) << LastError();
        EXPECT_EQ(g_Script.errors.errorsFinal, c.fatal);
        EXPECT_EQ(world->Library()->GetBodyCount(), 0);
    }
    // Finite places and offsets whose sum overflows.
    ClearErrors();
    CPhysicsFixture* fixture = PhysicsFixture_Create();
    fixture->density = 1.0f;
    fixture->SetBoxShape(1, 1);
    // Each number fits a float, whose limit is about 3.4e38, but the place -3e38 and the offset
    // 3e38 lie 6e38 apart, which does not fit. Checking each for being finite is therefore not
    // enough; the combined result has to be checked too.
    CInstance* far = Instance(-3e38f, 10.0f);
    EXPECT_EQ(world->BindFixture(*fixture, far, 3e38f, 0.0f), -1);
    EXPECT_EQ(far->physicsObject, nullptr);
    EXPECT_NE(LastError().find("beyond the numbers"), std::string::npos) << LastError();
    EXPECT_EQ(world->Library()->GetBodyCount(), 0);
    // And the world still steps.
    world->Update(60, false);
}

// One valid body takes every bad value in turn. Each call must answer false and report an error
// that is not final; the body's state is compared once, after the whole table, so a partial write
// by any case that touches position, velocity or mass shows up there.
TEST_F(PhysicsTest, BodyValuesTheLibraryWouldAssertOnAreRefused) {
    CPhysicsWorld* world = World(1.0f, 60);
    CInstance* instance = Instance(0.0f, 0.0f);
    // An ASSERT, because the next line dereferences the physics object that only a successful
    // binding makes.
    ASSERT_EQ(world->BindFixture(*Box(1.0f, 1.0f, 1.0f), instance, 0.0f, 0.0f), 0);
    CPhysicsObject& body = *instance->physicsObject;
    struct Case {
        const char* name;
        std::function<bool()> call;
    };
    // The inertia case by its numbers: Box2D takes inertia about the body's origin and subtracts
    // mass times the squared distance of the centre. Mass 2 with its centre at (1, 0) uses up 2 x
    // 1 = 2, so the given inertia of 1 would leave -1 about the centre, which the library asserts
    // on.
    const Case cases[] = {
        {"position NaN", [&] { return body.SetPosition(kNaN, 0.0f); }},
        {"rotation infinite", [&] { return body.SetRotation(kInf); }},
        {"velocity NaN", [&] { return body.SetLinearVelocity(0.0f, kNaN); }},
        {"spin infinite", [&] { return body.SetAngularVelocity(-kInf); }},
        {"force NaN", [&] { return body.ApplyForce(0, 0, kNaN, 0); }},
        {"impulse at infinity", [&] { return body.ApplyImpulse(kInf, 0, 1, 0); }},
        {"local force NaN", [&] { return body.ApplyLocalForce(0, 0, 0, kNaN); }},
        {"torque NaN", [&] { return body.ApplyTorque(kNaN); }},
        {"linear damping NaN", [&] { return body.SetLinearDamping(kNaN); }},
        {"angular damping infinite", [&] { return body.SetAngularDamping(kInf); }},
        {"inertia below the centre's share", [&] { return body.SetMassProperties(2.0f, 1.0f, 0.0f, 1.0f); }},
        {"negative density", [&] { return body.SetFixtureDensity(0, -3.0f); }},
        {"negative friction", [&] { return body.SetFixtureFriction(0, -3.0f); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearErrors();
        EXPECT_FALSE(c.call());
        EXPECT_TRUE(g_Script.errors.errorOccurred);
        EXPECT_FALSE(g_Script.errors.errorsFinal);
    }
    const b2Body* b = body.body;
    EXPECT_EQ(b->GetPosition(), b2Vec2(0.0f, 0.0f));
    EXPECT_EQ(b->GetLinearVelocity(), b2Vec2(0.0f, 0.0f));
    // Width 2 x height 2 x density 1 gives 4. The refused mass properties carried a mass of 2 and
    // the refused density would have given -12, so either one slipping through changes this
    // number.
    EXPECT_FLOAT_EQ(b->GetMass(), 4.0f) << "the mass stayed that of the 2x2 box";
    world->Update(60, false);
    EXPECT_TRUE(std::isfinite(instance->i_y));
}

// A negative damping is the body's to keep, from its setter and from the template that makes the body: the
// body then speeds up as it falls instead of slowing.
TEST_F(PhysicsTest, ANegativeDampingIsKeptBySetterAndBinding) {
    CPhysicsWorld* world = World(1.0f, 60);
    world->SetGravity(0.0f, 10.0f);
    CPhysicsFixture* fixture = Box(1.0f, 1.0f, 1.0f);
    // Box2D divides the velocity by 1 + step x damping. With a step of 1/60 second and damping -2
    // that is 1 - 1/30, so each step multiplies the speed by about 1.034.
    fixture->linearDamping = -2.0f;
    fixture->angularDamping = -0.5f;
    CInstance* made = Instance(0.0f, 0.0f);
    ASSERT_EQ(world->BindFixture(*fixture, made, 0.0f, 0.0f), 0) << LastError();
    CInstance* set = Instance(100.0f, 0.0f);
    // The control body: it falls with the damping its template came with. The three bodies stand
    // 100 apart so that none touches another.
    CInstance* plain = Instance(200.0f, 0.0f);
    ASSERT_EQ(world->BindFixture(*Box(1.0f, 1.0f, 1.0f), set, 0.0f, 0.0f), 0);
    ASSERT_EQ(world->BindFixture(*Box(1.0f, 1.0f, 1.0f), plain, 0.0f, 0.0f), 0);
    ClearErrors();
    ASSERT_TRUE(set->physicsObject->SetLinearDamping(-2.0f));
    ASSERT_TRUE(set->physicsObject->SetAngularDamping(-0.5f));
    EXPECT_FALSE(g_Script.errors.errorOccurred) << LastError();
    // Both ways of giving the damping must end in the same stored values. -2 and -0.5 are exact in
    // a float, so they are compared without a tolerance.
    for (CInstance* damped : {made, set}) {
        PhysicsBodyState state;
        ASSERT_TRUE(damped->physicsObject->ReadState(&state));
        EXPECT_EQ(state.linearDamping, -2.0f);
        EXPECT_EQ(state.angularDamping, -0.5f);
    }
    for (int i = 0; i < 30; ++i) world->Update(60, false);
    const float plainSpeed = plain->physicsObject->body->GetLinearVelocity().y;
    // Over 30 steps under gravity 10 an undamped body reaches about 5 and one with damping -2
    // about 8.8, a ratio near 1.77, which leaves room above the 1.5 asked for.
    EXPECT_GT(made->physicsObject->body->GetLinearVelocity().y, plainSpeed * 1.5f);
    // Exact equality holds because both bodies start at the same height and go through the same
    // arithmetic step by step.
    EXPECT_EQ(made->physicsObject->body->GetLinearVelocity().y, set->physicsObject->body->GetLinearVelocity().y);
}

// Circles of radius 0 and below are the library's to take: alone on a body, beside a box, falling among
// each other. The world steps on with every position finite.
TEST_F(PhysicsTest, CirclesOfRadiusZeroAndBelowAreBoundAndStep) {
    CPhysicsWorld* world = World(1.0f, 60);
    world->SetGravity(0.0f, 10.0f);
    CInstance* floor = Instance(0.0f, 6.0f);
    // Density 0 makes the floor static. With y growing downwards and a half height of 1, its top
    // lies at y = 5, below all the bodies.
    ASSERT_EQ(world->BindFixture(*Box(50.0f, 1.0f, 0.0f), floor, 0.0f, 0.0f), 0) << LastError();
    std::vector<CInstance*> bodies;
    for (int i = 0; i < 24; ++i) {
        // Six columns 0.3 apart from x = -1.0 to 0.5, in four rows stacked upwards from y = 0,
        // close enough for the bodies to meet.
        CInstance* instance = Instance(static_cast<float>(i % 6) * 0.3f - 1.0f, -static_cast<float>(i / 6) * 0.3f);
        // The radius goes round in threes and the box below in fours, so the 24 bodies hold each
        // of the 12 combinations twice.
        const float radius = i % 3 == 0 ? 0.0f : (i % 3 == 1 ? -0.05f : -2.0f);
        CPhysicsFixture* circle = PhysicsFixture_Create();
        circle->SetCircleShape(radius);
        circle->density = 1.0f;
        if (i % 4 == 0) {
            ASSERT_EQ(world->BindFixture(*Box(0.2f, 0.2f, 1.0f), instance, 0.0f, 0.0f), 0);
        }
        ClearErrors();
        // The answer is 0 for a circle alone and 1 where the box was bound first, hence the test
        // for at least 0.
        EXPECT_GE(world->BindFixture(*circle, instance, 0.01f * static_cast<float>(i), 0.0f), 0) << i;
        EXPECT_FALSE(g_Script.errors.errorOccurred) << LastError();
        bodies.push_back(instance);
    }
    const b2Body* alone = bodies[3]->physicsObject->body;  // radius 0 and no box
    EXPECT_EQ(alone->GetMass(), 0.0f);
    EXPECT_GT(bodies[0]->physicsObject->body->GetMass(), 0.0f) << "the box weighs";
    // The mass comes from the squared radius, so the sign drops out: -0.05 gives pi x 0.0025,
    // about 0.0079.
    EXPECT_GT(bodies[1]->physicsObject->body->GetMass(), 0.0f) << "a negative radius weighs as its size";
    for (int step = 0; step < 300; ++step) world->Update(60, false);
    for (CInstance* instance : bodies) {
        EXPECT_TRUE(std::isfinite(instance->i_x) && std::isfinite(instance->i_y)) << instance->i_id;
    }
    EXPECT_GT(bodies[0]->i_y, 1.0f) << "the box with its point fell";
    EXPECT_EQ(bodies[3]->i_y, 0.0f) << "a body of no mass is not moved by gravity";
}

TEST_F(PhysicsTest, PolygonPointsAreCheckedAsTheyAreAdded) {
    struct Case {
        const char* name;
        std::vector<PhysicsPoint> points;
        std::vector<bool> accepted;
    };
    // The turn at each new corner is a cross product that must be above 0. With y down, going
    // (10,0) then (0,10) gives 10 x 10 = 100 and is taken; (10,10) then (0,-10) gives -100, and
    // three points on a line give 0, so both are refused. The ninth point fails by number: Box2D
    // polygons hold at most 8 vertices.
    const Case cases[] = {
        {"clockwise on the screen", {{0, 0}, {10, 0}, {10, 10}}, {true, true, true}},
        {"anti-clockwise", {{0, 0}, {10, 10}, {10, 0}}, {true, true, false}},
        {"collinear", {{0, 0}, {5, 0}, {10, 0}}, {true, true, false}},
        // Every cross product with a point that is no number is no number, never at or below 0: taken here,
        // and refused when the fixture is bound.
        {"a point that is no number", {{0, 0}, {10, 0}, {std::nanf(""), 10}}, {true, true, true}},
        {"a ninth point", {{0, 0}, {2, -1}, {4, -1}, {6, 0}, {6, 2}, {4, 3}, {2, 3}, {0, 2}, {-1, 1}},
         {true, true, true, true, true, true, true, true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CPhysicsFixture* fixture = PhysicsFixture_Create();
        fixture->SetPolygonShape();
        for (size_t i = 0; i < c.points.size(); ++i) {
            EXPECT_EQ(fixture->AddPoint(c.points[i].x, c.points[i].y), c.accepted[i]) << "point " << i;
        }
    }
    CPhysicsFixture* box = PhysicsFixture_Create();
    box->SetBoxShape(1.0f, 1.0f);
    EXPECT_FALSE(box->AddPoint(0.0f, 0.0f)) << "a box has no point list to grow";
    EXPECT_TRUE(box->points.empty());
}

TEST_F(PhysicsTest, FixtureIdsRiseAndDeletedIdsAreGone) {
    const int32_t first = PhysicsFixture_Create()->id;
    const int32_t second = PhysicsFixture_Create()->id;
    // Ids are compared with each other, not with fixed numbers, so the test does not depend on how
    // many fixtures were made before it.
    EXPECT_EQ(second, first + 1);
    EXPECT_TRUE(PhysicsFixture_Delete(first));
    EXPECT_FALSE(PhysicsFixture_Delete(first));
    EXPECT_EQ(PhysicsFixture_Find(first), nullptr);
    // The freed id is not handed out again, so a script holding a stale id cannot reach somebody
    // else's fixture.
    EXPECT_EQ(PhysicsFixture_Create()->id, second + 1);
}

TEST_F(PhysicsTest, BindingMakesOneBodyWithFixturesByIndexAndItsMaterials) {
    CPhysicsWorld* world = World(0.1f, 60);
    CInstance* instance = Instance(100.0f, 200.0f);
    instance->i_imageangle = 90.0f;
    CPhysicsFixture* circle = PhysicsFixture_Create();
    circle->SetCircleShape(1.5f);
    // Density 0 with the kinematic flag: the flag decides, giving a kinematic body where density 0
    // alone would give a static one.
    circle->density = 0.0f;
    circle->kinematic = true;
    circle->friction = 0.7f;
    circle->restitution = 0.25f;
    circle->sensor = true;
    ASSERT_EQ(world->BindFixture(*circle, instance, 0.0f, 0.0f), 0);
    ASSERT_EQ(world->BindFixture(*Box(1.0f, 1.0f, 2.0f), instance, 0.0f, 0.0f), 1) << "the second fixture";
    EXPECT_EQ(world->Library()->GetBodyCount(), 1);
    CPhysicsObject& object = *instance->physicsObject;
    EXPECT_EQ(object.body->GetType(), b2_kinematicBody) << "only the binding that makes the body decides its type";
    EXPECT_FLOAT_EQ(object.body->GetPosition().x, 10.0f);
    EXPECT_FLOAT_EQ(object.body->GetPosition().y, 20.0f);
    // The instance's angle is in degrees and the body's in radians with the sign turned, so 90
    // becomes about -1.5708.
    EXPECT_NEAR(object.body->GetAngle(), -3.1415927f / 2.0f, 1e-6f);
    EXPECT_FLOAT_EQ(object.GetFixtureFriction(0), 0.7f);
    EXPECT_FLOAT_EQ(object.GetFixtureRestitution(0), 0.25f);
    EXPECT_TRUE(object.FindFixture(0)->IsSensor());
    EXPECT_FLOAT_EQ(object.GetFixtureDensity(1), 2.0f);
    EXPECT_EQ(object.GetFixtureDensity(7), 0.0f) << "an index not in the table";
    // An index stays with its fixture and is free once that fixture goes, so the second removal
    // answers false. The library's list then holds the box alone, hence no next entry.
    EXPECT_TRUE(object.RemoveFixture(0));
    EXPECT_FALSE(object.RemoveFixture(0));
    EXPECT_EQ(object.body->GetFixtureList()->GetNext(), nullptr);
}

TEST_F(PhysicsTest, SettingAVelocityOnAStaticBodyMakesItKinematicOnlyWhenItMoves) {
    CPhysicsWorld* world = World(1.0f, 60);
    CInstance* instance = Instance(0.0f, 0.0f);
    world->BindFixture(*Box(1.0f, 1.0f, 0.0f), instance, 0.0f, 0.0f);
    b2Body* body = instance->physicsObject->body;
    instance->physicsObject->SetLinearVelocity(0.0f, 0.0f);
    EXPECT_EQ(body->GetType(), b2_staticBody);
    // Box2D ignores a velocity set on a static body, so the type has to change before the velocity
    // is written, or the last check would read (0, 0).
    instance->physicsObject->SetLinearVelocity(1.0f, 0.0f);
    EXPECT_EQ(body->GetType(), b2_kinematicBody);
    EXPECT_EQ(body->GetLinearVelocity(), b2Vec2(1.0f, 0.0f));
}

TEST_F(PhysicsTest, ABodyOutlivingItsWorldNoLongerReachesIt) {
    // Made with new instead of the World helper because the test itself deletes it while the
    // instance still has its physics object.
    auto* world = new CPhysicsWorld(1.0f, 60);
    CInstance* instance = Instance(0.0f, 0.0f);
    world->BindFixture(*Box(1.0f, 1.0f, 1.0f), instance, 0.0f, 0.0f);
    CPhysicsObject* object = instance->physicsObject;
    delete world;
    // The world's end clears the object's pointer to its body but leaves the object alive, so
    // later calls must test for null before they use the body.
    EXPECT_EQ(object->body, nullptr);
    EXPECT_FALSE(object->SetPosition(1.0f, 1.0f));
    object->Remove();  // nothing left to take out
}

}  // namespace

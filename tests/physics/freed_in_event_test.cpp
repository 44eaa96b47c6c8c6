// Scripts that free, from inside a collision event, what another part of the world still holds (a body, a
// fixture, a joint, a particle group), after which the holder goes on using it: each case must end with the
// holder seeing the thing gone, never reading freed memory (the sanitizer build checks that).
#include <box2d/box2d.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "physics/particle_world.h"
#include "physics/physics_joint.h"
#include "physics_test_base.h"

namespace {

using cltest::PhysicsTest;

// The collision events of the case under test: the listener is a plain function, so it reaches the case
// through this.
std::function<void(CInstance*, CInstance*)> g_event;
// Counts each call of the listener, with or without a case's event set. It goes up before the
// event runs, so inside the first event it already reads 1.
int g_freedEvents = 0;

// Sets up a world whose collision events run the code of the case under test. The members are
// public because the cases are plain callables that get the fixture by reference.
class FreedInEventTest : public PhysicsTest {
public:
    void SetUp() override {
        PhysicsTest::SetUp();
        g_freedEvents = 0;
        g_PhysicsListener.collision = [](CInstance* a, CInstance* b) {
            ++g_freedEvents;
            if (g_event) g_event(a, b);
        };
        // Every object collides with every other.
        g_PhysicsListener.pairCount = [] { return int32_t{1}; };
        // A single pair, object 0 with object 0, which is enough for the instances made here to
        // collide.
        g_PhysicsListener.pairAt = [](int32_t, int32_t* a, int32_t* b) { *a = *b = 0; };
        // At scale 1 pixels and metres are the same number, so places given to instances and sizes
        // given to shapes can be compared directly.
        world = World(1.0f, 60);
        world->SetGravity(0.0f, 10.0f);
    }
    void TearDown() override {
        // The event captures locals of a case that has returned by now. It is dropped before the
        // base class tears the world down, so no late event can reach them.
        g_event = nullptr;
        PhysicsTest::TearDown();
    }
    // A box of half size h metres with its centre at (x, y) metres.
    CInstance* Body(float x, float y, float h, float density) {
        CInstance* instance = Instance(x, y);
        EXPECT_EQ(world->BindFixture(*Box(h, h, density), instance, 0.0f, 0.0f), 0);
        return instance;
    }
    // A dynamic box resting into a static floor, so their pair collides in the first update.
    void Pair() {
        // The floor's top is at y = 0 and the box's underside at -0.05 + 0.1 = 0.05, so they
        // overlap by 0.05 from the start and need no fall to touch.
        floor = Body(0.0f, 1.0f, 1.0f, 0.0f);
        box = Body(0.0f, -0.05f, 0.1f, 1.0f);
    }
    void DestroyBodyOf(CInstance* instance) {
        world->DestroyBody(instance->physicsObject);
        // A null pointer is also how the cases tell that a body has gone, so leaving it set would
        // let an event destroy the same body twice.
        instance->physicsObject = nullptr;
    }

    CPhysicsWorld* world = nullptr;
    CInstance* floor = nullptr;
    CInstance* box = nullptr;
};

struct FreedCase {
    const char* name;
    std::function<void(FreedInEventTest&)> run;
};

// What the event's instance and its partner read of the contact right after a body went.
struct Reading {
    // Starts at -1, which no count can be, so a reading that was never taken fails the checks for
    // more than 0 points.
    int32_t points = -1;
    bool point = false, normal = false;
};
Reading Read(const CPhysicsWorld& world, const CInstance* instance) {
    Reading r;
    float x = 0, y = 0;
    r.points = world.GetCollisionPointCount(instance);
    r.point = world.GetCollisionPoint(instance, 0, &x, &y);
    r.normal = world.GetCollisionNormal(instance, 0, &x, &y);
    return r;
}

// Each case places its event in g_event, lets the world update, and checks what is left. The
// events capture the case's locals by reference, which holds because the updates run before the
// case returns.
const FreedCase kFreedCases[] = {
    {"TheFirstInstanceTakesItsOwnBodyAwayAndThePartnerReadsTheContact",
     [](FreedInEventTest& t) {
         t.Pair();
         Reading partner;
         g_event = [&](CInstance* a, CInstance* b) {
             // The body goes while the world is still handing out this contact. The partner's
             // reading must then come from what the event kept, not from the body or fixture that
             // was freed.
             t.DestroyBodyOf(a);
             partner = Read(*t.world, b);
         };
         t.world->Update(60, false);
         // An ASSERT, since without exactly one event the reading below was either never filled in
         // or taken from a different one.
         ASSERT_EQ(g_freedEvents, 1);
         EXPECT_GT(partner.points, 0);
         EXPECT_TRUE(partner.point);
         EXPECT_TRUE(partner.normal);
     }},
    {"TheFirstInstanceTakesThePartnersBodyAway",
     [](FreedInEventTest& t) {
         t.Pair();
         Reading self;
         g_event = [&](CInstance* a, CInstance* b) {
             t.DestroyBodyOf(b);
             self = Read(*t.world, a);
         };
         t.world->Update(60, false);
         ASSERT_EQ(g_freedEvents, 1);
         EXPECT_GT(self.points, 0);
     }},
    {"AnEventRemovesItsOwnFixtureAndReadsOn",
     [](FreedInEventTest& t) {
         t.Pair();
         Reading self, partner;
         g_event = [&](CInstance* a, CInstance* b) {
             // The body stays and only its fixture goes, so both sides can still ask; they must
             // agree, as they look at the same contact.
             EXPECT_TRUE(a->physicsObject->RemoveFixture(0));
             self = Read(*t.world, a);
             partner = Read(*t.world, b);
         };
         t.world->Update(60, false);
         EXPECT_GT(self.points, 0);
         EXPECT_EQ(self.points, partner.points);
     }},
    {"BodiesTakenAwayBeforeTheirPairsTurnRaiseNoEvents",
     [](FreedInEventTest& t) {
         // Three boxes on one floor: three pairs, and the first event takes every box away.
         t.floor = t.Body(0.0f, 1.0f, 2.0f, 0.0f);
         std::vector<CInstance*> boxes;
         // The floor's top is at 1 - 2 = -1 and each box's underside at -1.05 + 0.1 = -0.95, so
         // all three pairs touch in the same update.
         for (float x : {-1.0f, 0.0f, 1.0f}) boxes.push_back(t.Body(x, -1.05f, 0.1f, 1.0f));
         g_event = [&](CInstance*, CInstance*) {
             for (CInstance* b : boxes) {
                 if (b->physicsObject) t.DestroyBodyOf(b);
             }
             EXPECT_GT(Read(*t.world, t.floor).points, 0);
         };
         t.world->Update(60, false);
         // The other two pairs were touching in the same update too, yet their boxes are gone when
         // their turn comes, so they must be passed over. The second update finds no pair at all.
         EXPECT_EQ(g_freedEvents, 1);
         t.world->Update(60, false);
         EXPECT_EQ(g_freedEvents, 1);
     }},
    {"AnEventDeletesTheJointAGearStandsOnThenTheWorldSteps",
     [](FreedInEventTest& t) {
         t.Pair();
         CInstance* wheel = t.Body(5.0f, 0.0f, 0.5f, 1.0f);
         CInstance* anchor = t.Body(5.0f, 3.0f, 0.5f, 0.0f);
         // The turning body is given second in both revolute joints because a Box2D gear drives
         // the second body of each joint it stands on.
         const int32_t first = t.world->CreateRevoluteJoint(anchor->physicsObject, wheel->physicsObject, 5.0f, 0.0f,
                                                            0, 0, false, 0, 0, false, false);
         const int32_t second = t.world->CreateRevoluteJoint(anchor->physicsObject, t.box->physicsObject, 0.0f,
                                                             -0.05f, 0, 0, false, 0, 0, false, false);
         ASSERT_GE(first, 0);
         ASSERT_GE(second, 0);
         const int32_t gear = t.world->CreateGearJoint(wheel->physicsObject, t.box->physicsObject,
                                                       PhysicsJoint_Find(first), PhysicsJoint_Find(second), 1.0f);
         ASSERT_GE(gear, 0);
         g_event = [&](CInstance*, CInstance*) {
             // The pair still touches in later updates, so the event can run again; the guard
             // keeps the deletion to the first time.
             if (PhysicsJoint_Find(first)) {
                 EXPECT_TRUE(t.world->DeleteJoint(first));
             }
         };
         t.world->Update(60, false);
         EXPECT_EQ(PhysicsJoint_Find(first), nullptr);
         EXPECT_EQ(PhysicsJoint_Find(gear), nullptr) << "the gear went before the joint it stood on";
         EXPECT_FALSE(t.world->DeleteJoint(gear));
         t.world->Update(60, false);
         // Only the joint the event deleted and the gear on it go. The gear's other joint stays
         // and must still answer a value after a further step.
         ASSERT_NE(PhysicsJoint_Find(second), nullptr);
         EXPECT_TRUE(std::isfinite(PhysicsJoint_Find(second)->GetValue(kJointAngle)));
     }},
    {"AnEventTakesAwayABodyThatHoldsAJointThenTheJointIsUsed",
     [](FreedInEventTest& t) {
         t.Pair();
         CInstance* anchor = t.Body(5.0f, 3.0f, 0.5f, 0.0f);
         const int32_t joint = t.world->CreateDistanceJoint(anchor->physicsObject, t.box->physicsObject, 5.0f, 3.0f,
                                                            0.0f, -0.05f, false);
         ASSERT_GE(joint, 0);
         g_event = [&](CInstance*, CInstance*) {
             t.DestroyBodyOf(t.box);
             // The joint must be gone as soon as the body is, still inside the event, because
             // Box2D destroys a body's joints together with it.
             EXPECT_EQ(PhysicsJoint_Find(joint), nullptr);
         };
         t.world->Update(60, false);
         EXPECT_FALSE(t.world->DeleteJoint(joint));
         EXPECT_EQ(t.world->Library()->GetJointCount(), 0);
         t.world->Update(60, false);
     }},
    {"AnEventTakesAwayTheBodyParticlesRestOnThenTheParticlesStep",
     [](FreedInEventTest& t) {
         t.Pair();
         PhysicsParticles* particles = t.world->Particles();
         particles->SetParticleRadius(0.05f);
         particles->BeginParticleGroup(0, 0, 0.0f, -0.2f, 0, 0, 0, 0, 0xFFFFFF, 1.0f, 1.0f, 0);
         particles->SetGroupBox(0.5f, 0.1f);
         const int32_t group = particles->EndParticleGroup();
         ASSERT_GE(group, 0);
         // The particles find the floor in the first update; the event then takes it away.
         g_event = [&](CInstance*, CInstance*) {
             if (t.floor->physicsObject) t.DestroyBodyOf(t.floor);
         };
         // The first update raises the event that removes the floor; the two after it step the
         // particles with that body gone.
         for (int i = 0; i < 3; ++i) t.world->Update(60, false);
         EXPECT_GT(particles->GetGroupCount(group), 0);
     }},
    {"AnEventDeletesAParticleGroupThatIsThenJoinedAndRead",
     [](FreedInEventTest& t) {
         t.Pair();
         PhysicsParticles* particles = t.world->Particles();
         // Groups are placed at x = -20 and 20, far from the colliding pair and from each other,
         // so only the calls below can affect them.
         auto makeGroup = [&](float x) {
             particles->BeginParticleGroup(0, 0, x, -5.0f, 0, 0, 0, 0, 0xFFFFFF, 1.0f, 1.0f, 0);
             particles->SetGroupBox(0.3f, 0.3f);
             return particles->EndParticleGroup();
         };
         const int32_t kept = makeGroup(-20.0f), gone = makeGroup(20.0f);
         ASSERT_GE(gone, 0);
         g_event = [&](CInstance*, CInstance*) { particles->DeleteParticleGroup(gone); };
         t.world->Update(60, false);
         // Joined both ways round, so the missing group is tried once as the target and once as
         // the source; neither may harm the group that is left.
         particles->JoinParticleGroups(kept, gone);
         particles->JoinParticleGroups(gone, kept);
         EXPECT_EQ(particles->GetGroupCount(gone), 0);
         EXPECT_EQ(particles->GetGroupMass(gone), 0.0f);
         t.world->Update(60, false);
         EXPECT_GT(particles->GetGroupCount(kept), 0);
     }},
    {"AnEventEmptiesAParticleGroupWhichTheStepThenFrees",
     [](FreedInEventTest& t) {
         t.Pair();
         PhysicsParticles* particles = t.world->Particles();
         particles->BeginParticleGroup(0, 0, 20.0f, -5.0f, 0, 0, 0, 0, 0xFFFFFF, 1.0f, 1.0f, 0);
         particles->SetGroupBox(0.3f, 0.3f);
         const int32_t group = particles->EndParticleGroup();
         ASSERT_GE(group, 0);
         g_event = [&](CInstance*, CInstance*) {
             // Only the first event may ask for more than 0 deleted particles: by the next one the
             // circle of radius 50 around the group has nothing left to delete.
             if (g_freedEvents == 1) {
                 EXPECT_GT(particles->DeleteParticlesInCircle(20.0f, -5.0f, 50.0f), 0);
             }
         };
         t.world->Update(60, false);
         // Deleted particles are only marked at first and are taken out as the system steps, which
         // is also when an emptied group is freed. Its id must then find nothing, and the calls
         // with it below must do nothing.
         t.world->Update(60, false);
         EXPECT_EQ(particles->GetParticleGroup(group), nullptr);
         EXPECT_EQ(particles->GetGroupCount(group), 0);
         particles->DeleteParticleGroup(group);
         particles->SetGroupFlags(group, 1);
     }},
};

class FreedInEventCases : public FreedInEventTest, public ::testing::WithParamInterface<FreedCase> {};

TEST_P(FreedInEventCases, TheHolderSeesItGone) { GetParam().run(*this); }

// The case's name becomes part of the test's name, so it may hold only letters and digits, and no
// two cases may share one.
INSTANTIATE_TEST_SUITE_P(Freed, FreedInEventCases, ::testing::ValuesIn(kFreedCases),
                         [](const ::testing::TestParamInfo<FreedCase>& info) { return std::string(info.param.name); });

}  // namespace

// Collision categories decide which fixtures touch, through the world's own 32-bit filter; contacts of a
// pair become one collision event pair per frame with its points and normals.
#include <box2d/box2d.h>

#include <string>
#include <utility>
#include <vector>

#include "physics_test_base.h"
#include "support/capture_console.h"

namespace {

using cltest::PhysicsTest;

// The object-pair table a test gives the world, and the events it saw.
std::vector<std::pair<int32_t, int32_t>> g_pairs;
// Indexed by object number, with -1 for no parent. The tests that leave it empty get -1 for every
// object through the bounds check in the callback.
std::vector<int32_t> g_parents;
// One side of an event, read from self's view: how many points the record holds, then the position
// and the vertical part of the normal of point 0.
struct Seen {
    int32_t self, other, points;
    float x0, y0, normalY;
};
std::vector<Seen> g_seen;
// The collision callbacks have no captures, so they reach the world through this pointer. A test
// that lets Update raise events has to set it first.
CPhysicsWorld* g_world = nullptr;

class ContactsTest : public PhysicsTest {
protected:
    // The callbacks read the file-level tables at each call, so a test can change g_pairs or
    // g_parents after the world exists and the next lookup sees the new contents. The tables are
    // emptied here because they outlive a test.
    void SetUp() override {
        PhysicsTest::SetUp();
        g_pairs.clear();
        g_parents.clear();
        g_seen.clear();
        g_PhysicsListener.pairCount = [] { return static_cast<int32_t>(g_pairs.size()); };
        g_PhysicsListener.pairAt = [](int32_t i, int32_t* a, int32_t* b) {
            *a = g_pairs[static_cast<size_t>(i)].first, *b = g_pairs[static_cast<size_t>(i)].second;
        };
        g_PhysicsListener.objectParent = [](int32_t object) {
            return object >= 0 && object < static_cast<int32_t>(g_parents.size()) ? g_parents[static_cast<size_t>(object)]
                                                                                : -1;
        };
        g_PhysicsListener.collision = [](CInstance* a, CInstance* b) {
            // One callback records both orders of the pair, so a touching pair adds two entries to
            // g_seen. That is why the tests below expect a size of 2 for one pair.
            for (auto [self, other] : {std::pair{a, b}, std::pair{b, a}}) {
                // The points have to be copied during the callback, since the record cannot be
                // read once the event is over.
                Seen seen{self->i_id, other->i_id, g_world->GetCollisionPointCount(self), 0, 0, 0};
                float nx = 0;
                g_world->GetCollisionPoint(self, 0, &seen.x0, &seen.y0);
                g_world->GetCollisionNormal(self, 0, &nx, &seen.normalY);
                g_seen.push_back(seen);
            }
        };
    }
};

TEST_F(ContactsTest, CategoriesLinkPartnersBothWaysAndShareAParentsSlot) {
    // Objects 1 and 2 collide; a child of 1 climbs to 1 only when the pair counts agree; 4 has none.
    g_pairs = {{1, 2}};
    CPhysicsWorld* world = World(1.0f, 60);
    EXPECT_EQ(world->CategoryForObject(1), 0);
    EXPECT_EQ(world->CategoryForObject(2), 1);
    // A mask holds the category bits of the partners, not its own: slot 0 accepts slot 1, so 1 <<
    // 1 = 2, and slot 1 accepts slot 0, so 1 << 0 = 1.
    EXPECT_EQ(world->Category(0).maskBits, 2u);
    EXPECT_EQ(world->Category(1).maskBits, 1u);
    // Entry 3 holds 1, so object 1 is the parent of object 3. In the new table both appear in one
    // pair, which makes their counts equal.
    g_parents = {-1, -1, -1, 1, -1};
    g_pairs = {{1, 2}, {3, 2}};
    EXPECT_EQ(world->CategoryOwner(3, 1), 1) << "equal counts climb to the parent";
    EXPECT_EQ(world->CategoryForObject(3), 0) << "and share its slot";
    // Object 1 now stands in two pairs and object 3 still in one, so the climb stops at object 3
    // itself.
    g_pairs = {{1, 2}, {1, 4}, {3, 2}};
    EXPECT_EQ(world->CategoryOwner(3, 1), 3) << "the parent has two pair entries, the child one";
    g_pairs = {{1, 2}};
    EXPECT_EQ(world->CategoryForObject(4), -1) << "no partners, no category";
}

TEST_F(ContactsTest, OnlyPartnersTouchAndAllThirtyTwoCategoriesWork) {
    // Object 0 collides with 1..31: the 32 slots are all taken; objects 50 and 51 find none left.
    for (int32_t i = 1; i <= 31; ++i) g_pairs.push_back({0, i});
    g_pairs.push_back({50, 51});
    CPhysicsWorld* world = World(1.0f, 60);
    // With no gravity the bodies stay where they are put, so the overlaps arranged further down
    // are the sole source of contacts.
    world->SetGravity(0.0f, 0.0f);
    g_world = world;
    CInstance* hub = Instance(0.0f, 0.0f, 0);
    // The hub is bound before any of its partners, so the mask check below shows that a fixture
    // already in the world is updated when a new category links to it.
    world->BindFixture(*Box(1.0f, 1.0f, 1.0f), hub, 0.0f, 0.0f);
    CInstance* last = nullptr;
    for (int32_t i = 1; i <= 31; ++i) {
        // At scale 1 the boxes stand 100 apart with half sizes of 0.5, so none of them overlaps
        // another or the hub.
        last = Instance(100.0f * i, 0.0f, i);
        world->BindFixture(*Box(0.5f, 0.5f, 1.0f), last, 0.0f, 0.0f);
    }
    // Objects were bound in the order 0 to 31 and took the slots in that order, so object 31 holds
    // the last one, whose bit is 1 << 31 = 0x80000000. The hub's mask is every bit but its own bit
    // 0.
    EXPECT_EQ(world->FindCategory(31), 31);
    EXPECT_EQ(world->Category(31).categoryBits, 0x80000000u);
    EXPECT_EQ(world->Category(0).maskBits, 0xFFFFFFFEu);
    EXPECT_EQ(PhysicsFixture_MaskBits(hub->physicsObject->body->GetFixtureList()), 0xFFFFFFFEu)
        << "the hub's fixture was given the mask its later partners made";
    ClearErrors();
    // Object 50 does have a partner in the table, so it needs a category and the bind reports an
    // error, unlike an object with no partners, whose lookup gives -1. The errors are cleared just
    // before so that the text found comes from this bind.
    CInstance* homeless = Instance(500.0f, 500.0f, 50);
    world->BindFixture(*Box(1.0f, 1.0f, 1.0f), homeless, 0.0f, 0.0f);
    EXPECT_NE(LastError().find("Unable to assign a collision category for object"), std::string::npos);

    // Object 31's instance and the homeless one both overlap the hub: only the partners meet.
    last->physicsObject->SetPosition(1.2f, 0.0f);
    // The hub covers -1 to 1. The partner at 1.2 covers 0.7 to 1.7 and this one -2.2 to -0.2, so
    // both reach into the hub but not into each other.
    homeless->physicsObject->SetPosition(-1.2f, 0.0f);
    world->Update(60, false);
    ASSERT_EQ(g_seen.size(), 2u);
    // The order of the two sides is left open, so the test compares the sum of the ids.
    EXPECT_EQ(g_seen[0].self + g_seen[0].other, hub->i_id + last->i_id);
}

TEST_F(ContactsTest, APairTouchingThroughSubStepsGivesOneEventPairWithItsPoints) {
    g_pairs = {{1, 2}};
    CPhysicsWorld* world = World(0.1f, 60);  // two sub-steps a frame at 30 frames
    g_world = world;
    CInstance* floor = Instance(0.0f, 100.0f, 1);
    world->BindFixture(*Box(10.0f, 1.0f, 0.0f), floor, 0.0f, 0.0f);
    CInstance* box = Instance(0.0f, 80.0f, 2);  // resting: its bottom at 9 m, the floor's top at 9 m
    world->BindFixture(*Box(1.0f, 1.0f, 1.0f), box, 0.0f, 0.0f);
    for (int frame = 0; frame < 10; ++frame) {
        g_seen.clear();
        world->Update(30, false);
        ASSERT_EQ(g_seen.size(), 2u) << "frame " << frame << ": one event each";
        EXPECT_NE(g_seen[0].self, g_seen[1].self);
        // A frame with two sub-steps may record one or two manifolds, so the count is checked as
        // even and at least 2. The floor's top at 9 m is 9 / 0.1 = 90 pixels. The sign of the
        // normal depends on which fixture comes first, hence the absolute value.
        for (const Seen& s : g_seen) {
            EXPECT_EQ(s.points % 2, 0) << "two points in every manifold";
            EXPECT_GE(s.points, 2);
            EXPECT_NEAR(s.y0, 90.0f, 0.5f) << "a point on the floor's top, in pixels";
            EXPECT_NEAR(std::abs(s.normalY), 1.0f, 1e-4f);
        }
    }
    EXPECT_EQ(world->GetCollisionPointCount(box), 0) << "outside an event there is nothing to read";
}

// At an update speed twenty times the room speed a resting pair is solved twenty times a frame: the record
// keeps the first eight solves (two points each), each further one writes the warning, and the pair still
// raises one event each.
TEST_F(ContactsTest, ARecordKeepsEightManifoldsAndWarnsOfEachFurtherOne) {
    g_pairs = {{1, 2}};
    CPhysicsWorld* world = World(0.1f, 600);
    g_world = world;
    CInstance* floor = Instance(0.0f, 100.0f, 1);
    world->BindFixture(*Box(10.0f, 1.0f, 0.0f), floor, 0.0f, 0.0f);
    CInstance* box = Instance(0.0f, 80.0f, 2);
    world->BindFixture(*Box(1.0f, 1.0f, 1.0f), box, 0.0f, 0.0f);
    for (int frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE(frame);
        g_seen.clear();
        // A new capture in each frame makes the warning count start from zero.
        cltest::DebugConsoleCapture log;
        world->Update(30, false);
        size_t warnings = 0;
        for (size_t at = 0; (at = log.text.find("WARNING: Too many manifolds in collision\n", at)) != std::string::npos;
             ++at)
            ++warnings;
        // 600 / 30 gives 20 solves in a frame. Eight are kept, so 20 - 8 = 12 warnings, and 8
        // manifolds of two points make the 16 points below.
        EXPECT_EQ(warnings, 12u);
        ASSERT_EQ(g_seen.size(), 2u);
        for (const Seen& s : g_seen) EXPECT_EQ(s.points, 16);
    }
}

// Passes every contact on to the world's own listener, keeping first the library's world manifold of each solve.
class SolveRecorder : public b2ContactListener {
public:
    // The inner listener is borrowed, not owned. It must not be null and must outlive the
    // recorder, because each callback forwards to it without a check.
    explicit SolveRecorder(b2ContactListener* inner) : inner_(inner) {}
    void BeginContact(b2Contact* contact) override { inner_->BeginContact(contact); }
    void EndContact(b2Contact* contact) override { inner_->EndContact(contact); }
    void PreSolve(b2Contact* contact, const b2Manifold* old) override { inner_->PreSolve(contact, old); }
    // The world manifold has to be built here, during the solve, because it depends on the body
    // transforms of that moment. After the frame the second solve has moved the box, and the first
    // manifold's places could not be worked out again.
    void PostSolve(b2Contact* contact, const b2ContactImpulse* impulse) override {
        const b2Fixture* a = contact->GetFixtureA();
        const b2Fixture* b = contact->GetFixtureB();
        b2WorldManifold wm;
        wm.Initialize(contact->GetManifold(), a->GetBody()->GetTransform(), a->GetShape()->m_radius,
                      b->GetBody()->GetTransform(), b->GetShape()->m_radius);
        // b2WorldManifold does not say how many of its points are filled, so the count from the
        // local manifold is kept beside it.
        solves.push_back({wm, contact->GetManifold()->pointCount});
        inner_->PostSolve(contact, impulse);
    }
    b2ContactListener* Inner() const { return inner_; }
    std::vector<std::pair<b2WorldManifold, int32_t>> solves;

private:
    b2ContactListener* inner_;
};

TEST_F(ContactsTest, AnEventReadsThePointsAndNormalOfEachSolveAsTheLibraryGaveThem) {
    // A box slides along a frictionless floor with two solves a frame, so the two manifolds of a frame lie at
    // different places; every point and normal an event reads is the library's own of that solve.
    g_pairs = {{1, 2}};
    const float scale = 0.1f;
    CPhysicsWorld* world = World(scale, 60);
    g_world = world;
    CInstance* floor = Instance(0.0f, 100.0f, 1);
    world->BindFixture(*Box(50.0f, 1.0f, 0.0f, 0.0f), floor, 0.0f, 0.0f);
    CInstance* box = Instance(0.0f, 80.0f, 2);
    world->BindFixture(*Box(1.0f, 1.0f, 1.0f, 0.0f), box, 0.0f, 0.0f);
    box->physicsObject->SetLinearVelocity(6.0f, 0.0f);
    // The installed listener is read before it is replaced, so the recorder can pass calls on and
    // the world keeps recording its own collisions.
    SolveRecorder recorder(world->Library()->GetContactManager().m_contactListener);
    world->Library()->SetContactListener(&recorder);
    // The world's own listener is back before the bodies go at the end.
    struct Restore {
        b2World* library;
        b2ContactListener* inner;
        // Locals are destroyed in reverse order. restore is declared after recorder, so this runs
        // while the recorder still exists and the library is not left with a pointer to a dead
        // listener, which destroying a touching body would call through EndContact.
        ~Restore() { library->SetContactListener(inner); }
    } restore{world->Library(), recorder.Inner()};
    struct Read {
        std::vector<float> values;  // x, y, normal x, normal y of each point
    };
    // Static because the callback below has no captures and can use only names of static storage.
    // It keeps its contents between runs, so it is cleared before use.
    static std::vector<Read> s_reads;
    s_reads.clear();
    g_PhysicsListener.collision = [](CInstance* a, CInstance* b) {
        for (CInstance* self : {a, b}) {
            Read read;
            const int32_t count = g_world->GetCollisionPointCount(self);
            for (int32_t i = 0; i < count; ++i) {
                float x = 0, y = 0, nx = 0, ny = 0;
                EXPECT_TRUE(g_world->GetCollisionPoint(self, i, &x, &y));
                EXPECT_TRUE(g_world->GetCollisionNormal(self, i, &nx, &ny));
                read.values.insert(read.values.end(), {x, y, nx, ny});
            }
            float unused;
            // Valid indexes run from 0 to count - 1, so count itself must be refused.
            EXPECT_FALSE(g_world->GetCollisionPoint(self, count, &unused, &unused)) << "past the last point";
            s_reads.push_back(read);
        }
    };
    // The values are compared exactly below, with no tolerance, so the factor from metres to
    // pixels is formed in double and then narrowed, to give the same float as the world's
    // conversion. For 0.1 it is 10.
    const float r = static_cast<float>(1.0 / static_cast<double>(scale));
    for (int frame = 0; frame < 6; ++frame) {
        SCOPED_TRACE(frame);
        recorder.solves.clear();
        s_reads.clear();
        world->Update(30, false);
        ASSERT_EQ(recorder.solves.size(), 2u) << "two solves of the one pair";
        std::vector<float> expected;
        // Solves are laid end to end in the order they happened, four values to a point. With two
        // points a manifold takes 8 values, so expected[0] and expected[8] are the first x of the
        // two solves, and the whole frame gives 16.
        for (const auto& [wm, count] : recorder.solves) {
            for (int32_t i = 0; i < count; ++i)
                expected.insert(expected.end(), {wm.points[i].x * r, wm.points[i].y * r, wm.normal.x, wm.normal.y});
        }
        ASSERT_EQ(expected.size(), 16u) << "two points in each manifold";
        EXPECT_NE(expected[0], expected[8]) << "the box moved between the solves";
        ASSERT_EQ(s_reads.size(), 2u);
        // Both instances must read the same list, so the normal is not turned round for the second
        // one.
        for (const Read& read : s_reads) EXPECT_EQ(read.values, expected);
    }
}

TEST_F(ContactsTest, ASensorRaisesOneEventPairWhenTheContactBegins) {
    g_pairs = {{1, 2}};
    CPhysicsWorld* world = World(1.0f, 60);
    world->SetGravity(0.0f, 0.0f);
    g_world = world;
    CPhysicsFixture* sensor = Box(2.0f, 2.0f, 0.0f);
    // The flag is set before the bind, which takes the fixture's settings for the body.
    sensor->sensor = true;
    CInstance* zone = Instance(0.0f, 0.0f, 1);
    world->BindFixture(*sensor, zone, 0.0f, 0.0f);
    CInstance* mover = Instance(-4.0f, 0.0f, 2);
    world->BindFixture(*Box(0.5f, 0.5f, 1.0f), mover, 0.0f, 0.0f);
    // The zone covers -2 to 2 and the mover's front edge starts at -3.5, so it needs about three
    // frames to arrive and the first frames must stay silent.
    mover->physicsObject->SetLinearVelocity(30.0f, 0.0f);  // half a metre a frame
    std::vector<int> eventFrames;
    for (int frame = 0; frame < 8; ++frame) {
        g_seen.clear();
        world->Update(60, false);
        if (!g_seen.empty()) {
            EXPECT_EQ(g_seen.size(), 2u);
            eventFrames.push_back(frame);
        }
    }
    ASSERT_EQ(eventFrames.size(), 1u) << "only the frame it entered";
    // Eight frames of 0.5 carry the mover from -4 to 0. It is still inside the zone at the end, so
    // the single event also shows that a lasting overlap raises no more.
    EXPECT_NEAR(mover->i_x, 0.0f, 0.01f) << "a sensor does not slow the body";
}

TEST_F(ContactsTest, NegativeGroupsNeverTouchAndPositiveGroupsAlwaysDo) {
    struct Case {
        int16_t groupA, groupB;
        bool pairListed;
        bool touch;
    };
    // Equal groups other than 0 override the pair table: -1/-1 keeps partners apart and 3/3 joins
    // objects that are not listed. With group 0, or with two different groups such as -1/-2, the
    // table decides.
    const Case cases[] = {
        {0, 0, true, true}, {0, 0, false, false}, {-1, -1, true, false}, {3, 3, false, true}, {-1, -2, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.groupA << "/" << c.groupB << (c.pairListed ? " partners" : ""));
        // The table is filled before the fixtures are bound, because binding is where an object
        // without a category gets one.
        g_pairs.clear();
        if (c.pairListed) g_pairs = {{1, 2}};
        CPhysicsWorld* world = World(1.0f, 60);
        world->SetGravity(0.0f, 0.0f);
        g_world = world;
        CPhysicsFixture* a = Box(1.0f, 1.0f, 1.0f);
        a->group = c.groupA;
        CPhysicsFixture* b = Box(1.0f, 1.0f, 1.0f);
        b->group = c.groupB;
        world->BindFixture(*a, Instance(0.0f, 0.0f, 1), 0.0f, 0.0f);
        // The centres are 1.5 apart and the half sizes add up to 2, so the boxes always overlap
        // and the filter alone decides whether an event comes.
        world->BindFixture(*b, Instance(1.5f, 0.0f, 2), 0.0f, 0.0f);
        g_seen.clear();
        world->Update(60, false);
        EXPECT_EQ(!g_seen.empty(), c.touch);
    }
}

TEST_F(ContactsTest, ARemovedFixtureOrBodyRaisesNoLaterEvent) {
    g_pairs = {{1, 2}};
    CPhysicsWorld* world = World(1.0f, 60);
    world->SetGravity(0.0f, 0.0f);
    g_world = world;
    // Two pairs overlap; the first event destroys a body of the other pair.
    CInstance* a1 = Instance(0.0f, 0.0f, 1);
    CInstance* b1 = Instance(1.5f, 0.0f, 2);
    CInstance* a2 = Instance(100.0f, 0.0f, 1);
    CInstance* b2 = Instance(101.5f, 0.0f, 2);
    for (CInstance* i : {a1, b1, a2, b2}) world->BindFixture(*Box(1.0f, 1.0f, 1.0f), i, 0.0f, 0.0f);
    // One body of each pair is named, so whichever pair is reported first, its callback also
    // breaks the other. The array is static so that the callback can reach it.
    static CInstance* s_victims[2];
    s_victims[0] = a1;
    s_victims[1] = a2;
    static int s_events;
    s_events = 0;
    g_PhysicsListener.collision = [](CInstance*, CInstance*) {
        ++s_events;
        for (CInstance* victim : s_victims) {
            // The pointer is cleared with the body, so a later callback would skip this victim and
            // not destroy it twice. The comma keeps both steps under the one if.
            if (victim->physicsObject && victim->physicsObject->body) g_world->DestroyBody(victim->physicsObject),
                victim->physicsObject = nullptr;
        }
    };
    world->Update(60, false);
    // s_events counts callbacks and not sides, so two intact pairs would have given 2.
    EXPECT_EQ(s_events, 1) << "the second pair lost its body before its turn";
}

}  // namespace

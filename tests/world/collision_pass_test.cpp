// The collision pass in both modes: the tree and the pair table give the same events on random scenes,
// lasting overlaps, solids, parents, self-collisions, instances made during the pass, and the tree
// kept current through mass destruction, deactivation and room changes.
#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "world/collision.h"
#include "world/instance_geometry.h"
#include "world/instance_services.h"
#include "world/world_state.h"
#include "world_fixture.h"

namespace {

using worldtest::Log;

// A square sprite of `size` pixels with its origin at the top-left corner.
CSprite* PutBoxSprite(int32_t index, int32_t size, int32_t frames = 1, bool precise = false) {
    auto* sprite = new CSprite();
    sprite->frameCount = frames;
    sprite->width = sprite->height = size;
    sprite->bboxRight = sprite->bboxBottom = size - 1;
    sprite->precise = precise;
    Sprite_Store(index, sprite, ("spr_" + std::to_string(index)).c_str());
    return sprite;
}

void LogCollision(CInstance* self, CInstance* other) {
    Log().push_back(std::to_string(self->i_id) + ">" + std::to_string(other->i_id));
}

std::vector<std::string> Sorted(std::vector<std::string> events) {
    std::sort(events.begin(), events.end());
    return events;
}

class CollisionPass : public worldtest::WorldTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        g_World.variables.collisionTreeOption = GetParam();
        PutBoxSprite(0, 16);
    }
    // An object of the sprite; the collision events are added by the test.
    static void Object(int32_t index, int32_t parent = -1, bool solid = false) {
        CObject* object = AddObject(index, ("obj_" + std::to_string(index)).c_str(), parent);
        object->sprite = 0;
        if (solid) object->flags |= OBJECT_SOLID;
    }
    static void CollidesWith(int32_t object, int32_t other) { ObjectEvents_Set(object, EVENT_COLLISION, other, LogCollision); }
    CInstance* Make(float x, float y, int32_t object) { return m_live->CreateInstance(x, y, object); }
    // The motion and collision part of a step: previous positions kept, moved by speed, the pass.
    void Step() {
        for (CInstance* i = m_live->activeInstances.head; i; i = i->next) {
            i->i_xprevious = i->i_x;
            i->i_yprevious = i->i_y;
        }
        for (CInstance* i = m_live->activeInstances.head; i; i = i->next) {
            Instance_SetPosition(i, static_cast<float>(i->i_x + i->i_hspeed), static_cast<float>(i->i_y + i->i_vspeed));
        }
        HandleCollision();
        m_live->RemoveDestroyedInstances();
    }
    std::vector<std::string> TakeLog() {
        std::vector<std::string> events = Sorted(Log());
        Log().clear();
        return events;
    }
};

// One random scene's collision events, step by step. Instances move, some are destroyed and made.
std::vector<std::vector<std::string>> PlayRandomScene(bool tree, uint32_t seed, int32_t steps) {
    g_World.variables.collisionTreeOption = tree;
    std::mt19937 rng(seed);
    // 0 collides with 1; 2 collides with 3's parent 4 (so with 3 as well); 3 collides with 0.
    std::vector<std::string> log;
    auto* room = new CRoom();
    Run_SetCurrentRoom(room);
    std::uniform_int_distribution<int32_t> pos(0, 300), speed(-3, 3), object(0, 4), chance(0, 99);
    for (int32_t i = 0; i < 120; ++i) {
        CInstance* instance = room->CreateInstance(static_cast<float>(pos(rng)), static_cast<float>(pos(rng)), object(rng));
        instance->i_hspeed = static_cast<float>(speed(rng));
        instance->i_vspeed = static_cast<float>(speed(rng));
    }
    std::vector<std::vector<std::string>> perStep;
    for (int32_t step = 0; step < steps; ++step) {
        for (CInstance* i = room->activeInstances.head; i; i = i->next) {
            i->i_xprevious = i->i_x;
            i->i_yprevious = i->i_y;
            Instance_SetPosition(i, static_cast<float>(i->i_x + i->i_hspeed), static_cast<float>(i->i_y + i->i_vspeed));
        }
        // The same choices in both modes: they follow the creation order, which both share.
        std::vector<CInstance*> byId;
        for (CInstance* i = room->activeInstances.head; i; i = i->next) byId.push_back(i);
        std::sort(byId.begin(), byId.end(), [](CInstance* a, CInstance* b) { return a->i_id < b->i_id; });
        for (CInstance* i : byId) {
            int32_t roll = chance(rng);
            if (roll < 3) i->i_marked = true;
            else if (roll < 6) Instance_SetImageXScale(i, roll == 4 ? 2.0f : 1.0f);
        }
        if (chance(rng) < 50) room->CreateInstance(static_cast<float>(pos(rng)), static_cast<float>(pos(rng)), object(rng));
        HandleCollision();
        perStep.push_back(Sorted(Log()));
        Log().clear();
        room->RemoveDestroyedInstances();
    }
    delete room;
    Run_SetCurrentRoom(nullptr);
    return perStep;
}

class CollisionModes : public worldtest::WorldTest {};

TEST_F(CollisionModes, TreeAndPairTableGiveTheSameEventsOnRandomScenes) {
    PutBoxSprite(0, 16);
    for (int32_t i = 0; i < 5; ++i) {
        CObject* object = AddObject(i, ("obj_" + std::to_string(i)).c_str(), i == 3 ? 4 : -1);
        object->sprite = 0;
    }
    ObjectEvents_Set(0, EVENT_COLLISION, 1, LogCollision);
    ObjectEvents_Set(2, EVENT_COLLISION, 4, LogCollision);
    ObjectEvents_Set(3, EVENT_COLLISION, 0, LogCollision);
    size_t total = 0;
    for (uint32_t seed : {11u, 12u, 13u}) {
        SCOPED_TRACE(seed);
        int32_t lastId = g_World.room.lastInstanceId;
        // The pair table is built by the option in force.
        g_World.variables.collisionTreeOption = false;
        ObjectLists_Build();
        auto pairs = PlayRandomScene(false, seed, 40);
        g_World.room.lastInstanceId = lastId;
        g_World.variables.collisionTreeOption = true;
        ObjectLists_Build();
        auto tree = PlayRandomScene(true, seed, 40);
        ASSERT_EQ(pairs.size(), tree.size());
        for (size_t step = 0; step < pairs.size(); ++step) {
            ASSERT_EQ(pairs[step], tree[step]) << "step " << step;
            total += tree[step].size();
        }
    }
    EXPECT_GT(total, 200u) << "the scenes should collide often";
}

TEST_P(CollisionPass, LastingOverlapOfInstancesAtRestCollidesEveryStep) {
    Object(0);
    Object(1);
    CollidesWith(0, 1);
    MakeLiveRoom();
    CInstance* a = Make(10, 10, 0);
    CInstance* b = Make(20, 20, 1);
    CInstance* far = Make(100, 100, 1);
    (void)far;
    std::string expected = std::to_string(a->i_id) + ">" + std::to_string(b->i_id);
    for (int32_t step = 0; step < 5; ++step) {
        Step();
        EXPECT_EQ(TakeLog(), std::vector<std::string>{expected}) << "step " << step;
    }
    // Moving apart ends it; coming back starts it again.
    Instance_SetPosition(b, 60, 60);
    Step();
    EXPECT_TRUE(TakeLog().empty());
    Instance_SetPosition(b, 25, 10);
    Step();
    EXPECT_EQ(TakeLog(), std::vector<std::string>{expected});
}

TEST_P(CollisionPass, SolidWallSendsTheMoverBackAroundTheEvents) {
    Object(0);
    Object(1, -1, true);
    CollidesWith(0, 1);
    MakeLiveRoom();
    CInstance* mover = Make(0, 0, 0);
    Make(30, 0, 1);
    mover->i_hspeed = 10;
    // Each event sees the mover back where it was.
    static float seenX;
    ObjectEvents_Set(0, EVENT_COLLISION, 1, [](CInstance* self, CInstance*) { seenX = self->i_x; });
    Step();  // 10: free
    EXPECT_EQ(mover->i_x, 10);
    Step();  // 20: touches the wall (20..35 against 30..45): back to 10, on to 20, still touching, back
    EXPECT_EQ(seenX, 10);
    EXPECT_EQ(mover->i_x, 10);
    Step();
    EXPECT_EQ(mover->i_x, 10);
    // A mover that moves away in its event gets clear.
    ObjectEvents_Set(0, EVENT_COLLISION, 1, [](CInstance* self, CInstance*) { self->i_hspeed = -10; });
    Step();
    EXPECT_EQ(mover->i_x, 0);
}

TEST_P(CollisionPass, EventsWithAParentAnswerItsChildren) {
    Object(0);
    Object(1);     // parent
    Object(2, 1);  // child of 1
    CollidesWith(0, 1);
    MakeLiveRoom();
    CInstance* a = Make(0, 0, 0);
    CInstance* child = Make(5, 5, 2);
    Step();
    EXPECT_EQ(TakeLog(), std::vector<std::string>{std::to_string(a->i_id) + ">" + std::to_string(child->i_id)});
}

// Which of several collision events runs when Q (child of QP) meets X (child of XP, grandchild of XPP): the
// events with X itself are looked for up Q's whole chain before those with X's parent, and those before the
// ones with its grandparent; within one of them Q's own comes before its parent's.
template <int Tag>
void LogTag(CInstance*, CInstance*) {
    Log().push_back(std::to_string(Tag));
}

TEST_P(CollisionPass, TheOthersNearestObjectIsSoughtUpTheWholeChainFirst) {
    enum { XPP, XP, X, QP, Q };
    struct Case {
        const char* what;
        std::vector<std::pair<int32_t, int32_t>> events;  // (holder, other object); event i logs "i"
        const char* ran;
    };
    const Case cases[] = {
        {"the parent's event with X before Q's own with XP", {{Q, XP}, {QP, X}}, "1"},
        {"Q's own with X before its parent's", {{QP, X}, {Q, X}, {Q, XP}}, "1"},
        {"Q's own with XP before its parent's", {{QP, XP}, {Q, XP}}, "1"},
        {"XP before XPP, whoever holds them", {{Q, XPP}, {QP, XP}}, "1"},
        {"XPP when nothing nearer has one", {{QP, XPP}}, "0"},
    };
    static constexpr NativeEventRoutine kTagged[] = {LogTag<0>, LogTag<1>, LogTag<2>};
    Object(XPP);
    Object(XP, XPP);
    Object(X, XP);
    Object(QP);
    Object(Q, QP);
    MakeLiveRoom();
    Make(0, 0, Q);
    Make(5, 5, X);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int32_t holder : {Q, QP})
            for (int32_t other : {XPP, XP, X}) ObjectEvents_Set(holder, EVENT_COLLISION, other, nullptr);
        for (size_t i = 0; i < c.events.size(); ++i) ObjectEvents_Set(c.events[i].first, EVENT_COLLISION, c.events[i].second, kTagged[i]);
        Step();
        EXPECT_EQ(TakeLog(), std::vector<std::string>{c.ran});
    }
}

TEST_P(CollisionPass, SelfCollisionIsHandledTwicePerStepOnlyByThePairTable) {
    Object(0);
    CollidesWith(0, 0);
    MakeLiveRoom();
    CInstance* a = Make(0, 0, 0);
    CInstance* b = Make(5, 5, 0);
    std::string ab = std::to_string(a->i_id) + ">" + std::to_string(b->i_id);
    std::string ba = std::to_string(b->i_id) + ">" + std::to_string(a->i_id);
    Step();
    std::vector<std::string> expected = GetParam() ? std::vector<std::string>{ab, ba} : std::vector<std::string>{ab, ab, ba, ba};
    EXPECT_EQ(TakeLog(), Sorted(expected));
}

TEST_P(CollisionPass, InstanceMadeDuringThePassWaitsForTheNext) {
    Object(0);
    Object(1);
    CollidesWith(0, 1);
    MakeLiveRoom();
    static CRoom* room;
    room = m_live;
    static int32_t made;
    made = 0;
    // Each collision makes a further instance of 1 on top of the first.
    ObjectEvents_Set(0, EVENT_COLLISION, 1, [](CInstance* self, CInstance* other) {
        LogCollision(self, other);
        if (made++ == 0) room->CreateInstance(0, 0, 1);
    });
    Make(0, 0, 0);
    Make(2, 2, 1);
    Step();
    EXPECT_EQ(TakeLog().size(), 1u);
    Step();
    EXPECT_EQ(TakeLog().size(), 2u);
}

TEST_P(CollisionPass, DeactivatedAndDestroyedInstancesTakeNoPart) {
    Object(0);
    Object(1);
    CollidesWith(0, 1);
    MakeLiveRoom();
    CInstance* a = Make(0, 0, 0);
    CInstance* off = Make(2, 2, 1);
    CInstance* gone = Make(4, 4, 1);
    off->i_deactivated = true;
    m_live->UpdateActivation();
    gone->i_marked = true;
    Step();
    EXPECT_TRUE(TakeLog().empty());
    // Back on, it collides again, also after moving while it was off.
    off->i_deactivated = false;
    off->i_x = 3;
    m_live->UpdateActivation();
    Step();
    EXPECT_EQ(TakeLog(), std::vector<std::string>{std::to_string(a->i_id) + ">" + std::to_string(off->i_id)});
}

TEST_P(CollisionPass, ManyDestructionsRebuildTheTreeAndTheSurvivorsStillCollide) {
    Object(0);
    Object(1);
    CollidesWith(0, 1);
    for (int32_t destroyed : {250, 251}) {
        SCOPED_TRACE(destroyed);
        MakeLiveRoom();
        std::vector<CInstance*> doomed;
        for (int32_t i = 0; i < destroyed; ++i) doomed.push_back(Make(static_cast<float>(i * 3), 500, 1));
        CInstance* a = Make(0, 0, 0);
        CInstance* b = Make(8, 8, 1);
        Step();
        TakeLog();
        for (CInstance* i : doomed) {
            i->i_marked = true;
            g_World.room.destroyedCount++;
        }
        Step();
        EXPECT_EQ(TakeLog(), std::vector<std::string>{std::to_string(a->i_id) + ">" + std::to_string(b->i_id)});
        if (RTree* tree = Collision_GetTree()) {
            std::vector<CInstance*> left;
            RTreeRect all = tree->Bounds();
            tree->Search(all.min, all.max, [](CInstance* i, void* c) {
                static_cast<std::vector<CInstance*>*>(c)->push_back(i);
                return true;
            }, &left);
            EXPECT_EQ(left.size(), 2u);
        }
        delete m_live;
        m_live = nullptr;
        Run_SetCurrentRoom(nullptr);
    }
}

TEST_P(CollisionPass, AnotherRoomsInstancesDoNotCollide) {
    Object(0);
    Object(1);
    CollidesWith(0, 1);
    CRoom* first = MakeLiveRoom();
    Make(0, 0, 0);
    Make(5, 5, 1);
    Step();
    EXPECT_EQ(TakeLog().size(), 1u);
    // The first room stays alive (a persistent room) while the second runs; its instances leave their
    // objects' lists as the room switch does.
    auto objectLists = [](CRoom* room, bool join) {
        for (CInstance* i = room->activeInstances.head; i; i = i->next) {
            if (join) i->object->AddInstance(i);
            else i->object->RemoveInstance(i);
        }
    };
    objectLists(first, false);
    auto* second = new CRoom();
    Run_SetCurrentRoom(second);
    m_live = second;
    CInstance* c = Make(2, 2, 0);
    Step();
    auto log = TakeLog();
    ASSERT_EQ(log.size(), 0u) << log[0];
    CInstance* d = Make(3, 3, 1);
    Step();
    EXPECT_EQ(TakeLog(), std::vector<std::string>{std::to_string(c->i_id) + ">" + std::to_string(d->i_id)});
    // Back in the first room, its lasting overlap is found again.
    objectLists(second, false);
    objectLists(first, true);
    Run_SetCurrentRoom(first);
    m_live = first;
    Step();
    EXPECT_EQ(TakeLog().size(), 1u);
    delete second;
}

TEST_P(CollisionPass, AnEventDeletingAnObjectEndsItsPairsSafely) {
    Object(0);
    Object(1);
    ObjectEvents_Set(0, EVENT_COLLISION, 1, [](CInstance* self, CInstance* other) {
        LogCollision(self, other);
        Object_Delete(1);
    });
    MakeLiveRoom();
    for (int32_t i = 0; i < 4; ++i) {
        Make(static_cast<float>(i), 0, 0);
        Make(static_cast<float>(i), 2, 1);
    }
    Step();
    EXPECT_FALSE(TakeLog().empty());
    EXPECT_EQ(ObjectTypeTable_Find(1), nullptr);
    Step();
}

// The check list belongs to the tree, so this runs in tree mode only.
class CollisionTreePass : public CollisionPass {};

TEST_P(CollisionTreePass, AnimatedPreciseInstanceAtRestKeepsSearching) {
    PutBoxSprite(1, 16, 3, true);
    Object(0);
    Object(1);
    ObjectTypeTable_Find(0)->sprite = 1;
    CollidesWith(0, 1);
    MakeLiveRoom();
    CInstance* animated = Make(0, 0, 0);
    CInstance* still = Make(100, 100, 1);
    Step();
    EXPECT_EQ(animated->collisionCheckLink.owner, g_World.collision.checkList);
    EXPECT_EQ(still->collisionCheckLink.owner, nullptr);
    Step();
    EXPECT_EQ(animated->collisionCheckLink.owner, g_World.collision.checkList);
}

INSTANTIATE_TEST_SUITE_P(Modes, CollisionPass, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Tree" : "PairTable"; });
INSTANTIATE_TEST_SUITE_P(Modes, CollisionTreePass, ::testing::Values(true),
                         [](const ::testing::TestParamInfo<bool>&) { return std::string("Tree"); });

}  // namespace

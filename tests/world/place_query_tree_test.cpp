// Place queries with the collision tree, which test what they find as they search: the answers, self's box
// and entry afterwards, boxes still to be worked out that a query meets, instance_place's choice among many
// candidates, and a query loop that destroys what it finds from inside a collision event. Then the
// instance pool: a destroyed instance's block comes back as a fresh instance.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "collision_queries_fixture.h"
#include "support/sanitizer.h"
#include "script/instance_map.h"
#include "world/collision.h"
#include "world/run_command.h"
#include "world/world_state.h"


namespace {

using namespace worldtest;

constexpr double kPlaceNoOne = -4;

class TreePlaceQueries : public QueryWorld {
protected:
    void SetUp() override {
        QueryWorld::SetUp();
        g_World.variables.collisionTreeOption = true;
        BoxSprite(0, 10, 10);
    }
    // The rectangle the tree files the instance under once pending moves are applied.
    static RTreeRect FiledRect(CInstance* instance) {
        Collision_UpdateMoved();
        auto filed = g_World.collision.treeBoxes.find(instance);
        EXPECT_NE(filed, g_World.collision.treeBoxes.end());
        return filed == g_World.collision.treeBoxes.end() ? RTreeRect{} : filed->second;
    }
};

enum class ThingState { kNone, kPlain, kSolid, kDeactivated, kDestroyed };

struct TrialCase {
    const char* name;
    ThingState thing;
    float thingX, thingY;
    float trialX, trialY;
    bool free, empty, meeting;
};

// Self is a 10 x 10 box at (0, 0); the thing another at (thingX, thingY).
const TrialCase kTrialCases[] = {
    {"self alone, tried overlapping its own box", ThingState::kNone, 0, 0, 3, 3, true, true, false},
    {"self tried where it is", ThingState::kNone, 0, 0, 0, 0, true, true, false},
    {"a thing that is not solid", ThingState::kPlain, 20, 0, 15, 0, true, false, true},
    {"a solid thing", ThingState::kSolid, 20, 0, 15, 0, false, false, true},
    {"a solid thing just out of reach", ThingState::kSolid, 20, 0, 10, 0, true, true, false},
    {"a deactivated thing", ThingState::kDeactivated, 20, 0, 15, 0, true, true, false},
    {"a destroyed thing", ThingState::kDestroyed, 20, 0, 15, 0, true, true, false},
    {"a thing under self's own box, not under the trial", ThingState::kSolid, 5, 0, -30, 0, true, true, false},
    {"a thing far from self, under the trial", ThingState::kSolid, 150, 80, 145, 75, false, false, true},
};

TEST_F(TreePlaceQueries, SelfIsTestedWhereItIsTriedAndStaysFiledWhereItIs) {
    for (const TrialCase& c : kTrialCases) {
        SCOPED_TRACE(c.name);
        delete m_live;
        MakeLiveRoom(0);
        CInstance* self = Put(kPlayer, 0, 0, 0);
        CInstance* thing = nullptr;
        if (c.thing != ThingState::kNone) {
            thing = Put(kThing, c.thingX, c.thingY, 0, c.thing == ThingState::kSolid);
            if (c.thing == ThingState::kDeactivated) thing->i_deactivated = true;
            if (c.thing == ThingState::kDestroyed) thing->i_marked = true;
        }
        Collision_UpdateMoved();
        EXPECT_EQ(CallReal("place_free", {c.trialX, c.trialY}, self), c.free ? 1 : 0);
        EXPECT_EQ(CallReal("place_empty", {c.trialX, c.trialY}, self), c.empty ? 1 : 0);
        EXPECT_EQ(CallReal("place_meeting", {c.trialX, c.trialY, -3}, self), c.meeting ? 1 : 0);
        EXPECT_EQ(CallReal("place_meeting", {c.trialX, c.trialY, kThing}, self), c.meeting ? 1 : 0);
        EXPECT_EQ(CallReal("instance_place", {c.trialX, c.trialY, -3}, self), c.meeting ? thing->i_id : kPlaceNoOne);
        // Self never left: its place, its box, its tree entry, and the point queries that search the tree.
        EXPECT_EQ(self->i_x, 0);
        EXPECT_EQ(self->i_y, 0);
        const InstanceBox& box = Instance_GetBoundingBox(self);
        EXPECT_EQ(std::vector<int32_t>({box.left, box.top, box.right, box.bottom}), std::vector<int32_t>({0, 0, 9, 9}));
        RTreeRect filed = FiledRect(self);
        EXPECT_EQ(std::vector<int32_t>({filed.min[0], filed.min[1], filed.max[0], filed.max[1]}),
                  std::vector<int32_t>({0, 0, 9, 9}));
        EXPECT_EQ(Call("position_meeting", {Real(5), Real(5), Real(kPlayer)}).val.real, 1);
        const float px = c.trialX + 5, py = c.trialY + 5;
        EXPECT_EQ(Call("position_meeting", {Real(px), Real(py), Real(kPlayer)}).val.real,
                  px >= 0 && px < 10 && py >= 0 && py < 10 ? 1 : 0);
    }
}

// An instance placed without being marked moved (as the physics world places its bodies) keeps its old
// entry until a test works its box out. A query that meets it tests it and so files its box, also when
// another instance has already given the answer, just as testing every candidate in turn did.
TEST_F(TreePlaceQueries, AQueryFilesTheBoxOfAMovedInstanceItMeetsEvenAfterItsAnswer) {
    struct Query {
        const char* name;
        std::vector<double> args;
        double answerIsThing;  // 1: the answer is the clean thing's id, else the value itself
    };
    const Query queries[] = {{"place_meeting", {15, 0, -3}, 0}, {"place_meeting", {15, 0, kThing}, 0},
                             {"instance_place", {15, 0, -3}, 1}};
    for (const Query& q : queries) {
        SCOPED_TRACE(std::string(q.name) + " " + std::to_string(q.args[2]));
        delete m_live;
        MakeLiveRoom(0);
        CInstance* self = Put(kPlayer, 0, 0, 0);
        CInstance* clean = Put(kThing, 20, 0, 0, true);
        CInstance* placed = Put(kThing, 22, 0, 0);
        Collision_UpdateMoved();
        placed->i_x = 24;
        placed->boxDirty = true;
        const double answer = CallReal(q.name, q.args, self);
        EXPECT_EQ(answer, q.answerIsThing != 0 ? clean->i_id : 1);
        EXPECT_FALSE(placed->boxDirty);
        const RTreeRect filed = FiledRect(placed);
        EXPECT_EQ(std::vector<int32_t>({filed.min[0], filed.max[0]}), std::vector<int32_t>({24, 33}));
    }
}

// Many candidates under one trial, made in shuffled depth order so the tree's order and the answer's
// differ: instance_place answers the least depth, then the least id, and destroying each answer in
// turn walks through the rest in that order.
TEST_F(TreePlaceQueries, InstancePlaceAnswersLeastDepthThenLeastIdAmongMany) {
    CInstance* self = Put(kPlayer, 0, 0, 0);
    std::vector<float> depths = {3, -2, 7, -2, 0, 3, 3, -9, 7, 0, -2, 5, 1, -9, 4};
    std::shuffle(depths.begin(), depths.end(), std::mt19937(52));
    std::vector<CInstance*> things;
    for (size_t i = 0; i < depths.size(); ++i) {
        CInstance* thing = Put(kThing, 18.0f + static_cast<float>(i % 4), static_cast<float>(i % 3), 0);
        thing->i_depth = depths[i];
        things.push_back(thing);
    }
    std::vector<CInstance*> expected = things;
    std::sort(expected.begin(), expected.end(), [](const CInstance* a, const CInstance* b) {
        return a->i_depth != b->i_depth ? a->i_depth < b->i_depth : a->i_id < b->i_id;
    });
    for (CInstance* next : expected) {
        EXPECT_EQ(CallReal("place_meeting", {15, 0, kThing}, self), 1);
        ASSERT_EQ(CallReal("instance_place", {15, 0, kThing}, self), next->i_id) << "depth " << next->i_depth;
        Command_DestroyInstance(next);
    }
    EXPECT_EQ(CallReal("instance_place", {15, 0, kThing}, self), kPlaceNoOne);
    EXPECT_EQ(CallReal("place_meeting", {15, 0, kThing}, self), 0);
}

// The player's collision event clears the way ahead: it asks instance_place again and again and
// destroys each answer, while the pass still holds candidates of the instances it destroys.
int32_t g_placeLoopDestroyed = 0;

class TreePlaceLoop : public TreePlaceQueries {
public:
    static double Ask(const char* name, std::vector<double> args, CInstance* self) { return CallReal(name, args, self); }
};

void DestroyAheadInEvent(CInstance* self, CInstance*) {
    LogEvent("collide", self);
    for (;;) {
        double id = TreePlaceLoop::Ask("instance_place", {self->i_x + 15, self->i_y, 2}, self);
        if (id == kPlaceNoOne) break;
        Command_DestroyInstance(InstanceIdMap_Find(static_cast<int32_t>(id)));
        ++g_placeLoopDestroyed;
    }
}

TEST_F(TreePlaceLoop, AQueryLoopInACollisionEventDestroysWhatItFindsOnce) {
    ObjectEvents_Set(kPlayer, EVENT_COLLISION, kThing, DestroyAheadInEvent);
    g_placeLoopDestroyed = 0;
    CInstance* self = Put(kPlayer, 0, 0, 0);
    std::vector<CInstance*> things = {Put(kThing, 8, 0, 0), Put(kThing, 22, 0, 0), Put(kThing, 24, 4, 0),
                                      Put(kThing, 60, 0, 0)};
    Log().clear();
    HandleCollision();
    EXPECT_EQ(Log().front(), "collide 0 " + std::to_string(self->i_id)) << "one collision: with the thing it touches";
    EXPECT_EQ(std::count(Log().begin(), Log().end(), "collide 0 " + std::to_string(self->i_id)), 1);
    EXPECT_EQ(g_placeLoopDestroyed, 3) << "the three things 15 pixels ahead, each once";
    EXPECT_TRUE(things[0]->i_marked && things[1]->i_marked && things[2]->i_marked);
    EXPECT_FALSE(things[3]->i_marked);
    m_live->RemoveDestroyedInstances();
    Log().clear();
    HandleCollision();
    EXPECT_TRUE(std::find(Log().begin(), Log().end(), "collide 0 " + std::to_string(self->i_id)) == Log().end());
    EXPECT_EQ(ActiveIds(m_live), std::vector<int32_t>({self->i_id, things[3]->i_id}));
}

// ---- The instance pool ----

class InstancePoolReuse : public QueryWorld {};

TEST_F(InstancePoolReuse, ADestroyedInstancesBlockComesBackAsAFreshInstance) {
    BoxSprite(0, 10, 10);
    for (bool tree : {false, true}) {
        SCOPED_TRACE(tree ? "tree" : "lists");
        g_World.variables.collisionTreeOption = tree;
        CInstance* used = Put(kThing, 40, 30, 0, true);
        const int32_t usedId = used->i_id;
        used->i_depth = 12;
        used->i_hspeed = 3;
        used->i_timer[4] = 9;
        used->i_visible = false;
        RValue_InitReal(used->GetSlot(0), 77.0);
        const void* block = used;
        const int64_t freeBefore = Instance_PooledFreeBlocks();
        m_live->DeleteInstance(used);
        EXPECT_EQ(Instance_PooledFreeBlocks(), freeBefore + 1);
        EXPECT_EQ(InstanceIdMap_Find(usedId), nullptr);
        if (cltest::UnderAddressSanitizer()) {
            EXPECT_TRUE(cltest::AddressIsPoisoned(block)) << "a destroyed instance is still caught when touched";
            EXPECT_TRUE(cltest::AddressIsPoisoned(static_cast<const char*>(block) + sizeof(CInstance) - 1));
        }
        CInstance* fresh = Put(kWall, 5, 6);
        EXPECT_EQ(static_cast<const void*>(fresh), block) << "the warm block is taken first";
        EXPECT_EQ(Instance_PooledFreeBlocks(), freeBefore);
        EXPECT_GT(fresh->i_id, usedId);
        EXPECT_EQ(InstanceIdMap_Find(fresh->i_id), fresh);
        EXPECT_EQ(fresh->i_objindex, kWall);
        EXPECT_EQ(fresh->i_x, 5);
        EXPECT_EQ(fresh->i_xstart, 5);
        EXPECT_EQ(fresh->i_depth, 0);
        EXPECT_EQ(fresh->i_hspeed, 0);
        EXPECT_EQ(fresh->i_timer[4], -1);
        EXPECT_TRUE(fresh->i_visible);
        EXPECT_FALSE(fresh->i_marked);
        EXPECT_EQ(RValue_Kind(fresh->GetSlot(0)), VALUE_UNSET) << "no variable of the old instance";
        EXPECT_EQ(fresh->withLink.next, &fresh->withLink);
        m_live->DeleteInstance(fresh);
    }
}

// Reading a field of an instance after its destruction, while its block waits in the pool, is reported. The
// runtime's own code reads it (the test's code carries no sanitizer checks).
TEST_F(InstancePoolReuse, ReadingADestroyedInstanceIsReportedUnderTheSanitizer) {
    if (!cltest::UnderAddressSanitizer()) GTEST_SKIP() << "only the sanitizer build watches freed blocks";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    CInstance* gone = Put(kThing, 1, 2);
    m_live->DeleteInstance(gone);
    EXPECT_DEATH(
        {
            volatile int32_t steps = Instance_GetAlarm(gone, 0);
            (void)steps;
        },
        "use-after-poison");
}

// Many instances made and destroyed in waves reuse the blocks they gave back, in both orders of giving.
TEST_F(InstancePoolReuse, WavesOfInstancesReuseTheirBlocks) {
    std::vector<const void*> first;
    std::vector<CInstance*> wave;
    for (int32_t i = 0; i < 300; ++i) wave.push_back(Put(kThing, static_cast<float>(i), 0));
    for (CInstance* instance : wave) first.push_back(instance);
    std::sort(first.begin(), first.end());
    for (bool reversed : {false, true}) {
        if (reversed) std::reverse(wave.begin(), wave.end());
        for (CInstance* instance : wave) m_live->DeleteInstance(instance);
        const int64_t free = Instance_PooledFreeBlocks();
        wave.clear();
        for (int32_t i = 0; i < 300; ++i) wave.push_back(Put(kWall, 0, static_cast<float>(i)));
        EXPECT_EQ(Instance_PooledFreeBlocks(), free - 300);
        std::vector<const void*> again(wave.begin(), wave.end());
        std::sort(again.begin(), again.end());
        EXPECT_EQ(again, first);
        for (size_t i = 0; i < wave.size(); ++i) {
            ASSERT_EQ(wave[i]->i_y, static_cast<float>(i));
            ASSERT_EQ(InstanceIdMap_Find(wave[i]->i_id), wave[i]);
        }
    }
}

// More instances than the pool holds: the rest are carved from new slabs, each block whole, apart from
// every other and starting a cache line, and under the sanitizer the memory past the last block carved is
// not yet open.
TEST_F(InstancePoolReuse, BlocksCarvedFromNewSlabsStayApart) {
    const int64_t count = Instance_PooledFreeBlocks() + 300;
    std::vector<CInstance*> made;
    for (int64_t i = 0; i < count; ++i) {
        made.push_back(Put(kThing, static_cast<float>(i), 0));
        made.back()->i_depth = static_cast<float>(i);
    }
    if (cltest::UnderAddressSanitizer()) {
        EXPECT_TRUE(cltest::AddressIsPoisoned(reinterpret_cast<const char*>(made.back()) + sizeof(CInstance)));
    }
    for (int64_t i = 0; i < count; ++i) ASSERT_EQ(made[static_cast<size_t>(i)]->i_depth, static_cast<float>(i));
    std::vector<const char*> blocks;
    for (CInstance* instance : made) {
        blocks.push_back(reinterpret_cast<const char*>(instance));
        ASSERT_EQ(reinterpret_cast<std::uintptr_t>(instance) % 64, 0u) << "block " << blocks.size() - 1;
    }
    std::sort(blocks.begin(), blocks.end());
    for (size_t i = 1; i < blocks.size(); ++i) {
        ASSERT_GE(blocks[i] - blocks[i - 1], static_cast<std::ptrdiff_t>(sizeof(CInstance)));
    }
    const int64_t freeBefore = Instance_PooledFreeBlocks();
    for (CInstance* instance : made) m_live->DeleteInstance(instance);
    EXPECT_EQ(Instance_PooledFreeBlocks(), freeBefore + count);
}

}  // namespace

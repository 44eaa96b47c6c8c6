// The collision and position queries against instances with and without precise masks: the shape
// built-ins, instance_position and instance_place, the position_ built-ins, and random scenes on which
// the list and tree forms of the place queries must agree.
#include <random>

#include "collision_queries_fixture.h"
#include "support/capture_console.h"
#include "world/collision.h"
#include "world/instance_geometry.h"
#include "world/instance_object.h"

namespace {

using namespace worldtest;

// Sprite 0: a plain 10 x 10 box. Sprite 1: a precise 10 x 10 lower-left triangle (solid where column <= row).
class CollisionQueries : public QueryWorld, public ::testing::WithParamInterface<bool> {
protected:
    // The base SetUp makes the three objects and the live room, and the mode is chosen after it.
    // QueryWorld::TearDown puts the option back to false, so a tree run does not leave its mode to
    // the next test.
    void SetUp() override {
        QueryWorld::SetUp();
        g_World.variables.collisionTreeOption = GetParam();
        BoxSprite(0, 10, 10);
        // Row r is solid in columns 0..r, so the clear part is the upper right. With the sprite at
        // (50, 50), the point (50, 56) is column 0, row 6 and solid, while (52, 50) is column 2,
        // row 0 and clear.
        MaskSprite(1, 10, 10, [](int32_t column, int32_t row) { return column <= row; });
    }
};

// One triangle is probed with each shape twice, once by its box and once by its mask. For example,
// the line at x = 55 from y = 40 to 52 crosses column 5 in rows 0..2. It is inside the box, but
// column 5 is solid only from row 5, so the precise answer is a miss.
TEST_P(CollisionQueries, ShapesMeetBoxesAndPreciseMasks) {
    CInstance* triangle = Put(kThing, 50, 50, 1);  // box 50..59 x 50..59
    double id = triangle->i_id;
    struct Case {
        const char* name;
        std::vector<double> shape;  // the shape's arguments before object, precise, notme
        // The answers expected with the precise argument 0 and 1. They differ where the shape
        // covers only clear pixels of the box.
        bool boxHit, maskHit;
        const char* why;
    } cases[] = {
        {"collision_point", {50, 56}, true, true, "a solid pixel"},
        {"collision_point", {52, 50}, true, false, "a clear pixel of the box"},
        {"collision_point", {59.4, 59.4}, true, true, "the last pixel"},
        {"collision_point", {59.6, 59.6}, true, false, "inside the box, but the mask is read at the nearest pixel, (60, 60)"},
        {"collision_point", {60, 55}, false, false, "right + 1 is outside"},
        {"collision_point", {49.9, 55}, false, false, "left of the box"},
        {"collision_rectangle", {56, 50, 59, 53}, true, false, "the clear upper-right corner"},
        {"collision_rectangle", {53, 53, 40, 70}, true, true, "given in reverse, over solid pixels"},
        {"collision_rectangle", {60, 40, 70, 70}, false, false, "touching the box's right + 1"},
        {"collision_circle", {50, 58, 3}, true, true, "around a solid pixel"},
        {"collision_circle", {59, 50, 1}, true, false, "around the clear corner"},
        {"collision_circle", {45, 45, 4}, false, false, "the square meets the box's corner, the circle does not"},
        {"collision_ellipse", {45, 55, 53, 63}, true, true, "over the solid edge"},
        {"collision_ellipse", {56, 48, 62, 54}, true, false, "over the clear corner"},
        {"collision_line", {51, 40, 51, 55}, true, true, "down through solid pixels"},
        {"collision_line", {55, 40, 55, 52}, true, false, "down into the clear part only"},
        {"collision_line", {40, 45, 70, 45}, false, false, "above the box"},
        {"collision_line", {70, 70, 40, 40}, true, true, "the diagonal, ends reversed"},
    };
    for (const Case& c : cases) {
        for (bool precise : {false, true}) {
            std::vector<double> args = c.shape;
            // Completes the call in the order the built-ins take it: object, precise, notme. No
            // self is passed here, so notme stays 0.
            args.insert(args.end(), {kThing, precise ? 1.0 : 0.0, 0});
            bool hit = precise ? c.maskHit : c.boxHit;
            EXPECT_EQ(CallReal(c.name, args), hit ? id : -4) << c.name << (precise ? " precise: " : ": ") << c.why;
        }
    }
}

// The boxes overlap on purpose: first covers 0..9 x 0..9, second 5..14 x 0..9 and the wall 5..14 x
// 5..14. So (7, 3) lies in first and second, (2, 3) in first alone, and (7, 7) in all three.
TEST_P(CollisionQueries, ShapesWalkTheSelectionInOrderAndSkipWhatDoesNotCount) {
    CInstance* first = Put(kThing, 0, 0, 0);
    CInstance* second = Put(kThing, 5, 0, 0);
    CInstance* wall = Wall(5, 5, 0);
    EXPECT_EQ(CallReal("collision_point", {7, 3, kThing, 0, 0}), first->i_id) << "first in the object's list";
    EXPECT_EQ(CallReal("collision_point", {7, 3, kThing, 0, 1}, first), second->i_id) << "notme skips self";
    EXPECT_EQ(CallReal("collision_point", {2, 3, kThing, 0, 1}, first), -4) << "self was the only one there";
    EXPECT_EQ(CallReal("collision_point", {7, 7, static_cast<double>(wall->i_id), 0, 0}), wall->i_id);
    EXPECT_EQ(CallReal("collision_point", {7, 7, static_cast<double>(wall->i_id), 0, 1}, wall), -4) << "an id of self with notme";
    // The wall covers (7, 7) and is passed as self, so a lookup that turned -1 into self would
    // return its id instead of -4. The next check does the same for -2 with the wall as other.
    // position_meeting does resolve both numbers.
    EXPECT_EQ(CallReal("collision_point", {7, 7, -1, 0, 0}, wall), -4) << "-1 names no object here";
    EXPECT_EQ(CallReal("collision_point", {7, 7, -2, 0, 0}, first, wall), -4) << "nor does -2";
    // Only the flag is set, with no call to UpdateActivation, so the query has to answer rightly
    // from the flag.
    first->i_deactivated = true;
    EXPECT_EQ(CallReal("collision_point", {7, 3, kThing, 0, 0}), second->i_id) << "deactivated instances do not count";
    second->i_marked = true;
    EXPECT_EQ(CallReal("collision_rectangle", {0, 0, 9, 4, kThing, 0, 0}), -4) << "nor do marked ones";
    // With first deactivated and second marked, the wall is the one instance left to find. The
    // rectangle now reaches down to row 9, and the wall starts at row 5.
    EXPECT_NE(CallReal("collision_rectangle", {0, 0, 9, 9, -3, 0, 0}), -4) << "-3: every instance";
}

TEST_P(CollisionQueries, InstancePositionTestsPrecisely) {
    CInstance* triangle = Put(kThing, 50, 50, 1);
    // The box ends at row 49, just above the triangle. That leaves (52, 50) covered by nothing but
    // a clear mask pixel, which is why position_empty gives 1 there.
    CInstance* box = Put(kWall, 52, 40, 0);  // 52..61 x 40..49
    EXPECT_EQ(CallReal("instance_position", {50, 56, kThing}), triangle->i_id);
    EXPECT_EQ(CallReal("instance_position", {52, 50, kThing}), -4) << "a clear pixel of the mask";
    EXPECT_EQ(CallReal("instance_position", {55, 45, -3}), box->i_id);
    EXPECT_EQ(CallReal("position_empty", {52, 50}), 1);
    EXPECT_EQ(CallReal("position_empty", {50, 56}), 0);
}

TEST_P(CollisionQueries, PositionMeetingIsABoolAndAgreesWithInstancePosition) {
    // Both links are set by hand, the parent's index and the pointer to it, because the objects
    // already exist. They make the wall count as a kThing in the cases below.
    Object_Find(kWall)->parent = kThing;
    Object_Find(kWall)->parentObject = Object_Find(kThing);
    CInstance* triangle = Put(kThing, 50, 50, 1);
    CInstance* wall = Wall(52, 40, 0);
    struct Case {
        float x, y;
        int32_t selection;
        bool met;
        const char* why;
    } cases[] = {
        {50, 56, kThing, true, "a solid pixel of the object"},
        {52, 50, kThing, false, "a clear pixel"},
        {55, 45, kThing, true, "a child object's instance counts for its parent"},
        {55, 45, kWall, true, "and for its own object"},
        {55, 45, kPlayer, false, "another object"},
        {55, 45, -3, true, "every instance"},
        {55, 45, wall->i_id, true, "an instance id"},
        {50, 56, wall->i_id, false, "another instance's id"},
        {55, 45, 9, false, "no such object"},
        {-1e30f, 1e30f, -3, false, "far away"},
    };
    for (const Case& c : cases) {
        RValue r = Call("position_meeting", {Real(c.x), Real(c.y), Real(c.selection)}, triangle, wall);
        // The kind is checked apart from the value, since a plain real 0 or 1 would pass the
        // second check as well.
        EXPECT_EQ(RValue_Kind(&r), VALUE_BOOL) << c.why;
        EXPECT_EQ(r.val.real != 0, c.met) << c.why;
    }
    RValue r = Call("position_meeting", {Real(55), Real(45), Real(-1)}, wall, triangle);
    EXPECT_NE(r.val.real, 0) << "-1 is self's id";
    // Other is the triangle, whose box starts at y = 50, so y = 45 misses it. The wall does cover
    // the point, so a mix-up of self and other would show in one of these two checks.
    r = Call("position_meeting", {Real(55), Real(45), Real(-2)}, wall, triangle);
    EXPECT_EQ(r.val.real, 0) << "-2 is other's id";
}

TEST_P(CollisionQueries, PositionDestroyAndChangeTakeEveryInstanceAtThePoint) {
    // The sprite also keeps the changed box at 45..54 x 50..59, so it still covers (50, 56) when
    // position_destroy is called there.
    Object_Find(kWall)->sprite = 0;  // a changed instance takes its new object's sprite
    CInstance* triangle = Put(kThing, 50, 50, 1);
    CInstance* box = Put(kThing, 45, 50, 0);  // 45..54
    CInstance* away = Put(kThing, 0, 0, 0);
    Log().clear();
    CallReal("position_change", {52, 50, 7, 1});
    EXPECT_NE(LastError().find("Asking to change into non-existing object: 7"), std::string::npos);
    CallReal("position_change", {52, 50, kWall, 1});
    // The log was last cleared before the failed change to object 7, so this also shows that the
    // failed call ran no events. The old object's destroy event comes before the new object's
    // create event.
    EXPECT_EQ(Log(), (std::vector<std::string>{"destroy 2 " + std::to_string(box->i_id), "create 1 " + std::to_string(box->i_id)}))
        << "the triangle's mask is clear at (52, 50)";
    EXPECT_EQ(triangle->i_objindex, kThing);
    Log().clear();
    CallReal("position_destroy", {50, 56});
    EXPECT_TRUE(triangle->i_marked);
    EXPECT_TRUE(box->i_marked);
    EXPECT_FALSE(away->i_marked);
    // Both instances at the point are already marked, so a second call must not take them again.
    // The log keeps its two destroy entries.
    CallReal("position_destroy", {50, 56});
    EXPECT_EQ(Log().size(), 2u) << "each destroy event ran once";
}

TEST_P(CollisionQueries, InstancePlaceFindsWhatSelfWouldMeet) {
    CInstance* self = Put(kPlayer, 0, 0, 0);
    CInstance* triangle = Put(kThing, 50, 50, 1);
    EXPECT_EQ(CallReal("instance_place", {42, 50, kThing}, self), triangle->i_id) << "self's box reaches column 0, rows 0..9: solid";
    // Placed at (55, 41), self covers 55..64 x 41..50 and shares only row 50 with the triangle.
    // That is mask row 0, columns 5..9, all clear.
    EXPECT_EQ(CallReal("instance_place", {55, 41, kThing}, self), -4) << "only the clear corner under self";
    EXPECT_EQ(CallReal("instance_place", {0, 0, -3}, self), -4) << "self never meets itself";
    // The queries ask about other places, yet self must be left where it stood.
    EXPECT_EQ(self->i_x, 0);
    Instance_SetSpriteIndex(self, 1);
    // Self's solid bottom row now lies at y = 50 over x 55..64, but the triangle's top row is
    // solid only at x = 50. At (45, 45) the two meet: pixel (50, 50) is column 5, row 5 of self
    // and column 0, row 0 of the triangle.
    EXPECT_EQ(CallReal("instance_place", {55, 41, kThing}, self), -4) << "two precise masks";
    EXPECT_EQ(CallReal("instance_place", {45, 45, kThing}, self), triangle->i_id);
}

// All three candidates share one spot and differ only in depth and age, so the answer shows the
// rule of choice alone. Self at x = 15 covers 15..24 and meets each of them from x = 20.
TEST_P(CollisionQueries, InstancePlaceChoosesAmongSeveral) {
    CInstance* self = Put(kPlayer, 0, 0, 0);
    CInstance* older = Put(kThing, 20, 0, 0);
    CInstance* deeper = Put(kThing, 20, 0, 0);
    CInstance* shallow = Put(kThing, 20, 0, 0);
    older->i_depth = 5;
    deeper->i_depth = 10;
    shallow->i_depth = -1;
    double expected = GetParam() ? shallow->i_id : older->i_id;
    EXPECT_EQ(CallReal("instance_place", {15, 0, kThing}, self), expected)
        << "the tree: least depth; the lists: first in the object's list";
    // Now older and shallow tie at depth 5, with deeper at 10. The tie goes to the lower id, which
    // is where the two modes agree again.
    shallow->i_depth = 5;
    EXPECT_EQ(CallReal("instance_place", {15, 0, kThing}, self), older->i_id) << "equal depths: least id, also first in the list";
}

// A negative selection other than every instance names no object: nothing is met, and the tree form logs
// each candidate it turns away: the other instance and self, whose box the search also finds.
TEST_P(CollisionQueries, InstancePlaceWithANegativeSelectionMeetsNothing) {
    CInstance* self = Put(kPlayer, 0, 0, 0);
    CInstance* thing = Put(kThing, 20, 0, 0);
    cltest::DebugConsoleCapture log;
    EXPECT_EQ(CallReal("instance_place", {15, 0, -5}, self), -4);
    EXPECT_EQ(log.text, GetParam() ? "not sure if this should happen\nnot sure if this should happen\n" : "");
    EXPECT_EQ(CallReal("instance_place", {15, 0, -3}, self), thing->i_id) << "-3 names every instance";
}

TEST_P(CollisionQueries, CoordinatesFarOutsideTheIntegerRangeAreAnsweredSafely) {
    CInstance* self = Put(kPlayer, 0, 0, 0);
    CInstance* triangle = Put(kThing, 50, 50, 1);
    // 3e9 is past the largest 32-bit integer, 2147483647, and 1e30 is past the 64-bit range too.
    // Converting such a value straight to an integer is undefined in C++, so the queries must cope
    // with it before any mask or cell is indexed.
    for (double far : {1e30, -1e30, 3e9, -3e9}) {
        for (double precise : {0.0, 1.0}) {
            EXPECT_EQ(CallReal("collision_point", {far, far, -3, precise, 0}), -4) << far;
            EXPECT_EQ(CallReal("collision_rectangle", {far, far, far, far, -3, precise, 0}), -4) << far;
            EXPECT_EQ(CallReal("collision_circle", {far, far, 1, -3, precise, 0}), -4) << far;
            EXPECT_EQ(CallReal("collision_ellipse", {far, far, far, far, -3, precise, 0}), -4) << far;
        }
        EXPECT_EQ(CallReal("place_free", {far, far}, self), 1) << far;
        EXPECT_EQ(CallReal("place_meeting", {far, far, -3}, self), 0) << far;
        EXPECT_EQ(CallReal("instance_place", {far, far, kThing}, self), -4) << far;
        EXPECT_EQ(Call("position_meeting", {Real(far), Real(far), Real(-3)}).val.real, 0) << far;
    }
    // A long segment is clipped to the box before the mask is read: it runs down the solid diagonal.
    EXPECT_EQ(CallReal("collision_line", {-1e6, -1e6, 1e6, 1e6, kThing, 1, 0}), triangle->i_id);
    // Within the box this line runs from (54, 50) to (59, 55), where the column is 4 more than the
    // row, so each pixel it reads is clear.
    EXPECT_EQ(CallReal("collision_line", {-1e6, -1e6 - 4, 1e6, 1e6 - 4, kThing, 1, 0}), -4) << "4 pixels above it: clear";
    EXPECT_EQ(self->i_x, 0);
}

// Each test of the suite runs once per mode, and the suffix Lists or Tree in its name tells which
// one failed.
INSTANTIATE_TEST_SUITE_P(BothCollisionModes, CollisionQueries, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Tree" : "Lists"; });

// ---- The list and tree forms agree on random scenes ----

class PlaceQueryModes : public QueryWorld {};

// Each scene is built once and asked the same probes twice, first through the lists and then
// through the tree. The queries must leave the scene unchanged, or the second round would be asked
// about a different one.
TEST_F(PlaceQueryModes, ListsAndTreeGiveTheSameAnswersOnRandomScenes) {
    BoxSprite(0, 10, 10);
    BoxSprite(1, 24, 6);
    // A disc around (6, 6): columns 1..11 are solid on the middle row, as 5 * 5 = 25 is within 30,
    // while column 0 gives 36 and is clear.
    MaskSprite(2, 12, 12, [](int32_t column, int32_t row) { return (column - 6) * (column - 6) + (row - 6) * (row - 6) <= 30; });
    MaskSprite(3, 8, 16, [](int32_t column, int32_t row) { return column <= row / 2; });
    std::mt19937 random(1234);
    auto pick = [&](int32_t n) { return static_cast<int32_t>(random() % static_cast<uint32_t>(n)); };
    for (int32_t scene = 0; scene < 8; scene++) {
        // The scene is made in list mode, and the tree is built from the finished room further
        // down.
        g_World.variables.collisionTreeOption = false;
        // The first scene drops the room made by SetUp. Later scenes find m_live null, and
        // deleting null does nothing.
        delete m_live;
        MakeLiveRoom(0);
        std::vector<CInstance*> all;
        for (int32_t i = 0; i < 40; i++) {
            CInstance* instance = Put(pick(3), static_cast<float>(pick(200)), static_cast<float>(pick(100)), pick(4), pick(2) == 0);
            if (pick(4) == 0) Instance_SetImageXScale(instance, 2.0f);
            if (pick(6) == 0) instance->i_marked = true;
            all.push_back(instance);
        }
        CInstance* self = all[0];
        // Self asks all the questions, so it must not be one of the instances marked at random
        // above.
        self->i_marked = false;
        struct Probe {
            float x, y;
            int32_t object;
        };
        std::vector<Probe> probes;
        // Probes run from -10 to 209 across and -10 to 109 down, while instances start within
        // 0..199 and 0..99, so some probes fall outside the crowd.
        for (int32_t i = 0; i < 150; i++) probes.push_back({static_cast<float>(pick(220) - 10), static_cast<float>(pick(120) - 10), pick(3)});
        // Gives five answers per probe in a fixed order, which the failure message below undoes:
        // index 13 is probe 2, query 3, the instance_place one.
        auto answers = [&] {
            std::vector<double> out;
            for (const Probe& p : probes) {
                out.push_back(CallReal("place_free", {p.x, p.y}, self));
                out.push_back(CallReal("place_empty", {p.x, p.y}, self));
                out.push_back(CallReal("place_meeting", {p.x, p.y, static_cast<double>(p.object)}, self));
                out.push_back(CallReal("instance_place", {p.x, p.y, static_cast<double>(p.object)}, self));
                RValue met = Call("position_meeting", {Real(p.x), Real(p.y), Real(p.object)}, self);
                out.push_back(met.val.real);
            }
            return out;
        };
        std::vector<double> lists = answers();
        g_World.variables.collisionTreeOption = true;
        Collision_RebuildTree();
        std::vector<double> tree = answers();
        ASSERT_EQ(lists.size(), tree.size());
        int32_t hits = 0;
        for (size_t i = 0; i < lists.size(); i++) {
            EXPECT_EQ(lists[i], tree[i]) << "scene " << scene << ", probe " << i / 5 << ", query " << i % 5;
            // Counts hits of place_meeting, instance_place and position_meeting only. place_free
            // and place_empty are left out because their 1 means that nothing was met.
            hits += lists[i] != 0 && lists[i] != -4 && (i % 5 != 0 && i % 5 != 1) ? 1 : 0;
        }
        EXPECT_GT(hits, 10) << "the scene is busy enough to test something";
        // The tree refers to the room's instances, so it goes before the room that owns them is
        // deleted.
        Collision_DropTree();
        delete m_live;
        m_live = nullptr;
        Run_SetCurrentRoom(nullptr);
    }
}

}  // namespace

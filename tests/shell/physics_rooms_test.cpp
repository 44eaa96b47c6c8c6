// Physics across room changes: a persistent instance leaves its joints with its old body and gets a body in
// the next room's world; a persistent room keeps its world unstepped while away; a room that is not
// persistent takes its world and joints with it.
#include <gtest/gtest.h>

#include <vector>

#include "physics/physics_joint.h"
#include "physics/physics_object.h"
#include "physics/physics_world.h"
#include "platform/memory.h"
#include "script/instance.h"
#include "script/instance_map.h"
#include "shell/frame.h"
#include "shell/game_data_fixture.h"
#include "shell/room_switch.h"
#include "shell/shell_state.h"
#include "support/test_sprites.h"
#include "world/object_type.h"
#include "world/room.h"
#include "world/world_state.h"

namespace {

// Builds a small two-room physics game by hand and walks one persistent instance through it. SetUp
// loads a minimal data file and registers the two object types, AddRoom gives each room its own
// physics world, and the test starts the game, changes rooms and compares worlds, bodies and
// joints by pointer, count and id. All of this lives in global state, so TearDown has to clear it
// after each test.
class PhysicsRoomsTest : public gamedata::LoadTest {
protected:
    void SetUp() override {
        LoadTest::SetUp();
        g_Platform.switches.headless = false;
        ASSERT_TRUE(BuildAndLoad(R"({"bytecode_version": 16, "header": {"room_order": [0]}})")) << LoadErrorText();
        Room_Init();
        cltest::PutSprite(0, 1);
        // Object 0 is a physical 8-pixel square; object 1 the same, persistent.
        for (int32_t index : {0, 1}) {
            auto* object = new CObject(index);
            object->usesPhysics = true;
            object->sprite = 0;
            object->shape = 1;
            object->density = 1.0f;
            object->pointCount = 4;
            // The allocation, pointCount and the copy loop below must agree on four corners.
            object->points = static_cast<ObjectPoint*>(CL_ALLOC(4 * sizeof(ObjectPoint)));
            const ObjectPoint square[4] = {{0, 0}, {8, 0}, {8, 8}, {0, 8}};
            for (int32_t i = 0; i < 4; ++i) object->points[i] = square[i];
            if (index == 1) object->flags |= OBJECT_PERSISTENT;
            ObjectTypeTable_Insert(index, object);
        }
        g_Shell.run = ShellRunControl();
        g_Shell.run.running = true;
        g_Shell.run.sleepEnabled = false;
    }
    void TearDown() override {
        Run_EndGame();
        World_FreeCarriedInstances();
        InstanceIdMap_DeleteAll();
        World_ResetState();
        g_Shell.run = ShellRunControl();
        LoadTest::TearDown();
    }
    // The test writes the id before the object index: {200, 100, 30, 1} is instance 30 of
    // persistent object 1 at (200, 100).
    struct Placed {
        int32_t x, y, id, objectIndex;
    };
    static CRoom* AddRoom(const std::vector<Placed>& placed, bool persistent) {
        CRoom* room = Room_Get(Room_Add());
        room->hasDefinitions = room->instanceMarker = true;
        for (const Placed& p : placed) {
            // The definition takes the object index before the id, the reverse of Placed; both are
            // integers, so a mix-up would still compile.
            room->instanceDefinitions.push_back({p.x, p.y, p.objectIndex, p.id, -1, 1.0f, 1.0f, 0xFFFFFFFFu, 0.0f});
        }
        room->persistent = persistent;
        room->physicsWorldFlag = true;
        room->physicsWorld = new CPhysicsWorld(0.1f, 30);
        return room;
    }
    static CInstance* Find(int32_t id) { return InstanceIdMap_Find(id); }
};

TEST_F(PhysicsRoomsTest, BodiesAndJointsFollowTheRoomsAndTheirWorlds) {
    AddRoom({{100, 100, 10, 0}, {200, 100, 30, 1}}, true);
    AddRoom({{50, 50, 20, 0}, {80, 50, 21, 0}}, false);
    // Replaces the loaded file's one-room order with the two rooms just added.
    g_World.room.order = {0, 1};
    ASSERT_TRUE(StartGame());
    CPhysicsWorld* first = g_World.room.current->physicsWorld;
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(first->BodyCount(), 2);
    ASSERT_NE(Find(30)->physicsObject, nullptr);
    // Ties instance 10, which stays behind, to instance 30, which is carried on, so the joint must
    // go when only one of its two bodies leaves.
    const int32_t held = first->CreateDistanceJoint(Find(10)->physicsObject, Find(30)->physicsObject, 100, 100, 200,
                                                    100, false);
    ASSERT_GT(held, 0);
    PhysicsBodyState kept{};
    // Taken before leaving, to compare with the state on return.
    ASSERT_TRUE(Find(10)->physicsObject->ReadState(&kept));

    World_GotoRoom(1);
    CPhysicsWorld* second = g_World.room.current->physicsWorld;
    ASSERT_NE(second, nullptr);
    ASSERT_NE(second, first);
    EXPECT_EQ(PhysicsJoint_Find(held), nullptr) << "the carried instance's old body took its joint along";
    EXPECT_EQ(first->BodyCount(), 1) << "the kept room keeps its own instance's body";
    ASSERT_NE(Find(30), nullptr);
    ASSERT_NE(Find(30)->physicsObject, nullptr);
    EXPECT_EQ(Find(30)->physicsObject->world, second);
    // Instances 20 and 21 of this room plus the carried 30.
    EXPECT_EQ(second->BodyCount(), 3);
    // Neither welded body is persistent, so this joint can only vanish along with its room's
    // world. The anchor x of 65 lies midway between 50 and 80.
    const int32_t local = second->CreateWeldJoint(Find(20)->physicsObject, Find(21)->physicsObject, 65, 50, 0, 0, 0,
                                                  false);
    ASSERT_GT(local, 0);
    // Reads the instance's own y, not the body's, so the check after the frames also covers the
    // position reaching the instance.
    const float startY = Find(30)->i_y;
    for (int i = 0; i < 5; ++i) Run_DoFrame();
    EXPECT_GT(Find(30)->i_y, startY) << "the current room's world steps";

    World_GotoRoom(0);
    EXPECT_EQ(PhysicsJoint_Find(local), nullptr) << "the room that was not kept took its world's joints";
    EXPECT_EQ(g_World.room.current->physicsWorld, first);
    EXPECT_EQ(first->BodyCount(), 2) << "the carried instance has a body in the kept world again";
    ASSERT_NE(Find(10), nullptr);
    PhysicsBodyState now{};
    ASSERT_TRUE(Find(10)->physicsObject->ReadState(&now));
    // Exact float equality is intended: the state must be untouched, not merely close.
    EXPECT_EQ(now.x, kept.x);
    EXPECT_EQ(now.y, kept.y) << "the kept world did not step while away";
    EXPECT_EQ(Find(30)->physicsObject->world, first);
}

}  // namespace

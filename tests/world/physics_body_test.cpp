// An instance owns its physics body: making the body again for the next room, or changing the instance to
// another object, frees the old one whether or not the room has a physics world. The sanitizer build's
// leak check at the end of the test process is what sees a body dropped without being freed.
#include <gtest/gtest.h>

#include "physics/physics_object.h"
#include "script/instance.h"
#include "shell/composition_root.h"
#include "world/instance_object.h"
#include "world/object_type.h"
#include "world/room.h"
#include "world/world_state.h"

namespace {

class PhysicsBodyTest : public ::testing::Test {
protected:
    void SetUp() override {
        CompositionRoot_Start();
        for (int32_t index : {kPhysical, kOther}) {
            auto* object = new CObject(index);
            object->usesPhysics = true;
            ObjectTypeTable_Insert(index, object);
        }
    }
    void TearDown() override { CompositionRoot_Shutdown(); }

    static constexpr int32_t kPhysical = 5;
    static constexpr int32_t kOther = 6;
};

TEST_F(PhysicsBodyTest, ANewBodyReplacesTheOldOneWhichIsFreed) {
    CPhysicsWorld world;
    CRoom withWorld;
    withWorld.physicsWorld = &world;
    CRoom withoutWorld;
    struct Case {
        const char* name;
        CRoom* room;
        bool changeObject;
    };
    const Case cases[] = {
        {"carried into a room without a physics world", &withoutWorld, false},
        {"carried into a room with one", &withWorld, false},
        {"changed to another object outside a room", nullptr, true},
        {"changed to another object in a room with a physics world", &withWorld, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* instance = new CInstance(0, 0, 100001, kPhysical, false);
        Instance_CreatePhysicsFixture(instance, c.room);
        const CPhysicsObject* first = instance->physicsObject;
        ASSERT_NE(first, nullptr);
        g_World.room.current = c.room;
        if (c.changeObject) Instance_ChangeObject(instance, kOther);
        else Instance_RecreatePhysicsFixture(instance, c.room);
        EXPECT_NE(instance->physicsObject, nullptr) << "the object still uses physics: it gets a new body";
        g_World.room.current = nullptr;
        delete instance;  // the instance's current body goes with it
    }
    withWorld.physicsWorld = nullptr;
}

}  // namespace

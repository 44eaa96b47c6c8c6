// An instance owns its physics body: making the body again for the next room, or changing the instance to
// another object, frees the old one whether or not the room has a physics world. The sanitizer build's
// leak check at the end of the test process is what sees a body dropped without being freed.
#include <gtest/gtest.h>

#include "physics/physics_object.h"
#include "physics/physics_world.h"
#include "platform/memory.h"
#include "support/test_sprites.h"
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
            object->sprite = 0;
            object->shape = 1;  // a polygon of four points, in pixels
            object->density = 1.0f;
            object->pointCount = 4;
            object->points = static_cast<ObjectPoint*>(CL_ALLOC(4 * sizeof(ObjectPoint)));
            const ObjectPoint square[4] = {{0, 0}, {8, 0}, {8, 8}, {0, 8}};
            for (int32_t i = 0; i < 4; ++i) object->points[i] = square[i];
            ObjectTypeTable_Insert(index, object);
        }
    }
    void TearDown() override { CompositionRoot_Shutdown(); }

    static constexpr int32_t kPhysical = 5;
    static constexpr int32_t kOther = 6;
};

TEST_F(PhysicsBodyTest, ANewBodyReplacesTheOldOneWhichIsFreed) {
    cltest::PutSprite(0, 1);
    CRoom withWorld;
    withWorld.physicsWorld = new CPhysicsWorld(0.1f, 30);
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
        instance->i_spriteindex = 0;
        Instance_CreatePhysicsFixture(instance, &withWorld);
        ASSERT_NE(instance->physicsObject, nullptr);
        g_World.room.current = c.room;
        if (c.changeObject) Instance_ChangeObject(instance, kOther);
        else Instance_RecreatePhysicsFixture(instance, c.room);
        EXPECT_EQ(instance->physicsObject != nullptr, c.room == &withWorld) << "a new body where the room has a world";
        EXPECT_EQ(withWorld.physicsWorld->BodyCount(), c.room == &withWorld ? 1 : 0)
            << "the old body left its world";
        g_World.room.current = nullptr;
        delete instance;  // the instance's current body goes with it
    }
}

}  // namespace

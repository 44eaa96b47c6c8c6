// Instances as script objects: start values, attaching to objects, sprite frame rules, the two-phase
// object change, copies, ids and destruction.
#include <gtest/gtest.h>

#include "script/array.h"
#include "script_fixtures.h"
#include "support/test_sprites.h"
#include "variables_fixtures.h"
#include "world/instance_geometry.h"
#include "world/instance_object.h"

using namespace scripttest;

namespace {

// Builds instances on the state that ScriptStateTest prepares and checks what their constructor,
// setters and list functions leave in g_World and g_Script. The three names loaded in SetUp give
// each instance three numbered slots. An instance built directly joins its object's lists only
// when the last constructor argument is true; AddInstance also puts it in the current room and the
// id map. Tests that use the object layer must switch it on before they build the instance,
// because the variable list is made at construction.
class Instances : public ScriptStateTest {
protected:
    void SetUp() override {
        ScriptStateTest::SetUp();
        LoadNames({}, {"hp", "name", "items"});
    }
};

// Compares by address, so a second instance with the same id would not count as found. An empty
// list has a null head and gives false.
bool Contains(const ObjectInstanceList& list, CInstance* instance) {
    for (ObjectInstanceNode* node = list.head; node; node = node->next)
        if (node->instance == instance) return true;
    return false;
}

// Walks from head to tail, so a test can compare the order of the room's instances as well as
// their membership.
std::vector<CInstance*> Active(const CRoom& room) {
    std::vector<CInstance*> order;
    for (CInstance* i = room.activeInstances.head; i; i = i->next) order.push_back(i);
    return order;
}

// An unused link is a ring of one: both neighbours are the link itself and it has no owner. Null
// neighbours would fail this check.
bool LinkIsEmpty(InstanceLink& link) { return link.next == &link && link.previous == &link && !link.owner; }

}  // namespace

TEST_F(Instances, NewInstanceHasItsStartValues) {
    // Set before the instance is built, since the constructor copies the counter into
    // creationStamp. A value other than 0 shows that it really was copied.
    g_World.room.eventPassCounter = 41;
    CInstance instance(16.0f, 24.0f, 100007, -1, true);
    EXPECT_EQ(instance.i_objindex, 0);  // -1 becomes 0 and finds no object
    EXPECT_EQ(instance.object, nullptr);
    EXPECT_EQ(instance.i_id, 100007);
    EXPECT_EQ(instance.creationStamp, 41);
    EXPECT_EQ(instance.objectKind, OBJECT_KIND_INSTANCE);
    EXPECT_EQ(instance.slotCount, 3);
    EXPECT_EQ(g_Script.objects.ObjectTable.objects[instance.tableIndex], &instance);
    EXPECT_EQ(instance.GetSlot(2)->kind, VALUE_UNSET);
    for (float v : {instance.i_x, instance.i_xstart, instance.i_xprevious}) EXPECT_EQ(v, 16.0f);
    for (float v : {instance.i_y, instance.i_ystart, instance.i_yprevious}) EXPECT_EQ(v, 24.0f);
    for (int32_t alarm = 0; alarm < 12; alarm++) EXPECT_EQ(Instance_GetAlarm(&instance, alarm), -1);
    // Alarms run from 0 to 11. Index 12 is one past the last and reads as -1, the same answer as
    // an alarm that is not set.
    EXPECT_EQ(Instance_GetAlarm(&instance, 12), -1);
    // Each row carries a name because the loop below has a single EXPECT line; without the name a
    // failure would not tell which field was wrong.
    struct Float {
        const char* name;
        float value, expected;
    } floats[] = {{"gravity direction", instance.i_gravitydir, 270}, {"image speed", instance.i_imagespeed, 1},
                  {"x scale", instance.i_imagescalex, 1},            {"y scale", instance.i_imagescaley, 1},
                  {"alpha", instance.i_imagealpha, 1},               {"path scale", instance.i_pathscale, 1},
                  {"timeline speed", instance.i_timelinespeed, 1},   {"image index", instance.i_imageindex, 0},
                  {"speed", instance.i_speed, 0},                    {"depth", instance.i_depth, 0}};
    for (const Float& f : floats) EXPECT_EQ(f.value, f.expected) << f.name;
    // A 64-bit type lets the unsigned blend, the signed -1 values and the flags share one table
    // without changing value.
    struct Int {
        const char* name;
        int64_t value, expected;
    } ints[] = {{"blend", instance.i_imageblend, 0xFFFFFF},    {"path index", instance.i_pathindex, -1},
                {"timeline index", instance.i_timelineindex, -1}, {"layer", instance.layerId, -1},
                {"mouse over", instance.mouseOverState, 2},     {"collision stamp", instance.collisionStamp, -1},
                {"sprite", instance.i_spriteindex, -1},         {"visible", instance.i_visible, 0},
                {"box dirty", instance.boxDirty, 0}};
    for (const Int& i : ints) EXPECT_EQ(i.value, i.expected) << i.name;
    EXPECT_TRUE(LinkIsEmpty(instance.collisionCheckLink));
    EXPECT_TRUE(LinkIsEmpty(instance.movedLink));
    EXPECT_TRUE(LinkIsEmpty(instance.withLink));
}

TEST_F(Instances, AttachingTakesTheObjectsSettingsAndJoinsItsLists) {
    CObject* parent = AddObject(1, "obj_parent");
    CObject* child = AddObject(2, "obj_child", 1);
    // Visible is left out of the flags, so i_visible must come out false while solid and
    // persistent come out true.
    child->flags = OBJECT_SOLID | OBJECT_PERSISTENT;
    child->depth = -5;
    child->mask = 9;
    child->sprite = 3;
    cltest::PutSprite(3, 2);

    // Allocated on the heap because the test deletes it halfway to see which lists it leaves.
    auto* instance = new CInstance(0, 0, 100001, 2, true);
    EXPECT_TRUE(instance->i_solid);
    EXPECT_FALSE(instance->i_visible);
    EXPECT_TRUE(instance->i_persistent);
    EXPECT_EQ(instance->i_depth, -5.0f);
    EXPECT_EQ(instance->i_maskindex, 9);
    EXPECT_EQ(instance->i_spriteindex, 3);
    EXPECT_TRUE(instance->boxDirty);
    // An object's ownInstances holds instances of exactly that object, while allInstances also
    // holds those of its descendants. The child's instance is therefore in both lists of the child
    // but only in allInstances of the parent.
    EXPECT_TRUE(Contains(child->ownInstances, instance));
    EXPECT_TRUE(Contains(child->allInstances, instance));
    EXPECT_TRUE(Contains(parent->allInstances, instance));
    EXPECT_FALSE(Contains(parent->ownInstances, instance));

    // With false as the last argument the instance still finds its object, but the object's lists
    // do not learn of it.
    CInstance unlisted(0, 0, 100002, 2, false);
    EXPECT_FALSE(Contains(child->allInstances, &unlisted));
    EXPECT_EQ(unlisted.object, child);

    // Read before the delete, because the instance can't be asked for its table index afterwards.
    int32_t index = instance->tableIndex;
    delete instance;  // leaves every list and the object table
    // A count of 0 also confirms that the unlisted instance, which is still alive here, was not
    // counted.
    EXPECT_EQ(child->allInstances.count, 0);
    EXPECT_EQ(parent->allInstances.count, 0);
    EXPECT_EQ(g_Script.objects.ObjectTable.objects[index], nullptr);
}

TEST_F(Instances, SpriteFramesBoundTheImageIndex) {
    cltest::PutSprite(4, 4);
    // With four frames, an index of 4 or more goes back to 0 and is not wrapped: 4.5 becomes 0,
    // not 0.5. 3.9 is below the limit and stays. Only the upper end is checked, so -1.5 stays too.
    struct Case {
        float before, after;
    } cases[] = {{4.5f, 0.0f}, {3.9f, 3.9f}, {4.0f, 0.0f}, {0.0f, 0.0f}, {-1.5f, -1.5f}};
    CInstance instance(0, 0, 100001, -1, false);
    for (const Case& c : cases) {
        instance.i_imageindex = c.before;
        Instance_SetSpriteIndex(&instance, 4);
        EXPECT_EQ(instance.i_imageindex, c.after) << c.before;
        EXPECT_TRUE(instance.boxDirty);
    }
    // 0.5 would be kept by a sprite with frames. With a frame count of 0, even this index is at or
    // past the end and becomes 0.
    instance.i_imageindex = 0.5f;
    Instance_SetSpriteIndex(&instance, 8);  // no such sprite: no frames
    EXPECT_EQ(instance.i_imageindex, 0.0f);
    EXPECT_EQ(Instance_GetImageNumber(&instance), 0);
    Instance_SetSpriteIndex(&instance, 4);
    EXPECT_EQ(Instance_GetImageNumber(&instance), 4);
}

TEST_F(Instances, SkeletonFrameCountFollowsTheRoomSpeed) {
    // The sprite has one frame and a length of 2.5 seconds. The expected counts come from the
    // length times the room speed, not from that single frame.
    cltest::PutSprite(5, 1, SPRITE_SKELETON, 2.5f);
    CInstance instance(0, 0, 100001, -1, false);
    Instance_SetSpriteIndex(&instance, 5);
    ASSERT_NE(instance.skeleton, nullptr);
    EXPECT_EQ(Instance_GetImageNumber(&instance), 75);  // no room: 30 steps a second
    CRoom room;
    g_World.room.current = &room;
    // 2.5 seconds at 60 steps a second give 150. The count is worked out at each call, so changing
    // the speed takes effect without setting the sprite again.
    room.speed = 60;
    EXPECT_EQ(Instance_GetImageNumber(&instance), 150);
    room.speed = 30;
    EXPECT_EQ(Instance_GetImageNumber(&instance), 75);
}

TEST_F(Instances, ObjectChangeMovesListsOnlyWhenApplied) {
    CRoom room;
    g_World.room.current = &room;
    CObject* a = AddObject(1, "obj_a");
    CObject* b = AddObject(2, "obj_b");
    CObject* c = AddObject(3, "obj_c");
    c->depth = -10;
    // AddInstance is used rather than the constructor because this test needs both instances in
    // the room's active list. At equal depth they stand in order of creation.
    CInstance* other = AddInstance(100001, 1);
    CInstance* instance = AddInstance(100002, 1);
    EXPECT_EQ(Active(room), (std::vector<CInstance*>{other, instance}));

    // Two changes before one apply: the index, object and depth follow the latest change at once,
    // while list membership still belongs to obj_a. The object in between, obj_b, must not gain
    // the instance at any point.
    Instance_ChangeObject(instance, 2);
    Instance_ChangeObject(instance, 3);
    EXPECT_EQ(instance->i_objindex, 3);
    EXPECT_EQ(instance->object, c);
    EXPECT_EQ(instance->i_depth, -10.0f);
    EXPECT_TRUE(Contains(a->allInstances, instance));  // still in the first old object's lists
    EXPECT_FALSE(Contains(b->allInstances, instance));
    EXPECT_FALSE(Contains(c->allInstances, instance));
    // The instance is queued once although it changed twice. A second entry would make the change
    // be applied twice.
    EXPECT_EQ(g_World.room.objectChangeList.count, 1);
    EXPECT_EQ(g_World.room.depthChangeList.count, 1);

    // Moves the instance from obj_a's lists to obj_c's and clears the remembered old object. Its
    // depth of -10 then puts it ahead of the other instance, so lower depths come first.
    Instance_ApplyObjectChange(instance);
    EXPECT_FALSE(Contains(a->allInstances, instance));
    EXPECT_FALSE(Contains(b->allInstances, instance));
    EXPECT_TRUE(Contains(c->allInstances, instance));
    EXPECT_EQ(instance->pendingOldObject, nullptr);
    EXPECT_EQ(Active(room), (std::vector<CInstance*>{instance, other}));  // re-sorted by its new depth
    // The count guards against a re-sort that inserts the instance again without unlinking it
    // first.
    EXPECT_EQ(room.activeInstances.count, 2);
}

TEST_F(Instances, ACopyHasTheSourcesStateAndItsOwnVariables) {
    // Switched on before the instances are built, so that both have a variable list to hold
    // "extra".
    g_Script.objects.objectLayerOn = true;
    AddObject(1, "obj_a");
    CInstance* source = AddInstance(100001, 1);
    source->i_x = 5;
    source->i_pathxstart = 7;
    source->i_timelineposition = 3;
    source->i_timelinerunning = true;
    Instance_SetAlarm(source, 4, 30);
    source->i_imageblend = 0x123456;
    RValue text = String("shared");
    // From here the text has two owners, the local value and the source's slot. The copied slot
    // makes the third, which the reference count below expects.
    RValue_Copy(source->GetSlot(1), &text);
    RValue_InitReal(source->GetSlot(0), 10.0);
    source->AddReal("extra", 2.0, 7);

    CInstance* copy = AddInstance(100002, 1);
    Instance_CopyFrom(copy, source, true);
    EXPECT_EQ(copy->i_id, 100001);  // instance_copy writes its own id back afterwards
    EXPECT_EQ(copy->i_x, 5.0f);
    EXPECT_EQ(copy->i_pathxstart, 7.0f);
    EXPECT_EQ(copy->i_timelineposition, 3.0f);
    EXPECT_TRUE(copy->i_timelinerunning);
    EXPECT_EQ(Instance_GetAlarm(copy, 4), 30);
    EXPECT_EQ(copy->i_imageblend, 0x123456u);
    EXPECT_EQ(text.val.string->refCount, 3);  // shared by reference
    EXPECT_NE(copy->GetSlot(0), source->GetSlot(0));
    // Writing 11 to the copy must leave the source's 10 alone, which proves that the slots are
    // separate storage and not just separate pointers.
    RValue_InitReal(copy->GetSlot(0), 11.0);
    EXPECT_EQ(source->GetSlot(0)->val.real, 10.0);
    ASSERT_NE(copy->properties->FindByName("extra"), nullptr);
    EXPECT_NE(copy->properties->FindByName("extra"), source->properties->FindByName("extra"));
    // The copy joined obj_a when AddInstance made it. Copying must not add it again, or the count
    // would be 3.
    EXPECT_EQ(Object_Find(1)->allInstances.count, 2);
    // Gives up the test's own reference; the two slots keep theirs.
    RValue_Free(&text);
}

TEST_F(Instances, IdsListsAndShutDown) {
    CRoom room;
    g_World.room.current = &room;
    CInstance* a = AddInstance(100001, 0);
    CInstance* b = AddInstance(100002, 0);
    // With true the id map is updated as well: the new id finds the instance and the old one no
    // longer does.
    a->SetId(100050, true);
    EXPECT_EQ(Instance_Find(100050), a);
    EXPECT_EQ(Instance_Find(100001), nullptr);
    b->SetId(100060, false);
    EXPECT_EQ(Instance_Find(100002), b);  // the map was not told

    CInstance loose(0, 0, 100003, 0, false);
    InstanceList_Remove(&room.activeInstances, &loose);  // not in the list: nothing happens
    EXPECT_EQ(room.activeInstances.count, 2);
    // Takes out the head of a list of two, so the one instance left must become both head and
    // tail.
    InstanceList_Remove(&room.activeInstances, a);
    EXPECT_EQ(Active(room), std::vector<CInstance*>{b});
    EXPECT_EQ(room.activeInstances.tail, b);

    InstanceList_Remove(&room.activeInstances, b);  // the map deletes it, not the room
    // Taken before the deletion because the object table also holds entries that must survive it,
    // such as the loose instance, which is not in the id map. Hence the drop of two, not a count
    // of 0.
    int32_t live = g_Script.objects.ObjectTable.count;
    Instance_DeleteAll();
    EXPECT_EQ(InstanceIdMap_Count(), 0);
    EXPECT_EQ(g_Script.objects.ObjectTable.count, live - 2);
    // The room is a local variable, so the global pointer is cleared before the room goes out of
    // scope.
    g_World.room.current = nullptr;
}

TEST_F(Instances, ObjectLayerGivesNewInstancesTheirAccessors) {
    // Built while the layer is still off and gets no variable list. The switch is read at
    // construction, so the order of these lines matters.
    CInstance off(0, 0, 100001, 0, false);
    EXPECT_EQ(off.properties, nullptr);
    g_Script.objects.objectLayerOn = true;
    CInstance on(0, 0, 100002, 0, false);
    EXPECT_NE(on.properties, nullptr);
}

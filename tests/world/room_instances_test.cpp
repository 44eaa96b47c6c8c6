// A room's instances: depth order, copying a template into a live room, the removal pass and
// activation changes.
#include <cmath>

#include "world/instance_object.h"
#include "world/layer.h"
#include "world_fixture.h"

namespace {

using namespace worldtest;

class RoomInstances : public WorldTest {};

TEST_F(RoomInstances, DepthOrderKeepsInsertionOrderAmongEquals) {
    MakeObjects(1);
    CRoom* room = MakeLiveRoom();
    // Ids run from 100001 to 100005 in creation order, so 100004 has depth -3 and 100005 NaN. The
    // depth is written straight into the field after creation, so the sorting under test happens
    // at the re-insertion below.
    for (float depth : {5.0f, 0.0f, 5.0f, -3.0f, NAN}) room->CreateInstanceDepth(0, 0, 0, 0)->i_depth = depth;
    // Re-insert them in that order into a fresh list.
    std::vector<CInstance*> made;
    for (CInstance* i = room->activeInstances.head; i; i = i->next) made.push_back(i);
    InstanceList list;
    for (CInstance* i : made) InstanceList_Remove(&room->activeInstances, i);
    for (CInstance* i : made) InstanceList_InsertByDepth(&list, i);
    std::vector<int32_t> ids;
    for (CInstance* i = list.head; i; i = i->next) ids.push_back(i->i_id);
    // Depth ascends from -3 over 0 to the two 5s, which keep the order they went in. NaN compares
    // false with every number, so its place depends on how the comparison is written.
    EXPECT_EQ(ids, (std::vector<int32_t>{100005, 100004, 100002, 100001, 100003})) << "NaN goes to the head";
    EXPECT_EQ(list.count, 5);
    // The comma expression unlinks i from the local list before handing it on, so no instance is
    // linked in both lists. The room holds them again before list goes out of scope.
    for (CInstance* i : made) InstanceList_InsertByDepth(&room->activeInstances, (InstanceList_Remove(&list, i), i));
}

TEST_F(RoomInstances, CopyWithCreateMakesTheDefinitionsInOrder) {
    MakeObjects(2);
    // Depth -10 puts the later-made 100012 ahead of 100010, so the checks below can tell creation
    // order from list order.
    Object_Find(1)->depth = -10;
    CRoom source;
    source.hasDefinitions = source.instanceMarker = source.tileMarker = true;
    // In the first record 0x80123456 packs alpha and colour: the top byte 0x80 is 128, giving
    // alpha 128/255, and the low 24 bits 0x123456 become the blend.
    source.instanceDefinitions = {{1, 2, 0, 100010, -1, 2.0f, 3.0f, 0x80123456, 45.0f},
                                  {0, 0, -1, 100011, -1, 1, 1, 0, 0},
                                  {3, 4, 1, 100012, -1, 1, 1, 0xFF000000, 0}};
    source.tileDefinitions = {{0, 0, 0, 0, 0, 8, 8, 100, 10000001, 1, 1, 0}};
    source.views[2].surfaceId = 5;
    RoomLayerData layer;
    layer.id = 42;
    layer.type = ROOM_LAYER_INSTANCES;
    // Only 100012 is listed, so its instance gets layerId 42 while 100010 keeps -1.
    layer.instanceIds = {100012};
    source.layerData.push_back(layer);
    Layer_BuildFromRoomData(&source);

    CRoom* live = MakeLiveRoom();
    live->CopyFrom(&source, true);
    EXPECT_EQ(live->creationOrder, (std::vector<int32_t>{100010, 100012})) << "object -1 makes nothing";
    EXPECT_EQ(ActiveIds(live), (std::vector<int32_t>{100012, 100010})) << "depth order";
    CInstance* first = Instance_Find(100010);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->i_x, 1.0f);
    EXPECT_EQ(first->i_imagescaley, 3.0f);
    EXPECT_EQ(first->i_imageblend, 0x123456u);
    EXPECT_FLOAT_EQ(first->i_imagealpha, 128.0f / 255.0f);
    EXPECT_EQ(first->i_imageangle, 45.0f);
    EXPECT_EQ(Instance_Find(100012)->layerId, 42);
    EXPECT_EQ(first->layerId, -1);
    EXPECT_EQ(Object_Find(0)->allInstances.count, 1);
    EXPECT_TRUE(Log().empty()) << "no event runs while copying";
    ASSERT_EQ(live->tiles.size(), 1u);
    EXPECT_EQ(live->views[2].surfaceId, -1);
    EXPECT_EQ(live->layerData.size(), 1u);
    ASSERT_EQ(live->layers.count, 1);
    EXPECT_EQ(live->layers.first->id, 42);
    EXPECT_EQ(live->layers.first->firstElement->instanceId, 100012);
    EXPECT_FALSE(live->layers.first->firstElement->built) << "built when the room starts";

    // A copy without create takes the live instances, ids kept, and no definitions' instances.
    CRoom second;
    second.CopyFrom(live, false);
    EXPECT_EQ(ActiveIds(&second), (std::vector<int32_t>{100012, 100010}));
    EXPECT_TRUE(second.creationOrder.empty());
    // One original and one copy of object 0, both with id 100010. Deleting the copy has to take
    // out that very instance: a removal by id alone could drop the original.
    EXPECT_EQ(Object_Find(0)->allInstances.count, 2);
    second.Clear();
    EXPECT_EQ(Instance_Find(100010), first) << "deleting the copies leaves the originals in the id map";
}

TEST_F(RoomInstances, TheRemovalPassDeletesMarkedInstancesAndForgetsThemInTheQueues) {
    MakeObjects(1);
    CRoom* room = MakeLiveRoom();
    CInstance* a = room->CreateInstance(0, 0, 0);
    CInstance* b = room->CreateInstance(0, 0, 0);
    CInstance* c = room->CreateInstance(0, 0, 0);
    Command_DestroyInstance(b);
    // The second call finds b already marked, so the event is not repeated and destroyedCount
    // stays 1.
    Command_DestroyInstance(b);
    EXPECT_EQ(Log(), (std::vector<std::string>{"destroy 0 100002"})) << "the destroy event runs once";
    EXPECT_EQ(g_World.room.destroyedCount, 1);
    // The queues hold pointers, so a b left in them would point at a deleted instance. c is queued
    // behind b to show that other entries survive and move up, here from index 1 to 0.
    PtrList_AddUnique(&g_World.room.depthChangeList, b);
    PtrList_AddUnique(&g_World.room.activationList, b);
    PtrList_AddUnique(&g_World.room.depthChangeList, c);
    EXPECT_EQ(ActiveIds(room), (std::vector<int32_t>{100001, 100002, 100003})) << "marked, not yet removed";
    room->RemoveDestroyedInstances();
    EXPECT_EQ(ActiveIds(room), (std::vector<int32_t>{100001, 100003}));
    EXPECT_EQ(Instance_Find(100002), nullptr);
    EXPECT_EQ(g_World.room.destroyedCount, 0);
    EXPECT_EQ(g_World.room.depthChangeList.count, 1);
    EXPECT_EQ(g_World.room.depthChangeList.items[0], c);
    EXPECT_EQ(g_World.room.activationList.count, 0);
    EXPECT_EQ(Object_Find(0)->allInstances.count, 2);
    (void)a;
}

TEST_F(RoomInstances, ActivationMovesInstancesBetweenTheLists) {
    MakeObjects(1);
    CRoom* room = MakeLiveRoom();
    CInstance* a = room->CreateInstance(0, 0, 0);
    CInstance* b = room->CreateInstance(0, 0, 0);
    CInstance* c = room->CreateInstance(0, 0, 0);
    // The flag alone moves nothing: instances change lists in UpdateActivation, which goes by the
    // flag's value at that time.
    a->i_deactivated = true;
    c->i_deactivated = true;
    b->i_deactivated = true;
    b->i_deactivated = false;  // switched off and on again before the update: stays in place
    room->UpdateActivation();
    EXPECT_EQ(ActiveIds(room), (std::vector<int32_t>{100002}));
    EXPECT_EQ(DeactivatedIds(room), (std::vector<int32_t>{100001, 100003}));
    EXPECT_EQ(Object_Find(0)->allInstances.count, 1);
    EXPECT_EQ(Instance_Find(100001), a) << "deactivated instances stay in the id map";

    a->i_deactivated = false;
    room->UpdateActivation();
    EXPECT_EQ(ActiveIds(room), (std::vector<int32_t>{100002, 100001})) << "back by depth, after its equals";
    EXPECT_EQ(Object_Find(0)->allInstances.count, 2);

    // Deleting an instance whose flag changed since the update finds the list it is really in.
    b->i_deactivated = true;
    room->DeleteInstance(b);
    EXPECT_EQ(ActiveIds(room), (std::vector<int32_t>{100001}));
    EXPECT_EQ(DeactivatedIds(room), (std::vector<int32_t>{100003}));
    room->Clear();
    EXPECT_EQ(Instance_Find(100003), nullptr) << "clearing deletes the deactivated instances too";
}

TEST_F(RoomInstances, NewIdsCountOnFromTheLastId) {
    MakeObjects(1);
    CRoom* room = MakeLiveRoom();
    // One id is left below the int32_t limit: 2147483646 + 1 = 2147483647. After that creation
    // returns null, which callers must expect; counting further would overflow a signed integer.
    Room_SetLastInstanceID(2147483646);
    EXPECT_EQ(room->CreateInstance(0, 0, 0)->i_id, 2147483647);
    EXPECT_EQ(room->CreateInstance(0, 0, 0), nullptr) << "ids never wrap";
}

TEST_F(RoomInstances, ScrollingMovesBackgroundsAndLayers) {
    CRoom room;
    room.backgrounds[3].hspeed = 2;
    room.backgrounds[3].vspeed = -1;
    RoomLayerData layer;
    layer.id = 1;
    layer.type = ROOM_LAYER_BACKGROUND;
    layer.hspeed = 0.5f;
    layer.imageSpeed = 1;
    room.layerData.push_back(layer);
    RoomLayerData assets;
    assets.id = 2;
    assets.type = ROOM_LAYER_ASSETS;
    assets.sprites.push_back(LayerSpriteRecord{"s", 0, 0, 0, 1, 1, 0, 1, 0.25f, 0, 0});
    room.layerData.push_back(assets);
    Layer_BuildFromRoomData(&room);
    room.ScrollBackgrounds();
    room.ScrollBackgrounds();
    // Two steps give x = 2 * 2 = 4 and y = 2 * -1 = -2, a layer offset of 2 * 0.5 = 1, and image
    // indices of 2 * 1 = 2 and 2 * 0.25 = 0.5.
    EXPECT_EQ(room.backgrounds[3].x, 4.0f);
    EXPECT_EQ(room.backgrounds[3].y, -2.0f);
    RoomLayer* background = Layer_Find(&room, 1);
    ASSERT_NE(background, nullptr);
    EXPECT_EQ(background->xOffset, 1.0f);
    EXPECT_EQ(background->firstElement->background->imageIndex, 2.0f);
    EXPECT_EQ(Layer_Find(&room, 2)->firstElement->imageIndex, 0.5f);
}

}  // namespace

namespace {

using namespace worldtest;

class InstanceIds : public WorldTest {};

TEST_F(InstanceIds, BucketsShareIdsModuloTheirCountAndKeepInsertionOrder) {
    MakeObjects(1);
    std::vector<CInstance*> made;
    // 513, 1 and 1025 all leave remainder 1 when divided by 512 and so collide, while 2 does not.
    // Id 1 is added twice to cover duplicates.
    for (int32_t id : {513, 2, 1, 1025, 1}) {
        made.push_back(new CInstance(0, 0, id, 0, false));
        InstanceIdMap_Add(made.back());
    }
    EXPECT_EQ(InstanceIdMap_Find(1), made[2]) << "the older of two entries of an id";
    std::vector<CInstance*> order;
    InstanceIdMapIterator it;
    while (CInstance* i = InstanceIdMap_Next(&it)) order.push_back(i);
    EXPECT_EQ(order, (std::vector<CInstance*>{made[0], made[2], made[3], made[4], made[1]})) << "bucket 1 first, then 2";
    EXPECT_EQ(InstanceIdMap_Next(&it), nullptr);

    InstanceIdMap_Remove(made[2]);
    EXPECT_EQ(InstanceIdMap_Find(513), made[0]) << "removing 1 leaves 513 in the same bucket";
    EXPECT_EQ(InstanceIdMap_Find(1), made[4]);
    // The new id would lead to a different bucket, so the removal must not rely on it to find the
    // entry added under 513.
    made[0]->i_id = 7;  // changed without telling the map
    InstanceIdMap_RemoveInstance(made[0]);
    EXPECT_EQ(InstanceIdMap_Find(513), nullptr);
    EXPECT_EQ(InstanceIdMap_Count(), 3);
    // -511 is also congruent to 1 modulo 512. In C++ the signed remainder -511 % 512 is -511, so
    // the bucket index needs a mask or unsigned arithmetic to stay in range.
    EXPECT_EQ(InstanceIdMap_Find(-511), nullptr);
    delete made[0];
    delete made[2];
}

}  // namespace

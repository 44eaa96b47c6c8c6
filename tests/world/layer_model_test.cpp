// Layers and elements: depth order, moving and merging layers, instances following their depth,
// element ids and tile blocks.
#include <cstdint>

#include "layer_fixture.h"

namespace {

using namespace layertest;

// Calls the layer functions straight on the fixture's live room and checks the lists they leave.
// Each test starts from freed layer state and fresh id counters, so the literal ids in the
// expectations follow the order of creation and shift if a layer is added earlier. Layer_Create
// makes a layer that stays when empty, while Make puts its instance on a dynamic layer that goes
// with its last instance; much of what is checked rests on that difference.
class LayerModel : public LayerTest {};

// The list runs from lowest depth to highest: 1 and 3 share depth 100 in creation order, and 2 at
// depth 0 comes first.
TEST_F(LayerModel, EqualDepthsKeepCreationOrderAndMovesPlaceAroundThem) {
    RoomLayer* a = Layer_Create(m_live, 100);
    RoomLayer* b = Layer_Create(m_live, 0);
    RoomLayer* c = Layer_Create(m_live, 100);
    EXPECT_EQ(Summary(m_live), (std::vector<std::string>{"2@0", "1@100", "3@100"}));
    EXPECT_EQ(Layer_Find(m_live, a->id), a);

    // Lowering to a depth others have goes before them; raising goes after them.
    RoomLayer* d = Layer_Create(m_live, 300);
    Layer_SetDepth(m_live, d, 100, false);
    EXPECT_EQ(Summary(m_live), (std::vector<std::string>{"2@0", "4@100", "1@100", "3@100"}));
    Layer_SetDepth(m_live, b, 100, false);
    EXPECT_EQ(Summary(m_live), (std::vector<std::string>{"4@100", "1@100", "3@100", "2@100"}));
    Layer_SetDepth(m_live, c, -5, false);
    EXPECT_EQ(Summary(m_live), (std::vector<std::string>{"3@-5", "4@100", "1@100", "2@100"}));
    Layer_SetDepth(m_live, c, 1000, false);
    EXPECT_EQ(Summary(m_live).back(), "3@1000");
    EXPECT_TRUE(Layer_CheckOrder(m_live));

    // The next lookup uses the literal 1 because this call gives a's record back, so a->id may not
    // be read any more.
    Layer_Destroy(m_live, a->id);
    EXPECT_EQ(Layer_Find(m_live, 1), nullptr);
    EXPECT_EQ(m_live->layers.count, 3);
    EXPECT_TRUE(Layer_CheckOrder(m_live));
}

TEST_F(LayerModel, AnInstanceAloneMovesItsLayerAndMergesOnlyDynamicLayers) {
    CInstance* mover = Make(10);
    Make(20);
    ASSERT_TRUE(mover->onLayer);
    int32_t first = mover->layerId;
    RoomLayer* second = Layer_FindByDepth(m_live, 20, true);
    ASSERT_NE(second, nullptr);

    mover->i_depth = 20;
    Layer_UpdateInstanceDepth(m_live, mover);
    EXPECT_EQ(mover->layerId, second->id) << "merged into the dynamic layer of that depth";
    EXPECT_EQ(Layer_Find(m_live, first), nullptr);
    EXPECT_EQ(second->elementCount, 2);

    // A layer made by a script follows its only instance without merging.
    RoomLayer* own = Layer_Create(m_live, 50);
    CInstance* alone = Make(50);
    // Make has already put the instance on a layer, so it comes off that one before the attach.
    Layer_RemoveInstance(m_live, alone);
    Layer_AttachInstance(m_live, own, alone);
    alone->i_depth = 20;
    Layer_UpdateInstanceDepth(m_live, alone);
    EXPECT_EQ(alone->layerId, own->id);
    EXPECT_EQ(own->depth, 20);
    EXPECT_EQ(second->elementCount, 2);

    // Sharing a layer, an instance leaves it for a dynamic layer of its new depth.
    mover->i_depth = 70;
    // Another instance shares second, so the layer cannot follow mover; mover goes to a layer of
    // depth 70 and the count drops from 2 to 1.
    Layer_UpdateInstanceDepth(m_live, mover);
    RoomLayer* target = Layer_Find(m_live, mover->layerId);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->depth, 70);
    EXPECT_TRUE(target->dynamic);
    EXPECT_EQ(second->elementCount, 1) << "the old layer stays while it holds an element";
    EXPECT_TRUE(Layer_CheckOrder(m_live));
}

TEST_F(LayerModel, DetachingTheLastInstanceDestroysOnlyADynamicLayer) {
    CInstance* a = Make(5);
    int32_t dynamicId = a->layerId;
    Layer_RemoveInstance(m_live, a);
    EXPECT_FALSE(a->onLayer);
    EXPECT_EQ(a->layerId, dynamicId) << "the layer id survives";
    EXPECT_EQ(Layer_Find(m_live, dynamicId), nullptr);

    RoomLayer* fixed = Layer_Create(m_live, 5);
    Layer_AttachInstance(m_live, fixed, a);
    Layer_DetachInstance(m_live, fixed, a);
    EXPECT_EQ(Layer_Find(m_live, fixed->id), fixed);
    EXPECT_EQ(fixed->elementCount, 0);

    // A layer id naming no layer leaves the instance on none.
    a->layerId = 9999;
    Layer_AddInstance(m_live, a);
    EXPECT_FALSE(a->onLayer);

    // Deleting an instance takes its element with it.
    CInstance* b = Make(5);
    RoomLayer* holder = Layer_Find(m_live, b->layerId);
    ASSERT_NE(holder, nullptr);
    int32_t holderId = holder->id;
    m_live->DeleteInstance(b);
    EXPECT_EQ(Layer_Find(m_live, holderId), nullptr);

    // A copy that took another instance's layer id still leaves the layer that holds it.
    CInstance* original = Make(5);
    CInstance* copy = Make(9);
    // The copy now names the layer at 5 while its element sits on the one at 9. A deletion
    // trusting layerId would leave that element behind with its layer.
    copy->layerId = original->layerId;
    m_live->DeleteInstance(copy);
    EXPECT_EQ(Layer_FindByDepth(m_live, 9, true), nullptr);
    EXPECT_TRUE(original->onLayer);
}

TEST_F(LayerModel, ElementIdsAreNeverHandedOutTwiceAndTileListsFillBlocksOf32) {
    RoomLayer* layer = Layer_Create(m_live, 0);
    LayerElement* sprite = LayerElement_New(LAYER_ELEMENT_SPRITE);
    Layer_AddElement(m_live, layer, sprite, true);
    int32_t firstId = sprite->id;
    Layer_DestroyElement(m_live, firstId);
    EXPECT_EQ(LayerElement_Find(m_live, firstId), nullptr);
    LayerElement* again = LayerElement_New(LAYER_ELEMENT_SPRITE);
    Layer_AddElement(m_live, layer, again, true);
    EXPECT_GT(again->id, firstId);

    LayerElement* tiles = LayerElement_New(LAYER_ELEMENT_TILE_LIST);
    // 33 definitions are one more than a block holds, which gives a full block of 32 and a second
    // with 1. The 7 becomes each tile's depth, and the top byte of the colour, 0x80 = 128, its
    // alpha.
    tiles->tileDefinitions = new std::vector<TileDefinition>(33, TileDefinition{1, 2, 0, 0, 0, 8, 8, 7, 5, 1, 1, 0x80FFFFFF});
    Layer_AddElement(m_live, layer, tiles, true);
    ASSERT_EQ(tiles->blockCount, 2);
    EXPECT_EQ(tiles->firstBlock->used, 32);
    EXPECT_EQ(tiles->lastBlock->used, 1);
    EXPECT_EQ(tiles->lastBlock->tiles[0].depth, 7.0f);
    EXPECT_NEAR(tiles->lastBlock->tiles[0].alpha, 128.0 / 255.0, 1e-6);
    LayerElement_Release(tiles);
    EXPECT_EQ(tiles->blockCount, 0);
    EXPECT_FALSE(tiles->built);
}

// A run that has handed out element ids up to the top of their range goes on below zero; each id still finds its
// element, an instance's included.
TEST_F(LayerModel, ElementIdsCountOnPastTheTopOfTheirRange) {
    RoomLayer* layer = Layer_Create(m_live, 0);
    // The sprite takes INT32_MAX and the instance's element INT32_MIN. Make and the attach
    // together use up one id, so the counter ends at INT32_MIN + 1.
    g_World.layers.nextElementId = INT32_MAX;
    LayerElement* last = LayerElement_New(LAYER_ELEMENT_SPRITE);
    Layer_AddElement(m_live, layer, last, true);
    CInstance* instance = Make(10);
    Layer_AttachInstance(m_live, layer, instance);
    EXPECT_EQ(last->id, INT32_MAX);
    EXPECT_EQ(LayerElement_Find(m_live, INT32_MAX), last);
    LayerElement* held = LayerElement_Find(m_live, INT32_MIN);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->instance, instance);
    EXPECT_EQ(g_World.layers.nextElementId, INT32_MIN + 1);
}

TEST_F(LayerModel, ChangesDuringADrawPassWaitForItsEnd) {
    CInstance* a = Make(10);
    Make(10);
    RoomLayer* layer = Layer_Find(m_live, a->layerId);
    Layer_BeginDrawPass();
    // The instance shares its layer, so outside a draw pass this change would move it to another
    // layer at once, as it does for mover above.
    a->i_depth = 40;
    Layer_UpdateInstanceDepth(m_live, a);
    EXPECT_EQ(a->layerId, layer->id) << "held back while the pass runs";
    EXPECT_EQ(layer->elementCount, 2);
    // A record given back mid-pass is not reused before the pass ends.
    Layer_Destroy(m_live, Layer_Create(m_live, 3)->id);
    RoomLayer* fresh = Layer_Create(m_live, 4);
    EXPECT_FALSE(fresh->dead);
    // The held change is carried out here: a goes to a layer of depth 40 and its neighbour stays,
    // so the old layer's count falls to 1.
    Layer_EndDrawPass();
    RoomLayer* now = Layer_Find(m_live, a->layerId);
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(now->depth, 40);
    EXPECT_EQ(layer->elementCount, 1);
}

TEST_F(LayerModel, CopiesKeepIdsAndShareOnlyTheDataFileCells) {
    RoomLayer* layer = Layer_Create(m_live, 0);
    layer->beginScript = 3;
    LayerElement* map = LayerElement_New(LAYER_ELEMENT_TILEMAP);
    map->width = 2;
    map->height = 1;
    map->cells = new uint32_t[2]{16, 32};
    // The flag decides what a room copy does with the array: owned cells are duplicated, as here,
    // while cells belonging to the data file are shared by pointer.
    map->cellsOwned = true;
    Layer_AddElement(m_live, layer, map, true);
    Make(7);

    CRoom copy;
    Layer_CopyRoomLayers(&copy, m_live);
    EXPECT_EQ(Summary(&copy), (std::vector<std::string>{"1@0", "2@7"})) << "copies are never dynamic";
    LayerElement* copied = LayerElement_Find(&copy, map->id);
    ASSERT_NE(copied, nullptr);
    EXPECT_NE(copied->cells, map->cells) << "owned cells are copied";
    EXPECT_EQ(copied->cells[1], 32u);
    EXPECT_EQ(Layer_Find(&copy, 1)->beginScript, 3);
    LayerElement* instanceCopy = Layer_Find(&copy, 2)->firstElement;
    // A copied instance element starts unbuilt and without an instance, so it does not refer to
    // the one in the live room.
    EXPECT_FALSE(instanceCopy->built);
    EXPECT_EQ(instanceCopy->instance, nullptr);
}

}  // namespace

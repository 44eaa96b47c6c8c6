// Layers of rooms in built game files: every kind of layer record made into layers and elements in
// depth order, built at room start, released at room end; damaged layer sections refused.
#include <string>

#include "assets/sprite_list.h"
#include "script/bytecode.h"
#include "script/instance.h"
#include "shell/game_data_fixture.h"
#include "world/layer.h"
#include "world/world_state.h"
#include "world_fixture.h"

namespace {

// Builds game files from a JSON recipe, loads them and checks the layers that result. One test
// follows a sound file from the loaded room to a live copy, through room start, release and a
// second start; the other changes one word of the file per case and expects the load to fail.
// Layer state is global, so it is reset before and after each test.
class LayerRoomData : public gamedata::LoadTest {
protected:
    void SetUp() override {
        LoadTest::SetUp();
        Layer_FreeRunState();
        g_World.layers = WorldLayerState{};
    }
    // Rooms are freed first, before the base class clears up, because their tilemaps point at
    // cells of the loaded file.
    void TearDown() override {
        Room_FreeAll();
        LoadTest::TearDown();
        Layer_FreeRunState();
        g_World.layers = WorldLayerState{};
    }
    static std::string Recipe(const std::string& damage = "") {
        std::string tiles;
        // Tile i lies at x = 8 * i, the last at 312. Forty tiles overfill one block of 32, so the
        // build needs a second.
        for (int i = 0; i < 40; i++) {
            tiles += (i ? ", " : "") + std::string(R"({"x": )") + std::to_string(i * 8) +
                     R"(, "y": 0, "background": 0, "width": 8, "height": 8, "depth": 5})";
        }
        // The layers are not listed in depth order, so the load has to sort them. Inst gives no
        // instance list, yet both instances end up on it. The colour 2164260863 is 0x80FFFFFF:
        // alpha 128 over white.
        return R"({"bytecode_version": 16,
            "objects": [{"name": "thing"}],
            "sprites": [{"name": "sky", "width": 64, "height": 32}],
            "rooms": [{"name": "r", "width": 640, "height": 480,
               "instances": [{"x": 0, "y": 0, "object": "thing"}, {"x": 5, "y": 5, "object": "thing", "id": 100050}],
               "layers": [
                 {"name": "Inst", "id": 3, "type": "instances", "depth_code": 0},
                 {"name": "Sky", "id": 5, "type": "background", "depth_code": 2, "sprite": 0, "stretch": true,
                  "colour": 2164260863, "image_speed": 0.5},
                 {"name": "Assets", "id": 4, "type": "assets", "depth_code": -1, "tiles": [)" +
               tiles + R"(],
                  "sprites": [{"name": "a", "sprite": 0, "x": 1, "y": 2}, {"name": "b", "sprite": 0, "x": 3},
                              {"name": "c", "sprite": 0, "angle": 45.0}]},
                 {"name": "Ground", "id": 9, "type": "tilemap", "depth_code": 1, "tileset": 0,
                  "width": 2, "height": 1, "cells": [16, 32]},
                 {"name": "Odd", "id": 11, "type": 7, "depth_code": 0, "x": 4.0}]}]
            )" + (damage.empty() ? std::string() : ", \"damage\": [" + damage + "]") + "}";
    }
    // Gives "id@depth:kinds" with one digit per element in list order, so 4@0:3444 is layer 4 with
    // a tile list and then three sprites.
    static std::vector<std::string> Summary(CRoom* room) {
        std::vector<std::string> out;
        for (RoomLayer* l = room->layers.first; l; l = l->next) {
            std::string kinds;
            for (LayerElement* e = l->firstElement; e; e = e->next) kinds += std::to_string(e->kind);
            out.push_back(std::to_string(l->id) + "@" + std::to_string(l->depth) + ":" + kinds);
        }
        return out;
    }
};

TEST_F(LayerRoomData, EveryKindOfLayerLoadsInDepthOrderAndBuildsAtRoomStart) {
    std::string path = gamedata::Build(m_dir, Recipe());
    ASSERT_FALSE(path.empty());
    ASSERT_TRUE(Load(path)) << GameFile_LoadErrorText();
    EXPECT_TRUE(g_World.layers.enabled) << "the header marks layers";
    CRoom* room = Room_Get(0);
    ASSERT_NE(room, nullptr);
    // Depth comes out as (depth code + 1) * 100: -1 gives 0 and 2 gives 300. Layers 3 and 11 both
    // have code 0 and keep the order of their records.
    EXPECT_EQ(Summary(room), (std::vector<std::string>{"4@0:3444", "3@100:22", "11@100:", "9@200:5", "5@300:1"}));
    EXPECT_EQ(g_World.layers.highestDataLayerId, 11);
    EXPECT_TRUE(Layer_CheckOrder(room));

    RoomLayer* sky = Layer_Find(room, 5);
    const LayerBackground* picture = sky->firstElement->background;
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(sky->firstElement->name, "Sky");
    EXPECT_NEAR(picture->alpha, 128.0 / 255.0, 1e-6);
    EXPECT_EQ(picture->blend, 0xFFFFFFu);
    EXPECT_EQ(picture->imageSpeed, 0.5f);
    ASSERT_TRUE(Sprite_IsValid(0));
    // The 64 by 32 sprite fills the 640 by 480 room: 640 / 64 = 10 and 480 / 32 = 15.
    EXPECT_EQ(picture->xscale, 10.0f) << "stretched over the room, though the sprites come after the rooms";
    EXPECT_EQ(picture->yscale, 15.0f);
    // The recipe calls it "c", so the lookup by name ignores case.
    LayerElement* cSprite = LayerElement_FindByName(Layer_Find(room, 4), "C");
    ASSERT_NE(cSprite, nullptr);
    EXPECT_EQ(cSprite->angle, 45.0f);
    LayerElement* map = Layer_Find(room, 9)->firstElement;
    EXPECT_EQ(map->width, 2);
    EXPECT_EQ(map->cells[1], 32u);
    EXPECT_FALSE(map->cellsOwned);
    EXPECT_EQ(Layer_Find(room, 11)->xOffset, 4.0f);

    // A live copy keeps the ids; at room start its elements are built and the instances placed.
    g_World.room.current = nullptr;
    Room_SetLastInstanceID(100050);
    auto* live = new CRoom();
    live->CopyFrom(room, true);
    EXPECT_EQ(Summary(live), Summary(room));
    EXPECT_EQ(LayerElement_Find(live, map->id)->cells, map->cells) << "the data file's cells are shared";
    Layer_CreateRoomLayers(live);
    CInstance* placed = InstanceIdMap_Find(100050);
    ASSERT_NE(placed, nullptr);
    EXPECT_TRUE(placed->onLayer);
    EXPECT_EQ(placed->layerId, 3);
    LayerElement* tiles = Layer_Find(live, 4)->firstElement;
    ASSERT_EQ(tiles->blockCount, 2);
    EXPECT_EQ(tiles->firstBlock->used, 32);
    EXPECT_EQ(tiles->lastBlock->used, 8);
    EXPECT_NE(g_World.layers.scriptInstance, nullptr);

    // Release takes the instances off their layers and drops the tile blocks but keeps the
    // elements, so tiles can still be read and a second start can build them again.
    Layer_ReleaseRoomLayers(live);
    EXPECT_FALSE(placed->onLayer);
    EXPECT_EQ(tiles->blockCount, 0);
    EXPECT_EQ(g_World.layers.scriptInstance, nullptr);
    // Started again, the same elements hold the instances.
    Layer_CreateRoomLayers(live);
    EXPECT_TRUE(placed->onLayer);
    Layer_ReleaseRoomLayers(live);
    delete live;
}

TEST_F(LayerRoomData, DamagedLayerSectionsAreRefused) {
    // Takes a record, a byte offset in it and the new value. Layer indices follow the recipe's
    // listing, so layers:2 is Assets and layers:3 is Ground.
    const auto word = gamedata::SetRecordWord;
    // 0xFFFFFFFF reads as -1 where a signed count or width is expected. A height of 0x10000 with
    // width 2 asks for 131072 cells where the record has 2. Depth code 0x7FFFFFFF would give a
    // depth of 214748364800, which int32 cannot hold.
    const std::vector<std::pair<std::string, std::string>> damages = {
        {"layer count", word("room:0:layers", 0, 0x3FFFFFFF)},
        {"layer record", word("room:0:layers", 4, 0x7FFFFFF0)},
        {"instance count", word("room:0:layers:0", 36, 0x3FFFFFFF)},
        {"negative instance count", word("room:0:layers:0", 36, 0xFFFFFFFF)},
        {"asset tile list", word("room:0:layers:2", 36, 0x7FFFFFF0)},
        {"asset sprite list", word("room:0:layers:2", 40, 0x7FFFFFF0)},
        {"tilemap height", word("room:0:layers:3", 44, 0x10000)},
        {"negative tilemap width", word("room:0:layers:3", 40, 0xFFFFFFFF)},
        {"depth code past int32", word("room:0:layers:0", 12, 0x7FFFFFFF)},
    };
    std::vector<std::pair<std::string, std::string>> recipes;
    for (const auto& [name, damage] : damages) recipes.push_back({"damaged" + std::to_string(recipes.size()) + ".win", Recipe(damage)});
    std::vector<std::string> paths = gamedata::BuildAll(m_dir, recipes);
    for (size_t i = 0; i < damages.size(); i++) {
        SCOPED_TRACE(damages[i].first);
        ASSERT_FALSE(paths[i].empty());
        // Clears rooms an earlier load may have left, so each case starts with none.
        Room_FreeAll();
        EXPECT_FALSE(Load(paths[i]));
        // The text has to blame the room, so a file refused for some other reason does not pass
        // the case.
        EXPECT_NE(std::string(GameFile_LoadErrorText()).find("The game file is damaged: the room"), std::string::npos)
            << GameFile_LoadErrorText();
    }
}

}  // namespace

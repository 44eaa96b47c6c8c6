// Rooms of games made by the data-file builder: the ROOM chunk and the room order of the general header
// read from a loaded file, and damaged rooms refused with a message.
#include "script/bytecode.h"
#include "shell/game_data_fixture.h"
#include "world_fixture.h"

namespace {

// Each test turns a JSON recipe into a game file, loads it, and then runs the room readers over
// its chunks once more. LoadRooms answers false as soon as the load or a reader refuses, which
// lets the same path serve intact and damaged files.
class RoomBuiltGame : public gamedata::LoadTest {
protected:
    void TearDown() override {
        Room_FreeAll();
        LoadTest::TearDown();
    }
    // Loads a built file, then reads its general header's order and its ROOM chunk as the chunk
    // dispatch hands them over. False when either reader refused.
    bool LoadRooms(const std::string& path) {
        // The loader's own chunk pass reads the rooms too, so a damaged room already fails here.
        if (!Load(path)) return false;
        // Load has already read the rooms once, so the room state is set up again before the
        // second pass. The count of 2 expected below would not hold if the first pass were added
        // to.
        Room_Init();
        bool ok = true;
        GameFileChunkWalk walk{GameFile_Base(), GameFile_Size()};
        GameFileChunk chunk;
        // ok is tested before the next chunk is fetched, so the walk stops at the first refusal
        // and a later chunk cannot overwrite the result. Chunks with other tags are passed over.
        while (ok && GameFile_NextChunk(walk, chunk)) {
            if (chunk.tag == ChunkTag("GEN8")) {
                ok = Room_LoadOrder(chunk.body, chunk.length);
                Room_SetLastInstanceID(VM_ReadI32(chunk.body + 12));
            } else if (chunk.tag == ChunkTag("ROOM")) {
                ok = Room_Load(chunk.body, chunk.length, GameFile_Base());
            }
        }
        return ok;
    }
    static std::string Recipe(const std::string& damage = "") {
        // The order [1, 0] is the reverse of the storage order, so a reader that ignored it would
        // start in the wrong room. Only the wall has an id of its own. The damage list is added
        // only when given, so damaged files differ from the intact one in nothing else.
        return R"({"bytecode_version": 16, "header": {"room_order": [1, 0]},
            "objects": [{"name": "player", "depth": -5}, {"name": "wall"}],
            "rooms": [
              {"name": "first", "caption": "First", "width": 400, "height": 300, "speed": 60,
               "creation_code": {"asm": "exit.i"},
               "instances": [{"x": 32, "y": 64, "object": "player", "creation_code": {"asm": "exit.i"}},
                             {"x": 0, "y": 0, "object": "wall", "id": 100050, "colour": 2164260863}],
               "tiles": [{"x": 0, "y": 0, "background": 0, "width": 16, "height": 16, "depth": 1000}],
               "layers": [{"name": "Instances", "id": 1, "type": "instances", "depth_code": 0},
                          {"name": "Ground", "id": 2, "type": "tilemap", "depth_code": 1,
                           "tileset": 0, "width": 2, "height": 2, "cells": [1, 2, 3, 4]}]},
              {"name": "second", "clear_display": false}]
            )" + (damage.empty() ? std::string() : ", \"damage\": [" + damage + "]") + "}";
    }
};

TEST_F(RoomBuiltGame, RoomsAndOrderComeFromTheFile) {
    std::string path = gamedata::Build(m_dir, Recipe());
    ASSERT_FALSE(path.empty());
    ASSERT_TRUE(LoadRooms(path)) << GameFile_LoadErrorText();
    ASSERT_EQ(Room_Count(), 2);
    EXPECT_EQ(Room_First(), 1);
    EXPECT_EQ(Room_Next(1), 0);
    EXPECT_EQ(Room_Find("second"), 1);
    EXPECT_TRUE(Room_Prepare());
    // The wall's 100050 is the highest id in the recipe; the player, listed without one, gets
    // 100001.
    EXPECT_EQ(Room_GetLastInstanceID(), 100050) << "the highest id placed";

    CRoom* first = Room_Get(0);
    EXPECT_EQ(first->caption, "First");
    EXPECT_EQ(first->width, 400);
    EXPECT_EQ(first->speed, 60);
    EXPECT_NE(first->creationCode, nullptr);
    ASSERT_EQ(first->instanceDefinitions.size(), 2u);
    EXPECT_EQ(first->instanceDefinitions[0].id, 100001);
    EXPECT_NE(Code_GetCCode(first->instanceDefinitions[0].creationCode), nullptr);
    EXPECT_EQ(first->instanceDefinitions[1].creationCode, -1);
    // 2164260863 in the recipe is 0x80FFFFFF, white with 128 in the top byte, and must survive as
    // an unsigned value.
    EXPECT_EQ(first->instanceDefinitions[1].colour, 0x80FFFFFFu);
    ASSERT_EQ(first->tileDefinitions.size(), 1u);
    ASSERT_EQ(first->layerData.size(), 2u);
    EXPECT_EQ(first->layerData[0].instanceIds, (std::vector<int32_t>{100001, 100050}));
    // The recipe gives this layer the depth code 1, which is expected to come out as depth 200.
    EXPECT_EQ(first->layerData[1].depth, 200);
    EXPECT_EQ(first->layerData[1].cells, (std::vector<uint32_t>{1, 2, 3, 4}));
    EXPECT_FALSE(Room_Get(1)->clearDisplay);
    EXPECT_TRUE(Room_Get(1)->layerData.empty());

    // The live copy of the first room has its instances in creation order.
    CRoom live;
    live.CopyFrom(first, true);
    EXPECT_EQ(live.creationOrder, (std::vector<int32_t>{100001, 100050}));
    EXPECT_EQ(live.roomIndex, 0) << "a live copy knows the room number it came from";
    EXPECT_EQ(Room_Get(1)->roomIndex, 1);
    // The instance can be found by id only while the live copy holds it, so this check comes
    // before Clear. 1 is the id of the recipe's instance layer.
    EXPECT_EQ(Instance_Find(100001)->layerId, 1);
    live.Clear();
}

TEST_F(RoomBuiltGame, DamagedRoomsAreRefused) {
    const auto word = gamedata::SetRecordWord;
    // Each row spoils one word of the first room. Positions point far beyond the file. The
    // instance count 0x3FFFFFFF times four bytes is 0xFFFFFFFC, which is -4 in signed 32-bit
    // arithmetic, so a size check that wraps would let it pass.
    const std::vector<std::pair<std::string, std::string>> damages = {
        {"name", word("room:0", 0, 0x7FFFFFF0)},
        {"instance list", word("room:0", 0x30, 0x7FFFFFF0)},
        {"instance count", word("room:0:instances", 0, 0x3FFFFFFF)},
        {"instance id", word("room:0:instances:1", 12, 0xFFFFFFFF)},
        {"layer list", word("room:0", 0x58, 0x7FFFFFF0)},
        {"layer cells", word("room:0:layers:1", 40, 0x10000)},
    };
    std::vector<std::pair<std::string, std::string>> recipes;
    // The number is the list's size before the new entry, giving damaged0.win to damaged5.win, so
    // that paths[i] belongs to damages[i].
    for (const auto& [name, damage] : damages) recipes.push_back({"damaged" + std::to_string(recipes.size()) + ".win", Recipe(damage)});
    std::vector<std::string> paths = gamedata::BuildAll(m_dir, recipes);
    for (size_t i = 0; i < damages.size(); i++) {
        SCOPED_TRACE(damages[i].first);
        // An unbuilt file would also fail to load and pass for a refusal, so the test stops here
        // instead.
        ASSERT_FALSE(paths[i].empty());
        Room_FreeAll();
        EXPECT_FALSE(LoadRooms(paths[i]));
        // LoadRooms can fail for other reasons too; the message shows that it was the room data
        // that was refused.
        EXPECT_NE(std::string(GameFile_LoadErrorText()).find("The game file is damaged: the room"), std::string::npos)
            << GameFile_LoadErrorText();
    }
}

}  // namespace

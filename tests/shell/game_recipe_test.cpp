// Whole-game recipes written from C++ (gamedata::GameRecipe): texts survive the JSON and assembler quoting,
// the general header the builder writes per format version is the one the loader reads, and a game with
// options, timelines, objects and rooms is a container both passes walk.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "data/game_file.h"
#include "game_data_fixture.h"
#include "shell/general_header.h"
#include "shell/shell_state.h"
#include "support/test_support.h"

namespace {

using gamedata::EventSpec;
using gamedata::GameRecipe;
using gamedata::InstanceSpec;
using gamedata::Quote;

class GameRecipeLoad : public gamedata::LoadTest {};

// Texts that break naive quoting: quotes, backslashes, control bytes, a comment sign, UTF-8.
const std::vector<std::string> kAwkwardTexts = {
    "plain", "say \"hi\"", "back\\slash\\", "two\nlines\tand\x01", "semi; colon", "caf\xc3\xa9 \xe2\x82\xac", ""};

TEST_F(GameRecipeLoad, TextsSurviveTheRecipeAndTheAssembler) {
    std::vector<std::pair<std::string, std::string>> recipes;
    for (const std::string& text : kAwkwardTexts) {
        GameRecipe game;
        game.Header("name", Quote(text)).Object("o", {{"create", 0, gamedata::PrintAsm(text)}});
        recipes.emplace_back("text" + std::to_string(recipes.size()) + ".win", game.Json());
    }
    const std::vector<std::string> paths = gamedata::BuildAll(m_dir, recipes);
    for (size_t i = 0; i < paths.size(); ++i) {
        const std::string& text = kAwkwardTexts[i];
        SCOPED_TRACE(text);
        Code_Function_Add("show_debug_message", nullptr, -1);
        ASSERT_FALSE(paths[i].empty());
        ASSERT_TRUE(Load(paths[i])) << LoadErrorText();
        ASSERT_NE(g_Shell.datafile.generalInfo.name, nullptr);
        EXPECT_EQ(std::string(g_Shell.datafile.generalInfo.name), text);
        // The printed constant is a string entry of its own: its length, the bytes, a terminator.
        std::string entry(4, '\0');
        const uint32_t length = static_cast<uint32_t>(text.size());
        std::memcpy(entry.data(), &length, 4);
        entry += text + '\0';
        const std::string image(reinterpret_cast<const char*>(GameFile_Base()), GameFile_Size());
        EXPECT_NE(image.find(entry), std::string::npos);
        gamedata::Reset();
    }
}

TEST_F(GameRecipeLoad, HeaderFieldsByFormatVersion) {
    struct Case {
        int version;
        int32_t width, height;      // as read: versions below 8 keep the defaults
        const char* displayName;    // versions below 10 keep the default
    };
    const Case cases[] = {{7, 800, 480, "Made with Craftloom: Morvel"}, {8, 320, 200, "Made with Craftloom: Morvel"},
                          {10, 320, 200, "Shown"}, {11, 320, 200, "Shown"}, {12, 320, 200, "Shown"},
                          {13, 320, 200, "Shown"}, {14, 320, 200, "Shown"}, {16, 320, 200, "Shown"}};
    std::vector<std::pair<std::string, std::string>> recipes;
    for (const Case& c : cases) {
        GameRecipe game(c.version);
        game.Header("name", Quote("Versioned"))
            .Header("display_name", Quote("Shown"))
            .Header("project_name", Quote("Proj"))
            .Header("width", "320")
            .Header("height", "200")
            .Header("flags", "4")
            .Header("game_id", "31")
            .Object("o")
            .Room("r0", {{1, 2, "o"}})
            .Room("r1");
        recipes.emplace_back("v" + std::to_string(c.version) + ".win", game.Json());
    }
    const std::vector<std::string> paths = gamedata::BuildAll(m_dir, recipes);
    for (size_t i = 0; i < paths.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.version);
        ASSERT_FALSE(paths[i].empty());
        ASSERT_TRUE(Load(paths[i])) << LoadErrorText();
        const SGeneralInfo& info = g_Shell.datafile.generalInfo;
        EXPECT_EQ(info.version, c.version);
        EXPECT_STREQ(info.name, "Versioned");
        EXPECT_EQ(info.gameId, 31u);
        EXPECT_EQ(info.width, c.width);
        EXPECT_EQ(info.height, c.height);
        EXPECT_STREQ(info.displayName, c.displayName);
        if (c.version >= 8) {
            EXPECT_EQ(info.flags, 4u);
            EXPECT_STREQ(info.projectName, "Proj");  // below 8 the room order lies over it
        }
        gamedata::Reset();
    }
}

TEST_F(GameRecipeLoad, AWholeGameIsAContainerBothPassesWalk) {
    Code_Function_Add("show_debug_message", nullptr, -1);
    GameRecipe game;
    game.Options(R"({"flags": ["show_cursor"], "constants": {"VersionMajor": "2"}})")
        .Code("csl_Script_say", gamedata::PrintAsm("said"))
        .Object("player", {{"create", 0, gamedata::PrintAsm("create")}, {"alarm", 0, Quote("csl_Script_say"), true},
                           {"7", 10, "0", true}, {"other", "room_start", gamedata::PrintAsm("room start")}},
                R"("persistent": true, "depth": -5)")
        .NoObject()
        .Timeline("tl", {{0, gamedata::PrintAsm("moment 0")}, {30, gamedata::PrintAsm("moment 30")}})
        .Room("first", {{4, 8, "player", gamedata::PrintAsm("instance creation")}, {16, 8, "player", "", R"("id": 100050)"}},
              R"("speed": 60, "creation_code": {"asm": )" + gamedata::PrintAsm("room creation") + "}")
        .NoRoom()
        .Room("layered", {}, R"("layers": [{"name": "Instances", "id": 1, "type": "instances"}])");
    std::string layout = m_dir / "game.layout";
    std::string error;
    std::string path = gamedata::Build(m_dir, game.Json(), "game.win", &error, layout);
    ASSERT_FALSE(path.empty()) << error;
    ASSERT_TRUE(Load(path)) << LoadErrorText();

    std::vector<std::string> tags;
    GameFileChunkWalk walk{GameFile_Base(), GameFile_Size()};
    GameFileChunk chunk{};
    while (GameFile_NextChunk(walk, chunk)) {
        char text[5];
        GameFile_TagText(chunk.tag, text);
        tags.push_back(text);
    }
    EXPECT_FALSE(walk.damaged);
    EXPECT_EQ(tags, (std::vector<std::string>{"GEN8", "OPTN", "SCPT", "TMLN", "OBJT", "ROOM", "CODE", "VARI", "FUNC",
                                              "STRG"}));
    // The room order is every room there is; instance ids run on from the highest placed.
    const std::vector<int64_t> values = gamedata::LayoutInts(
        layout, {"len(layout['codes'])", "layout['records']['room:0:instances:0']", "layout['records']['room:2:layers:0']"});
    EXPECT_EQ(values[0], 7);  // say, create, room start, two moments, the room's and an instance's creation code
    const uint8_t* body = GameFile_Base() + 8 + 8;  // the header is the first chunk
    uint32_t order[3];
    std::memcpy(order, body + 128, sizeof order);
    EXPECT_EQ(order[0], 2u);
    EXPECT_EQ(order[1], 0u);
    EXPECT_EQ(order[2], 2u);
    uint32_t lastInstance = 0;
    std::memcpy(&lastInstance, body + 12, 4);
    EXPECT_EQ(lastInstance, 100050u);
    EXPECT_GT(values[1], 0);
    EXPECT_GT(values[2], values[1]);
    // The other events in file order: user event 0, then room start by its name.
    const std::vector<int64_t> other = gamedata::LayoutInts(
        layout, {"layout['records']['objt:0:event:7:0']", "layout['records']['objt:0:event:7:1']"});
    int32_t numbers[2];
    std::memcpy(&numbers[0], GameFile_Base() + other[0], 4);
    std::memcpy(&numbers[1], GameFile_Base() + other[1], 4);
    EXPECT_EQ(numbers[0], 10);
    EXPECT_EQ(numbers[1], 4);
}

}  // namespace

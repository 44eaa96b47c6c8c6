// The general header and the options of games made by the data-file builder, read by the real loader's
// two passes: every format version the readers branch on, and both options layouts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game_data_fixture.h"
#include "script/game_constants.h"
#include "shell/general_header.h"
#include "shell/shell_state.h"

namespace {

// Takes m_dir and Load from the base fixture, so a test here only writes recipes, builds them and
// compares the global state that a load leaves behind.
class HeaderGame : public gamedata::LoadTest {};

}  // namespace

TEST_F(HeaderGame, EveryVersionThroughTheLoader) {
    const int versions[] = {7, 8, 10, 11, 12, 13, 14, 15, 16, 17};
    std::vector<std::pair<std::string, std::string>> recipes;
    for (int v : versions) {
        // The recipes differ only in the version number. Their header values are unlike the
        // defaults expected below, such as width 321 against 800, so a field read or skipped in
        // the wrong version shows up.
        recipes.push_back({"v" + std::to_string(v) + ".win",
                           "{\"bytecode_version\": " + std::to_string(v) +
                               ", \"header\": {\"width\": 321, \"height\": 201, \"flags\": 16, \"debugger_port\": 6611,"
                               " \"steam_app_id\": 77, \"function_flags\": 4, \"room_order\": [2, 0, 1],"
                               " \"display_name\": \"Shown\", \"project_name\": \"Proj\", \"game_id\": 9}}"});
    }
    const std::vector<std::string> paths = gamedata::BuildAll(m_dir, recipes);
    for (size_t i = 0; i < std::size(versions); ++i) {
        const int v = versions[i];
        SCOPED_TRACE("version " + std::to_string(v));
        // The games are loaded one after another into the same globals, so without the reset a
        // value from the previous version could pass for one of this version.
        gamedata::Reset();
        ASSERT_TRUE(!paths[i].empty() && Load(paths[i])) << LoadErrorText();
        const SGeneralInfo& info = g_Shell.datafile.generalInfo;
        EXPECT_EQ(info.version, v);
        EXPECT_EQ(info.gameId, 9u);
        EXPECT_EQ(info.roomOrder, (std::vector<int32_t>{2, 0, 1}));
        // A field the version does not read has its default: version 7 gives width 800 and flags
        // 2, though the recipe asks for 321 and 16.
        EXPECT_EQ(info.width, v >= 8 ? 321 : 800);
        EXPECT_EQ(info.flags, v >= 8 ? 16u : 2u);
        EXPECT_STREQ(info.displayName, v >= 10 ? "Shown" : "Made with Craftloom: Morvel");
        EXPECT_EQ(info.functionFlags, v >= 12 ? 4u : ~uint64_t{0});
        EXPECT_EQ(info.steamAppId, v >= 13 ? 77 : 0);
        EXPECT_EQ(info.debuggerPort, v >= 14 ? 6611 : 6502);
    }
}

TEST_F(HeaderGame, OptionsOfBothLayoutsThroughTheLoader) {
    const char* layouts[] = {"new", "old"};
    std::vector<std::pair<std::string, std::string>> recipes;
    for (const char* layout : layouts) {
        // Both recipes name the same options and constants, so one set of expectations serves the
        // two layouts.
        recipes.push_back({std::string(layout) + ".win",
                           std::string("{\"bytecode_version\": 16, \"options\": {\"layout\": \"") + layout +
                               "\", \"flags\": [\"freeze_inactive\", \"unset_variable_error\"], \"window_colour\": 255,"
                               " \"constants\": {\"VersionMajor\": \"4\", \"VersionMinor\": \"2\", \"Other\": \"x\"}}}"});
    }
    const std::vector<std::string> paths = gamedata::BuildAll(m_dir, recipes);
    for (size_t i = 0; i < std::size(layouts); ++i) {
        SCOPED_TRACE(layouts[i]);
        gamedata::Reset();
        ASSERT_TRUE(!paths[i].empty() && Load(paths[i])) << LoadErrorText();
        const SGameOptions& o = g_Shell.options;
        EXPECT_TRUE(o.freezeWhenInactive);
        EXPECT_TRUE(o.unsetVariableIsError);
        EXPECT_FALSE(o.showCursor) << "not among the flags";
        EXPECT_FALSE(o.altEnterFullscreen);
        EXPECT_EQ(o.windowColour, 255u);
        EXPECT_EQ(o.versionMajor, 4);
        EXPECT_EQ(o.versionMinor, 2);
        // The two version constants are turned into numbers and still stay in the list, so Other,
        // the third in the recipe, is found at index 2.
        ASSERT_EQ(Options_ConstantCount(), 3);
        EXPECT_STREQ(Options_ConstantName(2), "Other");
        EXPECT_STREQ(Options_ConstantValue(2), "x");
    }
}

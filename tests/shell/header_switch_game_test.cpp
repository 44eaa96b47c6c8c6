// Games of our own played through the runner: what the general header's flags and the options chunk's
// layout version switch on or leave alone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game_data_fixture.h"
#include "support/play_game.h"
#include "support/test_support.h"

namespace {

// Shows "label" and the value asset_get_index gives for the name.
std::vector<std::string> ShowIndexOf(const std::string& name) {
    return {"push.s \"" + name + "=\"", "conv.s.v", "push.s \"" + name + "\"", "conv.s.v", "call.i asset_get_index, 1",
            "call.i string, 1", "add.v.v", "call.i show_debug_message, 1", "popz.v"};
}

std::string ShowThenEnd(const std::vector<std::string>& names) {
    std::vector<std::string> lines;
    for (const std::string& name : names) {
        for (const std::string& line : ShowIndexOf(name)) lines.push_back(line);
    }
    lines.push_back("call.i game_end, 0");
    lines.push_back("popz.v");
    return gamedata::AsmLines(lines);
}

// A newer-layout options chunk (first word negative) whose layout version is not 2 is passed over, however
// short it is; one of version 2 must hold its fields.
TEST(HeaderSwitchGame, ANewerOptionsChunkOfAnotherVersionIsPassedOverWhateverItsLength) {
    struct Case {
        const char* hex;
        const char* refusal;  // null: the game plays
    };
    const Case cases[] = {
        {"ffffffff01000000", nullptr},
        {"ffffffff030000000000", nullptr},
        {"ffffffff02000000", "the game options are too short (8 bytes)"},
        {"ffffffff0100", "the game options are too short (6 bytes)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hex);
        cltest::TempDir dir;
        gamedata::GameRecipe game;
        game.Set("chunks", std::string(R"([{"tag": "OPTN", "hex": ")") + c.hex + R"(", "before": "SCPT"}])")
            .Object("shower", {{"create", 0, gamedata::AsmLines(gamedata::PrintLines("played"))},
                               {"step", 0, gamedata::AsmLines({"call.i game_end, 0", "popz.v"})}})
            .Room("only", {{0, 0, "shower"}});
        std::string path = gamedata::Build(dir, game.Json());
        ASSERT_FALSE(path.empty());
        cltest::GamePlay run = cltest::PlayGame(dir, path);
        if (!c.refusal) {
            EXPECT_EQ(run.status, 0) << run.console;
            EXPECT_EQ(run.shown, "played\n") << run.console;
        } else {
            EXPECT_NE(run.status, 0);
            EXPECT_NE(run.console.find(c.refusal), std::string::npos) << run.console;
            EXPECT_EQ(run.shown.find("played"), std::string::npos);
        }
    }
}

// dll_cdecl and dll_stdcall exist only while the explicit external built-ins do: the header's flag 0x1000
// and the -steam switch leave both out.
TEST(HeaderSwitchGame, TheCallingConventionConstantsGoWithTheExternalBuiltIns) {
    struct Case {
        const char* what;
        int flags;
        const char* switches;
        const char* shown;
    };
    const Case cases[] = {
        {"plain", 0, "-noaudio", "dll_cdecl=0\ndll_stdcall=1\nfa_readonly=1\n"},
        {"header flag 0x1000", 0x1000, "-noaudio", "dll_cdecl=-1\ndll_stdcall=-1\nfa_readonly=1\n"},
        {"-steam", 0, "-noaudio -steam", "dll_cdecl=-1\ndll_stdcall=-1\nfa_readonly=1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cltest::TempDir dir;
        gamedata::GameRecipe game;
        game.Header("flags", std::to_string(c.flags))
            .Object("shower", {{"create", 0, ShowThenEnd({"dll_cdecl", "dll_stdcall", "fa_readonly"})}})
            .Room("only", {{0, 0, "shower"}});
        std::string path = gamedata::Build(dir, game.Json());
        ASSERT_FALSE(path.empty());
        cltest::GamePlay run = cltest::PlayGameWith(dir, path, "", c.switches);
        EXPECT_EQ(run.status, 0) << run.console;
        EXPECT_EQ(run.shown, c.shown) << run.console;
    }
}

}  // namespace

// The newer options layout applies its window colour as it is read; the older layout only keeps the words it
// reads, so the window keeps its colour (black), as it does in a game without options.
TEST(HeaderSwitchGame, OnlyTheNewerOptionsLayoutColoursTheWindow) {
    struct Case {
        const char* options;  // null: no options chunk
        const char* shown;
    };
    const Case cases[] = {
        {R"({"layout": "new", "window_colour": 255})", "255\n"},
        {R"({"layout": "old", "window_colour": 255})", "0\n"},
        {nullptr, "0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options ? c.options : "no options");
        cltest::TempDir dir;
        gamedata::GameRecipe game;
        game.Object("shower", {{"create", 0,
                                gamedata::AsmLines({"call.i window_get_colour, 0", "call.i string, 1",
                                                    "call.i show_debug_message, 1", "popz.v"})},
                               {"step", 0, gamedata::AsmLines({"call.i game_end, 0", "popz.v"})}})
            .Room("only", {{0, 0, "shower"}});
        if (c.options) game.Options(c.options);
        std::string path = gamedata::Build(dir, game.Json());
        ASSERT_FALSE(path.empty());
        cltest::GamePlay run = cltest::PlayGame(dir, path);
        EXPECT_EQ(run.status, 0) << run.console;
        EXPECT_EQ(run.shown, c.shown) << run.console;
    }
}

// Games played through the runner with the object layer on: the instance code runs for stands first on the
// scope chain, and converting a value that was never set raises an error the game could catch.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "shell/game_data_fixture.h"
#include "support/play_game.h"
#include "support/test_support.h"

namespace {

struct ScopeCase {
    const char* what;
    std::vector<std::string> create;  // the create event of the one instance; the game ends after it
    const char* shown;
};

// The object layer is on (header flag 32768); one instance of "thing" stands in the room, whose create
// event runs the case's lines and ends the game.
std::string ScopeGame(std::vector<std::string> create) {
    create.insert(create.end(), {"call.i game_end, 0", "popz.v"});
    gamedata::GameRecipe game;
    game.Header("flags", "32768")
        .Header("room_order", "[0]")
        .Set("globals", R"(["hp"])")
        .Set("instance_vars", R"(["hp", "mark"])")
        .Object("thing", {{"create", 0, gamedata::AsmLines(create)},
                          {"other", "user0", gamedata::AsmLines({"push.v -11.hp", "call.i show_debug_message, 1",
                                                                 "popz.v"})}})
        .Room("first", {{0, 0, "thing"}});
    return game.Json();
}

TEST(ScopeChainGame, CodeRunForAnInstanceSeesItFirst) {
    const std::vector<ScopeCase> cases = {
        {"a name read along the chain is the instance's",
         {"push.i 7", "conv.i.v", "pop.v.v self.hp", "push.v -11.hp", "call.i show_debug_message, 1", "popz.v"},
         "7\n"},
        {"the instance's variable hides the global of the same name",
         {"push.i 1", "conv.i.v", "pop.v.v global.hp", "push.i 2", "conv.i.v", "pop.v.v self.hp", "push.v -11.hp",
          "call.i show_debug_message, 1", "popz.v"},
         "2\n"},
        {"a name first set along the chain becomes the instance's",
         {"push.i 3", "conv.i.v", "pop.v.v -11.mark", "push.v self.mark", "call.i show_debug_message, 1", "popz.v"},
         "3\n"},
        // event_user runs code for the same instance from inside its own code: the chain keeps it once,
        // and the inner code still finds its variable.
        {"code run again for the instance from its own code",
         {"push.i 5", "conv.i.v", "pop.v.v self.hp", "push.i 0", "conv.i.v", "call.i event_user, 1", "popz.v",
          "push.v -11.hp", "call.i show_debug_message, 1", "popz.v"},
         "5\n5\n"},
    };
    std::vector<gamedata::ShownGame> games;
    for (const auto& k : cases) games.push_back({k.what, ScopeGame(k.create), k.shown});
    gamedata::ExpectGamesShow(games);
}

// Plays a game whose first room's creation code is `room` (header name `name`, no object layer).
cltest::GamePlay PlayRoomCode(const char* name, const std::vector<std::string>& room) {
    const std::string recipe = std::string(R"({"header": {"name": ")") + name + R"(", "room_order": [0]},
        "rooms": [{"name": "first", "creation_code": {"asm": )" + gamedata::AsmLines(room) + "}}]}";
    cltest::TempDir dir;
    const std::string game = gamedata::Build(dir, recipe);
    EXPECT_FALSE(game.empty());
    return game.empty() ? cltest::GamePlay{} : cltest::PlayGame(dir, game);
}

TEST(ObjectLayerConvGame, ConvertingAnUnsetValueThrowsAReferenceError) {
    const std::string recipe = R"({"header": {"name": "conv", "flags": 32768, "room_order": [0]},
        "instance_vars": ["x"],
        "rooms": [{"name": "first", "creation_code": {"asm": )" +
                               gamedata::AsmLines({"push.v -14.x", "conv.v.b", "popz.i", "exit.i"}) + "}}]}";
    cltest::TempDir dir;
    const std::string game = gamedata::Build(dir, recipe);
    const cltest::GamePlay played = cltest::PlayGame(dir, game);
    EXPECT_NE(played.console.find("Unable to find a handler for exception ReferenceError: DoConv :1: Could not find variable\n"),
              std::string::npos)
        << played.console;
}

// The first local of code run with the object layer on holds the call's Arguments object; code that no
// function call started (a room's code) and a script called from it both hold a null object there.
TEST(ObjectLayerLocalsGame, FirstLocalOfCodeWithoutAnArgumentsObjectIsNull) {
    const std::vector<std::string> show = {"push.v local.#100000", "call.i show_debug_message, 1", "popz.v"};
    std::vector<std::string> room = show;
    room.insert(room.end(), {"call.i probe, 0", "popz.v", "exit.i"});
    const std::string recipe = R"({"header": {"name": "locals", "flags": 32768, "room_order": [0]},
        "vari_counts": [0, 0, 2],
        "codes": [{"name": "csl_Script_probe", "asm": )" + gamedata::AsmLines(show) + R"(, "locals": ["arguments"]}],
        "scripts": [{"name": "probe", "code": "csl_Script_probe"}],
        "rooms": [{"name": "first", "creation_code": {"asm": )" + gamedata::AsmLines(room) + "}}]}";
    cltest::TempDir dir;
    const std::string game = gamedata::Build(dir, recipe);
    const cltest::GamePlay played = cltest::PlayGame(dir, game);
    EXPECT_EQ(played.status, 0) << played.console;
    EXPECT_EQ(played.shown, "null\nnull\n") << played.console;
}

// A built-in variable push whose index lies past the table loads, and stops the game where it runs with the
// interpreter's error: what ran before it was shown, nothing after it.
TEST(BuiltinPushGame, AnIndexPastTheTableStopsTheGameWhereItRuns) {
    for (const int index : {5000, 150000}) {
        SCOPED_TRACE(index);
        std::vector<std::string> room = {"push.s \"before\"", "conv.s.v", "call.i show_debug_message, 1", "popz.v",
                                         "push.b.v #" + std::to_string(index), "call.i show_debug_message, 1",
                                         "popz.v", "push.s \"after\"", "conv.s.v", "call.i show_debug_message, 1",
                                         "popz.v", "exit.i"};
        const cltest::GamePlay played = PlayRoomCode("pushb", room);
        EXPECT_EQ(played.status, 255) << played.console;
        EXPECT_EQ(played.shown.rfind("before\n", 0), 0u) << played.shown;
        EXPECT_EQ(played.shown.find("after"), std::string::npos) << played.shown;
        const std::string error =
            "\nDoPushBuiltin :: variable index is out of range " + std::to_string(index) + " max is ";
        EXPECT_NE(played.shown.find(error), std::string::npos) << played.shown;
        EXPECT_NE(played.console.find(error), std::string::npos) << played.console;
    }
}

// A built-in of fixed argument count called with fewer arguments (a hand-made file) reads the missing ones as
// undefined, never the value that lies below them on the stack, and that value stays for the code after.
TEST(BuiltinCallGame, MissingArgumentsReadAsUndefined) {
    std::vector<std::string> room = {"push.s \"below\"", "conv.s.v", "call.i string, 0",
                                     "call.i show_debug_message, 1", "popz.v",
                                     "call.i show_debug_message, 1", "popz.v", "exit.i"};
    const cltest::GamePlay played = PlayRoomCode("fewer", room);
    EXPECT_EQ(played.status, 0) << played.console;
    EXPECT_EQ(played.shown, "undefined\nbelow\n") << played.console;
}

// The object layer's comparisons (==, ===, <, in and the rest) in a game without the object layer compare by the
// layer's rules, as they do with it: texts against numbers by their numbers, texts against texts by their
// bytes, NaN with nothing.
TEST(ObjectLayerCompareGame, ComparisonsOfTheLayerInAGameWithoutIt) {
    struct Case {
        const char* what;
        std::vector<std::string> left, right;
        const char* kind;
        const char* shown;
    };
    const std::vector<std::string> one = {"push.d 1", "conv.d.v"}, two = {"push.d 2", "conv.d.v"};
    const std::vector<std::string> textOne = {"push.s \"1\"", "conv.s.v"}, textA = {"push.s \"a\"", "conv.s.v"};
    const std::vector<Case> cases = {
        {"1 == \"1\"", one, textOne, "js_eq", "1"},
        {"1 != \"1\"", one, textOne, "js_ne", "0"},
        {"1 === \"1\"", one, textOne, "js_seq", "0"},
        {"1 !== \"1\"", one, textOne, "js_sne", "1"},
        {"true == 1", {"push.b true", "conv.b.v"}, one, "js_eq", "1"},
        {"1 < 2", one, two, "js_lt", "1"},
        {"2 > 1", two, one, "js_gt", "1"},
        {"1 <= 1", one, one, "js_le", "1"},
        {"1 >= 2", one, two, "js_ge", "0"},
        {"\"10\" < \"9\" by bytes", {"push.s \"10\"", "conv.s.v"}, {"push.s \"9\"", "conv.s.v"}, "js_lt", "1"},
        {"10 < \"9\" by number", {"push.d 10", "conv.d.v"}, {"push.s \"9\"", "conv.s.v"}, "js_lt", "0"},
        {"\"a\" >= 1 is NaN", textA, one, "js_ge", "0"},
        {"\"a\" in {a: 1}", textA, {"push.i 1", "conv.i.v", "push.s \"a\"", "conv.s.v", "call.i @@NewObject@@, 2"}, "in", "1"},
    };
    // One game shows every case's answer on a line of its own.
    std::vector<std::string> room;
    for (const Case& c : cases) {
        room.insert(room.end(), c.left.begin(), c.left.end());
        room.insert(room.end(), c.right.begin(), c.right.end());
        room.insert(room.end(), {std::string("set.v.v ") + c.kind, "conv.b.v", "call.i string, 1",
                                 "call.i show_debug_message, 1", "popz.v"});
    }
    room.push_back("exit.i");
    const cltest::GamePlay played = PlayRoomCode("compare", room);
    EXPECT_EQ(played.status, 0) << played.console;
    std::istringstream lines(played.shown);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string line;
        ASSERT_TRUE(std::getline(lines, line)) << played.console;
        EXPECT_EQ(line, c.shown);
    }
}

// A break word in a game's code, with no debugger, is passed over whole: when its type gives it an operand
// (four or eight bytes), the code goes on after that operand, never runs the operand's words as instructions
// (here a push of 7, or a branch to itself that would hold the game for ever) and never waits.
TEST(BreakWordGame, ABreakWordOfTheCodeIsPassedOverWithItsOperand) {
    const std::string pushSeven = "0x840F0007", branchToItself = "0xB6000000";
    const struct {
        const char* what;
        std::vector<std::string> words;  // the break word and its operand
    } cases[] = {
        {"no operand", {"0xFF0F0000"}},
        {"the plain breakpoint word", {"0xFFFF0000"}},
        {"an int32 operand that reads as a push", {"0xFF020000", pushSeven}},
        {"a double operand whose second word reads as a push", {"0xFF000000", "0", pushSeven}},
        {"an int32 operand that reads as a branch to itself", {"0xFF020000", branchToItself}},
        {"an int64 operand that reads as branches to themselves", {"0xFF030000", branchToItself, branchToItself}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> room = {"push.i 5"};
        for (const std::string& word : c.words) room.push_back(".word " + word);
        room.insert(room.end(), {"conv.i.v", "call.i show_debug_message, 1", "popz.v", "exit.i"});
        const cltest::GamePlay played = PlayRoomCode("breakword", room);
        EXPECT_EQ(played.status, 0) << played.console;
        EXPECT_EQ(played.shown, "5\n") << played.console;
    }
}

// Code that calls a script past the call-depth limit stops with the "Stack overflow..." box naming the code
// that was running there, the script that recurses, not the room's code that first called it.
TEST(StackOverflowGame, TheBoxNamesTheCodeRunningWhenTheDepthRanOut) {
    const std::vector<std::string> deep = {"push.i 1", "conv.i.v", "call.i deep, 0", "popz.v", "popz.v", "push.i 0",
                                           "conv.i.v", "ret.v"};
    const std::vector<std::string> room = {"call.i deep, 0", "popz.v", "exit.i"};
    const std::string recipe = R"({"header": {"name": "overflow", "room_order": [0]},
        "codes": [{"name": "csl_Script_deep", "asm": )" + gamedata::AsmLines(deep) + R"(}],
        "scripts": [{"name": "deep", "code": "csl_Script_deep"}],
        "rooms": [{"name": "first", "creation_code": {"asm": )" + gamedata::AsmLines(room) + "}}]}";
    cltest::TempDir dir;
    const std::string game = gamedata::Build(dir, recipe);
    ASSERT_FALSE(game.empty());
    const cltest::GamePlay played = cltest::PlayGame(dir, game);
    EXPECT_EQ(played.status, 0) << played.console;
    EXPECT_NE(played.console.find("Stack overflow...\ncsl_Script_deep\n"), std::string::npos) << played.console;
    EXPECT_EQ(played.console.find("csl_Room_first_Create"), std::string::npos) << played.console;
}

// A call of a function value in a game without the object layer stops the game with the call's error; nothing
// after it runs.
TEST(BuiltinCallGame, FunctionValueCallWithoutTheObjectLayerStops) {
    std::vector<std::string> room = {"push.s \"before\"", "conv.s.v", "call.i show_debug_message, 1", "popz.v",
                                     "push.i 3", "conv.i.v", "push.i 4", "conv.i.v", "call.v 0", "popz.v",
                                     "push.s \"after\"", "conv.s.v", "call.i show_debug_message, 1", "popz.v", "exit.i"};
    const cltest::GamePlay played = PlayRoomCode("nolayer", room);
    EXPECT_EQ(played.status, 255) << played.console;
    EXPECT_EQ(played.shown.rfind("before\n", 0), 0u) << played.shown;
    EXPECT_EQ(played.shown.find("after"), std::string::npos) << played.shown;
    EXPECT_NE(played.console.find("\nInvalid callv target #2\n"), std::string::npos) << played.console;
}

}  // namespace

// Path built-ins played through the runner: the messages a game sees, in their order, and the edges of the
// kind, precision and point queries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/game_data_fixture.h"
#include "support/play_game.h"
#include "support/test_support.h"
#include "world_game_lines.h"

namespace {

using namespace worldgame;

Lines Num(double value) { return {"push.d " + std::to_string(value), "conv.d.v"}; }

// A call whose arguments are given first to last; the result stays on the stack.
Lines Call(const std::string& name, const std::vector<Lines>& args) {
    Lines lines;
    for (auto at = args.rbegin(); at != args.rend(); ++at) lines = lines + *at;
    return lines + Lines{"call.i " + name + ", " + std::to_string(args.size())};
}
Lines Do(const std::string& name, const std::vector<Lines>& args) { return Call(name, args) + Lines{"popz.v"}; }

// Builds the game and plays it to its end.
cltest::GamePlay Played(const gamedata::GameRecipe& game) {
    cltest::TempDir dir;
    const std::string path = gamedata::Build(dir, game.Json());
    EXPECT_FALSE(path.empty());
    return cltest::PlayGame(dir, path);
}

TEST(PathGame, EdgesAndMessagesAGameSees) {
    cltest::TempDir dir;
    Lines code = Show("start=", Num(1)) + Show("p=", Call("path_add", {})) +
                 Do("path_add_point", {Num(0), Num(0), Num(0), Num(100)}) +
                 Do("path_add_point", {Num(0), Num(30), Num(40), Num(50)}) +
                 Do("path_set_kind", {Num(0), Num(1)}) + Do("path_set_kind", {Num(0), Num(-1)}) +
                 Show("kind=", Call("path_get_kind", {Num(0)})) +
                 Do("path_set_precision", {Num(0), Num(20)}) + Show("prec=", Call("path_get_precision", {Num(0)})) +
                 Do("path_set_precision", {Num(0), Num(-3)}) + Show("prec=", Call("path_get_precision", {Num(0)})) +
                 Show("sp=", Call("path_get_point_speed", {Num(0), Num(2)})) +
                 Show("sp-=", Call("path_get_point_speed", {Num(0), Num(-1)})) +
                 Show("x=", Call("path_get_point_x", {Num(0), Num(5)})) +
                 Show("time=", Call("path_get_time", {Num(0), Num(0.5)})) +
                 Show("name=", Call("path_get_name", {Num(4)})) +
                 Show("dup=", Call("path_duplicate", {Num(7)})) + Show("after-dup", Text("")) +
                 Do("path_assign", {Num(0), Num(0)}) + Show("after-assign", Text("")) +
                 Do("path_append", {Num(6), Num(0)}) + Show("after-append", Text("")) +
                 Show("ret=", Call("path_shift", {Num(0), Num(1), Num(1)})) +
                 Show("del=", Call("path_delete", {Num(9)})) +
                 Lines{"call.i game_end, 0", "popz.v"};
    gamedata::GameRecipe game;
    game.Header("name", gamedata::Quote("Paths")).Object("shower", {{"create", 0, gamedata::AsmLines(code)}}).Room("only", {{0, 0, "shower"}});
    std::string path = gamedata::Build(dir, game.Json());
    ASSERT_FALSE(path.empty());
    cltest::GamePlay run = cltest::PlayGameWith(dir, path, "", "-noaudio");
    EXPECT_EQ(run.status, 0) << run.console;
    // A new path is closed: the way back doubles the time, 2 * 50 / ((100 + 50) / 2 / 100), halved by the factor.
    // The errors do not stop the game and come one after the other where they were met.
    size_t at = 0;
    for (const char* text : {"start=1\n", "p=0\n", "kind=0\n", "prec=8\n", "prec=0\n", "sp=1\n", "sp-=1\n", "x=0\n",
                             "time=66.67\n", "name=<undefined>\n", "\nTrying to duplicate non-existing path.\n",
                             "dup=0\n", "after-dup\n", "\nERROR: Can not assign a path to itself!\n",
                             "\nError assigning a path.\n", "after-assign\n", "\nAppending to non-existing path.\n",
                             "\nAppending a non-existing path.\n", "after-append\n", "ret=0\n",
                             "\nTrying to delete non-existing path.\n", "del=0\n"}) {
        const size_t found = run.shown.find(text, at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << text << "\n" << run.shown;
        at = found + 1;
    }
}

// A turned path places the instance by the turn worked out in double precision and then narrowed: on a straight
// path of 100 pixels followed from (50, 50), one step of 38 pixels turned by 330 degrees ends just above y = 69
// (so floor(y) is 68), where a turn multiplied out in single precision would put it just below.
TEST(PathGame, ATurnedPathPlacesTheInstanceByTheNarrowedTurn) {
    struct Case {
        int orientation, speed;
        const char* shown;
    } cases[] = {
        {330, 38, "82.9089661 68.9999924 68"},
        {330, 61, "102.8275604 80.4999847 80"},
        {10, 61, "110.0732727 39.4074593 39"},
        {5, 38, "87.8554001 46.6880798 46"},
    };
    gamedata::GameRecipe game;
    game.Header("name", gamedata::Quote("TurnedPaths"))
        .Set("builtin_vars", R"(["x", "y", "path_orientation"])")
        .Set("paths", R"([{"name": "line", "points": [[0, 0, 100], [100, 0, 100]], "closed": false}])");
    std::vector<gamedata::InstanceSpec> walkers;
    std::string expected;
    for (const Case& c : cases) {
        const std::string name = "walker" + std::to_string(walkers.size());
        const Lines create = Do("path_start", {Num(0), Num(c.speed), Num(0), Num(0)}) + Num(c.orientation) +
                             Lines{"pop.v.v self.path_orientation"};
        const Lines place = Call("string_format", {{"push.v self.x"}, Num(1), Num(7)}) + Text(" ") + Lines{"add.v.v"} +
                            Call("string_format", {{"push.v self.y"}, Num(1), Num(7)}) + Lines{"add.v.v"} + Text(" ") +
                            Lines{"add.v.v"} + Call("floor", {{"push.v self.y"}}) + Lines{"call.i string, 1", "add.v.v"} +
                            Lines{"call.i show_debug_message, 1", "popz.v"};
        game.Object(name, {{"create", 0, gamedata::AsmLines(create)}, {"step", 2, gamedata::AsmLines(place)}});
        walkers.emplace_back(50, 50, name);
        expected += std::string(c.shown) + "\n";
    }
    game.Object("ender", {{"step", 2, gamedata::AsmLines(Lines{"call.i game_end, 0", "popz.v"})}});
    walkers.emplace_back(0, 0, "ender");
    game.Room("only", walkers, R"("width": 300, "height": 300)");
    const cltest::GamePlay run = Played(game);
    EXPECT_EQ(run.status, 0) << run.console;
    EXPECT_EQ(run.shown, expected) << run.console;
}

// Where the first steps put an instance standing at (50, 50) on a straight path from (0, 0) to (100, 0): a
// relative start takes the instance's place as the path's first point, so one followed backwards begins at the
// far end of the path shifted there; an absolute start moves it onto the path first. A path at speed 0 holds
// it on its point and stops any motion it had, without an end of path.
TEST(PathGame, TheFirstStepsPlaceTheInstanceFromItsStartOnThePath) {
    struct Case {
        const char* why;
        int speed, absolute;
        bool moving;  // the instance moves at speed 3 towards 45 degrees before the path starts
        const char* shown;
    } cases[] = {
        {"relative forwards", 25, 0, false, "75 50 0 0 0|100 50 0 0 0"},
        {"relative backwards", -10, 0, false, "140 50 0 0 0|130 50 0 180 0"},
        {"absolute backwards", -25, 1, false, "75 0 0 180 0|50 0 0 180 0"},
        {"speed 0 over a motion", 0, 1, true, "0 0 0 0 0|0 0 0 0 0"},
    };
    gamedata::GameRecipe game;
    game.Header("name", gamedata::Quote("PathStarts"))
        .Set("builtin_vars", R"(["x", "y", "path_index", "direction", "speed"])")
        .Set("paths", R"([{"name": "line", "points": [[0, 0, 100], [100, 0, 100]], "closed": false}])");
    std::vector<gamedata::InstanceSpec> walkers;
    for (const Case& c : cases) {
        const std::string name = "walker" + std::to_string(walkers.size());
        Lines create = c.moving ? Do("motion_set", {Num(45), Num(3)}) : Lines{};
        create = create + Do("path_start", {Num(0), Num(c.speed), Num(0), Num(c.absolute)});
        // "x y path_index direction speed", a case's steps joined by "|".
        Lines place = Show(std::string(c.why) + ": ", {"push.v self.x"});
        place.pop_back();
        place.pop_back();
        for (const char* field : {"y", "path_index", "direction", "speed"})
            place = place + Text(" ") + Lines{"add.v.v", std::string("push.v self.") + field, "call.i string, 1", "add.v.v"};
        place = place + Lines{"call.i show_debug_message, 1", "popz.v"};
        game.Object(name, {{"create", 0, gamedata::AsmLines(create)}, {"step", 2, gamedata::AsmLines(place)},
                           {"other", "end_of_path", gamedata::PrintAsm(std::string(c.why) + ": end of path")}});
        walkers.emplace_back(50, 50, name);
    }
    // The end of the second step ends the game.
    game.Object("ender", {{"create", 0, gamedata::AsmLines(Num(0) + Lines{"pop.v.v self.steps"})},
                          {"step", 2, gamedata::AsmLines(Lines{"push.v self.steps", "push.d 1", "add.d.v",
                                                               "pop.v.v self.steps", "push.v self.steps", "push.d 2",
                                                               "set.d.v ge", "bf going", "call.i game_end, 0",
                                                               "popz.v", "going:"})}});
    walkers.emplace_back(0, 0, "ender");
    game.Room("only", walkers, R"("width": 300, "height": 300)");
    const cltest::GamePlay run = Played(game);
    EXPECT_EQ(run.status, 0) << run.console;
    std::string expected;
    for (int step = 0; step < 2; ++step) {
        for (const Case& c : cases) {
            const std::string shown = c.shown;
            const size_t bar = shown.find('|');
            expected += std::string(c.why) + ": " + (step == 0 ? shown.substr(0, bar) : shown.substr(bar + 1)) + "\n";
        }
    }
    EXPECT_EQ(run.shown, expected) << run.console;
}

}  // namespace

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

}  // namespace

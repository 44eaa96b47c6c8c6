// A room's start as a game played through the runner sees it: every placed instance exists before the first
// create event runs, one destroyed by an earlier create event gets neither its create event nor its creation
// code, and a placement's scale, angle and colour word reach the instance. An instance that ends the game in
// its create event still runs its creation code. Two placements that share an id are both made, and the id
// finds the earlier one throughout.
#include <gtest/gtest.h>

#include <string>

#include "shell/game_data_fixture.h"
#include "support/play_game.h"
#include "support/test_support.h"
#include "world_game_lines.h"

namespace {

using namespace worldgame;

Lines ShowText(const std::string& text) { return Text(text) + Lines{"call.i show_debug_message, 1", "popz.v"}; }

TEST(RoomStartGame, PlacedInstancesAllExistBeforeTheirCreateEventsAndADestroyedOneRunsNeither) {
    // The first placement counts the room and destroys the victim before the victim's turn comes.
    const Lines starterCreate = Show("starter sees ", {"push.v self.instance_count"}) +
                                Lines{"push.i 1", "conv.i.v", "call.i instance_number, 1", "pop.v.v self.n"} +
                                Show("victims ", {"push.v self.n"}) +
                                Lines{"push.i 1", "pushenv end", "body:", "call.i instance_destroy, 0", "popz.v",
                                      "end:", "popenv body"};
    const Lines paintedCreate = Show("blend ", {"push.v self.image_blend"}) +
                                Show("alpha ", {"push.v self.image_alpha", "push.i 255", "mul.i.v", "call.i round, 1"}) +
                                Show("xscale ", {"push.v self.image_xscale"}) +
                                Show("yscale ", {"push.v self.image_yscale"}) + Show("angle ", {"push.v self.image_angle"}) +
                                Lines{"call.i game_end, 0", "popz.v"};
    gamedata::GameRecipe game;
    game.Header("name", gamedata::Quote("RoomStart"))
        .Set("instance_vars", R"(["n"])")
        .Set("builtin_vars", R"(["instance_count", "image_blend", "image_alpha", "image_xscale", "image_yscale",
                                 "image_angle"])")
        .Object("starter", {{"create", 0, gamedata::AsmLines(starterCreate)}})
        .Object("victim", {{"create", 0, gamedata::PrintAsm("victim created")},
                           {"destroy", 0, gamedata::PrintAsm("victim destroyed")}})
        .Object("painted", {{"create", 0, gamedata::AsmLines(paintedCreate)}})
        .Room("only", {{0, 0, "starter", gamedata::AsmLines(ShowText("starter code"))},
                       {0, 0, "victim", gamedata::AsmLines(ShowText("victim code"))},
                       {8, 8, "painted", gamedata::AsmLines(ShowText("painted code")),
                        R"("scale_x": 2, "scale_y": -0.5, "angle": 30, "colour": 2164195344)"}});
    // A placement of no object (-1) makes no instance.
    std::string json = game.Json();
    const std::string placed = R"("instances": [)";
    json.insert(json.find(placed) + placed.size(), R"({"x": 0, "y": 0, "object": -1}, )");
    cltest::TempDir dir;
    const std::string path = gamedata::Build(dir, json);
    ASSERT_FALSE(path.empty());
    const cltest::GamePlay run = cltest::PlayGame(dir, path);
    EXPECT_EQ(run.status, 0) << run.console;
    EXPECT_EQ(run.shown,
              "starter sees 3\nvictims 1\nvictim destroyed\nstarter code\n"
              "blend 16711696\nalpha 128\nxscale 2\nyscale -0.50\nangle 30\npainted code\n")
        << run.console;
}

// Two placements of one id (a hand-made room): both instances are made, the id's lookups find the earlier one, so
// it takes the create event of both turns while the later one gets none. Destroying the later one leaves the id
// naming the earlier one, never the destroyed instance.
TEST(RoomStartGame, PlacementsSharingAnIdLeaveTheIdNamingTheEarlierInstance) {
    const Lines destroyAt20 = {"push.i 0", "pushenv end", "body:", "push.v self.x", "push.d 20", "set.d.v eq",
                               "bf skip", "call.i instance_destroy, 0", "popz.v", "skip:", "end:", "popenv body"};
    const Lines judgeStep =
        Lines{"push.v global.steps", "push.d 1", "add.d.v", "pop.v.v global.steps", "push.v global.steps", "push.d 2",
              "set.d.v eq", "bf wait"} +
        Show("the id finds x ", {"push.v 100005.x"}) + Show("twins ", {"push.i 0", "conv.i.v", "call.i instance_number, 1"}) +
        Show("exists ", {"push.i 100005", "conv.i.v", "call.i instance_exists, 1"}) +
        Lines{"call.i game_end, 0", "popz.v", "wait:"};
    gamedata::GameRecipe game;
    game.Header("name", gamedata::Quote("SharedId"))
        .Set("globals", R"(["steps"])")
        .Set("builtin_vars", R"(["x"])")
        .Object("twin", {{"create", 0, gamedata::AsmLines(Show("twin created at x ", {"push.v self.x"}))}})
        .Object("judge", {{"create", 0, gamedata::AsmLines(Lines{"push.d 0", "pop.v.d global.steps"} + destroyAt20)},
                          {"step", 0, gamedata::AsmLines(judgeStep)}})
        .Room("only", {{10, 0, "twin", "", R"("id": 100005)"}, {20, 0, "twin", "", R"("id": 100005)"},
                       {0, 0, "judge", "", R"("id": 100006)"}});
    cltest::TempDir dir;
    const std::string path = gamedata::Build(dir, game.Json());
    ASSERT_FALSE(path.empty());
    const cltest::GamePlay run = cltest::PlayGame(dir, path);
    EXPECT_EQ(run.status, 0) << run.console;
    EXPECT_EQ(run.shown, "twin created at x 10\ntwin created at x 10\nthe id finds x 10\ntwins 1\nexists 1\n")
        << run.console;
}

}  // namespace

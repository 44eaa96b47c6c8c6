// The application surface as a game reads it through application_surface: switched off, the surface is freed
// at the next frame and the variable reads the no-surface marker, not the freed surface's old id; switched on
// again, a new surface is made.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "shell/game_data_fixture.h"
#include "support/play_game.h"
#include "support/test_support.h"

namespace {

using AppSurfaceLines = std::vector<std::string>;

// Shows "label" and the text of the value the lines leave on the stack.
AppSurfaceLines AppSurfaceShow(const std::string& label, const AppSurfaceLines& value) {
    return gamedata::JoinLines({{"push.s \"" + label + "\"", "conv.s.v"}, value,
                           {"call.i string, 1", "add.v.v", "call.i show_debug_message, 1", "popz.v"}});
}

// The lines run in the step whose count is `step`.
AppSurfaceLines AppSurfaceOnStep(int step, const AppSurfaceLines& lines) {
    const std::string label = "not" + std::to_string(step);
    return gamedata::JoinLines(
        {{"push.v self.n", "push.i " + std::to_string(step), "set.i.v eq", "bf " + label}, lines, {label + ":"}});
}

AppSurfaceLines AppSurfaceEnable(bool on) {
    return {"push.i 1", std::string("push.i ") + (on ? "1" : "0"), "set.i.i eq", "conv.b.v",
            "call.i application_surface_enable, 1", "popz.v"};
}

TEST(ApplicationSurfaceGame, SwitchedOffItReadsTheMarkerAndSwitchedOnANewSurface) {
    const AppSurfaceLines surface = {"push.v self.application_surface"};
    const AppSurfaceLines made = gamedata::JoinLines({surface, {"push.i 0", "set.i.v ge", "conv.b.v"}});
    const AppSurfaceLines step = gamedata::JoinLines(
        {{"push.v self.n", "push.i 1", "add.i.v", "pop.v.v self.n"},
         AppSurfaceOnStep(2, gamedata::JoinLines({AppSurfaceShow("made ", made),
                                             {"push.v self.application_surface", "pop.v.v self.old"},
                                             AppSurfaceEnable(false)})),
         AppSurfaceOnStep(4, gamedata::JoinLines({AppSurfaceShow("off ", surface),
                                             AppSurfaceShow("old exists ", {"push.v self.old", "call.i surface_exists, 1"}),
                                             AppSurfaceEnable(true)})),
         AppSurfaceOnStep(6, gamedata::JoinLines({AppSurfaceShow("on again ", made), {"call.i game_end, 0", "popz.v"}}))});
    gamedata::GameRecipe game;
    game.Header("name", gamedata::Quote("AppSurface"))
        .Set("instance_vars", R"(["n", "old"])")
        .Set("builtin_vars", R"([{"name": "application_surface", "scope": -1}])")
        .Object("o", {{"create", 0, gamedata::AsmLines(gamedata::JoinLines({AppSurfaceShow("before ", surface),
                                                                       {"push.i 0", "conv.i.v", "pop.v.v self.n"}}))},
                      {"step", 0, gamedata::AsmLines(step)}})
        .Room("only", {gamedata::InstanceSpec(0, 0, "o")});
    cltest::TempDir dir;
    const std::string path = gamedata::Build(dir, game.Json());
    ASSERT_FALSE(path.empty());
    const cltest::GamePlay run = cltest::PlayGame(dir, path);
    EXPECT_EQ(run.status, 0) << run.console;
    EXPECT_EQ(run.shown, "before -17899859\nmade 1\noff -17899859\nold exists 0\non again 1\n") << run.console;
}

}  // namespace

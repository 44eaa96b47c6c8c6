// Time lines as a game played through the runner sees them: no moment lies at, before or after a NaN
// position, so a NaN position or speed passes no moment, step after step.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/game_data_fixture.h"
#include "support/play_game.h"
#include "support/test_support.h"

namespace {

using TimeLineGameLines = std::vector<std::string>;

TEST(TimeLineGame, ANaNPositionOrSpeedPassesNoMoment) {
    struct Runner {
        const char* object;
        const char* position;
        const char* speed;
    } runners[] = {
        {"nan_forward", "nan", "1"},
        {"nan_backward", "nan", "-1"},
        {"nan_speed", "0", "nan"},
        // Speed 0 starts from the position of the step before (0 at first): every moment from there up to the
        // first at or after NaN, which is none, so to the end, once; then both positions are NaN.
        {"nan_still", "nan", "0"},
        {"control", "0", "1"},
    };
    gamedata::GameRecipe game;
    game.Header("name", gamedata::Quote("NaNTimeLine"))
        .Set("instance_vars", R"(["n"])")
        .Set("builtin_vars",
             R"(["timeline_index", "timeline_position", "timeline_speed", "timeline_running", "object_index"])");
    std::vector<gamedata::InstanceSpec> instances;
    // The end of the fifth step ends the game.
    const TimeLineGameLines count = {"push.v self.n", "push.i 1", "add.i.v", "pop.v.v self.n", "push.v self.n",
                                     "push.i 5", "set.i.v eq", "bf going", "call.i game_end, 0", "popz.v", "going:"};
    game.Object("clock", {{"create", 0, gamedata::AsmLines({"push.i 0", "conv.i.v", "pop.v.v self.n"})},
                          {"step", 2, gamedata::AsmLines(count)}});
    instances.emplace_back(0, 0, "clock");
    for (const Runner& r : runners) {
        const TimeLineGameLines create = {"push.i 0", "conv.i.v", "pop.v.v self.timeline_index",
                                          std::string("push.d ") + r.position, "conv.d.v",
                                          "pop.v.v self.timeline_position", std::string("push.d ") + r.speed, "conv.d.v",
                                          "pop.v.v self.timeline_speed", "push.i 1", "push.i 1", "set.i.i eq",
                                          "conv.b.v", "pop.v.v self.timeline_running"};
        game.Object(r.object, {{"create", 0, gamedata::AsmLines(create)}});
        instances.emplace_back(0, 0, r.object);
    }
    auto moment = [](int time) {
        return gamedata::AsmLines({"push.s \"moment " + std::to_string(time) + " of \"", "conv.s.v",
                                   "push.v self.object_index", "call.i object_get_name, 1", "add.v.v",
                                   "call.i show_debug_message, 1", "popz.v"});
    };
    game.Timeline("line", {{0, moment(0)}, {1, moment(1)}, {2, moment(2)}}).Room("only", instances);
    cltest::TempDir dir;
    const std::string path = gamedata::Build(dir, game.Json());
    ASSERT_FALSE(path.empty());
    const cltest::GamePlay run = cltest::PlayGame(dir, path);
    EXPECT_EQ(run.status, 0) << run.console;
    EXPECT_EQ(run.shown,
              "moment 0 of nan_still\nmoment 1 of nan_still\nmoment 2 of nan_still\nmoment 0 of control\n"
              "moment 1 of control\n"
              "moment 2 of control\n")
        << run.console;
}

}  // namespace

// Time lines as a game played through the runner sees them: the moments each step's move passes, forward,
// backward, looping and after a jump; no moment lies at, before or after a NaN position, so a NaN position or
// speed passes no moment, step after step.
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

// Every runner starts on a time line with moments 0, 5 and 10 (the rewinder's moment 5 moves it back to 2) and
// shows each moment with the step it ran in. A step runs the moments from the position up to, not including,
// the position plus the speed; backwards from the last moment at or before the position down to, not
// including, the first at or after the new one, so a backward run never meets moment 0 and its loop jumps
// back to the last moment. Speed 0 runs what lies between the position of the step before and the present
// one. A moment that moves the position keeps that position for the next step.
TEST(TimeLineGame, EachStepRunsTheMomentsItsMovePasses) {
    struct Runner {
        const char* object;
        int line;
        const char* position;
        const char* speed;
        bool loop;
    } runners[] = {
        {"forward", 0, "0", "2.5", false},
        {"backward", 0, "10", "-5", true},
        {"still", 0, "0", "0", false},
        {"rewinder", 1, "0", "1", false},
        {"looping", 0, "0", "1", true},
    };
    gamedata::GameRecipe game;
    game.Header("name", gamedata::Quote("TimeLineSteps"))
        .Set("globals", R"(["step"])")
        .Set("builtin_vars", R"(["timeline_index", "timeline_position", "timeline_speed", "timeline_running",
                                 "timeline_loop", "object_index"])");
    // The begin step counts the steps before the time lines run; the end of step 12 ends the game.
    game.Object("clock", {{"create", 0, gamedata::AsmLines({"push.i 0", "conv.i.v", "pop.v.v global.step"})},
                          {"step", 1, gamedata::AsmLines({"push.v global.step", "push.i 1", "add.i.v",
                                                          "pop.v.v global.step"})},
                          {"step", 2, gamedata::AsmLines({"push.v global.step", "push.i 12", "set.i.v eq", "bf going",
                                                          "call.i game_end, 0", "popz.v", "going:"})}});
    std::vector<gamedata::InstanceSpec> instances;
    instances.emplace_back(0, 0, "clock");
    for (const Runner& r : runners) {
        const TimeLineGameLines create = {"push.i " + std::to_string(r.line), "conv.i.v", "pop.v.v self.timeline_index",
                                          std::string("push.d ") + r.position, "conv.d.v",
                                          "pop.v.v self.timeline_position", std::string("push.d ") + r.speed, "conv.d.v",
                                          "pop.v.v self.timeline_speed", std::string("push.i ") + (r.loop ? "1" : "0"),
                                          "conv.i.v", "pop.v.v self.timeline_loop", "push.i 1", "conv.i.v",
                                          "pop.v.v self.timeline_running"};
        std::vector<gamedata::EventSpec> events = {{"create", 0, gamedata::AsmLines(create)}};
        // In its step 2 the still runner jumps to 7; its speed stays 0.
        if (std::string(r.object) == "still")
            events.emplace_back("step", 0, gamedata::AsmLines({"push.v global.step", "push.i 2", "set.i.v eq", "bf done",
                                                               "push.i 7", "conv.i.v", "pop.v.v self.timeline_position",
                                                               "done:"}));
        game.Object(r.object, events);
        instances.emplace_back(0, 0, r.object);
    }
    auto moment = [](int time, const TimeLineGameLines& after = {}) {
        TimeLineGameLines lines = {"push.s \"" + std::to_string(time) + " of \"", "conv.s.v", "push.v self.object_index",
                                   "call.i object_get_name, 1", "add.v.v", "push.s \" in \"", "conv.s.v", "add.v.v",
                                   "push.v global.step", "call.i string, 1", "add.v.v",
                                   "call.i show_debug_message, 1", "popz.v"};
        lines.insert(lines.end(), after.begin(), after.end());
        return gamedata::AsmLines(lines);
    };
    game.Timeline("line", {{0, moment(0)}, {5, moment(5)}, {10, moment(10)}})
        .Timeline("rewind", {{0, moment(0)},
                             {5, moment(5, {"push.i 2", "conv.i.v", "pop.v.v self.timeline_position"})},
                             {10, moment(10)}})
        .Room("only", instances);
    cltest::TempDir dir;
    const std::string path = gamedata::Build(dir, game.Json());
    ASSERT_FALSE(path.empty());
    const cltest::GamePlay run = cltest::PlayGame(dir, path);
    EXPECT_EQ(run.status, 0) << run.console;
    EXPECT_EQ(run.shown,
              "0 of forward in 1\n10 of backward in 1\n0 of rewinder in 1\n0 of looping in 1\n"
              "5 of backward in 2\n"
              "5 of forward in 3\n0 of still in 3\n5 of still in 3\n"
              "10 of backward in 4\n"
              "10 of forward in 5\n5 of backward in 5\n"
              "5 of rewinder in 6\n5 of looping in 6\n"
              "10 of backward in 7\n"
              "5 of backward in 8\n"
              "10 of backward in 10\n5 of rewinder in 10\n"
              "5 of backward in 11\n10 of looping in 11\n"
              "0 of looping in 12\n")
        << run.console;
}

}  // namespace

// A game that hands over to another game and is returned to: each run of the process starts its fixture and
// joint ids afresh, as a game started on its own would.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/game_data_fixture.h"
#include "support/play_game.h"
#include "support/test_support.h"

namespace {

using gamedata::AsmLines;
using gamedata::InstanceSpec;
using gamedata::Quote;

// Shows "<name> fixture=<id> joint=<id>" for a new fixture and a distance joint between the room's two bodies.
std::vector<std::string> ShowIds(const std::string& name) {
    std::vector<std::string> lines = {"push.s \"" + name + " fixture=\"", "conv.s.v", "call.i physics_fixture_create, 0",
                                      "call.i string, 1", "add.v.v", "push.s \" joint=\"", "conv.s.v", "add.v.v"};
    // physics_joint_distance_create(a, b, 0, 0, 40, 0, no collide), arguments pushed last first.
    for (int value : {0, 0, 40, 0, 0, 1, 0}) {
        lines.push_back("push.i " + std::to_string(value));
        lines.push_back("conv.i.v");
    }
    lines.insert(lines.end(), {"call.i physics_joint_distance_create, 7", "call.i string, 1", "add.v.v",
                               "call.i show_debug_message, 1", "popz.v"});
    return lines;
}

std::string Game(const cltest::TempDir& dir, const std::string& name, const std::vector<std::string>& then,
                 const std::string& file) {
    std::vector<std::string> code = ShowIds(name);
    code.insert(code.end(), then.begin(), then.end());
    std::string pixels;
    for (int i = 0; i < 64; ++i) pixels += "ffffffff";
    const std::string body = R"("sprite": 0, "physics": {"uses": true, "shape": 1, "density": 1, )"
                             R"("points": [[0, 0], [8, 0], [8, 8], [0, 8]]})";
    gamedata::GameRecipe game;
    game.Header("room_order", "[0]")
        .Header("name", Quote(name))
        .Set("sprites", R"([{"name": "s", "width": 8, "height": 8, "frames": [{"rgba": ")" + pixels + R"("}]}])")
        .Object("a", {}, body)
        .Object("b", {}, body)
        .Object("runner", {gamedata::EventSpec("create", 0, AsmLines(code))})
        .Room("r0", {InstanceSpec(0, 0, "a"), InstanceSpec(40, 0, "b"), InstanceSpec(0, 0, "runner")},
              R"("physics": true, "pixels_to_metres": 0.1)");
    return gamedata::Build(dir, game.Json(), file);
}

TEST(RunStateGame, EachRunOfTheProcessStartsItsIdsAfresh) {
    cltest::TempDir dir;
    // The launcher hands over to the child on its first run and ends when it is returned to.
    const std::vector<std::string> launch = {
        "call.i kxw_player_restarted, 0", "conv.v.b", "bt back",
        "push.s \"child\"", "conv.s.v", "push.s \"child.win\"", "conv.s.v", "call.i kxw_player_run, 2", "popz.v",
        "back:", "call.i game_end, 0", "popz.v"};
    const std::string launcher = Game(dir, "launcher", launch, "data.win");
    ASSERT_FALSE(launcher.empty());
    ASSERT_FALSE(Game(dir, "child", {"call.i game_end, 0", "popz.v"}, "child.win").empty());
    const cltest::GamePlay run = cltest::PlayGame(dir, launcher);
    EXPECT_EQ(run.status, 0) << run.console;
    // Three runs, the launcher, the child and the launcher returned to, each with the same ids: the bodies'
    // own templates took the same fixture ids before, and the joint is the first of its run.
    std::vector<std::string> ids;
    for (size_t at = 0; (at = run.shown.find(" fixture=", at)) != std::string::npos; ++at)
        ids.push_back(run.shown.substr(at, run.shown.find('\n', at) - at));
    ASSERT_EQ(ids.size(), 3u) << run.shown << run.console;
    EXPECT_EQ(ids[1], ids[0]) << run.shown;
    EXPECT_EQ(ids[2], ids[0]) << run.shown;
    EXPECT_NE(ids[0].find(" joint=1"), std::string::npos) << run.shown;
    EXPECT_NE(run.shown.find("child fixture="), std::string::npos) << run.shown;
}

}  // namespace

// A game draws its world's joints into a surface: the joint line and the drawing colour left afterwards are
// those of the plain joint drawing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/game_data_fixture.h"
#include "support/play_game.h"
#include "support/test_support.h"

namespace {

using gamedata::AsmLines;
using gamedata::EventSpec;
using gamedata::InstanceSpec;
using gamedata::Quote;

// show_debug_message(label + string(<lines that push a value>))
std::vector<std::string> ShowDrawn(const std::string& label, const std::vector<std::string>& value) {
    // The label goes on the stack first and the given lines must leave one value above it. string
    // turns that value into text, add.v.v joins the two, and popz.v drops the call's result so the
    // stack ends as it began.
    std::vector<std::string> lines = {"push.s \"" + label + "\"", "conv.s.v"};
    lines.insert(lines.end(), value.begin(), value.end());
    lines.insert(lines.end(), {"call.i string, 1", "add.v.v", "call.i show_debug_message, 1", "popz.v"});
    return lines;
}

TEST(DebugDrawGame, JointsDrawAsPlainSegmentsInTheJointColour) {
    cltest::TempDir dir;
    // The drawn flag lets the body run once, even if another draw event comes before the game
    // ends. The drawing colour is set to white before the joints are drawn, so a different colour
    // afterwards must come from the joint drawing.
    std::vector<std::string> draw = {
        "push.v self.drawn", "conv.v.b", "bt done",
        "push.i 1", "conv.i.v", "pop.v.v self.drawn",
        "push.i 128", "conv.i.v", "push.i 128", "conv.i.v", "call.i surface_create, 2", "pop.v.v self.s",
        "push.v self.s", "call.i surface_set_target, 1", "popz.v",
        "push.i 0", "conv.i.v", "call.i draw_clear, 1", "popz.v",
        "push.i 16777215", "conv.i.v", "call.i draw_set_colour, 1", "popz.v",
        "push.i 2", "conv.i.v", "call.i physics_world_draw_debug, 1", "popz.v",
        "call.i surface_reset_target, 0", "popz.v",
    };
    for (const auto& line : ShowDrawn("colour=", {"call.i draw_get_colour, 0"})) draw.push_back(line);
    // Arguments are pushed last first, so this reads surface_getpixel(s, 60, 50), the middle of
    // the joint line from (30, 50) to (90, 50).
    for (const auto& line : ShowDrawn("on the line=", {"push.i 50", "conv.i.v", "push.i 60", "conv.i.v", "push.v self.s",
                                                      "call.i surface_getpixel, 3"})) {
        draw.push_back(line);
    }
    draw.insert(draw.end(), {"call.i game_end, 0", "popz.v", "done:", "exit.i"});
    // physics_joint_distance_create(object 1, object 2, 30, 50, 90, 50, no collide), arguments last first.
    std::vector<std::string> create = {"push.i 0", "conv.i.v", "pop.v.v self.drawn"};
    for (int value : {0, 50, 90, 50, 30, 2, 1}) create.insert(create.end(), {"push.i " + std::to_string(value), "conv.i.v"});
    create.insert(create.end(), {"call.i physics_joint_distance_create, 7", "popz.v"});
    std::string pixels;
    // Sixteen opaque white pixels fill the 4 x 4 frame declared below.
    for (int i = 0; i < 16; ++i) pixels += "ffffffff";
    const std::string body = R"("sprite": 0, "physics": {"uses": true, "shape": 1, "density": 1, )"
                             R"("points": [[0, 0], [4, 0], [4, 4], [0, 4]]})";
    // The painter is object 0, which makes left and right the objects 1 and 2 named in the joint
    // call. Gravity is 0 so that the two bodies, which have density, stay level and the line keeps
    // to row 50.
    gamedata::GameRecipe game;
    game.Header("room_order", "[0]")
        .Header("name", Quote("jointdraw"))
        .Set("instance_vars", R"(["drawn", "s"])")
        .Set("sprites", R"([{"name": "s", "width": 4, "height": 4, "frames": [{"rgba": ")" + pixels + R"("}]}])")
        .Object("painter", {EventSpec("create", 0, AsmLines(create)), EventSpec("draw", 0, AsmLines(draw))})
        .Object("left", {}, body)
        .Object("right", {}, body)
        .Room("r0", {InstanceSpec(0, 0, "painter"), InstanceSpec(30, 50, "left"), InstanceSpec(90, 50, "right")},
              R"("physics": true, "gravity_y": 0, "pixels_to_metres": 0.1)");
    const std::string path = gamedata::Build(dir, game.Json(), "data.win");
    ASSERT_FALSE(path.empty());
    const cltest::GamePlay run = cltest::PlayGame(dir, path);
    EXPECT_EQ(run.status, 0) << run.console;
    // (0.5, 0.8, 0.8): red 128, green and blue 204.
    EXPECT_EQ(run.shown, "colour=13421696\non the line=13421696\n") << run.console;
}

}  // namespace

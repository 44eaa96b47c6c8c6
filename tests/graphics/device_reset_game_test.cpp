// What a device reset (display_reset, a full-screen switch) takes from a game: its surfaces are gone, and the
// cached drawing state comes back with alpha blending on, even when the game had switched it off, and with
// texture interpolation as the game's start-up option has it.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "game_script.h"
#include "shell/game_data_fixture.h"
#include "support/play_game.h"
#include "support/test_support.h"

namespace {

// show_debug_message(label + string(<lines that push a value>))
std::vector<std::string> ResetGameShow(const std::string& label, const std::vector<std::string>& value) {
    std::vector<std::string> lines = {"push.s \"" + label + "\"", "conv.s.v"};
    lines.insert(lines.end(), value.begin(), value.end());
    lines.insert(lines.end(), {"call.i string, 1", "add.v.v", "call.i show_debug_message, 1", "popz.v"});
    return lines;
}

// On a new 4 x 4 surface cleared to opaque red, a blue rectangle at draw alpha 0.5; shows the pixel read back
// (alpha, blue, green, red from the top byte down).
std::vector<std::string> ResetGameHalfBlueOnRed(const std::string& label) {
    std::vector<std::string> lines = {
        "push.i 4", "conv.i.v", "push.i 4", "conv.i.v", "call.i surface_create, 2", "pop.v.v self.t",
        "push.v self.t", "call.i surface_set_target, 1", "popz.v",
        "push.i 1", "conv.i.v", "push.i 255", "conv.i.v", "call.i draw_clear_alpha, 2", "popz.v",
        "push.d 0.5", "conv.d.v", "call.i draw_set_alpha, 1", "popz.v",
        "push.i 16711680", "conv.i.v", "call.i draw_set_colour, 1", "popz.v",
        "push.i 0", "conv.i.v", "push.i 3", "conv.i.v", "push.i 3", "conv.i.v", "push.i 0", "conv.i.v",
        "push.i 0", "conv.i.v", "call.i draw_rectangle, 5", "popz.v",
        "push.i 1", "conv.i.v", "call.i draw_set_alpha, 1", "popz.v",
        "call.i surface_reset_target, 0", "popz.v"};
    const std::vector<std::string> shown = ResetGameShow(
        label, {"push.i 1", "conv.i.v", "push.i 1", "conv.i.v", "push.v self.t", "call.i surface_getpixel_ext, 3"});
    lines.insert(lines.end(), shown.begin(), shown.end());
    return lines;
}

TEST(DeviceResetGame, SurfacesGoAndAlphaBlendingComesBackOn) {
    cltest::TempDir dir;
    std::vector<std::string> step = {"push.v self.n", "push.i 1", "add.i.v", "pop.v.v self.n",
                                     "push.v self.n", "push.i 1", "set.i.v eq", "bf later"};
    for (const std::vector<std::string>& part : std::vector<std::vector<std::string>>{
             {"push.i 8", "conv.i.v", "push.i 8", "conv.i.v", "call.i surface_create, 2", "pop.v.v self.s"},
             {"push.i 0", "conv.i.v", "call.i draw_enable_alphablend, 1", "popz.v"},
             ResetGameHalfBlueOnRed("before the reset="),
             {"push.b false", "conv.b.v", "push.i 0", "conv.i.v", "call.i display_reset, 2", "popz.v"},
             {"b done", "later:", "push.v self.n", "push.i 3", "set.i.v eq", "bf done"},
             ResetGameShow("surface after the reset=", {"push.v self.s", "call.i surface_exists, 1"}),
             ResetGameHalfBlueOnRed("after the reset="),
             {"call.i game_end, 0", "popz.v", "done:", "exit.i"}}) {
        step.insert(step.end(), part.begin(), part.end());
    }
    gamedata::GameRecipe game;
    game.Header("room_order", "[0]")
        .Header("name", gamedata::Quote("devicereset"))
        .Set("instance_vars", R"(["n", "s", "t"])")
        .Object("painter", {gamedata::EventSpec("create", 0, gamedata::AsmLines({"push.i 0", "conv.i.v",
                                                                                 "pop.v.v self.n"})),
                            gamedata::EventSpec("step", 0, gamedata::AsmLines(step))})
        .Room("r0", {gamedata::InstanceSpec(0, 0, "painter")});
    const std::string path = gamedata::Build(dir, game.Json(), "data.win");
    ASSERT_FALSE(path.empty());
    const cltest::GamePlay run = cltest::PlayGame(dir, path);
    EXPECT_EQ(run.status, 0) << run.console;
    // Unblended, the rectangle's own colour and alpha 127 replace the red; blended, half of each is mixed.
    for (const char* line : {"before the reset=2147418112\n", "surface after the reset=0\n",
                             "after the reset=3212771456\n"}) {
        EXPECT_NE(run.shown.find(line), std::string::npos) << line << run.shown << run.console;
    }
}

// texture_set_interpolation lasts until the next device reset, which puts the start-up choice of the game's
// header back on every stage. A 2 x 1 sprite, red then blue, drawn 16 times as wide: the pixel at x = 14 is
// pure red when sampled at the nearest texel and a mix of red and blue when interpolated.
TEST(DeviceResetGame, InterpolationGoesBackToTheStartUpChoice) {
    struct Case {
        const char* headerFlags;  // bit 3: interpolate
        const char* set;          // texture_set_interpolation before the reset
        bool redBefore, redAfter;
    } cases[] = {{"0", "1", false, true}, {"8", "0", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.headerFlags);
        graphicsgame::Script step;
        step.Do("texture_set_interpolation", {c.set});
        for (int pass = 0; pass < 2; ++pass) {
            if (pass == 1) step.Do("display_set_size", {"0", "0"});
            step.Store("s", "surface_create", {"32", "8"})
                .Do("surface_set_target", {"self.s"})
                .Do("draw_clear_alpha", {"0", "1"})
                .Do("draw_sprite_ext", {"0", "0", "0", "0", "16", "1", "0", "16777215", "1"})
                .Do("surface_reset_target")
                .Show("surface_getpixel", {"self.s", "14", "0"})
                .Do("surface_free", {"self.s"});
        }
        step.Do("game_end");
        gamedata::GameRecipe game;
        game.Header("name", gamedata::Quote("interpolation"))
            .Header("flags", c.headerFlags)
            .Set("instance_vars", R"(["s"])")
            .Set("sprites", R"([{"name": "redblue", "width": 2, "height": 1, "frames": [{"rgba": "ff0000ff0000ffff"}]}])")
            .Object("painter", {gamedata::EventSpec("step", 0, gamedata::AsmLines(step.Lines()))})
            .Room("r0", {gamedata::InstanceSpec(0, 0, "painter")});
        cltest::TempDir dir;
        const std::string path = gamedata::Build(dir, game.Json());
        ASSERT_FALSE(path.empty());
        const cltest::GamePlay run = cltest::PlayGame(dir, path);
        ASSERT_EQ(run.status, 0) << run.console;
        std::istringstream lines(run.shown);
        std::string before, after;
        ASSERT_TRUE(std::getline(lines, before) && std::getline(lines, after)) << run.shown;
        EXPECT_EQ(before == "255", c.redBefore) << run.shown;
        EXPECT_EQ(after == "255", c.redAfter) << run.shown;
    }
}

}  // namespace

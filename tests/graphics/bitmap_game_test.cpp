// What a game sees of images it loads with their background removed and their edges smoothed, played through
// the runner.
#include <gtest/gtest.h>

#include <string>

#include "game_script.h"
#include "shell/game_data_fixture.h"
#include "support/play_game.h"
#include "support/test_support.h"

namespace bitmap_game {
namespace {

// A strip of magenta, red, red, magenta is saved and loaded back twice: with its background (the bottom-left
// colour) removed, the magenta ends draw nothing and the red stays whole; smoothed as well, each red pixel
// next to one transparent pixel loses 32 of its alpha (255 to 223), drawn over black.
TEST(BitmapGame, LoadingWithBackgroundRemovedAndSmoothed) {
    graphicsgame::Script draw;
    draw.Store("s", "surface_create", {"4", "1"})
        .Do("surface_set_target", {"self.s"})
        .Do("draw_clear_alpha", {"16711935", "1"})
        .Do("draw_set_colour", {"255"})
        .Do("draw_rectangle", {"1", "0", "2", "0", "0"})
        .Do("surface_reset_target")
        .Show("surface_getpixel", {"self.s", "0", "0"})
        .Show("surface_getpixel", {"self.s", "1", "0"})
        .Do("surface_save", {"self.s", "\"strip.png\""})
        .Store("t", "sprite_add", {"\"strip.png\"", "1", "1", "0", "0", "0"})
        .Store("n", "sprite_add", {"\"strip.png\"", "1", "1", "1", "0", "0"})
        .Store("s", "surface_create", {"8", "8"})
        .Do("surface_set_target", {"self.s"})
        .Do("draw_clear_alpha", {"0", "1"})
        .Do("texture_set_interpolation", {"0"})
        .Do("draw_sprite", {"self.t", "0", "0", "0"})
        .Do("draw_sprite", {"self.n", "0", "0", "4"})
        .Do("surface_reset_target");
    for (const char* y : {"0", "4"})
        for (const char* x : {"0", "1", "2", "3"}) draw.Show("surface_getpixel", {"self.s", x, y});
    draw.Do("game_end");
    cltest::TempDir dir;
    gamedata::GameRecipe game;
    game.Header("name", gamedata::Quote("Probe"))
        .Header("width", "32").Header("height", "32").Header("room_order", "[0]")
        .Set("instance_vars", R"(["s", "t", "n"])")
        .Object("drawer", {{"draw", 0, gamedata::AsmLines(draw.Lines())}})
        .Room("only", {{0, 0, "drawer"}}, R"("width": 32, "height": 32, "speed": 60)");
    const std::string path = gamedata::Build(dir, game.Json());
    ASSERT_FALSE(path.empty());
    const cltest::GamePlay run = cltest::PlayGame(dir, path);
    EXPECT_EQ(run.status, 0) << run.console;
    EXPECT_EQ(run.shown, "16711935\n255\n0\n255\n255\n0\n0\n223\n223\n0\n") << run.console;
}

}  // namespace
}  // namespace bitmap_game

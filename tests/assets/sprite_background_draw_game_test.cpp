// Sprites and backgrounds drawn by a game's drawing built-ins, read back from a surface: the frame a
// negative subimage stands for, draw_self, the non-fatal reports of a missing sprite or background, and
// the background built-ins of a newer data file, which draw a sprite's first frame.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "../graphics/game_script.h"
#include "shell/game_data_fixture.h"
#include "support/play_game.h"
#include "support/test_support.h"

namespace {

std::string DrawnBackgrounds() {
    std::string rgba;
    for (int i = 0; i < 16; ++i) rgba += "ffff00ff";
    return R"([{"name": "bg_yellow", "width": 4, "height": 4, "image": {"rgba": ")" + rgba + R"("}}])";
}

cltest::GamePlay DrawRun(const std::string& name, const graphicsgame::Script& draw, bool v2) {
    cltest::TempDir dir;
    gamedata::GameRecipe game;
    game.Header("name", gamedata::Quote(name)).Header("width", "32").Header("height", "32").Header("room_order", "[0]");
    if (v2) game.Header("layer_marker", "2");
    game.Set("instance_vars", R"(["s"])").Set("builtin_vars", R"(["image_index", "sprite_index"])")
        .Set("sprites", graphicsgame::FourColourSprite())
        .Set("backgrounds", DrawnBackgrounds())
        .Object("drawer", {{"draw", 0, gamedata::AsmLines(draw.Lines())}})
        .Room("only", {{8, 8, "drawer"}}, R"("width": 32, "height": 32, "speed": 60)");
    const std::string path = gamedata::Build(dir, game.Json());
    EXPECT_FALSE(path.empty());
    return cltest::PlayGame(dir, path);
}

// How a non-fatal error in the drawer's draw event shows on the game's output.
std::string DrawError(const std::string& message) {
    const std::string rule(92, '#');
    return "ERROR!!! :: " + rule + "\nERROR in\naction number 1\nof Draw Event\nfor object drawer:\n\n\n" + message +
           "\nat csl_Object_drawer_Draw_0\n" + rule + "\n\n";
}

void ShowPixels(graphicsgame::Script& d, std::vector<std::pair<int, int>> at) {
    for (auto [x, y] : at) d.Show("surface_getpixel", {"self.s", std::to_string(x), std::to_string(y)});
}

// A negative subimage is the instance's image_index rounded down, wrapped by the frame count (2.7 draws
// frame 2, 5.2 of four frames draws frame 1); draw_self draws the instance's own sprite and frame; a
// missing sprite or background is reported and the drawing goes on. Stretched drawing takes the draw alpha.
TEST(SpriteBackgroundDrawGame, FramesSelfAndMissingAssets) {
    graphicsgame::Script d;
    d.Show("string", {"\"start\""}).Store("s", "surface_create", {"32", "32"}).Do("surface_set_target", {"self.s"})
        .Do("draw_clear", {"0"});
    d.Store("image_index", "real", {"2.7"}).Do("draw_sprite", {"0", "-1", "2", "2"});
    d.Store("image_index", "real", {"5.2"}).Do("draw_sprite", {"0", "-1", "10", "2"});
    d.Do("draw_sprite", {"7", "0", "18", "2"});
    d.Do("draw_sprite", {"0", "0", "26", "2"});
    d.Store("sprite_index", "real", {"0"}).Store("image_index", "real", {"3.5"}).Do("draw_self");  // frame 3, white, over 6..9
    d.Store("sprite_index", "real", {"-1"}).Do("draw_self");
    d.Do("draw_set_alpha", {"0.5"}).Do("draw_sprite_stretched", {"0", "0", "0", "12", "4", "4"}).Do("draw_set_alpha", {"1"});
    d.Do("draw_sprite_ext", {"0", "3", "14", "14", "1", "1", "0", "255", "1"});
    d.Do("draw_background", {"0", "20", "12"});
    d.Do("draw_background", {"3", "24", "12"});
    d.Do("draw_background_stretched", {"0", "20", "20", "2", "2"});
    d.Do("surface_reset_target");
    ShowPixels(d, {{1, 1}, {9, 1}, {17, 1}, {25, 1}, {7, 7}, {1, 13}, {13, 13}, {21, 13}, {25, 13}, {20, 20}, {22, 22}});
    d.Do("game_end");
    auto run = DrawRun("SpriteFrames", d, false);
    ASSERT_EQ(run.status, 0) << run.console << run.shown;
    const std::string sprite = DrawError("Trying to draw non-existing sprite.");
    EXPECT_EQ(run.shown, "start\n" + sprite + sprite + DrawError("Trying to draw non-existing background.") +
                             "16711680\n65280\n0\n255\n16777215\n127\n255\n65535\n0\n65535\n0\n")
        << run.console;
}

// In a newer data file the background built-ins take a sprite and draw its frame 0 at its origin; an
// index that is no sprite is a missing background.
TEST(SpriteBackgroundDrawGame, NewerFilesDrawSpritesAsBackgrounds) {
    graphicsgame::Script d;
    d.Show("string", {"\"start\""}).Store("s", "surface_create", {"32", "32"}).Do("surface_set_target", {"self.s"})
        .Do("draw_clear", {"0"});
    d.Do("draw_background", {"0", "2", "2"});
    d.Do("draw_background", {"4", "10", "2"});
    d.Do("draw_background_ext", {"0", "20", "2", "1", "1", "0", "16777215", "1"});
    d.Do("surface_reset_target");
    ShowPixels(d, {{0, 0}, {3, 3}, {1, 1}, {11, 3}, {19, 1}, {21, 3}});
    d.Do("game_end");
    auto run = DrawRun("NewerBackgrounds", d, true);
    ASSERT_EQ(run.status, 0) << run.console << run.shown;
    EXPECT_EQ(run.shown, "start\n" + DrawError("Trying to draw non-existing background.") + "255\n255\n255\n0\n255\n255\n")
        << run.console;
}

}  // namespace

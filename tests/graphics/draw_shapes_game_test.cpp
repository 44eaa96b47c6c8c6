// 2-D shapes as a game draws them onto a surface and reads the pixels back.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "game_script.h"
#include "shell/game_data_fixture.h"
#include "support/play_game.h"
#include "support/test_support.h"

namespace {

// The outline argument of draw_triangle and draw_roundrect_ext is a number above 0; that of the other shapes a
// truth value (above 0.5). So 0.5 outlines a triangle and a rounded rectangle but fills a rectangle.
TEST(DrawShapesGame, HalfAnOutlineFillsRectanglesButOutlinesTrianglesAndRoundRects) {
    const std::string kWhite = "16777215";
    graphicsgame::Script draw;
    draw.Show("string", {"\"start\""})
        .Target("s", 32, 32, "0")
        .Do("draw_set_colour", {kWhite})
        .Do("draw_rectangle", {"20", "10", "25", "15", "0.5"})
        .Do("draw_triangle", {"0", "12", "12", "12", "0", "24", "0.5"})
        .Do("draw_roundrect_ext", {"14", "18", "30", "30", "4", "4", "0.5"})
        .Do("draw_ellipse", {"2", "1", "14", "9", "0.5"})
        .Do("surface_reset_target")
        // the insides of the rectangle, the triangle, the rounded rectangle and the ellipse
        .ShowPixels("self.s", {{22, 12}, {3, 15}, {22, 24}, {8, 5}})
        .Do("game_end");
    graphicsgame::ExpectShown(graphicsgame::WindowedDrawerGame("OutlineFlags", draw),
                              "start\n16777215\n0\n0\n16777215\n");
}

// A health bar grows from the side its direction names, in a colour that blends from the minimum through the
// middle (an even mix of minimum and maximum) to the maximum; amounts are held to 0..100 and 0 draws the back only.
TEST(DrawShapesGame, HealthBarsGrowFromTheirSideInTheBlendedColour) {
    const std::string kBlue = "16711680";
    graphicsgame::Script draw;
    draw.Show("string", {"\"start\""})
        .Target("s", 32, 32, "0")
        // black to red through 128 red; the back is blue
        .Do("draw_healthbar", {"2", "2", "11", "5", "50", kBlue, "0", "255", "0", "1", "0"})
        .Do("draw_healthbar", {"2", "8", "11", "11", "25", kBlue, "0", "255", "1", "1", "0"})
        .Do("draw_healthbar", {"2", "14", "11", "17", "150", kBlue, "0", "255", "0", "1", "0"})
        .Do("draw_healthbar", {"2", "20", "11", "23", "0", kBlue, "0", "255", "0", "1", "1"})
        .Do("draw_healthbar", {"20", "2", "23", "29", "25", kBlue, "0", "255", "3", "0", "0"})
        .Do("surface_reset_target")
        .ShowPixels("self.s", {{3, 3}, {10, 3}, {10, 9}, {3, 9}, {10, 15}, {5, 21}, {21, 27}, {21, 5}})
        .Do("game_end");
    graphicsgame::ExpectShown(graphicsgame::WindowedDrawerGame("HealthBars", draw),
                              "start\n128\n" + kBlue + "\n64\n" + kBlue + "\n255\n" + kBlue + "\n64\n0\n");
}

// A restart draws in opaque black again, whatever colour and alpha the game had set.
TEST(DrawShapesGame, ARestartStartsOverInOpaqueBlack) {
    graphicsgame::Script shown;
    shown.Show("draw_get_colour", {}).Show("draw_get_alpha", {});
    std::vector<std::string> create = shown.Lines();
    create.pop_back();  // the exit
    graphicsgame::Script first;
    first.Store("s", "file_text_open_write", {"\"restarted\""})
        .Do("file_text_close", {"self.s"})
        .Do("draw_set_colour", {"255"})
        .Do("draw_set_alpha", {"0.5"})
        .Do("draw_set_halign", {"1"})
        .Do("game_restart");
    graphicsgame::Script again;
    again.Do("game_end");
    create.insert(create.end(), {"push.s \"restarted\"", "conv.s.v", "call.i file_exists, 1", "conv.v.b", "bt again"});
    for (const std::string& line : first.Lines()) create.push_back(line);
    create.push_back("again:");
    for (const std::string& line : again.Lines()) create.push_back(line);
    gamedata::GameRecipe game;
    game.Header("name", gamedata::Quote("RestartColour"))
        .Header("room_order", "[0]")
        .Set("instance_vars", R"(["s"])")
        .Object("o", {{"create", 0, gamedata::AsmLines(create)}})
        .Room("only", {{0, 0, "o"}}, R"("width": 32, "height": 32, "speed": 60)");
    graphicsgame::ExpectShown(game, "0\n1\n0\n1\n");
}

// Surfaces as a game makes and draws them: ids count up from 0 and are not reused, the application surface
// taking the next one at the first draw; draw_surface_ext turns about the surface's top-left corner,
// counter-clockwise; a stretch to width 0 draws nothing; a part is drawn without an origin; tiles line up with
// the point given and cover the room.
TEST(DrawShapesGame, SurfacesAsAGameDrawsThem) {
    const std::string kGreen = "65280";
    graphicsgame::Script create;
    create.Show("surface_create", {"4", "4"}).Show("surface_create", {"4", "4"}).Do("surface_free", {"0"})
        .Show("surface_create", {"4", "4"});
    graphicsgame::Script draw;
    // s: a 4 x 2 surface, red in columns 0 and 1, green in 2 and 3.
    draw.ShowVariable("application_surface")
        .Target("s", 4, 2, "255")
        .Do("draw_set_colour", {kGreen})
        .Do("draw_rectangle", {"2", "0", "3", "1", "0"})
        .Do("surface_reset_target")
        .Target("a", 32, 32, "0")
        .Do("draw_surface_ext", {"self.s", "10", "10", "1", "1", "90", "16777215", "1"})
        .Do("draw_surface_stretched", {"self.s", "20", "0", "0", "4"})
        .Do("draw_surface_part", {"self.s", "1", "0", "2", "2", "26", "26"})
        .Do("surface_reset_target")
        .ShowPixels("self.a", {{10, 9}, {10, 8}, {11, 7}, {10, 10}, {20, 1}, {0, 20}, {26, 26}, {27, 27}, {28, 26}})
        .Do("surface_set_target", {"self.a"})
        .Do("draw_clear", {"0"})
        .Do("draw_surface_tiled", {"self.s", "1", "20"})
        .Do("surface_reset_target")
        .ShowPixels("self.a", {{0, 0}, {1, 0}, {2, 5}, {3, 5}, {4, 31}, {5, 31}})
        .Do("game_end");
    gamedata::GameRecipe game;
    game.Header("name", gamedata::Quote("Surfaces"))
        .Header("room_order", "[0]")
        .Set("instance_vars", R"(["s", "a"])")
        .Set("builtin_vars", R"([{"name": "application_surface", "scope": -1}])")
        .Object("o", {{"create", 0, gamedata::AsmLines(create.Lines())}, {"draw", 0, gamedata::AsmLines(draw.Lines())}})
        .Room("only", {{0, 0, "o"}}, R"("width": 32, "height": 32, "speed": 60)");
    graphicsgame::ExpectShown(game, "0\n1\n2\n3\n255\n255\n" + kGreen + "\n0\n0\n0\n255\n" + kGreen + "\n0\n" +
                                        kGreen + "\n255\n255\n" + kGreen + "\n" + kGreen + "\n255\n");
}

// Circles are drawn with as many segments as the precision gives, a multiple of 4 in 4..64: at 2 and at 7 a
// filled circle is a diamond (four segments), missing the point at 45 degrees that 64 segments cover.
TEST(DrawShapesGame, CirclePrecisionRoundsDownToMultiplesOfFour) {
    graphicsgame::Script draw;
    draw.Target("s", 32, 32, "0")
        .Do("draw_set_colour", {"255"})
        .Do("draw_set_circle_precision", {"2"})
        .Do("draw_circle", {"8", "8", "7", "0"})
        .Do("draw_set_circle_precision", {"7"})
        .Do("draw_circle", {"23", "8", "7", "0"})
        .Do("draw_set_circle_precision", {"100"})
        .Do("draw_circle", {"8", "23", "7", "0"})
        .Do("surface_reset_target")
        .ShowPixels("self.s", {{13, 12}, {28, 12}, {13, 27}, {8, 3}, {23, 3}, {8, 18}})
        .Do("game_end");
    graphicsgame::ExpectShown(graphicsgame::WindowedDrawerGame("CirclePrecision", draw), "0\n0\n255\n255\n255\n255\n");
}

// A sprite made from a rectangle of a surface holds that rectangle's pixels; removing the background makes
// every pixel of the bottom-left pixel's colour transparent.
TEST(DrawShapesGame, SpritesFromSurfacesHoldTheRectangle) {
    graphicsgame::Script draw;
    // s: a 4 x 2 surface, red in columns 0 and 1, green in 2 and 3.
    draw.Target("s", 4, 2, "255")
        .Do("draw_set_colour", {"65280"})
        .Do("draw_rectangle", {"2", "0", "3", "1", "0"})
        .Do("surface_reset_target")
        .Store("a", "sprite_create_from_surface", {"self.s", "1", "0", "3", "2", "0", "0", "0", "0"})
        .Show("sprite_get_width", {"self.a"})
        .Store("b", "sprite_create_from_surface", {"self.s", "1", "0", "3", "2", "1", "0", "0", "0"})
        .Do("surface_set_target", {"self.s"})
        .Do("draw_clear", {"0"})
        .Do("surface_reset_target")
        .Target("t", 8, 8, "16711680")
        .Do("draw_sprite", {"self.a", "0", "0", "0"})
        .Do("draw_sprite", {"self.b", "0", "4", "4"})
        .Do("surface_reset_target")
        .ShowPixels("self.t", {{0, 0}, {1, 1}, {2, 0}, {3, 0}, {4, 4}, {5, 5}, {6, 4}})
        .Do("game_end");
    graphicsgame::ExpectShown(graphicsgame::DrawerGame("SpriteFromSurface", draw, R"(["s", "a", "b", "t"])"),
                              "3\n255\n65280\n65280\n16711680\n16711680\n65280\n65280\n");
}


// Half an alpha is 127.5: the general page-frame drawer and the tiled texture drawer round it to 128, every other
// drawer truncates it to 127, whatever drew the frame (a sprite from the file or a surface made at run time).
// A surface tiles over the room, not over a larger target: in a 32 x 32 room the last tile starts before 32, so a
// 64 x 64 target stays clear from 33 on.
TEST(DrawShapesGame, HalfAlphaRoundsOnlyInTheGeneralAndTiledDrawersAndSurfacesTileOverTheRoom) {
    const std::string kWhite = "16777215";
    const std::vector<std::pair<std::string, std::vector<std::string>>> drawers = {
        {"draw_sprite_ext", {"0", "0", "10", "10", "1", "1", "0", kWhite, "0.5"}},
        {"draw_sprite_general", {"0", "0", "0", "0", "4", "4", "8", "8", "1", "1", "0", kWhite, kWhite, kWhite, kWhite, "0.5"}},
        {"draw_sprite_tiled_ext", {"0", "0", "0", "0", "1", "1", kWhite, "0.5"}},
        {"draw_surface_ext", {"self.t", "8", "8", "1", "1", "0", kWhite, "0.5"}},
        {"draw_surface_general", {"self.t", "0", "0", "4", "4", "8", "8", "1", "1", "0", kWhite, kWhite, kWhite, kWhite, "0.5"}},
        {"draw_surface_tiled_ext", {"self.t", "0", "0", "1", "1", kWhite, "0.5"}},
    };
    graphicsgame::Script draw;
    draw.Show("string", {"\"start\""}).Target("t", 4, 4, "255").Do("surface_reset_target");
    for (const auto& [name, arguments] : drawers) {
        draw.Target("s", 32, 32, "0").Do(name, arguments).Do("surface_reset_target").ShowPixels("self.s", {{9, 9}});
        draw.Do("surface_free", {"self.s"});
    }
    draw.Target("s", 64, 64, "0")
        .Do("draw_surface_tiled", {"self.t", "1", "1"})
        .Do("surface_reset_target")
        .ShowPixels("self.s", {{31, 31}, {33, 33}, {40, 10}})
        .Do("game_end");
    gamedata::GameRecipe game = graphicsgame::WindowedDrawerGame("HalfAlpha", draw, R"(["s", "t"])");
    game.Set("sprites", graphicsgame::FourColourSprite());
    graphicsgame::ExpectShown(game, "start\n127\n128\n127\n127\n127\n128\n255\n0\n0\n");
}

}  // namespace

// Sprites drawn by a game onto a surface and read back pixel by pixel.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "../graphics/game_script.h"
#include "shell/game_data_fixture.h"
#include "support/play_game.h"
#include "support/test_support.h"

namespace {

// Each drawer places a data file's sprite where a game expects: draw_sprite and draw_sprite_ext take the origin
// off, the part, stretched and general drawers do not; frames wrap (-1 and -5 of four are the last, 9 the second);
// a stretch to a width of 0 or less draws nothing.
TEST(SpriteDrawGame, EachDrawerPlacesTheFrameItNames) {
    graphicsgame::Script draw;
    draw.Show("string", {"\"start\""})
        .Target("s", 32, 32, "0")
        .Do("draw_sprite_pos", {"0", "-1", "0", "0", "4", "0", "4", "4", "0", "4", "1"})
        .Do("draw_sprite_pos", {"0", "9", "8", "0", "12", "0", "12", "4", "8", "4", "1"})
        .Do("draw_sprite_pos", {"0", "-5", "16", "0", "20", "0", "20", "4", "16", "4", "1"})
        .Do("draw_sprite", {"0", "2", "6", "10"})
        .Do("draw_sprite_part", {"0", "0", "0", "0", "4", "4", "12", "8"})
        .Do("draw_sprite_stretched", {"0", "1", "20", "8", "0", "4"})
        .Do("draw_sprite_stretched", {"0", "1", "24", "8", "-4", "4"})
        .Do("draw_sprite_stretched", {"0", "1", "20", "14", "8", "4"})
        .Do("draw_sprite_ext", {"0", "6", "6", "20", "1", "1", "0", "16777215", "1"})
        .Do("draw_sprite_general", {"0", "3", "0", "0", "4", "4", "12", "20", "1", "1", "0", "16777215", "16777215", "16777215", "16777215", "1"})
        .Do("surface_reset_target")
        .ShowPixels("self.s", {{1, 1}, {9, 1}, {17, 1},
                               {4, 8}, {3, 8}, {7, 11}, {8, 11},
                               {12, 8}, {11, 8}, {15, 11},
                               {20, 9}, {21, 9}, {23, 9}, {27, 15}, {19, 15},
                               {4, 18}, {3, 18}, {12, 20}, {11, 19}})
        .Do("game_end");
    graphicsgame::ExpectShown(graphicsgame::WindowedDrawerGame("SpriteDraw", draw).Set("sprites", graphicsgame::FourColourSprite()),
                              "start\n16777215\n65280\n16777215\n16711680\n0\n16711680\n0\n255\n0\n255\n0\n0\n0\n"
                              "65280\n0\n16711680\n0\n16777215\n0\n");
}

// A data-file sprite of a kind newer than skeletons loads empty, and its texture is the pointer "no texture" (-1),
// given without an error.
TEST(SpriteDrawGame, TheTextureOfASpriteOfAnUnknownKindIsNoTexture) {
    graphicsgame::Script draw;
    draw.Show("string", {"\"start\""})
        .Store("t", "sprite_get_texture", {"0", "0"})
        .Show("is_ptr", {"self.t"})
        .Show("string", {"self.t"})
        .Show("sprite_get_number", {"0"})
        .Do("game_end");
    graphicsgame::ExpectShown(graphicsgame::WindowedDrawerGame("SpriteKind", draw, R"(["t"])")
                                  .Set("sprites", R"([{"name": "newer", "width": 8, "height": 8, "kind": 3}])"),
                              "start\n1\n" + std::string(16, 'F') + "\n0\n");
}

}  // namespace

// Lights and draw switches as a game meets them, drawn onto a surface and read back.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "game_script.h"
#include "shell/game_data_fixture.h"
#include "support/play_game.h"
#include "support/test_support.h"

namespace {

// How a non-fatal error in the drawer's draw event shows on the game's output.
std::string ErrorShown(const std::string& message) {
    const std::string rule(92, '#');
    return "ERROR!!! :: " + rule + "\nERROR in\naction number 1\nof Draw Event\nfor object drawer:\n\n\n" + message +
           "\nat csl_Object_drawer_Draw_0\n" + rule + "\n\n";
}

// A white triangle over (x, y) .. (x + 8, y + 8) whose normal is (0, 0, nz).
void LitTriangle(graphicsgame::Script& draw, int x, int y, const std::string& nz) {
    const std::string x0 = std::to_string(x), y0 = std::to_string(y), x1 = std::to_string(x + 8),
                      y1 = std::to_string(y + 8);
    draw.Do("d3d_primitive_begin", {"4"});
    for (const auto& [vx, vy] : std::vector<std::pair<std::string, std::string>>{{x0, y0}, {x1, y0}, {x0, y1}}) {
        draw.Do("d3d_vertex_normal_colour", {vx, vy, "0", "0", "0", nz, "16777215", "1"});
    }
    draw.Do("d3d_primitive_end");
}

// Light numbers outside 0..7 are reported and 7.9 is light 7; the light built-ins give -1, the draw switches 0.
// draw_enable_alphablend truncates its argument, so 0.9 writes the colour and its alpha unblended. A defined light
// lights nothing until it is enabled; once on, it lights faces turned towards it and not those turned away.
TEST(D3dLightsGame, LightsAndBlendingAsTheGameSetsThem) {
    graphicsgame::Script draw;
    draw.Show("string", {"\"start\""})
        .Show("d3d_light_define_direction", {"8", "0", "0", "1", "16777215"})
        .Show("d3d_light_define_point", {"-1", "0", "0", "0", "10", "16777215"})
        .Show("d3d_light_enable", {"7.9", "1"})
        .Show("draw_enable_alphablend", {"1"})
        .Show("draw_enable_alphablend", {"\"yes\""})
        .Show("draw_flush", {})
        .Show("d3d_set_culling", {"0"})
        .Target("s", 32, 32, "255")
        .Do("draw_set_alpha", {"0.5"})
        .Do("draw_set_colour", {"16777215"})
        .Do("draw_rectangle", {"0", "0", "7", "7", "0"})
        .Do("draw_enable_alphablend", {"0.9"})
        .Do("draw_rectangle", {"8", "0", "15", "7", "0"})
        .Do("draw_enable_alphablend", {"1"})
        .Do("draw_set_alpha", {"1"})
        .Do("draw_set_colour", {"0"})
        .Do("draw_rectangle", {"0", "12", "31", "31", "0"})
        .Do("d3d_set_lighting", {"1"})
        .Do("d3d_light_define_ambient", {"0"})
        .Do("d3d_light_define_direction", {"0", "0", "0", "2", "16777215"})
        .Do("d3d_light_define_direction", {"1", "0", "0", "2", "16777215"});
    LitTriangle(draw, 0, 16, "-1");   // before light 0 is on: black
    draw.Do("draw_flush");
    draw.Do("d3d_light_enable", {"0", "1"});
    LitTriangle(draw, 10, 16, "-1");  // facing the light: white
    LitTriangle(draw, 20, 16, "1");   // facing away: black
    draw.Do("d3d_set_lighting", {"0"}).Do("surface_reset_target");
    draw.Show("surface_getpixel_ext", {"self.s", "2", "2"}).Show("surface_getpixel_ext", {"self.s", "10", "2"});
    draw.Show("surface_getpixel", {"self.s", "1", "18"})
        .Show("surface_getpixel", {"self.s", "11", "18"})
        .Show("surface_getpixel", {"self.s", "21", "18"})
        .Do("game_end");
    const std::string light = ErrorShown("Light index out of range - must be between 0 and 7 (inclusive)");
    graphicsgame::ExpectShown(graphicsgame::WindowedDrawerGame("Lights", draw),
                              "start\n" + light + "-1\n" + light + "-1\n-1\n0\n" +
                                  ErrorShown("Illegal argument type: true/false expected") +
                                  "0\n0\n0\n3212804095\n2147483647\n0\n16777215\n0\n");
}

}  // namespace

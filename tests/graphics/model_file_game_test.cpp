// A model file as a game writes and loads it, played through the runner: each command line is read as
// the C library's formatted scan reads it, so text after the tenth value and numbers written together
// still give the model its commands.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game_script.h"
#include "shell/game_data_fixture.h"
#include "support/play_game.h"
#include "support/test_support.h"

namespace {

TEST(ModelFileGame, CommandLinesReadAsTheFormattedScanReadsThem) {
    const std::vector<std::string> lines = {
        "100",
        "5 commands",
        "0 4 0 0 0 0 0 0 0 0 0 a triangle list",
        "2 0 0 0 0 0 0 0 0 0 0 9",
        "2 32.0.0 0 0 0 0 0 0 0 0",
        "2 0 32 0 0 0 0 0 0 0 0 9 9",
        "1 0 0 0 0 0 0 0 0 0 0 end",
    };
    graphicsgame::Script draw;
    draw.Store("t", "file_text_open_write", {"\"shape.mdl\""});
    for (const std::string& line : lines) {
        draw.Do("file_text_write_string", {"self.t", "\"" + line + "\""}).Do("file_text_writeln", {"self.t"});
    }
    draw.Do("file_text_close", {"self.t"})
        .Store("m", "d3d_model_create", {})
        .Show("d3d_model_load", {"self.m", "\"shape.mdl\""})
        .Store("s", "surface_create", {"32", "32"})
        .Do("surface_set_target", {"self.s"})
        .Do("draw_clear_alpha", {"0", "1"})
        .Do("draw_set_colour", {"255"})
        .Do("d3d_model_draw", {"self.m", "0", "0", "0", "-1"})
        .Do("surface_reset_target")
        .ShowPixels("self.s", {{4, 4}, {28, 28}})
        .Do("game_end");
    graphicsgame::ExpectShown(graphicsgame::DrawerGame("ModelFile", draw, R"(["s", "m", "t"])"), "1\n255\n0\n");
}

}  // namespace

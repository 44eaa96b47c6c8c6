// What a game sees of its vertex buffers and of the world transform, played through the runner.
#include <gtest/gtest.h>

#include <string>

#include "game_script.h"
#include "shell/game_data_fixture.h"
#include "support/play_game.h"
#include "support/test_support.h"

namespace {

// A game of one 32 x 32 room whose only instance runs the script in its draw event.
std::string BuildDrawGame(const cltest::TempDir& dir, const std::string& name, const graphicsgame::Script& draw) {
    gamedata::GameRecipe game;
    game.Header("name", gamedata::Quote(name))
        .Header("width", "32")
        .Header("height", "32")
        .Header("room_order", "[0]")
        .Set("instance_vars", R"(["s", "f", "v"])")
        .Object("drawer", {{"draw", 0, gamedata::AsmLines(draw.Lines())}})
        .Room("only", {{0, 0, "drawer"}}, R"("width": 32, "height": 32, "speed": 60)");
    return gamedata::Build(dir, game.Json());
}

cltest::GamePlay Play(const std::string& name, const graphicsgame::Script& draw) {
    cltest::TempDir dir;
    const std::string path = BuildDrawGame(dir, name, draw);
    EXPECT_FALSE(path.empty());
    return cltest::PlayGame(dir, path);
}

// A red square over the whole surface as a fan of four corners: the first triangle covers the upper
// right half, the second the lower left one. A strip of the same corners would leave the lower left
// corner empty, a list would draw only the first triangle.
TEST(VertexGame, ReleaseModeSubmitDrawsTriangleFans) {
    graphicsgame::Script draw;
    draw.Do("csl_release_mode", {"1"})
        .Do("vertex_format_begin")
        .Do("vertex_format_add_position")
        .Do("vertex_format_add_colour")
        .Store("f", "vertex_format_end", {})
        .Store("v", "vertex_create_buffer", {})
        .Do("vertex_begin", {"self.v", "self.f"});
    for (const char* corner : {"0 0", "32 0", "32 32", "0 32"}) {
        const std::string c(corner);
        const std::string x = c.substr(0, c.find(' ')), y = c.substr(c.find(' ') + 1);
        draw.Do("vertex_position", {"self.v", x, y}).Do("vertex_colour", {"self.v", "255", "1"});
    }
    draw.Do("vertex_end", {"self.v"}).Store("s", "surface_create", {"32", "32"});
    // Drawn from the batch, then frozen and drawn from the device buffer.
    for (int frozen = 0; frozen < 2; ++frozen) {
        if (frozen) draw.Do("vertex_freeze", {"self.v"});
        draw.Do("surface_set_target", {"self.s"})
            .Do("draw_clear_alpha", {"0", "0"})
            .Do("vertex_submit", {"self.v", "6", "-1"})
            .Do("surface_reset_target")
            .Show("surface_getpixel", {"self.s", "24", "6"})
            .Show("surface_getpixel", {"self.s", "6", "24"});
    }
    draw.Do("game_end");
    const cltest::GamePlay run = Play("VertexFan", draw);
    ASSERT_EQ(run.status, 0) << run.console << run.shown;
    EXPECT_EQ(run.shown, "255\n255\n255\n255\n") << run.console;
}

// Values are stored as the single-precision floats nearest the script's numbers, infinities and
// not-a-number included, by the checked writers and by the release-mode ones alike; a buffer made
// from the vertices reads them back.
TEST(VertexGame, WritersStoreInfinitiesAndNotANumber) {
    graphicsgame::Script draw;
    draw.Do("vertex_format_begin")
        .Do("vertex_format_add_custom", {"1", "12"})
        .Store("f", "vertex_format_end", {})
        .Store("v", "vertex_create_buffer", {});
    for (const char* mode : {"0", "1"}) {
        draw.Do("csl_release_mode", {mode}).Do("vertex_begin", {"self.v", "self.f"});
        for (const char* value : {"inf", "-inf", "nan", "1e300", "0.1"}) draw.Do("vertex_float1", {"self.v", value});
        draw.Do("vertex_end", {"self.v"}).Store("s", "buffer_create_from_vertex_buffer", {"self.v", "0", "1"});
        for (const char* offset : {"0", "4", "8", "12", "16"}) draw.Show("buffer_peek", {"self.s", offset, "8"});
        draw.Do("buffer_delete", {"self.s"});
    }
    draw.Do("game_end");
    const cltest::GamePlay run = Play("VertexFloats", draw);
    ASSERT_EQ(run.status, 0) << run.console << run.shown;
    const std::string once = "inf\n-inf\nNaN\ninf\n0.10\n";
    EXPECT_EQ(run.shown, once + once) << run.console;
}

}  // namespace

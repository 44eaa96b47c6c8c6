// What a game sees of the primitive builder and the colour and blend built-ins, played through the runner.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "game_script.h"
#include "shell/game_data_fixture.h"
#include "support/play_game.h"
#include "support/test_support.h"

namespace primitive_builder_game {
namespace {

graphicsgame::Script& OnSurface(graphicsgame::Script& draw) {
    return draw.Store("s", "surface_create", {"32", "32"})
        .Do("surface_set_target", {"self.s"})
        .Do("draw_clear_alpha", {"0", "1"})
        .Do("draw_set_colour", {"255"});
}

// Shows the surface's pixels at the points, the target put back for the drawing that follows.
graphicsgame::Script& Pixels(graphicsgame::Script& draw, const std::vector<std::pair<int, int>>& points) {
    return draw.Do("surface_reset_target").ShowPixels("self.s", points).Do("surface_set_target", {"self.s"});
}

cltest::GamePlay Play(const char* name, graphicsgame::Script draw, const std::string& extra = "") {
    draw.Do("surface_reset_target").Do("game_end");
    gamedata::GameRecipe game = graphicsgame::WindowedDrawerGame(name, draw, R"(["s", "t"])");
    if (!extra.empty()) game.Set("sprites", extra);
    cltest::TempDir dir;
    const std::string path = gamedata::Build(dir, game.Json());
    EXPECT_FALSE(path.empty());
    return cltest::PlayGame(dir, path);
}

// The collected list outlives draw_primitive_end: one vertex of a line list draws nothing until a second one
// and another end draw the line; a spare vertex of a triangle list is not drawn; kinds outside 1..6 draw
// nothing; a second end submits the list again (half alpha twice); only begin clears it.
TEST(PrimitiveBuilderGame, ListIsKeptUntilTheNextBegin) {
    graphicsgame::Script draw;
    OnSurface(draw);
    // One vertex of a line list draws nothing; a second one and another end draw the line.
    draw.Do("draw_primitive_begin", {"2"}).Do("draw_vertex", {"0", "2.5"}).Do("draw_primitive_end");
    Pixels(draw, {{5, 2}});
    draw.Do("draw_vertex", {"10", "2.5"}).Do("draw_primitive_end");
    Pixels(draw, {{5, 2}});
    // Four vertices of a triangle list: one triangle and a spare vertex.
    draw.Do("draw_primitive_begin", {"4"})
        .Do("draw_vertex", {"0", "8"})
        .Do("draw_vertex", {"16", "8"})
        .Do("draw_vertex", {"0", "24"})
        .Do("draw_vertex", {"31", "31"})
        .Do("draw_primitive_end");
    Pixels(draw, {{3, 10}, {20, 20}});
    // Kinds outside 1..6 draw nothing.
    for (const char* kind : {"0", "7", "-1"}) {
        draw.Do("draw_primitive_begin", {kind})
            .Do("draw_vertex", {"20", "0"})
            .Do("draw_vertex", {"31", "0"})
            .Do("draw_vertex", {"31", "6"})
            .Do("draw_vertex", {"20", "6"})
            .Do("draw_primitive_end");
    }
    Pixels(draw, {{29, 2}});
    // A second end submits the list again: half alpha twice.
    draw.Do("draw_primitive_begin", {"6"})
        .Do("draw_vertex_colour", {"20", "10", "255", "0.5"})
        .Do("draw_vertex_colour", {"31", "10", "255", "0.5"})
        .Do("draw_vertex_colour", {"31", "16", "255", "0.5"})
        .Do("draw_vertex_colour", {"20", "16", "255", "0.5"})
        .Do("draw_primitive_end");
    Pixels(draw, {{29, 12}});
    draw.Do("draw_primitive_end");
    Pixels(draw, {{29, 12}});
    // A new begin clears the list.
    draw.Do("draw_primitive_begin", {"1"}).Do("draw_primitive_end");
    Pixels(draw, {{29, 12}});
    const cltest::GamePlay run = Play("Probe", draw);
    EXPECT_EQ(run.status, 0) << run.console;
    EXPECT_EQ(run.shown, "0\n255\n255\n0\n0\n127\n191\n191\n") << run.console;
}

// Only the first 1001 vertices of a primitive are held; later ones are dropped.
TEST(PrimitiveBuilderGame, HoldsTheFirst1001Vertices) {
    graphicsgame::Script draw;
    OnSurface(draw);
    draw.Do("draw_primitive_begin", {"1"});
    for (int i = 0; i < 1500; ++i) {
        draw.Do("draw_vertex", {std::to_string(i % 32) + ".5", std::to_string((i / 32) % 32) + ".5"});
    }
    draw.Do("draw_primitive_end");
    Pixels(draw, {{8, 31}, {9, 31}, {31, 31}});
    const cltest::GamePlay run = Play("Cap", draw);
    EXPECT_EQ(run.status, 0) << run.console;
    EXPECT_EQ(run.shown, "255\n0\n0\n") << run.console;
}

// Texture values that name no texture are fatal (a small number, and a large one that is no handle); a missing
// path is reported as an error that lets the game go on. The report comes after the line shown before it.
TEST(PrimitiveBuilderGame, IllegalTextureIsFatalAndMissingPathIsNot) {
    struct Case {
        const char* builtin;
        std::vector<std::string> arguments;
        const char* report;
    } cases[] = {
        {"draw_primitive_begin_texture", {"4", "5000"}, "FATAL ERROR in"},
        {"draw_primitive_begin_texture", {"4", "20000"}, "FATAL ERROR in"},
        {"draw_primitive_begin_texture", {"4", "16384"}, "FATAL ERROR in"},
        {"draw_path", {"99", "0", "0", "0"}, "\nERROR in"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.builtin) + " " + c.arguments.back());
        const std::string text =
            std::string(c.builtin) == "draw_path" ? "Trying to drawn non-existing path." : "Illegal texture supplied.";
        graphicsgame::Script draw;
        OnSurface(draw);
        draw.Show("string", {"\"first\""}).Do(c.builtin, c.arguments);
        const cltest::GamePlay run = Play("Errors", draw);
        EXPECT_EQ(run.status, 0) << run.console;
        EXPECT_EQ(run.shown.rfind("first\n", 0), 0u) << run.shown;
        const size_t report = run.shown.find(c.report);
        ASSERT_NE(report, std::string::npos) << run.shown;
        EXPECT_NE(run.shown.find(text, report), std::string::npos) << run.shown;
    }
}

// Colour arithmetic as games call it: parts are not masked, the remainders keep the sign, HSV parts are bytes,
// merges wrap, and the draw colour reads back without its alpha.
TEST(PrimitiveBuilderGame, ColourArithmetic) {
    graphicsgame::Script draw;
    draw.Show("make_colour_rgb", {"-1", "0", "0"})
        .Show("make_color", {"300", "0", "0"})
        .Show("make_colour_rgb", {"0", "300", "0"})
        .Show("colour_get_red", {"-1"})
        .Show("colour_get_green", {"-1"})
        .Show("colour_get_green", {"-256"})
        .Show("colour_get_blue", {"-65537"})
        .Show("color_get_blue", {"33554432"})
        .Do("draw_set_colour", {"-1"})
        .Show("draw_get_colour", {})
        .Do("draw_set_color", {"4278190335"})
        .Show("draw_get_color", {})
        .Show("make_colour_hsv", {"0", "0", "255"})
        .Show("make_color_hsv", {"0", "255", "255"})
        .Show("colour_get_value", {"255"})
        .Show("merge_color", {"0", "255", "1"})
        .Show("make_colour_hsv", {"426", "255", "255"})
        .Show("make_colour_hsv", {"0", "0", "300"})
        .Show("colour_get_hue", {"16711680"})
        .Show("merge_colour", {"0", "255", "2"})
        .Show("merge_colour", {"0", "255", "0.5"})
        .Show("colour_get_saturation", {"-1"})
        .Do("draw_set_alpha_test", {"1"})
        .Show("draw_get_alpha_test", {})
        .Do("draw_set_alpha_test", {"0"})
        .Show("draw_get_alpha_test", {})
        .Do("draw_set_alpha_test_ref_value", {"40"})
        .Show("draw_get_alpha_test_ref_value", {});
    const cltest::GamePlay run = Play("Colours", draw);
    EXPECT_EQ(run.status, 0) << run.console;
    EXPECT_EQ(run.shown, "-1\n300\n76800\n-1\n0\n-1\n-1\n0\n16777215\n0\n16777215\n255\n255\n255\n16711680\n2894892\n170\n254\n128\n0\n1\n0\n40\n") << run.console;
}

// Blend modes and factors as drawn: unknown modes are normal, unknown factors are zero, and the colour-write
// mask keeps the channels that are off.
TEST(PrimitiveBuilderGame, BlendModesAndColourWriteMask) {
    graphicsgame::Script draw;
    draw.Store("s", "surface_create", {"32", "32"})
        .Do("surface_set_target", {"self.s"})
        .Do("draw_clear_alpha", {"128", "1"})
        .Do("draw_set_colour", {"128"})
        .Do("draw_set_blend_mode", {"7"})
        .Do("draw_rectangle", {"0", "0", "3", "3", "0"})
        .Do("draw_set_blend_mode", {"1"})
        .Do("draw_rectangle", {"8", "0", "11", "3", "0"})
        .Do("draw_set_blend_mode", {"0"})
        .Do("draw_set_colour_write_enable", {"0", "1", "1", "1"})
        .Do("draw_set_colour", {"65535"})
        .Do("draw_rectangle", {"16", "0", "19", "3", "0"})
        .Do("draw_set_colour_write_enable", {"1", "1", "1", "1"})
        .Do("draw_set_blend_mode_ext", {"2", "1"})
        .Do("draw_set_colour", {"16711680"})
        .Do("draw_rectangle", {"24", "0", "27", "3", "0"})
        .Do("draw_set_colour", {"128"})
        .Do("draw_set_blend_mode", {"2"})
        .Do("draw_rectangle", {"0", "8", "3", "11", "0"})
        .Do("draw_set_blend_mode", {"3"})
        .Do("draw_rectangle", {"8", "8", "11", "11", "0"})
        .Do("draw_set_blend_mode_ext", {"0", "0"})
        .Do("draw_rectangle", {"16", "8", "19", "11", "0"})
        .Do("draw_set_blend_mode_ext", {"18", "2"})
        .Do("draw_rectangle", {"24", "8", "27", "11", "0"})
        .Do("draw_set_blend_mode", {"0"});
    Pixels(draw, {{1, 1}, {9, 1}, {17, 1}, {25, 1}, {1, 9}, {9, 9}, {17, 9}, {25, 9}});
    const cltest::GamePlay run = Play("Blend", draw);
    EXPECT_EQ(run.status, 0) << run.console;
    EXPECT_EQ(run.shown, "128\n255\n65408\n16711680\n192\n64\n0\n128\n") << run.console;
}

// A texture-page entry maps u and v 0..1 onto its own rectangle of the page, and the coloured variant tints it.
TEST(PrimitiveBuilderGame, PageEntryCoordinatesMapOntoItsRectangle) {
    // Frame 0 red, frame 1 white, side by side on one page.
    const std::string sprites =
        R"([{"name": "two", "width": 2, "height": 2, "frames": [{"rgba": "ff0000ffff0000ffff0000ffff0000ff"},)"
        R"( {"rgba": "ffffffffffffffffffffffffffffffff"}]}])";
    graphicsgame::Script draw;
    OnSurface(draw);
    draw.Do("texture_set_interpolation", {"0"})
        .Do("draw_set_colour", {"16777215"})
        .Store("t", "sprite_get_texture", {"0", "1"})
        .Do("draw_primitive_begin_texture", {"6", "self.t"})
        .Do("draw_vertex_texture", {"0", "0", "0", "0"})
        .Do("draw_vertex_texture", {"16", "0", "1", "0"})
        .Do("draw_vertex_texture", {"16", "16", "1", "1"})
        .Do("draw_vertex_texture", {"0", "16", "0", "1"})
        .Do("draw_primitive_end")
        .Do("draw_primitive_begin_texture", {"6", "self.t"})
        .Do("draw_vertex_texture_colour", {"16", "16", "0", "0", "65280", "1"})
        .Do("draw_vertex_texture_colour", {"32", "16", "1", "0", "65280", "1"})
        .Do("draw_vertex_texture_colour", {"32", "32", "1", "1", "65280", "1"})
        .Do("draw_vertex_texture_colour", {"16", "32", "0", "1", "65280", "1"})
        .Do("draw_primitive_end");
    Pixels(draw, {{2, 8}, {14, 8}, {18, 20}, {30, 30}});
    const cltest::GamePlay run = Play("Page", draw, sprites);
    EXPECT_EQ(run.status, 0) << run.console;
    EXPECT_EQ(run.shown, "16777215\n16777215\n65280\n65280\n") << run.console;
}

}  // namespace
}  // namespace primitive_builder_game

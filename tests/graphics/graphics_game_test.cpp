// What a game sees of the device and of its 3-D models, played through the runner.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "game_script.h"
#include "graphics_fixture.h"
#include "shell/game_data_fixture.h"
#include "support/play_game.h"
#include "support/test_support.h"

namespace {

// A game of one 32 x 32 room whose only instance runs the script in its draw event.
gamedata::GameRecipe DrawGame(const std::string& name, const graphicsgame::Script& draw) {
    return graphicsgame::WindowedDrawerGame(name, draw, R"(["s", "m"])").Set("builtin_vars", R"(["display_aa"])");
}

using GraphicsGame = GraphicsTest;

// The script's lines, run only when the instance variable m holds `step`.
std::vector<std::string> OnStep(int step, const graphicsgame::Script& script) {
    std::vector<std::string> lines = script.Lines();
    lines.pop_back();  // the exit that ends a whole event
    const std::string label = "not" + std::to_string(step);
    lines.insert(lines.begin(), {"push.v self.m", "push.i " + std::to_string(step), "set.i.v eq", "bf " + label});
    lines.push_back(label + ":");
    return lines;
}

// An event that counts its runs in m and runs `first` at the first, `second` at the second.
std::vector<std::string> TwoStepEvent(const graphicsgame::Script& first, const graphicsgame::Script& second) {
    std::vector<std::string> lines = {"push.v self.m", "push.i 1", "add.i.v", "pop.v.v self.m"};
    for (const std::string& line : OnStep(1, first)) lines.push_back(line);
    for (const std::string& line : OnStep(2, second)) lines.push_back(line);
    lines.push_back("exit.i");
    return lines;
}

// A game of one 32 x 32 room whose instance sets m to 0 when created and runs the event lines in `event`.
gamedata::GameRecipe CountingGame(const std::string& name, const std::string& event,
                                  const std::vector<std::string>& lines) {
    gamedata::GameRecipe game;
    game.Header("name", gamedata::Quote(name))
        .Set("instance_vars", R"(["s", "m", "w"])")
        .Object("counter", {{"create", 0, gamedata::AsmLines({"push.i 0", "conv.i.v", "pop.v.v self.m", "exit.i"})},
                            {event, 0, gamedata::AsmLines(lines)}})
        .Room("only", {gamedata::InstanceSpec(0, 0, "counter")}, R"("width": 32, "height": 32)");
    return game;
}

// display_aa answers the sample counts the device can draw with: every one of 2, 4, 8 and 16 that the
// OpenGL implementation allows. A reset asking for samples changes what is asked, not what is possible.
TEST_F(GraphicsGame, DisplayAaListsTheSampleCountsTheDeviceCanDraw) {
    GLint maxSamples = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    int32_t expected = 0;
    for (int32_t samples = 2; samples <= 16; samples *= 2) {
        if (samples <= maxSamples) expected |= samples;
    }
    graphicsgame::Script draw;
    draw.ShowVariable("display_aa").Do("display_reset", {"8", "0"}).ShowVariable("display_aa").Do("game_end");
    const std::string mask = std::to_string(expected);
    graphicsgame::ExpectShown(DrawGame("DisplayAa", draw), mask + "\n" + mask + "\n");
}

// Pieces of a model's triangle list join as one list: four vertices and then two make two triangles, the
// fourth vertex starting the second. The same for lines: three vertices and then one make two segments.
TEST(GraphicsGamePlay, ModelListPiecesJoinIntoOneList) {
    // Own colours keep the low bit of red set: blue reads back as 0xFF0001.
    const std::string kRed = "255", kBlue = "16711681";
    graphicsgame::Script draw;
    draw.Target("s", 32, 32, "0")
        .Store("m", "d3d_model_create", {})
        // Top left: a whole triangle, then the first corner of the bottom right one.
        .Do("d3d_model_primitive_begin", {"self.m", "4"})
        .Do("d3d_model_vertex_colour", {"self.m", "0", "0", "0", kRed, "1"})
        .Do("d3d_model_vertex_colour", {"self.m", "16", "0", "0", kRed, "1"})
        .Do("d3d_model_vertex_colour", {"self.m", "0", "16", "0", kRed, "1"})
        .Do("d3d_model_vertex_colour", {"self.m", "32", "12", "0", kRed, "1"})
        .Do("d3d_model_primitive_end", {"self.m"})
        .Do("d3d_model_primitive_begin", {"self.m", "4"})
        .Do("d3d_model_vertex_colour", {"self.m", "32", "32", "0", kRed, "1"})
        .Do("d3d_model_vertex_colour", {"self.m", "12", "32", "0", kRed, "1"})
        .Do("d3d_model_primitive_end", {"self.m"})
        // Two horizontal segments along rows 20 and 24 of the left half: three vertices, then one.
        .Do("d3d_model_primitive_begin", {"self.m", "2"})
        .Do("d3d_model_vertex_colour", {"self.m", "0", "20.5", "0", kBlue, "1"})
        .Do("d3d_model_vertex_colour", {"self.m", "10", "20.5", "0", kBlue, "1"})
        .Do("d3d_model_vertex_colour", {"self.m", "0", "24.5", "0", kBlue, "1"})
        .Do("d3d_model_primitive_end", {"self.m"})
        .Do("d3d_model_primitive_begin", {"self.m", "2"})
        .Do("d3d_model_vertex_colour", {"self.m", "10", "24.5", "0", kBlue, "1"})
        .Do("d3d_model_primitive_end", {"self.m"})
        .Do("d3d_model_draw", {"self.m", "0", "0", "0", "-1"})
        .Do("surface_reset_target")
        .ShowPixels("self.s", {{3, 3}, {28, 28}, {5, 20}, {5, 24}, {5, 28}})
        .Do("game_end");
    graphicsgame::ExpectShown(DrawGame("ModelPieces", draw), kRed + "\n" + kRed + "\n" + kBlue + "\n" + kBlue + "\n0\n");
}

// draw_getpixel reads what has been drawn; a position left of or above the target reads the pixel on its
// edge, and one past the right or bottom edge reads nothing.
TEST(GraphicsGamePlay, GetPixelClampsToTheTopAndLeftEdges) {
    graphicsgame::Script draw;
    draw.Do("draw_clear", {"0"})
        .Do("draw_set_colour", {"255"})
        .Do("draw_rectangle", {"0", "0", "7", "7", "0"})
        .Show("draw_getpixel", {"3", "3"})
        .Show("draw_getpixel", {"-5", "3"})
        .Show("draw_getpixel", {"3", "-5"})
        .Show("draw_getpixel", {"-2000000", "-2000000"})
        .Show("draw_getpixel", {"20", "20"})
        .Show("draw_getpixel", {"40", "3"})
        .Do("game_end");
    graphicsgame::ExpectShown(DrawGame("GetPixel", draw), "255\n255\n255\n255\n0\n0\n");
}

// Alphas reach the draw state, the clear and the 3-D vertices as single-precision numbers, before they are
// scaled to a byte and truncated: 0.50196078425 is the float nearest 128 / 255 and gives byte 128 (127 from
// the double). Pixels read back as alpha << 24 | blue << 16 | green << 8 | red.
TEST(GraphicsGamePlay, AlphaArgumentsAreNarrowedToFloatBeforeTheyBecomeBytes) {
    const std::string kNearHalf = "0.50196078425";
    const auto onSurface = [](graphicsgame::Script& draw) -> graphicsgame::Script& {
        return draw.Store("s", "surface_create", {"4", "4"}).Do("surface_set_target", {"self.s"});
    };
    const auto showPixel = [](graphicsgame::Script& draw) {
        draw.Do("surface_reset_target").Show("surface_getpixel_ext", {"self.s", "1", "1"});
    };
    struct Case {
        const char* what;
        graphicsgame::Script draw;
        const char* shown;
    };
    std::vector<Case> cases;
    for (const auto& [alpha, shown] : {std::pair<std::string, const char*>{kNearHalf, "0.5020\n"},
                                       {"0.5", "0.4980\n"}, {"1.5", "1.0000\n"}, {"-0.25", "0.0000\n"}}) {
        graphicsgame::Script draw;
        draw.Do("draw_set_alpha", {alpha}).Store("s", "draw_get_alpha", {}).Show("string_format", {"self.s", "0", "4"});
        cases.push_back({"draw_set_alpha, then draw_get_alpha", draw, shown});
    }
    {
        graphicsgame::Script draw;
        onSurface(draw).Do("draw_clear_alpha", {"16777215", kNearHalf});
        showPixel(draw);
        cases.push_back({"draw_clear_alpha", draw, "2164260863\n"});
    }
    {
        graphicsgame::Script draw;
        onSurface(draw).Do("draw_clear_alpha", {"0", "0"}).Do("draw_enable_alphablend", {"0"}).Do("d3d_primitive_begin", {"4"});
        for (const auto& [x, y] : {std::pair<const char*, const char*>{"-1", "-1"}, {"10", "-1"}, {"-1", "10"}})
            draw.Do("d3d_vertex_colour", {x, y, "0", "16777215", kNearHalf});
        draw.Do("d3d_primitive_end").Do("draw_enable_alphablend", {"1"});
        showPixel(draw);
        cases.push_back({"d3d_vertex_colour", draw, "2164260863\n"});
    }
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.draw.Do("game_end");
        graphicsgame::ExpectShown(DrawGame("Alphas", c.draw), c.shown);
    }
}

// The game moves the pointer and reads it back, as on a screen also where the video driver has no pointer of
// its own (offscreen): display_mouse_set is read back at once in screen coordinates, and window_mouse_set
// reaches the window's pointer by the next step, as a move over the window does.
TEST(GraphicsGamePlay, PointerSetByTheGameReadsBack) {
    graphicsgame::Script first;
    first.Do("display_mouse_set", {"100", "200"})
        .Show("display_mouse_get_x", {})
        .Show("display_mouse_get_y", {})
        .Do("window_mouse_set", {"10", "12"});
    graphicsgame::Script second;
    second.Show("window_mouse_get_x", {})
        .Show("window_mouse_get_y", {})
        .Store("s", "display_mouse_get_x", {})
        .Show("window_get_x", {})
        .ShowVariable("s")
        .Store("s", "display_mouse_get_y", {})
        .Show("window_get_y", {})
        .ShowVariable("s")
        .Do("game_end");
    const gamedata::GameRecipe game = CountingGame("Pointer", "step", TwoStepEvent(first, second));
    cltest::TempDir dir;
    const std::string path = gamedata::Build(dir, game.Json());
    ASSERT_FALSE(path.empty());
    const cltest::GamePlay run = cltest::PlayGame(dir, path);
    ASSERT_EQ(run.status, 0) << run.console;
    std::vector<std::string> shown;
    std::istringstream lines(run.shown);
    for (std::string line; std::getline(lines, line);) shown.push_back(line);
    ASSERT_EQ(shown.size(), 8u) << run.shown;
    EXPECT_EQ(shown[0], "100");
    EXPECT_EQ(shown[1], "200");
    EXPECT_EQ(shown[2], "10");
    EXPECT_EQ(shown[3], "12");
    // The screen pointer is where the window's pointer is: the client area's corner plus (10, 12).
    EXPECT_EQ(std::stoi(shown[5]), std::stoi(shown[4]) + 10) << run.shown;
    EXPECT_EQ(std::stoi(shown[7]), std::stoi(shown[6]) + 12) << run.shown;
}

// The 3-D built-ins round a primitive's kind, a vertex's own colour and a shape's step count to the nearest
// integer with halves to even, and take a flag from one half on; cut toward zero, each would draw another
// shape. Drawn in the default white, whose blue loses its low bit (0xFEFFFF).
TEST(GraphicsGamePlay, ThreeDArgumentsRoundHalvesToEven) {
    const std::string kWhite = "16711679";
    graphicsgame::Script draw;
    draw.Target("s", 64, 64, "0").Do("draw_set_colour", {"16777215"});
    const auto corners = [&draw](const char* kind, const std::vector<std::pair<const char*, const char*>>& points,
                                 const char* colour) {
        draw.Do("d3d_primitive_begin", {kind});
        for (const auto& [x, y] : points) {
            if (colour) draw.Do("d3d_vertex_colour", {x, y, "0", colour, "1"});
            else draw.Do("d3d_vertex", {x, y, "0"});
        }
        draw.Do("d3d_primitive_end");
    };
    // 5.5 is a fan (6): its second triangle covers the lower left half a strip (5) leaves out.
    corners("5.5", {{"0", "0"}, {"16", "0"}, {"16", "16"}, {"0", "16"}}, nullptr);
    // 3.5 is a triangle list (4), filled; a line strip (3) would draw only two of its edges.
    corners("3.5", {{"20", "0"}, {"34", "0"}, {"20", "14"}}, nullptr);
    // Colour 511.5 is 512 (green 2), its red given the low bit: 513. Cut, 511 would read 511.
    corners("4", {{"40", "0"}, {"54", "0"}, {"40", "14"}}, "511.5");
    // 3.5 steps are 4: the cone's base is a square, whose lower corner a triangle of 3 steps misses.
    draw.Do("d3d_draw_cone", {"2", "34", "0", "30", "62", "0", "-1", "1", "1", "1", "3.5"});
    // A closed flag of 0.5 draws the cylinder's caps; its 2 steps become the least, 3.
    draw.Do("d3d_draw_cylinder", {"34", "34", "0", "62", "62", "0", "-1", "1", "1", "0.5", "2"});
    draw.Do("surface_reset_target").ShowPixels("self.s", {{2, 12}, {23, 4}, {42, 3}, {16, 60}, {46, 48}}).Do("game_end");
    graphicsgame::ExpectShown(DrawGame("ThreeDRounding", draw),
                              kWhite + "\n" + kWhite + "\n513\n" + kWhite + "\n" + kWhite + "\n");
}

// A frame ends with the device state a game starts the next one in: alpha blending on again after the game
// switched it off, fog and the world transform as the game left them. The game changes a setting in its first
// draw event; in its second it draws a rectangle at half alpha over the corner of a white 16 x 16 surface and
// shows the pixels at (1, 1) and (9, 1).
TEST(GraphicsGamePlay, TheNextFrameStartsWithBlendingOnAndTheGamesOwnSettings) {
    const std::string kWhite = "16777215", kGrey = "8421504", kPink = "8421631";  // 0x808080 and 0x8080FF
    graphicsgame::Script blendOff, fog, world;
    blendOff.Do("draw_enable_alphablend", {"0"});
    fog.Do("d3d_set_fog", {"1", "255", "0", "1"});
    world.Store("w", "matrix_build", {"8", "0", "0", "0", "0", "0", "1", "1", "1"}).Do("matrix_set", {"2", "self.w"});
    const struct Case {
        const char* what;
        const graphicsgame::Script& first;
        std::string shown;
    } cases[] = {
        {"alpha blending switched off", blendOff, kGrey + "\n" + kWhite + "\n"},
        {"red fog from 0 to 1", fog, kPink + "\n" + kWhite + "\n"},
        {"the world moved 8 to the right", world, kWhite + "\n" + kGrey + "\n"},
    };
    graphicsgame::Script second;
    second.Target("s", 16, 16, kWhite)
        .Do("draw_set_colour", {"0"})
        .Do("draw_set_alpha", {"0.5"})
        .Do("draw_rectangle", {"0", "0", "3", "3", "0"})
        .Do("surface_reset_target")
        .ShowPixels("self.s", {{1, 1}, {9, 1}})
        .Do("game_end");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gamedata::GameRecipe game = CountingGame("NextFrame", "draw", TwoStepEvent(c.first, second));
        graphicsgame::ExpectShown(game.Header("width", "32").Header("height", "32"), c.shown);
    }
}

// A device reset in the middle of a frame (display_set_size) frees every surface: the game's own and the
// application surface. Until the room drawer makes the application surface again at the next frame,
// application_surface reads the no-surface marker (FEEEDEAD as a signed number), not the freed id.
TEST(GraphicsGamePlay, ApplicationSurfaceReadsTheMarkerAfterAResetUntilMadeAgain) {
    graphicsgame::Script first, second;
    first.Target("s", 8, 8, "0")
        .Do("surface_reset_target")
        .ShowVariable("application_surface")
        .Do("display_set_size", {"0", "0"})
        .Show("surface_exists", {"self.s"})
        .ShowVariable("application_surface")
        .Show("surface_exists", {"self.application_surface"});
    second.Show("surface_exists", {"self.application_surface"}).Do("game_end");
    gamedata::GameRecipe game = CountingGame("AfterReset", "draw", TwoStepEvent(first, second));
    game.Header("width", "32").Header("height", "32").Set("builtin_vars", R"(["application_surface"])");
    graphicsgame::ExpectShown(game, "0\n0\n-17899859\n0\n1\n");
}

}  // namespace

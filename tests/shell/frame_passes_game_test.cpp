// The window's picture as a game reads it back (screen_save during a step holds the last frame), played
// through the runner in the cases the frame's shortcuts turn on: an application surface that covers the
// window, one letterboxed inside it, a frame drawn without the surface, depth testing switched on mid-game
// and a window resized while the game runs.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "graphics/image_png.h"
#include "shell/game_data_fixture.h"
#include "support/play_game.h"
#include "support/test_support.h"

namespace {

using FpLines = std::vector<std::string>;

FpLines FpJoin(std::vector<FpLines> parts) {
    FpLines out;
    for (const FpLines& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

FpLines FpNum(double value) {
    char text[64];
    snprintf(text, sizeof text, "%.17g", value);
    return {std::string("push.d ") + text + (std::string(text).find_first_of(".e") == std::string::npos ? ".0" : ""),
            "conv.d.v"};
}

// A built-in call whose result is dropped (arguments are pushed last first).
FpLines FpDo(const std::string& name, const std::vector<FpLines>& arguments = {}) {
    FpLines out;
    for (auto it = arguments.rbegin(); it != arguments.rend(); ++it) out = FpJoin({out, *it});
    return FpJoin({out, {"call.i " + name + ", " + std::to_string(arguments.size()), "popz.v"}});
}

FpLines FpSave(const std::string& file) { return FpDo("screen_save", {{"push.s \"" + file + "\"", "conv.s.v"}}); }

// Runs each body on the step (or frame: the draw events of a step see the count it left) it is given for.
// The step event counts steps in self.n.
FpLines FpOnSteps(const std::vector<std::pair<int, FpLines>>& steps) {
    FpLines out;
    for (const auto& [step, body] : steps) {
        const std::string skip = "fp_after" + std::to_string(step) + "_" + std::to_string(out.size());
        out = FpJoin({out, {"push.v self.n", "push.i " + std::to_string(step), "set.i.v eq", "bf " + skip}, body,
                      {skip + ":"}});
    }
    return out;
}

FpLines FpRectangle(int x1, int y1, int x2, int y2, uint32_t bgr) {
    return FpJoin({FpDo("draw_set_colour", {FpNum(bgr)}),
                   FpDo("draw_rectangle", {FpNum(x1), FpNum(y1), FpNum(x2), FpNum(y2), FpNum(0)})});
}

// What one game does: its window size, header flags, and the code of its events (each may be empty). The
// post-draw event belongs to a second object, placed by a step with FpPlacePainter and gone after its frame,
// so that the other frames run no post-draw event at all.
struct FpGame {
    int width = 160, height = 120;
    uint32_t flags = 0;
    FpLines create, step, draw, gui, post;
};

FpLines FpPlacePainter() { return FpDo("instance_create", {FpNum(0), FpNum(0), FpNum(1)}); }

constexpr uint32_t kFpRoomColour = 0x102040;  // the room's colour as 0xRRGGBB

struct FpPicture {
    int32_t width = -1, height = -1;
    std::vector<uint32_t> pixels;  // 0xRRGGBB
    uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y * width + x)]; }
};

std::string FpHex(uint32_t colour) {
    char text[16];
    snprintf(text, sizeof text, "%06X", colour);
    return text;
}

// Plays the game and loads the pictures it saved.
std::vector<FpPicture> FpPlay(const FpGame& g, const std::vector<std::string>& files) {
    gamedata::GameRecipe game;
    const FpLines create = FpJoin({{"push.i 0", "conv.i.v", "pop.v.v self.n"}, FpDo("window_set_colour", {FpNum(0)}),
                                   g.create, {"exit.i"}});
    const FpLines step = FpJoin({{"push.v self.n", "push.i 1", "add.i.v", "pop.v.v self.n"}, g.step, {"exit.i"}});
    std::vector<gamedata::EventSpec> events = {{"create", 0, gamedata::AsmLines(create)},
                                               {"step", 0, gamedata::AsmLines(step)}};
    const std::pair<int, const FpLines*> drawEvents[] = {{0, &g.draw}, {64, &g.gui}};
    for (const auto& [number, code] : drawEvents) {
        if (!code->empty()) events.emplace_back("draw", number, gamedata::AsmLines(FpJoin({*code, {"exit.i"}})));
    }
    const FpLines post = FpJoin({g.post, FpDo("instance_destroy"), {"exit.i"}});
    const std::string size = "\"width\": " + std::to_string(g.width) + ", \"height\": " + std::to_string(g.height);
    game.Header("name", gamedata::Quote("FramePasses"))
        .Header("width", std::to_string(g.width))
        .Header("height", std::to_string(g.height))
        .Header("flags", std::to_string(g.flags))
        .Header("room_order", "[0]")
        .Set("instance_vars", R"(["n"])")
        .Set("builtin_vars", R"([{"name": "application_surface", "scope": -1}])")
        .Object("o", events)
        .Object("painter", {{"draw", 77, gamedata::AsmLines(post)}})
        .Room("only", {gamedata::InstanceSpec(0, 0, "o")},
              size + R"(, "speed": 60, "colour": 4202512, "show_colour": true)");
    cltest::TempDir dir;
    std::vector<FpPicture> pictures(files.size());
    const std::string path = gamedata::Build(dir, game.Json());
    if (path.empty()) return pictures;
    const cltest::GamePlay run = cltest::PlayGame(dir, path);
    EXPECT_EQ(run.status, 0) << run.console << run.shown;
    for (size_t i = 0; i < files.size(); ++i) {
        const std::string bytes = cltest::ReadFile(dir / ("data/craftloom/FramePasses/" + files[i]));
        FpPicture& picture = pictures[i];
        const uint8_t* data = bytes.empty() ? nullptr
                                            : PNG_DecodeFromMemory(bytes.data(), static_cast<int32_t>(bytes.size()),
                                                                   &picture.width, &picture.height, false);
        if (!data) {
            ADD_FAILURE() << "no picture " << files[i] << "\n" << run.console;
            continue;
        }
        for (int32_t p = 0; p < picture.width * picture.height; ++p) {
            const uint8_t* bgra = data + 4 * p;
            picture.pixels.push_back(static_cast<uint32_t>(bgra[2]) << 16 | static_cast<uint32_t>(bgra[1]) << 8 | bgra[0]);
        }
        PNG_FreeDecoded();
    }
    return pictures;
}

struct FpProbe {
    const char* what;
    int x, y;
    uint32_t colour;
};

void FpExpectPixels(const FpPicture& picture, int width, int height, const std::vector<FpProbe>& probes) {
    ASSERT_EQ(picture.width, width);
    ASSERT_EQ(picture.height, height);
    for (const FpProbe& p : probes) {
        EXPECT_EQ(FpHex(picture.At(p.x, p.y)), FpHex(p.colour)) << p.what << " at " << p.x << ", " << p.y;
    }
}

// Drawing over the window for one frame is gone from the next frame's picture wherever the window is cleared
// or the application surface covers it: a letterbox's bars are cleared to the window's colour (black) every
// frame, and a surface that fills the window (stretched, or at one to one) replaces all of it, also what the
// post-draw event drew under it.
TEST(FramePassesGame, DrawingOfOneFrameOverTheWindowIsGoneFromTheNextWhateverCoversTheWindow) {
    constexpr uint32_t kKeepAspect = 0x10;
    struct Case {
        const char* what;
        uint32_t flags;
        int surfaceWidth, surfaceHeight;  // 0: the window's own size
        uint32_t underPostDraw;           // the left edge of the frame whose post-draw event filled the window
        uint32_t middleUnderPostDraw;     // and its middle
        uint32_t edge;                    // the left edge of a frame that drew nothing over the window
    } cases[] = {
        {"a square surface letterboxed in a 4:3 window", kKeepAspect, 80, 80, 0xFFFFFF, kFpRoomColour, 0x000000},
        {"a square surface stretched over the window", 0, 80, 80, kFpRoomColour, kFpRoomColour, kFpRoomColour},
        {"a surface of the window's size", kKeepAspect, 0, 0, kFpRoomColour, kFpRoomColour, kFpRoomColour},
        // Without the surface the room is drawn on the window itself, the post-draw event over it.
        {"no application surface", kKeepAspect, -1, -1, 0xFFFFFF, 0xFFFFFF, kFpRoomColour},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FpGame g;
        g.flags = c.flags;
        if (c.surfaceWidth < 0) {
            g.create = FpDo("application_surface_enable", {FpNum(0)});
        } else if (c.surfaceWidth) {
            g.create = FpDo("surface_resize", {{"push.b.v application_surface"}, FpNum(c.surfaceWidth),
                                               FpNum(c.surfaceHeight)});
        }
        // The third frame's GUI layer draws a white block in the window's middle; the fourth frame's post-draw
        // event fills the window white before the surface is drawn over it.
        g.gui = FpOnSteps({{3, FpRectangle(60, 40, 100, 80, 0xFFFFFF)}});
        g.post = FpRectangle(0, 0, 160, 120, 0xFFFFFF);
        // A step saves the frame before it.
        g.step = FpOnSteps({{4, FpJoin({FpSave("third.png"), FpPlacePainter()})},
                            {5, FpSave("fourth.png")},
                            {7, FpJoin({FpSave("sixth.png"), FpDo("game_end")})}});
        const std::vector<FpPicture> pictures = FpPlay(g, {"third.png", "fourth.png", "sixth.png"});
        FpExpectPixels(pictures[0], 160, 120, {{"the GUI's block", 80, 60, 0xFFFFFF}});
        FpExpectPixels(pictures[1], 160, 120,
                       {{"left edge", 0, 60, c.underPostDraw},
                        {"right edge", 159, 60, c.underPostDraw},
                        {"middle", 80, 60, c.middleUnderPostDraw}});
        FpExpectPixels(pictures[2], 160, 120,
                       {{"left edge", 0, 60, c.edge},
                        {"right edge", 159, 60, c.edge},
                        {"middle", 80, 60, kFpRoomColour},
                        {"top middle", 80, 0, kFpRoomColour}});
    }
}

// The application surface after the frame shown from it: read back, saved and drawn again by the next frame's
// GUI layer, it holds the frame's picture, as the window does; the GUI's drawing lands on the window alone.
TEST(FramePassesGame, TheApplicationSurfaceHoldsTheFrameShownFromItWhenReadSavedOrDrawnAgain) {
    FpGame g;
    const FpLines surface = {"push.b.v application_surface"};
    // A blue block on the third frame, a red one on the fourth, whose GUI layer draws the surface at half size
    // in the window's bottom right quarter.
    g.draw = FpOnSteps({{3, FpRectangle(40, 30, 80, 60, 0xFF0000)}, {4, FpRectangle(40, 30, 80, 60, 0x0000FF)}});
    g.gui = FpOnSteps({{4, FpDo("draw_surface_ext", {surface, FpNum(80), FpNum(60), FpNum(0.5), FpNum(0.5), FpNum(0),
                                                     FpNum(0xFFFFFF), FpNum(1)})}});
    g.step = FpOnSteps(
        {{4, FpJoin({FpDo("surface_save", {surface, {"push.s \"surface.png\"", "conv.s.v"}}), FpSave("third.png")})},
         {5, FpJoin({FpSave("fourth.png"), FpDo("surface_save", {surface, {"push.s \"surface4.png\"", "conv.s.v"}})})},
         {6, FpJoin({FpSave("fifth.png"), FpDo("game_end")})}});
    const std::vector<FpPicture> pictures = FpPlay(g, {"surface.png", "third.png", "fourth.png", "surface4.png", "fifth.png"});
    auto block = [](uint32_t colour) {
        return std::vector<FpProbe>{{"corner", 0, 0, kFpRoomColour},
                                    {"the block's first pixel", 40, 30, colour},
                                    {"its last", 79, 59, colour},
                                    {"past it", 81, 61, kFpRoomColour},
                                    {"far corner", 159, 119, kFpRoomColour}};
    };
    {
        SCOPED_TRACE("the surface after the third frame");
        FpExpectPixels(pictures[0], 160, 120, block(0x0000FF));
    }
    {
        SCOPED_TRACE("the window after the third frame");
        FpExpectPixels(pictures[1], 160, 120, block(0x0000FF));
    }
    {
        SCOPED_TRACE("the window after the fourth frame");
        std::vector<FpProbe> both = block(0xFF0000);
        both.push_back({"the half-size block's first pixel", 100, 75, 0xFF0000});
        both.push_back({"its last", 119, 89, 0xFF0000});
        both.push_back({"past it", 121, 91, kFpRoomColour});
        FpExpectPixels(pictures[2], 160, 120, both);
    }
    {
        SCOPED_TRACE("the surface after the fourth frame, without what the GUI drew");
        std::vector<FpProbe> alone = block(0xFF0000);
        alone.push_back({"under the half-size block", 110, 80, kFpRoomColour});
        FpExpectPixels(pictures[3], 160, 120, alone);
    }
    {
        SCOPED_TRACE("the window after the fifth frame");
        FpExpectPixels(pictures[4], 160, 120, {{"where the block was", 50, 40, kFpRoomColour},
                                                {"where the half-size block was", 110, 80, kFpRoomColour}});
    }
}

// Depth testing switched on mid-game: frames that tested nothing left the depth buffer cleared, and once a
// frame writes depth the next frame's clear empties it again, so a farther drawing is not hidden by what the
// frame before drew nearer. With the application surface and without it (the room drawn on the window).
TEST(FramePassesGame, DepthSwitchedOnMidGameStartsEveryFrameFromAClearedDepthBuffer) {
    struct Case {
        const char* what;
        bool surface;
        int first, second;  // the depths of the third frame's red and the fourth frame's green
    } cases[] = {
        {"nearer first, with the surface", true, -100, 100},
        {"farther first, with the surface", true, 100, -100},
        {"nearer first, without the surface", false, -100, 100},
        {"farther first, without the surface", false, 100, -100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FpGame g;
        if (!c.surface) g.create = FpDo("application_surface_enable", {FpNum(0)});
        g.step = FpOnSteps({{2, FpJoin({FpDo("d3d_start"), FpDo("d3d_set_perspective", {FpNum(0)})})},
                            {5, FpJoin({FpSave("fourth.png"), FpDo("game_end")})}});
        g.draw = FpOnSteps({{3, FpJoin({FpDo("d3d_set_depth", {FpNum(c.first)}), FpRectangle(0, 0, 160, 120, 0x0000FF)})},
                            {4, FpJoin({FpDo("d3d_set_depth", {FpNum(c.second)}),
                                        FpRectangle(0, 0, 160, 120, 0x00FF00)})}});
        const std::vector<FpPicture> pictures = FpPlay(g, {"fourth.png"});
        FpExpectPixels(pictures[0], 160, 120,
                       {{"middle", 80, 60, 0x00FF00}, {"corner", 2, 2, 0x00FF00}, {"far corner", 157, 117, 0x00FF00}});
    }
}

// The 3-D switch's flag is narrowed to a float before it is compared with 0.5: 0.49999999 becomes 0.5 and
// turns the perspective projection on, 0.4999 leaves the orthographic one. A block over the whole room drawn
// far behind the room's plane shrinks towards the middle under perspective and still covers the corners
// without it.
TEST(FramePassesGame, ThePerspectiveFlagIsComparedAfterNarrowingToFloat) {
    struct Case {
        double flag;
        uint32_t corner;
    } cases[] = {{0.49999999, kFpRoomColour}, {0.4999, 0xFF0000}, {0.5, kFpRoomColour}, {0, 0xFF0000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flag);
        FpGame g;
        g.step = FpOnSteps({{2, FpJoin({FpDo("d3d_start"), FpDo("d3d_set_perspective", {FpNum(c.flag)})})},
                            {5, FpJoin({FpSave("fourth.png"), FpDo("game_end")})}});
        g.draw = FpOnSteps({{4, FpJoin({FpDo("d3d_set_depth", {FpNum(1000)}), FpRectangle(0, 0, 160, 120, 0x0000FF)})}});
        const std::vector<FpPicture> pictures = FpPlay(g, {"fourth.png"});
        FpExpectPixels(pictures[0], 160, 120, {{"middle", 80, 60, 0xFF0000}, {"corner", 2, 2, c.corner}});
    }
}

// A window resized while the game runs: the surface of the old size is stretched over the new window, and
// into a window of another shape it is letterboxed with the bars cleared every frame (or stretched without
// the keep-aspect option); back at the surface's size the picture is the surface's pixel for pixel.
TEST(FramePassesGame, AWindowResizedMidGameShowsTheWholeRoomInEachSize) {
    struct Case {
        const char* what;
        uint32_t flags;
        uint32_t wideEdge;  // the left edge of the 240 x 120 window
    } cases[] = {
        {"keeping the aspect", 0x10, 0x000000},
        {"stretching", 0, kFpRoomColour},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FpGame g;
        g.flags = c.flags;
        // A blue block at (40, 30)-(80, 60) of the 160 x 120 room every frame; a white GUI frame over the
        // whole window on the frame before the wide window's picture.
        g.draw = FpRectangle(40, 30, 80, 60, 0xFF0000);
        g.gui = FpOnSteps({{27, FpRectangle(0, 0, 240, 150, 0xFFFFFF)}});
        g.step = FpOnSteps({{2, FpDo("window_set_size", {FpNum(200), FpNum(150)})},
                            {15, FpJoin({FpSave("grown.png"), FpDo("window_set_size", {FpNum(240), FpNum(120)})})},
                            {29, FpJoin({FpSave("wide.png"), FpDo("window_set_size", {FpNum(160), FpNum(120)})})},
                            {42, FpJoin({FpSave("back.png"), FpDo("game_end")})}});
        const std::vector<FpPicture> pictures = FpPlay(g, {"grown.png", "wide.png", "back.png"});
        {
            SCOPED_TRACE("200 x 150");
            FpExpectPixels(pictures[0], 200, 150,
                           {{"corner", 0, 0, kFpRoomColour},
                            {"far corner", 199, 149, kFpRoomColour},
                            {"the block scaled", 75, 56, 0x0000FF},
                            {"left of it", 45, 56, kFpRoomColour},
                            {"right of it", 104, 56, kFpRoomColour}});
        }
        {
            SCOPED_TRACE("240 x 120");
            FpExpectPixels(pictures[1], 240, 120,
                           {{"left edge", 0, 60, c.wideEdge},
                            {"right edge", 239, 60, c.wideEdge},
                            {"middle", 120, 10, kFpRoomColour}});
        }
        {
            SCOPED_TRACE("160 x 120 again");
            FpExpectPixels(pictures[2], 160, 120,
                           {{"corner", 0, 0, kFpRoomColour},
                            {"the block's first pixel", 40, 30, 0x0000FF},
                            {"its last", 79, 59, 0x0000FF},
                            {"past it", 81, 61, kFpRoomColour},
                            {"far corner", 159, 119, kFpRoomColour}});
        }
    }
}

}  // namespace

// -headless runs draw offscreen: draw and GUI events run, surfaces work and screen_save writes what was
// drawn; only where no OpenGL context can be made does the run go on without drawing, saying so once.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "graphics/image_png.h"
#include "shell/game_data_fixture.h"
#include "support/play_game.h"
#include "support/test_support.h"

namespace {

constexpr int kDrawWidth = 64, kDrawHeight = 48;
// Colours as 0xRRGGBB; scripts and the room give them as 0xBBGGRR.
constexpr uint32_t kRoomColour = 0x102040, kRed = 0xFF0000, kLime = 0x00FF00, kBlue = 0x0000FF;

std::string DrawLines(std::initializer_list<std::string> lines) {
    std::string out;
    for (const std::string& line : lines) out += (out.empty() ? "" : ", ") + gamedata::Quote(line);
    return "[" + out + "]";
}

std::string DrawShow(const std::string& text) {
    return "\"push.s \\\"" + text + "\\\"\", \"conv.s.v\", \"call.i show_debug_message, 1\", \"popz.v\"";
}

std::string PushInts(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out += "\"push.i " + std::to_string(v) + "\", \"conv.i.v\", ";
    return out;
}

// The painter: its draw event draws a red square into the room and a lime surface beside it; its GUI event
// draws a blue bar and, on the second frame, saves the screen; the third step ends the game.
std::string Recipe() {
    std::string draw = "[" + DrawShow("draw event") + ", " + PushInts({0x0000FF}) +
                       "\"call.i draw_set_colour, 1\", \"popz.v\", " + PushInts({0, 23, 23, 8, 8}) +
                       "\"call.i draw_rectangle, 5\", \"popz.v\", " + PushInts({8, 8}) +
                       "\"call.i surface_create, 2\", \"pop.v.v self.s\", \"push.v self.s\", "
                       "\"call.i surface_set_target, 1\", \"popz.v\", " + PushInts({0x00FF00}) +
                       "\"call.i draw_clear, 1\", \"popz.v\", \"call.i surface_reset_target, 0\", \"popz.v\", " +
                       PushInts({8, 40}) + "\"push.v self.s\", \"call.i draw_surface, 3\", \"popz.v\", "
                       "\"push.v self.s\", \"call.i surface_free, 1\", \"popz.v\", \"exit.i\"]";
    std::string gui = "[" + DrawShow("gui event") + ", " + PushInts({0xFF0000}) +
                      "\"call.i draw_set_colour, 1\", \"popz.v\", " + PushInts({0, 40, 23, 32, 8}) +
                      "\"call.i draw_rectangle, 5\", \"popz.v\", "
                      "\"push.v self.n\", \"push.i 2\", \"set.i.v eq\", \"bf done\", "
                      "\"push.s \\\"shot.png\\\"\", \"conv.s.v\", \"call.i screen_save, 1\", \"popz.v\", " +
                      DrawShow("saved") + ", \"done:\", \"exit.i\"]";
    std::string step = "[\"push.v self.n\", \"push.i 1\", \"add.i.v\", \"pop.v.v self.n\", "
                       "\"push.v self.n\", \"push.i 3\", \"set.i.v eq\", \"bf done\", "
                       "\"call.i game_end, 0\", \"popz.v\", \"done:\", \"exit.i\"]";
    std::string create = DrawLines({"push.i 0", "conv.i.v", "pop.v.v self.n", "exit.i"});
    return R"({"bytecode_version": 16,
        "header": {"name": "HeadlessDraw", "width": 64, "height": 48, "room_order": [0]},
        "instance_vars": ["n", "s"],
        "objects": [{"name": "painter", "events": [
            {"kind": "create", "asm": )" + create + R"(}, {"kind": "step", "asm": )" + step + R"(},
            {"kind": "draw", "asm": )" + draw + R"(}, {"kind": "draw", "number": 64, "asm": )" + gui + R"(}]}],
        "rooms": [{"name": "only", "width": 64, "height": 48, "speed": 60, "colour": 4202512, "show_colour": true,
                   "instances": [{"x": 0, "y": 0, "object": "painter"}]}]})";
}

size_t CountDrawn(const std::string& text, const std::string& what) {
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
    return count;
}

TEST(HeadlessDraw, DrawAndGuiEventsRunAndScreenSaveWritesWhatWasDrawn) {
    cltest::TempDir dir;
    std::string game = gamedata::Build(dir, Recipe());
    ASSERT_FALSE(game.empty());
    cltest::GamePlay run = cltest::PlayGame(dir, game, "");
    ASSERT_EQ(run.status, 0) << run.console << run.shown;
    EXPECT_EQ(run.console, "") << "nothing on standard output under -headless";
    EXPECT_EQ(CountDrawn(run.shown, "draw event\n"), 2u) << run.shown;
    EXPECT_EQ(CountDrawn(run.shown, "gui event\n"), 2u) << run.shown;
    EXPECT_NE(run.shown.find("saved\n"), std::string::npos) << run.shown;

    std::string bytes = cltest::ReadFile(dir / "data/craftloom/HeadlessDraw/shot.png");
    ASSERT_FALSE(bytes.empty()) << "no picture saved";
    int32_t width = -1, height = -1;
    const uint8_t* pixels = PNG_DecodeFromMemory(bytes.data(), static_cast<int32_t>(bytes.size()), &width, &height, false);
    ASSERT_NE(pixels, nullptr);
    ASSERT_EQ(width, kDrawWidth);
    ASSERT_EQ(height, kDrawHeight);
    auto at = [&](int x, int y) {
        const uint8_t* p = pixels + 4 * (y * width + x);  // blue, green, red, alpha
        return static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[0];
    };
    struct Probe {
        const char* what;
        int x0, y0, x1, y1;  // inclusive, inside the shape's edges
        uint32_t colour;
    } probes[] = {
        {"the room's colour", 30, 2, 34, 6, kRoomColour},
        {"the draw event's square", 10, 10, 21, 21, kRed},
        {"the surface drawn beside it", 41, 9, 46, 14, kLime},
        {"the GUI event's bar", 10, 34, 21, 38, kBlue},
    };
    for (const Probe& probe : probes) {
        int wrong = 0;
        for (int y = probe.y0; y <= probe.y1; ++y) {
            for (int x = probe.x0; x <= probe.x1; ++x) wrong += at(x, y) != probe.colour;
        }
        char seen[16];
        snprintf(seen, sizeof seen, "%06X", at(probe.x0, probe.y0));
        EXPECT_EQ(wrong, 0) << probe.what << " (first pixel " << seen << ")";
    }
    PNG_FreeDecoded();
}

// A sprite of two texels, red and blue, drawn sixteen times as large; the GUI event of the second frame
// saves the screen and the third step ends the game. `flags` is the general header's flags word.
std::string ScaledSpriteRecipe(int flags) {
    std::string draw = "[" + PushInts({1, 0xFFFFFF, 0, 16, 16, 0, 0, 0}) +
                       "\"push.i 0\", \"conv.i.v\", \"call.i draw_sprite_ext, 9\", \"popz.v\", \"exit.i\"]";
    std::string gui = "[\"push.v self.n\", \"push.i 2\", \"set.i.v eq\", \"bf done\", "
                      "\"push.s \\\"shot.png\\\"\", \"conv.s.v\", \"call.i screen_save, 1\", \"popz.v\", "
                      "\"done:\", \"exit.i\"]";
    std::string step = "[\"push.v self.n\", \"push.i 1\", \"add.i.v\", \"pop.v.v self.n\", "
                       "\"push.v self.n\", \"push.i 3\", \"set.i.v eq\", \"bf done\", "
                       "\"call.i game_end, 0\", \"popz.v\", \"done:\", \"exit.i\"]";
    std::string create = DrawLines({"push.i 0", "conv.i.v", "pop.v.v self.n", "exit.i"});
    return R"({"bytecode_version": 16,
        "header": {"name": "HeadlessDraw", "width": 64, "height": 48, "room_order": [0], "flags": )" +
           std::to_string(flags) + R"(},
        "instance_vars": ["n"],
        "sprites": [{"name": "pair", "width": 2, "height": 1, "origin": [0, 0], "bbox": [0, 0, 1, 0],
                     "frames": [{"rgba": "ff0000ff0000ffff"}]}],
        "objects": [{"name": "painter", "events": [
            {"kind": "create", "asm": )" + create + R"(}, {"kind": "step", "asm": )" + step + R"(},
            {"kind": "draw", "asm": )" + draw + R"(}, {"kind": "draw", "number": 64, "asm": )" + gui + R"(}]}],
        "rooms": [{"name": "only", "width": 64, "height": 48, "speed": 60, "colour": 0, "show_colour": true,
                   "instances": [{"x": 0, "y": 0, "object": "painter"}]}]})";
}

TEST(HeadlessDraw, TheHeadersInterpolationBitDecidesHowTexturesAreFiltered) {
    struct Case {
        int flags;
        bool blended;  // colours between red and blue where the two texels meet
    } cases[] = {{0, false}, {0x8, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE("header flags " + std::to_string(c.flags));
        cltest::TempDir dir;
        std::string game = gamedata::Build(dir, ScaledSpriteRecipe(c.flags));
        ASSERT_FALSE(game.empty());
        cltest::GamePlay run = cltest::PlayGame(dir, game, "");
        ASSERT_EQ(run.status, 0) << run.console << run.shown;
        std::string bytes = cltest::ReadFile(dir / "data/craftloom/HeadlessDraw/shot.png");
        ASSERT_FALSE(bytes.empty()) << "no picture saved";
        int32_t width = -1, height = -1;
        const uint8_t* pixels =
            PNG_DecodeFromMemory(bytes.data(), static_cast<int32_t>(bytes.size()), &width, &height, false);
        ASSERT_NE(pixels, nullptr);
        ASSERT_EQ(width, kDrawWidth);
        // Across the middle row of the drawn sprite: only the two texel colours, or mixtures of them too.
        int mixed = 0;
        for (int x = 0; x < 32; ++x) {
            const uint8_t* p = pixels + 4 * (8 * width + x);  // blue, green, red, alpha
            uint32_t colour = static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[0];
            mixed += colour != kRed && colour != kBlue;
            if (x == 4) {
                EXPECT_EQ(colour, kRed);
            } else if (x == 27) {
                EXPECT_EQ(colour, kBlue);
            }
        }
        EXPECT_EQ(mixed > 0, c.blended) << mixed << " mixed pixels";
        PNG_FreeDecoded();
    }
}

TEST(HeadlessDraw, WithoutAnyOpenGLContextTheRunGoesOnUndrawnAndSaysSoOnce) {
    cltest::TempDir dir;
    std::string game = gamedata::Build(dir, Recipe());
    ASSERT_FALSE(game.empty());
    // The offscreen driver cannot load an EGL library by that name, so no window and no context exist.
    cltest::GamePlay run = cltest::PlayGame(dir, game, "SDL_VIDEO_EGL_DRIVER=" + cltest::ShellQuote(dir / "absent-egl.so"));
    ASSERT_EQ(run.status, 0) << run.console << run.shown;
    EXPECT_EQ(CountDrawn(run.shown, "No graphics device could be made: the game runs without drawing\n"), 1u)
        << run.shown;
    EXPECT_EQ(run.shown.find("draw event"), std::string::npos) << run.shown;
    EXPECT_EQ(run.shown.find("Failed to create mainwindow"), std::string::npos) << run.shown;
}

}  // namespace

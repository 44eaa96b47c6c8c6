// What a game sees of the window and display changes it asks for, played through the runner: a new window
// size, full screen and back, a device reset by display_reset or the alternate sync, the drawing switch,
// the virtual keys drawn over the frame and the frame-rate statistics logged at the end.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "graphics/image_png.h"
#include "shell/game_data_fixture.h"
#include "support/play_game.h"
#include "support/test_support.h"

namespace {

using Lines = std::vector<std::string>;

Lines operator+(Lines a, const Lines& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Lines Num(int value) { return {"push.i " + std::to_string(value), "conv.i.v"}; }
Lines Text(const std::string& text) { return {"push.s \"" + text + "\"", "conv.s.v"}; }

// A built-in call with its arguments (pushed last first); its result stays on the stack.
Lines Call(const std::string& name, const std::vector<Lines>& arguments = {}) {
    Lines out;
    for (auto it = arguments.rbegin(); it != arguments.rend(); ++it) out = out + *it;
    return out + Lines{"call.i " + name + ", " + std::to_string(arguments.size())};
}
Lines Do(const std::string& name, const std::vector<Lines>& arguments = {}) {
    return Call(name, arguments) + Lines{"popz.v"};
}

// Shows "label v1 v2 ..." with each value as string() gives it.
Lines DisplayShow(const std::string& label, const std::vector<Lines>& values) {
    Lines out = Text(label);
    for (const Lines& value : values) out = out + Text(" ") + Lines{"add.v.v"} + value + Lines{"call.i string, 1", "add.v.v"};
    return out + Lines{"call.i show_debug_message, 1", "popz.v"};
}

// A step event that counts its steps in self.n and runs each body on the step it is given for.
Lines Script(const std::vector<std::pair<int, Lines>>& steps) {
    Lines out = {"push.v self.n", "push.i 1", "add.i.v", "pop.v.v self.n"};
    for (const auto& [step, body] : steps) {
        const std::string skip = "after" + std::to_string(step);
        out = out + Lines{"push.v self.n", "push.i " + std::to_string(step), "set.i.v eq", "bf " + skip} + body +
              Lines{skip + ":"};
    }
    return out + Lines{"exit.i"};
}

// A one-room game of the given size with one instance of `o`, whose create event sets n to 0 first.
std::string Game(const std::string& name, int width, int height, const Lines& create, const Lines& step,
                 const Lines& draw = {}) {
    gamedata::GameRecipe game;
    std::vector<gamedata::EventSpec> events = {{"create", 0, gamedata::AsmLines(Num(0) + Lines{"pop.v.v self.n"} + create + Lines{"exit.i"})},
                                               {"step", 0, gamedata::AsmLines(step)}};
    if (!draw.empty()) events.emplace_back("draw", 0, gamedata::AsmLines(draw + Lines{"exit.i"}));
    game.Header("name", gamedata::Quote(name))
        .Header("width", std::to_string(width))
        .Header("height", std::to_string(height))
        .Header("room_order", "[0]")
        .Set("instance_vars", R"(["n", "s"])")
        .Object("o", events)
        .Room("only", {gamedata::InstanceSpec(0, 0, "o")},
              "\"width\": " + std::to_string(width) + ", \"height\": " + std::to_string(height) +
                  R"(, "speed": 60, "colour": 4202512, "show_colour": true)");
    return game.Json();
}

// The run's shown lines, and its debug console (kept in a file).
struct Played {
    cltest::GamePlay run;
    std::string debug;
};

Played Play(const cltest::TempDir& dir, const std::string& recipe) {
    Played played;
    std::string game = gamedata::Build(dir, recipe);
    if (game.empty()) return played;
    std::string log = dir / "debug.txt";
    played.run.console = cltest::RunCommand("timeout -s KILL 120 env XDG_DATA_HOME=" + cltest::ShellQuote(dir / "data") +
                                                " " + cltest::ShellQuote(CL_RUNNER) + " -headless -noaudio -game " +
                                                cltest::ShellQuote(game) + " -output " + cltest::ShellQuote(dir / "output.txt") +
                                                " -debugoutput " + cltest::ShellQuote(log) + " 2>&1",
                                            &played.run.status);
    played.run.shown = cltest::ReadFile(dir / "output.txt");
    played.debug = cltest::ReadFile(log);
    return played;
}

// A picture the game saved with screen_save: its size and pixels as 0xRRGGBB.
struct WindowPicture {
    int32_t width = -1, height = -1;
    std::vector<uint32_t> pixels;
    uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y * width + x)]; }
};

WindowPicture Load(const std::string& path) {
    WindowPicture picture;
    std::string bytes = cltest::ReadFile(path);
    if (bytes.empty()) return picture;
    const uint8_t* data =
        PNG_DecodeFromMemory(bytes.data(), static_cast<int32_t>(bytes.size()), &picture.width, &picture.height, false);
    if (!data) return picture;
    for (int32_t i = 0; i < picture.width * picture.height; ++i) {
        const uint8_t* p = data + 4 * i;  // blue, green, red, alpha
        picture.pixels.push_back(static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[0]);
    }
    PNG_FreeDecoded();
    return picture;
}

std::string Line(const std::string& shown, const std::string& label) {
    size_t at = shown.find(label + " ");
    if (at == std::string::npos) return "<no " + label + " line>";
    return shown.substr(at, shown.find('\n', at) - at);
}

Lines Save(const std::string& file) { return Do("screen_save", {Text(file)}); }
const Lines kWidth = Call("window_get_width"), kHeight = Call("window_get_height");

TEST(DisplayChangeGame, SizeFullScreenAndResetsTakeEffectOnTheFramesAfterTheRequest) {
    cltest::TempDir dir;
    const Lines step = Script({
        {1, DisplayShow("start", {kWidth, kHeight}) + Do("window_set_size", {Num(200), Num(150)})},
        {14, DisplayShow("sized", {kWidth, kHeight}) + Save("sized.png") + Do("window_set_fullscreen", {Num(1)})},
        {18, DisplayShow("full", {Call("window_get_fullscreen"), Call("display_get_width"), Call("display_get_height")}) +
                 Save("full.png") + Do("window_set_fullscreen", {Num(0)})},
        // A device reset frees every surface: the game sees its surface gone on the next step.
        {22, DisplayShow("windowed", {Call("window_get_fullscreen"), kWidth, kHeight}) + Save("windowed.png") +
                 Call("surface_create", {Num(8), Num(8)}) + Lines{"pop.v.v self.s"} +
                 Do("display_reset", {Num(0), Num(1)})},
        {23, DisplayShow("reset", {Call("surface_exists", {{"push.v self.s"}})}) + Call("surface_create", {Num(8), Num(8)}) +
                 Lines{"pop.v.v self.s"} + Do("display_set_windows_alternate_sync", {Num(1)})},
        {24, DisplayShow("sync", {Call("surface_exists", {{"push.v self.s"}}), Call("display_get_windows_alternate_sync")}) +
                 Do("game_end")},
    });
    Played played = Play(dir, Game("DisplayChange", 160, 120, {}, step));
    const std::string& shown = played.run.shown;
    ASSERT_EQ(played.run.status, 0) << played.run.console << shown;

    EXPECT_EQ(Line(shown, "start"), "start 160 120");
    EXPECT_EQ(Line(shown, "sized"), "sized 200 150") << "window_set_size resizes the window";
    EXPECT_EQ(Line(shown, "windowed"), "windowed 0 200 150") << "leaving full screen restores the window's size";
    EXPECT_EQ(Line(shown, "reset"), "reset 0") << "display_reset rebuilt the device on the next frame";
    EXPECT_EQ(Line(shown, "sync"), "sync 0 1") << "the alternate sync rebuilt the device and stayed on";

    std::string full = Line(shown, "full");
    int fullscreen = -1, displayWidth = -1, displayHeight = -1;
    ASSERT_EQ(sscanf(full.c_str(), "full %d %d %d", &fullscreen, &displayWidth, &displayHeight), 3) << full;
    EXPECT_EQ(fullscreen, 1);

    // The pictures are what the device's back buffer held: the new sizes, and the room drawn over all of it.
    const std::string saves = dir / "data/craftloom/DisplayChange/";
    struct Expect {
        const char* file;
        int width, height;
    } pictures[] = {{"sized.png", 200, 150}, {"full.png", displayWidth, displayHeight}, {"windowed.png", 200, 150}};
    for (const Expect& e : pictures) {
        SCOPED_TRACE(e.file);
        WindowPicture picture = Load(saves + e.file);
        ASSERT_EQ(picture.width, e.width);
        ASSERT_EQ(picture.height, e.height);
        EXPECT_EQ(picture.At(e.width - 1, e.height - 1), 0x102040u);
    }
}

// A window the game placed keeps its place through the reset that applies its size; that reset forgets the
// placement, so a later reset (display_reset here) centres the window on the screen again.
TEST(DisplayChangeGame, APlacedWindowKeepsItsPlaceThroughOneResetOnly) {
    cltest::TempDir dir;
    const Lines x = Call("window_get_x"), y = Call("window_get_y");
    const Lines step = Script({
        {1, Do("window_set_rectangle", {Num(10), Num(20), Num(300), Num(100)})},
        {14, DisplayShow("placed", {x, y, kWidth, kHeight}) + Do("display_reset", {Num(0), Num(0)})},
        {17, DisplayShow("reset", {x, y, kWidth, kHeight}) +
                 DisplayShow("screen", {Call("display_get_width"), Call("display_get_height")}) + Do("game_end")},
    });
    Played played = Play(dir, Game("PlacedWindow", 160, 120, {}, step));
    const std::string& shown = played.run.shown;
    ASSERT_EQ(played.run.status, 0) << played.run.console << shown;
    EXPECT_EQ(Line(shown, "placed"), "placed 10 20 300 100");
    int screenWidth = 0, screenHeight = 0;
    ASSERT_EQ(sscanf(Line(shown, "screen").c_str(), "screen %d %d", &screenWidth, &screenHeight), 2) << shown;
    EXPECT_EQ(Line(shown, "reset"), "reset " + std::to_string((screenWidth - 300) / 2) + " " +
                                        std::to_string((screenHeight - 100) / 2) + " 300 100");
}

TEST(DisplayChangeGame, DrawingSwitchedOffSkipsTheRoomsDrawingUntilSwitchedOnAndTheRunLogsItsFrameRates) {
    cltest::TempDir dir;
    const Lines step = Script({
        {3, Do("draw_enable_drawevent", {Num(0)})},
        {6, Do("draw_enable_drawevent", {Num(1)})},
        {8, Do("game_end")},
    });
    const Lines draw = DisplayShow("drawn", {{"push.v self.n"}});
    Played played = Play(dir, Game("DrawSwitch", 64, 48, {}, step, draw));
    ASSERT_EQ(played.run.status, 0) << played.run.console << played.run.shown;
    EXPECT_EQ(played.run.shown, "drawn 1\ndrawn 2\ndrawn 6\ndrawn 7\n");

    const std::string block = "---------------------------------------------------------------\n"
                              "minFPS, maxFPS, avgFPS\n";
    size_t at = played.debug.find(block);
    ASSERT_NE(at, std::string::npos) << played.debug;
    // Rates are timed from the 102nd frame on: a run this short says it has none rather than giving the
    // figures' start values.
    EXPECT_EQ(played.debug.compare(at + block.size(), 50, "no frame was timed (the first 101 frames are not)\n"), 0)
        << played.debug.substr(at);
}

TEST(DisplayChangeGame, VisibleVirtualKeysAreDrawnOverTheFrameInGuiCoordinates) {
    // In GUI coordinates: key A is shown at (20, 10) sized 40 x 30; key B at (70, 45) is added but never
    // shown; key C at (5, 45) is shown and hidden again.
    const Lines create = Call("virtual_key_add", {Num(20), Num(10), Num(40), Num(30), Num(65)}) +
                         Lines{"pop.v.v self.s", "push.v self.s", "call.i virtual_key_show, 1", "popz.v"} +
                         Do("virtual_key_add", {Num(70), Num(45), Num(10), Num(10), Num(66)}) +
                         Call("virtual_key_add", {Num(5), Num(45), Num(10), Num(10), Num(67)}) +
                         Lines{"pop.v.v self.s", "push.v self.s", "call.i virtual_key_show, 1", "popz.v", "push.v self.s",
                               "call.i virtual_key_hide, 1", "popz.v"};
    struct Case {
        const char* what;
        Lines gui;  // run in the create event
        int scale;  // back-buffer pixels per GUI unit
    } cases[] = {
        {"the GUI at the back buffer's size", {}, 1},
        {"a GUI of half the size", Do("display_set_gui_size", {Num(80), Num(60)}), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cltest::TempDir dir;
        const Lines step = Script({{3, Save("keys.png") + Do("game_end")}});
        Played played = Play(dir, Game("VirtualKeys", 160, 120, create + c.gui, step));
        ASSERT_EQ(played.run.status, 0) << played.run.console << played.run.shown;
        WindowPicture picture = Load(dir / "data/craftloom/VirtualKeys/keys.png");
        ASSERT_EQ(picture.width, 160);
        ASSERT_EQ(picture.height, 120);
        const int k = c.scale;
        struct Probe {
            const char* what;
            int x, y;
            uint32_t colour;
        } probes[] = {
            {"key A's top left", 20 * k + 1, 10 * k + 1, 0xFFFFFF},
            {"key A's bottom right", 60 * k - 2, 40 * k - 2, 0xFFFFFF},
            {"left of key A", 20 * k - 2, 20 * k, 0x102040},
            {"right of key A", 60 * k + 1, 20 * k, 0x102040},
            {"below key A", 30 * k, 40 * k + 1, 0x102040},
            {"key B, never shown", 75 * k, 50 * k, 0x102040},
            {"key C, hidden again", 10 * k, 50 * k, 0x102040},
        };
        for (const Probe& p : probes) {
            char seen[16];
            snprintf(seen, sizeof seen, "%06X", picture.At(p.x, p.y));
            EXPECT_EQ(picture.At(p.x, p.y), p.colour) << p.what << " (" << seen << ")";
        }
    }
}

}  // namespace

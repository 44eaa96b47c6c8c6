// The window mouse mapped into the room, played through the runner from a recording: in a room's first step, in
// the create event of a room just entered, and right after a view was hidden.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/game_data_fixture.h"
#include "support/play_game.h"
#include "support/test_support.h"

namespace {

using gamedata::AsmLines;
using MouseLines = std::vector<std::string>;

MouseLines operator+(MouseLines a, const MouseLines& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Shows the label, then mouse_x and mouse_y as "x,y".
MouseLines ShowMouse(const std::string& label) {
    return {"push.s \"" + label + " \"", "conv.s.v", "push.v self.mouse_x", "call.i string, 1", "add.v.v",
            "push.s \",\"", "conv.s.v", "add.v.v", "push.v self.mouse_y", "call.i string, 1", "add.v.v",
            "call.i show_debug_message, 1", "popz.v"};
}

MouseLines GoTo(int room) {
    return {"push.i " + std::to_string(room), "conv.i.v", "call.i room_goto, 1", "popz.v"};
}

// One recorded step: the window mouse at (x, y), the left button pressed (and held) when asked.
std::string MouseRecord(int32_t x, int32_t y, bool press) {
    std::string record(3034, '\0');
    if (press) {
        record[2868] = 1;         // mouse_button of device 0
        record[2908] = 1;         // left button down
        record[2968] = 1;         // left button pressed
    }
    for (int i = 0; i < 4; ++i) {
        record[3026 + i] = static_cast<char>((static_cast<uint32_t>(x) >> (8 * i)) & 0xFF);
        record[3030 + i] = static_cast<char>((static_cast<uint32_t>(y) >> (8 * i)) & 0xFF);
    }
    return record;
}

// A 400 x 300 window over three rooms of other sizes, the mouse at (100, 60) in every step. Without views a
// window position maps by the ratio of the room's size to the window's: the 200 x 150 first room halves it, the
// 800 x 600 second doubles it, the 1000 x 1000 third multiplies it by 2.5 and 3.33. The third room's view 0
// shows (0, 0, 100, 75) on a 400 x 300 port: once drawn, the mouse maps through it, a quarter of the window
// position; hidden, the room's ratio applies again. In the second room's first step the left button goes
// down over the target, where the room maps the mouse; the decoy lies where the window position is.
TEST(MouseRoomGame, TheMouseMapsThroughTheRoomAsItIsInItsFirstStepAndAfterAViewIsHidden) {
    cltest::TempDir dir;
    const std::string square = "{\"rgba\": \"" + std::string(20 * 20 * 8, 'f') + "\"}";
    const MouseLines cSteps = {"push.v global.n", "push.i 1", "add.i.v", "pop.v.v global.n", "push.v global.n",
                               "push.i 1", "set.i.v eq", "bf later"};
    const MouseLines cLater = ShowMouse("c view") +
                              MouseLines{"push.i 0", "conv.i.v", "push.i 0", "pop.v.v self.view_visible[]"} +
                              ShowMouse("c hidden") + MouseLines{"call.i game_end, 0", "popz.v"};
    const std::string recipe = R"({"bytecode_version": 16, "header": {"room_order": [0, 1, 2], "width": 400, "height": 300},
        "globals": ["n"], "builtin_vars": ["mouse_x", "mouse_y", "view_visible"],
        "functions": ["show_debug_message", "string", "room_goto", "game_end"],
        "sprites": [{"name": "square", "width": 20, "height": 20, "frames": [)" + square + R"(]}],
        "objects": [
          {"name": "a", "events": [{"kind": "step", "asm": )" + AsmLines(ShowMouse("a step") + GoTo(1)) + R"(}]},
          {"name": "b", "events": [{"kind": "create", "asm": )" + AsmLines(ShowMouse("b create")) + R"(},
                                   {"kind": "step", "asm": )" + AsmLines(ShowMouse("b step") + GoTo(2)) + R"(}]},
          {"name": "target", "sprite": 0, "events": [{"kind": "mouse", "number": 4, "asm": )" +
                               gamedata::PrintAsm("target clicked") + R"(}]},
          {"name": "decoy", "sprite": 0, "events": [{"kind": "mouse", "number": 4, "asm": )" +
                               gamedata::PrintAsm("decoy clicked") + R"(}]},
          {"name": "c", "events": [{"kind": "create", "asm": ["push.i 0", "conv.i.v", "pop.v.v global.n"]},
                                   {"kind": "step", "asm": )" +
                               AsmLines(cSteps + ShowMouse("c step 1") + MouseLines{"b done", "later:"} + cLater +
                                        MouseLines{"done:"}) + R"(}]}],
        "rooms": [
          {"name": "ra", "width": 200, "height": 150, "instances": [{"object": "a"}]},
          {"name": "rb", "width": 800, "height": 600, "instances": [{"object": "b"},
            {"object": "target", "x": 190, "y": 110}, {"object": "decoy", "x": 90, "y": 50}]},
          {"name": "rc", "width": 1000, "height": 1000, "views_enabled": true,
           "views": [{"visible": true, "x": 0, "y": 0, "width": 100, "height": 75, "port_x": 0, "port_y": 0,
                      "port_width": 400, "port_height": 300}],
           "instances": [{"object": "c"}]}]})";
    const std::string game = gamedata::Build(dir, recipe);
    ASSERT_FALSE(game.empty());
    std::string recording = MouseRecord(100, 60, false) + MouseRecord(100, 60, true);
    for (int i = 0; i < 4; ++i) recording += MouseRecord(100, 60, false);
    cltest::WriteFile(dir / "input.rec", recording);
    const cltest::GamePlay run =
        cltest::PlayGameWith(dir, game, "", "-noaudio -playback " + cltest::ShellQuote(dir / "input.rec"));
    EXPECT_EQ(run.status, 0) << run.console;
    EXPECT_EQ(run.shown,
              "a step 50,30\nb create 200,120\ntarget clicked\nb step 200,120\nc step 1 250,200\nc view 25,15\n"
              "c hidden 250,200\n")
        << run.console;
}

}  // namespace

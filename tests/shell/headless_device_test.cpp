// Under -headless the drawing device is made when something first needs it. Games that use the device
// before their first frame (surfaces, read-backs, shaders, the window's size) see what they always saw, and
// a game that never draws never loads the graphics driver: the dynamic loader's own log tells which
// libraries the run loaded.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/game_data_fixture.h"
#include "support/play_game.h"
#include "support/shader_texts.h"
#include "support/test_support.h"

namespace {

using DeviceLines = std::vector<std::string>;

DeviceLines operator+(DeviceLines a, const DeviceLines& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

DeviceLines DeviceCall(const std::string& name, const std::vector<int>& args, bool keep = false) {
    DeviceLines lines;
    for (auto at = args.rbegin(); at != args.rend(); ++at) lines = lines + DeviceLines{"push.i " + std::to_string(*at), "conv.i.v"};
    lines.push_back("call.i " + name + ", " + std::to_string(args.size()));
    if (!keep) lines.push_back("popz.v");
    return lines;
}

// Shows label followed by the value the lines push.
DeviceLines DeviceShow(const std::string& label, const DeviceLines& value) {
    return DeviceLines{"push.s \"" + label + "\"", "conv.s.v"} + value +
           DeviceLines{"call.i string, 1", "add.v.v", "call.i show_debug_message, 1", "popz.v"};
}

const DeviceLines kDeviceEnd = {"call.i game_end, 0", "popz.v"};

// A lime surface made in the create event, read back at (2, 2).
const DeviceLines kSurfaceInCreate =
    DeviceCall("surface_create", {8, 8}, true) + DeviceLines{"pop.v.v self.s", "push.v self.s"} +
    DeviceLines{"call.i surface_set_target, 1", "popz.v"} + DeviceCall("draw_clear", {0x00FF00}) +
    DeviceCall("surface_reset_target", {}) +
    DeviceShow("surface=", DeviceLines{"push.i 2", "conv.i.v", "push.i 2", "conv.i.v", "push.v self.s",
                                       "call.i surface_getpixel, 3"});

struct DeviceCase {
    const char* name;
    DeviceLines create;
    DeviceLines step;  // the first step's code; the game ends in it when given
    bool shader = false;
    std::string shown;
    bool driverLoaded;
};

std::string DeviceGame(const DeviceCase& c) {
    gamedata::GameRecipe game;
    game.Header("name", gamedata::Quote("HeadlessDevice"))
        .Header("width", "64")
        .Header("height", "48")
        .Set("instance_vars", R"(["s"])");
    if (c.shader) {
        const char* vertex = cltest::kColourVertexShader;
        const char* fragment = R"(
float4 main(float4 col : COLOR0) : COLOR0 { return col; }
)";
        game.Set("shaders", "[{\"name\": \"plain\", \"vertex\": " + gamedata::Quote(vertex) +
                                ", \"fragment\": " + gamedata::Quote(fragment) + "}]");
    }
    std::vector<gamedata::EventSpec> events = {{"create", 0, gamedata::AsmLines(c.create + DeviceLines{"exit.i"})}};
    if (!c.step.empty()) events.push_back({"step", 0, gamedata::AsmLines(c.step + DeviceLines{"exit.i"})});
    game.Object("user", events).Room("only", {{0, 0, "user"}}, R"("width": 64, "height": 48, "colour": 0)");
    return game.Json();
}

TEST(HeadlessDevice, DeviceUsesBeforeTheFirstFrameWorkAndOnlyThoseLoadTheDriver) {
    const DeviceCase cases[] = {
        {"ends in its create event", kDeviceEnd, {}, false, "", false},
        {"asks the window's size", DeviceShow("window=", DeviceCall("window_get_width", {}, true)) +
                                       DeviceShow("height=", DeviceCall("window_get_height", {}, true)) + kDeviceEnd,
         {}, false, "window=64\nheight=48\n", false},
        {"reads a pixel of the screen", DeviceShow("pixel=", DeviceCall("draw_getpixel", {5, 5}, true)) + kDeviceEnd,
         {}, false, "pixel=0\n", true},
        {"draws a surface in create", kSurfaceInCreate + kDeviceEnd, {}, false, "surface=65280\n", true},
        {"asks whether its shader compiled", DeviceShow("compiled=", DeviceCall("shader_is_compiled", {0}, true)) +
                                                 kDeviceEnd,
         {}, true, "compiled=1\n", true},
        {"draws in its first step", {}, DeviceCall("draw_rectangle", {0, 0, 8, 8, 0}) + kSurfaceInCreate + kDeviceEnd,
         false, "surface=65280\n", true},
    };
    for (const DeviceCase& c : cases) {
        SCOPED_TRACE(c.name);
        cltest::TempDir dir;
        const std::string game = gamedata::Build(dir, DeviceGame(c));
        ASSERT_FALSE(game.empty());
        const cltest::GamePlay run = cltest::PlayGame(dir, game, "LD_DEBUG=files");
        EXPECT_EQ(run.status, 0) << run.shown;
        EXPECT_EQ(run.shown, c.shown);
        const bool loaded = run.console.find("_dri.so") != std::string::npos;
        EXPECT_EQ(loaded, c.driverLoaded) << "the graphics driver was " << (loaded ? "" : "not ") << "loaded";
    }
}

}  // namespace

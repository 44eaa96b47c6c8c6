// Games of our own played through the runner: what a game sees of its rooms' backgrounds, its layers'
// drawing passes, scripts and shaders, and the named constants it can look up.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "shell/game_data_fixture.h"
#include "support/play_game.h"
#include "support/shader_texts.h"
#include "support/test_support.h"
#include "world_game_lines.h"

namespace {

using namespace worldgame;

Lines EndGame() { return {"call.i game_end, 0", "popz.v"}; }

// Plays the game and gives what it showed; a failed build or run fails the test.
std::string Play(const gamedata::GameRecipe& game) {
    cltest::TempDir dir;
    std::string path = gamedata::Build(dir, game.Json());
    if (path.empty()) return "<no game>";
    cltest::GamePlay run = cltest::PlayGame(dir, path);
    EXPECT_EQ(run.status, 0) << run.console << run.shown;
    return run.shown;
}

std::string Rgba(int pixels, const std::string& colour) {
    std::string out;
    for (int i = 0; i < pixels; ++i) out += colour;
    return out;
}

// A legacy background slot marked to stretch covers the room: 64 x 48 over a 4 x 4 background. A slot whose
// background has no size, and a slot not marked, keep the scale 1.
TEST(RoomGame, AStretchedBackgroundSlotIsScaledToCoverTheRoom) {
    Lines create;
    for (int slot = 0; slot < 3; ++slot) {
        const std::string n = std::to_string(slot);
        create = create + Show("x" + n + "=", {"push.i " + n, "push.v self.background_xscale[]"}) +
                 Show("y" + n + "=", {"push.i " + n, "push.v self.background_yscale[]"});
    }
    gamedata::GameRecipe game;
    game.Header("name", gamedata::Quote("Stretch"))
        .Set("builtin_vars", R"(["background_xscale", "background_yscale"])")
        .Set("backgrounds", R"([{"name": "four", "width": 4, "height": 4, "image": {"rgba": ")" +
                                Rgba(16, "ff0000ff") + R"("}}, {"name": "sizeless"}])")
        .Object("shower", {{"create", 0, gamedata::AsmLines(create + EndGame())}})
        .Room("only", {{0, 0, "shower"}},
              R"("width": 64, "height": 48, "backgrounds": [{"visible": true, "index": 0, "stretch": true},
                  {"visible": true, "index": 1, "stretch": true}, {"visible": true, "index": 0}])");
    EXPECT_EQ(Play(game), "x0=16\ny0=12\nx1=1\ny1=1\nx2=1\ny2=1\n");
}

// The service layer's constants answer by name; asset_get_type does not look at constants.
TEST(RoomGame, TheServiceConstantsAreNamedConstants) {
    struct Case {
        const char* name;
        const char* value;
    } cases[] = {
        {"os_unknown", "-1"},          {"os_linux", "6"},
        {"os_llvm_linux", "65542"},    {"device_emulator", "256"},
        {"device_tablet", "2"},        {"browser_ie_mobile", "10"},
        {"of_challenge_tie", "2"},     {"leaderboard_type_time_mins_secs", "1"},
        {"achievement_challenge_launched", "1011"},
        {"achievement_type_achievement_score", "1"},
        {"asset_unknown", "-1"},       {"asset_sprite", "1"},
        {"asset_timeline", "8"},       {"ds_type_priority", "6"},
        {"fb_login_forcing_safari", "5"},
    };
    Lines create;
    std::string expected;
    for (const Case& c : cases) {
        create = create + Show(std::string(c.name) + "=", Text(c.name) + Lines{"call.i asset_get_index, 1"});
        expected += std::string(c.name) + "=" + c.value + "\n";
    }
    create = create + Show("type=", Text("asset_sprite") + Lines{"call.i asset_get_type, 1"});
    expected += "type=-1\n";
    gamedata::GameRecipe game;
    game.Header("name", gamedata::Quote("Constants"))
        .Object("shower", {{"create", 0, gamedata::AsmLines(create + EndGame())}})
        .Room("only", {{0, 0, "shower"}});
    EXPECT_EQ(Play(game), expected);
}

Lines Call(const std::string& name, const std::vector<int>& args) {
    Lines lines;
    for (auto at = args.rbegin(); at != args.rend(); ++at) lines = lines + Lines{"push.i " + std::to_string(*at), "conv.i.v"};
    return lines + Lines{"call.i " + name + ", " + std::to_string(args.size()), "popz.v"};
}

// Every draw-kind event an object has, each showing the prefix and its number; the GUI end event ends the
// game after the first frame.
std::vector<gamedata::EventSpec> DrawEvents(const std::string& prefix, const Lines& create = {}) {
    std::vector<gamedata::EventSpec> events;
    if (!create.empty()) events.emplace_back("create", 0, gamedata::AsmLines(create));
    for (int number : {76, 72, 0, 73, 77, 74, 64, 75}) {
        Lines lines = gamedata::PrintLines(prefix + std::to_string(number));
        if (number == 75) lines = lines + EndGame();
        events.emplace_back("draw", number, gamedata::AsmLines(lines));
    }
    return events;
}

// Layer scripts that show "b" or "e" and the event number they run for.
gamedata::GameRecipe& AddLayerScripts(gamedata::GameRecipe& game, const Lines& extra = {}) {
    for (const char* which : {"b", "e"}) {
        Lines lines = extra + Show(which, {"push.v self.event_number"}) + Lines{"exit.i"};
        game.Code(std::string("csl_Script_layer_") + which, gamedata::AsmLines(lines));
    }
    return game.Set("scripts", R"([{"name": "layer_b", "code": "csl_Script_layer_b"},
                                   {"name": "layer_e", "code": "csl_Script_layer_e"}])");
}

// A visible layer runs its begin and end scripts around its instances in every draw-kind pass, each pass
// with its own event number; an invisible layer runs neither, and its instances get no draw-kind event.
TEST(RoomGame, EveryDrawKindPassRunsTheVisibleLayersScriptsAroundTheirInstances) {
    Lines create = Call("layer_script_begin", {10, 0}) + Call("layer_script_end", {10, 1}) +
                   Call("layer_script_begin", {11, 0}) + Call("layer_script_end", {11, 1});
    gamedata::GameRecipe game;
    game.Header("name", gamedata::Quote("LayerPasses")).Set("builtin_vars", R"(["event_number"])");
    AddLayerScripts(game)
        .Object("watcher", DrawEvents("w", create))
        .Object("hidden", DrawEvents("h"))
        .Room("only", {{8, 8, "watcher", "", R"("id": 100001)"}, {8, 8, "hidden", "", R"("id": 100002)"}},
              R"("width": 64, "height": 48, "layers": [
                  {"name": "shown", "id": 10, "type": "instances", "depth_code": 0, "instances": [100001]},
                  {"name": "unseen", "id": 11, "type": "instances", "depth_code": 1, "visible": false,
                   "instances": [100002]}])");
    std::string expected;
    for (int number : {76, 72, 0, 73, 77, 74, 64, 75}) {
        const std::string n = std::to_string(number);
        expected += "b" + n + "\nw" + n + "\ne" + n + "\n";
    }
    EXPECT_EQ(Play(game), expected);
}

// With the object layer on, a layer script's self is the global object: what it sets on self, the game
// reads as a global.
TEST(RoomGame, WithTheObjectLayerOnLayerScriptsRunAsTheGlobalObject) {
    Lines create = Call("layer_script_begin", {10, 0});
    Lines gui = Show("marker=", {"push.v global.marker"}) + EndGame();
    gamedata::GameRecipe game;
    game.Header("name", gamedata::Quote("LayerSelf"))
        .Header("flags", "32768")
        .Set("globals", R"(["marker"])")
        .Set("instance_vars", R"(["marker"])")
        .Set("builtin_vars", R"(["event_number"])");
    AddLayerScripts(game, {"push.i 7", "conv.i.v", "pop.v.v self.marker"})
        .Object("watcher", {{"create", 0, gamedata::AsmLines(create)}, {"draw", 64, gamedata::AsmLines(gui)}})
        .Room("only", {{8, 8, "watcher", "", R"("id": 100001)"}},
              R"("layers": [{"name": "shown", "id": 10, "type": "instances", "depth_code": 0}])");
    const std::string shown = Play(game);
    EXPECT_NE(shown.find("marker=7\n"), std::string::npos) << shown;
}

// A layer's shader draws the layer; the GUI layer, drawn after the shader is reset, shows its own colour.
// The background layer would fill the room red; its shader paints green instead.
TEST(RoomGame, ALayersShaderIsSetAroundTheLayerAndResetAfterIt) {
    const char* vertex = cltest::kColourVertexShader;
    const char* fragment = R"(
float4 main(float4 col : COLOR0) : COLOR0 { return float4(0.0, 1.0, 0.0, col.a); }
)";
    Lines create = Call("layer_shader", {20, 0});
    Lines gui = Call("draw_set_colour", {0xFF0000}) + Call("draw_rectangle", {0, 24, 63, 47, 0}) +
                Show("top=", {"push.i 10", "conv.i.v", "push.i 10", "conv.i.v", "call.i draw_getpixel, 2"}) +
                Show("bottom=", {"push.i 40", "conv.i.v", "push.i 10", "conv.i.v", "call.i draw_getpixel, 2"}) +
                EndGame();
    gamedata::GameRecipe game;
    game.Header("name", gamedata::Quote("LayerShader"))
        .Header("width", "64")
        .Header("height", "48")
        .Set("shaders", "[{\"name\": \"green\", \"vertex\": " + gamedata::Quote(vertex) +
                            ", \"fragment\": " + gamedata::Quote(fragment) + "}]")
        .Object("painter", {{"create", 0, gamedata::AsmLines(create)}, {"draw", 64, gamedata::AsmLines(gui)}})
        .Room("only", {{8, 8, "painter", "", R"("id": 100001)"}},
              R"("width": 64, "height": 48, "layers": [
                  {"name": "things", "id": 21, "type": "instances", "depth_code": 0, "instances": [100001]},
                  {"name": "fill", "id": 20, "type": "background", "depth_code": 1, "colour": 4278190335}])");
    EXPECT_EQ(Play(game), "top=65280\nbottom=16711680\n");
}

// A game whose instance shows its 2-frame sprite (red, then blue) eight times its size at image index -0.5 and
// reports the colour it drew, in a room of the given members after its size.
gamedata::GameRecipe ImageIndexGame(const char* name, const Lines& extraCreate, const std::string& room) {
    Lines create = Lines{"push.i 0", "conv.i.v", "pop.v.v self.image_speed", "push.i 8", "conv.i.v",
                         "pop.v.v self.image_xscale", "push.i 8", "conv.i.v", "pop.v.v self.image_yscale"} +
                   extraCreate;
    Lines begin = {"push.d -0.5", "conv.d.v", "pop.v.v self.image_index"};
    Lines gui = Show("seen=", {"push.i 12", "conv.i.v", "push.i 12", "conv.i.v", "call.i draw_getpixel, 2"}) +
                EndGame();
    gamedata::GameRecipe game;
    game.Header("name", gamedata::Quote(name))
        .Header("width", "64")
        .Header("height", "48")
        .Set("builtin_vars", R"(["image_speed", "image_xscale", "image_yscale", "image_index"])")
        .Set("sprites", R"([{"name": "pair", "width": 1, "height": 1, "origin": [0, 0],
                             "frames": [{"rgba": "ff0000ff"}, {"rgba": "0000ffff"}]}])")
        .Object("shown",
                {{"create", 0, gamedata::AsmLines(create)}, {"draw", 72, gamedata::AsmLines(begin)},
                 {"draw", 64, gamedata::AsmLines(gui)}},
                R"("sprite": 0)")
        .Room("only", {{8, 8, "shown"}}, R"("width": 64, "height": 48, "colour": 0)" + room);
    return game;
}

// A layer draws an instance at the frame below its image index: -0.5 is frame -1, the last of two (blue),
// not frame 0 (red).
TEST(RoomGame, ALayerDrawsAnInstanceAtTheFrameBelowItsImageIndex) {
    const gamedata::GameRecipe game = ImageIndexGame(
        "LayerFrame", {}, R"(, "layers": [{"name": "things", "id": 1, "type": "instances", "depth_code": 0}])");
    EXPECT_EQ(Play(game), "seen=16711680\n");
}

// A room without layers or tiles draws its instances alone at the frame their image index is cut to (-0.5
// is frame 0, red), but merged with an automatic particle system at the frame below it (frame -1, the last
// of two, blue), as the layer and tile drawers do.
TEST(RoomGame, ALegacyRoomDrawsAnInstanceAmongParticlesAtTheFrameBelowItsImageIndex) {
    struct Case {
        bool particles;
        const char* shown;
    } cases[] = {{false, "seen=255\n"}, {true, "seen=16711680\n"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.particles ? "with a particle system" : "without");
        const Lines particles = c.particles ? Lines{"call.i part_system_create, 0", "popz.v"} : Lines{};
        EXPECT_EQ(Play(ImageIndexGame("LegacyFrame", particles, "")), c.shown);
    }
}

// An instance whose depth is not a number goes on a layer of the most negative whole depth, drawn over
// everything: the blue one covers the red one at depth -10.
TEST(RoomGame, AnInstanceOfNaNDepthIsDrawnOnTopOfEveryLayer) {
    auto scaled = [](const std::string& depth) {
        return Lines{"push.i 8", "conv.i.v", "pop.v.v self.image_xscale", "push.i 8", "conv.i.v",
                     "pop.v.v self.image_yscale", "push.d " + depth, "conv.d.v", "pop.v.v self.depth"};
    };
    Lines gui = Show("seen=", {"push.i 12", "conv.i.v", "push.i 12", "conv.i.v", "call.i draw_getpixel, 2"}) +
                EndGame();
    gamedata::GameRecipe game;
    game.Header("name", gamedata::Quote("NaNDepth"))
        .Header("width", "64")
        .Header("height", "48")
        .Set("builtin_vars", R"(["image_xscale", "image_yscale", "depth"])")
        .Set("sprites", R"([{"name": "red", "width": 1, "height": 1, "origin": [0, 0], "frames": [{"rgba": "ff0000ff"}]},
                            {"name": "blue", "width": 1, "height": 1, "origin": [0, 0], "frames": [{"rgba": "0000ffff"}]}])")
        .Object("lost", {{"create", 0, gamedata::AsmLines(scaled("nan"))}, {"draw", 64, gamedata::AsmLines(gui)}},
                R"("sprite": 1)")
        .Object("near", {{"create", 0, gamedata::AsmLines(scaled("-10"))}}, R"("sprite": 0)")
        .Room("only", {{8, 8, "lost"}, {8, 8, "near"}},
              R"("width": 64, "height": 48, "colour": 0,
                  "layers": [{"name": "things", "id": 1, "type": "instances", "depth_code": 0}])");
    EXPECT_EQ(Play(game), "seen=16711680\n");
}

// A NaN direction is kept and carries NaN into the motion vector and, by the motion pass, into the position;
// an infinite one is refused. Adding motion along an infinite direction, or gravity along a NaN one, gives
// NaN too.
TEST(RoomGame, ANaNDirectionMovesToNaNAndAnInfiniteOneIsRefused) {
    auto set = [](const std::string& variable, const std::string& value) {
        return Lines{"push.d " + value, "conv.d.v", "pop.v.v self." + variable};
    };
    auto show = [](const std::string& variable) { return Show(variable + "=", {"push.v self." + variable}); };
    Lines create = set("speed", "2") + set("direction", "90") + set("direction", "inf") + show("direction") +
                   show("vspeed") + set("direction", "nan") + show("direction") + show("hspeed") +
                   show("vspeed") + show("speed") + set("hspeed", "0") + set("vspeed", "0") +
                   show("direction") + Lines{"push.d 1", "conv.d.v", "push.d 1e300", "conv.d.v",
                                             "call.i motion_add, 2", "popz.v"} +
                   show("hspeed") + set("hspeed", "0") + set("vspeed", "0") + set("gravity", "1") +
                   set("gravity_direction", "nan");
    Lines endStep = show("hspeed") + show("x") + EndGame();
    gamedata::GameRecipe game;
    game.Header("name", gamedata::Quote("NaNMotion"))
        .Set("builtin_vars", R"(["speed", "direction", "hspeed", "vspeed", "gravity", "gravity_direction", "x"])")
        .Object("mover", {{"create", 0, gamedata::AsmLines(create)}, {"step", 2, gamedata::AsmLines(endStep)}})
        .Room("only", {{32, 32, "mover"}});
    EXPECT_EQ(Play(game),
              "direction=90\nvspeed=-2\ndirection=NaN\nhspeed=NaN\nvspeed=NaN\nspeed=2\ndirection=0\n"
              "hspeed=NaN\nhspeed=NaN\nx=NaN\n");
}

// An instance on a path whose position is NaN is placed at the NaN point of the path, not at its start.
TEST(RoomGame, ANaNPathPositionPlacesTheInstanceNowhere) {
    Lines create = Lines{"push.i 1", "conv.i.v", "push.i 0", "conv.i.v", "push.i 0", "conv.i.v", "push.i 0",
                         "conv.i.v", "call.i path_start, 4", "popz.v", "push.d nan", "conv.d.v",
                         "pop.v.v self.path_position"};
    Lines endStep = Show("x=", {"push.v self.x"}) + EndGame();
    gamedata::GameRecipe game;
    game.Header("name", gamedata::Quote("NaNPath"))
        .Set("builtin_vars", R"(["path_position", "x"])")
        .Set("paths", R"([{"name": "line", "points": [[10, 0, 100], [110, 0, 100]], "closed": false}])")
        .Object("walker", {{"create", 0, gamedata::AsmLines(create)}, {"step", 2, gamedata::AsmLines(endStep)}})
        .Room("only", {{32, 32, "walker"}});
    EXPECT_EQ(Play(game), "x=NaN\n");
}

// The room's slot variables take an int32 or int64 value by its number, as they take a real: the view port
// stores 7, the background x -3 and the flag turns on (the value's bytes read as a real would store 0 each
// time). A text holds no number: assigning one stops the game with the set-failed error before the line
// after it.
TEST(RoomGame, SlotVariablesTakeIntegersByTheirNumberAndRefuseAText) {
    struct Case {
        const char* variable;
        int slot;
        Lines value;
        const char* shown;
    } cases[] = {
        {"view_xport", 1, {"push.i 7", "conv.i.v"}, "7"},
        {"view_hborder", 2, {"push.l -40", "conv.l.v"}, "-40"},
        {"background_x", 2, {"push.l -3", "conv.l.v"}, "-3"},
        {"background_alpha", 4, {"push.i 2", "conv.i.v"}, "2"},
        {"background_visible", 3, {"push.i 1", "conv.i.v"}, "1"},
        {"background_colour", -1, {"push.i 65280", "conv.i.v"}, "65280"},
    };
    Lines create;
    std::string expected;
    std::string names;
    for (const Case& c : cases) {
        const std::string label = std::string(c.variable) + "=";
        if (c.slot < 0) {
            create = create + c.value + Lines{std::string("pop.v.v self.") + c.variable} +
                     Show(label, {std::string("push.v self.") + c.variable});
        } else {
            const std::string slot = "push.i " + std::to_string(c.slot);
            create = create + c.value + Lines{slot, std::string("pop.v.v self.") + c.variable + "[]"} +
                     Show(label, {slot, std::string("push.v self.") + c.variable + "[]"});
        }
        expected += label + c.shown + "\n";
        names += std::string(names.empty() ? "" : ", ") + gamedata::Quote(c.variable);
    }
    create = create + Text("12") + Lines{"push.i 0", "pop.v.v self.view_xview[]"} + Show("after text", {"push.d 0"});
    gamedata::GameRecipe game;
    game.Header("name", gamedata::Quote("SlotIntegers"))
        .Set("builtin_vars", "[" + names + ", \"view_xview\"]")
        .Object("setter", {{"create", 0, gamedata::AsmLines(create + EndGame())}})
        .Room("only", {{0, 0, "setter"}});
    cltest::TempDir dir;
    const std::string path = gamedata::Build(dir, game.Json());
    ASSERT_FALSE(path.empty());
    const cltest::GamePlay run = cltest::PlayGame(dir, path);
    EXPECT_NE(run.status, 0) << run.console;
    EXPECT_EQ(run.shown.substr(0, expected.size()), expected) << run.console;
    EXPECT_NE(run.shown.find("Pop :: Execution Error - Variable set failed view_xview - read only variable?"),
              std::string::npos)
        << run.shown;
    EXPECT_EQ(run.shown.find("after text"), std::string::npos) << run.shown;
}

// room_tile_add_ext takes its alpha as a single-precision number before scaling it to the tile's alpha byte:
// 0.50196078425 is the float nearest 128 / 255 and gives byte 128 (the double gives 127). The tiles are
// added to the second room's template and read back once that room has started.
TEST(RoomGame, ATileAddedToARoomTakesItsAlphaAsAFloat) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"0.50196078425", "0.5020"}, {"0.5", "0.4980"}, {"2", "1.0000"}, {"-1", "0.0000"}};
    auto number = [](const std::string& value) { return Lines{"push.d " + value, "conv.d.v"}; };
    Lines add, show;
    std::string globals, expected;
    for (size_t i = 0; i < cases.size(); ++i) {
        const std::string id = "global.t" + std::to_string(i);
        // room_tile_add_ext(room 1, background 0, left, top, width, height, x, y, depth, xscale, yscale, alpha)
        Lines call = number(cases[i].first);
        for (const char* value : {"1", "1", "0", "0", "0", "4", "4", "0", "0", "0", "1"}) call = call + number(value);
        add = add + call + Lines{"call.i room_tile_add_ext, 12", "pop.v.v " + id};
        show = show + Show("alpha=", number("4") + number("0") +
                                         Lines{"push.v " + id, "call.i tile_get_alpha, 1", "call.i string_format, 3"});
        globals += (i ? ", \"t" : "\"t") + std::to_string(i) + "\"";
        expected += "alpha=" + cases[i].second + "\n";
    }
    gamedata::GameRecipe game;
    game.Header("name", gamedata::Quote("TileAlpha"))
        .Header("room_order", "[0, 1]")
        .Set("globals", "[" + globals + "]")
        .Set("backgrounds", R"([{"name": "four", "width": 4, "height": 4, "image": {"rgba": ")" +
                                Rgba(16, "ff0000ff") + R"("}}])")
        .Object("adder", {{"create", 0, gamedata::AsmLines(add + Lines{"call.i room_goto_next, 0", "popz.v"})}})
        .Object("shower", {{"create", 0, gamedata::AsmLines(show + EndGame())}})
        .Room("first", {{0, 0, "adder"}})
        .Room("second", {{0, 0, "shower"}});
    EXPECT_EQ(Play(game), expected);
}

// A room made by room_duplicate has an instance list and a tile list of its own even when its source, a room of
// the data file, placed nothing: an instance and a tile added to the copy are there when it starts.
TEST(RoomGame, AnInstanceAndATileAddedToADuplicatedRoomAppearWhenItStarts) {
    auto number = [](const std::string& value) { return Lines{"push.d " + value, "conv.d.v"}; };
    // room_instance_add(copy, 8, 9, object 1 "shown"); room_tile_add(copy, background 0, 0, 0, 4, 4, 1, 2, 10)
    Lines create = Show("copy=", number("1") + Lines{"call.i room_duplicate, 1", "pop.v.v global.copy", "push.v global.copy"});
    create = create + number("1") + number("9") + number("8") + Lines{"push.v global.copy", "call.i room_instance_add, 4",
                                                                      "popz.v"};
    for (const char* value : {"10", "2", "1", "4", "4", "0", "0", "0"}) create = create + number(value);
    create = create + Lines{"push.v global.copy", "call.i room_tile_add, 9", "pop.v.v global.tile", "push.v global.copy",
                            "call.i room_goto, 1", "popz.v"};
    Lines shown = Show("shown at x=", {"push.v self.x"}) +
                  Show("tile at x=", {"push.v global.tile", "call.i tile_get_x, 1"});
    gamedata::GameRecipe game;
    game.Header("name", gamedata::Quote("RoomCopy"))
        .Header("room_order", "[0, 1]")
        .Set("globals", R"(["copy", "tile"])")
        .Set("builtin_vars", R"(["x", {"name": "room", "scope": -1}])")
        .Set("backgrounds", R"([{"name": "four", "width": 4, "height": 4, "image": {"rgba": ")" +
                                Rgba(16, "ff0000ff") + R"("}}])")
        .Object("starter", {{"create", 0, gamedata::AsmLines(create)}})
        .Object("shown", {{"create", 0, gamedata::AsmLines(shown)}})
        .Room("first", {{0, 0, "starter"}})
        // The room's creation code runs after the instances' create events, and ends the game either way.
        .Room("empty", {}, R"("creation_code": {"asm": )" + gamedata::AsmLines(Show("started ", {"push.v self.room"}) +
                                                                                 EndGame()) + "}");
    EXPECT_EQ(Play(game), "copy=2\nshown at x=8\ntile at x=1\nstarted 2\n");
}

// room_tile_add and room_tile_add_ext look for the background first: with neither the room nor the background
// there, the error is the background's; a missing room alone gives -1 without a word.
TEST(RoomGame, TileAdditionsTestTheBackgroundBeforeTheRoom) {
    struct Case {
        const char* routine;
        int argc;
        const char* room;
        const char* background;
        const char* expected;
    } cases[] = {
        {"room_tile_add", 9, "99", "99", "error\n-1\n"},
        {"room_tile_add_ext", 12, "99", "99", "error\n-1\n"},
        {"room_tile_add", 9, "99", "0", "-1\n"},
        {"room_tile_add_ext", 12, "99", "0", "-1\n"},
        {"room_tile_add", 9, "0", "99", "error\n-1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.routine) + " room " + c.room + " background " + c.background);
        Lines call;
        for (int i = c.argc - 1; i >= 2; --i) call = call + Lines{"push.d 1", "conv.d.v"};
        call = call + Lines{std::string("push.d ") + c.background, "conv.d.v", std::string("push.d ") + c.room,
                            "conv.d.v", "call.i " + std::string(c.routine) + ", " + std::to_string(c.argc)};
        gamedata::GameRecipe game;
        game.Header("name", gamedata::Quote("TileOrder"))
            .Set("backgrounds", R"([{"name": "four", "width": 4, "height": 4, "image": {"rgba": ")" +
                                    Rgba(16, "ff0000ff") + R"("}}])")
            .Object("adder", {{"create", 0, gamedata::AsmLines(Show("", call) + EndGame())}})
            .Room("only", {{0, 0, "adder"}});
        std::string shown = Play(game);
        // A reported error shows as its framed message; keep only that it was there.
        const size_t framed = shown.find("Background does not exist.");
        if (framed != std::string::npos) shown = "error\n" + shown.substr(shown.rfind('\n', shown.size() - 2) + 1);
        EXPECT_EQ(shown, c.expected);
    }
}

// A legacy tile whose depth changes is drawn at its new depth from the next frame on. Two tiles cover the pixel at
// (1, 1): red (depth 10) in front of green (depth 20). Every other frame the step shows that pixel of the
// application surface, then changes a depth: red moved behind green, then green's whole depth moved behind red.
TEST(RoomGame, ATileWhoseDepthChangesIsDrawnAtItsNewDepth) {
    auto number = [](const std::string& value) { return Lines{"push.d " + value, "conv.d.v"}; };
    struct Case {
        int frame;
        Lines change;  // after the pixel is shown
        const char* shown;
    } cases[] = {
        {2, number("30") + number("10000001") + Lines{"call.i tile_set_depth, 2", "popz.v"}, "255"},
        {4, number("40") + number("20") + Lines{"call.i tile_layer_depth, 2", "popz.v"}, "65280"},
        {6, EndGame(), "255"},
    };
    Lines step = {"push.v global.n", "push.i 1", "add.i.v", "pop.v.v global.n"};
    std::string expected;
    for (const Case& c : cases) {
        const std::string frame = std::to_string(c.frame), next = "after" + frame;
        step = step + Lines{"push.v global.n", "push.i " + frame, "set.i.v eq", "bf " + next} +
               Show("frame " + frame + ": ", number("1") + number("1") +
                                                   Lines{"push.v self.application_surface", "call.i surface_getpixel, 3"}) +
               c.change + Lines{next + ":"};
        expected += "frame " + frame + ": " + c.shown + "\n";
    }
    gamedata::GameRecipe game;
    game.Header("name", gamedata::Quote("TileDepth"))
        .Set("globals", R"(["n"])")
        .Set("builtin_vars", R"([{"name": "application_surface", "scope": -1}])")
        .Set("backgrounds", R"([{"name": "red", "width": 4, "height": 4, "image": {"rgba": ")" + Rgba(16, "ff0000ff") +
                                R"("}}, {"name": "green", "width": 4, "height": 4, "image": {"rgba": ")" +
                                Rgba(16, "00ff00ff") + R"("}}])")
        .Object("watcher", {{"create", 0, gamedata::AsmLines(number("0") + Lines{"pop.v.v global.n"})},
                            {"step", 0, gamedata::AsmLines(step)}})
        .Room("only", {{0, 0, "watcher"}},
              R"("width": 16, "height": 16, "tiles": [
                  {"x": 0, "y": 0, "background": 0, "width": 4, "height": 4, "depth": 10},
                  {"x": 0, "y": 0, "background": 1, "width": 4, "height": 4, "depth": 20}])");
    EXPECT_EQ(Play(game), expected);
}

// A tile set whose empty first tile was cropped from its page (the entry starts 2 pixels into the set's image)
// still draws each tile whole, in every turn: the cells take the set's own pixels, as from an uncropped set.
// The tile set is 4 columns of 2 x 2 tiles; tile 1 has corners a (red), b (green), c (blue), d (yellow).
TEST(RoomGame, ATileSetCroppedOnItsPageDrawsEveryTurnOfATileWhole) {
    const char* const tile[2][2] = {{"ff0000ff", "00ff00ff"}, {"0000ffff", "ffff00ff"}};
    // The page holds columns 2..7 of the 8 x 4 image: tile 1 is in its first two columns.
    std::string page;
    for (int y = 0; y < 4; ++y) {
        for (int x = 2; x < 8; ++x) page += x < 4 && y < 2 ? tile[y][x - 2] : "000000ff";
    }
    const std::map<char, std::string> colour = {{'a', "255"}, {'b', "65280"}, {'c', "16711680"}, {'d', "65535"}};
    // Tile 1 (word 16) plain, mirrored (4), flipped (2), rotated (8) and combined; the corners each shows,
    // top-left, top-right, bottom-left, bottom-right.
    const struct {
        int word;
        const char* corners;
    } cells[] = {{16, "abcd"}, {16 | 4, "badc"}, {16 | 2, "cdab"}, {16 | 8, "cadb"},
                 {16 | 12, "dbca"}, {16 | 10, "acbd"}, {16 | 6, "dcba"}, {16 | 14, "bdac"}};
    Lines gui;
    std::string words, expected;
    for (int k = 0; k < 8; ++k) {
        words += (k ? ", " : "") + std::to_string(cells[k].word);
        for (int corner = 0; corner < 4; ++corner) {
            const int x = 2 * k + corner % 2, y = corner / 2;
            gui = gui + Show("", {"push.i " + std::to_string(y), "conv.i.v", "push.i " + std::to_string(x), "conv.i.v",
                                  "call.i draw_getpixel, 2"});
            expected += colour.at(cells[k].corners[corner]) + "\n";
        }
    }
    gamedata::GameRecipe game;
    game.Header("name", gamedata::Quote("CroppedTileSet"))
        .Header("width", "64")
        .Header("height", "48")
        .Set("textures", R"([{"png": {"width": 6, "height": 4, "rgba": ")" + page + R"("}}])")
        .Set("tpag", R"([{"source": [0, 0, 6, 4], "target": [2, 0, 6, 4], "full": [8, 4], "texture": 0}])")
        .Set("backgrounds", R"([{"name": "set", "width": 8, "height": 4, "image": 0, "tileset": [2, 2, 2, 0, 0, 4]}])")
        .Object("reader", {{"draw", 64, gamedata::AsmLines(gui + EndGame())}})
        .Room("only", {{0, 0, "reader", "", R"("id": 100001)"}},
              R"("width": 64, "height": 48, "colour": 0, "layers": [
                  {"name": "things", "id": 1, "type": "instances", "depth_code": 0, "instances": [100001]},
                  {"name": "map", "id": 2, "type": "tilemap", "depth_code": 1, "tileset": 0, "width": 8,
                   "height": 1, "cells": [)" + words + "]}]");
    EXPECT_EQ(Play(game), expected);
}

// An event, a time-line moment and an instance's or a room's creation code may name a code the code chunk does
// not hold: the game loads, and that code runs nothing while the others run as usual.
TEST(RoomGame, CodeThatTheCodeChunkDoesNotHoldRunsNothing) {
    const std::string recipe = R"({"bytecode_version": 16, "header": {"name": "Absent", "room_order": [0]},
        "builtin_vars": ["timeline_index", "timeline_running"],
        "timelines": [{"name": "tl", "moments": [{"time": 0, "code": 97},
            {"time": 1, "asm": )" + gamedata::AsmLines(gamedata::PrintLines("moment 1") + EndGame()) + R"(}]}],
        "objects": [{"name": "ghost", "events": [{"kind": "create", "code": 99}, {"kind": "step", "code": 98}]},
                    {"name": "shower", "events": [{"kind": "create", "asm": )" +
        gamedata::AsmLines(gamedata::PrintLines("created") + Lines{"push.i 0", "conv.i.v", "pop.v.v self.timeline_index",
                                                                   "push.i 1", "conv.i.v", "pop.v.v self.timeline_running"}) + R"(}]}],
        "rooms": [{"name": "first", "instances": [{"x": 0, "y": 0, "object": "ghost", "creation_code": 96},
                                                  {"x": 0, "y": 0, "object": "shower"}]}]})";
    cltest::TempDir dir;
    const std::string path = gamedata::Build(dir, recipe);
    ASSERT_FALSE(path.empty());
    cltest::GamePlay run = cltest::PlayGame(dir, path);
    EXPECT_EQ(run.status, 0) << run.console;
    EXPECT_EQ(run.shown, "created\nmoment 1\n") << run.console;

    // A room's creation code of that kind: the room is entered, and under -headless the run ends there.
    const std::string roomOnly = gamedata::Build(dir, R"({"bytecode_version": 16, "header": {"name": "AbsentRoom", "room_order": [0]},
        "rooms": [{"name": "first", "creation_code": 95}]})", "room.win");
    ASSERT_FALSE(roomOnly.empty());
    cltest::TempDir second;
    cltest::GamePlay entered = cltest::PlayGame(second, roomOnly);
    EXPECT_EQ(entered.status, 0) << entered.console;
    EXPECT_EQ(entered.shown, "") << entered.console;
}

}  // namespace

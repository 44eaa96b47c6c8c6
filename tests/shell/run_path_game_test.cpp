// Games played through the runner that see the shell's run path: the start and end of a game, the
// main loop's entry, the error path and the view events of the other pass.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "shell/game_data_fixture.h"
#include "support/play_game.h"
#include "support/test_support.h"

namespace {

using gamedata::AsmLines;
using gamedata::PrintAsm;
using gamedata::PrintLines;

// Lines that show what a call gives: the arguments pushed (last argument first), then the call.
std::vector<std::string> ShowCall(const std::string& call, std::vector<std::string> pushes = {}) {
    pushes.insert(pushes.end(), {"call.i " + call, "call.i show_debug_message, 1", "popz.v"});
    return pushes;
}

// Plays a game with the switches given (no -headless unless asked), its output and debug log beside it.
cltest::GamePlay PathPlay(const cltest::TempDir& dir, const std::string& game, const std::string& switches) {
    cltest::GamePlay run;
    run.console = cltest::RunCommand("timeout -s KILL 120 env XDG_DATA_HOME=" + cltest::ShellQuote(dir / "data") + " " +
                                         cltest::ShellQuote(CL_RUNNER) + " " + switches + " -game " +
                                         cltest::ShellQuote(game) + " -output " + cltest::ShellQuote(dir / "output.txt") +
                                         " -debugoutput " + cltest::ShellQuote(dir / "debug.txt") + " 2>&1",
                                     &run.status);
    run.shown = cltest::ReadFile(dir / "output.txt");
    return run;
}

std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

const std::vector<std::string> kGameEnd = {"call.i game_end, 0", "popz.v"};

std::vector<std::string> ShowError(const std::string& text, bool fatal) {
    return {std::string("push.d ") + (fatal ? "1" : "0"), "conv.d.v", "push.s \"" + text + "\"", "conv.s.v",
            "call.i show_error, 2", "popz.v"};
}

// A game of one room holding one instance of `object`.
std::string OneObjectGame(const std::string& object, const std::string& extra = "") {
    return R"({"bytecode_version": 16, "header": {"room_order": [0]}, "objects": [)" + object +
           R"(], "rooms": [{"name": "r", "instances": [{"object": 0}]}])" + (extra.empty() ? "" : ", " + extra) + "}";
}

std::string Event(const std::string& kind, int number, const std::vector<std::string>& lines) {
    return R"({"kind": ")" + kind + R"(", "number": )" + std::to_string(number) + R"(, "asm": )" + AsmLines(lines) + "}";
}

TEST(RunPathGame, TheAllErrorsFatalOptionEndsTheGameAtAnErrorThatWouldLetItGoOn) {
    struct Case {
        const char* what;
        const char* options;
        bool stepRuns;
    };
    const Case cases[] = {
        {"without the option", R"({"flags": []})", true},
        {"with the option", R"({"flags": ["error_dialog_variant"]})", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cltest::TempDir dir;
        std::string object = R"({"name": "a", "events": [)" + Event("create", 0, ShowError("not fatal", false)) + ", " +
                             Event("step", 0, Join({PrintLines("step ran"), kGameEnd})) + "]}";
        std::string game = gamedata::Build(dir, OneObjectGame(object, R"("options": )" + std::string(c.options)));
        ASSERT_FALSE(game.empty());
        cltest::GamePlay run = cltest::PlayGame(dir, game);
        EXPECT_NE(run.shown.find("ERROR!!! :: "), std::string::npos) << run.shown << run.console;
        EXPECT_EQ(run.shown.find("step ran") != std::string::npos, c.stepRuns) << run.shown << run.console;
    }
}

TEST(RunPathGame, AnErrorLeavesNoKeyHeld) {
    cltest::TempDir dir;
    const std::vector<std::string> checkA = ShowCall("keyboard_check, 1", {"push.d 65", "conv.d.v"});
    std::string object = R"({"name": "a", "events": [)" +
                         Event("step", 0, Join({checkA, ShowError("not fatal", false), checkA, kGameEnd})) + "]}";
    std::string game = gamedata::Build(dir, OneObjectGame(object));
    ASSERT_FALSE(game.empty());
    // One recorded step with the A key (65) held.
    std::string record(3034, '\0');
    record[2060 + 65] = 1;
    cltest::WriteFile(dir / "input.rec", record);
    cltest::GamePlay run = PathPlay(dir, game, "-headless -noaudio -playback " + cltest::ShellQuote(dir / "input.rec"));
    EXPECT_EQ(run.status, 0) << run.console;
    ASSERT_EQ(run.shown.find("1\n"), 0u) << run.shown;
    EXPECT_EQ(run.shown.substr(run.shown.rfind("\n", run.shown.size() - 2) + 1), "0\n") << run.shown;
}

TEST(RunPathGame, AFatalErrorDuringARoomChangeRunsNoFurtherFrame) {
    cltest::TempDir dir;
    // The second room's persistent instance fails fatally in its create event; its animation-end event
    // would fire (past the room gate) at the start of every later step.
    std::string recipe = R"({"bytecode_version": 16, "header": {"room_order": [0, 1]},
        "sprites": [{"name": "dot", "width": 1, "height": 1, "frames": [{"rgba": "ffffffff"}]}],
        "objects": [{"name": "leaver", "events": [)" +
                         Event("step", 0, {"push.d 1", "conv.d.v", "call.i room_goto, 1", "popz.v"}) + R"(]},
                    {"name": "failing", "sprite": 0, "persistent": true, "events": [)" +
                         Event("create", 0, ShowError("fatal", true)) + ", " +
                         Event("other", 7, PrintLines("a frame ran after the error")) + R"(]}],
        "rooms": [{"name": "first", "instances": [{"object": "leaver"}]},
                  {"name": "second", "instances": [{"object": "failing"}]}]})";
    std::string game = gamedata::Build(dir, recipe);
    ASSERT_FALSE(game.empty());
    cltest::GamePlay run = cltest::PlayGame(dir, game);
    EXPECT_NE(run.shown.find("ERROR!!! :: "), std::string::npos) << run.shown << run.console;
    EXPECT_EQ(run.shown.find("a frame ran after the error"), std::string::npos) << run.shown;
}

// A game ended while a room is made still runs that room's one frame, whose step stops at once: a persistent
// instance of a one-frame sprite shows its animation end there, and no game-start, room-start or begin-step
// event runs while the end is pending. The room end and the game end follow. A fatal error instead ends the run
// before any frame. Only the keeper's lines are compared (an error's report comes between them).
TEST(RunPathGame, AGameEndedWhileARoomIsMadeRunsItsOneFrameAndAFatalErrorNone) {
    const auto keeperEvent = [](const std::string& kind, const std::string& number, const std::string& text) {
        return R"({"kind": ")" + kind + R"(", "number": ")" + number + R"(", "asm": )" + gamedata::PrintAsm(text) + "}";
    };
    const std::string keeper =
        R"({"name": "keeper", "sprite": 0, "persistent": true, "events": [)" +
        Event("create", 0, PrintLines("keeper create")) + ", " + keeperEvent("other", "game_start", "keeper game start") +
        ", " + keeperEvent("other", "room_start", "keeper room start") + ", " +
        keeperEvent("step", "begin", "keeper begin step") + ", " +
        keeperEvent("other", "animation_end", "keeper animation end") + ", " +
        keeperEvent("other", "room_end", "keeper room end") + ", " + keeperEvent("other", "game_end", "keeper game end") +
        "]}";
    struct Case {
        const char* what;
        const char* roomOrder;
        std::vector<std::string> ending;
        const char* keeperLines;
    };
    const Case cases[] = {
        {"game_end in the first room", "[0]", kGameEnd,
         "keeper create\nkeeper animation end\nkeeper room end\nkeeper game end\n"},
        {"game_end in a room entered later", "[1, 0]", kGameEnd,
         "keeper create\nkeeper animation end\nkeeper room end\nkeeper game end\n"},
        {"a fatal error in the first room", "[0]", ShowError("fatal", true),
         "keeper create\nkeeper room end\nkeeper game end\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cltest::TempDir dir;
        const std::string recipe = std::string(R"({"bytecode_version": 16, "header": {"room_order": )") + c.roomOrder +
                                   R"(}, "sprites": [{"name": "dot", "width": 1, "height": 1, "frames": [{"rgba": "ffffffff"}]}],
            "objects": [)" + keeper + R"(, {"name": "ender", "events": [)" + Event("create", 0, c.ending) +
                                   R"(]}, {"name": "leaver", "events": [)" +
                                   Event("step", 0, {"push.d 0", "conv.d.v", "call.i room_goto, 1", "popz.v"}) + R"(]}],
            "rooms": [{"name": "made", "instances": [{"object": "keeper"}, {"object": "ender"}]},
                      {"name": "before", "instances": [{"object": "leaver"}]}]})";
        const std::string game = gamedata::Build(dir, recipe);
        ASSERT_FALSE(game.empty());
        const cltest::GamePlay run = cltest::PlayGame(dir, game);
        std::string keeperLines;
        for (size_t at = 0; at < run.shown.size();) {
            size_t end = run.shown.find('\n', at);
            end = end == std::string::npos ? run.shown.size() : end + 1;
            if (run.shown.compare(at, 7, "keeper ") == 0) keeperLines += run.shown.substr(at, end - at);
            at = end;
        }
        EXPECT_EQ(keeperLines, c.keeperLines) << run.shown << run.console;
    }
}

// An animation that wraps runs the animation-end event of the instance's object, or the one it inherits, at the
// wrap either way; an object with none anywhere in its chain runs nothing, and an instance changed into an
// object that has one runs it from then on. Each event shows its instance's object and the step it came in.
TEST(RunPathGame, AnimationEndRunsTheEventTheInstancesObjectHasOrInherits) {
    cltest::TempDir dir;
    const std::vector<std::string> showEnd = {
        "push.v self.object_index", "call.i object_get_name, 1", "push.s \" \"", "conv.s.v", "add.v.v",
        "push.v global.steps", "call.i string, 1", "add.v.v", "call.i show_debug_message, 1", "popz.v"};
    const std::string animationEnd = Event("other", 7, showEnd);
    // The clock counts steps and ends the game at the sixth; the changer becomes an "own" at its first step.
    const std::string clock =
        Event("create", 0, {"push.i 0", "conv.i.v", "pop.v.v global.steps"}) + ", " +
        Event("step", 0, {"push.v global.steps", "push.i 1", "add.i.v", "pop.v.v global.steps", "push.v global.steps",
                          "push.i 6", "set.i.v lt", "bt going", "call.i game_end, 0", "popz.v", "going:"});
    const std::string recipe = R"({"bytecode_version": 16, "header": {"room_order": [0]},
        "globals": ["steps"], "builtin_vars": ["object_index", "image_speed"],
        "sprites": [{"name": "two", "width": 1, "height": 1, "frames": [{"rgba": "ffffffff"}, {"rgba": "ff0000ff"}]}],
        "objects": [{"name": "clock", "events": [)" + clock + R"(]},
                    {"name": "base", "events": [)" + animationEnd + R"(]},
                    {"name": "child", "sprite": 0, "parent": "base"},
                    {"name": "own", "sprite": 0, "events": [)" + animationEnd + R"(]},
                    {"name": "plain", "sprite": 0},
                    {"name": "backward", "sprite": 0, "events": [)" +
                               Event("create", 0, {"push.d -1", "pop.v.d self.image_speed"}) + ", " + animationEnd + R"(]},
                    {"name": "changer", "sprite": 0, "events": [)" +
                               Event("step", 0, {"push.i 0", "conv.i.v", "push.i 3", "conv.i.v", "call.i instance_change, 2",
                                                 "popz.v"}) + R"(]}],
        "rooms": [{"name": "r", "instances": [{"object": "clock"}, {"object": "child"}, {"object": "own"},
                                              {"object": "plain"}, {"object": "backward"}, {"object": "changer"}]}]})";
    const std::string game = gamedata::Build(dir, recipe);
    ASSERT_FALSE(game.empty());
    const cltest::GamePlay run = cltest::PlayGame(dir, game);
    EXPECT_EQ(run.status, 0) << run.console;
    // Animation runs before the step events, so each line shows the steps counted before its step: the two-frame
    // animations wrap every second step, the backward one first at the first step.
    EXPECT_EQ(run.shown,
              "backward 0\nchild 1\nown 1\nown 1\nbackward 2\nchild 3\nown 3\nown 3\nbackward 4\nchild 5\nown 5\nown 5\n")
        << run.console;
}

TEST(RunPathGame, ProgramDirectoryIsTheRunnersOwnFolder) {
    cltest::TempDir dir;
    std::string object = R"({"name": "a", "events": [)" +
                         Event("create", 0, Join({{"push.v self.program_directory", "call.i show_debug_message, 1", "popz.v"},
                                                  kGameEnd})) +
                         "]}";
    std::string game = gamedata::Build(dir, OneObjectGame(object, R"("builtin_vars": ["program_directory"])"));
    ASSERT_FALSE(game.empty());
    cltest::GamePlay run = cltest::PlayGame(dir, game);
    EXPECT_EQ(run.status, 0) << run.console;
    const std::string folder = std::filesystem::canonical(CL_RUNNER).parent_path().string();
    EXPECT_EQ(run.shown, folder + "\n") << run.console;
}

TEST(RunPathGame, EachGameStartsWithTheOptionsCursorAndDefaultDrawingStates) {
    // Shows the cursor and the alpha test; at the first start it changes both and restarts the game.
    const std::vector<std::string> create = Join({
        ShowCall("window_get_cursor, 0"),
        ShowCall("draw_get_alpha_test, 0"),
        {"push.s \"restarted\"", "conv.s.v", "call.i variable_global_exists, 1", "conv.v.b", "bf first"},
        kGameEnd,
        {"exit.i", "first:", "push.d 1", "pop.v.d global.restarted"},
        {"push.d -3", "conv.d.v", "call.i window_set_cursor, 1", "popz.v"},
        {"push.d 1", "conv.d.v", "call.i draw_set_alpha_test, 1", "popz.v"},
        {"call.i game_restart, 0", "popz.v", "exit.i"},
    });
    struct Case {
        const char* what;
        const char* options;
        const char* shown;  // cursor and alpha test at the first start, then at the second
    };
    const Case cases[] = {
        {"cursor shown", R"({"flags": ["show_cursor"]})", "0\n0\n0\n0\n"},
        {"cursor hidden", R"({"flags": []})", "-1\n0\n-1\n0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cltest::TempDir dir;
        std::string object = R"({"name": "a", "events": [)" + Event("create", 0, create) + "]}";
        std::string game = gamedata::Build(
            dir, OneObjectGame(object, R"("globals": ["restarted"], "options": )" + std::string(c.options)));
        ASSERT_FALSE(game.empty());
        cltest::GamePlay run = cltest::PlayGame(dir, game);
        EXPECT_EQ(run.status, 0) << run.console;
        EXPECT_EQ(run.shown, c.shown) << run.console;
    }
}

TEST(RunPathGame, WithTheObjectLayerTheRoomsCreationCodeRunsOnTheGlobalObject) {
    cltest::TempDir dir;
    // What the room's code sets on self is a global afterwards; on a temporary instance it would be lost.
    std::string recipe = R"({"bytecode_version": 16, "header": {"room_order": [0], "flags": 32768},
        "globals": ["marker"], "instance_vars": ["marker"],
        "objects": [{"name": "reader", "events": [)" +
                         Event("other", 4, {"push.v global.marker", "call.i show_debug_message, 1", "popz.v",
                                            "call.i game_end, 0", "popz.v"}) + R"(]}],
        "rooms": [{"name": "r", "instances": [{"object": "reader"}],
                   "creation_code": {"asm": ["push.d 7", "pop.v.d self.marker", "exit.i"]}}]})";
    std::string game = gamedata::Build(dir, recipe);
    ASSERT_FALSE(game.empty());
    // Without -headless: under it the run ends right after the room's creation code.
    cltest::GamePlay run = PathPlay(dir, game, "-noaudio");
    EXPECT_EQ(run.shown, "7\n") << run.console << cltest::ReadFile(dir / "debug.txt");
}

TEST(RunPathGame, TheMainLoopIsEnteredWithItsBannerAfterTheGameStarted) {
    cltest::TempDir dir;
    std::string game = gamedata::Build(dir, OneObjectGame(R"({"name": "a", "events": [)" + Event("step", 0, kGameEnd) + "]}"));
    ASSERT_FALSE(game.empty());
    cltest::GamePlay run = PathPlay(dir, game, "-headless -noaudio");
    EXPECT_EQ(run.status, 0) << run.console;
    const std::string text = cltest::ReadFile(dir / "debug.txt");
    size_t at = 0;
    for (const char* step : {"StartGame() - DONE\n", "Total memory used = ", "**********************************.\n"
                                                                              "Entering main loop.\n"
                                                                              "**********************************.\n"}) {
        size_t found = text.find(step, at);
        EXPECT_NE(found, std::string::npos) << "missing or out of order: " << step << "\n" << text;
        if (found != std::string::npos) at = found;
    }
}

TEST(RunPathGame, OutsideAndBoundaryViewEventsFireForVisibleViewsOutsideBeforeBoundary) {
    cltest::TempDir dir;
    auto shows = [](const std::string& name, std::initializer_list<int> numbers) {
        std::string events;
        for (int n : numbers) {
            const std::string what = (n < 50 ? "outside view " + std::to_string(n - 40) : "boundary view " + std::to_string(n - 50));
            events += (events.empty() ? "" : ", ") + Event("other", n, PrintLines(what + " " + name));
        }
        return R"({"name": ")" + name + R"(", "events": [)" + events + "]";
    };
    // View 0 covers 0..100 x 0..100, view 1 200..300 x 0..100; view 2 is not visible. "inside" stands in
    // view 0; "edge" has a 10 x 10 box reaching past its right edge; "far" stands between the views.
    std::string recipe = R"({"bytecode_version": 16, "header": {"room_order": [0]},
        "sprites": [{"name": "box", "width": 10, "height": 10, "frames": [{"rgba": ")" + std::string(400 * 2, 'f') + R"("}]}],
        "objects": [)" + shows("inside", {40, 50}) + "}, " + shows("edge", {40, 50}) + R"(, "sprite": 0}, )" +
                         shows("far", {40, 41, 42, 50}) + R"(},
                    {"name": "ender", "events": [)" + Event("step", 2, kGameEnd) + R"(]}],
        "rooms": [{"name": "r", "views_enabled": true,
                   "views": [{"visible": true, "x": 0, "y": 0, "width": 100, "height": 100},
                             {"visible": true, "x": 200, "y": 0, "width": 100, "height": 100},
                             {"visible": false, "x": 0, "y": 0, "width": 10, "height": 10}],
                   "instances": [{"x": 50, "y": 50, "object": "inside"}, {"x": 95, "y": 50, "object": "edge"},
                                 {"x": 150, "y": 50, "object": "far"}, {"x": 0, "y": 0, "object": "ender"}]}]})";
    std::string game = gamedata::Build(dir, recipe);
    ASSERT_FALSE(game.empty());
    cltest::GamePlay run = cltest::PlayGame(dir, game);
    EXPECT_EQ(run.status, 0) << run.console;
    EXPECT_EQ(run.shown, "outside view 0 far\noutside view 1 far\nboundary view 0 edge\nboundary view 0 far\n")
        << run.console;
}

// The events of the room being left see it as it was: its layers are released only after the room-end
// and game-end events, so an instance still stands on its layer in them.
TEST(RunPathGame, TheRoomEndAndGameEndEventsStillSeeTheInstanceOnItsLayer) {
    cltest::TempDir dir;
    auto onLayer = [](const std::string& what) {
        return Join({PrintLines(what), ShowCall("layer_has_instance, 2", {"push.v self.id", "push.i 1", "conv.i.v"})});
    };
    std::string object = R"({"name": "a", "events": [)" + Event("other", 4, onLayer("room start")) + ", " +
                         Event("other", 5, onLayer("room end")) + ", " + Event("other", 3, onLayer("game end")) + ", " +
                         Event("step", 0, kGameEnd) + "]}";
    std::string game = gamedata::Build(dir, R"({"bytecode_version": 16, "header": {"room_order": [0]},
        "builtin_vars": ["id"], "objects": [)" + object + R"(],
        "rooms": [{"name": "r", "instances": [{"object": 0, "id": 100005}],
                   "layers": [{"name": "Instances", "id": 1, "type": "instances", "depth_code": 0}]}]})");
    ASSERT_FALSE(game.empty());
    cltest::GamePlay run = cltest::PlayGame(dir, game);
    EXPECT_EQ(run.status, 0) << run.console;
    EXPECT_EQ(run.shown, "room start\n1\nroom end\n1\ngame end\n1\n") << run.console;
}

// The debug overlay draws at the end of each frame with a world matrix of its own and puts the game's back,
// so a transform the game set once still holds in later frames.
TEST(RunPathGame, TheDebugOverlayLeavesTheGamesWorldMatrixAsItWas) {
    auto call = [](const std::string& name, std::initializer_list<int> arguments) {
        std::vector<std::string> lines;
        for (auto at = std::rbegin(arguments); at != std::rend(arguments); ++at) {
            lines.insert(lines.end(), {"push.d " + std::to_string(*at), "conv.d.v"});
        }
        lines.push_back("call.i " + name + ", " + std::to_string(arguments.size()));
        return lines;
    };
    for (int overlay : {0, 1}) {
        SCOPED_TRACE(overlay ? "overlay shown" : "overlay hidden");
        cltest::TempDir dir;
        const std::vector<std::string> create =
            Join({call("matrix_build", {5, 0, 0, 0, 0, 0, 1, 1, 1}), {"push.d 2", "conv.d.v", "call.i matrix_set, 2", "popz.v"},
                  call("show_debug_overlay", {overlay}), {"popz.v", "push.i 0", "pop.v.i self.n"}});
        // The fourth step shows the world matrix; three frames have ended by then.
        const std::vector<std::string> step =
            Join({{"push.v self.n", "push.i 1", "add.i.v", "pop.v.v self.n", "push.v self.n", "push.i 4", "set.i.v eq",
                   "bf out"},
                  call("matrix_get", {2}), {"call.i show_debug_message, 1", "popz.v"}, kGameEnd, {"out:"}});
        std::string object = R"({"name": "a", "events": [)" + Event("create", 0, create) + ", " + Event("step", 0, step) +
                             ", " + Event("draw", 0, {"exit.i"}) + "]}";
        std::string game = gamedata::Build(dir, OneObjectGame(object, R"("instance_vars": ["n"])"));
        ASSERT_FALSE(game.empty());
        cltest::GamePlay run = cltest::PlayGame(dir, game);
        EXPECT_EQ(run.status, 0) << run.console;
        EXPECT_EQ(run.shown, "{ { 1,0,0,0,0,1,0,0,0,0,1,0,5,0,0,1 },  }\n") << run.console;
    }
}

}  // namespace

// The runner in a window system, played through the real runner: a game that freezes while its window is not
// the active one steps exactly when window_has_focus() answers 1, and the error dialog fits a 1024-pixel screen
// and goes with the runner however the runner ends. The window cases run on a virtual display of their own.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "shell/game_data_fixture.h"
#include "support/play_game.h"
#include "support/test_support.h"
#include "support/virtual_display.h"

namespace {

// A game whose step event shows window_has_focus() and ends the game; the freeze option is on.
std::string BuildFreezeGame(const cltest::TempDir& dir) {
    return gamedata::Build(dir, R"({"bytecode_version": 16,
        "header": {"room_order": [0], "display_name": "FreezeGame"},
        "functions": ["show_debug_message", "window_has_focus", "game_end"],
        "objects": [{"name": "o", "events": [{"kind": "step", "number": 0, "asm": [
            "call.i window_has_focus, 0", "call.i show_debug_message, 1", "popz.v",
            "call.i game_end, 0", "popz.v"]}]}],
        "rooms": [{"name": "r", "instances": [{"object": "o"}]}],
        "options": {"flags": ["freeze_inactive"]}})");
}

// Where nobody can bring another window forward (no window at all on the screen), the game's window is the
// active one: it steps, and the game reads that it has the focus.
TEST(WindowSystemGame, AFreezingGameWithoutAVisibleWindowStepsAndReadsThatItHasTheFocus) {
    cltest::TempDir dir;
    const std::string game = BuildFreezeGame(dir);
    ASSERT_FALSE(game.empty());
    cltest::GamePlay run = cltest::PlayGame(dir, game);
    EXPECT_EQ(run.status, 0) << run.console;
    EXPECT_EQ(run.shown, "1\n") << run.console;
}

// On a screen, a step runs only while the window has the focus, so every step reads 1; the window is given
// the focus until the game has ended.
TEST(WindowSystemGame, OnAScreenAFreezingGameStepsOnlyWhileItsWindowHasTheFocus) {
    for (const char* program : {"Xvfb", "xdotool"})
        if (!cltest::OnPath(program)) GTEST_SKIP() << program << " is not installed";
    cltest::VirtualDisplay screen("1024x768x24");
    ASSERT_FALSE(screen.Name().empty()) << "Xvfb did not start";
    cltest::TempDir dir;
    const std::string game = BuildFreezeGame(dir);
    ASSERT_FALSE(game.empty());
    const std::string shown = dir / "output.txt", log = dir / "debug.txt";
    const std::string command =
        "export DISPLAY=" + screen.Name() + "; " + cltest::ShellQuote(CL_RUNNER) + " -noaudio -game " +
        cltest::ShellQuote(game) + " -output " + cltest::ShellQuote(shown) + " -debugoutput " + cltest::ShellQuote(log) +
        // (the window is looked for only while the runner runs: a game that had the focus at once may have
        // ended, its window gone, before the first look)
        " >/dev/null 2>&1 & pid=$!; window=''; for i in $(seq 600); do "
        "window=$(xdotool search --name FreezeGame | head -n 1); [ -n \"$window\" ] && break; "
        "kill -0 $pid 2>/dev/null || break; sleep 0.1; done; "
        "for i in $(seq 300); do kill -0 $pid 2>/dev/null || break; xdotool windowfocus $window 2>/dev/null; "
        "sleep 0.2; done; kill -KILL $pid 2>/dev/null; wait $pid; echo \"status:$?\"";
    const std::string report = cltest::RunCommand(command);
    const std::string output = cltest::ReadFile(shown);
    EXPECT_NE(report.find("status:0"), std::string::npos) << report << output;
    EXPECT_EQ(output, "1\n") << report;
}

// The error dialog is shown by a process of its own; it fits the screen and ends with the runner, whether the
// runner is ended outright or asked to stop (then the run also ends in order, with 128 + the signal).
TEST(WindowSystemGame, TheErrorDialogFitsTheScreenAndEndsWithTheRunner) {
    for (const char* program : {"Xvfb", "xdotool", "xwininfo"})
        if (!cltest::OnPath(program)) GTEST_SKIP() << program << " is not installed";
    cltest::VirtualDisplay screen("1024x768x24");
    ASSERT_FALSE(screen.Name().empty()) << "Xvfb did not start";
    cltest::TempDir dir;
    // A long error of the kind a game may go on after (the dialog offers Ignore).
    std::string message;
    for (int i = 0; i < 12; ++i) message += "a rather long line of the error report that will not fit ";
    const std::string game = gamedata::Build(dir, R"({"bytecode_version": 16, "header": {"room_order": [0]},
        "functions": ["show_debug_message", "show_error"],
        "objects": [{"name": "o", "events": [{"kind": "other", "number": 3, "asm": [
            "push.s \"game end\"", "conv.s.v", "call.i show_debug_message, 1", "popz.v"]}]}],
        "rooms": [{"name": "r", "instances": [{"object": "o"}],
                   "creation_code": {"asm": ["push.i 0", "conv.i.v", "push.s \")" + message + R"(\"", "conv.s.v",
                                             "call.i show_error, 2", "popz.v"]}}]})");
    ASSERT_FALSE(game.empty());
    const struct {
        const char* signal;
        int status;  // -1: ended by the signal itself
    } cases[] = {{"KILL", -1}, {"TERM", 143}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.signal);
        const std::string shown = dir / "output.txt";
        std::remove(shown.c_str());
        const std::string command =
            "exec 2>/dev/null; export DISPLAY=" + screen.Name() + "; " + cltest::ShellQuote(CL_RUNNER) +
            " -noaudio -game " + cltest::ShellQuote(game) + " -output " + cltest::ShellQuote(shown) +
            " >/dev/null 2>&1 & pid=$!; box=$(timeout 60 xdotool search --sync --name 'Code Error' | head -n 1); "
            "echo \"box:$box\"; [ -n \"$box\" ] && xwininfo -id $box | sed -n 's/^ *Width: */width:/p'; "
            "kill -" + std::string(c.signal) + " $pid; for i in $(seq 300); do kill -0 $pid 2>/dev/null || break; "
            "sleep 0.1; done; kill -KILL $pid 2>/dev/null; wait $pid; echo \"status:$?\"; "
            "for i in $(seq 100); do [ -z \"$(xdotool search --name 'Code Error' 2>/dev/null)\" ] && break; sleep 0.1; done; "
            "echo \"left:$(xdotool search --name 'Code Error' 2>/dev/null | wc -l)\"";
        const std::string report = cltest::RunCommand(command);
        ASSERT_EQ(report.find("box:\n"), std::string::npos) << "the dialog showed: " << report;
        const size_t width = report.find("width:");
        ASSERT_NE(width, std::string::npos) << report;
        EXPECT_LE(std::stoi(report.substr(width + 6)), 1024) << report;
        EXPECT_NE(report.find("left:0"), std::string::npos) << "the dialog went with the runner: " << report;
        if (c.status >= 0) {
            EXPECT_NE(report.find("status:" + std::to_string(c.status)), std::string::npos) << report;
            EXPECT_NE(cltest::ReadFile(shown).find("ERROR!!!"), std::string::npos) << "the report, then the end in order";
            EXPECT_NE(cltest::ReadFile(shown).find("game end\n"), std::string::npos) << cltest::ReadFile(shown);
        }
    }
}

// A stop signal while a box waits for its answer closes it, and the runner ends with 128 + the signal whatever
// the box was about: a script error's dialog (that error alone would end it with 255), a load error's (1), the
// box of a game that cannot start (1), or a message the game shows (the game then ends in order).
TEST(WindowSystemGame, AStopSignalClosesAnyBoxAndTheExitCodeIs128PlusTheSignal) {
    for (const char* program : {"Xvfb", "xdotool"})
        if (!cltest::OnPath(program)) GTEST_SKIP() << program << " is not installed";
    cltest::VirtualDisplay screen("1024x768x24");
    ASSERT_FALSE(screen.Name().empty()) << "Xvfb did not start";
    cltest::TempDir dir;
    struct Case {
        const char* name;
        const char* recipe;
        const char* box;  // the box's window name (a pattern); the run waits until `count` windows match
        int count;
        const char* signal;
        int status;
    };
    const Case cases[] = {
        {"script error", R"({"bytecode_version": 16, "header": {"room_order": [0]},
            "rooms": [{"name": "r", "creation_code": {"asm": ["push.v self.never_set", "popz.v"]}}]})",
         "^Code Error$", 1, "TERM", 143},
        {"load error", R"({"header": {"room_order": [0]}, "damage": [{"op": "set_form_length", "value": 12}]})",
         "^Code Error$", 1, "INT", 130},
        // No window opens for a game that cannot start: the box is the one window with a name.
        {"cannot start", R"({"header": {"room_order": [0]}, "chunks": [{"tag": "ABCD", "hex": "00000000"}]})", ".", 1,
         "TERM", 143},
        // The message box is named as the game's window is.
        {"message", R"({"bytecode_version": 16, "header": {"room_order": [0], "name": "Boxed"},
            "functions": ["show_message"],
            "rooms": [{"name": "r", "creation_code": {"asm": ["push.s \"hello\"", "conv.s.v",
                                                            "call.i show_message, 1", "popz.v"]}}]})",
         "^Boxed$", 2, "TERM", 143},
    };
    std::vector<std::pair<std::string, std::string>> recipes;
    for (const Case& c : cases) recipes.emplace_back(std::string(c.name) + ".win", c.recipe);
    const std::vector<std::string> games = gamedata::BuildAll(dir, recipes);
    for (size_t i = 0; i < games.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(games[i].empty());
        const std::string box = cltest::ShellQuote(c.box);
        const std::string said = dir / (std::string(c.name) + ".stderr");  // the runner's own words, for a failure
        // A background job starts with SIGINT ignored unless told not to.
        const std::string command =
            "exec 2>/dev/null; export DISPLAY=" + screen.Name() + "; env --default-signal=INT " +
            cltest::ShellQuote(CL_RUNNER) + " -noaudio -game " + cltest::ShellQuote(games[i]) + " >/dev/null 2>" +
            cltest::ShellQuote(said) + " & pid=$!; shown=0; for i in $(seq 600); do "
            "shown=$(xdotool search --onlyvisible --name " + box + " 2>/dev/null | wc -l); "
            "[ $shown -ge " + std::to_string(c.count) + " ] && break; sleep 0.1; done; echo \"shown:$shown\"; "
            "kill -" + c.signal + " $pid; for i in $(seq 300); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done; "
            "kill -KILL $pid 2>/dev/null; wait $pid; echo \"status:$?\"; "
            "echo \"left:$(xdotool search --onlyvisible --name " + box + " 2>/dev/null | wc -l)\"";
        // The runner's words are read once it has ended. A box that never showed is tried once more, with the
        // first run's words kept in the log: on a loaded machine the box's helper can fail to start.
        std::string report;
        for (int attempt = 0; attempt < 2; ++attempt) {
            report = cltest::RunCommand(command);
            report += cltest::ReadFile(said);
            if (report.find("shown:" + std::to_string(c.count)) != std::string::npos) break;
            std::cerr << c.name << ": the box did not show on attempt " << attempt + 1 << ":\n" << report << "\n";
        }
        ASSERT_NE(report.find("shown:" + std::to_string(c.count)), std::string::npos) << "the box showed: " << report;
        EXPECT_NE(report.find("status:" + std::to_string(c.status) + "\n"), std::string::npos) << report;
        EXPECT_NE(report.find("left:0"), std::string::npos) << "the box closed: " << report;
    }
}

// A stop signal while a modal dialog waits for its answer: the dialog closes unanswered and the run ends in
// order, with 128 + the signal.
TEST(WindowSystemGame, AStopSignalClosesAModalDialogAndEndsTheRunInOrder) {
    for (const char* program : {"Xvfb", "zenity"})
        if (!cltest::OnPath(program)) GTEST_SKIP() << program << " is not installed";
    cltest::VirtualDisplay screen("1024x768x24");
    ASSERT_FALSE(screen.Name().empty()) << "Xvfb did not start";
    cltest::TempDir dir;
    const std::string game = gamedata::Build(dir, R"({"bytecode_version": 16, "header": {"room_order": [0]},
        "functions": ["show_debug_message", "get_string"],
        "objects": [{"name": "o", "events": [{"kind": "other", "number": 3, "asm": [
            "push.s \"game end\"", "conv.s.v", "call.i show_debug_message, 1", "popz.v"]}]}],
        "rooms": [{"name": "r", "instances": [{"object": "o"}],
                   "creation_code": {"asm": ["push.s \"typed\"", "conv.s.v", "push.s \"Your name?\"", "conv.s.v",
                                             "call.i get_string, 2", "call.i show_debug_message, 1", "popz.v"]}}]})");
    ASSERT_FALSE(game.empty());
    const std::string shown = dir / "output.txt";
    const std::string command =
        "exec 2>/dev/null; export DISPLAY=" + screen.Name() + "; " + cltest::ShellQuote(CL_RUNNER) +
        " -noaudio -game " + cltest::ShellQuote(game) + " -output " + cltest::ShellQuote(shown) +
        " >/dev/null & pid=$!; for i in $(seq 600); do dialog=$(pgrep -P $pid zenity) && break; sleep 0.1; done; "
        "echo \"dialog:$dialog\"; kill -TERM $pid; for i in $(seq 300); do kill -0 $pid || break; sleep 0.1; done; "
        "kill -KILL $pid; wait $pid; echo \"status:$?\"; kill -0 $dialog && echo left";
    const std::string report = cltest::RunCommand(command);
    ASSERT_EQ(report.find("dialog:\n"), std::string::npos) << "the dialog showed: " << report;
    EXPECT_NE(report.find("status:143"), std::string::npos) << report << cltest::ReadFile(shown);
    EXPECT_EQ(report.find("left"), std::string::npos) << "the dialog closed: " << report;
    EXPECT_EQ(cltest::ReadFile(shown), "\ngame end\n") << "no answer, then the end events";
}

// The X server ends under a windowed game: the runner says which display it lost, writes the text file the game
// still holds open and ends with exit code 1, rather than the X library ending it with the file lost.
TEST(WindowSystemGame, ADisplayThatGoesAwayEndsTheGameWithItsOpenFilesWritten) {
    if (!cltest::OnPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    cltest::VirtualDisplay screen("640x480x24");
    ASSERT_FALSE(screen.Name().empty()) << "Xvfb did not start";
    cltest::TempDir dir;
    const std::string game = gamedata::Build(dir, R"({"bytecode_version": 16,
        "header": {"room_order": [0], "name": "Lost"},
        "functions": ["file_text_open_write", "file_text_write_string"],
        "objects": [{"name": "o", "events": [{"kind": "create", "number": 0, "asm": [
            "push.s \"held.txt\"", "conv.s.v", "call.i file_text_open_write, 1", "pop.v.v self.f",
            "push.s \"kept\"", "conv.s.v", "push.v self.f", "call.i file_text_write_string, 2", "popz.v"]}]}],
        "rooms": [{"name": "r", "instances": [{"object": "o"}]}]})");
    ASSERT_FALSE(game.empty());
    const std::string log = dir / "debug.txt", said = dir / "stderr.txt";
    // The server is killed once the game runs; a runner that does not end within thirty seconds is killed.
    const std::string command =
        "export DISPLAY=" + screen.Name() + " XDG_DATA_HOME=" + cltest::ShellQuote(dir / "data") + "; " +
        cltest::ShellQuote(CL_RUNNER) + " -noaudio -game " + cltest::ShellQuote(game) + " -debugoutput " +
        cltest::ShellQuote(log) + " >/dev/null 2>" + cltest::ShellQuote(said) +
        " & pid=$!; for i in $(seq 600); do grep -q 'Entering main loop' " + cltest::ShellQuote(log) +
        " 2>/dev/null && break; kill -0 $pid 2>/dev/null || break; sleep 0.1; done; sleep 0.5; kill -KILL " +
        std::to_string(screen.Pid()) + "; for i in $(seq 300); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done; "
        "kill -KILL $pid 2>/dev/null; wait $pid; echo \"status:$?\"";
    const std::string report = cltest::RunCommand(command);
    const std::string errors = cltest::ReadFile(said);
    if (cltest::ReadFile(log).find("Failed to create mainwindow") != std::string::npos) GTEST_SKIP() << "no window here";
    EXPECT_NE(report.find("status:1\n"), std::string::npos) << report << errors;
    EXPECT_NE(errors.find("craftloom: the display " + screen.Name() + " went away"), std::string::npos) << errors;
    EXPECT_EQ(cltest::ReadFile(dir / "data/craftloom/Lost/held.txt"), "kept") << errors;
}

}  // namespace

// The game's own message box taking the focus is no switch to another program: os_is_paused stays 0 in the
// steps after it (a window manager gives a new dialog the focus; xdotool stands in for one here).
TEST(WindowSystemGame, TheGamesOwnDialogTakingTheFocusIsNoPause) {
    for (const char* program : {"Xvfb", "xdotool"})
        if (!cltest::OnPath(program)) GTEST_SKIP() << program << " is not installed";
    cltest::VirtualDisplay screen("1024x768x24");
    ASSERT_FALSE(screen.Name().empty()) << "Xvfb did not start";
    cltest::TempDir dir;
    // Step 2 shows a message (its box is captioned as the game's window); every step from then on shows os_is_paused(); step 12 ends the game.
    const std::string game = gamedata::Build(dir, R"({"bytecode_version": 16,
        "header": {"room_order": [0], "display_name": "PauseGame"},
        "globals": ["t"],
        "functions": ["show_debug_message", "show_message", "os_is_paused", "game_end"],
        "objects": [{"name": "o", "events": [
            {"kind": "create", "number": 0, "asm": ["push.d 0", "pop.v.d global.t"]},
            {"kind": "step", "number": 0, "asm": [
                "push.v global.t", "push.d 1", "add.d.v", "pop.v.v global.t",
                "push.v global.t", "push.d 2", "set.d.v eq", "bf after",
                "push.s \"hello\"", "conv.s.v", "call.i show_message, 1", "popz.v",
                "after:", "push.v global.t", "push.d 2", "set.d.v lt", "bt done",
                "call.i os_is_paused, 0", "call.i show_debug_message, 1", "popz.v",
                "push.v global.t", "push.d 12", "set.d.v lt", "bt done",
                "call.i game_end, 0", "popz.v", "done:"]}]}],
        "rooms": [{"name": "r", "instances": [{"object": "o"}]}]})");
    ASSERT_FALSE(game.empty());
    const std::string shown = dir / "output.txt";
    const std::string command =
        "export DISPLAY=" + screen.Name() + "; " + cltest::ShellQuote(CL_RUNNER) + " -noaudio -game " +
        cltest::ShellQuote(game) + " -output " + cltest::ShellQuote(shown) +
        " >/dev/null 2>&1 & pid=$!; window=$(timeout 60 xdotool search --sync --name PauseGame | head -n 1); "
        "xdotool windowfocus $window; box=''; for i in $(seq 300); do "
        "box=$(xdotool search --name PauseGame | grep -vx \"$window\" | head -n 1); [ -n \"$box\" ] && break; sleep 0.1; done; "
        "sleep 0.5; xdotool windowfocus $box; sleep 0.5; xdotool key Return; "
        "for i in $(seq 100); do kill -0 $pid 2>/dev/null || break; xdotool windowfocus $window 2>/dev/null; "
        "sleep 0.2; done; kill -KILL $pid 2>/dev/null; wait $pid; echo \"status:$?\"";
    const std::string report = cltest::RunCommand(command);
    const std::string output = cltest::ReadFile(shown);
    EXPECT_NE(report.find("status:0"), std::string::npos) << report << output;
    EXPECT_EQ(output, "0\n0\n0\n0\n0\n0\n0\n0\n0\n0\n0\n") << report;
}

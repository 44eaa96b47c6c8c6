// A display the runner cannot use (a DISPLAY no server answers, a Wayland name without a server, an X server
// without OpenGL) is named on standard error with the window system's reason, and the game plays offscreen, as it
// would without a display, rather than where no one sees it without a word. `craftloom --check-display` answers
// whether the display shows the game's window, for a script that must know before it starts a game.
#include <gtest/gtest.h>

#include <string>

#include "shell/game_data_fixture.h"
#include "support/test_support.h"
#include "support/virtual_display.h"

namespace {

struct DfRun {
    int status = -1;
    std::string console;  // standard output and error
    std::string shown;    // the game's -output file
    std::string log;      // the runtime's -debugoutput file
};

// The runner in a window (no -headless) with only the display variables of `environment`.
DfRun DfRunWithDisplay(const cltest::TempDir& dir, const std::string& environment, const std::string& arguments) {
    DfRun run;
    std::remove((dir / "shown.txt").c_str());
    std::remove((dir / "log.txt").c_str());
    run.console = cltest::RunCommand("timeout -s KILL 120 env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "
                                     "XDG_RUNTIME_DIR=" + cltest::ShellQuote(dir.path()) + " XDG_DATA_HOME=" +
                                         cltest::ShellQuote(dir / "data") + " " + environment + " " +
                                         cltest::ShellQuote(CL_RUNNER) + " " + arguments + " 2>&1",
                                     &run.status);
    run.shown = cltest::ReadFile(dir / "shown.txt");
    run.log = cltest::ReadFile(dir / "log.txt");
    return run;
}

size_t DfCount(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// The whole line of `text` that holds `part`, with its end; empty when none does.
std::string DfLineOf(const std::string& text, const std::string& part) {
    const size_t at = text.find(part);
    if (at == std::string::npos) return {};
    const size_t start = text.rfind('\n', at);
    const size_t end = text.find('\n', at);
    const size_t from = start == std::string::npos ? 0 : start + 1;
    return text.substr(from, end == std::string::npos ? std::string::npos : end + 1 - from);
}

struct DfDisplayCase {
    const char* name;
    std::string environment;
    std::string message;  // the line on standard error, or its start
};

TEST(DisplayFallbackRun, AnUnusableDisplayIsNamedWithItsReasonAndTheGamePlaysOffscreen) {
    cltest::TempDir dir;
    // The game draws a rectangle, saves the screen and ends: it ran with a device.
    const std::string game = gamedata::Build(dir, R"({"bytecode_version": 16, "header": {"room_order": [0]},
        "functions": ["show_debug_message", "game_end", "draw_rectangle", "screen_save"],
        "objects": [{"name": "o", "events": [{"kind": "draw", "number": 0, "asm": [
            "push.i 0", "conv.i.v", "push.i 20", "conv.i.v", "push.i 20", "conv.i.v", "push.i 4", "conv.i.v",
            "push.i 4", "conv.i.v", "call.i draw_rectangle, 5", "popz.v",
            "push.s \"shot.png\"", "conv.s.v", "call.i screen_save, 1", "popz.v",
            "push.s \"drawn\"", "conv.s.v", "call.i show_debug_message, 1", "popz.v",
            "call.i game_end, 0", "popz.v"]}]}],
        "rooms": [{"name": "r", "instances": [{"object": "o"}]}]})");
    ASSERT_FALSE(game.empty());
    const std::string unused = cltest::UnusedDisplayName();
    const std::string tail = "; the game plays offscreen, where no window is shown\n";
    // The window system's own reason: no X server at the display (the system's words for the socket follow in
    // brackets), no Wayland compositor at its socket, no GLX on the X server.
    const std::string noServer = "cannot open display " + unused + ": no X server answers there (";
    const std::string noCompositor = "cannot connect to the Wayland display nope at " + (dir / "nope") +
                                     ": No such file or directory";
    std::vector<DfDisplayCase> cases = {
        {"a DISPLAY no server answers", "DISPLAY=" + unused,
         "craftloom: the display cannot be used (DISPLAY=" + unused + "): " + noServer},
        {"the X driver named, at a DISPLAY no server answers", "SDL_VIDEODRIVER=x11 DISPLAY=" + unused,
         "craftloom: the display cannot be used (SDL_VIDEODRIVER=x11, DISPLAY=" + unused + "): " + noServer},
        {"a Wayland name without a server", "SDL_VIDEODRIVER=wayland WAYLAND_DISPLAY=nope",
         "craftloom: the display cannot be used (SDL_VIDEODRIVER=wayland, WAYLAND_DISPLAY=nope): " + noCompositor + tail},
        {"a Wayland name without a server, no driver named", "WAYLAND_DISPLAY=nope",
         "craftloom: the display cannot be used (WAYLAND_DISPLAY=nope): " + noCompositor + tail},
    };
    const bool xvfb = cltest::OnPath("Xvfb");
    cltest::VirtualDisplay withoutOpenGl("640x480x24", "GLX");
    if (xvfb && !withoutOpenGl.Name().empty()) {
        cases.push_back({"an X server without OpenGL", "DISPLAY=" + withoutOpenGl.Name(),
                         "craftloom: the display cannot make the game's window (DISPLAY=" + withoutOpenGl.Name() +
                             "): the X server at " + withoutOpenGl.Name() +
                             " has no GLX extension, so it offers no OpenGL" + tail});
    }
    for (const DfDisplayCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove((dir / "data/craftloom/Game/shot.png").c_str());
        DfRun run = DfRunWithDisplay(dir, c.environment,
                                 "-noaudio -game " + cltest::ShellQuote(game) + " -output " +
                                     cltest::ShellQuote(dir / "shown.txt") + " -debugoutput " +
                                     cltest::ShellQuote(dir / "log.txt"));
        EXPECT_EQ(run.status, 0) << run.console;
        EXPECT_EQ(DfCount(run.console, c.message), 1u) << run.console;
        EXPECT_EQ(DfLineOf(run.console, c.message).find(tail), DfLineOf(run.console, c.message).size() - tail.size())
            << run.console;
        EXPECT_EQ(run.shown, "drawn\n") << run.log;
        EXPECT_EQ(run.log.find("Failed to create mainwindow"), std::string::npos) << run.log;
        EXPECT_TRUE(cltest::ReadFile(dir / "data/craftloom/Game/shot.png").rfind("\x89PNG", 0) == 0) << "no screen saved";
    }
    if (!xvfb) GTEST_SKIP() << "no Xvfb here for the X server without OpenGL";
}

// A display that works, and a driver asked for offscreen, say nothing.
TEST(DisplayFallbackRun, AWorkingDisplayAndTheOffscreenDriverAskedForSayNothing) {
    if (!cltest::OnPath("Xvfb")) GTEST_SKIP() << "no Xvfb here";
    cltest::VirtualDisplay screen;
    ASSERT_FALSE(screen.Name().empty());
    cltest::TempDir dir;
    const std::string game = gamedata::Build(dir, R"({"bytecode_version": 16, "header": {"room_order": [0]},
        "functions": ["show_debug_message", "game_end"],
        "rooms": [{"name": "r", "creation_code": {"asm": ["push.s \"played\"", "conv.s.v",
            "call.i show_debug_message, 1", "popz.v", "call.i game_end, 0", "popz.v"]}}]})");
    ASSERT_FALSE(game.empty());
    for (const std::string& environment : {"DISPLAY=" + screen.Name(), "SDL_VIDEODRIVER=offscreen DISPLAY=" +
                                                                         cltest::UnusedDisplayName()}) {
        SCOPED_TRACE(environment);
        DfRun run = DfRunWithDisplay(dir, environment, "-noaudio -game " + cltest::ShellQuote(game) + " -output " +
                                                       cltest::ShellQuote(dir / "shown.txt") + " -debugoutput " +
                                                       cltest::ShellQuote(dir / "log.txt"));
        EXPECT_EQ(run.status, 0) << run.console;
        EXPECT_EQ(run.console.find("craftloom: the display"), std::string::npos) << run.console;
        EXPECT_EQ(run.shown, "played\n");
    }
}

// --check-display: 0 and a line on standard output where the game's window can be shown; 1 with the reason on
// standard error where a game would play offscreen or could not start.
TEST(DisplayFallbackRun, CheckDisplayAnswersWhetherTheDisplayShowsTheGamesWindow) {
    const std::string unused = cltest::UnusedDisplayName();
    struct Case {
        std::string environment;
        int status;
        std::string line;
    };
    std::vector<Case> cases = {
        {"", 1, "craftloom: no display is named (neither DISPLAY nor WAYLAND_DISPLAY is set): the game plays offscreen\n"},
        {"DISPLAY=" + unused, 1,
         "craftloom: the display cannot be used (DISPLAY=" + unused + "): cannot open display " + unused +
             ": no X server answers there ("},
        {"SDL_VIDEODRIVER=offscreen DISPLAY=" + unused, 1,
         "craftloom: the video driver offscreen (SDL_VIDEODRIVER=offscreen, DISPLAY=" + unused +
             ") shows nothing: the game plays offscreen\n"},
    };
    const bool xvfb = cltest::OnPath("Xvfb");
    cltest::VirtualDisplay screen;
    cltest::VirtualDisplay withoutOpenGl("640x480x24", "GLX");
    if (xvfb && !screen.Name().empty() && !withoutOpenGl.Name().empty()) {
        cases.push_back({"DISPLAY=" + screen.Name(), 0,
                         "craftloom: the display (DISPLAY=" + screen.Name() + ") shows the game's window (x11, OpenGL 3.3)\n"});
        cases.push_back({"DISPLAY=" + withoutOpenGl.Name(), 1,
                         "craftloom: the display cannot make the game's window (DISPLAY=" + withoutOpenGl.Name() +
                             "): the X server at " + withoutOpenGl.Name() +
                             " has no GLX extension, so it offers no OpenGL; the game plays offscreen, where no window "
                             "is shown\n"});
        // Mesa made to offer OpenGL 2.1 only: the window is made, the game's context is not.
        cases.push_back({"MESA_GL_VERSION_OVERRIDE=2.1 DISPLAY=" + screen.Name(), 1,
                         "craftloom: the display (DISPLAY=" + screen.Name() + ") makes no OpenGL 3.3 context (x11: "});
    }
    cltest::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.environment);
        DfRun run = DfRunWithDisplay(dir, c.environment, "--check-display");
        EXPECT_EQ(run.status, c.status) << run.console;
        EXPECT_EQ(run.console.rfind(c.line, 0), 0u) << run.console;
        EXPECT_EQ(DfCount(run.console, "craftloom:"), 1u) << run.console;
    }
    if (!xvfb) GTEST_SKIP() << "no Xvfb here for the X server cases";
}

}  // namespace

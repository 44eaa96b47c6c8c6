// Relaunching: the next run's paths travel as separate arguments, so quotes and blanks in a path cannot
// change what the next run reads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/platform_state.h"
#include "shell/command_line.h"
#include "shell/game_data_fixture.h"
#include "shell/startup.h"
#include "shell/shell_state.h"
#include "support/test_support.h"

namespace {

using Arguments = std::vector<std::string>;

// The tests write to the process-wide g_Platform and g_Shell. SetUp therefore keeps the switches
// and starts from default ones, and TearDown puts them back and drops the run control and the
// parsed command line, so no -headless or -game of one test reaches the next.
class RelaunchTest : public ::testing::Test {
protected:
    void SetUp() override { m_saved = g_Platform.switches; g_Platform.switches = RunnerSwitches(); }
    void TearDown() override {
        g_Shell.run = ShellRunControl();
        CommandLine_Free();
        g_Platform.switches = m_saved;
    }
    RunnerSwitches m_saved;
};

// The path holds blanks, double quotes and the text -exit. Joined into one command line and split
// again, it would break at the blanks and yield a false -exit switch; as one vector element it
// stays whole.
const char kQuoted[] = "/games/a \"b\" -exit c.win";

TEST_F(RelaunchTest, NextRunTakesTheRequestedPathsAsSeparateArguments) {
    struct Case {
        const char* name;
        Arguments thisRun;
        const char* changeTo;  // null: no game change requested
        // Becomes the -exit argument of the next run. It is null both where no return was asked
        // for and where no change was requested; in the latter rows the next game comes from this
        // run's own -exit.
        const char* returnTo;
        bool relaunch;
        Arguments next;
    };
    const Case cases[] = {
        {"change with return", {"prog", "-game", "/l/launcher.win"}, kQuoted, "/l/launcher.win", true,
         {"prog", "-game", kQuoted, "-exit", "/l/launcher.win"}},
        {"change without return", {"prog", "-game", "/l/launcher.win"}, kQuoted, nullptr, true,
         {"prog", "-game", kQuoted}},
        {"launched game ends", {"prog", "-game", "/g/child.win", "-exit", kQuoted}, nullptr, nullptr, true,
         {"prog", "-game", kQuoted}},
        {"plain game ends", {"prog", "-game", "/g/game.win"}, nullptr, nullptr, false, {}},
        {"headless holds", {"prog", "-headless", "-game", "/g/child.win", "-exit", "/l/l.win"}, nullptr, nullptr,
         true, {"prog", "-game", "/l/l.win", "-headless"}},
        {"output files hold", {"prog", "-output", "/o/out.txt", "-game", "/g/child.win", "-exit", "/l/l.win"},
         nullptr, nullptr, true, {"prog", "-game", "/l/l.win", "-output", "/o/out.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row parses argument lists into the same globals, so they are cleared first;
        // otherwise the -exit of one row could make the "plain game ends" row relaunch.
        CommandLine_Free();
        g_Platform.switches = RunnerSwitches();
        g_Shell.run = ShellRunControl();
        ASSERT_TRUE(Runner_ParseArguments(c.thisRun));
        // Rows without a requested change skip this call, so HandleGameChange has only the parsed
        // arguments to decide from: with -exit it relaunches that path, without it there is no
        // next run.
        if (c.changeTo) Runner_RequestGameChange(c.changeTo, c.returnTo, "");
        Arguments next;
        EXPECT_EQ(HandleGameChange(next), c.relaunch);
        EXPECT_EQ(next, c.next);
        // Without a relaunch the next list is empty, and next[2] below would read past its end.
        if (!c.relaunch) continue;
        // The next run reads back exactly those paths.
        ASSERT_TRUE(Runner_ParseArguments(next));
        // In each relaunching row the list starts with the program, -game and the path, so index 2
        // is the game; switches carried over, such as -headless or -output, come after it.
        EXPECT_EQ(g_Shell.run.gamePath, next[2]);
        // The globals are not cleared between the two parses. In the "launched game ends" row this
        // run had -exit but the next has none, so the second parse must not leave relaunched set
        // from the first.
        EXPECT_EQ(g_Platform.switches.relaunched, c.returnTo != nullptr);
    }
}

TEST_F(RelaunchTest, SwitchesWithoutTheirValueAreRefused) {
    // The name stands last, so nothing follows it to serve as its value; -headless before it needs
    // none.
    for (const char* name : {"-game", "-exit", "-output", "-debugoutput"}) {
        EXPECT_FALSE(Runner_ParseArguments({"prog", "-headless", name})) << name;
    }
}

TEST(RunGameRelaunch, AFailedLaunchedGameReturnsToItsLauncherThroughTheExecutable) {
    cltest::TempDir dir;
    // The launcher's file name holds a blank and quotes. ShellQuote carries it only into the first
    // run; the relaunch has to pass it on intact by itself.
    std::string launcher = gamedata::Build(dir, R"({"header": {"room_order": []}})", "launch \"er\".win");
    ASSERT_FALSE(launcher.empty());
    int status = -1;
    std::string output = cltest::RunCommand(cltest::ShellQuote(CL_RUNNER) + " -headless -game " +
                                                cltest::ShellQuote(dir / "absent.win") + " -exit " +
                                                cltest::ShellQuote(launcher) + " 2>&1",
                                            &status);
    // The launched game is missing: its run ends and the launcher runs, which has no room and exits 1.
    EXPECT_NE(output.find("Unable to find game!!: "), std::string::npos) << output;
    // The absent game has no room order to complain about, so this text can come only from the
    // launcher having been loaded.
    EXPECT_NE(output.find("The game has no rooms in its room order."), std::string::npos) << output;
    EXPECT_EQ(status, 1);
}

TEST(RunGameRelaunch, ALaunchedGameThatCannotLoadShowsItsOneErrorAndReturns) {
    cltest::TempDir dir;
    gamedata::GameRecipe launcher;
    launcher.Header("room_order", "[0]").Room("first", {}, R"("creation_code": {"asm": )" +
                                                             gamedata::PrintAsm("launcher runs") + "}");
    // The paths are used by recipe position below: games[0] is the launcher and games[1] the
    // child, which is started first.
    const std::vector<std::string> games =
        gamedata::BuildAll(dir, {{"launcher.win", launcher.Json()},
                                 {"child.win", R"({"functions": ["nosuchfunction"], "header": {"room_order": []}})"}});
    ASSERT_EQ(games.size(), 2u);
    int status = -1;
    std::string console = cltest::RunCommand(cltest::ShellQuote(CL_RUNNER) + " -headless -noaudio -game " +
                                                 cltest::ShellQuote(games[1]) + " -exit " +
                                                 cltest::ShellQuote(games[0]) + " -output " +
                                                 cltest::ShellQuote(dir / "output.txt") + " 2>&1",
                                             &status);
    std::string shown = cltest::ReadFile(dir / "output.txt");
    // The name that could not be found is the only error of the launched run; then the launcher plays.
    const std::string error = "Unable to find function nosuchfunction";
    // This must stop the test: with npos the next line would search from npos + 1, which wraps to
    // 0, find nothing again and pass although the error never showed.
    ASSERT_NE(console.find(error), std::string::npos) << console;
    EXPECT_EQ(console.find(error, console.find(error) + 1), std::string::npos) << console;
    EXPECT_EQ(console.find("does not know"), std::string::npos) << console;
    EXPECT_EQ(shown.find("does not know"), std::string::npos) << shown;
    // Only the first command line names the output file, so the launcher's text in it also shows
    // that -output was handed on to the second run.
    EXPECT_NE(shown.find("launcher runs"), std::string::npos) << shown;
    EXPECT_EQ(status, 0);
}

}  // namespace

// The -output and -debugoutput log files through the runner: one that cannot be opened is named once on
// standard error, and the run and the other log go on.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "shell/game_data_fixture.h"
#include "support/test_support.h"

namespace {

size_t CountLogged(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

TEST(LogFileRun, AFileThatCannotBeOpenedIsNamedOnceAndTheRunGoesOn) {
    struct Case {
        const char* broken;   // the switch whose file cannot be opened
        const char* working;  // the other switch, with a file that can
        const char* target;   // what the broken switch names, below the test's folder
        const char* kept;     // what the working log must still hold at the end of the run
    };
    const Case cases[] = {
        {"-output", "-debugoutput", "absent/out.txt", "the run ends"},
        {"-output", "-debugoutput", "folder", "the run ends"},
        {"-debugoutput", "-output", "absent/debug.txt", "first\nsecond\nthird\n"},
    };
    cltest::TempDir builds;
    // Three messages from the room's creation code, which ends the run under -headless.
    const std::string game = gamedata::Build(builds, R"({"header": {"name": "logs", "room_order": [0]},
        "rooms": [{"name": "r", "creation_code": {"asm": )" + gamedata::AsmLines([] {
                                                   std::vector<std::string> lines;
                                                   for (const char* text : {"first", "second", "third"}) {
                                                       const auto print = gamedata::PrintLines(text);
                                                       lines.insert(lines.end(), print.begin(), print.end());
                                                   }
                                                   lines.push_back("exit.i");
                                                   return lines;
                                               }()) + "}}]}");
    ASSERT_FALSE(game.empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.broken) + " " + c.target);
        cltest::TempDir dir;
        std::filesystem::create_directories(dir / "folder");
        const std::string broken = dir / c.target;
        const std::string working = dir / "working.txt";
        int status = -1;
        const std::string console = cltest::RunCommand(
            "timeout -s KILL 120 env XDG_DATA_HOME=" + cltest::ShellQuote(dir / "data") + " " +
                cltest::ShellQuote(CL_RUNNER) + " -headless -noaudio -game " + cltest::ShellQuote(game) + " " +
                c.broken + " " + cltest::ShellQuote(broken) + " " + c.working + " " + cltest::ShellQuote(working) +
                " 2>&1",
            &status);
        EXPECT_EQ(status, 0) << console;
        EXPECT_EQ(CountLogged(console, "cannot open the " + std::string(c.broken) + " file " + broken), 1u) << console;
        EXPECT_EQ(CountLogged(console, "cannot open"), 1u) << console;
        EXPECT_NE(cltest::ReadFile(working).find(c.kept), std::string::npos) << cltest::ReadFile(working);
        EXPECT_FALSE(std::filesystem::exists(dir / "absent"));
    }
}

}  // namespace

// The runner started with -profiledump writes a report whose call counts match what the game ran.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include "shell/game_data_fixture.h"
#include "support/test_support.h"

namespace {

using gamedata::GameRecipe;
using gamedata::InstanceSpec;

// The game "profiled", which ends in its first step.
std::string BuildGameEndingAtOnce(const cltest::TempDir& dir) {
    GameRecipe game;
    // The step event is the game's only code, so a run is over in one step and the tests that use
    // it look at the report file and the messages alone.
    game.Header("room_order", "[0]")
        .Header("name", gamedata::Quote("profiled"))
        .Object("o_end", {{"step", 0, gamedata::AsmLines({"call.i game_end, 0", "popz.v", "exit.i"})}})
        .Room("r0", {InstanceSpec(0, 0, "o_end")});
    return gamedata::Build(dir, game.Json());
}

// The report gives averages per frame, so the test plays a game with a known number of calls,
// multiplies each average by the frame count and rounds: 29 calls in 10 frames would read 2.9 and
// come back as 29.
TEST(ProfileDumpRun, TheReportCountsEachBuiltInAndEventCallOfTheRun) {
    cltest::TempDir dir;
    // Each step calls abs three times; the tenth step ends the game.
    GameRecipe game;
    // self.n starts at 0 and goes up by one in each step. From 1 to 9 the bt jumps to done; at 10
    // it falls through to game_end. That makes ten steps, 10 x 3 = 30 calls of abs and one of
    // game_end.
    game.Header("room_order", "[0]")
        .Header("name", gamedata::Quote("profiled"))
        .Object("o_counter",
                {{"create", 0, gamedata::AsmLines({"push.i 0", "conv.i.v", "pop.v.v self.n", "exit.i"})},
                 {"step", 0,
                  gamedata::AsmLines({"push.i -1", "conv.i.v", "call.i abs, 1", "popz.v", "push.i -2", "conv.i.v",
                                      "call.i abs, 1", "popz.v", "push.i -3", "conv.i.v", "call.i abs, 1", "popz.v",
                                      "push.v self.n", "push.i 1", "add.i.v", "pop.v.v self.n", "push.v self.n",
                                      "push.i 10", "set.i.v lt", "bt done", "call.i game_end, 0", "popz.v",
                                      "done:", "exit.i"})}})
        .Room("r0", {InstanceSpec(0, 0, "o_counter")});
    std::string path = gamedata::Build(dir, game.Json());
    ASSERT_FALSE(path.empty());
    std::string report = dir / "profile.txt";
    int status = -1;
    // The data home inside the temporary folder keeps the run out of the user's own save area.
    // This run has no -headless, and standard error is joined to the output so that a failure to
    // open a window can be found there.
    std::string output = cltest::RunCommand("XDG_DATA_HOME=" + cltest::ShellQuote(dir / "data") + " " +
                                                cltest::ShellQuote(CL_RUNNER) + " -noaudio -game " +
                                                cltest::ShellQuote(path) + " -profiledump " +
                                                cltest::ShellQuote(report) + " 0 2>&1",
                                            &status);
    // This has to come before the status check, or a machine without a display would fail the test
    // instead of skipping it.
    if (output.find("Failed to create mainwindow") != std::string::npos) GTEST_SKIP() << "no window here";
    ASSERT_EQ(status, 0) << output;
    EXPECT_NE(output.find("Dumping profile data to " + report), std::string::npos) << output;
    // Calls = calls per frame x frames, per line.
    std::string counts = cltest::RunPython(R"(
import sys
lines = open(sys.argv[1]).read().split('\n')
frames = int(lines[2].split()[-1])
for line in lines[8:]:
    if line:
        name, per_frame = line.split()[0], float(line.split()[3])
        print(name, round(per_frame * frames))
)",
                                           {report});
    // Looking up a name the report lacks gives 0, so a missing entry shows as a wrong count and
    // not as a crash.
    std::map<std::string, long> calls;
    std::istringstream in(counts);
    std::string name;
    long n = 0;
    while (in >> name >> n) calls[name] = n;
    EXPECT_EQ(calls["abs"], 30) << counts;
    EXPECT_EQ(calls["game_end"], 1) << counts;
    // Only a lower bound, so the test holds whether or not the step cut short by game_end is
    // counted.
    EXPECT_EQ(calls["[DoAStep]"] >= 9, true) << counts;
    // The passes of the step are sections of their own: ten steps, the last ending at game_end in the normal
    // step, so the passes after it ran nine times; begin and normal step are both HandleStep.
    for (const auto& [section, expected] : std::map<std::string, long>{{"[HandleAlarm]", 10},
                                                                        {"[HandleMouse]", 10},
                                                                        {"[HandleStep]", 29},
                                                                        {"[HandleInstanceMovement]", 9},
                                                                        {"[HandleOther]", 9},
                                                                        {"[HandleCollision]", 9}}) {
        // The 29 of HandleStep is 10 begin steps, 10 normal steps and 9 end steps, as the tenth
        // step never gets to its end pass.
        EXPECT_EQ(calls[section], expected) << section << "\n" << counts;
    }
    EXPECT_GT(calls["[UpdateActiveLists]"], 29) << counts;
    EXPECT_GE(calls["[RoomSpeedSync]"], 9) << counts;
    // Without this flag the loop below would pass with nothing checked if no entry matched.
    bool stepCode = false;
    for (const auto& [entry, count] : calls) {
        // Both words are needed: the object's create event has the object's name but no Step, and
        // [HandleStep] has Step but no object name.
        if (entry.find("o_counter") != std::string::npos && entry.find("Step") != std::string::npos) {
            EXPECT_EQ(count, 10) << entry;
            stepCode = true;
        }
    }
    EXPECT_TRUE(stepCode) << cltest::ReadFile(report);
}

TEST(ProfileDumpRun, ABareReportNameIsKeptInTheSaveAreaAndTheLogNamesIt) {
    cltest::TempDir dir;
    const std::string path = BuildGameEndingAtOnce(dir);
    ASSERT_FALSE(path.empty());
    // The working folder is kept apart from the data home, so that the place where the report
    // lands shows which of the two a bare name is resolved against.
    std::filesystem::create_directories(dir / "start");
    int status = -1;
    // The paths of the game, the runner and the log are used after the cd, so they must not be
    // relative. A failed cd stops the command at && and shows up in the status.
    std::string output = cltest::RunCommand("cd " + cltest::ShellQuote(dir / "start") + " && XDG_DATA_HOME=" +
                                                cltest::ShellQuote(dir / "data") + " " + cltest::ShellQuote(CL_RUNNER) +
                                                " -headless -noaudio -game " + cltest::ShellQuote(path) +
                                                " -profiledump prof.txt 0 -debugoutput " +
                                                cltest::ShellQuote(dir / "debug.txt") + " 2>&1",
                                            &status);
    ASSERT_EQ(status, 0) << output;
    // The save area is the data home, then craftloom, then the game's name from its header, here
    // profiled.
    const std::string saved = dir / "data/craftloom/profiled/prof.txt";
    const std::string log = cltest::ReadFile(dir / "debug.txt");
    // The newline in the pattern makes sure the logged path ends there and has nothing after it.
    EXPECT_NE(log.find("Dumping profile data to " + saved + "\n"), std::string::npos) << log;
    EXPECT_NE(cltest::ReadFile(saved).find("Frame Count:"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir / "start/prof.txt"));
}

// A report that cannot be written is named on standard error with the reason, whether the path given leads
// somewhere that does not exist or the save folder a bare name goes into cannot be made, and the runtime's log
// says so after naming the file; the game plays on.
TEST(ProfileDumpRun, AReportThatCannotBeWrittenIsNamedWithTheReason) {
    cltest::TempDir dir;
    const std::string path = BuildGameEndingAtOnce(dir);
    ASSERT_FALSE(path.empty());
    // A plain file in the place of a folder makes creating anything below it fail with "Not a
    // directory", whatever rights the user running the test has.
    cltest::WriteFile(dir / "plain", "a file where the data home should be a folder");
    const struct {
        std::string dataHome;
        std::string report;
        std::string said;
        std::string dumped;  // the file the log names
    } cases[] = {
        {dir / "data", dir / "absent/prof.txt",
         "craftloom: the -profiledump report " + (dir / "absent/prof.txt") +
             " could not be written: No such file or directory\n",
         dir / "absent/prof.txt"},
        {dir / "plain", "prof.txt",
         "craftloom: the -profiledump report " + (dir / "plain/craftloom/profiled/prof.txt") +
             " could not be written: the save folder " + (dir / "plain/craftloom/profiled/") +
             " could not be made: Not a directory\n",
         dir / "plain/craftloom/profiled/prof.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.report);
        int status = -1;
        // Standard error alone.
        const std::string errors = cltest::RunCommand(
            "XDG_DATA_HOME=" + cltest::ShellQuote(c.dataHome) + " " + cltest::ShellQuote(CL_RUNNER) +
                " -headless -noaudio -game " + cltest::ShellQuote(path) + " -profiledump " + cltest::ShellQuote(c.report) +
                " 0 -debugoutput " + cltest::ShellQuote(dir / "run.log") + " 2>&1 >/dev/null",
            &status);
        // A report that fails to be written must not change the exit status of the game.
        EXPECT_EQ(status, 0) << errors;
        // The whole text is compared, so any other line on standard error fails the test. In the
        // command 2>&1 comes before >/dev/null: standard error takes over the captured pipe first,
        // and only then is standard output thrown away.
        EXPECT_EQ(errors, c.said);
        const std::string log = cltest::ReadFile(dir / "run.log");
        // Removed so that the next case cannot pass on the log of this one.
        std::filesystem::remove(dir / "run.log");
        const size_t dumping = log.find("Dumping profile data to " + c.dumped + "\n");
        ASSERT_NE(dumping, std::string::npos) << log;
        // The search starts at the "Dumping" line, so the failure must come after it. The newline
        // that ends that line can serve as the first character of this pattern, so the two lines
        // may be adjacent.
        EXPECT_NE(log.find("\n...FAILED to open file\n", dumping), std::string::npos) << log;
    }
}

}  // namespace

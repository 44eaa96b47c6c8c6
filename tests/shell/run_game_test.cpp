// The runner executable on built and damaged data files: a file that cannot be played ends with a clear
// message on standard error and exit code 1, before any room starts.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "shell/command_line.h"
#include "shell/game_data_fixture.h"
#include "support/game_folders.h"
#include "support/test_support.h"

namespace {

struct RunResult {
    int status = -1;
    std::string output;  // standard output and standard error
};

RunResult RunRunner(const std::string& arguments) {
    RunResult result;
    result.output = cltest::RunCommand(cltest::ShellQuote(CL_RUNNER) + " " + arguments + " 2>&1", &result.status);
    return result;
}

// A game that shows "played" and ends, built in dir.
std::string PlayedGame(const cltest::TempDir& dir) {
    return gamedata::Build(dir, R"({"bytecode_version": 16, "header": {"room_order": [0]},
        "functions": ["show_debug_message", "game_end"],
        "rooms": [{"name": "r", "creation_code": {"asm": ["push.s \"played\"", "conv.s.v",
            "call.i show_debug_message, 1", "popz.v", "call.i game_end, 0", "popz.v"]}}]})");
}

struct DamageCase {
    const char* name;
    const char* recipe;
    const char* message;
};

// Every case has a general header with a room order unless it says otherwise.
const DamageCase kDamaged[] = {
    {"form_length", R"({"header": {"room_order": [0]}, "damage": [{"op": "set_form_length", "value": 12}]})",
     "its FORM length is 12 but the file holds"},
    {"truncated", R"({"header": {"room_order": [0]}, "damage": [{"op": "truncate_file", "size": 60}]})",
     "its FORM length is"},
    {"chunk_past_end",
     R"({"header": {"room_order": [0]}, "damage": [{"op": "set_chunk_length", "tag": "STRG", "value": 100000}]})",
     "runs past the end of the file"},
    {"code_offsets_past_end",
     R"({"header": {"room_order": [0]}, "codes": [{"name": "c", "asm": ["exit.i"]}],
         "damage": [{"op": "set_chunk_length", "tag": "CODE", "value": 4}]})",
     "The game file is damaged"},
    {"unknown_chunk", R"({"header": {"room_order": [0]}, "chunks": [{"tag": "ABCD", "hex": "00000000"}]})",
     "a chunk this runtime does not know"},
    {"empty_room_order", R"({"header": {"room_order": []}})", "The game has no rooms in its room order."},
    {"first_room_missing", R"({"header": {"room_order": [3]}})",
     "The room order starts with room 3, which the game file does not hold."},
    {"no_general_header", R"({"chunk_order": ["SCPT", "CODE", "VARI", "FUNC", "STRG"]})",
     "it has no general header (GEN8)"},
    {"room_order_past_header", R"({"header": {"room_order": [0]}, "damage": [{"op": "set_chunk_length", "tag": "GEN8", "value": 130}]})",
     "The game file is damaged"},
};

TEST(RunGame, DamagedDataFilesEndWithAMessageAndExitCode1) {
    cltest::TempDir dir;
    std::vector<std::pair<std::string, std::string>> recipes;
    for (const DamageCase& c : kDamaged) recipes.emplace_back(std::string(c.name) + ".win", c.recipe);
    std::vector<std::string> paths = gamedata::BuildAll(dir, recipes);
    for (size_t i = 0; i < paths.size(); ++i) {
        SCOPED_TRACE(kDamaged[i].name);
        if (paths[i].empty()) continue;
        RunResult run = RunRunner("-headless -noaudio -game " + cltest::ShellQuote(paths[i]));
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_NE(run.output.find(kDamaged[i].message), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("Exception detected"), std::string::npos) << "it crashed: " << run.output;
    }
}

TEST(RunGame, NotAFormFileAndAMissingFileAreRefused) {
    cltest::TempDir dir;
    cltest::WriteFile(dir / "junk.win", "this is no game");
    RunResult junk = RunRunner("-headless -game " + cltest::ShellQuote(dir / "junk.win"));
    EXPECT_EQ(junk.status, 1);
    EXPECT_NE(junk.output.find("Error on load\nThe game file is damaged: it does not start with a FORM header"),
              std::string::npos)
        << junk.output;

    RunResult missing = RunRunner("-headless -game " + cltest::ShellQuote(dir / "absent.win"));
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.output.find("Unable to find game!!: "), std::string::npos) << missing.output;

    RunResult noValue = RunRunner("-headless -game");
    EXPECT_EQ(noValue.status, 1);
    EXPECT_NE(noValue.output.find("-game needs a value"), std::string::npos) << noValue.output;
}

// A switch that takes a value, followed by another switch where its value should be, is missing its value: the
// run does not take that switch as the value and fail on something else, it names the switch and ends at once.
TEST(RunGame, AValueSwitchFollowedByAnotherSwitchIsNamedAsMissingItsValue) {
    cltest::TempDir dir;
    std::string game = PlayedGame(dir);
    ASSERT_FALSE(game.empty());
    const std::string g = cltest::ShellQuote(game);
    struct Case {
        std::string arguments;
        const char* missing;  // null: the game plays
    };
    const Case cases[] = {
        {"-headless -noaudio -output -game " + g, "-output"},
        {"-headless -noaudio -game " + g + " -debugoutput -headless", "-debugoutput"},
        {"-headless -noaudio -profiledump " + cltest::ShellQuote(dir / "p.txt") + " -game " + g, "-profiledump"},
        {"-headless -noaudio -game " + g + " -sleepmargin", "-sleepmargin"},
        // A value that only looks like a switch is a value.
        {"-headless -noaudio -game " + g + " -output " + cltest::ShellQuote(dir / "-shown.txt"), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        RunResult run = RunRunner(c.arguments);
        if (!c.missing) {
            EXPECT_EQ(run.status, 0) << run.output;
            EXPECT_EQ(cltest::ReadFile(dir / "-shown.txt"), "played\n");
            continue;
        }
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_EQ(run.output, std::string("craftloom: ") + c.missing + " needs a value\n");
    }
}

// A switch the runner does not know is named on standard error, once, and the game plays on; a value that only
// looks like a switch is not named.
// A number a switch takes that is none is named with its switch, and nothing starts: the run would take 0.
TEST(RunGame, ANumberThatIsNoneIsNamedWithItsSwitch) {
    cltest::TempDir dir;
    const std::string g = cltest::ShellQuote(dir / "never-read.win");
    const struct {
        std::string arguments;
        const char* said;
    } cases[] = {
        {"-headless -noaudio -game " + g + " -sleepmargin abc",
         "craftloom: -sleepmargin takes a whole number of milliseconds, not \"abc\"\n"},
        {"-headless -noaudio -profiledump p.txt 5s -game " + g,
         "craftloom: -profiledump takes a whole number of seconds after its file, not \"5s\"\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        RunResult run = RunRunner(c.arguments);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.output, c.said);
    }
}

TEST(RunGame, AnUnknownSwitchIsNamedAndTheGamePlaysOn) {
    cltest::TempDir dir;
    std::string game = PlayedGame(dir);
    ASSERT_FALSE(game.empty());
    RunResult run = RunRunner("-headless -noaudio -fulscreen -game " + cltest::ShellQuote(game) + " -output " +
                              cltest::ShellQuote(dir / "shown.txt") + " -sleepmargin -5 --noaudio");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output,
              "craftloom: -fulscreen is no switch of the runner; it is ignored (the game still finds it among its "
              "parameters)\n"
              "craftloom: --noaudio is no switch of the runner; it is ignored (the game still finds it among its "
              "parameters)\n");
    EXPECT_EQ(cltest::ReadFile(dir / "shown.txt"), "played\n");
}

// The game finds the runner's arguments as the system handed them: every one counts (the runner's own path first,
// switches and their values too), an argument keeps its blanks, quotes and letters beyond ASCII, an index past the
// list gives the empty text, and a "clplayer:" argument is the launch text without its scheme and one last '/'.
TEST(RunGame, TheGameFindsTheRunnersArgumentsWholeAndInOrder) {
    cltest::TempDir dir;
    std::vector<std::string> lines;
    auto show = [&](const std::vector<std::string>& value) {
        lines.insert(lines.end(), value.begin(), value.end());
        lines.insert(lines.end(), {"call.i show_debug_message, 1", "popz.v"});
    };
    show({"call.i parameter_count, 0"});
    for (int index : {0, 1, 6, 7, 8, 9, 10, 11, 12, 100, -1})
        show({"push.i " + std::to_string(index), "conv.i.v", "call.i parameter_string, 1"});
    show({"call.i kxw_player_launch_args, 0"});
    lines.insert(lines.end(), {"call.i game_end, 0", "popz.v"});
    const std::string game = gamedata::Build(
        dir, R"({"bytecode_version": 16, "header": {"room_order": [0]}, "functions": ["show_debug_message", "game_end",
            "parameter_count", "parameter_string", "kxw_player_launch_args"],
            "rooms": [{"name": "r", "creation_code": {"asm": )" + gamedata::AsmLines(lines) + "}}]}");
    ASSERT_FALSE(game.empty());
    const std::string shown = dir / "shown.txt";
    RunResult run = RunRunner("-headless -noaudio -game " + cltest::ShellQuote(game) + " -output " +
                              cltest::ShellQuote(shown) + " -dir 'a \"b\" c' caf\xC3\xA9 clplayer://world/7/ last");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(cltest::ReadFile(shown), std::string("12\n") + CL_RUNNER + "\n-headless\n" + shown + "\n-dir\na \"b\" c\n" +
                                           "caf\xC3\xA9\nclplayer://world/7/\nlast\n\n\n\nworld/7\n");
}

// A -debug that changes nothing (after -game, or with data.win beside the runner) is named with the reason, and the
// game plays on.
TEST(RunGame, AnIgnoredDebugSwitchIsNamedWithTheReason) {
    cltest::TempDir dir;
    std::string game = PlayedGame(dir);
    ASSERT_FALSE(game.empty());
    const std::string rule = ", and the debugger is offered only to a -debug before -game with no data.win beside the "
                             "runner\n";
    RunResult afterGame = RunRunner("-headless -noaudio -game " + cltest::ShellQuote(game) + " -debug -output " +
                                    cltest::ShellQuote(dir / "shown.txt"));
    EXPECT_EQ(afterGame.status, 0) << afterGame.output;
    EXPECT_EQ(afterGame.output, "craftloom: -debug is ignored: it follows -game" + rule);
    EXPECT_EQ(cltest::ReadFile(dir / "shown.txt"), "played\n");

    // A runner of its own with the game beside it as data.win: no -debug counts, before -game or not.
    std::filesystem::create_directories(dir / "beside");
    const std::string runner = dir / "beside/craftloom";
    std::filesystem::copy_file(CL_RUNNER, runner);
    std::filesystem::copy_file(game, dir / "beside/data.win");
    int status = -1;
    const std::string beside = cltest::RunCommand(cltest::ShellQuote(runner) + " -debug -headless -noaudio -output " +
                                                      cltest::ShellQuote(dir / "beside.txt") + " 2>&1",
                                                  &status);
    EXPECT_EQ(status, 0) << beside;
    EXPECT_EQ(beside, "craftloom: -debug is ignored: data.win lies beside the runner" + rule);
    EXPECT_EQ(cltest::ReadFile(dir / "beside.txt"), "played\n");
}

// --help (-h, -help) prints every switch the runner knows and --version its version, each exiting 0 before any
// game is looked for; after -game they are the game's own parameters, named as unknown switches are.
TEST(RunGame, HelpListsEverySwitchAndVersionNamesTheRunner) {
    const char* const kSwitches[] = {"-game", "-headless", "-noaudio", "-output", "-debugoutput", "-record",
                                     "-playback", "-debug", "-trace", "-noerrors", "-inawindow", "-ext", "-steam",
                                     "-oldexec", "-profiledump", "-sleepmargin", "-manualvsync", "-software", "-intel",
                                     "-vanillaGFX", "-multivb", "-novb", "-compresstextures", "-audiodebug",
                                     "-networkdebug", "-exit", "-dir"};
    for (const char* request : {"--help", "-h", "-help", "-noaudio --help", "-output x.txt -h"}) {
        SCOPED_TRACE(request);
        RunResult run = RunRunner(std::string("-nosuchswitch ") + request);
        EXPECT_EQ(run.status, 0) << run.output;
        ASSERT_EQ(run.output.rfind("Usage: craftloom [switches] -game FILE", 0), 0u) << run.output;
        for (const char* name : kSwitches) {
            EXPECT_NE(run.output.find(std::string("\n  ") + name + " "), std::string::npos) << name;
            EXPECT_GE(CommandLine_SwitchValues(name), 0) << name << " is no switch of the runner";
        }
        EXPECT_EQ(run.output.find("Unable to find game"), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("is no switch of the runner"), std::string::npos) << run.output;
    }
    RunResult version = RunRunner("--version");
    EXPECT_EQ(version.status, 0) << version.output;
    EXPECT_EQ(version.output, "craftloom 1.0.999 (r32908)\n");

    cltest::TempDir dir;
    std::string game = PlayedGame(dir);
    ASSERT_FALSE(game.empty());
    RunResult gameOwn = RunRunner("-headless -noaudio -game " + cltest::ShellQuote(game) + " --help -output " +
                                  cltest::ShellQuote(dir / "shown.txt"));
    EXPECT_EQ(gameOwn.status, 0) << gameOwn.output;
    EXPECT_EQ(gameOwn.output, "craftloom: --help is no switch of the runner; it is ignored (the game still finds it "
                              "among its parameters)\n");
    EXPECT_EQ(cltest::ReadFile(dir / "shown.txt"), "played\n");
}

// Without -game the runner looks for data.win beside itself; when that is missing too it says how to name a
// game. A game named and missing is only reported as missing.
TEST(RunGame, WithoutAGameFileTheRunnerSaysHowToNameOne) {
    cltest::TempDir dir;
    // A runner of its own, with nothing beside it.
    const std::string runner = dir / "craftloom";
    std::filesystem::copy_file(CL_RUNNER, runner);
    int status = -1;
    const std::string errors =
        cltest::RunCommand("env -u DISPLAY -u WAYLAND_DISPLAY " + cltest::ShellQuote(runner) + " -headless -noaudio 2>&1 >/dev/null", &status);
    EXPECT_EQ(status, 1) << errors;
    EXPECT_EQ(errors, "Unable to find game!!: " + (dir / "data.win") +
                          "\nNo game file was named: give one with -game FILE (or put it beside the runner as data.win).\n");

    const std::string named = cltest::RunCommand("env -u DISPLAY -u WAYLAND_DISPLAY " + cltest::ShellQuote(runner) +
                                                     " -headless -noaudio -game " + cltest::ShellQuote(dir / "absent.win") +
                                                     " 2>&1 >/dev/null",
                                                 &status);
    EXPECT_EQ(status, 1) << named;
    EXPECT_EQ(named, "Unable to find game!!: " + (dir / "absent.win") + "\n");
}

// The game file's path is made whole (from the working folder, without "." or ".." parts) before the run starts:
// the first line of the start-up log names it so, and so does the message for a game that is missing. A data.win
// beside the runner is the game named there when no -game is given.
TEST(RunGame, TheGamePathIsMadeWholeBeforeTheStartUpNamesIt) {
    cltest::TempDir dir;
    std::filesystem::create_directories(dir / "sub");
    ASSERT_FALSE(gamedata::Build(dir, R"({"header": {"room_order": [0]}, "functions": ["game_end"],
        "rooms": [{"name": "r", "creation_code": {"asm": ["call.i game_end, 0", "popz.v"]}}]})", "g.win").empty());
    const std::string runner = dir / "sub/craftloom";
    std::filesystem::copy_file(CL_RUNNER, runner);
    const struct {
        const char* game;  // as given after -game, from dir; empty: none (the data.win beside the runner)
        int status;
        std::string named;
    } cases[] = {
        {"g.win", 0, dir / "g.win"},
        {"./sub/../g.win", 0, dir / "g.win"},
        {"sub/./absent.win", 1, dir / "sub/absent.win"},
        {"", 0, dir / "sub/data.win"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.game);
        if (!*c.game) std::filesystem::copy_file(dir / "g.win", dir / "sub/data.win");
        const std::string log = dir / "debug.txt";
        std::filesystem::remove(log);
        int status = -1;
        const std::string output = cltest::RunCommand(
            "cd " + cltest::ShellQuote(dir.path()) + " && env -u DISPLAY -u WAYLAND_DISPLAY " + cltest::ShellQuote(runner) +
                " -headless -noaudio -debugoutput " + cltest::ShellQuote(log) +
                (*c.game ? std::string(" -game ") + cltest::ShellQuote(c.game) : std::string()) + " 2>&1",
            &status);
        EXPECT_EQ(status, c.status) << output;
        const std::string text = cltest::ReadFile(log);
        EXPECT_NE(text.find("RunnerLoadGame: " + c.named + "\n"), std::string::npos) << text;
        if (c.status != 0) {
            EXPECT_NE(output.find("Unable to find game!!: " + c.named + "\n"), std::string::npos) << output;
        }
    }
}

// A recording to play back that is missing, damaged (not a whole number of 3,034-byte steps) or a folder, and a
// recording that cannot be written, are named with the reason before the game starts, and the run ends with 1.
TEST(RunGame, ARecordingThatCannotBeUsedIsNamedAndTheGameDoesNotStart) {
    cltest::TempDir dir;
    std::string game = PlayedGame(dir);
    ASSERT_FALSE(game.empty());
    cltest::WriteFile(dir / "short.rec", std::string(100, '\0'));
    cltest::WriteFile(dir / "step_and_a_bit.rec", std::string(3035, '\0'));
    cltest::WriteFile(dir / "one_step.rec", std::string(3034, '\0'));
    cltest::WriteFile(dir / "file.txt", "a file, not a folder");
    std::filesystem::create_directories(dir / "folder.rec");
    struct Case {
        const char* switchName;
        std::string path;
        std::string error;  // empty: the game plays
    };
    const std::string back = "craftloom: cannot play back the recording ", into = "craftloom: cannot record input into ";
    const Case cases[] = {
        {"-playback", dir / "absent.rec", back + (dir / "absent.rec") + ": No such file or directory"},
        {"-playback", dir / "short.rec",
         back + (dir / "short.rec") + ": it is damaged or no recording: its 100 bytes are not a whole number of "
                                      "3034-byte steps"},
        {"-playback", dir / "step_and_a_bit.rec",
         back + (dir / "step_and_a_bit.rec") + ": it is damaged or no recording: its 3035 bytes are not a whole "
                                               "number of 3034-byte steps"},
        {"-playback", dir / "folder.rec", back + (dir / "folder.rec") + ": it is a folder"},
        {"-record", dir / "absent/out.rec", into + (dir / "absent/out.rec") + ": No such file or directory"},
        {"-record", dir / "file.txt/out.rec", into + (dir / "file.txt/out.rec") + ": Not a directory"},
        {"-record", dir / "folder.rec", into + (dir / "folder.rec") + ": it is a folder"},
        {"-playback", dir / "one_step.rec", ""},
        {"-record", dir / "new.rec", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.switchName) + " " + c.path);
        std::filesystem::remove(dir / "shown.txt");
        RunResult run = RunRunner("-headless -noaudio " + std::string(c.switchName) + " " + cltest::ShellQuote(c.path) +
                                  " -game " + cltest::ShellQuote(game) + " -output " + cltest::ShellQuote(dir / "shown.txt"));
        if (c.error.empty()) {
            EXPECT_EQ(run.status, 0) << run.output;
            EXPECT_EQ(cltest::ReadFile(dir / "shown.txt"), "played\n");
            continue;
        }
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_EQ(run.output, c.error + "\n");
        EXPECT_FALSE(std::filesystem::exists(dir / "shown.txt")) << "the game started";
    }
    EXPECT_EQ(std::filesystem::file_size(dir / "step_and_a_bit.rec"), 3035u) << "a refused recording is left as it was";
}

// Under -headless nothing is echoed and no dialog shows: a fatal script error still reaches whoever started the
// run, once on standard error, and the run ends with exit code 255.
TEST(RunGame, AFatalScriptErrorUnderHeadlessIsReportedOnStandardErrorWithExitCode255) {
    cltest::TempDir dir;
    std::string game = gamedata::Build(dir, R"({"bytecode_version": 16, "header": {"room_order": [0]},
        "rooms": [{"name": "r", "creation_code": {"asm": ["push.v self.never_set", "popz.v"]}}]})");
    ASSERT_FALSE(game.empty());
    int status = -1;
    const std::string errors = cltest::RunCommand(cltest::ShellQuote(CL_RUNNER) + " -headless -noaudio -game " +
                                                      cltest::ShellQuote(game) + " 2>&1 >/dev/null",
                                                  &status);
    EXPECT_EQ(status, 255) << errors;
    const size_t report = errors.find("FATAL ERROR in");
    ASSERT_NE(report, std::string::npos) << errors;
    EXPECT_NE(errors.find("never_set", report), std::string::npos) << errors;
    EXPECT_EQ(errors.find("FATAL ERROR in", report + 1), std::string::npos) << "once: " << errors;
}

// A call of a function the runtime does not know is refused when the game loads, with exit code 1 and before any
// room starts; only script_execute of a script the game does not have stops the running game, with 255.
TEST(RunGame, AnUnknownFunctionIsRefusedAtLoadAndAMissingScriptEndsTheGameWith255) {
    cltest::TempDir dir;
    struct Case {
        const char* name;
        const char* called;  // the function the code calls last
        const char* code;
        int status;
        const char* message;
    };
    const Case cases[] = {
        {"unknown", "no_such_function", R"(["push.s \"started\"", "conv.s.v", "call.i show_debug_message, 1", "popz.v",
                      "call.i no_such_function, 0", "popz.v"])",
         1, "Error on load\nUnable to find function no_such_function\n"},
        {"missing_script", "script_execute", R"(["push.s \"started\"", "conv.s.v", "call.i show_debug_message, 1", "popz.v",
                             "push.i 999", "conv.i.v", "call.i script_execute, 1", "popz.v"])",
         255, "call to non-existent script"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string game = gamedata::Build(
            dir, std::string(R"({"bytecode_version": 16, "header": {"room_order": [0]},
                "functions": ["show_debug_message", ")") + c.called + R"("],
                "rooms": [{"name": "r", "creation_code": {"asm": )" + c.code + "}}]}",
            std::string(c.name) + ".win");
        ASSERT_FALSE(game.empty());
        std::filesystem::remove(dir / "shown.txt");
        int status = -1;
        const std::string errors = cltest::RunCommand(cltest::ShellQuote(CL_RUNNER) + " -headless -noaudio -game " +
                                                          cltest::ShellQuote(game) + " -output " +
                                                          cltest::ShellQuote(dir / "shown.txt") + " 2>&1 >/dev/null",
                                                      &status);
        EXPECT_EQ(status, c.status) << errors;
        EXPECT_NE(errors.find(c.message), std::string::npos) << errors;
        // Refused at load, the game never started; stopped by the interpreter, it had.
        EXPECT_EQ(cltest::ReadFile(dir / "shown.txt").find("started") != std::string::npos, c.status == 255);
    }
}

// A game file that cannot be read says why, once on standard error, whether or not -headless is given
// (without a display there is no box to show it in).
TEST(RunGame, AGameFileThatCannotBeReadSaysWhyOnce) {
    cltest::TempDir dir;
    std::filesystem::create_directories(dir / "folder.win");
    ASSERT_EQ(mkfifo((dir / "pipe.win").c_str(), 0600), 0);
    struct Case {
        std::string path;
        std::string reason;
    };
    const Case cases[] = {
        {dir / "absent.win", "Unable to find game!!: "},
        {dir / "absent/below.win", "Unable to find game!!: "},
        {dir / "folder.win", " is a folder, not a game data file"},
        // Neither waits for data that may never come.
        {dir / "pipe.win", "The game file " + (dir / "pipe.win") + " is not a plain file"},
        {"/dev/zero", "The game file /dev/zero is not a plain file"},
    };
    for (const Case& c : cases) {
        for (const char* headless : {"-headless ", ""}) {
            SCOPED_TRACE(c.path + (headless[0] ? " headless" : ""));
            int status = -1;
            // Standard error alone: the runtime's log echo goes to standard output.
            const std::string errors = cltest::RunCommand("timeout -s KILL 20 env -u DISPLAY -u WAYLAND_DISPLAY " +
                                                              cltest::ShellQuote(CL_RUNNER) +
                                                              " " + headless + "-game " + cltest::ShellQuote(c.path) +
                                                              " 2>&1 >/dev/null",
                                                          &status);
            EXPECT_EQ(status, 1);
            const size_t first = errors.find(c.reason);
            ASSERT_NE(first, std::string::npos) << errors;
            EXPECT_EQ(errors.find(c.reason, first + 1), std::string::npos) << "said twice: " << errors;
        }
    }
}

TEST(RunGame, StartUpLogsItsStepsInOrderToTheDebugOutputFile) {
    cltest::TempDir dir;
    std::string path = gamedata::Build(dir, R"({"header": {"room_order": []}})");
    ASSERT_FALSE(path.empty());
    std::string log = dir / "debug.txt";
    RunResult run = RunRunner("-headless -game " + cltest::ShellQuote(path) + " -debugoutput " + cltest::ShellQuote(log));
    EXPECT_EQ(run.status, 1) << run.output;
    std::string text = cltest::ReadFile(log);
    const char* steps[] = {"Kuvo Works Runner v1.0(999)[r32908]", "RunnerLoadGame: ", "####!!!!$$$$$$ pwd - ",
                           "RunnerLoadGame() - ", "Checking if INIFile ", "!!!!No INI File ",
                           "Reading File ", "IFF wad found\n", "Get Resolution\n", "Get Header Information\n",
                           "InitCSLFunctions\n", "Create Window\n", "AdjustWindowRectEx\n", "RegisterClassEx\n",
                           "CreateWindowEx\n", "Init Graphics\n", "GR_D3D_Init()\n",
                           "Enable DwmEnableMMCSS\n", "Create D3D9Ex interface\n", "Enumerate Adapters\n",
                           "Selected Resolution: ", "Prepare to create device\n", "Creating D3D device", "Creating screen render target\n", "Get Device Caps\n",
                           "Graphics initialisation end...\n", "Background_InitTextures()\n",
                           "Sprite_InitTextures()\n", "Font_InitTextures()\n", "IO Init\n", "Process Messages\n",
                           "Splash!\n", "Start Frame\n", "Part Create Textures\n", "Debug Init Remote Interface\n",
                           "VM Init\n", "Create Score Form\n", "Create Load Form\n", "Create Error Form\n",
                           "Do The Work\n", "LoadGameData()\n",
                           "initialise everything!\n", "Process Chunk: GEN8"};
    size_t at = 0;
    for (const char* step : steps) {
        size_t found = text.find(step, at);
        EXPECT_NE(found, std::string::npos) << "missing or out of order: " << step << "\n" << text;
        if (found != std::string::npos) at = found;
    }
}

// An Intel adapter (its name read from the drawing device, in any case) switches to manual clears, and the
// start-up log says so right after the adapters are enumerated, before the resolution; -vanillaGFX skips the check.
TEST(RunGame, TheIntelCheckIsLoggedRightAfterTheAdapters) {
    cltest::TempDir dir;
    const std::string game = PlayedGame(dir);
    ASSERT_FALSE(game.empty());
    struct Case {
        const char* renderer;
        const char* switches;
        bool switched;
    } cases[] = {
        {"Mesa Intel(R) Graphics", "", true},
        {"mesa INTEL graphics", "", true},
        {"Mesa Intel(R) Graphics", "-vanillaGFX ", false},
        {"Other Graphics", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.renderer) + " " + c.switches);
        const std::string log = dir / "debug.txt";
        std::filesystem::remove(log);
        // A window on the offscreen driver makes its device at start-up; the renderer's name is the driver's
        // stand-in. The driver loses the copy it makes of that setting, so the sanitizer build's leak check is
        // left out of these runs.
        RunResult run;
        run.output = cltest::RunCommand("env SDL_VIDEODRIVER=offscreen force_gl_renderer=" + cltest::ShellQuote(c.renderer) +
                                            " ASAN_OPTIONS=\"${ASAN_OPTIONS}:detect_leaks=0\" " + cltest::ShellQuote(CL_RUNNER) + " -noaudio " + c.switches + "-game " +
                                            cltest::ShellQuote(game) + " -debugoutput " + cltest::ShellQuote(log) + " 2>&1",
                                        &run.status);
        ASSERT_EQ(run.status, 0) << run.output;
        const std::string text = cltest::ReadFile(log);
        const size_t adapters = text.find("Enumerate Adapters\n");
        const size_t resolution = text.find("Selected Resolution: ");
        const size_t manual = text.find("Switching to manual clears\n");
        ASSERT_NE(adapters, std::string::npos) << text;
        ASSERT_NE(resolution, std::string::npos) << text;
        if (!c.switched) {
            EXPECT_EQ(manual, std::string::npos) << text;
            continue;
        }
        EXPECT_EQ(text.find("Enumerate Adapters\nSwitching to manual clears\nSelected Resolution: "), adapters) << text;
        EXPECT_EQ(text.find("Switching to manual clears\n", manual + 1), std::string::npos) << "said twice: " << text;
    }
}

// The preparation announces each of its steps once, in its order.
TEST(RunGame, ThePreparationLogsEachStepOnceInOrder) {
    cltest::TempDir dir;
    std::string path = gamedata::Build(dir, R"({"header": {"room_order": [0]}, "functions": ["game_end"],
        "rooms": [{"name": "r", "creation_code": {"asm": ["call.i game_end, 0", "popz.v"]}}]})");
    ASSERT_FALSE(path.empty());
    std::string log = dir / "debug.txt";
    RunResult run = RunRunner("-noaudio -game " + cltest::ShellQuote(path) + " -debugoutput " + cltest::ShellQuote(log) +
                              " -headless");
    EXPECT_EQ(run.status, 0) << run.output;
    std::string text = cltest::ReadFile(log);
    size_t previous = 0;
    for (const char* step : {"PrepareGame()\n", "Extension_Prepare() \n", "Code_Constant_Prepare() \n",
                             "Script_Prepare() \n", "TimeLine_Prepare() \n", "Object_Prepare() \n",
                             "Room_Prepare() \n", "Sound_Prepare() \n", "InitGraphics() \n", "Finished PrepareGame() \n"}) {
        const size_t first = text.find(step);
        EXPECT_NE(first, std::string::npos) << step << text;
        if (first != std::string::npos) {
            EXPECT_EQ(text.find(step, first + 1), std::string::npos) << "twice: " << step;
            EXPECT_GT(first, previous) << "out of order: " << step << text;
            previous = first;
        }
    }
    // The sounds' step announces itself before its work: the sound device's own line (here that audio is off)
    // follows it.
    EXPECT_NE(text.find("Room_Prepare() \nSound_Prepare() \n"), std::string::npos) << text;
    // The assets' textures were made once, with the device, before input and the game's content.
    const size_t textures = text.find("Font_InitTextures()\n");
    EXPECT_LT(textures, text.find("IO Init\n")) << text;
    EXPECT_EQ(text.find("Font_InitTextures()\n", textures + 1), std::string::npos) << text;
}

TEST(RunGame, OptionsFileAndTheGameFolderReachTheRunWithoutAWindowUnderHeadless) {
    cltest::TempDir dir;
    std::string path = gamedata::Build(dir, R"({"header": {"room_order": []}})");
    ASSERT_FALSE(path.empty());
    cltest::WriteFile(dir / "options.ini", "[DEFAULT]\ndebugIP=127.0.0.1:6600\n");
    std::string log = dir / "debug.txt";
    // -profiledump takes two values: the game switch after them is still read as one.
    RunResult run = RunRunner("-headless -profiledump " + cltest::ShellQuote(dir / "p.txt") + " 5 -game " +
                              cltest::ShellQuote(path) + " -debugoutput " + cltest::ShellQuote(log));
    EXPECT_EQ(run.status, 1) << run.output;
    std::string text = cltest::ReadFile(log);
    std::string folder = std::filesystem::canonical(std::filesystem::path(path)).parent_path().string() + "/";
    // The file's whole text goes to the log before its settings apply.
    const size_t contents = text.find(folder + "options.ini file contents: [DEFAULT]\ndebugIP=127.0.0.1:6600\n\n");
    EXPECT_NE(contents, std::string::npos) << text;
    EXPECT_GT(text.find("debugIP=127.0.0.1 Port=6600\n"), contents) << text;
    EXPECT_NE(text.find("debugIP=127.0.0.1 Port=6600\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("!!!!No INI File"), std::string::npos) << text;
    EXPECT_NE(text.find("pwd - " + folder + "\n"), std::string::npos) << text;
    EXPECT_EQ((run.output + text).find("Failed to create mainwindow"), std::string::npos) << "no window under -headless";
}

// get_integer, get_string and get_open_filename in a headless run without a display show no dialog and name
// -headless in the reason; each answers as if cancelled and the game goes on.
TEST(RunGame, ADialogUnderHeadlessNamesHeadlessAsTheReasonItIsNotShown) {
    cltest::TempDir dir;
    const std::string game = gamedata::Build(dir, R"({"bytecode_version": 16, "header": {"room_order": [0]},
        "functions": ["show_debug_message", "get_integer", "get_string", "get_open_filename"],
        "rooms": [{"name": "r", "creation_code": {"asm": [
            "push.d 5", "conv.d.v", "push.s \"How many?\"", "conv.s.v", "call.i get_integer, 2",
            "call.i show_debug_message, 1", "popz.v",
            "push.s \"x\"", "conv.s.v", "push.s \"Name?\"", "conv.s.v", "call.i get_string, 2",
            "call.i show_debug_message, 1", "popz.v",
            "push.s \"\"", "conv.s.v", "push.s \"All|*.*\"", "conv.s.v", "call.i get_open_filename, 2",
            "call.i show_debug_message, 1", "popz.v"]}}]})");
    ASSERT_FALSE(game.empty());
    const std::string shown = dir / "shown.txt";
    int status = -1;
    const std::string output = cltest::RunCommand(
        "env -u WAYLAND_DISPLAY -u DISPLAY timeout 30 " + cltest::ShellQuote(CL_RUNNER) + " -headless -noaudio -game " +
            cltest::ShellQuote(game) + " -output " + cltest::ShellQuote(shown) + " 2>&1",
        &status);
    EXPECT_EQ(status, 0) << output;
    EXPECT_EQ(output, "No dialog is shown under -headless without a display and zenity: \"Game\" gets no answer\n"
                      "No dialog is shown under -headless without a display and zenity: \"Game\" gets no answer\n"
                      "No dialog is shown under -headless without a display and zenity: \"\" gets no answer\n");
    EXPECT_EQ(cltest::ReadFile(shown), "0\n\n\n");
}

// -oldexec runs no code, so under -headless nothing in the game could end the run: it ends once the first room
// has started, whether or not that room has creation code.
TEST(RunGame, OldExecUnderHeadlessEndsOnceTheFirstRoomStarts) {
    cltest::TempDir dir;
    const char* const kEnds = R"(["push.s \"ran\"", "conv.s.v", "call.i show_debug_message, 1", "popz.v",
                                  "call.i game_end, 0", "popz.v"])";
    const std::vector<std::pair<std::string, std::string>> recipes = {
        {"object.win", std::string(R"({"bytecode_version": 16, "header": {"room_order": [0]},
            "functions": ["show_debug_message", "game_end"],
            "objects": [{"name": "a", "events": [{"kind": "create", "number": 0, "asm": )") + kEnds + R"(}]}],
            "rooms": [{"name": "r", "instances": [{"x": 0, "y": 0, "object": "a"}]}]})"},
        {"room.win", std::string(R"({"bytecode_version": 16, "header": {"room_order": [0]},
            "functions": ["show_debug_message", "game_end"],
            "rooms": [{"name": "r", "creation_code": {"asm": )") + kEnds + "}}]}"},
    };
    const std::vector<std::string> games = gamedata::BuildAll(dir, recipes);
    for (size_t i = 0; i < games.size(); ++i) {
        SCOPED_TRACE(recipes[i].first);
        ASSERT_FALSE(games[i].empty());
        const std::string log = dir / (recipes[i].first + ".txt");
        int status = -1;
        const std::string output = cltest::RunCommand(
            "timeout 30 " + cltest::ShellQuote(CL_RUNNER) + " -headless -noaudio -oldexec -game " +
                cltest::ShellQuote(games[i]) + " -output " + cltest::ShellQuote(dir / "shown.txt") + " -debugoutput " +
                cltest::ShellQuote(log) + " 2>&1",
            &status);
        EXPECT_EQ(status, 0) << output;
        const std::string debug = cltest::ReadFile(log);
        EXPECT_NE(debug.find("Run_Start\n"), std::string::npos) << debug;
        EXPECT_NE(debug.find("under -headless"), std::string::npos) << debug;
        EXPECT_EQ(cltest::ReadFile(dir / "shown.txt"), "") << "no code ran";
    }
}

// The UTF-16 form of an ASCII text, with its byte-order mark.
std::string Utf16(const std::string& text, bool little) {
    std::string out = little ? "\xFF\xFE" : "\xFE\xFF";
    for (char c : text) out += little ? std::string{c, '\0'} : std::string{'\0', c};
    return out;
}

// options.ini is read whichever way a text editor saved it; its text reaches the log as UTF-8.
TEST(RunGame, OptionsFileIsReadInEveryEncodingAnEditorSavesIt) {
    cltest::TempDir dir;
    const std::string path = gamedata::Build(dir, R"({"header": {"room_order": []}})");
    ASSERT_FALSE(path.empty());
    const std::string text = "[DEFAULT]\n; comment\ndebugIP=127.0.0.1:6600\n";
    const std::pair<const char*, std::string> cases[] = {
        {"plain", text},
        {"CRLF", "[DEFAULT]\r\n; comment\r\ndebugIP=127.0.0.1:6600\r\n"},
        {"UTF-8 with its mark", "\xEF\xBB\xBF" + text},
        {"Latin-1", "[DEFAULT]\n; caf\xE9\ndebugIP=127.0.0.1:6600\n"},
        {"UTF-16 little-endian", Utf16(text, true)},
        {"UTF-16 big-endian", Utf16(text, false)},
    };
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        cltest::WriteFile(dir / "options.ini", bytes);
        const std::string log = dir / "debug.txt";
        std::filesystem::remove(log);
        const RunResult run = RunRunner("-headless -noaudio -game " + cltest::ShellQuote(path) + " -debugoutput " +
                                        cltest::ShellQuote(log));
        EXPECT_EQ(run.status, 1) << run.output;
        const std::string debug = cltest::ReadFile(log);
        EXPECT_NE(debug.find("debugIP=127.0.0.1 Port=6600\n"), std::string::npos) << debug;
    }
    // The UTF-16 text went to the log as the same text.
    EXPECT_NE(cltest::ReadFile(dir / "debug.txt").find("options.ini file contents: " + text + "\n"), std::string::npos);
}

}  // namespace

namespace {

// Shows a text: the body of an inline event or creation code.
std::string RunShow(const std::string& text) {
    return R"({"asm": ["push.s \")" + text + R"(\"", "conv.s.v", "call.i show_debug_message, 1", "popz.v"]})";
}

std::string ShowEvent(const std::string& kind, int number, const std::string& text) {
    std::string code = RunShow(text);
    return R"({"kind": ")" + kind + R"(", "number": )" + std::to_string(number) + ", " + code.substr(1, code.size() - 2) + "}";
}

// Plays a built game; skipped while this build has no reader for the objects or rooms it holds.
RunResult RunPlay(const cltest::TempDir& dir, const std::string& game, const std::string& switches) {
    std::string log = dir / "debug.txt";
    RunResult run = RunRunner(switches + " -game " + cltest::ShellQuote(game) + " -output " +
                              cltest::ShellQuote(dir / "output.txt") + " -debugoutput " + cltest::ShellQuote(log));
    std::string debug = cltest::ReadFile(log);
    if (debug.find("Chunk OBJT has no reader") != std::string::npos || debug.find("Chunk ROOM has no reader") != std::string::npos) {
        run.status = -2;
    }
    return run;
}

TEST(RunGame, HeadlessGameShowsTheFirstRoomsStartUpSequenceAndExits0AfterTheRoomsCreationCode) {
    cltest::TempDir dir;
    std::string recipe = R"({"bytecode_version": 16, "header": {"room_order": [0]}, "functions": ["show_debug_message"],
        "objects": [{"name": "a", "events": [)" + ShowEvent("create", 0, "create a") + ", " +
                         ShowEvent("other", 2, "game start a") + ", " + ShowEvent("other", 4, "room start a") + R"(]},
                    {"name": "b", "events": [)" + ShowEvent("create", 0, "create b") + ", " +
                         ShowEvent("other", 2, "game start b") + R"(]}],
        "rooms": [{"name": "first", "creation_code": )" + RunShow("room code") + R"(,
                   "instances": [{"object": "b", "creation_code": )" + RunShow("instance code b") + R"(},
                                 {"object": "a", "creation_code": )" + RunShow("instance code a") + R"(}]}]})";
    std::string game = gamedata::Build(dir, recipe);
    ASSERT_FALSE(game.empty());
    RunResult run = RunPlay(dir, game, "-headless -noaudio");
    if (run.status == -2) GTEST_SKIP() << "this build reads no objects or rooms yet";
    EXPECT_EQ(run.status, 0) << run.output;
    std::string output = cltest::ReadFile(dir / "output.txt");
    EXPECT_NE(output.find("create b\ninstance code b\ncreate a\ninstance code a\n"
                          "game start b\ngame start a\nroom code\n"),
              std::string::npos)
        << output;
    EXPECT_EQ(output.find("room start a"), std::string::npos) << "the run ends right after the room's creation code";
}

// Libraries opened on first use stay out of a run that never calls them: the loader's list of what it
// loaded names none of them.
TEST(RunGame, AnEmptyGameLoadsNoLibraryItNeverCalls) {
    cltest::TempDir dir;
    std::string game = gamedata::Build(dir, R"({"bytecode_version": 16, "header": {"room_order": [0]},
        "functions": ["game_end"], "rooms": [{"name": "r", "creation_code": {"asm": ["call.i game_end, 0", "popz.v"]}}]})");
    ASSERT_FALSE(game.empty());
    int status = -1;
    std::string loads = cltest::RunCommand("LD_DEBUG=files " + cltest::ShellQuote(CL_RUNNER) + " -headless -noaudio -game " +
                                               cltest::ShellQuote(game) + " -output " + cltest::ShellQuote(dir / "out.txt") + " 2>&1",
                                           &status);
    EXPECT_EQ(status, 0) << loads;
    ASSERT_NE(loads.find("libc.so"), std::string::npos) << "the loader lists what it loads";
    for (const char* library : {"libzip.so", "libcrypto.so", "libcurl.so", "libfreetype.so", "libOpenGL.so",
                                "libopenal.so", "libpng16.so", "libjpeg.so", "libgif.so", "libjson-c.so",
                                "libutf8proc.so"}) {
        EXPECT_EQ(loads.find(library), std::string::npos) << library;
    }
}

TEST(RunGame, WithoutHeadlessTheGameOpensItsWindowAndEndsThroughGameEnd) {
    cltest::TempDir dir;
    std::string recipe = R"({"bytecode_version": 16, "header": {"room_order": [0]},
        "functions": ["show_debug_message", "game_end"],
        "rooms": [{"name": "only", "creation_code": {"asm": ["push.s \"room code\"", "conv.s.v",
            "call.i show_debug_message, 1", "popz.v", "call.i game_end, 0", "popz.v"]}}]})";
    std::string game = gamedata::Build(dir, recipe);
    ASSERT_FALSE(game.empty());
    RunResult run = RunPlay(dir, game, "-noaudio");
    if (run.status == -2) GTEST_SKIP() << "this build reads no rooms yet";
    EXPECT_EQ(run.status, 0) << run.output;
    std::string output = cltest::ReadFile(dir / "output.txt");
    EXPECT_NE(output.find("room code\n"), std::string::npos) << output;
    EXPECT_EQ((run.output + output).find("Failed to create mainwindow"), std::string::npos) << output;
}

TEST(RunGame, AWindowedRunWhoseDrawingDeviceCannotBeMadeEndsBeforeTheFirstRoom) {
    cltest::TempDir dir;
    std::string recipe = R"({"bytecode_version": 16, "header": {"room_order": [0]}, "functions": ["show_debug_message"],
        "rooms": [{"name": "only", "creation_code": {"asm": ["push.s \"room code\"", "conv.s.v",
            "call.i show_debug_message, 1", "popz.v"]}}]})";
    std::string game = gamedata::Build(dir, recipe);
    ASSERT_FALSE(game.empty());
    // The driver offers no context new enough for the device.
    cltest::ScopedEnv oldDriver("MESA_GL_VERSION_OVERRIDE", "2.1");
    RunResult run = RunPlay(dir, game, "-noaudio");
    if (run.output.find("Failed to create mainwindow") != std::string::npos) GTEST_SKIP() << "no window here";
    if (run.status == 0) GTEST_SKIP() << "this driver made a device anyway";
    EXPECT_EQ(run.status, 255) << run.output;  // the device layer's exit code -1
    EXPECT_NE(run.output.find("Failed to create Direct3D Device."), std::string::npos) << run.output;
    EXPECT_EQ(cltest::ReadFile(dir / "output.txt").find("room code"), std::string::npos) << "no room started";
}

// SIGINT, SIGTERM and SIGHUP (a closed terminal) end the game in order (its game-end events run and the text file
// it holds open is written), then the process ends with 128 and the signal's number, as a shell reports a program
// the signal ended.
TEST(RunGame, AStopSignalEndsTheRunWithItsEndEventsAndExitCode128PlusTheSignal) {
    cltest::TempDir dir;
    // The instance opens a text file, writes to it and never closes it.
    const std::string holdFile = R"({"kind": "create", "number": 0, "asm": ["push.s \"held.txt\"", "conv.s.v",
        "call.i file_text_open_write, 1", "pop.v.v self.f", "push.s \"kept\"", "conv.s.v", "push.v self.f",
        "call.i file_text_write_string, 2", "popz.v"]})";
    std::string recipe = R"({"bytecode_version": 16, "header": {"name": "Stop", "room_order": [0]},
        "functions": ["show_debug_message", "file_text_open_write", "file_text_write_string"],
        "objects": [{"name": "a", "events": [)" + holdFile + ", " + ShowEvent("other", 3, "game end a") + R"(]}],
        "rooms": [{"name": "only", "instances": [{"object": "a"}]}]})";
    std::string game = gamedata::Build(dir, recipe);
    ASSERT_FALSE(game.empty());
    const struct {
        const char* name;
        const char* switches;
        int status;
    } cases[] = {{"TERM", "-noaudio", 143},
                 {"INT", "-noaudio", 130},
                 {"TERM", "-noaudio -headless", 143},
                 {"HUP", "-noaudio", 129},
                 {"HUP", "-noaudio -headless", 129}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.switches);
        std::string log = dir / "debug.txt", shown = dir / "output.txt", held = dir / "data/craftloom/Stop/held.txt";
        std::remove(log.c_str());
        std::remove(shown.c_str());
        std::remove(held.c_str());
        // The game runs until it is asked to end. A background job starts with SIGINT ignored unless told not to.
        std::string command = "env --default-signal=INT,HUP XDG_DATA_HOME=" + cltest::ShellQuote(dir / "data") + " " +
                              cltest::ShellQuote(CL_RUNNER) + " " + c.switches + " -game " +
                              cltest::ShellQuote(game) + " -output " + cltest::ShellQuote(shown) + " -debugoutput " +
                              cltest::ShellQuote(log) + " >/dev/null 2>&1 & pid=$!; for i in $(seq 300); do grep -q " +
                              "'Entering main loop' " + cltest::ShellQuote(log) + " 2>/dev/null && break; sleep 0.1; done; " +
                              "kill -" + c.name + " $pid; wait $pid";
        int status = -1;
        cltest::RunCommand(command, &status);
        std::string output = cltest::ReadFile(shown);
        EXPECT_EQ(status, c.status) << output;
        EXPECT_NE(output.find("game end a\n"), std::string::npos) << output;
        EXPECT_EQ(cltest::ReadFile(held), "kept");
    }
}

// A game stuck in a loop of its code never gets back to the frame loop where the run would end in order: the
// signal still ends it, within seconds, with 128 and the signal's number and a line on standard error that says
// why its end events did not run.
TEST(RunGame, AStopSignalEndsAGameStuckInALoopOfItsCode) {
    cltest::TempDir dir;
    // A bare jump back, and a counting loop whose compare and branch run together.
    const std::string shown = "\"push.s \\\"looping\\\"\", \"conv.s.v\", \"call.i show_debug_message, 1\", \"popz.v\", ";
    const struct {
        const char* name;
        const char* signal;
        std::string loop;
        int status;
    } cases[] = {
        {"jump", "INT", shown + R"("top:", "b top")", 130},
        {"count", "TERM", shown + R"("push.i 0", "conv.i.v", "pop.v.v self.n", "top:", "push.v self.n", "push.i 1",
            "add.i.v", "pop.v.v self.n", "push.v self.n", "push.i 0", "set.i.v ge", "bt top")", 143},
    };
    std::vector<std::pair<std::string, std::string>> recipes;
    for (const auto& c : cases) {
        recipes.emplace_back(std::string(c.name) + ".win",
                             R"({"bytecode_version": 16, "header": {"room_order": [0]}, "functions": ["show_debug_message"],
            "objects": [{"name": "a", "events": [{"kind": "create", "number": 0, "asm": [)" + c.loop + "]}, " +
                                 ShowEvent("other", 3, "game end a") + R"(]}],
            "rooms": [{"name": "only", "instances": [{"object": "a"}]}]})");
    }
    const std::vector<std::string> games = gamedata::BuildAll(dir, recipes);
    for (size_t i = 0; i < games.size(); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(std::string(c.name) + " " + c.signal);
        ASSERT_FALSE(games[i].empty());
        const std::string output = dir / "output.txt", errors = dir / "errors.txt";
        std::remove(output.c_str());
        // Signalled once the loop runs; a runner the signal does not end is killed after ten seconds.
        const std::string command =
            "env --default-signal=INT " + cltest::ShellQuote(CL_RUNNER) + " -headless -noaudio -game " +
            cltest::ShellQuote(games[i]) + " -output " + cltest::ShellQuote(output) + " >/dev/null 2>" +
            cltest::ShellQuote(errors) + " & pid=$!; for i in $(seq 300); do grep -q looping " +
            cltest::ShellQuote(output) + " 2>/dev/null && break; sleep 0.05; done; kill -" + c.signal +
            " $pid; for i in $(seq 200); do kill -0 $pid 2>/dev/null || break; sleep 0.05; done; " +
            "kill -KILL $pid 2>/dev/null; wait $pid";
        int status = -1;
        cltest::RunCommand(command, &status);
        const std::string said = cltest::ReadFile(errors);
        EXPECT_EQ(status, c.status) << said;
        EXPECT_NE(said.find(std::string("craftloom: SIG") + c.signal + " came while the game's code ran"),
                  std::string::npos)
            << said;
        EXPECT_NE(said.find("without its end events, with exit code " + std::to_string(c.status) + "\n"),
                  std::string::npos)
            << said;
        EXPECT_EQ(cltest::ReadFile(output), "looping\n");
    }
}

}  // namespace

TEST(RunGame, APlaybackFileDrivesTheKeyEventsAndARecordingWritesOneRecordPerStep) {
    cltest::TempDir dir;
    std::string endGame = R"({"kind": "step", "number": 0, "asm": ["call.i game_end, 0", "popz.v"]})";
    std::string recipe = R"({"bytecode_version": 16, "header": {"room_order": [0]},
        "functions": ["show_debug_message", "game_end"],
        "objects": [{"name": "a", "events": [)" + ShowEvent("keypress", 65, "A pressed") + ", " +
                         ShowEvent("keyboard", 65, "A held") + ", " + endGame + R"(]}],
        "rooms": [{"name": "first", "instances": [{"object": "a"}]}]})";
    std::string game = gamedata::Build(dir, recipe);
    ASSERT_FALSE(game.empty());
    // One recorded step: the A key (65) down and pressed.
    std::string record(3034, '\0');
    record[2060 + 65] = 1;
    record[2572 + 65] = 1;
    cltest::WriteFile(dir / "input.rec", record);
    RunResult run = RunPlay(dir, game, "-noaudio -playback " + cltest::ShellQuote(dir / "input.rec"));
    if (run.status == -2) GTEST_SKIP() << "this build reads no objects or rooms yet";
    if (run.output.find("Failed to create mainwindow") != std::string::npos) GTEST_SKIP() << "no window here";
    EXPECT_EQ(run.status, 0) << run.output;
    std::string output = cltest::ReadFile(dir / "output.txt");
    EXPECT_NE(output.find("A held\nA pressed\n"), std::string::npos) << output;

    std::filesystem::remove(dir / "output.txt");
    RunResult recorded = RunPlay(dir, game, "-noaudio -record " + cltest::ShellQuote(dir / "out.rec"));
    EXPECT_EQ(recorded.status, 0) << recorded.output;
    std::string written = cltest::ReadFile(dir / "out.rec");
    EXPECT_EQ(written.size(), 3034u) << "one step ran";
    EXPECT_EQ(cltest::ReadFile(dir / "output.txt").find("A pressed"), std::string::npos);
}

// The debug-information file is the game file's name with its extension changed to ".kxdebug"; a game file
// without an extension has none, even in a folder whose name holds a dot.
TEST(RunGame, DebugInformationBesideTheGameFile) {
    cltest::TempDir dir;
    std::string game = PlayedGame(dir);
    ASSERT_FALSE(game.empty());
    std::filesystem::create_directories(dir / "pack.d");
    std::filesystem::copy_file(game, dir / "pack.d/game");
    // A FORM whose one chunk names no scripts: read, it logs its chunk before the game file is read.
    const std::string debugInfo("FORM\x0c\x00\x00\x00SCPT\x04\x00\x00\x00\x00\x00\x00\x00", 20);
    cltest::WriteFile(std::filesystem::path(game).replace_extension(".kxdebug"), debugInfo);
    cltest::WriteFile(dir / "pack.kxdebug", debugInfo);
    struct {
        std::string game;
        bool read;
    } cases[] = {{game, true}, {dir / "pack.d/game", false}};
    for (const auto& c : cases) {
        std::string log = dir / "debug.txt";
        std::string shown = dir / "shown.txt";
        std::filesystem::remove(log);
        std::filesystem::remove(shown);
        RunResult run = RunRunner("-headless -noaudio -game " + cltest::ShellQuote(c.game) + " -debugoutput " +
                                  cltest::ShellQuote(log) + " -output " + cltest::ShellQuote(shown));
        EXPECT_EQ(run.status, 0) << c.game << run.output;
        EXPECT_EQ(cltest::ReadFile(shown), "played\n") << c.game;
        std::string text = cltest::ReadFile(log);
        const size_t reading = text.find("Reading File ");
        ASSERT_NE(reading, std::string::npos) << text;
        EXPECT_EQ(text.substr(0, reading).find("Process Chunk: SCPT   4\n") != std::string::npos, c.read)
            << c.game << "\n" << text;
    }
}

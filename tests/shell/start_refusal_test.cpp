// A game file the load refuses is refused before the window opens: with a display (the offscreen driver
// here) no window and no device are made, and the message is the one a -headless run gives. A good game
// still opens its window, and the check before it writes nothing to the run's log.
#include <gtest/gtest.h>

#include <string>

#include "shell/game_data_fixture.h"
#include "support/test_support.h"

namespace {

struct GameRun {
    int status = -1;
    std::string output;  // standard output and standard error
    std::string log;     // the -debugoutput file
};

// The runner without a display variable: the window layer falls back to the offscreen driver, so a
// window and a device are really made, and no dialog can wait for an answer.
GameRun RunGame(const cltest::TempDir& dir, const std::string& game, const std::string& switches) {
    GameRun run;
    const std::string log = dir / "debug.txt";
    std::remove(log.c_str());
    run.output = cltest::RunCommand("env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER " +
                                        cltest::ShellQuote(CL_RUNNER) + " " + switches + " -noaudio -game " +
                                        cltest::ShellQuote(game) + " -debugoutput " + cltest::ShellQuote(log) +
                                        " 2>&1",
                                    &run.status);
    run.log = cltest::ReadFile(log);
    return run;
}

size_t CountRefusals(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

struct RefusedCase {
    const char* name;
    const char* recipe;
    const char* message;
};

// A refusal by a chunk reader, by the chunk walk, by the checks after it and by the preparation.
const RefusedCase kRefused[] = {
    {"room caption outside the file",
     R"({"header": {"room_order": [0]}, "rooms": [{"name": "r"}],
         "damage": [{"op": "set_record_word", "record": "room:0", "at": 4, "value": 4000000000}]})",
     "has a caption outside the file"},
    {"room instance with a negative id",
     R"({"bytecode_version": 16, "header": {"room_order": [0]},
         "objects": [{"name": "o"}], "rooms": [{"name": "r", "instances": [{"x": 0, "y": 0, "object": "o", "id": -5}]}]})",
     "an instance with a negative id"},
    {"unknown chunk", R"({"header": {"room_order": [0]}, "chunks": [{"tag": "ABCD", "hex": "00000000"}]})",
     "a chunk this runtime does not know"},
    {"first room missing", R"({"header": {"room_order": [3]}})",
     "The room order starts with room 3, which the game file does not hold."},
};

TEST(StartRefusal, ARefusedGameOpensNoWindowAndSaysWhatAHeadlessRunSays) {
    cltest::TempDir dir;
    std::vector<std::pair<std::string, std::string>> recipes;
    for (const RefusedCase& c : kRefused) recipes.emplace_back(std::string(c.name) + ".win", c.recipe);
    std::vector<std::string> paths = gamedata::BuildAll(dir, recipes);
    for (size_t i = 0; i < paths.size(); ++i) {
        SCOPED_TRACE(kRefused[i].name);
        ASSERT_FALSE(paths[i].empty());
        GameRun headless = RunGame(dir, paths[i], "-headless");
        GameRun windowed = RunGame(dir, paths[i], "");
        EXPECT_EQ(headless.status, 1) << headless.output;
        EXPECT_EQ(windowed.status, 1) << windowed.output;
        EXPECT_NE(headless.output.find(kRefused[i].message), std::string::npos) << headless.output;
        EXPECT_NE(windowed.output.find(kRefused[i].message), std::string::npos) << windowed.output;
        // Neither the window nor the device was made.
        EXPECT_EQ(windowed.log.find("CreateWindowEx"), std::string::npos) << windowed.log;
        EXPECT_EQ(windowed.log.find("GR_D3D_Init()"), std::string::npos) << windowed.log;
        EXPECT_NE(windowed.log.find("no window is opened"), std::string::npos) << windowed.log;
        // The refusal itself comes from the load, in its place after the start-up steps.
        EXPECT_LT(windowed.log.find("Create Window\n"), windowed.log.find("LoadGameData()\n")) << windowed.log;
        EXPECT_EQ(CountRefusals(windowed.log, "LoadGameData()\n"), 1u) << windowed.log;
    }
}

TEST(StartRefusal, AGoodGameOpensItsWindowAndItsLogHoldsOneLoad) {
    cltest::TempDir dir;
    const std::string game = gamedata::Build(dir, std::string(R"({"bytecode_version": 16, "header": {"room_order": [0]},
        "functions": ["show_debug_message", "game_end"],
        "rooms": [{"name": "only", "creation_code": {"asm": ["push.s \"room code\"", "conv.s.v",
            "call.i show_debug_message, 1", "popz.v", "call.i game_end, 0", "popz.v"]}}]})"));
    ASSERT_FALSE(game.empty());
    GameRun run = RunGame(dir, game, "");
    if (run.output.find("Failed to create mainwindow") != std::string::npos) GTEST_SKIP() << "no window here";
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.log.find("CreateWindowEx"), std::string::npos) << run.log;
    EXPECT_EQ(run.log.find("no window is opened"), std::string::npos) << run.log;
    // The trial load before the window writes nothing: every step of the load is logged once, in order.
    for (const char* step : {"LoadGameData()\n", "Process Chunk: GEN8", "Process Chunk: ROOM", "PrepareGame()\n",
                             "Object_Prepare() \n"}) {
        EXPECT_EQ(CountRefusals(run.log, step), 1u) << step << "\n" << run.log;
    }
    EXPECT_LT(run.log.find("CreateWindowEx"), run.log.find("LoadGameData()\n"));
    EXPECT_EQ(CountRefusals(run.output, "room code"), 1u) << run.output;
}

}  // namespace

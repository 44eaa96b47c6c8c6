// Game changes played through the runner: a launcher game hands over to another game file, taken from
// its save area or shipped beside it, and the handed game runs in the same process.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "shell/game_data_fixture.h"
#include "support/play_game.h"
#include "support/test_support.h"

namespace {

// A launcher whose one instance hands `game` over when it is created, with the saves in "slot". (Room
// creation code would not do: under -headless the process ends right after it.)
std::string Launcher(const std::string& game) {
    const std::vector<std::string> handOver = {
        "push.d 0", "conv.d.v", "push.d 0", "conv.d.v", "push.s \"slot\"", "conv.s.v",
        "push.s \"" + game + "\"", "conv.s.v", "call.i kxw_player_run, 4", "popz.v", "exit.i"};
    return R"({"header": {"name": "launcher", "room_order": [0]},
               "objects": [{"name": "hand", "events": [{"kind": "create", "asm": )" +
           gamedata::AsmLines(handOver) + R"(}]}],
               "rooms": [{"name": "start", "instances": [{"object": "hand"}]}]})";
}

// A game that reaches for native code three ways and shows what it got: external_define0 of the test
// library (an id, or -1), a package function of it (3 + 4, or 0 without the library), and whether the
// Steam library started. Its room creation code ends the process under -headless.
std::string NativeCodeGame() {
    auto show = [](std::vector<std::string> lines) {
        lines.insert(lines.end(), {"call.i show_debug_message, 1", "popz.v"});
        return lines;
    };
    std::vector<std::string> code;
    for (const auto& part : {
             show({"push.d 0", "conv.d.v", "push.s \"ext_count\"", "conv.s.v", "push.s \"ext_lib.so\"", "conv.s.v",
                   "call.i external_define0, 3"}),
             show({"push.d 4", "conv.d.v", "push.d 3", "conv.d.v", "call.i pack_add, 2"}),
             show({"call.i steam_initialised, 0"}),
         }) {
        code.insert(code.end(), part.begin(), part.end());
    }
    code.push_back("exit.i");
    return R"({"header": {"name": "handed", "room_order": [0], "steam_app_id": -480},
               "rooms": [{"name": "first", "creation_code": {"asm": )" +
           gamedata::AsmLines(code) + R"(}}],
               "extensions": [{"name": "pack", "files": [{"name": "ext_lib.dll", "kind": 1, "functions": [
                   {"name": "pack_add", "id": 1, "args": [2, 2], "returns": 2, "external": "ext_add"}]}]}]})";
}

size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

TEST(GameChangeRun, AGameFromTheSaveAreaLoadsNoNativeCodeWhereAShippedOneDoes) {
    struct Case {
        const char* what;
        bool fromSaveArea;
        const char* shown;  // external_define0's id, the package call, steam_initialised
    };
    const Case cases[] = {
        // The first game wrote the game file and both libraries into its save folder, which becomes
        // the handed game's folder: none of it may load.
        {"from the save area", true, "-1\n0\n0\n"},
        // The same files shipped beside the launcher load as the game's own, as when started directly
        // (the package's function took the first id).
        {"shipped beside the launcher", false, "1\n7\n1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cltest::TempDir dir;
        std::filesystem::create_directories(dir / "game");
        const std::string folder = c.fromSaveArea ? dir / "data/craftloom/launcher/" : dir / "game/";
        std::filesystem::create_directories(folder);
        cltest::WriteFile(folder + "ext_lib.so", cltest::ReadFile(CL_TEST_EXT_LIB));
        cltest::WriteFile(folder + "libsteam_api.so", cltest::ReadFile(CL_TEST_STEAM_LIB));
        cltest::TempDir builds;
        const std::string handed = gamedata::Build(builds, NativeCodeGame(), "child.win");
        const std::string launcher = gamedata::Build(builds, Launcher("child.win"), "launcher.win");
        ASSERT_FALSE(handed.empty() || launcher.empty());
        std::filesystem::copy_file(handed, folder + "child.win");
        std::filesystem::copy_file(launcher, dir / "game/launcher.win");

        cltest::GamePlay run = cltest::PlayGame(dir, dir / "game/launcher.win");
        EXPECT_EQ(run.status, 0) << run.console;
        EXPECT_NE(run.shown.find(c.shown), std::string::npos) << run.shown << run.console;
        if (c.fromSaveArea) {
            EXPECT_NE(run.shown.find("a game started from a save folder loads no native code"), std::string::npos)
                << run.shown;
        }
    }
}

TEST(GameChangeRun, AHandedGameThatCannotStartEndsTheLaunchersLoop) {
    cltest::TempDir dir;
    std::filesystem::create_directories(dir / "game");
    const std::string launcher = gamedata::Build(dir, Launcher("absent.win"), "game/launcher.win");
    ASSERT_FALSE(launcher.empty());

    cltest::GamePlay run = cltest::PlayGame(dir, launcher);
    // The launcher hands the missing game over once; its failure ends the process instead of running
    // the launcher, which would hand it over again.
    EXPECT_EQ(run.status, 1) << run.console;
    EXPECT_EQ(Count(run.console, "Unable to find game!!: "), 1u) << run.console;
    EXPECT_NE(run.console.find("that another game handed over could not be started; its launcher "),
              std::string::npos)
        << run.console;
}

}  // namespace

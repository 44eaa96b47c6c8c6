// Game changes played through the runner: a launcher game hands over to another game file, taken from
// its save area or shipped beside it, and the handed game runs in the same process.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "shell/game_data_fixture.h"
#include "support/free_port.h"
#include "support/play_game.h"
#include "support/test_support.h"

namespace {

// Assembly that pushes the path of the game to hand over: a name the sandbox resolves.
std::vector<std::string> PushText(const std::string& text) { return {"push.s \"" + text + "\"", "conv.s.v"}; }

// A launcher whose one instance hands the game `pushGame` leaves on the stack over when it is created, with the
// saves in "slot". (Room creation code would not do: under -headless the process ends right after it.) It
// names a Steam application, so a Steam library beside it starts (and opens its workshop items).
std::string Launcher(const std::vector<std::string>& pushGame) {
    std::vector<std::string> handOver = {"push.d 0", "conv.d.v", "push.d 0", "conv.d.v", "push.s \"slot\"", "conv.s.v"};
    handOver.insert(handOver.end(), pushGame.begin(), pushGame.end());
    handOver.insert(handOver.end(), {"call.i kxw_player_run, 4", "popz.v", "exit.i"});
    return R"({"header": {"name": "launcher", "room_order": [0], "steam_app_id": -480},
               "objects": [{"name": "hand", "events": [{"kind": "create", "asm": )" +
           gamedata::AsmLines(handOver) + R"(}]}],
               "rooms": [{"name": "start", "instances": [{"object": "hand"}]}]})";
}
std::string Launcher(const std::string& game) { return Launcher(PushText(game)); }

// A game that reaches for native code three ways and shows what it got: external_define0 of the library
// (an id, or -1), a package function of the test library in its own folder (3 + 4, or 0 without the
// library), and whether the Steam library started. Its room creation code ends the process under -headless.
std::string NativeCodeGame(const std::string& library = "ext_lib.so") {
    auto show = [](std::vector<std::string> lines) {
        lines.insert(lines.end(), {"call.i show_debug_message, 1", "popz.v"});
        return lines;
    };
    std::vector<std::string> code;
    for (const auto& part : {
             show({"push.d 0", "conv.d.v", "push.s \"ext_count\"", "conv.s.v", "push.s \"" + library + "\"",
                   "conv.s.v", "call.i external_define0, 3"}),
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

// Every route by which a game hands over to a file beside libraries: the handed game's run loads none of
// them, whoever wrote them, and its external built-ins answer as barred.
TEST(GameChangeRun, AGameHandedOverLoadsNoNativeCodeWhereverItsFileLies) {
    enum class Route { kSaveArea, kShipped, kSaveInsideGame, kWorkshop, kPicked };
    struct Case {
        const char* what;
        Route route;
    };
    const Case cases[] = {
        // The first game wrote the game file and both libraries into its save folder, which becomes the
        // handed game's folder.
        {"from the save area", Route::kSaveArea},
        // The same files shipped beside the launcher.
        {"shipped beside the launcher", Route::kShipped},
        // The save folder lies inside the game folder: the handed game names the library the first game
        // wrote there by its path below the game folder.
        {"save folder inside the game folder", Route::kSaveInsideGame},
        // An installed workshop item's folder, which the launcher's Steam library opened up.
        {"workshop item folder", Route::kWorkshop},
        // A file the player picked in an open dialog.
        {"picked in an open dialog", Route::kPicked},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cltest::TempDir dir;
        // The launcher's folder: for the save folder inside it, the test's folder itself (the saves are
        // under dir/data).
        const std::string gameFolder = c.route == Route::kSaveInsideGame ? dir.path() + "/" : dir / "game/";
        const std::string saveArea = dir / "data/craftloom/launcher/";
        std::string folder;  // where the handed game and its libraries lie
        switch (c.route) {
            case Route::kSaveArea: folder = saveArea; break;
            case Route::kShipped: folder = gameFolder; break;
            case Route::kSaveInsideGame: folder = gameFolder; break;
            case Route::kWorkshop: folder = dir / "workshop/"; break;
            case Route::kPicked: folder = dir / "picked/"; break;
        }
        std::filesystem::create_directories(gameFolder);
        std::filesystem::create_directories(folder);
        std::filesystem::create_directories(saveArea);
        const std::string libraryFolder = c.route == Route::kSaveInsideGame ? saveArea : folder;
        cltest::WriteFile(libraryFolder + "ext_lib.so", cltest::ReadFile(CL_TEST_EXT_LIB));
        cltest::WriteFile(folder + "libsteam_api.so", cltest::ReadFile(CL_TEST_STEAM_LIB));
        // The launcher's own Steam library, which opens the workshop item up.
        if (c.route == Route::kWorkshop) cltest::WriteFile(gameFolder + "libsteam_api.so", cltest::ReadFile(CL_TEST_STEAM_LIB));
        std::string environment;
        std::vector<std::string> pushGame = PushText("child.win");
        if (c.route == Route::kWorkshop) {
            environment = "STAND_IN_WORKSHOP_FOLDER=" + cltest::ShellQuote(dir / "workshop");
            pushGame = PushText(folder + "child.win");
        } else if (c.route == Route::kPicked) {
            // The dialog program answers with the file the player picks.
            std::filesystem::create_directories(dir / "bin");
            cltest::WriteFile(dir / "bin/zenity", "#!/bin/sh\necho '" + folder + "child.win'\n");
            std::filesystem::permissions(dir / "bin/zenity", std::filesystem::perms::owner_all);
            environment = "DISPLAY=:99 SDL_VIDEODRIVER=offscreen PATH=" + cltest::ShellQuote(dir / "bin") + ":\"$PATH\"";
            pushGame = {"push.s \"\"", "conv.s.v", "push.s \"\"", "conv.s.v", "call.i get_open_filename, 2"};
        }
        cltest::TempDir builds;
        const std::string library =
            c.route == Route::kSaveInsideGame ? "data/craftloom/launcher/ext_lib.so" : "ext_lib.so";
        const std::string handed = gamedata::Build(builds, NativeCodeGame(library), "child.win");
        const std::string launcher = gamedata::Build(builds, Launcher(pushGame), "launcher.win");
        ASSERT_FALSE(handed.empty() || launcher.empty());
        std::filesystem::copy_file(handed, folder + "child.win");
        std::filesystem::copy_file(launcher, gameFolder + "launcher.win");

        cltest::GamePlay run = cltest::PlayGame(dir, gameFolder + "launcher.win", environment);
        EXPECT_EQ(run.status, 0) << run.console;
        // external_define0 answers -1, the package's function 0, and Steam did not start.
        EXPECT_NE(run.shown.find("-1\n0\n0\n"), std::string::npos) << run.shown << run.console;
        EXPECT_NE(run.shown.find("was not loaded: a game handed over by another game loads no native code"),
                  std::string::npos)
            << run.shown;
    }
}

// The same game started directly loads what lies in its own folder: the bar is the game change's.
TEST(GameChangeRun, TheHandedGameStartedDirectlyLoadsItsOwnLibraries) {
    cltest::TempDir dir;
    std::filesystem::create_directories(dir / "game");
    cltest::WriteFile(dir / "game/ext_lib.so", cltest::ReadFile(CL_TEST_EXT_LIB));
    cltest::WriteFile(dir / "game/libsteam_api.so", cltest::ReadFile(CL_TEST_STEAM_LIB));
    const std::string game = gamedata::Build(dir, NativeCodeGame(), "game/child.win");
    ASSERT_FALSE(game.empty());
    cltest::GamePlay run = cltest::PlayGame(dir, game);
    EXPECT_EQ(run.status, 0) << run.console;
    // The package's function took the first id.
    EXPECT_NE(run.shown.find("1\n7\n1\n"), std::string::npos) << run.shown << run.console;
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

// A hand-over shows the command line of the game it starts, which returns to the launcher; the return to the
// launcher shows none.
TEST(GameChangeRun, AHandOverShowsTheCommandLineOfTheGameItStartsAndTheReturnShowsNone) {
    cltest::TempDir dir;
    std::filesystem::create_directories(dir / "game");
    // The launcher hands over in its first run and ends the game in the run it is returned to.
    std::vector<std::string> create = {"call.i kxw_player_restarted, 0", "conv.v.b", "bt back"};
    for (const char* line : {"push.d 0", "conv.d.v", "push.d 0", "conv.d.v", "push.s \"slot\"", "conv.s.v",
                             "push.s \"child.win\"", "conv.s.v", "call.i kxw_player_run, 4", "popz.v", "exit.i",
                             "back:", "push.s \"launcher again\"", "conv.s.v", "call.i show_debug_message, 1", "popz.v",
                             "call.i game_end, 0", "popz.v", "exit.i"}) {
        create.emplace_back(line);
    }
    const std::string launcher = gamedata::Build(dir, R"({"header": {"name": "launcher", "room_order": [0]},
        "objects": [{"name": "hand", "events": [{"kind": "create", "asm": )" + gamedata::AsmLines(create) + R"(}]}],
        "rooms": [{"name": "start", "instances": [{"object": "hand"}]}]})", "game/launcher.win");
    const std::string child = gamedata::Build(dir, R"({"header": {"name": "child", "room_order": [0]},
        "objects": [{"name": "o", "events": [{"kind": "create", "asm": )" +
        gamedata::AsmLines({"push.s \"child\"", "conv.s.v", "call.i show_debug_message, 1", "popz.v",
                            "call.i game_end, 0", "popz.v", "exit.i"}) + R"(}]}],
        "rooms": [{"name": "r", "instances": [{"object": "o"}]}]})", "game/child.win");
    ASSERT_FALSE(launcher.empty() || child.empty());

    cltest::GamePlay run = cltest::PlayGame(dir, launcher);
    EXPECT_EQ(run.status, 0) << run.console;
    EXPECT_EQ(run.shown, "child\nlauncher again\n") << run.console;
    const std::string folder = std::filesystem::canonical(dir / "game").string() + "/";
    const std::string shown = "-game \"" + folder + "child.win\" -exit \"" + folder + "launcher.win\"\n";
    EXPECT_EQ(Count(run.console, shown), 1u) << run.console;
    EXPECT_EQ(Count(run.console, "-game "), 1u) << run.console;
}


// A game that ends and names a game to return to with -exit starts that game in the same process: the runner's
// path stays the first parameter, and the switches of how the process runs (headless, no sound, the output
// file) come after the game's file, so the returned-to game runs headless and logs where the first run did.
TEST(GameChangeRun, TheGameReturnedToWithExitSeesTheRunnerAndTheSwitchesTheProcessRunsWith) {
    cltest::TempDir dir;
    std::vector<std::string> create = {"call.i kxw_player_restarted, 0", "call.i string, 1",
                                       "call.i show_debug_message, 1", "popz.v", "call.i parameter_count, 0",
                                       "call.i string, 1", "call.i show_debug_message, 1", "popz.v"};
    for (int index = 0; index < 9; ++index) {
        for (const std::string& line : {"push.i " + std::to_string(index), std::string("conv.i.v"),
                                        std::string("call.i parameter_string, 1"),
                                        std::string("call.i show_debug_message, 1"), std::string("popz.v")}) {
            create.push_back(line);
        }
    }
    create.insert(create.end(), {"call.i game_end, 0", "popz.v", "exit.i"});
    const std::string game = gamedata::Build(dir, R"({"header": {"name": "again", "room_order": [0]},
        "objects": [{"name": "o", "events": [{"kind": "create", "asm": )" + gamedata::AsmLines(create) + R"(}]}],
        "rooms": [{"name": "r", "instances": [{"object": "o"}]}]})", "again.win");
    ASSERT_FALSE(game.empty());

    const cltest::GamePlay run = cltest::PlayGameWith(dir, game, "", "-noaudio -exit " + cltest::ShellQuote(game));
    EXPECT_EQ(run.status, 0) << run.console;
    const std::string output = dir / "output.txt";
    const std::string runner = CL_RUNNER;
    const std::string first = "0\n9\n" + runner + "\n-headless\n-noaudio\n-exit\n" + game + "\n-game\n" + game +
                              "\n-output\n" + output + "\n";
    const std::string again = "1\n7\n" + runner + "\n-game\n" + game + "\n-headless\n-noaudio\n-output\n" + output +
                              "\n\n\n";
    EXPECT_EQ(run.shown, first + again) << run.console;
}

// options.ini beside the games goes to the debug log, with its whole text, in every run of the process: also
// in the run of a game handed over after a run that offered a debugger (none connected, so the launcher
// starts once the wait for one is over).
TEST(GameChangeRun, EveryRunLogsTheOptionsFileAlsoAfterARunWithADebugServer) {
    cltest::TempDir dir;
    std::filesystem::create_directories(dir / "game");
    const std::string launcher = gamedata::Build(
        dir,
        R"({"header": {"name": "launcher", "room_order": [0], "debugger_port": )" + std::to_string(cltest::FreePort()) +
            R"(}, "objects": [{"name": "hand", "events": [{"kind": "create", "asm": )" +
            gamedata::AsmLines({"push.d 0", "conv.d.v", "push.d 0", "conv.d.v", "push.s \"slot\"", "conv.s.v",
                                "push.s \"child.win\"", "conv.s.v", "call.i kxw_player_run, 4", "popz.v", "exit.i"}) +
            R"(}]}], "rooms": [{"name": "start", "instances": [{"object": "hand"}]}]})",
        "game/launcher.win");
    const std::string child = gamedata::Build(dir, R"({"header": {"name": "child", "room_order": [0]},
        "rooms": [{"name": "r", "creation_code": {"asm": )" + gamedata::PrintAsm("child") + "}}]}",
                                              "game/child.win");
    ASSERT_FALSE(launcher.empty() || child.empty());
    cltest::WriteFile(dir / "game/options.ini", "[Windows]\nSleepMargin=5\n");

    const cltest::GamePlay run = cltest::PlayGameWith(
        dir, launcher, "", "-noaudio -debug -debugoutput " + cltest::ShellQuote(dir / "debug.txt"));
    EXPECT_EQ(run.status, 0) << run.console;
    EXPECT_NE(run.shown.find("Start debug server\n"), std::string::npos) << run.shown;
    EXPECT_NE(run.shown.find("child\n"), std::string::npos) << run.shown;
    const std::string log = cltest::ReadFile(dir / "debug.txt");
    const std::string options = std::filesystem::canonical(dir / "game").string() + "/options.ini";
    EXPECT_EQ(Count(log, "Checking if INIFile " + options + " Exists\n"), 2u) << log;
    EXPECT_EQ(Count(log, options + " file contents: [Windows]\nSleepMargin=5\n\n"), 2u) << log;
}

}  // namespace

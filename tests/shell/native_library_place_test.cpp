// Games played through the runner that reach for native code where no one shipped it: a library in a
// save area (the game's own, another game's, the roaming folders), a Steam library in a game folder
// that is a save folder, and a library written through a file the player picked under a link to the
// game folder. A game started directly loads what was shipped beside it and nothing a game wrote.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "shell/game_data_fixture.h"
#include "support/play_game.h"
#include "support/test_support.h"

namespace {

using NlAsm = std::vector<std::string>;

NlAsm NlText(const std::string& text) { return {"push.s " + gamedata::Quote(text), "conv.s.v"}; }
NlAsm NlShow(NlAsm lines) {
    lines.insert(lines.end(), {"call.i show_debug_message, 1", "popz.v"});
    return lines;
}
// external_define0(library, "ext_count", 0): an id, or -1.
NlAsm NlDefine(const NlAsm& library) {
    NlAsm lines = {"push.d 0", "conv.d.v"};
    NlAsm name = NlText("ext_count");
    lines.insert(lines.end(), name.begin(), name.end());
    lines.insert(lines.end(), library.begin(), library.end());
    lines.push_back("call.i external_define0, 3");
    return lines;
}

// A game named "started" that shows what it got from native code three ways: external_define0 of the
// library, a package function of the test library in its own folder (3 + 4, or 0 without it), and whether
// the Steam library started. Its room creation code ends the process under -headless.
std::string NlNativeGame(const std::string& library) {
    NlAsm code;
    for (const NlAsm& part : {NlShow(NlDefine(NlText(library))),
                              NlShow({"push.d 4", "conv.d.v", "push.d 3", "conv.d.v", "call.i pack_add, 2"}),
                              NlShow({"call.i steam_initialised, 0"})})
        code.insert(code.end(), part.begin(), part.end());
    code.push_back("exit.i");
    return R"({"header": {"name": "started", "room_order": [0], "steam_app_id": -480},
               "rooms": [{"name": "first", "creation_code": {"asm": )" +
           gamedata::AsmLines(code) + R"(}}],
               "extensions": [{"name": "pack", "files": [{"name": "ext_lib.dll", "kind": 1, "functions": [
                   {"name": "pack_add", "id": 1, "args": [2, 2], "returns": 2, "external": "ext_add"}]}]}]})";
}

// What the game is shown for a library that was not loaded (not found: error 126), once and twice.
const std::string kNlOne = "LoadLibraryA failed with error code 126\n";
const std::string kNlTwo = kNlOne + kNlOne;

// Every save area is out of reach of native code, whichever folders hold what: the data and config homes
// (XDG_DATA_HOME=dir/data, XDG_CONFIG_HOME=dir/config) and the game folder placed among them.
TEST(NativeLibraryPlace, AStartedGameLoadsNoLibraryFromAnySaveArea) {
    struct Case {
        const char* what;
        std::string gameFolder;  // below the test's folder, "" for the folder itself
        std::string library;     // the name external_define0 is given
        std::string written;     // where that library lies, below the test's folder
        std::string shown;       // external_define0, the package's function, steam_initialised, after
                                 // a line for each library that was not loaded
    };
    const Case cases[] = {
        // A launcher that keeps its data beside the game: another game's save folder inside the game folder.
        {"another game's save folder inside the game folder", "", "data/craftloom/Other/ext_lib.so",
         "data/craftloom/Other/", kNlOne + "-1\n7\n1\n"},
        {"another game's roaming folder inside the game folder", "", "config/craftloom/Other/ext_lib.so",
         "config/craftloom/Other/", kNlOne + "-1\n7\n1\n"},
        {"the game's own save folder inside the game folder", "", "data/craftloom/started/ext_lib.so",
         "data/craftloom/started/", kNlOne + "-1\n7\n1\n"},
        // The libraries beside the game were written there by a game: neither the package's library nor
        // the Steam library loads.
        {"the game folder is the game's save folder", "data/craftloom/started/", "ext_lib.so",
         "data/craftloom/started/", kNlTwo + "-1\n0\n0\n"},
        {"the game folder lies in another game's save folder", "data/craftloom/Other/game/", "ext_lib.so",
         "data/craftloom/Other/game/", kNlTwo + "-1\n0\n0\n"},
        {"the game folder lies in a roaming folder", "config/craftloom/Other/", "ext_lib.so", "config/craftloom/Other/",
         kNlTwo + "-1\n0\n0\n"},
        // The control: shipped beside the game, everything loads.
        {"shipped beside the game", "game/", "ext_lib.so", "game/", "1\n7\n1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cltest::TempDir dir;
        const std::string gameFolder = dir.path() + "/" + c.gameFolder;
        std::filesystem::create_directories(gameFolder);
        std::filesystem::create_directories(dir / c.written);
        cltest::WriteFile(gameFolder + "ext_lib.so", cltest::ReadFile(CL_TEST_EXT_LIB));
        cltest::WriteFile(gameFolder + "libsteam_api.so", cltest::ReadFile(CL_TEST_STEAM_LIB));
        cltest::WriteFile(dir / (c.written + "ext_lib.so"), cltest::ReadFile(CL_TEST_EXT_LIB));
        const std::string game = gamedata::Build(dir, NlNativeGame(c.library), c.gameFolder + "started.win");
        ASSERT_FALSE(game.empty());
        cltest::GamePlay run = cltest::PlayGame(dir, game, "XDG_CONFIG_HOME=" + cltest::ShellQuote(dir / "config"));
        EXPECT_EQ(run.status, 0) << run.console;
        EXPECT_EQ(run.shown, c.shown) << run.console;
    }
}

// The player picks a file in a save dialog under a link that leads to the game folder: the file the game
// writes there lands in its save folder, as it would by its plain name, and so never loads as a library
// shipped with the game.
TEST(NativeLibraryPlace, AFilePickedThroughALinkToTheGameFolderIsWrittenToTheSaveFolder) {
    cltest::TempDir dir;
    const std::string gameFolder = dir / "game/";
    std::filesystem::create_directories(gameFolder);
    std::filesystem::create_directory_symlink(gameFolder, dir / "link");
    // What the game copies to the picked file: a loadable library.
    cltest::WriteFile(gameFolder + "payload.bin", cltest::ReadFile(CL_TEST_EXT_LIB));
    // The dialog program answers with the file the player picks.
    std::filesystem::create_directories(dir / "bin");
    cltest::WriteFile(dir / "bin/zenity", "#!/bin/sh\necho '" + (dir / "link/picked.so") + "'\n");
    std::filesystem::permissions(dir / "bin/zenity", std::filesystem::perms::owner_all);

    NlAsm code = {"push.s \"\"", "conv.s.v", "push.s \"\"", "conv.s.v", "call.i get_save_filename, 2",
                  "pop.v.v global.picked"};
    for (const NlAsm& part : {NlShow({"push.v global.picked", "push.s \"payload.bin\"", "conv.s.v",
                                      "call.i file_copy, 2"}),
                              NlShow(NlDefine(NlText("picked.so"))),
                              NlShow(NlDefine({"push.v global.picked"}))})
        code.insert(code.end(), part.begin(), part.end());
    code.push_back("exit.i");
    const std::string recipe = R"({"header": {"name": "picker", "room_order": [0]}, "globals": ["picked"],
               "rooms": [{"name": "first", "creation_code": {"asm": )" +
                               gamedata::AsmLines(code) + R"(}}]})";
    const std::string game = gamedata::Build(dir, recipe, "game/picker.win");
    ASSERT_FALSE(game.empty());
    cltest::GamePlay run = cltest::PlayGame(
        dir, game, "DISPLAY=:99 SDL_VIDEODRIVER=offscreen PATH=" + cltest::ShellQuote(dir / "bin") + ":\"$PATH\"");
    EXPECT_EQ(run.status, 0) << run.console;
    // The copy is made (0); no library loads, by its plain name or by the picked path.
    EXPECT_EQ(run.shown, "0\n" + kNlOne + "-1\n" + kNlOne + "-1\n") << run.console;
    EXPECT_FALSE(std::filesystem::exists(gameFolder + "picked.so"));
    EXPECT_TRUE(cltest::ReadFile(dir / "data/craftloom/picker/picked.so") == cltest::ReadFile(CL_TEST_EXT_LIB));
}

}  // namespace

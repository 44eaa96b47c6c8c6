// Games played through the runner that reach for native code where no one shipped it: a library in a
// save area (the game's own, another game's, the roaming folders), a Steam library in a game folder
// that is a save folder, and a library written through a file the player picked under a link to the
// game folder. A game started directly loads what was shipped beside it and nothing a game wrote.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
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

// Makes the game folder dir/game/ (and answers it) with a loadable library in it as payload.bin, and a save
// dialog program in dir/bin that answers that the player picked `picked`.
std::string NlPickerFolder(const cltest::TempDir& dir, const std::string& picked) {
    const std::string gameFolder = dir / "game/";
    std::filesystem::create_directories(gameFolder);
    cltest::WriteFile(gameFolder + "payload.bin", cltest::ReadFile(CL_TEST_EXT_LIB));
    std::filesystem::create_directories(dir / "bin");
    cltest::WriteFile(dir / "bin/zenity", "#!/bin/sh\necho '" + picked + "'\n");
    std::filesystem::permissions(dir / "bin/zenity", std::filesystem::perms::owner_all);
    return gameFolder;
}

// Builds game/picker.win, whose room asks the player for a file to save, copies payload.bin to it and shows
// the result, then shows what each of `then` gives. Answers the data file's path, or "" if it was not built.
std::string NlBuildPicker(const cltest::TempDir& dir, const std::vector<NlAsm>& then) {
    NlAsm code = {"push.s \"\"", "conv.s.v", "push.s \"\"", "conv.s.v", "call.i get_save_filename, 2",
                  "pop.v.v global.picked"};
    const NlAsm copy = NlShow({"push.v global.picked", "push.s \"payload.bin\"", "conv.s.v", "call.i file_copy, 2"});
    code.insert(code.end(), copy.begin(), copy.end());
    for (const NlAsm& part : then) code.insert(code.end(), part.begin(), part.end());
    code.push_back("exit.i");
    const std::string recipe = R"({"header": {"name": "picker", "room_order": [0]}, "globals": ["picked"],
               "rooms": [{"name": "first", "creation_code": {"asm": )" +
                               gamedata::AsmLines(code) + R"(}}]})";
    return gamedata::Build(dir, recipe, "game/picker.win");
}

// The player picks a file in a save dialog under a link that leads to the game folder: the file the game
// writes there lands in its save folder, as it would by its plain name, and so never loads as a library
// shipped with the game.
TEST(NativeLibraryPlace, AFilePickedThroughALinkToTheGameFolderIsWrittenToTheSaveFolder) {
    cltest::TempDir dir;
    const std::string gameFolder = NlPickerFolder(dir, dir / "link/picked.so");
    std::filesystem::create_directory_symlink(gameFolder, dir / "link");
    const std::string game =
        NlBuildPicker(dir, {NlShow(NlDefine(NlText("picked.so"))), NlShow(NlDefine({"push.v global.picked"}))});
    ASSERT_FALSE(game.empty());
    cltest::GamePlay run = cltest::PlayGame(
        dir, game, "DISPLAY=:99 SDL_VIDEODRIVER=offscreen PATH=" + cltest::ShellQuote(dir / "bin") + ":\"$PATH\"");
    EXPECT_EQ(run.status, 0) << run.console;
    // The copy is made (0); no library loads, by its plain name or by the picked path.
    EXPECT_EQ(run.shown, "0\n" + kNlOne + "-1\n" + kNlOne + "-1\n") << run.console;
    EXPECT_FALSE(std::filesystem::exists(gameFolder + "picked.so"));
    EXPECT_TRUE(cltest::ReadFile(dir / "data/craftloom/picker/picked.so") == cltest::ReadFile(CL_TEST_EXT_LIB));
}

// ---- Files a game wrote, wherever they come to lie ---------------------------------------------------

// What a run of the runner did, its standard error apart.
struct NlRun {
    int status = -1;
    std::string err;    // standard error
    std::string shown;  // the game's -output file
};

// The runner's command for a game, headless and silent, with exactly the environment given (the data home
// and the rest are the caller's), its -output in dir/output.txt (emptied first) and standard error in
// dir/stderr.txt.
std::string NlCommand(const cltest::TempDir& dir, const std::string& game, const std::string& environment) {
    return "rm -f " + cltest::ShellQuote(dir / "output.txt") + " && env " + environment + " " +
           cltest::ShellQuote(CL_RUNNER) + " -headless -noaudio -game " + cltest::ShellQuote(game) + " -output " +
           cltest::ShellQuote(dir / "output.txt") + " 2>" + cltest::ShellQuote(dir / "stderr.txt");
}

// Runs a shell script (commands joined by &&), in a user and mount namespace of its own when `isolated`; what
// the last runner run did. A run that has not ended after two minutes is killed.
NlRun NlScript(const cltest::TempDir& dir, const std::string& script, bool isolated = false) {
    NlRun run;
    const std::string shell = isolated ? "unshare -Urm sh -c " : "sh -c ";
    cltest::RunCommand("timeout -s KILL 120 " + shell + cltest::ShellQuote(script), &run.status);
    run.shown = cltest::ReadFile(dir / "output.txt");
    run.err = cltest::ReadFile(dir / "stderr.txt");
    return run;
}

// Whether this system lets a process bind and mount in a namespace of its own.
bool NlMountsWork() {
    int status = -1;
    cltest::RunCommand("unshare -Urm sh -c 'mount -t tmpfs tmpfs /tmp' >/dev/null 2>&1", &status);
    return status == 0;
}

std::string NlEnvironment(const cltest::TempDir& dir, const std::string& dataHome) {
    return "XDG_DATA_HOME=" + cltest::ShellQuote(dataHome) + " XDG_CONFIG_HOME=" + cltest::ShellQuote(dir / "config");
}

// A game named "writer", in the folder, that copies the two libraries shipped beside it (as ext.bin and
// steam.bin) into its save folder as sub/ext_lib.so and sub/libsteam_api.so: files a game wrote. Its path.
std::string NlWriterGame(const cltest::TempDir& dir, const std::string& folder) {
    std::filesystem::create_directories(dir / folder);
    cltest::WriteFile(dir / (folder + "ext.bin"), cltest::ReadFile(CL_TEST_EXT_LIB));
    cltest::WriteFile(dir / (folder + "steam.bin"), cltest::ReadFile(CL_TEST_STEAM_LIB));
    NlAsm code;
    for (const auto& [from, to] : {std::pair<const char*, const char*>{"ext.bin", "sub/ext_lib.so"},
                                   {"steam.bin", "sub/libsteam_api.so"}}) {
        NlAsm copy = NlText(to);
        NlAsm source = NlText(from);
        copy.insert(copy.end(), source.begin(), source.end());
        copy.insert(copy.end(), {"call.i file_copy, 2", "popz.v"});
        code.insert(code.end(), copy.begin(), copy.end());
    }
    code.push_back("exit.i");
    return gamedata::Build(dir, R"({"header": {"name": "writer", "room_order": [0]},
               "rooms": [{"name": "first", "creation_code": {"asm": )" + gamedata::AsmLines(code) + R"(}}]})",
                           folder + "writer.win");
}

// The game "started" (NlNativeGame) in a folder, with the package's library and the Steam library shipped
// beside it as the player put them there.
std::string NlStartedGame(const cltest::TempDir& dir, const std::string& folder, const std::string& library,
                          bool shipLibraries = true) {
    std::filesystem::create_directories(dir / folder);
    if (shipLibraries) {
        cltest::WriteFile(dir / (folder + "ext_lib.so"), cltest::ReadFile(CL_TEST_EXT_LIB));
        cltest::WriteFile(dir / (folder + "libsteam_api.so"), cltest::ReadFile(CL_TEST_STEAM_LIB));
    }
    return gamedata::Build(dir, NlNativeGame(library), folder + "started.win");
}

// A library a game wrote is never loaded as native code, however it comes to where a game looks: a folder
// below a save area bound into the game folder or bound as the game folder. A library the player bound in
// from a folder of their own loads.
TEST(NativeLibraryPlace, ALibraryAGameWroteDoesNotLoadThroughABindMount) {
    if (!NlMountsWork()) GTEST_SKIP() << "no mount namespace can be made here";
    struct Case {
        const char* what;
        std::string gameFolder;  // below the test's folder: where the game file is built
        std::string bindFrom;    // bound (below the test's folder) ...
        std::string bindOnto;    // ... onto this folder
        std::string play;        // the game file the runner is given
        std::string library;     // the name external_define0 is given
        std::string shown;
    };
    const std::string written = "data/craftloom/writer/sub";
    const Case cases[] = {
        {"a folder below the save area bound into the game folder", "game/", written, "game/obind",
         "game/started.win", "obind/ext_lib.so", kNlOne + "-1\n7\n1\n"},
        {"a folder below the save area bound as the game folder", "data/craftloom/writer/sub/", written, "bound",
         "bound/started.win", "ext_lib.so", kNlTwo + "-1\n0\n0\n"},
        // The control: a folder the player filled, bound in, loads.
        {"a folder of the player's bound into the game folder", "game/", "player", "game/obind", "game/started.win",
         "obind/ext_lib.so", "1\n7\n1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cltest::TempDir dir;
        const std::string writer = NlWriterGame(dir, "writer/");
        ASSERT_FALSE(writer.empty());
        NlRun wrote = NlScript(dir, NlCommand(dir, writer, NlEnvironment(dir, dir / "data")));
        ASSERT_EQ(wrote.status, 0) << wrote.err;
        ASSERT_TRUE(std::filesystem::exists(dir / (written + "/ext_lib.so")));
        std::filesystem::create_directories(dir / "player");
        cltest::WriteFile(dir / "player/ext_lib.so", cltest::ReadFile(CL_TEST_EXT_LIB));
        // The started game's own libraries lie beside it; in the bound game folder the written ones stand there.
        ASSERT_FALSE(NlStartedGame(dir, c.gameFolder, c.library, c.gameFolder == "game/").empty());
        std::filesystem::create_directories(dir / c.bindOnto);
        NlRun run = NlScript(dir,
                             "mount --bind " + cltest::ShellQuote(dir / c.bindFrom) + " " +
                                 cltest::ShellQuote(dir / c.bindOnto) + " && " +
                                 NlCommand(dir, dir / c.play, NlEnvironment(dir, dir / "data")),
                             true);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.shown, c.shown) << run.err;
    }
}

// A file the player picks in a folder that is a bind of the game folder is written into the game folder, and a
// library written so never loads there.
TEST(NativeLibraryPlace, AFilePickedThroughABindOfTheGameFolderNeverLoads) {
    if (!NlMountsWork()) GTEST_SKIP() << "no mount namespace can be made here";
    cltest::TempDir dir;
    const std::string gameFolder = NlPickerFolder(dir, dir / "pick/picked.so");
    std::filesystem::create_directories(dir / "pick");
    const std::string game = NlBuildPicker(dir, {NlShow(NlDefine(NlText("picked.so")))});
    ASSERT_FALSE(game.empty());
    NlRun run = NlScript(dir,
                         "mount --bind " + cltest::ShellQuote(gameFolder) + " " + cltest::ShellQuote(dir / "pick") +
                             " && " +
                             NlCommand(dir, game,
                                       NlEnvironment(dir, dir / "data") +
                                           " DISPLAY=:99 SDL_VIDEODRIVER=offscreen PATH=" +
                                           cltest::ShellQuote(dir / "bin") + ":\"$PATH\""),
                         true);
    EXPECT_EQ(run.status, 0) << run.err;
    // The copy is made (0) where the player picked it; it does not load by its plain name.
    EXPECT_EQ(run.shown, "0\n" + kNlOne + "-1\n") << run.err;
    EXPECT_TRUE(cltest::ReadFile(gameFolder + "picked.so") == cltest::ReadFile(CL_TEST_EXT_LIB));
}

// A library written by a run with another data home (a portable game that keeps its data beside it, a game kept
// inside another home's data folder) is known as written by every run: it never loads.
TEST(NativeLibraryPlace, ALibraryWrittenWithAnotherDataHomeDoesNotLoad) {
    struct Case {
        const char* what;
        std::string writerEnvironment;  // the writing run's data home, "$D" for the test's folder
        std::string gameFolder;         // where the started game lies
        std::string library;
        std::string shown;
    };
    const Case cases[] = {
        {"a data home inside the game folder", "XDG_DATA_HOME=$D/game/portable", "game/",
         "portable/craftloom/writer/sub/ext_lib.so", kNlOne + "-1\n7\n1\n"},
        {"a game inside another home's data folder", "-u XDG_DATA_HOME HOME=$D/home",
         "home/.local/share/craftloom/writer/sub/", "ext_lib.so", kNlTwo + "-1\n0\n0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cltest::TempDir dir;
        const std::string writer = NlWriterGame(dir, "writer/");
        ASSERT_FALSE(writer.empty());
        std::string environment = c.writerEnvironment;
        environment.replace(environment.find("$D"), 2, dir.path());
        NlRun wrote = NlScript(dir, NlCommand(dir, writer, environment + " XDG_CONFIG_HOME=" + (dir / "config")));
        ASSERT_EQ(wrote.status, 0) << wrote.err;
        ASSERT_TRUE(std::filesystem::exists(dir / (c.gameFolder + "ext_lib.so")) ||
                    std::filesystem::exists(dir / ("game/" + c.library)));
        const std::string game = NlStartedGame(dir, c.gameFolder, c.library, c.gameFolder == "game/");
        ASSERT_FALSE(game.empty());
        NlRun run = NlScript(dir, NlCommand(dir, game, NlEnvironment(dir, dir / "data") + " HOME=" + (dir / "other")));
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.shown, c.shown) << run.err;
    }
}

// A library a game wrote, renamed or hard-linked into a game folder, keeps what it is: neither it nor the Steam
// library loads. Copies the player made load. Where the file system keeps no extended attributes (a ramfs in a
// mount namespace of its own) the written files are known by the record in the account's home (a fresh tmpfs
// covers that home in the namespace, so the record goes with it).
TEST(NativeLibraryPlace, ALibraryAGameWroteDoesNotLoadOnceMovedOrLinkedIntoAGameFolder) {
    struct Case {
        const char* what;
        const char* bring;  // how the written libraries come into the game folder ($S: the save folder, $G: it)
        std::string shown;
    };
    const Case cases[] = {
        {"renamed and hard-linked", "mv $S/ext_lib.so $G/ && ln $S/libsteam_api.so $G/", kNlTwo + "-1\n0\n0\n"},
        {"hard-linked and renamed", "ln $S/ext_lib.so $G/ && mv $S/libsteam_api.so $G/", kNlTwo + "-1\n0\n0\n"},
        // The control: copies the player made are libraries of the player's.
        {"copied", "cp $S/ext_lib.so $S/libsteam_api.so $G/", "1\n7\n1\n"},
    };
    const bool mounts = NlMountsWork();
    for (bool ramfs : {false, true}) {
        if (ramfs && !mounts) continue;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (ramfs ? " on a file system without extended attributes" : ""));
            cltest::TempDir dir;
            // Everything the runs touch lies in `root`: a ramfs mounted there for the second pass.
            const std::string root = dir / "root";
            const std::string stage = dir / "stage";
            const std::string writer = NlWriterGame(dir, "stage/writer/");
            ASSERT_FALSE(writer.empty());
            ASSERT_FALSE(NlStartedGame(dir, "stage/game/", "ext_lib.so", false).empty());
            std::filesystem::create_directories(root);
            std::string bring = c.bring;
            for (size_t at; (at = bring.find("$S")) != std::string::npos;)
                bring.replace(at, 2, cltest::ShellQuote(root + "/data/craftloom/writer/sub"));
            for (size_t at; (at = bring.find("$G")) != std::string::npos;) bring.replace(at, 2, cltest::ShellQuote(root + "/game"));
            const std::string script =
                (ramfs ? "mount -t ramfs ramfs " + cltest::ShellQuote(root) +
                             " && mount -t tmpfs tmpfs \"$(getent passwd \"$(id -u)\" | cut -d: -f6)\" && "
                       : std::string()) +
                "cp -r " +
                cltest::ShellQuote(stage) + "/. " + cltest::ShellQuote(root) + " && " +
                NlCommand(dir, root + "/writer/writer.win", NlEnvironment(dir, root + "/data")) + " && " + bring +
                " && " + NlCommand(dir, root + "/game/started.win", NlEnvironment(dir, root + "/data"));
            NlRun run = NlScript(dir, script, ramfs);
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(run.shown, c.shown) << run.err;
        }
    }
}

// A library that does not load is named on standard error with the system's reason, as a lost file is; the
// game's output keeps its line with the load's error code.
TEST(NativeLibraryPlace, ALibraryThatDoesNotLoadIsNamedWithItsReasonOnStandardError) {
    struct Case {
        const char* library;   // the name external_define0 is given
        const char* code;      // the load's error code on the game's output
        std::string told;      // what standard error says of it ($G: the game folder)
    };
    const Case cases[] = {
        {"notalib.so", "193", "WARNING: library $Gnotalib.so could not be loaded: $Gnotalib.so: "},
        {"nosuch_lib.so", "126", "WARNING: library nosuch_lib.so could not be loaded: nosuch_lib.so: cannot open"},
        {"sub/missing.dll", "126",
         "WARNING: library sub/missing.dll could not be loaded: there is no such file in the game folder $G\n"},
        {"written.so", "126",
         "WARNING: library $Gwritten.so could not be loaded: the file was written by a game, and native code never "
         "loads from one\n"},
    };
    cltest::TempDir dir;
    const std::string gameFolder = dir / "game/";
    std::filesystem::create_directories(gameFolder);
    cltest::WriteFile(gameFolder + "notalib.so", "not a library\n");
    // written.so is a library a game wrote, moved into the game folder.
    const std::string writer = NlWriterGame(dir, "writer/");
    ASSERT_FALSE(writer.empty());
    ASSERT_EQ(NlScript(dir, NlCommand(dir, writer, NlEnvironment(dir, dir / "data"))).status, 0);
    std::filesystem::rename(dir / "data/craftloom/writer/sub/ext_lib.so", gameFolder + "written.so");
    NlAsm code;
    std::string expected;
    for (const Case& c : cases) {
        NlAsm part = NlShow(NlDefine(NlText(c.library)));
        code.insert(code.end(), part.begin(), part.end());
        expected += std::string("LoadLibraryA failed with error code ") + c.code + "\n-1\n";
    }
    code.push_back("exit.i");
    const std::string game = gamedata::Build(dir, R"({"header": {"name": "failing", "room_order": [0]},
               "rooms": [{"name": "first", "creation_code": {"asm": )" +
                                                      gamedata::AsmLines(code) + R"(}}]})",
                                             "game/failing.win");
    ASSERT_FALSE(game.empty());
    NlRun run = NlScript(dir, NlCommand(dir, game, NlEnvironment(dir, dir / "data")));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.shown, expected) << run.err;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.library);
        std::string told = c.told;
        for (size_t at; (at = told.find("$G")) != std::string::npos;) told.replace(at, 2, gameFolder);
        EXPECT_NE(run.err.find(told), std::string::npos) << told << "\n" << run.err;
    }
}

}  // namespace

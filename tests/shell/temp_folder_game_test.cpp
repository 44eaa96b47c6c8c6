// The run's temporary folder as a game sees it: temp_directory names a folder of this run's own under
// $TMPDIR, and the folder is gone once the runner has ended.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "shell/game_data_fixture.h"
#include "support/play_game.h"
#include "support/test_support.h"

namespace {

// The folder's name is known only while the game runs, so the game prints temp_directory itself;
// the test then compares that line with the TMPDIR it passed in and looks at what is left on disk.
TEST(TempFolderGame, TempDirectoryNamesAFolderOfTheRunThatGoesWithIt) {
    cltest::TempDir dir;
    // A folder made for this test alone starts empty, so anything found in it afterwards was left
    // by the runner.
    const std::filesystem::path base = std::filesystem::path(dir.path()) / "tmp";
    std::filesystem::create_directories(base);
    gamedata::GameRecipe game;
    // Header takes its value as JSON text, which is why the list is written as it stands and the
    // name goes through Quote.
    game.Header("room_order", "[0]")
        .Header("name", gamedata::Quote("tempfolder"))
        .Set("builtin_vars", R"(["temp_directory"])")
        .Object("shower", {gamedata::EventSpec("create", 0,
                                               gamedata::AsmLines({"push.v self.temp_directory",
                                                                   "call.i show_debug_message, 1", "popz.v",
                                                                   "call.i game_end, 0", "popz.v"}))})
        .Room("r0", {gamedata::InstanceSpec(0, 0, "shower")});
    const std::string path = gamedata::Build(dir, game.Json(), "data.win");
    ASSERT_FALSE(path.empty());
    const cltest::GamePlay run = cltest::PlayGame(dir, path, "TMPDIR=" + cltest::ShellQuote(base.string()));
    EXPECT_EQ(run.status, 0) << run.console;
    const std::string prefix = (base / "cl_ttt_").string();
    // rfind with position 0 can match only at the very start, so a result of 0 means the output
    // begins with the prefix.
    EXPECT_EQ(run.shown.rfind(prefix, 0), 0u) << run.shown;
    // The first line break must be the last character: for 30 characters, index 29. Empty output
    // would pass here, since both sides become npos, but it fails the prefix check above.
    EXPECT_EQ(run.shown.find('\n'), run.shown.size() - 1) << "one line, the folder's name: " << run.shown;
    // The test made the base folder itself, and is_empty throws if it is missing, so the runner
    // may remove only its own folder inside it.
    EXPECT_TRUE(std::filesystem::is_empty(base)) << "the folder is removed when the runner ends";
}


// However the run ends, its folder goes with it: the room's creation code that ends a -headless run, and an
// error that ends the game.
TEST(TempFolderGame, TheFolderGoesWhateverEndsTheRun) {
    const std::vector<std::string> show = {"push.v self.temp_directory", "call.i show_debug_message, 1", "popz.v"};
    // The failing code starts with the same printing steps, so the folder's name is already shown
    // when reading never_set, which nothing assigns, raises the error.
    std::vector<std::string> thenFail = show;
    thenFail.insert(thenFail.end(), {"push.v self.never_set", "popz.v"});
    struct Ending {
        const char* what;
        // Raw JSON, spliced into the recipe after the room's name and a comma, so it must be a
        // complete member without a comma of its own.
        std::string room;  // the room's members after its name
        bool failed;
    };
    const Ending endings[] = {
        {"the room's creation code under -headless",
         R"("creation_code": {"asm": )" + gamedata::AsmLines(show) + "}", false},
        {"a fatal error in the room's creation code",
         R"("creation_code": {"asm": )" + gamedata::AsmLines(thenFail) + "}", true},
    };
    for (const Ending& ending : endings) {
        SCOPED_TRACE(ending.what);
        // Created anew for each ending, so a folder left behind by one run cannot make the check
        // of the other fail.
        cltest::TempDir dir;
        const std::filesystem::path base = std::filesystem::path(dir.path()) / "tmp";
        std::filesystem::create_directories(base);
        const std::string recipe = R"({"header": {"name": "tempfolder", "room_order": [0]},
            "builtin_vars": ["temp_directory"], "instance_vars": ["never_set"],
            "rooms": [{"name": "r0", )" + ending.room + "}]}";
        const std::string path = gamedata::Build(dir, recipe, "data.win");
        ASSERT_FALSE(path.empty());
        const cltest::GamePlay run = cltest::PlayGame(dir, path, "TMPDIR=" + cltest::ShellQuote(base.string()));
        // Only zero or not zero is compared, as the exact exit code of the fatal error is not the
        // point here.
        EXPECT_EQ(run.status != 0, ending.failed) << run.console;
        // Just the start is checked, not a single line as in the test above, because an error
        // report may follow the name.
        EXPECT_EQ(run.shown.rfind((base / "cl_ttt_").string(), 0), 0u) << run.shown;
        EXPECT_TRUE(std::filesystem::is_empty(base)) << "the folder is removed when the run ends";
    }
}

}  // namespace

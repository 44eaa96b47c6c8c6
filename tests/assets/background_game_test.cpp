// Backgrounds made at run time as a game played through the runner sees them: an image file that is found but
// does not decode, added and as a replacement, plain-colour backgrounds at the edges of the sizes an image may
// have, and the name of a background assigned into an emptied slot.
#include <gtest/gtest.h>

#include <string>

#include "../graphics/game_script.h"
#include "shell/game_data_fixture.h"
#include "support/play_game.h"
#include "support/test_support.h"

namespace {

// Plays a game whose one instance runs `create`; the runtime's console lines are appended to the run's console.
cltest::GamePlay PlayBackgroundGame(const cltest::TempDir& dir, const graphicsgame::Script& create) {
    gamedata::GameRecipe game;
    game.Header("name", gamedata::Quote("BackgroundFiles"))
        .Header("room_order", "[0]")
        .Object("maker", {{"create", 0, gamedata::AsmLines(create.Lines())}})
        .Room("only", {{0, 0, "maker"}});
    const std::string path = gamedata::Build(dir, game.Json());
    if (path.empty()) return {};
    cltest::GamePlay run =
        cltest::PlayGameWith(dir, path, "", "-noaudio -debugoutput " + cltest::ShellQuote(dir / "debug.txt"));
    run.console += cltest::ReadFile(dir / "debug.txt");
    return run;
}

TEST(BackgroundGame, AFileThatDoesNotDecodeAddsNothingAndAReplacementKeepsTheImageShown) {
    cltest::TempDir dir;
    // Found, and named like an image, but not one.
    cltest::WriteFile(dir / "bad.png", std::string("\x89PNG\r\n\x1a\nnot an image at all"));
    graphicsgame::Script create;
    create.Show("background_add", {"\"bad.png\"", "0", "0"})
        .Store("back", "background_create_colour", {"4", "4", "255"})
        .ShowVariable("back")  // the failed add left no slot behind
        .Show("background_replace", {"self.back", "\"bad.png\"", "0", "0"})
        .Show("background_get_width", {"self.back"})
        .Store("target", "surface_create", {"8", "8"})
        .Do("surface_set_target", {"self.target"})
        .Do("draw_clear_alpha", {"0", "0"})
        .Do("draw_background", {"self.back", "0", "0"})
        .Do("surface_reset_target")
        .Show("surface_getpixel", {"self.target", "1", "1"})
        .Do("game_end");
    const cltest::GamePlay run = PlayBackgroundGame(dir, create);
    ASSERT_EQ(run.status, 0) << run.console << run.shown;
    EXPECT_EQ(run.shown, "-1\n0\n0\n4\n255\n") << run.console;
    EXPECT_NE(run.console.find("Failed to decode background data in bad.png\n"), std::string::npos) << run.console;
}

// A side below 1 pixel becomes 1; a side beyond the largest image the runtime holds leaves the background
// without an image (size 0) instead of asking for memory without bound.
TEST(BackgroundGame, PlainAndGradientBackgroundsBeyondTheLargestImageAreMadeEmpty) {
    cltest::TempDir dir;
    graphicsgame::Script create;
    const struct {
        const char* width;
        const char* height;
    } sizes[] = {{"16384", "2"}, {"16385", "2"}, {"2", "16385"}, {"0", "2"}};
    for (const auto& size : sizes) {
        create.Store("back", "background_create_colour", {size.width, size.height, "255"})
            .Show("background_exists", {"self.back"})
            .Show("background_get_width", {"self.back"})
            .Show("background_get_height", {"self.back"});
    }
    create.Store("back", "background_create_gradient", {"16385", "2", "255", "0", "0"})
        .Show("background_get_width", {"self.back"})
        .Do("game_end");
    const cltest::GamePlay run = PlayBackgroundGame(dir, create);
    ASSERT_EQ(run.status, 0) << run.console << run.shown;
    EXPECT_EQ(run.shown, "1\n16384\n2\n1\n0\n0\n1\n0\n0\n1\n1\n2\n0\n") << run.console;
}

// A background that background_assign makes in an emptied slot takes no name: the deleted background's name is
// gone with it, so the slot's name reads empty and looking the old name up finds nothing.
TEST(BackgroundGame, ABackgroundAssignedIntoAnEmptiedSlotHasNoName) {
    cltest::TempDir dir;
    graphicsgame::Script create;
    create.Store("gone", "background_create_colour", {"2", "2", "255"})
        .Store("source", "background_create_colour", {"4", "3", "65280"})
        .Show("background_get_name", {"self.gone"})
        .Do("background_delete", {"self.gone"})
        .Do("background_assign", {"self.gone", "self.source"})
        .Show("background_exists", {"self.gone"})
        .Show("background_get_width", {"self.gone"})
        .Show("background_get_name", {"self.gone"})
        .Show("asset_get_index", {"\"__newbackground0\""})
        .Show("background_get_name", {"self.source"})
        .Do("game_end");
    const cltest::GamePlay run = PlayBackgroundGame(dir, create);
    ASSERT_EQ(run.status, 0) << run.console << run.shown;
    EXPECT_EQ(run.shown, "__newbackground0\n1\n4\n\n-1\n__newbackground1\n") << run.console;
}

}  // namespace

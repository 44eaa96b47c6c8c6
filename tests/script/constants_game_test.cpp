// Game constants as a game meets them: asset_get_index finds a constant the game declares under its trimmed
// name (blanks and any UTF-8 letter at its ends gone), a game constant replaces a built-in one of the same
// name, a resource of that name still comes first, and a name that is no identifier stops the game before any
// of its code runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/game_data_fixture.h"
#include "support/play_game.h"
#include "support/test_support.h"

namespace {

// One room whose creation code shows asset_get_index of each name; the options carry `constants`.
std::string ConstantsGame(const std::vector<std::string>& names, const std::string& constants,
                          const std::string& more = "") {
    std::vector<std::string> lines;
    for (const std::string& name : names)
        lines.insert(lines.end(), {"push.s " + gamedata::Quote(name), "conv.s.v", "call.i asset_get_index, 1",
                                   "call.i show_debug_message, 1", "popz.v"});
    lines.push_back("exit.i");
    return R"({"header": {"name": "constants", "room_order": [0]},
               "options": {"layout": "new", "constants": )" + constants + R"(},)" + more + R"(
               "rooms": [{"name": "first", "creation_code": {"asm": )" + gamedata::AsmLines(lines) + "}}]}";
}

struct ConstantsGameCase {
    const char* what;
    std::string recipe;
    const char* shown;
};

TEST(ConstantsGame, DeclaredConstantsAreFoundByName) {
    const std::vector<ConstantsGameCase> cases = {
        {"a game constant replaces the built-in one", ConstantsGame({"c_red", "vk_left"}, R"([["c_red", "7"]])"), "7\n37\n"},
        {"blanks around the name are trimmed", ConstantsGame({"ok"}, R"([["  ok\t", "5"]])"), "5\n"},
        // A name loses a UTF-8 letter at either end whole; a value keeps its own.
        {"UTF-8 bytes at the ends of a name are trimmed", ConstantsGame({"caf", "t"}, R"([["caf\u00e9", "5"],
                                                                                    ["\u00e9t\u00e9 ", "\u00e9 "]])"),
         "5\n\xC3\xA9\n"},
        {"the later of two declarations wins", ConstantsGame({"k"}, R"([["k", "1"], ["k", "2"]])"), "2\n"},
        {"a sprite of the name comes first", ConstantsGame({"c_red"}, R"([["c_red", "7"]])",
                                                           R"("sprites": [{"name": "c_red", "width": 1, "height": 1,
                                                                           "frames": [{"rgba": "ff0000ff"}]}],)"),
         "0\n"},
    };
    std::vector<gamedata::ShownGame> games;
    for (const ConstantsGameCase& k : cases) games.push_back({k.what, k.recipe, k.shown});
    gamedata::ExpectGamesShow(games);
}

// The first declaration that is no identifier ends the definitions, and the game does not start: no code of
// it runs, and both texts say why.
TEST(ConstantsGame, AnInvalidNameStopsTheGameBeforeItsCode) {
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"1abc", R"([["good", "1"], ["1abc", "2"], ["later", "3"]])"},
        {"a-b", R"([["a-b", "2"]])"},
        {"", R"([["   ", "2"]])"},
    };
    std::vector<std::pair<std::string, std::string>> recipes;
    for (size_t i = 0; i < cases.size(); ++i)
        recipes.emplace_back("game" + std::to_string(i) + ".win", ConstantsGame({"good"}, cases[i].second));
    cltest::TempDir builds;
    const std::vector<std::string> games = gamedata::BuildAll(builds, recipes);
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].first);
        cltest::TempDir dir;
        const cltest::GamePlay played = cltest::PlayGame(dir, games[i]);
        EXPECT_NE(played.status, 0) << played.console;
        EXPECT_EQ(played.shown, "") << played.console;
        EXPECT_NE(played.console.find(std::string("Constant name ") + cases[i].first + "  is not valid."), std::string::npos)
            << played.console;
        EXPECT_NE(played.console.find("Failed to define the constants."), std::string::npos) << played.console;
    }
}

}  // namespace

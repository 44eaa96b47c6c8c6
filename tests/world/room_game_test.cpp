// Games of our own played through the runner: what a game sees of its rooms' backgrounds, its layers'
// drawing passes, scripts and shaders, and the named constants it can look up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/game_data_fixture.h"
#include "support/play_game.h"
#include "support/test_support.h"

namespace {

using Lines = std::vector<std::string>;

Lines operator+(Lines a, const Lines& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Lines Text(const std::string& text) { return {"push.s \"" + text + "\"", "conv.s.v"}; }

// Shows "label" followed by the text of the value the lines leave on the stack.
Lines Show(const std::string& label, const Lines& value) {
    return Text(label) + value + Lines{"call.i string, 1", "add.v.v", "call.i show_debug_message, 1", "popz.v"};
}

Lines EndGame() { return {"call.i game_end, 0", "popz.v"}; }

// Plays the game and gives what it showed; a failed build or run fails the test.
std::string Play(const gamedata::GameRecipe& game) {
    cltest::TempDir dir;
    std::string path = gamedata::Build(dir, game.Json());
    if (path.empty()) return "<no game>";
    cltest::GamePlay run = cltest::PlayGame(dir, path);
    EXPECT_EQ(run.status, 0) << run.console << run.shown;
    return run.shown;
}

std::string Rgba(int pixels, const std::string& colour) {
    std::string out;
    for (int i = 0; i < pixels; ++i) out += colour;
    return out;
}

// A legacy background slot marked to stretch covers the room: 64 x 48 over a 4 x 4 background. A slot whose
// background has no size, and a slot not marked, keep the scale 1.
TEST(RoomGame, AStretchedBackgroundSlotIsScaledToCoverTheRoom) {
    Lines create;
    for (int slot = 0; slot < 3; ++slot) {
        const std::string n = std::to_string(slot);
        create = create + Show("x" + n + "=", {"push.i " + n, "push.v self.background_xscale[]"}) +
                 Show("y" + n + "=", {"push.i " + n, "push.v self.background_yscale[]"});
    }
    gamedata::GameRecipe game;
    game.Header("name", gamedata::Quote("Stretch"))
        .Set("builtin_vars", R"(["background_xscale", "background_yscale"])")
        .Set("backgrounds", R"([{"name": "four", "width": 4, "height": 4, "image": {"rgba": ")" +
                                Rgba(16, "ff0000ff") + R"("}}, {"name": "sizeless"}])")
        .Object("shower", {{"create", 0, gamedata::AsmLines(create + EndGame())}})
        .Room("only", {{0, 0, "shower"}},
              R"("width": 64, "height": 48, "backgrounds": [{"visible": true, "index": 0, "stretch": true},
                  {"visible": true, "index": 1, "stretch": true}, {"visible": true, "index": 0}])");
    EXPECT_EQ(Play(game), "x0=16\ny0=12\nx1=1\ny1=1\nx2=1\ny2=1\n");
}

// The service layer's constants answer by name; asset_get_type does not look at constants.
TEST(RoomGame, TheServiceConstantsAreNamedConstants) {
    struct Case {
        const char* name;
        const char* value;
    } cases[] = {
        {"os_unknown", "-1"},          {"os_linux", "6"},
        {"os_llvm_linux", "65542"},    {"device_emulator", "256"},
        {"device_tablet", "2"},        {"browser_ie_mobile", "10"},
        {"of_challenge_tie", "2"},     {"leaderboard_type_time_mins_secs", "1"},
        {"achievement_challenge_launched", "1011"},
        {"achievement_type_achievement_score", "1"},
        {"asset_unknown", "-1"},       {"asset_sprite", "1"},
        {"asset_timeline", "8"},       {"ds_type_priority", "6"},
        {"fb_login_forcing_safari", "5"},
    };
    Lines create;
    std::string expected;
    for (const Case& c : cases) {
        create = create + Show(std::string(c.name) + "=", Text(c.name) + Lines{"call.i asset_get_index, 1"});
        expected += std::string(c.name) + "=" + c.value + "\n";
    }
    create = create + Show("type=", Text("asset_sprite") + Lines{"call.i asset_get_type, 1"});
    expected += "type=-1\n";
    gamedata::GameRecipe game;
    game.Header("name", gamedata::Quote("Constants"))
        .Object("shower", {{"create", 0, gamedata::AsmLines(create + EndGame())}})
        .Room("only", {{0, 0, "shower"}});
    EXPECT_EQ(Play(game), expected);
}

}  // namespace

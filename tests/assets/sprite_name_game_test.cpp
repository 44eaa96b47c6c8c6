// Sprite names as a game played through the runner finds them: of two sprites sharing a name the one first in
// the table answers, and deleting either leaves the other found by that name.
#include <gtest/gtest.h>

#include <string>

#include "../graphics/game_script.h"
#include "shell/game_data_fixture.h"
#include "support/play_game.h"
#include "support/test_support.h"

namespace {

std::string OnePixelSprite(const char* name) {
    return std::string(R"({"name": ")") + name + R"(", "width": 1, "height": 1, "frames": [{"rgba": "ff0000ff"}]})";
}

TEST(SpriteNameGame, TheFirstSpriteOfANameAnswersAndTheOtherOnceItGoes) {
    // Sprites: 0 "dup", 1 "other", 2 "dup", 3 "twin", 4 "twin".
    graphicsgame::Script create;
    create.Show("asset_get_index", {"\"dup\""})
        .Show("asset_get_index", {"\"twin\""})
        .Show("sprite_get_name", {"2"})
        .Do("sprite_delete", {"2"})  // the later "dup" goes: the earlier stays found
        .Show("asset_get_index", {"\"dup\""})
        .Do("sprite_delete", {"3"})  // the earlier "twin" goes: the later is found
        .Show("asset_get_index", {"\"twin\""})
        .Do("sprite_delete", {"0"})
        .Show("asset_get_index", {"\"dup\""})
        .Do("game_end");
    gamedata::GameRecipe game;
    game.Header("name", gamedata::Quote("SpriteNames"))
        .Set("sprites", "[" + OnePixelSprite("dup") + ", " + OnePixelSprite("other") + ", " + OnePixelSprite("dup") +
                            ", " + OnePixelSprite("twin") + ", " + OnePixelSprite("twin") + "]")
        .Object("finder", {gamedata::EventSpec("create", 0, gamedata::AsmLines(create.Lines()))})
        .Room("only", {gamedata::InstanceSpec(0, 0, "finder")});
    graphicsgame::ExpectShown(game, "0\n3\ndup\n0\n4\n-1\n");
}

}  // namespace

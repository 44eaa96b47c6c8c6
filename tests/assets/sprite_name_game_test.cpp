// Sprite names as a game played through the runner finds them: of two sprites sharing a name the one first in
// the table answers, deleting either leaves the other found by that name, and a failed addition leaves none.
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

// An empty entry of the data file leaves its slot empty and the later indices as they are; sprites added at
// run time are named "__newsprite" and their index and found by that name, and a deleted sprite's slot and
// name are not used again.
TEST(SpriteNameGame, EmptyEntriesAndAddedSpritesKeepTheirIndices) {
    graphicsgame::Script c;
    c.Do("show_debug_message", {"\"control\""});
    c.Show("sprite_exists", {"2"}).Show("sprite_get_name", {"2"}).Show("sprite_get_name", {"3"})
        .Show("asset_get_index", {"\"c\""});
    c.Show("sprite_duplicate", {"0"}).Show("sprite_get_name", {"4"}).Show("asset_get_index", {"\"__newsprite4\""});
    c.Show("asset_get_type", {"\"__newsprite4\""});
    c.Do("sprite_delete", {"4"}).Show("sprite_exists", {"4"}).Show("sprite_get_name", {"4"})
        .Show("asset_get_index", {"\"__newsprite4\""});
    c.Show("sprite_duplicate", {"1"}).Show("sprite_get_name", {"-1"}).Show("sprite_get_name", {"99"});
    c.Show("sprite_get_name", {"5"});
    c.Do("game_end");
    gamedata::GameRecipe game;
    game.Header("name", gamedata::Quote("SpriteSlots"))
        .Set("sprites", "[" + OnePixelSprite("a") + ", " + OnePixelSprite("b") + ", null, " + OnePixelSprite("c") + "]")
        .Object("finder", {gamedata::EventSpec("create", 0, gamedata::AsmLines(c.Lines()))})
        .Room("only", {gamedata::InstanceSpec(0, 0, "finder")});
    cltest::TempDir dir;
    const std::string path = gamedata::Build(dir, game.Json());
    ASSERT_FALSE(path.empty());
    const cltest::GamePlay run = cltest::PlayGame(dir, path);
    ASSERT_EQ(run.status, 0) << run.console << run.shown;
    EXPECT_EQ(run.shown, "control\n0\n<undefined>\nc\n3\n4\n__newsprite4\n4\n1\n0\n<undefined>\n-1\n5\n"
                         "<undefined>\n<undefined>\n__newsprite5\n")
        << run.console;
}

// A sprite_add that fails (no such file, a file that is no image) gives back its index and its name: the name
// finds nothing until the next sprite takes the index, and nothing again once that sprite is deleted.
TEST(SpriteNameGame, AFailedAddLeavesNoNameBehind) {
    graphicsgame::Script c;
    c.Do("show_debug_message", {"\"control\""});
    for (const char* file : {"\"missing.png\"", "\"broken.png\""}) {
        c.Show("sprite_add", {file, "1", "0", "0", "0", "0"});
    }
    c.Show("asset_get_index", {"\"__newsprite2\""}).Show("sprite_exists", {"2"});
    c.Show("sprite_duplicate", {"0"}).Show("asset_get_index", {"\"__newsprite2\""});
    c.Do("sprite_delete", {"2"}).Show("asset_get_index", {"\"__newsprite2\""});
    c.Do("game_end");
    gamedata::GameRecipe game;
    game.Header("name", gamedata::Quote("FailedAdd"))
        .Set("sprites", "[" + OnePixelSprite("a") + ", " + OnePixelSprite("b") + "]")
        .Object("finder", {gamedata::EventSpec("create", 0, gamedata::AsmLines(c.Lines()))})
        .Room("only", {gamedata::InstanceSpec(0, 0, "finder")});
    cltest::TempDir dir;
    const std::string path = gamedata::Build(dir, game.Json());
    ASSERT_FALSE(path.empty());
    cltest::WriteFile(dir / "broken.png", "not an image");
    const cltest::GamePlay run = cltest::PlayGame(dir, path);
    ASSERT_EQ(run.status, 0) << run.console << run.shown;
    EXPECT_EQ(run.shown, "control\n-1\n-1\n-1\n0\n2\n2\n-1\n") << run.console;
}

}  // namespace

// Copies of a data-file sprite as a game played through the runner sees them in precise collisions: a duplicate
// and an assigned sprite carry no collision masks of their own until the game builds them.
#include <gtest/gtest.h>

#include <string>

#include "../graphics/game_script.h"
#include "shell/game_data_fixture.h"
#include "support/play_game.h"
#include "support/test_support.h"

namespace {

using gamedata::EventSpec;
using gamedata::InstanceSpec;

// A 10 x 2 frame whose only opaque pixel is its top-left one, stored with the matching mask.
std::string DottedSprite(const char* name) {
    std::string rgba = "ff0000ff";
    for (int i = 1; i < 20; ++i) rgba += "00000000";
    return std::string(R"({"name": ")") + name + R"(", "width": 10, "height": 2, "frames": [{"rgba": ")" + rgba +
           R"("}], "masks": [["#.........", ".........."]]})";
}

TEST(SpriteCopyGame, CopiesOfADataFileSpriteCollideWithTheirWholeBoxUntilTheirMasksAreBuilt) {
    // Sprite 0 and 1 come from the data file; the duplicate of sprite 0 is sprite 2, and sprite 1 is assigned
    // from sprite 0. Objects 1, 2 and 3 show sprite 0, the duplicate and the assigned sprite at x = 100, 200, 300.
    graphicsgame::Script create;
    create.Show("sprite_duplicate", {"0"}).Do("sprite_assign", {"1", "0"});
    graphicsgame::Script roomStart;
    // The opaque pixel and the transparent one beside it, for each of the three.
    for (const char* x : {"100", "200", "300"}) {
        const std::string object = std::to_string(std::stoi(x) / 100);
        roomStart.Show("collision_point", {x, "0", object, "1", "1"})
            .Show("collision_point", {std::to_string(std::stoi(x) + 1), "0", object, "1", "1"});
    }
    // A mask built from the duplicate's own pixels: only the opaque pixel is solid again.
    roomStart.Do("sprite_collision_mask", {"2", "0", "0", "0", "0", "0", "0", "0", "0"})
        .Show("collision_point", {"200", "0", "2", "1", "1"})
        .Show("collision_point", {"201", "0", "2", "1", "1"})
        .Do("game_end");

    gamedata::GameRecipe game;
    game.Header("name", gamedata::Quote("SpriteCopies"))
        .Header("room_order", "[0]")
        .Set("builtin_vars", R"(["sprite_index"])")
        .Set("sprites", "[" + DottedSprite("spr_dotted") + ", " + DottedSprite("spr_target") + "]")
        .Object("maker", {EventSpec("create", 0, gamedata::AsmLines(create.Lines())),
                          EventSpec("other", "room_start", gamedata::AsmLines(roomStart.Lines()))})
        .Object("original", {}, R"("sprite": 0)")
        .Object("duplicate")
        .Object("assigned", {}, R"("sprite": 1)")
        .Room("only",
              {InstanceSpec(0, 50, "maker"), InstanceSpec(100, 0, "original", "", R"("id": 100101)"),
               InstanceSpec(200, 0, "duplicate",
                            gamedata::AsmLines({"push.i 2", "conv.i.v", "pop.v.v self.sprite_index"}),
                            R"("id": 100102)"),
               InstanceSpec(300, 0, "assigned", "", R"("id": 100103)")});
    cltest::TempDir dir;
    const std::string path = gamedata::Build(dir, game.Json());
    ASSERT_FALSE(path.empty());
    const cltest::GamePlay run = cltest::PlayGame(dir, path);
    ASSERT_EQ(run.status, 0) << run.console << run.shown;
    EXPECT_EQ(run.shown,
              "2\n"
              "100101\n-4\n"       // the data-file sprite tests its stored mask
              "100102\n100102\n"   // the duplicate has no mask: its whole box is solid
              "100103\n100103\n"   // so has the assigned sprite
              "100102\n-4\n")      // until a mask is built from the duplicate's pixels
        << run.console;
}

}  // namespace

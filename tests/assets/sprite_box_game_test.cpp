// The box of a data-file sprite as a game changes its mode and reads it back, from the sprite and from an
// instance that shows it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../graphics/game_script.h"
#include "shell/game_data_fixture.h"
#include "support/play_game.h"
#include "support/test_support.h"

namespace {

// A 10 x 10 sprite of the data file whose left half is opaque, with its stored box and flags.
std::string HalfSprite(const std::string& extra) {
    std::string rgba;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) rgba += x < 5 ? "ffffffff" : "00000000";
    return R"([{"name": "spr_half", "width": 10, "height": 10, "frames": [{"rgba": ")" + rgba + R"("}], )" + extra +
           "}]";
}

// The frames of a data-file sprite have no pixels of their own to measure, yet the whole frame needs none:
// the full-image mode, and the automatic mode of a sprite without transparency, give the whole frame whatever
// box the sprite had before.
TEST(SpriteBoxGame, TheWholeFrameOfADataFileSprite) {
    struct Case {
        const char* name;
        std::string sprite;                            // members of the sprite
        std::vector<std::vector<std::string>> calls;  // built-in and arguments, before the box is read
        std::string shown;                             // the sprite's box, then the instance's (placed at 10, 10)
    } cases[] = {
        {"full image after the stored box", R"("bbox": [1, 2, 3, 4], "transparent": true)",
         {{"sprite_set_bbox_mode", "0", "1"}},
         "0 0 9 9 10 10 19 19"},
        {"full image after a manual box", R"("bbox": [1, 2, 3, 4], "transparent": true)",
         {{"sprite_set_bbox_mode", "0", "2"}, {"sprite_set_bbox", "0", "0", "0", "2", "2"},
          {"sprite_set_bbox_mode", "0", "1"}},
         "0 0 9 9 10 10 19 19"},
        {"automatic without transparency", R"("bbox": [1, 2, 3, 4], "bbox_mode": 2, "transparent": false)",
         {{"sprite_set_bbox_mode", "0", "0"}},
         "0 0 9 9 10 10 19 19"},
        {"automatic with transparency keeps the stored box", R"("bbox": [1, 2, 3, 4], "bbox_mode": 2)",
         {{"sprite_set_bbox_mode", "0", "0"}},
         "1 2 3 4 11 12 13 14"},
    };
    for (const Case& c : cases) {
        graphicsgame::Script step;
        for (const std::vector<std::string>& call : c.calls)
            step.Do(call[0], std::vector<std::string>(call.begin() + 1, call.end()));
        for (const char* edge : {"left", "top", "right", "bottom"}) step.Show(std::string("sprite_get_bbox_") + edge, {"0"});
        for (const char* edge : {"bbox_left", "bbox_top", "bbox_right", "bbox_bottom"})
            step.ShowVariable(edge);
        step.Do("game_end");
        gamedata::GameRecipe game;
        game.Header("name", gamedata::Quote("SpriteBox"))
            .Header("room_order", "[0]")
            .Set("builtin_vars", R"(["bbox_left", "bbox_top", "bbox_right", "bbox_bottom"])")
            .Set("sprites", HalfSprite(c.sprite))
            .Object("shown", {{"step", 0, gamedata::AsmLines(step.Lines())}}, R"("sprite": 0)")
            .Room("only", {{10, 10, "shown"}});
        cltest::TempDir dir;
        const std::string path = gamedata::Build(dir, game.Json());
        ASSERT_FALSE(path.empty()) << c.name;
        const cltest::GamePlay run = cltest::PlayGame(dir, path);
        ASSERT_EQ(run.status, 0) << c.name << run.console << run.shown;
        std::string shown = run.shown;
        for (char& ch : shown)
            if (ch == '\n') ch = ' ';
        EXPECT_EQ(shown, c.shown + " ") << c.name << run.console;
    }
}

}  // namespace

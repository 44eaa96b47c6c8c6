// What a game's world transform stack keeps when the game restarts: its saved matrices stay until popped; and
// which world changes the sprite culling sees.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "game_script.h"
#include "shell/game_data_fixture.h"
#include "support/play_game.h"
#include "support/test_support.h"

namespace {

std::vector<std::string> Call(const std::string& name, const std::vector<int>& arguments) {
    std::vector<std::string> lines;
    for (auto it = arguments.rbegin(); it != arguments.rend(); ++it) {
        lines.insert(lines.end(), {"push.i " + std::to_string(*it), "conv.i.v"});
    }
    lines.push_back("call.i " + name + ", " + std::to_string(arguments.size()));
    return lines;
}

// show_debug_message(label + string(name(arguments)))
std::vector<std::string> Show(const std::string& label, const std::string& name, const std::vector<int>& arguments) {
    std::vector<std::string> lines = {"push.s \"" + label + "\"", "conv.s.v"};
    const std::vector<std::string> call = Call(name, arguments);
    lines.insert(lines.end(), call.begin(), call.end());
    lines.insert(lines.end(), {"call.i string, 1", "add.v.v", "call.i show_debug_message, 1", "popz.v"});
    return lines;
}

TEST(D3DTransformGame, TheStackKeepsItsEntriesAcrossAGameRestart) {
    cltest::TempDir dir;
    // First run: save a translated world, leave an identity one and restart. Second run: the saved world
    // is still there to pop.
    std::vector<std::string> create = {"push.s \"restarted\"", "conv.s.v", "call.i variable_global_exists, 1",
                                       "conv.v.b", "bt second", "push.i 1", "conv.i.v", "pop.v.v global.restarted"};
    for (const std::vector<std::string>& part : std::vector<std::vector<std::string>>{
             Call("d3d_transform_set_translation", {1, 2, 3}), {"popz.v"},
             Show("first push=", "d3d_transform_stack_push", {}),
             Call("d3d_transform_set_identity", {}), {"popz.v"},
             Call("game_restart", {}), {"popz.v", "b done", "second:"},
             Show("empty after restart=", "d3d_transform_stack_empty", {}),
             Show("pop=", "d3d_transform_stack_pop", {}),
             Show("origin=", "d3d_transform_vertex", {0, 0, 0}),
             Show("empty after pop=", "d3d_transform_stack_empty", {}),
             Call("game_end", {}), {"popz.v", "done:", "exit.i"}}) {
        create.insert(create.end(), part.begin(), part.end());
    }
    gamedata::GameRecipe game;
    game.Header("room_order", "[0]")
        .Header("name", gamedata::Quote("stackrestart"))
        .Set("globals", R"(["restarted"])")
        .Object("keeper", {gamedata::EventSpec("create", 0, gamedata::AsmLines(create))})
        .Room("r0", {gamedata::InstanceSpec(0, 0, "keeper")});
    const std::string path = gamedata::Build(dir, game.Json(), "data.win");
    ASSERT_FALSE(path.empty());
    const cltest::GamePlay run = cltest::PlayGame(dir, path);
    EXPECT_EQ(run.status, 0) << run.console;
    EXPECT_EQ(run.shown,
              "first push=1\nempty after restart=0\npop=1\norigin={ { 1,2,3 },  }\nempty after pop=1\n")
        << run.console;
}

// A sprite is culled against the view seen through the world transform, recomputed when it was last marked
// out of date: the transform built-ins and pop mark it, matrix_set and stack_top do not, so a sprite moved
// into view by those two alone is still culled where the old world put it. Each case draws frame 0 (red) of
// a 4 x 4 sprite at (120, 20) on a 32 x 32 surface after its steps, under a world moved 100 pixels left;
// drawing one sprite at (10, 10) first brings the culling rectangle up to date under the identity world.
TEST(D3DTransformGame, SpriteCullingFollowsOnlyTheWorldChangesThatMarkIt) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::vector<std::string>>> steps;
        const char* shown;  // the pixel at (20, 20)
    };
    const std::vector<std::string> culledAtIdentity = {"0", "0", "10", "10", "1", "1", "0", "16777215", "1"};
    const Case cases[] = {
        {"the translation built-in", {{"draw_sprite_ext", culledAtIdentity}, {"d3d_transform_set_translation", {"-100", "0", "0"}}}, "255"},
        {"a pop", {{"d3d_transform_set_translation", {"-100", "0", "0"}}, {"d3d_transform_stack_push", {}},
                   {"d3d_transform_set_identity", {}}, {"draw_sprite_ext", culledAtIdentity}, {"d3d_transform_stack_pop", {}}}, "255"},
        {"matrix_set before anything is culled", {{"matrix_set", {"2", "self.m"}}}, "255"},
        {"matrix_set after a culled sprite", {{"draw_sprite_ext", culledAtIdentity}, {"matrix_set", {"2", "self.m"}}}, "0"},
        {"stack_top", {{"d3d_transform_set_translation", {"-100", "0", "0"}}, {"d3d_transform_stack_push", {}},
                       {"d3d_transform_set_identity", {}}, {"draw_sprite_ext", culledAtIdentity}, {"d3d_transform_stack_top", {}}}, "0"},
    };
    graphicsgame::Script draw;
    draw.Store("m", "matrix_build", {"-100", "0", "0", "0", "0", "0", "1", "1", "1"});
    std::string want;
    for (const Case& c : cases) {
        draw.Target("s", 32, 32, "0");
        for (const auto& [name, arguments] : c.steps) draw.Do(name, arguments);
        draw.Do("draw_sprite_ext", {"0", "0", "120", "20", "1", "1", "0", "16777215", "1"})
            .Do("d3d_transform_stack_clear")
            .Do("d3d_transform_set_identity")
            .Do("surface_reset_target")
            .Show("string", {gamedata::Quote(c.what)})
            .ShowPixels("self.s", {{20, 20}})
            .Do("surface_free", {"self.s"});
        want += std::string(c.what) + "\n" + c.shown + "\n";
    }
    draw.Do("game_end");
    gamedata::GameRecipe game = graphicsgame::DrawerGame("culling", draw, R"(["s", "m"])");
    game.Set("sprites", graphicsgame::FourColourSprite());
    graphicsgame::ExpectShown(game, want);
}

}  // namespace

// Particle group ids as a game played through the runner sees them: a group whose particles a region deletion
// takes keeps its id until the game deletes the group, so the groups made meanwhile get new ids.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/game_data_fixture.h"
#include "support/asm_pieces.h"
#include "support/play_game.h"
#include "support/test_support.h"

namespace {

using gamedata::AsmLines;
using gamedata::EventSpec;
using gamedata::InstanceSpec;

// A circle group of radius 10 pixels about (x, 100); the result is its id.
std::vector<std::string> NewGroup(double x) {
    return cltest::JoinLines({cltest::BuiltinCallLines("physics_particle_group_begin", {0, 0, x, 100, 0, 0, 0, 0, 255, 1, 1, 0}), {"popz.v"},
                   cltest::BuiltinCallLines("physics_particle_group_circle", {10, 0}), {"popz.v"},
                   cltest::BuiltinCallLines("physics_particle_group_end", {})});
}

TEST(ParticleGroupGame, AGroupEmptiedByARegionDeletionKeepsItsIdUntilDeleted) {
    cltest::TempDir dir;
    // Groups 0 and 1; a region deletion takes every particle of group 0, which the next step removes.
    const std::vector<std::string> create = cltest::JoinLines({
        {"push.i 0", "conv.i.v", "pop.v.v self.n"},
        cltest::BuiltinCallLines("physics_particle_set_radius", {2}), {"popz.v"},
        cltest::ShowValue("first=", NewGroup(100)),
        cltest::ShowValue("second=", NewGroup(300)),
        cltest::BuiltinCallLines("physics_particle_delete_region_circle", {100, 100, 30}), {"popz.v"},
    });
    const std::vector<std::string> step = cltest::JoinLines({
        {"push.v self.n", "push.i 1", "add.i.v", "pop.v.v self.n"},
        {"push.v self.n", "push.i 3", "set.i.v lt", "bt done"},
        cltest::ShowValue("particles=", cltest::BuiltinCallLines("physics_particle_count", {})),
        cltest::ShowValue("emptied count=", cltest::BuiltinCallLines("physics_particle_group_count", {0})),
        cltest::ShowValue("emptied x=", cltest::BuiltinCallLines("physics_particle_group_get_x", {0})),
        cltest::ShowValue("emptied flags=", cltest::BuiltinCallLines("physics_particle_get_group_flags", {0})),
        cltest::ShowValue("made while emptied=", NewGroup(500)),
        cltest::BuiltinCallLines("physics_particle_group_delete", {0}), {"popz.v"},
        cltest::ShowValue("made after delete=", NewGroup(700)),
        cltest::ShowValue("its count=", cltest::BuiltinCallLines("physics_particle_group_count", {0})),
        {"call.i game_end, 0", "popz.v", "done:", "exit.i"},
    });
    gamedata::GameRecipe game;
    game.Header("room_order", "[0]")
        .Set("instance_vars", R"(["n"])")
        .Object("player", {EventSpec("create", 0, AsmLines(create)), EventSpec("step", 0, AsmLines(step))})
        .Room("r0", {InstanceSpec(0, 0, "player")},
              R"("physics": true, "gravity_x": 0, "gravity_y": 0, "pixels_to_metres": 0.1)");
    const std::string path = gamedata::Build(dir, game.Json(), "data.win");
    ASSERT_FALSE(path.empty());
    const cltest::GamePlay run = cltest::PlayGame(dir, path);
    EXPECT_EQ(run.status, 0) << run.console;
    // A circle of 1 metre filled at a stride of 0.3 metres holds 37 particles.
    for (const char* line : {"first=0\n", "second=1\n", "particles=37\n", "emptied count=0\n", "emptied x=0\n",
                             "emptied flags=0\n", "made while emptied=2\n", "made after delete=0\n",
                             "its count=37\n"}) {
        EXPECT_NE(run.shown.find(line), std::string::npos) << line << "\n" << run.shown << run.console;
    }
}

}  // namespace

// Particle group ids as a game played through the runner sees them: a group whose particles a region deletion
// takes keeps its id until the game deletes the group, so the groups made meanwhile get new ids.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/game_data_fixture.h"
#include "support/play_game.h"
#include "support/test_support.h"

namespace {

using gamedata::AsmLines;
using gamedata::EventSpec;
using gamedata::InstanceSpec;

// Lines that push a built-in's result; the arguments, given first to last, are pushed last first.
std::vector<std::string> BuiltinCall(const std::string& builtin, const std::vector<double>& args) {
    std::vector<std::string> lines;
    for (auto it = args.rbegin(); it != args.rend(); ++it) {
        lines.insert(lines.end(), {"push.d " + std::to_string(*it), "conv.d.v"});
    }
    lines.push_back("call.i " + builtin + ", " + std::to_string(args.size()));
    return lines;
}

// show_debug_message(label + string(value)).
std::vector<std::string> ShowLine(const std::string& label, const std::vector<std::string>& value) {
    std::vector<std::string> lines = {"push.s \"" + label + "\"", "conv.s.v"};
    lines.insert(lines.end(), value.begin(), value.end());
    lines.insert(lines.end(), {"call.i string, 1", "add.v.v", "call.i show_debug_message, 1", "popz.v"});
    return lines;
}

std::vector<std::string> Lines(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> out;
    for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// A circle group of radius 10 pixels about (x, 100); the result is its id.
std::vector<std::string> NewGroup(double x) {
    return Lines({BuiltinCall("physics_particle_group_begin", {0, 0, x, 100, 0, 0, 0, 0, 255, 1, 1, 0}), {"popz.v"},
                   BuiltinCall("physics_particle_group_circle", {10, 0}), {"popz.v"},
                   BuiltinCall("physics_particle_group_end", {})});
}

TEST(ParticleGroupGame, AGroupEmptiedByARegionDeletionKeepsItsIdUntilDeleted) {
    cltest::TempDir dir;
    // Groups 0 and 1; a region deletion takes every particle of group 0, which the next step removes.
    const std::vector<std::string> create = Lines({
        {"push.i 0", "conv.i.v", "pop.v.v self.n"},
        BuiltinCall("physics_particle_set_radius", {2}), {"popz.v"},
        ShowLine("first=", NewGroup(100)),
        ShowLine("second=", NewGroup(300)),
        BuiltinCall("physics_particle_delete_region_circle", {100, 100, 30}), {"popz.v"},
    });
    const std::vector<std::string> step = Lines({
        {"push.v self.n", "push.i 1", "add.i.v", "pop.v.v self.n"},
        {"push.v self.n", "push.i 3", "set.i.v lt", "bt done"},
        ShowLine("particles=", BuiltinCall("physics_particle_count", {})),
        ShowLine("emptied count=", BuiltinCall("physics_particle_group_count", {0})),
        ShowLine("emptied x=", BuiltinCall("physics_particle_group_get_x", {0})),
        ShowLine("emptied flags=", BuiltinCall("physics_particle_get_group_flags", {0})),
        ShowLine("made while emptied=", NewGroup(500)),
        BuiltinCall("physics_particle_group_delete", {0}), {"popz.v"},
        ShowLine("made after delete=", NewGroup(700)),
        ShowLine("its count=", BuiltinCall("physics_particle_group_count", {0})),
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

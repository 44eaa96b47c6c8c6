// A game through the runner destroys the effects' system and makes its own, which takes the freed slot: the
// next effect and effect_clear leave the game's particles alone. Seeded games read the same random numbers after
// particles with a NaN range bound or a burst of a type that does not exist.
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
using gamedata::Quote;

// Pushes the integers as arguments (last first) and calls the built-in, dropping its result.
std::vector<std::string> EffectsGameCall(const std::string& name, const std::vector<std::string>& pushes) {
    std::vector<std::string> lines;
    for (auto it = pushes.rbegin(); it != pushes.rend(); ++it) {
        if (it->rfind("self.", 0) == 0) {
            lines.push_back("push.v " + *it);
        } else {
            lines.insert(lines.end(), {"push.i " + *it, "conv.i.v"});
        }
    }
    lines.insert(lines.end(), {"call.i " + name + ", " + std::to_string(pushes.size()), "popz.v"});
    return lines;
}

std::vector<std::string> EffectsGameShowCount(const std::string& label) {
    return {"push.s \"" + label + "\"", "conv.s.v", "push.v self.s", "call.i part_particles_count, 1",
            "call.i string, 1", "add.v.v", "call.i show_debug_message, 1", "popz.v"};
}

// Plays a game whose one instance runs `create` as its create event, with instance variables s and t.
cltest::GamePlay PlayThrowerGame(const cltest::TempDir& dir, const char* name, const std::vector<std::string>& create) {
    gamedata::GameRecipe game;
    game.Header("room_order", "[0]")
        .Header("name", Quote(name))
        .Set("instance_vars", R"(["s", "t"])")
        .Object("thrower", {EventSpec("create", 0, AsmLines(create))})
        .Room("r0", {InstanceSpec(0, 0, "thrower")});
    const std::string path = gamedata::Build(dir, game.Json(), "data.win");
    if (path.empty()) return {};
    return cltest::PlayGame(dir, path);
}

// Shows "next=" and the next random number below a million.
const std::vector<std::string> kShowNextRandom = {"push.s \"next=\"", "conv.s.v", "push.i 1000000", "conv.i.v",
                                                  "call.i random, 1", "call.i string, 1", "add.v.v",
                                                  "call.i show_debug_message, 1", "popz.v"};

// The game ended well and its first two "next=" lines read the same.
void ExpectTheSameNextTwice(const cltest::GamePlay& run) {
    EXPECT_EQ(run.status, 0) << run.console;
    const size_t first = run.shown.find("next="), second = run.shown.find("next=", first + 1);
    ASSERT_NE(second, std::string::npos) << run.shown << run.console;
    const std::string a = run.shown.substr(first, run.shown.find('\n', first) - first);
    const std::string b = run.shown.substr(second, run.shown.find('\n', second) - second);
    EXPECT_EQ(a, b) << run.shown;
}

TEST(EffectsGame, AFreedEffectSlotTakenByTheGameKeepsItsParticles) {
    cltest::TempDir dir;
    std::vector<std::string> create;
    const auto add = [&](const std::vector<std::string>& lines) { create.insert(create.end(), lines.begin(), lines.end()); };
    // ef_ring, medium, into the below system (system 0; the above one is 1).
    add(EffectsGameCall("effect_create_below", {"1", "10", "10", "1", "255"}));
    add(EffectsGameCall("part_system_destroy", {"0"}));
    add({"call.i part_system_create, 0", "pop.v.v self.s", "call.i part_type_create, 0", "pop.v.v self.t"});
    add(EffectsGameCall("part_particles_create", {"self.s", "5", "5", "self.t", "3"}));
    add({"push.s \"own system=\"", "conv.s.v", "push.v self.s", "call.i string, 1", "add.v.v",
         "call.i show_debug_message, 1", "popz.v"});
    add(EffectsGameCall("effect_create_below", {"1", "10", "10", "1", "255"}));
    add(EffectsGameShowCount("after effect="));
    add({"call.i effect_clear, 0", "popz.v"});
    add(EffectsGameShowCount("after clear="));
    add({"call.i game_end, 0", "popz.v"});
    const cltest::GamePlay run = PlayThrowerGame(dir, "effectslot", create);
    EXPECT_EQ(run.status, 0) << run.console;
    for (const char* line : {"own system=0\n", "after effect=3\n", "after clear=3\n"}) {
        EXPECT_NE(run.shown.find(line), std::string::npos) << line << "\n" << run.shown << run.console;
    }
}

// A particle type whose speed range has a NaN bound still draws the speed's random number: a seeded
// game reads the same random values after creating its particle as with a real range.
TEST(EffectsGame, ANaNSpeedBoundKeepsTheSeededSequence) {
    cltest::TempDir dir;
    std::vector<std::string> create = {"call.i part_type_create, 0", "pop.v.v self.t", "call.i part_system_create, 0",
                                       "pop.v.v self.s"};
    for (const char* bound : {"nan", "1"}) {
        const std::vector<std::string> lines = {
            "push.i 5", "conv.i.v", "call.i random_set_seed, 1", "popz.v",
            "push.i 0", "conv.i.v", "push.i 0", "conv.i.v", "push.d " + std::string(bound), "conv.d.v", "push.i 0",
            "conv.i.v", "push.v self.t", "call.i part_type_speed, 5", "popz.v",
            "push.i 1", "conv.i.v", "push.v self.t", "push.i 0", "conv.i.v", "push.i 0", "conv.i.v", "push.v self.s",
            "call.i part_particles_create, 5", "popz.v"};
        create.insert(create.end(), lines.begin(), lines.end());
        create.insert(create.end(), kShowNextRandom.begin(), kShowNextRandom.end());
    }
    create.insert(create.end(), {"call.i game_end, 0", "popz.v"});
    const cltest::GamePlay run = PlayThrowerGame(dir, "nanspeed", create);
    ExpectTheSameNextTwice(run);
}

// A burst of a particle type the game never made still draws a position for each particle: a seeded game reads
// after it what it reads after drawing those six numbers itself.
TEST(EffectsGame, ABurstOfAMissingTypeKeepsTheSeededSequence) {
    cltest::TempDir dir;
    std::vector<std::string> create = {"call.i part_system_create, 0", "pop.v.v self.s"};
    const auto add = [&](const std::vector<std::string>& lines) { create.insert(create.end(), lines.begin(), lines.end()); };
    add(EffectsGameCall("random_set_seed", {"5"}));
    add({"push.v self.s", "call.i part_emitter_create, 1", "pop.v.v self.t"});
    add(EffectsGameCall("part_emitter_region", {"self.s", "self.t", "0", "100", "0", "50", "0", "0"}));
    add(EffectsGameCall("part_emitter_burst", {"self.s", "self.t", "7", "3"}));
    add(kShowNextRandom);
    add(EffectsGameCall("random_set_seed", {"5"}));
    for (int i = 0; i < 6; ++i) add(EffectsGameCall("random", {"1"}));
    add(kShowNextRandom);
    add({"call.i game_end, 0", "popz.v"});
    const cltest::GamePlay run = PlayThrowerGame(dir, "missingburst", create);
    ExpectTheSameNextTwice(run);
}

}  // namespace

// Particle systems a game updates and draws itself, read back from a surface: a particle of no life ends
// the drawing of its system, alpha and stretched animation follow the age, the draw order flips the
// overlap, and a type that spawns itself each step is reported every step.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "../graphics/game_script.h"
#include "shell/game_data_fixture.h"
#include "support/play_game.h"
#include "support/test_support.h"

namespace {

std::string PartSprites() {
    std::string frames;
    for (const char* pixel : {"ff0000ff", "00ff00ff", "0000ffff", "ffffffff"}) {
        std::string rgba;
        for (int i = 0; i < 16; ++i) rgba += pixel;
        frames += std::string(frames.empty() ? "" : ", ") + R"({"rgba": ")" + rgba + R"("})";
    }
    std::string white;
    for (int i = 0; i < 16; ++i) white += "ffffffff";
    return R"([{"name": "spr_four", "width": 4, "height": 4, "origin": [2, 2], "frames": [)" + frames +
           R"(]}, {"name": "spr_white", "width": 4, "height": 4, "origin": [2, 2], "frames": [{"rgba": ")" + white + R"("}]}])";
}

cltest::GamePlay PartRun(const std::string& name, const graphicsgame::Script& draw) {
    cltest::TempDir dir;
    gamedata::GameRecipe game;
    game.Header("name", gamedata::Quote(name)).Header("width", "32").Header("height", "32").Header("room_order", "[0]");
    game.Set("instance_vars", R"(["s", "p", "q", "a", "b", "c", "d", "e", "f"])")
        .Set("sprites", PartSprites())
        .Object("drawer", {{"draw", 0, gamedata::AsmLines(draw.Lines())}})
        .Room("only", {{8, 8, "drawer"}}, R"("width": 32, "height": 32, "speed": 60)");
    const std::string path = gamedata::Build(dir, game.Json());
    EXPECT_FALSE(path.empty());
    return cltest::PlayGame(dir, path);
}

void PartPixels(graphicsgame::Script& d, std::vector<std::pair<int, int>> at) {
    for (auto [x, y] : at) d.Show("surface_getpixel", {"self.s", std::to_string(x), std::to_string(y)});
}

TEST(ParticleGame, DrawingFollowsAgeOrderAndTheEarlyEnd) {
    graphicsgame::Script d;
    d.Show("string", {"\"start\""}).Store("s", "surface_create", {"32", "32"});
    d.Store("p", "part_system_create", {}).Do("part_system_automatic_update", {"self.p", "0"}).Do("part_system_automatic_draw", {"self.p", "0"});
    d.Store("a", "part_type_create", {}).Do("part_type_sprite", {"self.a", "0", "0", "0", "0"}).Do("part_type_life", {"self.a", "4", "4"})
        .Do("part_type_alpha3", {"self.a", "1", "0.5", "0"});
    d.Store("b", "part_type_create", {}).Do("part_type_sprite", {"self.b", "0", "0", "0", "0"}).Do("part_type_life", {"self.b", "0", "0"});
    d.Store("c", "part_type_create", {}).Do("part_type_sprite", {"self.c", "0", "1", "1", "0"}).Do("part_type_life", {"self.c", "4", "4"});
    d.Do("part_particles_create", {"self.p", "2", "2", "self.a", "1"});
    d.Do("part_particles_create", {"self.p", "10", "2", "self.b", "1"});
    d.Do("part_particles_create", {"self.p", "18", "2", "self.a", "1"});
    d.Do("part_particles_create", {"self.p", "26", "2", "self.c", "1"});
    d.Do("surface_set_target", {"self.s"}).Do("draw_clear", {"0"}).Do("part_system_drawit", {"self.p"}).Do("surface_reset_target");
    PartPixels(d, {{1, 1}, {9, 1}, {17, 1}, {25, 1}});
    d.Show("part_particles_count", {"self.p"});
    d.Do("part_system_update", {"self.p"}).Show("part_particles_count", {"self.p"});
    d.Do("surface_set_target", {"self.s"}).Do("draw_clear", {"0"}).Do("part_system_drawit", {"self.p"}).Do("surface_reset_target");
    PartPixels(d, {{1, 1}, {9, 1}, {17, 1}, {25, 1}});
    // Two particles on one spot: the newer on top, then the older once the order is flipped.
    d.Store("q", "part_system_create", {}).Do("part_system_automatic_update", {"self.q", "0"}).Do("part_system_automatic_draw", {"self.q", "0"});
    d.Store("e", "part_type_create", {}).Do("part_type_sprite", {"self.e", "1", "0", "0", "0"}).Do("part_type_colour1", {"self.e", "255"});
    d.Store("f", "part_type_create", {}).Do("part_type_sprite", {"self.f", "1", "0", "0", "0"}).Do("part_type_colour1", {"self.f", "16711680"});
    d.Do("part_particles_create", {"self.q", "2", "12", "self.e", "1"}).Do("part_particles_create", {"self.q", "2", "12", "self.f", "1"});
    d.Do("surface_set_target", {"self.s"}).Do("draw_clear", {"0"}).Do("part_system_drawit", {"self.q"});
    d.Do("part_system_draw_order", {"self.q", "0"}).Do("part_system_position", {"self.q", "8", "0"}).Do("part_system_drawit", {"self.q"}).Do("surface_reset_target");
    PartPixels(d, {{1, 11}, {9, 11}});
    // A type whose step spawns its own type makes nothing and says so each step.
    d.Store("d", "part_type_create", {}).Do("part_type_step", {"self.d", "1", "self.d"});
    d.Do("part_particles_create", {"self.q", "2", "12", "self.d", "1"});
    d.Do("part_system_update", {"self.q"}).Do("part_system_update", {"self.q"}).Show("part_particles_count", {"self.q"});
    d.Do("game_end");
    const cltest::GamePlay run = PartRun("Parts", d);
    ASSERT_EQ(run.status, 0) << run.console << run.shown;
    const std::string rule(92, '#');
    const std::string err = "ERROR!!! :: " + rule + "\nERROR in\naction number 1\nof Draw Event\nfor object drawer:\n\n\nError: a particle cannot spawn another of the same type\nat csl_Object_drawer_Draw_0\n" + rule + "\n\n";
    EXPECT_EQ(run.shown, "start\n255\n0\n0\n0\n4\n3\n191\n0\n191\n65280\n16711680\n255\n" + err + err + "3\n") << run.console;
}

// Systems drawn by the room take their place among the instances by depth: the one above the painter's
// rectangle covers it, the one below is hidden by it.
TEST(ParticleGame, RoomDrawsSystemsAmongInstancesByDepth) {
    graphicsgame::Script create;
    create.Store("p", "part_system_create", {}).Do("part_system_depth", {"self.p", "-10"});
    create.Store("q", "part_system_create", {}).Do("part_system_depth", {"self.q", "10"});
    create.Store("a", "part_type_create", {})
        .Do("part_type_sprite", {"self.a", "1", "0", "0", "0"})
        .Do("part_type_colour1", {"self.a", "16711680"});
    create.Do("part_particles_create", {"self.p", "4", "4", "self.a", "1"})
        .Do("part_particles_create", {"self.q", "12", "4", "self.a", "1"});
    graphicsgame::Script draw;
    draw.Do("draw_set_colour", {"255"}).Do("draw_rectangle", {"0", "0", "15", "7", "0"});
    graphicsgame::Script gui;
    gui.Show("draw_getpixel", {"3", "3"}).Show("draw_getpixel", {"11", "3"}).Show("draw_getpixel", {"7", "6"});
    gui.Do("game_end");
    cltest::TempDir dir;
    gamedata::GameRecipe game;
    game.Header("name", gamedata::Quote("ParticleDepth"))
        .Header("width", "32")
        .Header("height", "32")
        .Header("room_order", "[0]");
    game.Set("instance_vars", R"(["p", "q", "a"])")
        .Set("sprites", PartSprites())
        .Object("painter", {{"create", 0, gamedata::AsmLines(create.Lines())},
                            {"draw", 0, gamedata::AsmLines(draw.Lines())},
                            {"draw", 64, gamedata::AsmLines(gui.Lines())}})
        .Room("only", {{8, 8, "painter"}}, R"("width": 32, "height": 32, "speed": 60)");
    const std::string path = gamedata::Build(dir, game.Json());
    ASSERT_FALSE(path.empty());
    const cltest::GamePlay run = cltest::PlayGame(dir, path);
    ASSERT_EQ(run.status, 0) << run.console << run.shown;
    EXPECT_EQ(run.shown, "16711680\n255\n255\n") << run.console;
}


// A seeded game gets the same particles: a particle's start values take their random numbers in a fixed order
// (speed, direction, angle, then life, then size, colour and frame), and a range of no width takes none. Each
// system holds one particle made right after the same seed, so its life is the whole part of 50 times the
// generator's first, second or third number, and the update that removes it shows which one it took.
TEST(ParticleGame, StartValuesTakeTheSeededNumbersInTheirOrder) {
    struct Case {
        const char* system;
        const char* type;
        std::vector<std::pair<std::string, std::vector<std::string>>> setters;
        int draw;  // which number after the seed the life takes, from 1
    };
    const std::vector<Case> cases = {
        {"self.a", "self.p", {}, 1},
        {"self.b", "self.q", {{"part_type_speed", {"0", "1", "0", "0"}}}, 2},
        {"self.c", "self.e", {{"part_type_direction", {"0", "360", "0", "0"}}, {"part_type_orientation", {"0", "360", "0", "0", "0"}}}, 3},
        {"self.d", "self.f",
         {{"part_type_size", {"0", "1", "0", "0"}}, {"part_type_colour_rgb", {"0", "255", "0", "255", "0", "255"}},
          {"part_type_sprite", {"0", "0", "0", "1"}}},
         1},
    };
    constexpr int kUpdates = 51;
    graphicsgame::Script d;
    d.Do("random_set_seed", {"7"});
    for (int i = 0; i < 3; ++i) d.Store("s", "random", {"50"}).Show("floor", {"self.s"});
    for (const Case& c : cases) {
        const std::string system = c.system, type = c.type;
        d.Store(system.substr(5), "part_system_create", {}).Do("part_system_automatic_update", {system, "0"});
        d.Store(type.substr(5), "part_type_create", {}).Do("part_type_life", {type, "0", "50"});
        for (const auto& [setter, values] : c.setters) {
            std::vector<std::string> arguments = {type};
            arguments.insert(arguments.end(), values.begin(), values.end());
            d.Do(setter, arguments);
        }
        d.Do("random_set_seed", {"7"}).Do("part_particles_create", {system, "0", "0", type, "1"});
    }
    for (int u = 0; u < kUpdates; ++u)
        for (const Case& c : cases) d.Do("part_system_update", {c.system}).Show("part_particles_count", {c.system});
    d.Do("game_end");
    const cltest::GamePlay run = PartRun("SeededParticles", d);
    ASSERT_EQ(run.status, 0) << run.console << run.shown;
    std::vector<int> shown;
    for (size_t at = 0, end; (end = run.shown.find('\n', at)) != std::string::npos; at = end + 1)
        shown.push_back(std::stoi(run.shown.substr(at, end - at)));
    ASSERT_EQ(shown.size(), 3 + cases.size() * kUpdates) << run.shown;
    for (size_t i = 0; i < cases.size(); ++i) {
        // A particle of life L goes at the update that brings its age to L (the first one for a life of 0).
        const int life = shown[static_cast<size_t>(cases[i].draw - 1)];
        int gone = 0;
        while (gone < kUpdates && shown[3 + static_cast<size_t>(gone) * cases.size() + i] != 0) ++gone;
        EXPECT_EQ(gone + 1, std::max(life, 1)) << "system " << i << ": " << run.shown;
    }
}

// Drawing a system ends in normal blending whatever it held: a game that set additive blending before
// drawing an empty system draws normally after it, as after a system whose drawing ended early at a
// particle not yet updated. A green frame drawn over red then shows green, not their sum.
TEST(ParticleGame, DrawingAnySystemLeavesNormalBlending) {
    struct Case {
        bool drawSystem;
        bool unupdatedParticle;  // a particle of life 0 ends the system's drawing at once
        bool oldToNew;
        const char* pixel;
    };
    const std::vector<Case> cases = {
        {true, false, true, "65280"},    // empty system
        {true, false, false, "65280"},   // empty system drawn new to old
        {true, true, true, "65280"},     // drawing ended at its first particle
        {false, false, true, "65535"},   // control: no system drawn, additive blending stays
    };
    graphicsgame::Script d;
    d.Show("string", {"\"start\""}).Store("s", "surface_create", {"32", "32"});
    d.Store("a", "part_type_create", {}).Do("part_type_sprite", {"self.a", "0", "0", "0", "0"}).Do("part_type_life", {"self.a", "0", "0"});
    std::string want = "start\n";
    for (const Case& c : cases) {
        d.Store("p", "part_system_create", {}).Do("part_system_automatic_update", {"self.p", "0"}).Do("part_system_automatic_draw", {"self.p", "0"});
        if (!c.oldToNew) d.Do("part_system_draw_order", {"self.p", "0"});
        if (c.unupdatedParticle) d.Do("part_particles_create", {"self.p", "20", "20", "self.a", "1"});
        d.Do("surface_set_target", {"self.s"}).Do("draw_clear", {"255"}).Do("draw_set_blend_mode", {"1"});
        if (c.drawSystem) d.Do("part_system_drawit", {"self.p"});
        d.Do("draw_sprite", {"0", "1", "4", "4"}).Do("draw_set_blend_mode", {"0"}).Do("surface_reset_target");
        PartPixels(d, {{4, 4}});
        want += std::string(c.pixel) + "\n";
    }
    d.Do("game_end");
    const cltest::GamePlay run = PartRun("PartsBlend", d);
    ASSERT_EQ(run.status, 0) << run.console << run.shown;
    EXPECT_EQ(run.shown, want) << run.console;
}

}  // namespace

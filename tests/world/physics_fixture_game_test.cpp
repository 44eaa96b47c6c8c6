// Circle fixtures made for physics instances as a room starts: a damaged shape or a scale that differs across
// the axes is reported, and the instance still gets its body, so the game plays on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/game_data_fixture.h"
#include "support/play_game.h"
#include "support/test_support.h"

namespace physicsfixturegame {

// Shows "<object> mass=<phy_mass x 1000>" for the instance of the object numbered `index`.
std::vector<std::string> ShowMass(const std::string& object, int index) {
    return {"push.s " + gamedata::Quote(object + " mass="), "conv.s.v", "push.i 1000", "conv.i.v",
            "push.v " + std::to_string(index) + ".phy_mass", "mul.v.v", "call.i round, 1", "call.i string, 1", "add.v.v",
            "call.i show_debug_message, 1", "popz.v"};
}

TEST(PhysicsFixtureGame, CircleShapeFaultsAreReportedAndTheBodyIsStillMade) {
    cltest::TempDir dir;
    std::string pixels;
    for (int i = 0; i < 64; ++i) pixels += "ffffffff";
    auto circle = [](const std::string& points) {
        return R"("sprite": 0, "physics": {"uses": true, "shape": 0, "density": 1, "points": )" + points + "}";
    };
    std::vector<std::string> step = {"push.s \"playing on\"", "conv.s.v", "call.i show_debug_message, 1", "popz.v"};
    int index = 0;
    for (const char* object : {"even", "uneven", "lone", "empty"}) {
        const std::vector<std::string> mass = ShowMass(object, index++);
        step.insert(step.end(), mass.begin(), mass.end());
    }
    step.insert(step.end(), {"call.i game_end, 0", "popz.v"});
    gamedata::GameRecipe game;
    game.Header("room_order", "[0]")
        .Set("builtin_vars", R"(["phy_mass"])")
        .Set("sprites", R"([{"name": "s", "width": 8, "height": 8, "frames": [{"rgba": ")" + pixels + R"("}]}])")
        .Object("even", {}, circle("[[0, 0], [10, 0]]"))
        .Object("uneven", {}, circle("[[0, 0], [10, 0]]"))
        .Object("lone", {}, circle("[[3, 4]]"))
        .Object("empty", {}, circle("[]"))
        .Object("runner", {gamedata::EventSpec("step", 0, gamedata::AsmLines(step))})
        .Room("r0",
              {gamedata::InstanceSpec(0, 0, "runner"), gamedata::InstanceSpec(50, 50, "even", "", R"("scale_x": 2, "scale_y": 2)"),
               gamedata::InstanceSpec(100, 50, "uneven", "", R"("scale_x": 2, "scale_y": 1)"), gamedata::InstanceSpec(150, 50, "lone"),
               gamedata::InstanceSpec(200, 50, "empty", "", R"("scale_x": 3)")},
              R"("physics": true, "pixels_to_metres": 0.1)");
    const std::string data = gamedata::Build(dir, game.Json());
    ASSERT_FALSE(data.empty());
    const cltest::GamePlay run = cltest::PlayGame(dir, data);
    EXPECT_EQ(run.status, 0) << run.console;
    const std::string& shown = run.shown;
    // Each fault is reported once, in the order the room makes the instances; a point missing from a circle
    // is no reason to end the game.
    const std::vector<std::string> expected = {
        "Image scale for physics object using circle collision should not vary across axes: uneven\n",
        "Corrupt shape data for lone\n",
        "Corrupt shape data for empty\n",
        "Image scale for physics object using circle collision should not vary across axes: empty\n",
        "playing on\n",
        // Radius 10 pixels is 1 metre: at scale 2 a mass of 4 pi, at scale 1 (the scales differ) pi.
        "even mass=12566\n",
        "uneven mass=3142\n",
        // The missing rim point gives a circle of radius 0, which adds no mass.
        "lone mass=0\n",
        "empty mass=0\n",
    };
    size_t at = 0;
    for (const std::string& line : expected) {
        const size_t found = shown.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line << shown << run.console;
        at = found + line.size();
    }
    EXPECT_EQ(shown.find("No fixture shape data"), std::string::npos) << shown;
}

}  // namespace physicsfixturegame

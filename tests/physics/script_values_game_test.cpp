// Games through the runner give their bodies and joints values the library takes as they stand: a negative
// damping assigned to a body's phy_ variables, and a revolute joint whose lower limit lies above its upper.
// The game sees them kept and runs on. And an instance without a body reads the contact values.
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
using gamedata::Quote;

// Plays a physics room with a static box (the anchor, instance 0 of the room's list) and a falling box (the
// mover) whose step event runs `first` on its first step and `last` on step `steps`, then ends the game.
cltest::GamePlay PlayTwoBoxes(const cltest::TempDir& dir, const std::string& name, const std::string& builtinVars,
                              const std::string& instanceVars, const std::vector<std::string>& first, int steps,
                              const std::vector<std::string>& last) {
    const std::vector<std::string> step = cltest::JoinLines({
        {"push.v self.n", "push.i 1", "add.i.v", "pop.v.v self.n"},
        {"push.v self.n", "push.i 1", "set.i.v eq", "bf later"},
        first,
        {"later:", "push.v self.n", "push.i " + std::to_string(steps), "set.i.v lt", "bt done"},
        last,
        {"call.i game_end, 0", "popz.v", "done:", "exit.i"},
    });
    std::string pixels;
    for (int i = 0; i < 64; ++i) pixels += "ffffffff";
    const char* box = R"("points": [[0, 0], [8, 0], [8, 8], [0, 8]]})";
    gamedata::GameRecipe game;
    game.Header("room_order", "[0]")
        .Header("name", Quote(name))
        .Set("builtin_vars", builtinVars)
        .Set("instance_vars", instanceVars)
        .Set("sprites", R"([{"name": "s", "width": 8, "height": 8, "frames": [{"rgba": ")" + pixels + R"("}]}])")
        .Object("anchor", {}, std::string(R"("sprite": 0, "physics": {"uses": true, "shape": 1, "density": 0, )") + box)
        .Object("mover",
                {EventSpec("create", 0, AsmLines({"push.i 0", "conv.i.v", "pop.v.v self.n"})),
                 EventSpec("step", 0, AsmLines(step))},
                std::string(R"("sprite": 0, "physics": {"uses": true, "shape": 1, "density": 1, )") + box)
        .Room("r0", {InstanceSpec(96, 96, "anchor"), InstanceSpec(100, 100, "mover")},
              R"("physics": true, "gravity_y": 10, "pixels_to_metres": 0.1)");
    const std::string path = gamedata::Build(dir, game.Json(), "data.win");
    if (path.empty()) {
        ADD_FAILURE() << "the game was not built";
        return {};
    }
    return cltest::PlayGame(dir, path);
}

TEST(ScriptValuesGame, NegativeDampingAndCrossedRevoluteLimitsAreKept) {
    cltest::TempDir dir;
    // physics_joint_revolute_create(anchor, mover, 100, 100, 30, 10, limit on, 0, 0, motor off, no collide):
    // arguments are pushed last first.
    std::vector<std::string> joint;
    for (int value : {0, 0, 0, 0, 1, 10, 30, 100, 100, 1, 0}) {
        joint.push_back("push.i " + std::to_string(value));
        joint.push_back("conv.i.v");
    }
    joint.insert(joint.end(), {"call.i physics_joint_revolute_create, 11", "pop.v.v self.j"});
    auto jointValue = [](int code) {
        return std::vector<std::string>{"push.i " + std::to_string(code), "conv.i.v", "push.v self.j",
                                        "call.i physics_joint_get_value, 2"};
    };
    const std::vector<std::string> firstStep = cltest::JoinLines({
        {"push.d -0.5", "conv.d.v", "pop.v.v self.phy_linear_damping"},
        {"push.d -2", "conv.d.v", "pop.v.v self.phy_angular_damping"},
        cltest::ShowValue("linear damping=", {"push.v self.phy_linear_damping"}),
        cltest::ShowValue("angular damping=", {"push.v self.phy_angular_damping"}),
        joint,
        cltest::ShowValue("joint made=", {"push.v self.j", "push.i 0", "set.i.v gt", "conv.b.v"}),
        cltest::ShowValue("lower=", jointValue(19)),
        cltest::ShowValue("upper=", jointValue(20)),
    });
    const cltest::GamePlay run =
        PlayTwoBoxes(dir, "scriptvalues", R"(["phy_linear_damping", "phy_angular_damping"])", R"(["n", "j"])",
                     firstStep, 20, cltest::ShowValue("after steps linear damping=", {"push.v self.phy_linear_damping"}));
    EXPECT_EQ(run.status, 0) << run.console;
    for (const char* line : {"linear damping=-0.50\n", "angular damping=-2\n", "joint made=1\n", "lower=30\n",
                             "upper=10\n", "after steps linear damping=-0.50\n"}) {
        EXPECT_NE(run.shown.find(line), std::string::npos) << line << "\n" << run.shown << run.console;
    }
}

// Lines that push a call's result: the arguments are given first to last and pushed last first.
std::vector<std::string> Call(const std::string& builtin, const std::vector<std::string>& args) {
    std::vector<std::string> lines;
    for (auto it = args.rbegin(); it != args.rend(); ++it) {
        if (it->rfind("self.", 0) == 0) {
            lines.push_back("push.v " + *it);
        } else {
            lines.insert(lines.end(), {"push.d " + *it, "conv.d.v"});
        }
    }
    lines.push_back("call.i " + builtin + ", " + std::to_string(args.size()));
    return lines;
}

// Motor limits, spring frequencies and damping ratios below zero are values the game chose: they are kept at
// creation and when written, and read back as given; so are a friction joint's limits when it is made. Limits
// written out of order, and friction limits written below zero, are refused with an error the game survives,
// and the old value stays.
TEST(ScriptValuesGame, JointMotorAndSpringValuesBelowZeroAreKept) {
    cltest::TempDir dir;
    auto make = [](const std::string& var, const std::string& builtin, const std::vector<std::string>& args) {
        return cltest::JoinLines({Call(builtin, args), {"pop.v.v self." + var}});
    };
    auto read = [](const std::string& label, const std::string& var, int code) {
        return cltest::ShowValue(label, Call("physics_joint_get_value", {"self." + var, std::to_string(code)}));
    };
    auto write = [](const std::string& var, int code, const std::string& value) {
        return cltest::JoinLines({Call("physics_joint_set_value", {"self." + var, std::to_string(code), value}), {"popz.v"}});
    };
    // Object 0 is the anchor, object 1 this mover.
    const std::vector<std::string> firstStep = cltest::JoinLines({
        make("j", "physics_joint_revolute_create", {"0", "1", "100", "100", "-10", "10", "1", "-5", "2", "1", "0"}),
        read("revolute torque=", "j", 10),
        write("j", 10, "-3"),
        read("revolute torque written=", "j", 10),
        make("w", "physics_joint_wheel_create", {"0", "1", "100", "100", "0", "1", "1", "-2", "1", "-4", "-0.5", "0"}),
        read("wheel torque=", "w", 10),
        read("wheel frequency=", "w", 18),
        read("wheel damping=", "w", 17),
        write("w", 18, "-6"),
        write("w", 17, "-1"),
        read("wheel frequency written=", "w", 18),
        read("wheel damping written=", "w", 17),
        make("p", "physics_joint_prismatic_create",
             {"0", "1", "100", "100", "1", "0", "-10", "10", "1", "-7", "1", "1", "0"}),
        read("prismatic force=", "p", 14),
        write("p", 14, "-8"),
        read("prismatic force written=", "p", 14),
        make("d", "physics_joint_weld_create", {"0", "1", "100", "100", "0", "-3", "-2", "0"}),
        read("weld frequency=", "d", 18),
        read("weld damping=", "d", 17),
        write("j", 19, "20"),
        read("revolute lower after crossing=", "j", 19),
        make("f", "physics_joint_friction_create", {"0", "1", "100", "100", "-2", "-3", "0"}),
        read("friction force=", "f", 23),
        read("friction torque=", "f", 24),
        write("f", 23, "-1"),
        read("friction force after writing below zero=", "f", 23),
    });
    const cltest::GamePlay run = PlayTwoBoxes(dir, "jointvalues", R"([])", R"(["n", "j", "w", "p", "d", "f"])",
                                              firstStep, 30, cltest::ShowValue("stepped=", {"push.v self.n"}));
    EXPECT_EQ(run.status, 0) << run.console;
    for (const char* line : {"revolute torque=-5\n", "revolute torque written=-3\n", "wheel torque=-2\n",
                             "wheel frequency=-4\n", "wheel damping=-0.50\n", "wheel frequency written=-6\n",
                             "wheel damping written=-1\n", "prismatic force=-7\n", "prismatic force written=-8\n",
                             "weld frequency=-3\n", "weld damping=-2\n", "revolute lower after crossing=-10\n",
                             "friction force=-2\n", "friction torque=-3\n",
                             "friction force after writing below zero=-2\n", "stepped=30\n"}) {
        EXPECT_NE(run.shown.find(line), std::string::npos) << line << "\n" << run.shown << run.console;
    }
    for (const char* refused : {"A joint's lower limit must not be above its upper limit",
                                "The maximum force of a joint must be a finite value that is not negative"}) {
        EXPECT_NE(run.console.find(refused), std::string::npos) << refused << "\n" << run.console;
    }
}

// A rope's maximum length and a distance joint's length below zero are taken: the library raises them to its
// smallest length (0.005 metres, 0.05 pixels here), the joints are made and written, and the world steps on.
// Only a length that is not a number is refused.
TEST(ScriptValuesGame, JointLengthsBelowZeroAreTaken) {
    cltest::TempDir dir;
    auto read = [](const std::string& label, const std::string& var, int code) {
        return cltest::ShowValue(label, Call("physics_joint_get_value", {"self." + var, std::to_string(code)}));
    };
    auto write = [](const std::string& var, int code, const std::string& value) {
        return cltest::JoinLines({Call("physics_joint_set_value", {"self." + var, std::to_string(code), value}), {"popz.v"}});
    };
    const std::vector<std::string> firstStep = cltest::JoinLines({
        Call("physics_joint_rope_create", {"0", "1", "96", "96", "100", "100", "-5", "0"}),
        {"pop.v.v self.j"},
        cltest::ShowValue("rope made=", {"push.v self.j", "push.i 0", "set.i.v ge", "conv.b.v"}),
        read("rope max length=", "j", 22),
        write("j", 22, "-3"),
        read("rope max length written=", "j", 22),
        Call("physics_joint_distance_create", {"0", "1", "96", "96", "100", "100", "0"}),
        {"pop.v.v self.d"},
        write("d", 15, "-3"),
        read("distance length written=", "d", 15),
        Call("physics_joint_rope_create", {"0", "1", "96", "96", "100", "100", "nan", "0"}),
        {"pop.v.v self.w"},
        cltest::ShowValue("NaN rope=", {"push.v self.w"}),
    });
    const cltest::GamePlay run = PlayTwoBoxes(dir, "jointlengths", R"([])", R"(["n", "j", "d", "w"])", firstStep, 30,
                                              cltest::ShowValue("stepped=", {"push.v self.n"}));
    EXPECT_EQ(run.status, 0) << run.console;
    for (const char* line : {"rope made=1\n", "rope max length=0.05\n", "rope max length written=0.05\n",
                             "distance length written=0.05\n", "NaN rope=-1\n", "stepped=30\n"}) {
        EXPECT_NE(run.shown.find(line), std::string::npos) << line << "\n" << run.shown << run.console;
    }
    EXPECT_EQ(run.console.find("not negative"), std::string::npos) << run.console;
    EXPECT_NE(run.console.find("A joint was given a value that is not a finite number"), std::string::npos)
        << run.console;
}

// The contact values of a collision event need only the room's world: an instance without a body reads no
// contact points, and a point it does not have fails as for any instance outside the event.
TEST(ScriptValuesGame, AnInstanceWithoutABodyReadsNoContactPoints) {
    cltest::TempDir dir;
    const std::vector<std::string> create = cltest::JoinLines({
        cltest::ShowValue("points=", {"push.v self.phy_collision_points"}),
        {"call.i game_end, 0", "popz.v"},
    });
    gamedata::GameRecipe game;
    game.Header("room_order", "[0]")
        .Header("name", Quote("contactpoints"))
        .Set("builtin_vars", R"(["phy_collision_points"])")
        .Object("plain", {EventSpec("create", 0, AsmLines(create))})
        .Room("r0", {InstanceSpec(0, 0, "plain")}, R"("physics": true, "pixels_to_metres": 0.1)");
    const std::string path = gamedata::Build(dir, game.Json(), "data.win");
    ASSERT_FALSE(path.empty());
    const cltest::GamePlay run = cltest::PlayGame(dir, path);
    EXPECT_EQ(run.status, 0) << run.console;
    EXPECT_NE(run.shown.find("points=0\n"), std::string::npos) << run.shown << run.console;
}

// A circle of radius 0 is a point the library takes, alone on a body (which then has no mass) or beside
// other fixtures; one of negative radius is taken too. The bodies step with the rest of the world.
TEST(ScriptValuesGame, CirclesOfRadiusZeroAndBelowAreBound) {
    cltest::TempDir dir;
    // f = physics_fixture_create(); its shape from the given lines; density 1; shows whether binding it to
    // self made a fixture.
    auto bind = [](const std::string& label, const std::vector<std::string>& shape) {
        return cltest::JoinLines({
            {"call.i physics_fixture_create, 0", "pop.v.v self.f"},
            shape,
            {"push.d 1", "conv.d.v", "push.v self.f", "call.i physics_fixture_set_density, 2", "popz.v"},
            cltest::ShowValue(label, {"push.v self.id", "push.v self.f", "call.i physics_fixture_bind, 2", "push.i 0",
                         "set.i.v ge", "conv.b.v"}),
        });
    };
    auto circle = [](const std::string& radius) {
        return std::vector<std::string>{"push.d " + radius, "conv.d.v", "push.v self.f",
                                        "call.i physics_fixture_set_circle_shape, 2", "popz.v"};
    };
    const std::vector<std::string> box = {"push.d 4", "conv.d.v", "push.d 4", "conv.d.v", "push.v self.f",
                                          "call.i physics_fixture_set_box_shape, 3", "popz.v"};
    const std::vector<std::string> bodyCreate = cltest::JoinLines({
        bind("box=", box), bind("point beside=", circle("0")), bind("negative beside=", circle("-3")),
        {"push.v self.y", "pop.v.v self.y0", "push.i 0", "conv.i.v", "pop.v.v self.n"},
    });
    const std::vector<std::string> dotCreate = cltest::JoinLines({
        bind("point alone=", circle("0")), bind("negative alone=", circle("-2")),
    });
    const std::vector<std::string> step = cltest::JoinLines({
        {"push.v self.n", "push.i 1", "add.i.v", "pop.v.v self.n"},
        {"push.v self.n", "push.i 30", "set.i.v lt", "bt done"},
        cltest::ShowValue("fell=", {"push.v self.y", "push.v self.y0", "set.v.v gt", "conv.b.v"}),
        {"call.i game_end, 0", "popz.v", "done:", "exit.i"},
    });
    gamedata::GameRecipe game;
    game.Header("room_order", "[0]")
        .Header("name", Quote("circles"))
        .Set("builtin_vars", R"(["id", "y"])")
        .Set("instance_vars", R"(["f", "y0", "n"])")
        .Object("dot", {EventSpec("create", 0, AsmLines(dotCreate))})
        .Object("body", {EventSpec("create", 0, AsmLines(bodyCreate)), EventSpec("step", 0, AsmLines(step))})
        .Room("r0", {InstanceSpec(50, 50, "dot"), InstanceSpec(100, 100, "body")},
              R"("physics": true, "gravity_y": 10, "pixels_to_metres": 0.1)");
    const std::string path = gamedata::Build(dir, game.Json(), "data.win");
    ASSERT_FALSE(path.empty());
    const cltest::GamePlay run = cltest::PlayGame(dir, path);
    EXPECT_EQ(run.status, 0) << run.console;
    EXPECT_EQ(run.shown, "point alone=1\nnegative alone=1\nbox=1\npoint beside=1\nnegative beside=1\nfell=1\n")
        << run.console;
}


// Asking for a fixture's material from an instance without a body answers -1 and says why, as the setters do.
TEST(ScriptValuesGame, AnInstanceWithoutABodyIsToldWhenItReadsAMaterial) {
    cltest::TempDir dir;
    const std::vector<std::string> create = cltest::JoinLines({
        cltest::ShowValue("friction=", Call("physics_get_friction", {"0"})),
        cltest::ShowValue("density=", Call("physics_get_density", {"0"})),
        cltest::ShowValue("restitution=", Call("physics_get_restitution", {"0"})),
        {"call.i game_end, 0", "popz.v"},
    });
    gamedata::GameRecipe game;
    game.Header("room_order", "[0]")
        .Header("name", Quote("materials"))
        .Object("plain", {EventSpec("create", 0, AsmLines(create))})
        .Room("r0", {InstanceSpec(0, 0, "plain")}, R"("physics": true, "pixels_to_metres": 0.1)");
    const std::string path = gamedata::Build(dir, game.Json(), "data.win");
    ASSERT_FALSE(path.empty());
    const cltest::GamePlay run = cltest::PlayGame(dir, path);
    EXPECT_EQ(run.status, 0) << run.console;
    for (const char* line : {"friction=-1\n", "density=-1\n", "restitution=-1\n"}) {
        EXPECT_NE(run.shown.find(line), std::string::npos) << line << "\n" << run.shown;
    }
    size_t told = 0;
    for (size_t at = run.console.find("The instance does not have an associated physics representation");
         at != std::string::npos;
         at = run.console.find("The instance does not have an associated physics representation", at + 1)) {
        ++told;
    }
    EXPECT_EQ(told, 3u) << run.console;
}
}  // namespace

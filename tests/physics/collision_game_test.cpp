// Whole games through the runner reading their collision events' contacts: what each instance of a pair and a
// bystander read, and events that take a body away while the partner's event is still to come (the partner
// reads the contact it is told about, never the body that went).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "shell/game_data_fixture.h"
#include "support/play_game.h"
#include "support/test_support.h"

namespace {

using gamedata::AsmLines;
using gamedata::EventSpec;
using gamedata::GameRecipe;
using gamedata::InstanceSpec;
using gamedata::Quote;

// An 8 x 8 box in pixels, clockwise on the screen.
const char* kBoxPoints = "[[0, 0], [8, 0], [8, 8], [0, 8]]";
const char* kFloorPoints = "[[0, 0], [64, 0], [64, 8], [0, 8]]";

std::string PhysicsBlock(const char* points, double density) {
    return std::string(R"("sprite": 0, "physics": {"uses": true, "shape": 1, "density": )") + std::to_string(density) +
           R"(, "points": )" + points + "}";
}

// The sprite every object here draws with: 8 x 8 white pixels.
std::string WhiteSprite() {
    std::string pixels;
    for (int i = 0; i < 64; ++i) pixels += "ffffffff";
    return R"([{"name": "s", "width": 8, "height": 8, "frames": [{"rgba": ")" + pixels + R"("}]}])";
}

// The watch object's step event: counts its steps in n and, after `frames` of them, runs `last` and ends the game.
std::vector<std::string> Watchdog(int frames, const std::vector<std::string>& last = {}) {
    std::vector<std::string> lines = {"push.v self.n", "push.i 1", "add.i.v", "pop.v.v self.n",
                                      "push.v self.n", "push.i " + std::to_string(frames), "set.i.v gt", "bf fine"};
    lines.insert(lines.end(), last.begin(), last.end());
    lines.insert(lines.end(), {"call.i game_end, 0", "popz.v", "fine:", "exit.i"});
    return lines;
}

struct Case {
    const char* name;
    // What the ball's collision event does to its body after it has shown its contact points.
    std::vector<std::string> takeAway;
};

class CollisionGameTest : public ::testing::TestWithParam<Case> {};

TEST_P(CollisionGameTest, ThePartnerReadsItsContactAfterTheOtherBodyWent) {
    const Case& c = GetParam();
    cltest::TempDir dir;
    // "points=N" for the instance whose event runs. The ball's body was made first, so its event comes first
    // in the pair, and there it takes its body away before the floor's event reads the same contact.
    const std::vector<std::string> show = {"push.s \"points=\"",
                                           "conv.s.v",
                                           "push.v self.phy_collision_points",
                                           "call.i string, 1",
                                           "add.v.v",
                                           "call.i show_debug_message, 1",
                                           "popz.v"};
    std::vector<std::string> ballEvent = show;
    ballEvent.insert(ballEvent.end(), c.takeAway.begin(), c.takeAway.end());
    // The run ends after a few frames (a pending game end would hold back the partner's event).
    const std::vector<std::string> watchdog = Watchdog(10);
    GameRecipe game;
    game.Header("room_order", "[0]")
        .Header("name", Quote("collisiongame"))
        .Set("builtin_vars", R"(["phy_collision_points"])")
        .Set("instance_vars", R"(["n"])")
        .Set("sprites", WhiteSprite())
        .Object("ball", {EventSpec("collision", "floor", AsmLines(ballEvent))}, PhysicsBlock(kBoxPoints, 0.5))
        .Object("floor", {EventSpec("collision", "ball", AsmLines(show))}, PhysicsBlock(kFloorPoints, 0.0))
        // A ball without physics: the floor's collision event with balls still runs for it.
        .Object("plain", {}, R"("sprite": 0, "parent": "ball")")
        .Object("watch", {EventSpec("create", 0, AsmLines({"push.i 0", "conv.i.v", "pop.v.v self.n"})),
                          EventSpec("step", 0, AsmLines(watchdog))})
        .Room("r0", {InstanceSpec(100, 94, "ball"), InstanceSpec(68, 100, "floor"), InstanceSpec(0, 0, "watch")},
              R"("physics": true, "gravity_y": 10, "pixels_to_metres": 0.1)");
    const std::string path = gamedata::Build(dir, game.Json(), "data.win");
    ASSERT_FALSE(path.empty());
    const cltest::GamePlay run = cltest::PlayGame(dir, path);
    const std::string& output = run.console;
    const int status = run.status;
    EXPECT_EQ(status, 0) << output;
    EXPECT_EQ(output.find("AddressSanitizer"), std::string::npos) << output;
    const std::string& shown = run.shown;
    std::vector<std::string> counts;
    for (size_t at = 0; (at = shown.find("points=", at)) != std::string::npos; at += 7)
        counts.push_back(shown.substr(at + 7, shown.find('\n', at) - at - 7));
    // Both events of the pair ran, and each saw the two corners of the box's face on the floor.
    ASSERT_EQ(counts.size(), 2u) << shown << output;
    EXPECT_EQ(counts[0], "2") << shown;
    EXPECT_EQ(counts[1], "2") << shown;
}

INSTANTIATE_TEST_SUITE_P(
    TakingTheBodyAway, CollisionGameTest,
    ::testing::Values(
        // instance_change(plain, false): the object has no physics, so the body goes and none replaces it.
        Case{"ChangeToAnObjectWithoutPhysics", {"push.i 0", "conv.i.v", "push.i 2", "conv.i.v",
                                                "call.i instance_change, 2", "popz.v"}},
        // instance_destroy() and then the fixture's removal at once, the way a script drops its fixture.
        Case{"DestroyAndRemoveTheFixture", {"call.i instance_destroy, 0", "popz.v", "push.i 0", "conv.i.v",
                                            "push.i -1", "conv.i.v", "call.i physics_remove_fixture, 2",
                                            "popz.v"}}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// The collision pair table links physics objects into collision categories. With the collision tree switched
// on and an object that does not use physics in the game, the table stays empty: the bodies get no category
// and fall through each other without an event. With it off the box lands on the floor, and an event the
// floor has with the box's parent answers the box too.
TEST(CollisionGame, TheCollisionTreeWithAnObjectWithoutPhysicsLeavesBodiesWithoutPartners) {
    struct Row {
        bool tree;
        bool collides;
    };
    for (const Row& row : {Row{false, true}, Row{true, false}}) {
        SCOPED_TRACE(row.tree ? "tree on" : "tree off");
        cltest::TempDir dir;
        const std::vector<std::string> hit = {"push.s \"hit\"", "conv.s.v", "call.i show_debug_message, 1", "popz.v"};
        // After 40 steps: show the box's y, then end.
        const std::vector<std::string> watchdog =
            Watchdog(40, {"push.s \"boxy=\"", "conv.s.v", "push.v 1.y", "call.i string, 1", "add.v.v",
                          "call.i show_debug_message, 1", "popz.v"});
        GameRecipe game;
        game.Header("room_order", "[0]")
            .Header("name", Quote("collisiontree"))
            .Set("builtin_vars", R"(["y"])")
            .Set("instance_vars", R"(["n"])")
            .Set("sprites", WhiteSprite())
            .Object("crate", {}, PhysicsBlock(kBoxPoints, 0.5))
            .Object("box", {}, std::string(R"("parent": "crate", )") + PhysicsBlock(kBoxPoints, 0.5))
            .Object("floor", {EventSpec("collision", "crate", AsmLines(hit))}, PhysicsBlock(kFloorPoints, 0.0))
            .Object("watch", {EventSpec("create", 0, AsmLines({"push.i 0", "conv.i.v", "pop.v.v self.n"})),
                              EventSpec("step", 0, AsmLines(watchdog))})
            .Room("r0", {InstanceSpec(100, 60, "box"), InstanceSpec(68, 100, "floor"), InstanceSpec(0, 0, "watch")},
                  R"("physics": true, "gravity_y": 10, "pixels_to_metres": 0.1)");
        if (row.tree) game.Options(R"({"flags": ["collision_switch"]})");
        const std::string path = gamedata::Build(dir, game.Json(), "data.win");
        ASSERT_FALSE(path.empty());
        const cltest::GamePlay run = cltest::PlayGame(dir, path);
        EXPECT_EQ(run.status, 0) << run.console;
        EXPECT_EQ(run.console.find("AddressSanitizer"), std::string::npos) << run.console;
        EXPECT_EQ(run.shown.find("hit\n") != std::string::npos, row.collides) << run.shown;
        const size_t at = run.shown.find("boxy=");
        ASSERT_NE(at, std::string::npos) << run.shown << run.console;
        const double y = std::stod(run.shown.substr(at + 5));
        // The floor's top is at 100; the box, 8 high with its origin at its corner, rests at 92.
        if (row.collides) {
            EXPECT_NEAR(y, 92.0, 0.5);
        } else {
            EXPECT_GT(y, 120.0);
        }
    }
}

// Both instances of a pair read one contact in their collision events: the box's two corners on the floor in
// pixels and the normal from the first body to the second, the same for each. An instance that is not one of
// the pair reads no points while the pair's events run.
TEST(CollisionGame, BothInstancesReadOneContactAndABystanderReadsNone) {
    cltest::TempDir dir;
    // "<who> <key>=<value>" for each value the event reads.
    auto event = [](const std::string& who) {
        std::vector<std::string> lines;
        const std::vector<std::pair<std::string, std::vector<std::string>>> reads = {
            {"points", {"push.v self.phy_collision_points"}},
            {"x0", {"push.i 0", "push.v self.phy_collision_x[]"}},
            {"x1", {"push.i 1", "push.v self.phy_collision_x[]"}},
            {"y0", {"push.i 0", "push.v self.phy_collision_y[]"}},
            {"y1", {"push.i 1", "push.v self.phy_collision_y[]"}},
            {"nx", {"push.i 1", "push.v self.phy_col_normal_x[]"}},
            {"ny", {"push.i 0", "push.v self.phy_col_normal_y[]"}},
            {"bystander", {"push.v 2.phy_collision_points"}},
        };
        for (const auto& [key, value] : reads) {
            lines.insert(lines.end(), {"push.s \"" + who + " " + key + "=\"", "conv.s.v"});
            lines.insert(lines.end(), value.begin(), value.end());
            lines.insert(lines.end(), {"call.i string, 1", "add.v.v", "call.i show_debug_message, 1", "popz.v"});
        }
        return lines;
    };
    const std::vector<std::string> watchdog = Watchdog(30);
    GameRecipe game;
    game.Header("room_order", "[0]")
        .Header("name", Quote("contactvalues"))
        .Set("builtin_vars",
             R"(["phy_collision_points", "phy_collision_x", "phy_collision_y", "phy_col_normal_x", "phy_col_normal_y"])")
        .Set("instance_vars", R"(["n"])")
        .Set("sprites", WhiteSprite())
        .Object("ball", {EventSpec("collision", "floor", AsmLines(event("ball")))}, PhysicsBlock(kBoxPoints, 0.5))
        .Object("floor", {EventSpec("collision", "ball", AsmLines(event("floor")))}, PhysicsBlock(kFloorPoints, 0.0))
        .Object("watch", {EventSpec("create", 0, AsmLines({"push.i 0", "conv.i.v", "pop.v.v self.n"})),
                          EventSpec("step", 0, AsmLines(watchdog))})
        .Room("r0", {InstanceSpec(100, 80, "ball"), InstanceSpec(68, 100, "floor"), InstanceSpec(0, 0, "watch")},
              R"("physics": true, "gravity_y": 10, "pixels_to_metres": 0.1)");
    const std::string path = gamedata::Build(dir, game.Json(), "data.win");
    ASSERT_FALSE(path.empty());
    const cltest::GamePlay run = cltest::PlayGame(dir, path);
    EXPECT_EQ(run.status, 0) << run.console;
    // The first value each instance showed for each key.
    auto first = [&](const std::string& who, const std::string& key) {
        const std::string label = who + " " + key + "=";
        const size_t at = run.shown.find(label);
        if (at == std::string::npos) {
            ADD_FAILURE() << label << " not shown\n" << run.shown << run.console;
            return 0.0;
        }
        return std::stod(run.shown.substr(at + label.size()));
    };
    for (const std::string who : {"ball", "floor"}) {
        SCOPED_TRACE(who);
        EXPECT_EQ(first(who, "points"), 2);
        // The box spans 100 to 108 and lands on the floor's top at 100.
        EXPECT_NEAR(std::min(first(who, "x0"), first(who, "x1")), 100.0, 0.5);
        EXPECT_NEAR(std::max(first(who, "x0"), first(who, "x1")), 108.0, 0.5);
        EXPECT_NEAR(first(who, "y0"), 100.0, 0.5);
        EXPECT_NEAR(first(who, "y1"), 100.0, 0.5);
        // The ball's body was made first: the normal points from it down to the floor for both.
        EXPECT_NEAR(first(who, "nx"), 0.0, 0.01);
        EXPECT_NEAR(first(who, "ny"), 1.0, 0.01);
        EXPECT_EQ(first(who, "bystander"), 0);
    }
}

}  // namespace

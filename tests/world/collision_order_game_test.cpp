// A whole game with the collision tree on, in which a crowd of overlapping boxes asks place queries at trial
// positions every step and prints each collision event as it fires: the order of the events, and which box
// instance_place names among several, must stay as the tree has always given them.
#include <gtest/gtest.h>

#include <sstream>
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

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// show_debug_message of "<self> <mark> <value>", both ids shown less 100000, the value pushed by `value`.
std::vector<std::string> ShowIdAnd(const std::string& mark, const std::vector<std::string>& value) {
    const std::vector<std::string> less = {"push.i 100000", "sub.i.v", "call.i string, 1"};
    return std::vector<std::string>{"push.v self.id"} + less +
           std::vector<std::string>{"push.s " + Quote(mark), "conv.s.v", "add.v.v"} + value + less +
           std::vector<std::string>{"add.v.v", "call.i show_debug_message, 1", "popz.v"};
}

// The query at (x + dx, y + dy) with the object argument `selection`, its answer left on the stack.
std::vector<std::string> QueryAt(const std::string& function, int dx, int dy, int selection) {
    return {"push.i " + std::to_string(selection), "conv.i.v", "push.v self.y", "push.i " + std::to_string(dy),
            "add.i.v", "push.v self.x", "push.i " + std::to_string(dx), "add.i.v",
            "call.i " + function + ", 3"};
}

std::string CrowdGame() {
    const std::string pixels = [] {
        std::string hex;
        for (int i = 0; i < 16 * 16; ++i) hex += "ffffffff";
        return hex;
    }();
    // Each box tries three places a step (so, before its collision events, its tree entry has been taken out
    // and filed again as often as a query ever did), prints what instance_place finds there, and then drifts.
    const std::vector<std::string> step =
        QueryAt("place_meeting", 7, 3, -3) + std::vector<std::string>{"popz.v"} +
        QueryAt("place_free", -5, 9, 0) + std::vector<std::string>{"popz.v"} +
        ShowIdAnd("@", QueryAt("instance_place", 6, -4, 0)) +
        std::vector<std::string>{"push.v self.x", "push.v self.id", "push.i 3", "mod.i.v", "add.v.v",
                                 "pop.v.v self.x"};
    const std::vector<std::string> watchdog = {"push.v self.n", "push.i 1", "add.i.v", "pop.v.v self.n",
                                               "push.v self.n", "push.i 4", "set.i.v gt", "bf fine",
                                               "call.i game_end, 0", "popz.v", "fine:", "exit.i"};
    std::vector<InstanceSpec> crowd;
    // Twenty boxes in a tight irregular cluster: many overlaps, a tree several levels deep.
    for (int i = 0; i < 20; ++i) crowd.emplace_back(40 + (i * 37) % 61, 40 + (i * 23) % 47, "box");
    crowd.emplace_back(0, 400, "watch");
    GameRecipe game;
    game.Header("room_order", "[0]")
        .Header("name", Quote("collisionorder"))
        .Set("instance_vars", R"(["n"])")
        .Set("builtin_vars", R"(["x", "y", "id"])")
        .Set("sprites", R"([{"name": "s", "width": 16, "height": 16, "frames": [{"rgba": ")" + pixels + R"("}]}])")
        .Object("box",
                {EventSpec("collision", "box", AsmLines(ShowIdAnd(">", {"push.v other.id"}))),
                 EventSpec("step", 0, AsmLines(step))},
                R"("sprite": 0)")
        .Object("watch", {EventSpec("create", 0, AsmLines({"push.i 0", "conv.i.v", "pop.v.v self.n"})),
                          EventSpec("step", 0, AsmLines(watchdog))})
        .Room("r0", crowd, R"("width": 320, "height": 480)")
        .Options(R"({"flags": ["collision_switch"]})");
    return game.Json();
}

// What the game prints: one answer per box a step, then the step's collision events in the order they fire.
const char* const kCrowdOutput = R"(
1@-100004 2@4 3@5 4@12 5@7 6@8 7@9 8@10 9@17 10@2 11@3 12@2 13@2 14@4 15@2 16@1 17@2 18@2 19@4 20@2 20>12 12>20
20>2 2>20 20>18 18>20 20>10 10>20 19>17 17>19 19>9 9>19 18>8 8>18 18>16 16>18 18>10 10>18 17>7 7>17 17>9 9>17
17>15 15>17 16>6 6>16 16>8 8>16 15>7 7>15 15>13 13>15 15>5 5>15 14>12 12>14 14>4 4>14 13>11 11>13 13>3 3>13 13>5
5>13 12>2 2>12 12>4 4>12 12>10 10>12 11>3 3>11 10>2 2>10 10>8 8>10 9>7 7>9 8>6 6>8 7>5 5>7 5>3 3>5 4>2 2>4
1@-100004 2@4 3@5 4@14 5@7 6@8 7@9 8@10 9@19 10@2 11@3 12@2 13@2 14@4 15@2 16@1 17@2 18@2 19@4 20@2 20>12 12>20
20>2 2>20 20>18 18>20 20>10 10>20 19>9 9>19 18>8 8>18 18>16 16>18 18>10 10>18 17>9 9>17 17>7 7>17 17>15 15>17
16>6 6>16 16>8 8>16 15>7 7>15 15>5 5>15 15>13 13>15 14>4 4>14 14>12 12>14 13>5 5>13 13>3 3>13 12>4 4>12 12>2
2>12 12>10 10>12 11>3 3>11 10>2 2>10 9>7 7>9 8>6 6>8 5>3 3>5
1@-100004 2@4 3@5 4@14 5@7 6@8 7@9 8@10 9@7 10@2 11@3 12@2 13@2 14@4 15@2 16@1 17@2 18@2 19@4 20@2 20>2 2>20
20>12 12>20 20>18 18>20 20>10 10>20 19>9 9>19 18>2 2>18 18>16 16>18 18>8 8>18 18>10 10>18 17>7 7>17 17>9 9>17
17>15 15>17 16>6 6>16 16>8 8>16 15>7 7>15 15>5 5>15 15>13 13>15 14>4 4>14 14>12 12>14 13>3 3>13 13>5 5>13 12>2
2>12 12>4 4>12 12>10 10>12 11>3 3>11 10>2 2>10 9>7 7>9 8>6 6>8 5>3 3>5
1@-100004 2@4 3@5 4@14 5@3 6@8 7@9 8@6 9@7 10@2 11@3 12@2 13@2 14@4 15@2 16@1 17@2 18@2 19@4 20@2 20>12 12>20
20>2 2>20 20>10 10>20 20>18 18>20 19>9 9>19 18>1 1>18 18>8 8>18 18>16 16>18 18>2 2>18 18>10 10>18 17>7 7>17
17>15 15>17 17>9 9>17 16>6 6>16 16>8 8>16 15>7 7>15 15>13 13>15 15>5 5>15 14>12 12>14 14>4 4>14 13>3 3>13 13>5
5>13 12>4 4>12 12>2 2>12 12>10 10>12 11>3 3>11 10>2 2>10 9>7 7>9 8>6 6>8 5>3 3>5
1@-100004 2@4 3@5 4@14 5@3 6@8 7@9 8@6 9@7 10@2 11@3 12@2 13@2 14@4 15@2 16@1 17@2 18@2 19@4 20@2
)";

TEST(CollisionOrderGame, EventsAndInstancePlaceFollowTheTreesEstablishedOrder) {
    cltest::TempDir dir;
    const std::string path = gamedata::Build(dir, CrowdGame(), "data.win");
    ASSERT_FALSE(path.empty());
    const cltest::GamePlay run = cltest::PlayGame(dir, path);
    ASSERT_EQ(run.status, 0) << run.console << run.shown;
    // One event or answer a line; the expected text holds several a line.
    std::istringstream shown(run.shown), expected(kCrowdOutput);
    std::vector<std::string> got, want;
    for (std::string word; shown >> word;) got.push_back(word);
    for (std::string word; expected >> word;) want.push_back(word);
    EXPECT_EQ(got, want) << run.shown;
}

}  // namespace

// Whole games with the collision tree on that print each collision event as it fires. The order of the events
// is the order the tree's searches find the boxes in, and that follows where each entry was filed: a room's
// first tree is the one its instances were filed in as the room started, and every box computation files the
// entry anew, an unchanged box too. In the crowd game, overlapping boxes also ask place queries at trial
// positions every step, and instance_place names one box among several.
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
1@-100004 2@4 3@5 4@12 5@7 6@8 7@9 8@10 9@17 10@2 11@3 12@2 13@2 14@4 15@2 16@1 17@2 18@2 19@4 20@2 20>18 18>20
20>10 10>20 20>2 2>20 20>12 12>20 19>17 17>19 19>9 9>19 18>8 8>18 18>16 16>18 18>10 10>18 17>7 7>17 17>15 15>17
17>9 9>17 16>8 8>16 16>6 6>16 15>7 7>15 15>5 5>15 15>13 13>15 14>4 4>14 14>12 12>14 13>3 3>13 13>5 5>13 13>11 11>13
12>10 10>12 12>2 2>12 12>4 4>12 11>3 3>11 10>8 8>10 10>2 2>10 9>7 7>9 8>6 6>8 7>5 5>7 5>3 3>5 4>2 2>4
1@-100004 2@4 3@5 4@14 5@7 6@8 7@9 8@10 9@19 10@2 11@3 12@2 13@2 14@4 15@2 16@1 17@2 18@2 19@4 20@2 20>18 18>20
20>10 10>20 20>12 12>20 20>2 2>20 19>9 9>19 18>16 16>18 18>8 8>18 18>10 10>18 17>15 15>17 17>9 9>17 17>7 7>17 16>8
8>16 16>6 6>16 15>5 5>15 15>13 13>15 15>7 7>15 14>12 12>14 14>4 4>14 13>5 5>13 13>3 3>13 12>10 10>12 12>2 2>12 12>4
4>12 11>3 3>11 10>2 2>10 9>7 7>9 8>6 6>8 5>3 3>5
1@-100004 2@4 3@5 4@14 5@7 6@8 7@9 8@10 9@7 10@2 11@3 12@2 13@2 14@4 15@2 16@1 17@2 18@2 19@4 20@2 20>18 18>20
20>10 10>20 20>12 12>20 20>2 2>20 19>9 9>19 18>16 16>18 18>8 8>18 18>10 10>18 18>2 2>18 17>15 15>17 17>7 7>17 17>9
9>17 16>8 8>16 16>6 6>16 15>5 5>15 15>13 13>15 15>7 7>15 14>4 4>14 14>12 12>14 13>3 3>13 13>5 5>13 12>10 10>12 12>4
4>12 12>2 2>12 11>3 3>11 10>2 2>10 9>7 7>9 8>6 6>8 5>3 3>5
1@-100004 2@4 3@5 4@14 5@3 6@8 7@9 8@6 9@7 10@2 11@3 12@2 13@2 14@4 15@2 16@1 17@2 18@2 19@4 20@2 20>12 12>20 20>2
2>20 20>10 10>20 20>18 18>20 19>9 9>19 18>1 1>18 18>8 8>18 18>16 16>18 18>2 2>18 18>10 10>18 17>15 15>17 17>7 7>17
17>9 9>17 16>6 6>16 16>8 8>16 15>7 7>15 15>13 13>15 15>5 5>15 14>12 12>14 14>4 4>14 13>3 3>13 13>5 5>13 12>4 4>12
12>2 2>12 12>10 10>12 11>3 3>11 10>2 2>10 9>7 7>9 8>6 6>8 5>3 3>5
1@-100004 2@4 3@5 4@14 5@3 6@8 7@9 8@6 9@7 10@2 11@3 12@2 13@2 14@4 15@2 16@1 17@2 18@2 19@4 20@2
)";

TEST(CollisionOrderGame, EventsAndInstancePlaceFollowTheTreesFilingOrder) {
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

// Twelve small boxes of two objects at two depths and one large box over them all, made last; its create event
// moves two of the small ones. Every box is in the moved list from its making, so the first pass files each
// anew (the moved ones first, then the rest from the last made), and the pass then searches around them in
// the same order: each moved box finds the large one first, and the large box finds the rest as the tree
// holds them.
TEST(CollisionOrderGame, TheFirstPassFindsBoxesWhereTheyWereFiledAsTheRoomStarted) {
    const std::string small = [] {
        std::string hex;
        for (int i = 0; i < 4 * 4; ++i) hex += "ff0000ff";
        return hex;
    }();
    const std::string large = [] {
        std::string hex;
        for (int i = 0; i < 64 * 64; ++i) hex += "ff0000ff";
        return hex;
    }();
    auto moveTo = [](int id, int x, int y) {
        return std::vector<std::string>{"push.i " + std::to_string(x), "conv.i.v", "pop.v.v " + std::to_string(id) + ".x",
                                        "push.i " + std::to_string(y), "conv.i.v", "pop.v.v " + std::to_string(id) + ".y"};
    };
    std::vector<InstanceSpec> boxes;
    for (int i = 0; i < 12; ++i)
        boxes.emplace_back((37 * i * i + 11 * i) % 60, (53 * i + 7 * i * i) % 60, i % 2 ? "near" : "far");
    boxes.emplace_back(0, 0, "cover");
    const std::vector<std::string> shown = {"push.v other.id", "push.i 100000", "sub.i.v", "call.i string, 1",
                                            "call.i show_debug_message, 1", "popz.v"};
    GameRecipe game;
    game.Header("room_order", "[0]")
        .Header("name", Quote("collisionfiling"))
        .Set("builtin_vars", R"(["x", "y", "id"])")
        .Set("sprites", R"([{"name": "small", "width": 4, "height": 4, "frames": [{"rgba": ")" + small +
                            R"("}]}, {"name": "large", "width": 64, "height": 64, "frames": [{"rgba": ")" + large + R"("}]}])")
        .Object("near", {}, R"("sprite": 0)")
        .Object("far", {}, R"("sprite": 0, "depth": 10, "parent": "near")")
        .Object("cover",
                {EventSpec("create", 0, AsmLines(moveTo(100004, 30, 30) + moveTo(100008, 2, 50))),
                 EventSpec("collision", "near", AsmLines(shown)),
                 EventSpec("step", "end", AsmLines({"call.i game_end, 0", "popz.v"}))},
                R"("sprite": 1)")
        .Room("r0", boxes)
        .Options(R"({"flags": ["collision_switch"]})");
    cltest::TempDir dir;
    const std::string path = gamedata::Build(dir, game.Json(), "data.win");
    ASSERT_FALSE(path.empty());
    const cltest::GamePlay run = cltest::PlayGame(dir, path);
    ASSERT_EQ(run.status, 0) << run.console << run.shown;
    EXPECT_EQ(run.shown, "8\n4\n3\n9\n2\n11\n12\n10\n5\n6\n7\n1\n");
}

// Ten boxes of 800 to 24,000 pixels a side under one box larger still, made first. The tree
// compares areas as 32-bit floats, which round at these sizes, and the rounding decides where some boxes are
// filed: the large box's search in the second pass finds them in the order float areas give, which differs
// from the order exact areas would give (11 10 7 4 5 6 8 9 3 2 against 10 7 11 4 5 6 9 8 3 2).
TEST(CollisionOrderGame, LargeBoxesAreFiledByAreasRoundedToFloats) {
    const std::string pixels = [] {
        std::string hex;
        for (int i = 0; i < 8 * 8; ++i) hex += "ff0000ff";
        return hex;
    }();
    struct Box {
        int x, y, xscale, yscale;
    };
    const Box boxes[] = {{27896, 1312, 300, 200}, {23328, 544, 200, 200},   {7520, 21728, 100, 3000},
                         {21008, 20688, 3000, 3000}, {30752, 8888, 3000, 1000}, {17176, 23272, 100, 3000},
                         {18440, 11616, 2000, 100}, {28368, 22144, 3000, 200},  {19344, 13544, 300, 100},
                         {13128, 9056, 100, 1000}};
    std::vector<InstanceSpec> room = {InstanceSpec(0, 0, "cover", "", R"("scale_x": 160000, "scale_y": 160000)")};
    for (const Box& b : boxes)
        room.emplace_back(b.x, b.y, "box", "",
                          R"("scale_x": )" + std::to_string(b.xscale) + R"(, "scale_y": )" + std::to_string(b.yscale));
    const std::vector<std::string> shown = {"push.v other.id", "push.i 100000", "sub.i.v", "call.i string, 1",
                                            "call.i show_debug_message, 1", "popz.v"};
    const std::vector<std::string> secondEnd = {"push.v self.n", "push.i 1", "add.i.v", "pop.v.v self.n",
                                                "push.v self.n", "push.i 2", "set.i.v ge", "bf fine",
                                                "call.i game_end, 0", "popz.v", "fine:", "exit.i"};
    GameRecipe game;
    game.Header("room_order", "[0]")
        .Header("name", Quote("collisionareas"))
        .Set("instance_vars", R"(["n"])")
        .Set("builtin_vars", R"(["x", "y", "id"])")
        .Set("sprites", R"([{"name": "s", "width": 8, "height": 8, "frames": [{"rgba": ")" + pixels + R"("}]}])")
        .Object("box", {}, R"("sprite": 0)")
        .Object("cover",
                {EventSpec("create", 0, AsmLines({"push.i 0", "conv.i.v", "pop.v.v self.n"})),
                 EventSpec("collision", "box", AsmLines(shown)), EventSpec("step", "end", AsmLines(secondEnd))},
                R"("sprite": 0)")
        .Room("r0", room)
        .Options(R"({"flags": ["collision_switch"]})");
    cltest::TempDir dir;
    const std::string path = gamedata::Build(dir, game.Json(), "data.win");
    ASSERT_FALSE(path.empty());
    const cltest::GamePlay run = cltest::PlayGame(dir, path);
    ASSERT_EQ(run.status, 0) << run.console << run.shown;
    // The first pass searches around the boxes from the last made, each finding the cover; the second
    // searches around the cover alone.
    EXPECT_EQ(run.shown, "11\n10\n9\n8\n7\n6\n5\n4\n3\n2\n11\n10\n7\n4\n5\n6\n8\n9\n3\n2\n");
}

}  // namespace

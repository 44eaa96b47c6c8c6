// instance_change on instances whose activation is still waiting for the lists to be updated, played through
// the runner: the instance ends up changed and active, in its new object's list once and in the room's active
// list once, and the destroy and create events run as the perform flag asks; an instance given a new depth is
// sorted in once as well. An instance changed as its room ends leaves nothing behind in its old object's lists.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/game_data_fixture.h"
#include "support/play_game.h"
#include "support/test_support.h"
#include "world_game_lines.h"

namespace {

using namespace worldgame;

// The objects, by index.
constexpr int kSleeper = 1, kChanged = 2, kThird = 3;

Lines CallBuiltin(const std::string& name, const std::vector<std::string>& args) {
    Lines lines;
    for (auto it = args.rbegin(); it != args.rend(); ++it) lines.insert(lines.end(), {"push.d " + *it, "conv.d.v"});
    return lines + Lines{"call.i " + name + ", " + std::to_string(args.size()), "popz.v"};
}

// with (<target lines>) { body }, its labels made unique by `name`.
Lines WithBlock(const std::string& name, Lines target, const Lines& body) {
    return target + Lines{"pushenv " + name + "_end", name + "_body:"} + body +
           Lines{name + "_end:", "popenv " + name + "_body"};
}

Lines ChangeInto(int object, bool perform) {
    return CallBuiltin("instance_change", {std::to_string(object), perform ? "1" : "0"});
}

// "<tag> <id> <object name>" of self.
Lines ShowSelf(const std::string& tag) {
    return Text(tag + " ") + Lines{"push.v self.id", "call.i string, 1", "add.v.v", "push.s \" \"", "conv.s.v",
                                   "add.v.v", "push.v self.object_index", "call.i object_get_name, 1", "add.v.v",
                                   "call.i show_debug_message, 1", "popz.v"};
}

// Shows what the head lines leave on the stack followed by the ids instance_find gives for the selection at
// 0 .. count - 1 (-4 past its end).
Lines ShowFound(const Lines& head, int selection, int count) {
    Lines lines = head;
    for (int k = 0; k < count; ++k)
        lines = lines + Text(" ") + Lines{"add.v.v", "push.d " + std::to_string(k), "conv.d.v",
                                          "push.d " + std::to_string(selection), "conv.d.v",
                                          "call.i instance_find, 2", "call.i string, 1", "add.v.v"};
    return lines + Lines{"call.i show_debug_message, 1", "popz.v"};
}

// What the game sees once the case has run: the active instances in the room's order, then for each object
// its count and its instances in order, as "sleeper 2: 100001 100003 -4 -4".
Lines ShowLists() {
    Lines lines = ShowFound(Text("all:"), -3, 5);
    const char* names[] = {"", "sleeper", "changed", "third"};
    for (int object : {kSleeper, kChanged, kThird})
        lines = lines + ShowFound(Text(std::string(names[object]) + " ") +
                                  Lines{"push.d " + std::to_string(object), "conv.d.v", "call.i instance_number, 1",
                                        "call.i string, 1", "add.v.v"} + Text(":") + Lines{"add.v.v"},
                              object, 4);
    return lines;
}

// The runner (id 100010, depth 100) deactivates the three sleepers (100001 to 100003) in the first step, so that
// they lie in the deactivated list; steps 2 to 4 run the case's lines, step 5 reports and ends the game. The
// changed object has depth -10 and shows its create and destroy events; so does the sleeper its destroy event.
std::string ChangeGame(const std::vector<Lines>& steps) {
    Lines step = {"push.v self.n", "push.i 1", "add.i.v", "pop.v.v self.n"};
    std::vector<Lines> all = {CallBuiltin("instance_deactivate_object", {std::to_string(kSleeper)})};
    all.insert(all.end(), steps.begin(), steps.end());
    all.resize(4);
    all.push_back(ShowLists() + Lines{"call.i game_end, 0", "popz.v"});
    for (size_t i = 0; i < all.size(); ++i) {
        const std::string next = "after" + std::to_string(i + 1);
        step = step + Lines{"push.v self.n", "push.i " + std::to_string(i + 1), "set.i.v eq", "bf " + next} + all[i] +
               Lines{next + ":"};
    }
    gamedata::GameRecipe game;
    game.Header("name", gamedata::Quote("change"))
        .Set("instance_vars", R"(["n"])")
        .Set("builtin_vars", R"(["id", "object_index", "depth"])")
        .Object("runner", {{"create", 0, gamedata::AsmLines({"push.i 0", "conv.i.v", "pop.v.v self.n"})},
                           {"step", 0, gamedata::AsmLines(step)}},
                R"("depth": 100)")
        .Object("sleeper", {{"destroy", 0, gamedata::AsmLines(ShowSelf("destroy"))}})
        .Object("changed", {{"create", 0, gamedata::AsmLines(ShowSelf("create"))},
                            {"destroy", 0, gamedata::AsmLines(ShowSelf("destroy"))}},
                R"("depth": -10)")
        .Object("third", {{"create", 0, gamedata::AsmLines(ShowSelf("create"))}}, R"("depth": -20)")
        .Room("only", {{0, 0, "sleeper", "", R"("id": 100001)"},
                       {0, 0, "sleeper", "", R"("id": 100002)"},
                       {0, 0, "sleeper", "", R"("id": 100003)"},
                       {0, 0, "runner", "", R"("id": 100010)"}});
    return game.Json();
}

const Lines kActivateSleepers = CallBuiltin("instance_activate_object", {std::to_string(kSleeper)});

Lines OnSecond(const Lines& body) { return WithBlock("second", {"push.i 100002"}, body); }

TEST(InstanceChangeGame, AnInstanceActivatedInTheSameStepChangesAndIsActiveOnce) {
    // The second sleeper changed and the other two back.
    const std::string changedSecond = "all: 100002 100001 100003 100010 -4\nsleeper 2: 100001 100003 -4 -4\n"
                                      "changed 1: 100002 -4 -4 -4\nthird 0: -4 -4 -4 -4\n";
    const std::string secondGone = "all: 100001 100003 100010 -4 -4\nsleeper 2: 100001 100003 -4 -4\n"
                                   "changed 0: -4 -4 -4 -4\nthird 0: -4 -4 -4 -4\n";
    const Lines destroy = {"call.i instance_destroy, 0", "popz.v"};
    const std::vector<gamedata::ShownGame> games = {
        {"activated, then changed with events", ChangeGame({kActivateSleepers + OnSecond(ChangeInto(kChanged, true))}),
         "destroy 100002 sleeper\ncreate 100002 changed\n" + changedSecond},
        {"activated, then changed without events", ChangeGame({kActivateSleepers + OnSecond(ChangeInto(kChanged, false))}),
         changedSecond},
        {"the last of the deactivated list activated alone and changed, the others in the next step",
         ChangeGame({CallBuiltin("instance_activate_object", {"100003"}) +
                         WithBlock("last", {"push.i 100003"}, ChangeInto(kChanged, false)),
                     CallBuiltin("instance_activate_all", {})}),
         "all: 100003 100001 100002 100010 -4\nsleeper 2: 100001 100002 -4 -4\nchanged 1: 100003 -4 -4 -4\n"
         "third 0: -4 -4 -4 -4\n"},
        {"activated, changed twice in the step: the last object counts",
         ChangeGame({kActivateSleepers + OnSecond(ChangeInto(kChanged, false) + ChangeInto(kThird, true))}),
         "destroy 100002 changed\ncreate 100002 third\nall: 100002 100001 100003 100010 -4\n"
         "sleeper 2: 100001 100003 -4 -4\nchanged 0: -4 -4 -4 -4\nthird 1: 100002 -4 -4 -4\n"},
        {"activated, changed and changed back",
         ChangeGame({kActivateSleepers + OnSecond(ChangeInto(kChanged, false) + ChangeInto(kSleeper, false))}),
         "all: 100001 100002 100003 100010 -4\nsleeper 3: 100001 100002 100003 -4\nchanged 0: -4 -4 -4 -4\n"
         "third 0: -4 -4 -4 -4\n"},
        {"activated, changed, then deactivated again in the step; activated in the next",
         ChangeGame({kActivateSleepers + OnSecond(ChangeInto(kChanged, false)) + CallBuiltin("instance_deactivate_object", {"100002"}),
                     ShowLists(), CallBuiltin("instance_activate_object", {"100002"})}),
         secondGone + changedSecond},
        {"activated, changed and destroyed in the step",
         ChangeGame({kActivateSleepers + OnSecond(ChangeInto(kChanged, false) + destroy), CallBuiltin("instance_activate_all", {})}),
         "destroy 100002 changed\n" + secondGone},
        {"activated, given a new depth",
         ChangeGame({kActivateSleepers + OnSecond({"push.i -30", "conv.i.v", "pop.v.v self.depth"})}),
         "all: 100002 100001 100003 100010 -4\nsleeper 3: 100001 100002 100003 -4\nchanged 0: -4 -4 -4 -4\n"
         "third 0: -4 -4 -4 -4\n"},
        // Active all along: changed, then deactivated in the same step, then activated.
        {"changed, then deactivated in the step; activated in the next",
         ChangeGame({kActivateSleepers, OnSecond(ChangeInto(kChanged, true)) + CallBuiltin("instance_deactivate_object", {"100002"}),
                     CallBuiltin("instance_activate_object", {"100002"})}),
         "destroy 100002 sleeper\ncreate 100002 changed\n" + changedSecond},
    };
    gamedata::ExpectGamesShow(games);
}

// An instance that changes in its room-end event leaves the room with its change still waiting: nothing of it stays
// in the lists of the object it was leaving, which the next room's instances of that object share.
TEST(InstanceChangeGame, AnInstanceChangedAsItsRoomEndsLeavesNoTraceInItsObjectsLists) {
    const Lines count = Show("leavers ", {"push.d 0", "conv.d.v", "call.i instance_number, 1"}) +
                        ShowFound(Text("found"), 0, 2);
    gamedata::GameRecipe game;
    game.Header("name", gamedata::Quote("roomend"))
        .Set("builtin_vars", R"(["id", "object_index"])")
        .Object("leaver", {{"other", "room_end", gamedata::AsmLines(ChangeInto(1, false))}})
        .Object("changed")
        .Object("goer", {{"step", 0, gamedata::AsmLines({"call.i room_goto_next, 0", "popz.v"})}})
        .Object("counter", {{"create", 0, gamedata::AsmLines(count + CallBuiltin("instance_create", {"0", "0", "0"}) + count +
                                                              Lines{"call.i game_end, 0", "popz.v"})}})
        .Room("first", {{0, 0, "leaver"}, {0, 0, "leaver"}, {0, 0, "goer"}})
        .Room("second", {{0, 0, "counter", "", R"("id": 100020)"}});
    cltest::TempDir dir;
    const std::string path = gamedata::Build(dir, game.Json());
    ASSERT_FALSE(path.empty());
    const cltest::GamePlay run = cltest::PlayGame(dir, path);
    EXPECT_EQ(run.status, 0) << run.console;
    EXPECT_EQ(run.shown, "leavers 0\nfound -4 -4\nleavers 1\nfound 100021 -4\n") << run.console;
}

}  // namespace

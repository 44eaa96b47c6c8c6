// With-blocks in games played through the runner: the targets that run the body once with self and other
// changed, blocks nested inside others, a block over a value, and instances waiting for their object change.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/game_data_fixture.h"
#include "support/play_game.h"
#include "support/test_support.h"

namespace {

// The one "runner" instance (id 100010) runs the case's lines in its create event; three instances of
// "trio" (100001 to 100003) and two of "pair" (100004, 100005) stand before it. The object layer is on.
std::string WithGame(std::vector<std::string> create) {
    create.insert(create.end(), {"call.i game_end, 0", "popz.v"});
    return R"({"header": {"name": "with", "flags": 32768, "room_order": [0]},
               "builtin_vars": ["id"],
               "objects": [{"name": "runner", "events": [{"kind": "create", "asm": )" +
           gamedata::AsmLines(create) + R"(}]}, {"name": "trio"}, {"name": "pair"}],
               "rooms": [{"name": "first", "instances": [
                   {"x": 0, "y": 0, "object": "trio", "id": 100001}, {"x": 0, "y": 0, "object": "trio", "id": 100002},
                   {"x": 0, "y": 0, "object": "trio", "id": 100003}, {"x": 0, "y": 0, "object": "pair", "id": 100004},
                   {"x": 0, "y": 0, "object": "pair", "id": 100005}, {"x": 0, "y": 0, "object": "runner", "id": 100010}]}]})";
}

// with (<target lines>) { body }, its labels made unique by `name`.
std::vector<std::string> With(const std::string& name, std::vector<std::string> target, const std::vector<std::string>& body,
                              const std::string& form = "pushenv") {
    target.insert(target.end(), {form + " " + name + "_end", name + "_body:"});
    target.insert(target.end(), body.begin(), body.end());
    target.insert(target.end(), {name + "_end:", "popenv " + name + "_body"});
    return target;
}

// show_debug_message of "<self.id>/<other.id>".
const std::vector<std::string> kSelfAndOther = {
    "push.v self.id", "call.i string, 1", "push.s \"/\"", "conv.s.v", "add.v.v", "push.v other.id",
    "call.i string, 1", "add.v.v", "call.i show_debug_message, 1", "popz.v"};

struct WithCase {
    const char* what;
    std::vector<std::string> create;
    const char* shown;
};

TEST(WithGame, TargetsThatChangeSelfAndOther) {
    const std::string twelve = "100004\n100004\n100004\n100004\n100004\n100004\n"
                               "100005\n100005\n100005\n100005\n100005\n100005\n";
    const std::vector<WithCase> cases = {
        {"with (other) swaps self and other", With("outer", {"push.i 2"}, With("inner", {"push.i -2"}, kSelfAndOther)),
         "100010/100004\n100010/100005\n"},
        {"with (self) runs once with other = self", With("w", {"push.i -1"}, kSelfAndOther), "100010/100010\n"},
        {"with (-6) runs as with (self)", With("w", {"push.i -6"}, kSelfAndOther), "100010/100010\n"},
        {"with (all) inside with (pair) sees the pair instance as other",
         With("outer", {"push.i 2"},
              With("inner", {"push.i -3"}, {"push.v other.id", "call.i show_debug_message, 1", "popz.v"})),
         twelve.c_str()},
        {"with (an instance id) visits that instance",
         With("w", {"push.i 100005"}, kSelfAndOther), "100005/100010\n"},
        {"a value target of an object runs once with the object as self",
         With("w", {"call.i @@NewObject@@, 0"}, {"push.v other.id", "call.i show_debug_message, 1", "popz.v"},
              "pushenv.v"),
         "100010\n"},
        // The change waits in its queue: the instance is still trio's, and pair gathers it after its own two.
        {"an instance changing to the object is visited once, first of three",
         [] {
             std::vector<std::string> lines =
                 With("change", {"push.i 100001"},
                      {"push.d 0", "conv.d.v", "push.d 2", "conv.d.v", "call.i instance_change, 2", "popz.v"});
             std::vector<std::string> pair = With("pair", {"push.i 2"}, kSelfAndOther);
             lines.insert(lines.end(), pair.begin(), pair.end());
             return lines;
         }(),
         "100001/100010\n100005/100010\n100004/100010\n"},
    };
    std::vector<gamedata::ShownGame> games;
    for (const auto& k : cases) games.push_back({k.what, WithGame(k.create), k.shown});
    gamedata::ExpectGamesShow(games);
}

// A value target that is no object stops the game before the body runs.
TEST(WithGame, AValueTargetThatIsNoObjectStopsTheGame) {
    std::vector<std::string> lines = With("w", {"push.d 3", "conv.d.v"}, {"push.s \"body\"", "conv.s.v",
                                                                          "call.i show_debug_message, 1", "popz.v"},
                                          "pushenv.v");
    cltest::TempDir dir;
    const std::string game = gamedata::Build(dir, WithGame(lines));
    const cltest::GamePlay played = cltest::PlayGame(dir, game);
    EXPECT_EQ(played.status, 255) << played.console;
    EXPECT_NE(played.console.find("FOo"), std::string::npos) << played.console;
    EXPECT_EQ(played.shown.find("body"), std::string::npos) << played.shown;
}

}  // namespace

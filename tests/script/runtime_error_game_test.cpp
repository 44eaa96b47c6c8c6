// Runtime error reports as a game played through the runner shows them: the event and object or the time line
// and its step the error happened in, the scripts that led there, what error_last and error_occurred read
// afterwards, and whether the game goes on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/game_data_fixture.h"
#include "support/play_game.h"
#include "support/test_support.h"

namespace {

const std::string kHashes(92, '#');
const std::string kDashes(92, '-');

std::vector<std::string> ShowError(const std::string& message, bool fatal) {
    return {"push.b " + std::string(fatal ? "true" : "false"), "conv.b.v", "push.s " + gamedata::Quote(message),
            "conv.s.v", "call.i show_error, 2", "popz.v"};
}

std::vector<std::string> Then(std::vector<std::string> first, const std::vector<std::string>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

struct ReportCase {
    const char* what;
    std::vector<std::string> create;  // the create event of the one instance of "thing"
    std::string shown;                // all the game showed; its step event shows "step" and ends the game
};

const std::vector<std::string> kEndUnlessOnTheClock = {"push.v self.timeline_running", "conv.v.b", "bt going",
                                                      "call.i game_end, 0", "popz.v", "going:"};

// "thing" runs the case in its create event; its step event shows "step" and ends the game unless the instance
// runs a time line, so a game that goes on after the error shows "step" once. Script "outer" calls "inner",
// which reports "deep". The time line "clock" reports a fatal "late" at its step 3.
std::string ReportGame(const std::vector<std::string>& create) {
    gamedata::GameRecipe game;
    game.Header("room_order", "[0]")
        .Set("builtin_vars", R"(["error_last", "error_occurred", "timeline_index", "timeline_running"])")
        .Code("csl_Script_outer", gamedata::AsmLines({"call.i inner, 0", "popz.v", "exit.i"}))
        .Code("csl_Script_inner", gamedata::AsmLines(Then(ShowError("deep", false), {"exit.i"})))
        .Set("scripts", R"([{"name": "outer", "code": "csl_Script_outer"}, {"name": "inner", "code": "csl_Script_inner"}])")
        .Object("thing", {{"create", 0, gamedata::AsmLines(create)},
                          {"step", 0, gamedata::AsmLines(Then(gamedata::PrintLines("step"), kEndUnlessOnTheClock))}})
        .Timeline("clock", {{3, gamedata::AsmLines(ShowError("late", true))}})
        .Room("first", {{0, 0, "thing"}});
    return game.Json();
}

TEST(RuntimeErrorGame, ReportsNameWhereTheGameWas) {
    const std::string soft = kHashes + "\nERROR in\naction number 1\nof Create Event\nfor object thing:\n\n\nsoft\n" +
                             "at csl_Object_thing_Create_0\n" + kHashes + "\n";
    const std::vector<std::string> showKept = {"push.v self.error_last", "call.i show_debug_message, 1", "popz.v",
                                               "push.v self.error_occurred", "call.i show_debug_message, 1", "popz.v"};
    const std::vector<ReportCase> cases = {
        {"an error in an event is kept and the game goes on", Then(ShowError("soft", false), showKept),
         "ERROR!!! :: " + soft + "\n" + soft + "\n1\nstep\n"},
        // The callers are listed from the innermost out; the object's own code, named by its event number,
        // gives the action number.
        {"an error in a script lists the scripts that called it", {"call.i outer, 0", "popz.v"},
         "ERROR!!! :: " + kHashes + "\nERROR in\naction number 0\nof Create Event\nfor object thing:\n\n\ndeep\n" +
             "at csl_Script_inner\n" + kHashes + "\n" + kDashes + "\nstack frame is\ncsl_Script_inner (line -1)\n" +
             "csl_Script_outer\ncsl_Object_thing_Create_0\n\nstep\n"},
        // The moment of step 3 runs in the fourth step, before its step event: the step event has shown three
        // times, and after the fatal report no step runs any more.
        {"a fatal error in a time line names its step and ends the game",
         {"push.i 0", "conv.i.v", "pop.v.v self.timeline_index", "push.b true", "conv.b.v",
          "pop.v.v self.timeline_running"},
         "step\nstep\nstep\nERROR!!! :: " + kHashes + "\nFATAL ERROR in\naction number 1\nat time step3\nof time line clock:\n\n\n" +
             "late\nat csl_Timeline_clock_3\n" + kHashes + "\n\n"},
    };
    std::vector<gamedata::ShownGame> games;
    for (const auto& k : cases) games.push_back({k.what, ReportGame(k.create), k.shown});
    gamedata::ExpectGamesShow(games);
}

}  // namespace

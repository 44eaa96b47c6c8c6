// A game that leaves a surface target set at the end of one frame: it is warned that frame, and the frames
// after it draw their GUI again, whether or not the game calls surface_reset_target later.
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

size_t SurfaceStackCount(const std::string& text, const std::string& what) {
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
    return count;
}

// The draw event shows "draw N"; on frame 1 it sets a surface target and never resets it, and on the frame
// `resetFrame` (0: never) it calls surface_reset_target once. The GUI event shows "gui N".
std::string SurfaceStackGame(const cltest::TempDir& dir, int resetFrame) {
    const std::vector<std::string> step = {
        "push.v self.n", "push.i 1", "add.i.v", "pop.v.v self.n", "push.v self.n", "push.i 6", "set.i.v ge",
        "bf going", "call.i game_end, 0", "popz.v", "going:", "exit.i"};
    auto showing = [](const std::string& label) {
        return std::vector<std::string>{"push.s \"" + label + "\"", "conv.s.v", "push.v self.n", "call.i string, 1",
                                        "add.v.v", "call.i show_debug_message, 1", "popz.v"};
    };
    std::vector<std::string> draw = showing("draw ");
    draw.insert(draw.end(), {"push.v self.n", "push.i 1", "set.i.v eq", "bf noset", "push.v self.s",
                             "call.i surface_set_target, 1", "popz.v", "noset:"});
    draw.insert(draw.end(), {"push.v self.n", "push.i " + std::to_string(resetFrame), "set.i.v eq", "bf noreset",
                             "push.s \"reset \"", "conv.s.v", "call.i surface_reset_target, 0", "call.i string, 1",
                             "add.v.v", "call.i show_debug_message, 1", "popz.v", "noreset:"});
    const std::vector<std::string> create = {"push.i 0", "conv.i.v", "pop.v.v self.n", "push.i 16", "conv.i.v",
                                             "push.i 16", "conv.i.v", "call.i surface_create, 2", "pop.v.v self.s"};
    gamedata::GameRecipe game;
    game.Header("room_order", "[0]")
        .Header("name", Quote("surfacestack"))
        .Set("instance_vars", R"(["n", "s"])")
        .Object("painter", {EventSpec("create", 0, AsmLines(create)), EventSpec("step", 0, AsmLines(step)),
                            EventSpec("draw", 0, AsmLines(draw)), EventSpec("draw", 64, AsmLines(showing("gui ")))})
        .Room("r0", {InstanceSpec(0, 0, "painter")});
    return gamedata::Build(dir, game.Json(), "data.win");
}

TEST(SurfaceStackGame, ATargetLeftSetIsReportedOnceAndLaterFramesDrawTheirGui) {
    for (int resetFrame : {0, 3}) {
        SCOPED_TRACE("reset on frame " + std::to_string(resetFrame));
        cltest::TempDir dir;
        const std::string path = SurfaceStackGame(dir, resetFrame);
        ASSERT_FALSE(path.empty());
        const cltest::GamePlay run = cltest::PlayGame(dir, path);
        EXPECT_EQ(run.status, 0) << run.console;
        EXPECT_EQ(SurfaceStackCount(run.shown + run.console, "Unbalanced surface stack"),
                  SurfaceStackCount(run.shown + run.console, "Unbalanced surface stack. You MUST use "
                                                             "surface_reset_target() for each set."));
        EXPECT_EQ(SurfaceStackCount(run.shown, "Unbalanced surface stack"), 1u) << run.shown;
        EXPECT_EQ(run.shown.find("gui 1\n"), std::string::npos) << "the unbalanced frame skips its GUI";
        for (const char* line : {"draw 1\n", "gui 2\n", "gui 3\n", "gui 4\n", "gui 5\n"}) {
            EXPECT_NE(run.shown.find(line), std::string::npos) << line << run.shown;
        }
        // The application surface's own level is the one a later reset pops.
        if (resetFrame) {
            EXPECT_NE(run.shown.find("reset 1\n"), std::string::npos) << run.shown;
        }
    }
}

}  // namespace

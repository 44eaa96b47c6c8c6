// A game on the sound library's silent device sets values on an emitter it freed: the next create takes the
// same emitter again with those values.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/game_data_fixture.h"
#include "support/play_game.h"
#include "support/test_support.h"

namespace {

// Builds a small game whose room creation code frees an emitter, sets values on it and creates
// another, then plays it and compares the one line it prints. The script does the checking work
// itself: it joins the index difference and three getter results into that line, so the test needs
// no access to the engine's state.
TEST(AudioEmitterGame, ValuesSetOnAFreedEmitterComeBackWithIt) {
    // Arguments are pushed last to first, so the emitter goes on the stack just before each call:
    // the position call pushes 7, 6, 5, then the emitter. The number after a call's name is its
    // argument count, and popz.v drops a result nobody uses.
    const std::vector<std::string> code = {
        "call.i audio_emitter_create, 0", "pop.v.v global.e",
        "push.v global.e", "call.i audio_emitter_free, 1", "popz.v",
        // audio_emitter_gain(e, 0.25), audio_emitter_pitch(e, 3), audio_emitter_position(e, 5, 6, 7)
        "push.d 0.25", "conv.d.v", "push.v global.e", "call.i audio_emitter_gain, 2", "popz.v",
        "push.i 3", "conv.i.v", "push.v global.e", "call.i audio_emitter_pitch, 2", "popz.v",
        "push.i 7", "conv.i.v", "push.i 6", "conv.i.v", "push.i 5", "conv.i.v", "push.v global.e",
        "call.i audio_emitter_position, 4", "popz.v",
        "call.i audio_emitter_create, 0", "pop.v.v global.again",
        // "<again - e> <gain> <pitch> <x>"
        "push.v global.again", "push.v global.e", "sub.v.v", "call.i string, 1",
        "push.s \" \"", "conv.s.v", "add.v.v",
        "push.v global.again", "call.i audio_emitter_get_gain, 1", "call.i string, 1", "add.v.v",
        "push.s \" \"", "conv.s.v", "add.v.v",
        "push.v global.again", "call.i audio_emitter_get_pitch, 1", "call.i string, 1", "add.v.v",
        "push.s \" \"", "conv.s.v", "add.v.v",
        "push.v global.again", "call.i audio_emitter_get_x, 1", "call.i string, 1", "add.v.v",
        "call.i show_debug_message, 1", "popz.v",
        "call.i game_end, 0", "popz.v"};
    cltest::TempDir dir;
    gamedata::GameRecipe game;
    game.Header("room_order", "[0]")
        .Header("name", gamedata::Quote("emitters"))
        .Set("globals", R"(["e", "again"])")
        .Options(R"({"flags": ["new_audio"]})")
        .Room("r0", {}, R"("creation_code": {"asm": )" + gamedata::AsmLines(code) + "}");
    const std::string path = gamedata::Build(dir, game.Json(), "data.win");
    // An empty path means the build failed, so there is nothing to play.
    ASSERT_FALSE(path.empty());
    const cltest::GamePlay run = cltest::PlayGameWithSound(dir, path);
    EXPECT_EQ(run.status, 0) << run.console;
    // The leading 0 is again minus e, which proves the same index came back; 0.25, 3 and 5 are the
    // gain, pitch and x set while it was free.
    EXPECT_EQ(run.shown, "0 0.25 3 5\n") << run.console;
}

}  // namespace

// A game on the older sound engine replaces a sound it added by a file that is not there: the sound is
// replaced all the same, by a sound without data, as sound_add of a missing file leaves one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio_fixtures.h"
#include "shell/game_data_fixture.h"
#include "support/play_game.h"
#include "support/test_support.h"

namespace {

TEST(LegacyReplaceGame, AMissingFileStillReplacesTheSound) {
    // "<sound_replace's answer> <kind> <preload> <exists>" after s = sound_add("tone.wav", 2, 1)
    auto show = [](const std::string& call) {
        return std::vector<std::string>{"push.v global.s", "call.i " + call + ", 1", "call.i string, 1", "add.v.v",
                                        "push.s \" \"", "conv.s.v", "add.v.v"};
    };
    std::vector<std::string> code = {
        "push.i 1", "conv.i.v", "push.i 2", "conv.i.v", "push.s \"tone.wav\"", "conv.s.v",
        "call.i sound_add, 3", "pop.v.v global.s",
        "push.s \"before: \"", "conv.s.v"};
    for (const char* call : {"sound_get_kind", "sound_get_preload", "sound_exists"}) {
        const auto lines = show(call);
        code.insert(code.end(), lines.begin(), lines.end());
    }
    code.insert(code.end(), {"call.i show_debug_message, 1", "popz.v",
                             "push.i 1", "conv.i.v", "push.i 3", "conv.i.v", "push.s \"missing.wav\"", "conv.s.v",
                             "push.v global.s", "call.i sound_replace, 4", "call.i string, 1",
                             "push.s \" \"", "conv.s.v", "add.v.v"});
    for (const char* call : {"sound_get_kind", "sound_get_preload", "sound_exists"}) {
        const auto lines = show(call);
        code.insert(code.end(), lines.begin(), lines.end());
    }
    code.insert(code.end(), {"call.i show_debug_message, 1", "popz.v", "call.i game_end, 0", "popz.v"});
    cltest::TempDir dir;
    gamedata::GameRecipe game;
    game.Header("room_order", "[0]")
        .Set("globals", R"(["s"])")
        .Room("r0", {}, R"("creation_code": {"asm": )" + gamedata::AsmLines(code) + "}");
    const std::string path = gamedata::Build(dir, game.Json());
    ASSERT_FALSE(path.empty());
    const std::vector<uint8_t> wav = ReadAudioFixture("pcm8_mono.wav");
    ASSERT_FALSE(wav.empty());
    cltest::WriteFile(dir / "tone.wav", std::string(wav.begin(), wav.end()));
    const cltest::GamePlay played = cltest::PlayGame(dir, path);
    EXPECT_EQ(played.status, 0) << played.console;
    EXPECT_EQ(played.shown, "before: 2 1 1 \n0 0 0 1 \n") << played.console;
}

}  // namespace

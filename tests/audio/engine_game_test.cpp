// One game played on each sound engine: where the voice engine and the legacy layer answer differently
// (existence and names of voice ids, plays of a sound whose audio group is not loaded, the world's sound
// actions), each answers as its own.
#include <gtest/gtest.h>

#include <string>

#include "audio_fixtures.h"
#include "game_script.h"
#include "shell/game_data_fixture.h"
#include "support/play_game.h"
#include "support/test_support.h"

namespace {

using audiotest::Script;

// Sound 0 plays from the default group; sound 1 belongs to audio group 1, which the game never loads
// (the legacy layer has no groups and loads it like any other).
cltest::GamePlay PlayOnEngine(bool voiceEngine, const Script& script) {
    cltest::TempDir dir;
    const std::vector<uint8_t> tone = ReadAudioFixture("tone441_mono16.wav");
    EXPECT_FALSE(tone.empty());
    cltest::WriteFile(dir / "tone.wav", std::string(tone.begin(), tone.end()));
    gamedata::GameRecipe game;
    game.Header("room_order", "[0]")
        .Header("name", gamedata::Quote("engines"))
        .Set("globals", audiotest::GlobalsJson(script.Globals()))
        .Options(voiceEngine ? R"({"flags": ["new_audio"]})" : R"({"flags": []})")
        .Set("sounds", R"([{"name": "snd_tone", "audio": 0}, {"name": "snd_grouped", "group": 1, "audio": 0}])")
        .Set("audio_groups", R"(["audiogroup_default", "audiogroup_music"])")
        .Set("audio", R"([{"file": "tone.wav"}])")
        .Room("r0", {}, R"("creation_code": {"asm": )" + gamedata::AsmLines(script.Lines()) + "}");
    return audiotest::PlayAudioGame(dir, game);
}

TEST(AudioEngineGame, EachEngineGivesItsOwnAnswers) {
    // 400000 is the first voice id: the voice engine's first play gets it.
    Script script;
    script.Call("audio_system", {}, "system")
        .Call("audio_play_sound", {"0", "1", "1"}, "voice")
        .Call("sound_exists", {"0"}, "exists")
        .Call("sound_exists", {"400000"}, "voiceExists")
        .Call("sound_exists", {"2"}, "missing")
        .Call("sound_get_name", {"1"}, "name")
        .Call("sound_get_name", {"400000"}, "voiceName")
        .Call("audio_play_sound", {"1", "1", "0"}, "unloaded")
        .Call("audio_play_sound_at", {"1", "0", "0", "0", "100", "300", "1", "0", "1"}, "unloadedAt")
        .Call("audio_emitter_create", {}, "emitter")
        .Call("audio_play_sound_on", {"$emitter", "1", "0", "1"}, "unloadedOn")
        .Call("action_sound", {"1", "1"})
        .Call("action_if_sound", {"1"}, "actionPlays")
        .Call("action_end_sound", {"1"})
        .Call("action_if_sound", {"1"}, "actionStopped")
        .Show({"system", "voice", "exists", "voiceExists", "missing", "name", "voiceName", "unloaded", "unloadedAt",
               "emitter", "unloadedOn", "actionPlays", "actionStopped"});
    struct Case {
        bool voiceEngine;
        const char* shown;
        int notLoadedLines;  // "snd_grouped: Audio Group 1 is not loaded" in the log
    };
    const Case cases[] = {
        // Plays of the grouped sound: -1 for a plain play, 0 at a point or on an emitter; the action's
        // play finds no loaded data either, so nothing plays.
        {true, "1 400000 1 1 0 snd_grouped snd_tone -1 0 0 0 0 0\n", 4},
        // The audio_* rows answer -1 and the legacy list knows no voice ids; the action plays the sound.
        {false, "0 -1 1 0 0 snd_grouped <undefined> -1 -1 -1 -1 1 0\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.voiceEngine ? "voice engine" : "legacy layer");
        const cltest::GamePlay run = PlayOnEngine(c.voiceEngine, script);
        EXPECT_EQ(run.status, 0) << run.console;
        EXPECT_EQ(run.shown, c.shown) << run.console;
        int lines = 0;
        for (size_t at = run.console.find("snd_grouped: Audio Group 1 is not loaded\n"); at != std::string::npos;
             at = run.console.find("snd_grouped: Audio Group 1 is not loaded\n", at + 1))
            ++lines;
        EXPECT_EQ(lines, c.notLoadedLines) << run.console;
    }
}

// The world's sound actions on the voice engine play at priority 1, so the action takes the voice of a
// priority-0 sound when every voice is busy; a sound the engine lacks goes to its log ("Error: no sound
// exists"), and no script error reaches the game for playing or stopping it.
TEST(AudioEngineGame, TheVoiceEnginesSoundActionsPlayAtPriorityOneAndLogAMissingSound) {
    Script script;
    script.Call("audio_channel_num", {"2"})
        .Call("audio_play_sound", {"0", "0", "1"}, "low1")
        .Call("audio_play_sound", {"0", "0", "1"}, "low2")
        .Call("action_sound", {"0", "0"})
        .Call("audio_is_playing", {"$low1"}, "low1Plays")
        .Call("audio_is_playing", {"$low2"}, "low2Plays")
        .Call("action_sound", {"7", "0"})
        .Call("action_end_sound", {"7"})
        .Call("audio_play_sound", {"0", "5", "0"}, "next")
        .Show({"low1", "low1Plays", "low2Plays", "next"});
    const cltest::GamePlay run = PlayOnEngine(true, script);
    EXPECT_EQ(run.status, 0) << run.console;
    // The action's voice took the first of the two low ones (and the id after theirs).
    EXPECT_EQ(run.shown, "400000 0 1 400003\n") << run.console;
    EXPECT_NE(run.console.find("Error: no sound exists for soundid 7\n"), std::string::npos) << run.console;
    EXPECT_EQ(run.console.find("non-existing sound"), std::string::npos) << run.console;
}

// action_replace_sound replaces a sound of the legacy layer from a file: on the voice engine, whose sounds
// that list never holds, every index is a missing resource, even with the file at hand.
TEST(AudioEngineGame, TheSoundReplacementActionFindsOnlyTheLegacyLayersSounds) {
    Script script;
    script.Call("action_replace_sound", {"0", "\"tone.wav\""}).Call("sound_exists", {"0"}, "exists").Show({"exists"});
    for (const bool voiceEngine : {true, false}) {
        SCOPED_TRACE(voiceEngine ? "voice engine" : "legacy layer");
        const cltest::GamePlay run = PlayOnEngine(voiceEngine, script);
        EXPECT_EQ(run.status, 0) << run.console;
        EXPECT_EQ(run.shown.substr(run.shown.size() - 2), "1\n") << run.console;
        EXPECT_EQ(run.console.find("Trying to replace non-existing resource.") != std::string::npos, voiceEngine)
            << run.console;
    }
}

// Two sounds of one name and an empty slot in the sound chunk: a name lookup finds the later sound on the
// voice engine and the earlier one on the legacy layer, and the empty slot is absent to both.
TEST(AudioEngineGame, EachEngineFindsItsOwnOfTwoSoundsOfOneName) {
    Script script;
    script.Call("asset_get_index", {"\"dup\""}, "found")
        .Call("sound_exists", {"3"}, "empty")
        .Call("sound_get_name", {"3"}, "emptyName")
        .Call("sound_exists", {"4"}, "past")
        .Show({"found", "empty", "emptyName", "past"});
    for (const bool voiceEngine : {true, false}) {
        SCOPED_TRACE(voiceEngine ? "voice engine" : "legacy layer");
        cltest::TempDir dir;
        const std::vector<uint8_t> tone = ReadAudioFixture("tone441_mono16.wav");
        cltest::WriteFile(dir / "tone.wav", std::string(tone.begin(), tone.end()));
        gamedata::GameRecipe game;
        game.Header("room_order", "[0]")
            .Header("name", gamedata::Quote("names"))
            .Set("globals", audiotest::GlobalsJson(script.Globals()))
            .Options(voiceEngine ? R"({"flags": ["new_audio"]})" : R"({"flags": []})")
            .Set("sounds", R"([{"name": "snd_tone", "audio": 0}, {"name": "dup", "audio": 0},
                               {"name": "dup", "audio": 0}, null])")
            .Set("audio", R"([{"file": "tone.wav"}])")
            .Room("r0", {}, R"("creation_code": {"asm": )" + gamedata::AsmLines(script.Lines()) + "}");
        const cltest::GamePlay run = audiotest::PlayAudioGame(dir, game);
        EXPECT_EQ(run.status, 0) << run.console;
        EXPECT_EQ(run.shown, voiceEngine ? "2 0 <undefined> 0\n" : "1 0 <undefined> 0\n") << run.console;
    }
}

}  // namespace

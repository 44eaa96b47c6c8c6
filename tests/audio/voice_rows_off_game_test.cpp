// Games that call every voice-engine row while the voice engine does not play: with the legacy layer
// chosen by the options, and with the voice engine chosen but audio disabled (-noaudio, or no sound
// device). Each row gives the game its neutral answer, nothing is made, and the log holds nothing of the
// voice engine, through a frame's audio tick too.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "audio_fixtures.h"
#include "game_script.h"
#include "shell/game_data_fixture.h"
#include "support/play_game.h"
#include "support/test_support.h"

namespace {

using audiotest::Script;

struct OffRow {
    const char* name;
    std::vector<std::string> args;
    const char* legacy;    // what the row answers with the legacy layer chosen
    const char* disabled;  // and with audio disabled (the row leaves its result as the caller made it)
};

// $buf is an 8-byte buffer of the game's own; 0 and 1 are the game's sounds (1 in audio group 1), 200000 the
// first play-queue id, 300000 the first stream id, 400000 the first voice id.
const OffRow kOffRows[] = {
    // emitters
    {"audio_emitter_create", {}, "-1", "0"},
    {"audio_emitter_exists", {"0"}, "0", "0"},
    {"audio_emitter_position", {"0", "1", "2", "3"}, "0", "0"},
    {"audio_emitter_velocity", {"0", "1", "2", "3"}, "0", "0"},
    {"audio_emitter_gain", {"0", "0.5"}, "0", "0"},
    {"audio_emitter_pitch", {"0", "2"}, "0", "0"},
    {"audio_emitter_falloff", {"0", "1", "2", "3"}, "0", "0"},
    {"audio_emitter_set_listener_mask", {"0", "3"}, "0", "0"},
    {"audio_emitter_get_x", {"0"}, "0", "0"},
    {"audio_emitter_get_y", {"0"}, "0", "0"},
    {"audio_emitter_get_z", {"0"}, "0", "0"},
    {"audio_emitter_get_vx", {"0"}, "0", "0"},
    {"audio_emitter_get_vy", {"0"}, "0", "0"},
    {"audio_emitter_get_vz", {"0"}, "0", "0"},
    {"audio_emitter_get_gain", {"0"}, "0", "0"},
    {"audio_emitter_get_pitch", {"0"}, "1", "0"},
    {"audio_emitter_get_listener_mask", {"0"}, "1", "0"},
    {"audio_emitter_free", {"0"}, "0", "0"},
    {"audio_play_sound_on", {"0", "0", "0", "1"}, "-1", "0"},
    // the listener, master gain and falloff
    {"audio_listener_position", {"1", "2", "3"}, "0", "0"},
    {"audio_listener_velocity", {"1", "2", "3"}, "0", "0"},
    {"audio_listener_orientation", {"1", "0", "0", "0", "0", "1"}, "0", "0"},
    {"audio_listener_set_position", {"0", "1", "2", "3"}, "0", "0"},
    {"audio_listener_set_velocity", {"0", "1", "2", "3"}, "0", "0"},
    {"audio_listener_set_orientation", {"0", "1", "0", "0", "0", "0", "1"}, "0", "0"},
    {"audio_listener_get_data", {"0"}, "-1", "0"},
    {"audio_get_listener_info", {"0"}, "-1", "0"},
    {"audio_get_listener_count", {}, "1", "0"},
    {"audio_set_listener_mask", {"6"}, "0", "0"},
    {"audio_get_listener_mask", {}, "1", "0"},
    {"audio_master_gain", {"0.5"}, "0", "0"},
    {"audio_set_master_gain", {"0", "0.25"}, "0", "0"},
    {"audio_get_master_gain", {"0"}, "0", "0"},
    {"audio_falloff_set_model", {"2"}, "0", "0"},
    {"audio_system", {}, "0", "0"},
    // voices
    {"audio_play_sound", {"0", "1", "0"}, "-1", "0"},
    {"audio_play_sound_at", {"0", "0", "0", "0", "100", "300", "1", "0", "1"}, "-1", "0"},
    {"audio_is_playing", {"0"}, "0", "0"},
    {"audio_is_paused", {"0"}, "0", "0"},
    {"audio_pause_sound", {"0"}, "0", "0"},
    {"audio_resume_sound", {"0"}, "0", "0"},
    {"audio_stop_sound", {"0"}, "0", "0"},
    {"audio_pause_all", {}, "0", "0"},
    {"audio_resume_all", {}, "0", "0"},
    {"audio_sound_gain", {"0", "0.5", "0"}, "0", "0"},
    {"audio_sound_get_gain", {"0"}, "0", "0"},
    {"audio_sound_pitch", {"0", "2"}, "0", "0"},
    {"audio_sound_get_pitch", {"0"}, "1", "0"},
    {"audio_sound_length", {"0"}, "-1", "0"},
    {"audio_sound_set_track_position", {"0", "0.5"}, "0", "0"},
    {"audio_sound_get_track_position", {"0"}, "0", "0"},
    {"audio_sound_get_listener_mask", {"400000"}, "1", "0"},
    {"audio_sound_set_listener_mask", {"400000", "2"}, "0", "0"},
    {"audio_get_type", {"0"}, "-1", "0"},
    {"audio_channel_num", {"4"}, "0", "0"},
    {"audio_stop_all", {}, "0", "0"},
    // audio groups
    {"audio_group_load", {"1"}, "0", "0"},
    {"audio_group_is_loaded", {"1"}, "0", "0"},
    {"audio_group_load_progress", {"1"}, "0", "0"},
    {"audio_group_set_gain", {"1", "0.5", "0"}, "0", "0"},
    {"audio_group_stop_all", {"1"}, "0", "0"},
    {"audio_group_unload", {"1"}, "0", "0"},
    // buffer sounds, play queues, recording, streams
    {"audio_create_buffer_sound", {"$buf", "1", "44100", "0", "8", "0"}, "-1", "0"},
    {"audio_free_buffer_sound", {"100000"}, "0", "0"},
    {"audio_create_play_queue", {"1", "44100", "0"}, "-1", "0"},
    {"audio_queue_sound", {"200000", "$buf", "0", "8"}, "-1", "0"},
    {"audio_free_play_queue", {"200000"}, "0", "0"},
    {"audio_get_recorder_count", {}, "0", "0"},
    {"audio_get_recorder_info", {"0"}, "-1", "0"},
    {"audio_start_recording", {"0"}, "-1", "0"},
    {"audio_create_stream", {"\"tone.wav\""}, "-1", "0"},
    {"audio_destroy_stream", {"300000"}, "-1", "0"},
    // sync groups
    {"audio_create_sync_group", {"1"}, "-1", "0"},
    {"audio_play_in_sync_group", {"0", "0"}, "-1", "0"},
    {"audio_start_sync_group", {"0"}, "0", "0"},
    {"audio_pause_sync_group", {"0"}, "0", "0"},
    {"audio_resume_sync_group", {"0"}, "0", "0"},
    {"audio_sync_group_is_playing", {"0"}, "0", "0"},
    {"audio_sync_group_get_track_pos", {"0"}, "-1", "0"},
    {"audio_sync_group_debug", {"0"}, "0", "0"},
    {"audio_stop_sync_group", {"0"}, "0", "0"},
    {"audio_destroy_sync_group", {"0"}, "0", "0"},
};

// Log lines only the voice engine writes (its errors, its makers' notes, the library's errors its tick takes).
const char* const kVoiceEngineNotes[] = {"Error", "error", "Invalid", "Attempting", "not loaded", "not available",
                                         "out of range", "create queue", "create stream", "could not",
                                         "channel count", "no sound exists", "OpenAL"};

// The rows run in an instance's create event; its first step, after the first frame's audio tick, asks the
// getters again and shows every answer (one per line) before the game ends.
cltest::GamePlay PlayOffRows(bool voiceEngine, const std::string& switches, const std::string& drivers) {
    cltest::TempDir dir;
    const std::vector<uint8_t> tone = ReadAudioFixture("tone441_mono16.wav");
    EXPECT_FALSE(tone.empty());
    cltest::WriteFile(dir / "tone.wav", std::string(tone.begin(), tone.end()));
    Script create;
    create.Call("buffer_create", {"8", "0", "1"}, "buf");
    std::vector<std::string> answers;
    for (size_t i = 0; i < std::size(kOffRows); ++i) {
        const std::string into = "r" + std::to_string(i);
        create.Call(kOffRows[i].name, kOffRows[i].args, into);
        answers.push_back(into);
    }
    Script step;
    step.Call("audio_is_playing", {"0"}, "afterTick")
        .Call("audio_get_master_gain", {"0"}, "gainAfterTick")
        .Call("audio_emitter_exists", {"0"}, "emitterAfterTick");
    answers.insert(answers.end(), {"afterTick", "gainAfterTick", "emitterAfterTick"});
    for (const std::string& answer : answers) step.Show({answer});
    std::vector<std::string> globals = create.Globals();
    globals.insert(globals.end(), step.Globals().begin(), step.Globals().end());
    gamedata::GameRecipe game;
    game.Header("room_order", "[0]")
        .Header("name", gamedata::Quote("voiceless"))
        .Set("globals", audiotest::GlobalsJson(globals))
        .Options(voiceEngine ? R"({"flags": ["new_audio"]})" : R"({"flags": []})")
        .Set("sounds", R"([{"name": "snd_tone", "audio": 0}, {"name": "snd_grouped", "group": 1, "audio": 0}])")
        .Set("audio_groups", R"(["audiogroup_default", "audiogroup_music"])")
        .Set("audio", R"([{"file": "tone.wav"}])")
        .Object("o", {{"create", 0, gamedata::AsmLines(create.Lines(false))},
                      {"step", 0, gamedata::AsmLines(step.Lines())}})
        .Room("r0", {{0, 0, "o"}});
    return audiotest::PlayAudioGame(dir, game, switches, drivers);
}

TEST(AudioVoiceRowsOff, EachRowAnswersNeutrallyWithTheLegacyLayerOrWithoutSound) {
    struct Case {
        const char* what;
        bool voiceEngine;
        const char* switches;
        const char* drivers;  // the sound library's; one it does not have opens no device
        const char* startLine;
        bool sound;
    };
    const Case cases[] = {
        {"legacy layer", false, "", "null", "Audio device: ", true},
        {"voice engine, -noaudio", true, "-noaudio", "null", "Audio is off (-noaudio)", false},
        {"voice engine, no device", true, "", "no_such_driver", "No sound device could be opened", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const cltest::GamePlay run = PlayOffRows(c.voiceEngine, c.switches, c.drivers);
        EXPECT_NE(run.console.find(c.startLine), std::string::npos) << run.console;
        EXPECT_EQ(run.status, 0) << run.console;
        std::istringstream shown(run.shown);
        std::string line;
        for (const OffRow& row : kOffRows) {
            ASSERT_TRUE(std::getline(shown, line)) << run.shown;
            EXPECT_EQ(line, c.sound ? row.legacy : row.disabled) << row.name;
        }
        // After a frame's tick: nothing plays, no master gain, no emitter.
        for (const char* after : {"afterTick", "gainAfterTick", "emitterAfterTick"}) {
            ASSERT_TRUE(std::getline(shown, line)) << run.shown;
            EXPECT_EQ(line, "0") << after;
        }
        EXPECT_FALSE(std::getline(shown, line)) << run.shown;
        // What the game's code wrote: from its main loop on.
        const size_t loop = run.console.rfind("Entering main loop.");
        ASSERT_NE(loop, std::string::npos) << run.console;
        const std::string played = run.console.substr(loop);
        for (const char* note : kVoiceEngineNotes)
            EXPECT_EQ(played.find(note), std::string::npos) << note << "\n" << played;
    }
}

}  // namespace

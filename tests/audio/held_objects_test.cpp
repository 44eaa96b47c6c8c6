// Audio objects that another part keeps by pointer or id across a step: each case frees the object through
// the built-ins while something still holds it, then uses the holder. The sanitizer build turns any read
// of the freed record (on the main thread or a worker) into a failure; every build checks what the holder
// answers afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "audio/audio_group.h"
#include "audio/ogg_stream.h"
#include "audio/sync_group.h"
#include "data/buffer.h"
#include "data/buffer_registry.h"
#include "data/data_state.h"
#include "group_file.h"
#include "script/value.h"
#include "support/builtin_family.h"
#include "support/capture_console.h"
#include "support/game_folders.h"
#include "support/test_support.h"
#include "voice_fixture.h"

namespace {

constexpr double kHeldS16 = 4;     // buffer_s16
constexpr double kHeldMono = 0;    // audio_mono
constexpr int32_t kStep = 4096;  // rendered frames per step, well under one streaming block

// The sounds of the game: a WAV and an Ogg held in memory in the game file, and an Ogg and a WAV in group 1.
constexpr double kToneWav = 0, kGroupOgg = 1, kGroupWav = 2, kStepsOgg = 3;

// A built-in with real arguments: its real result (-999 for any other kind).
double Call(const char* name, std::vector<double> values) { return cltest::CallReal(name, values); }
double CallText(const char* name, const char* text) {
    std::vector<RValue> args(1);
    RValue_SetString(&args[0], text);
    RValue result = cltest::CallBuiltinByName(name, args);
    const double value = RValue_Kind(&result) == VALUE_REAL ? result.val.real : -999.0;
    RValue_Free(&result);
    RValue_Free(&args[0]);
    return value;
}

// Frames of the mix, one audio tick per step, every worker thread caught up before each step.
cltest::Mix Play(int32_t frames) {
    cltest::Mix mix;
    mix.frames.assign(2 * static_cast<size_t>(frames), 0);
    for (int32_t at = 0; at < frames; at += kStep) {
        Audio_Tick();
        OggAudio_Flush();
        const int32_t n = std::min(kStep, frames - at);
        EXPECT_TRUE(AudioDevice_Render(mix.frames.data() + 2 * static_cast<size_t>(at), n));
    }
    Audio_Tick();
    OggAudio_Flush();
    return mix;
}

// A script buffer holding 0.1 s of a 441 Hz 16-bit mono tone.
double ToneBuffer() {
    const std::vector<uint8_t> wav = ReadAudioFixture("tone441_mono16.wav");
    const int32_t bytes = 2 * cltest::kMixRate / 10;
    const int32_t index = Buffer_Create(bytes, buffer_fixed, 1);
    IBuffer* buffer = Buffer_Get(index);
    EXPECT_NE(buffer, nullptr);
    if (!buffer) return -1;
    memcpy(buffer->GetData(), wav.data() + 44, static_cast<size_t>(bytes));  // past the RIFF header
    buffer->usedSize = bytes;
    return index;
}

// Loads group 1 and waits for the load to complete.
void LoadGroup() {
    ASSERT_EQ(Call("audio_group_load", {1}), 1.0);
    for (int i = 0; i < 5000 && !AudioGroup_IsLoaded(1); ++i) {
        Audio_Tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(AudioGroup_IsLoaded(1));
}

// Ticks until the unloading group 1 has given up its data.
void WaitUntilUnloaded() {
    for (int i = 0; i < 500 && g_Audio.sounds.items[1]->oggData; ++i) Play(kStep);
    EXPECT_EQ(g_Audio.sounds.items[1]->oggData, nullptr) << "the group's data stays";
    EXPECT_EQ(Call("audio_group_is_loaded", {1}), 0.0);
}

struct Case {
    const char* name;
    void (*run)();
};

class HeldObjects : public cltest::VoiceEngineTest, public ::testing::WithParamInterface<Case> {
protected:
    void SetUp() override {
        VoiceEngineTest::SetUp();
        m_game = std::filesystem::canonical(m_tmp.path()).string() + "/game/";
        std::filesystem::create_directories(m_game);
        m_data = std::make_unique<cltest::ScopedEnv>("XDG_DATA_HOME", (m_tmp.path() + "/data").c_str());
        cltest::PointAtGame(m_game, "HeldObjects");
        std::filesystem::copy_file(std::string(CL_FIXTURES_DIR) + "/audio/tone_mono.ogg", m_game + "tone.ogg");
        const std::vector<uint8_t> steps = ReadAudioFixture("steps_stereo.ogg");
        const std::vector<uint8_t> file = cltest::GroupFile({steps, Tone()});
        std::ofstream(m_game + "audiogroup1.dat", std::ios::binary)
            .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
        SetSounds({{"snd_tone", Tone()}, {"snd_group_ogg", {}, 102, 1}, {"snd_group_wav", {}, 0, 1}, {"snd_steps", steps, 102}},
                  2);
        g_Audio.sounds.items[1]->audoIndex = 0;
        g_Audio.sounds.items[2]->audoIndex = 1;
        cltest::RegisterBuiltinFamily(BuiltinFamily::kSound);
    }
    void TearDown() override {
        VoiceEngineTest::TearDown();
        Data_ResetState();
        GamePaths_Reset();
        PermittedPaths_Reset();
        m_data.reset();
    }

private:
    cltest::TempDir m_tmp;
    std::string m_game;
    std::unique_ptr<cltest::ScopedEnv> m_data;
};

const Case kCases[] = {
    {"APlayQueueKeepsItsVoiceAcrossAChannelCountChange",
     [] {
         const double buffer = ToneBuffer();
         const double queue = Call("audio_create_play_queue", {kHeldS16, 44100, kHeldMono});
         ASSERT_GE(Call("audio_queue_sound", {queue, buffer, 0, 0}), AudioIdRange::kVoices);
         const double voice = Call("audio_play_sound", {queue, 10, 0});
         ASSERT_GE(voice, AudioIdRange::kVoices);
         Play(kStep);
         Call("audio_channel_num", {16});  // every voice record goes
         EXPECT_EQ(Call("audio_sound_get_track_position", {queue}), 0.0);
         EXPECT_EQ(Call("audio_is_playing", {voice}), 0.0);
         Play(kStep);
         // The queue takes a new voice and plays on it.
         ASSERT_GE(Call("audio_queue_sound", {queue, buffer, 0, 0}), AudioIdRange::kVoices);
         ASSERT_GE(Call("audio_play_sound", {queue, 10, 0}), AudioIdRange::kVoices);
         EXPECT_FALSE(Play(kStep).Silent());
         EXPECT_GT(Call("audio_sound_get_track_position", {queue}), 0.0);
     }},
    {"APlayQueueFreedWhileItsVoicePlays",
     [] {
         const double buffer = ToneBuffer();
         const double queue = Call("audio_create_play_queue", {kHeldS16, 44100, kHeldMono});
         const double voice = Call("audio_queue_sound", {queue, buffer, 0, 0});
         Call("audio_play_sound", {queue, 10, 0});
         Play(kStep);
         EXPECT_EQ(Call("audio_free_play_queue", {queue}), 1.0);
         EXPECT_TRUE(Play(kStep).Silent());
         EXPECT_EQ(Call("audio_is_playing", {voice}), 0.0);
         EXPECT_EQ(Call("audio_sound_get_track_position", {queue}), 0.0);
         EXPECT_EQ(Call("audio_queue_sound", {queue, buffer, 0, 0}), -1.0);
         // A new queue in the same slot inherits no voice.
         EXPECT_EQ(Call("audio_create_play_queue", {kHeldS16, 44100, kHeldMono}), queue);
         EXPECT_EQ(Call("audio_sound_get_track_position", {queue}), 0.0);
     }},
    {"ABufferSoundFreedWhileAVoicePlaysItAndItsBufferDeleted",
     [] {
         const double buffer = ToneBuffer();
         const double sound = Call("audio_create_buffer_sound", {buffer, kHeldS16, 44100, 0, 0, kHeldMono});
         ASSERT_GE(sound, AudioIdRange::kBufferSounds);
         const double voice = Call("audio_play_sound", {sound, 1, 1});
         Play(kStep);
         Buffer_Delete(static_cast<int32_t>(buffer));
         EXPECT_EQ(Call("audio_free_buffer_sound", {sound}), 1.0);
         EXPECT_TRUE(Play(kStep).Silent());
         EXPECT_EQ(Call("audio_is_playing", {voice}), 0.0);
         EXPECT_EQ(Call("audio_sound_length", {voice}), -1.0);
         Call("audio_sound_get_track_position", {voice});
         Call("audio_sound_gain", {voice, 0.5, 0});
         EXPECT_EQ(Call("audio_free_buffer_sound", {sound}), 0.0);
     }},
    {"ABufferSoundFreedWhileQueuedOnAPlayQueue",
     [] {
         const double buffer = ToneBuffer();
         const double queue = Call("audio_create_play_queue", {kHeldS16, 44100, kHeldMono});
         Call("audio_queue_sound", {queue, buffer, 0, 0});  // the piece is buffer sound 100000
         Call("audio_play_sound", {queue, 10, 0});
         EXPECT_EQ(Call("audio_free_buffer_sound", {AudioIdRange::kBufferSounds}), 1.0);
         Play(cltest::kMixRate / 5);  // past the end of the piece: the queue lets it go
         EXPECT_EQ(Call("audio_sound_get_track_position", {queue}), 0.0);
         ASSERT_GE(Call("audio_queue_sound", {queue, buffer, 0, 0}), AudioIdRange::kVoices);
         Call("audio_play_sound", {queue, 10, 0});
         EXPECT_FALSE(Play(kStep).Silent());
     }},
    {"AStreamDestroyedWhileAVoicePlaysIt",
     [] {
         const double stream = CallText("audio_create_stream", "tone.ogg");
         ASSERT_EQ(stream, AudioIdRange::kStreams);
         const double voice = Call("audio_play_sound", {stream, 1, 1});
         ASSERT_GE(voice, AudioIdRange::kVoices);
         EXPECT_FALSE(Play(2 * kStep).Silent());
         EXPECT_EQ(Call("audio_destroy_stream", {stream}), 1.0);
         Play(kStep);
         EXPECT_TRUE(Play(kStep).Silent());
         EXPECT_EQ(Call("audio_is_playing", {voice}), 0.0);
         EXPECT_EQ(Call("audio_sound_get_track_position", {voice}), 0.0);
         EXPECT_EQ(Call("audio_sound_length", {voice}), -1.0);
         EXPECT_EQ(CallText("audio_create_stream", "tone.ogg"), stream);
     }},
    {"AStreamDestroyedWhileASyncGroupHoldsIt",
     [] {
         const double stream = CallText("audio_create_stream", "tone.ogg");
         const double other = CallText("audio_create_stream", "tone.ogg");
         const double group = Call("audio_create_sync_group", {1});
         ASSERT_EQ(Call("audio_play_in_sync_group", {group, stream}), 0.0);
         ASSERT_EQ(Call("audio_play_in_sync_group", {group, other}), 1.0);
         EXPECT_EQ(Call("audio_destroy_stream", {stream}), 1.0);
         Call("audio_start_sync_group", {group});
         // The stem of the stream that is gone stays silent; the other one plays.
         EXPECT_FALSE(Play(cltest::kMixRate / 2).Silent());
         EXPECT_EQ(Audio_SyncGroupStemBlocks(static_cast<int32_t>(group), 0), 0);
         EXPECT_GT(Audio_SyncGroupStemBlocks(static_cast<int32_t>(group), 1), 0);
         // Destroyed while the group plays it, the other stem falls silent too.
         EXPECT_EQ(Call("audio_destroy_stream", {other}), 1.0);
         Play(cltest::kMixRate);
         EXPECT_EQ(Audio_SyncGroupStemBlocks(static_cast<int32_t>(group), 1), 0);
         // The two blocks queued before (1.5 s each at the stems' 22050 Hz) play out; then silence.
         Play(2 * cltest::kMixRate);
         EXPECT_TRUE(Play(kStep).Silent());
     }},
    {"ASyncGroupDestroyedWhileAScriptAndTheDebugViewHoldItsIndex",
     [] {
         const double group = Call("audio_create_sync_group", {1});
         Call("audio_play_in_sync_group", {group, kStepsOgg});
         Call("audio_start_sync_group", {group});
         Call("audio_sync_group_debug", {group});
         Play(kStep);
         Call("audio_destroy_sync_group", {group});
         Audio_DrawSyncGroupDebug();
         for (const char* name : {"audio_start_sync_group", "audio_pause_sync_group", "audio_resume_sync_group",
                                  "audio_stop_sync_group"})
             Call(name, {group});
         EXPECT_EQ(Call("audio_play_in_sync_group", {group, kStepsOgg}), -1.0);
         EXPECT_EQ(Call("audio_sync_group_get_track_pos", {group}), -1.0);
         EXPECT_EQ(Call("audio_sync_group_is_playing", {group}), 0.0);
         EXPECT_TRUE(Play(kStep).Silent());
         Call("audio_sync_group_debug", {-1});
     }},
    {"AnAudioGroupUnloadedWhileASyncGroupDecodesItsStem",
     [] {
         LoadGroup();
         const double group = Call("audio_create_sync_group", {1});
         ASSERT_EQ(Call("audio_play_in_sync_group", {group, kGroupOgg}), 0.0);
         ASSERT_EQ(Call("audio_play_in_sync_group", {group, kStepsOgg}), 1.0);
         Call("audio_start_sync_group", {group});
         EXPECT_FALSE(Play(cltest::kMixRate / 2).Silent());
         EXPECT_EQ(Call("audio_group_unload", {1}), 1.0);
         WaitUntilUnloaded();
         // The group goes on mixing its other stem.
         const int32_t blocks = Audio_SyncGroupStemBlocks(static_cast<int32_t>(group), 1);
         EXPECT_FALSE(Play(cltest::kMixRate).Silent());
         EXPECT_GT(Audio_SyncGroupStemBlocks(static_cast<int32_t>(group), 1), blocks);
         // Started again, it never opens the stem whose data went; loaded again, the sound plays again.
         Call("audio_start_sync_group", {group});
         Play(cltest::kMixRate / 2);
         EXPECT_EQ(Audio_SyncGroupStemBlocks(static_cast<int32_t>(group), 0), 0);
         LoadGroup();
         EXPECT_GE(Call("audio_play_sound", {kGroupOgg, 1, 0}), AudioIdRange::kVoices);
     }},
    {"AnAudioGroupUnloadedWhileItsVoicesPlay",
     [] {
         LoadGroup();
         const double wav = Call("audio_play_sound", {kGroupWav, 1, 1});
         const double ogg = Call("audio_play_sound", {kGroupOgg, 1, 1});
         ASSERT_GE(wav, AudioIdRange::kVoices);
         ASSERT_GE(ogg, AudioIdRange::kVoices);
         EXPECT_FALSE(Play(2 * kStep).Silent());
         EXPECT_EQ(Call("audio_group_unload", {1}), 1.0);
         WaitUntilUnloaded();
         EXPECT_TRUE(Play(kStep).Silent());
         for (const double voice : {wav, ogg}) {
             EXPECT_EQ(Call("audio_is_playing", {voice}), 0.0);
             EXPECT_EQ(Call("audio_sound_length", {voice}), -1.0);
             Call("audio_sound_get_track_position", {voice});
         }
     }},
    {"AnEmitterKeepsItsVoicesAcrossAChannelCountChange",
     [] {
         const double emitter = Call("audio_emitter_create", {});
         const double voice = Call("audio_play_sound_on", {emitter, kToneWav, 1, 1});
         ASSERT_GE(voice, AudioIdRange::kVoices);
         Play(kStep);
         Call("audio_channel_num", {16});
         Call("audio_emitter_falloff", {emitter, 10, 1000, 1});
         Call("audio_emitter_gain", {emitter, 0.5});
         Play(kStep);
         EXPECT_EQ(Call("audio_is_playing", {voice}), 0.0);
         ASSERT_GE(Call("audio_play_sound_on", {emitter, kToneWav, 1, 1}), AudioIdRange::kVoices);
         EXPECT_FALSE(Play(kStep).Silent());
     }},
    {"AnEmitterFreedWhileAVoicePlaysOnIt",
     [] {
         const double emitter = Call("audio_emitter_create", {});
         const double voice = Call("audio_play_sound_on", {emitter, kToneWav, 1, 1});
         Play(kStep);
         Call("audio_emitter_free", {emitter});
         Play(kStep);
         EXPECT_EQ(Call("audio_is_playing", {voice}), 0.0);
         EXPECT_EQ(Call("audio_emitter_exists", {emitter}), 0.0);
         // The record is taken again by the next emitter; the old voice is not on it.
         EXPECT_EQ(Call("audio_emitter_create", {}), emitter);
         Call("audio_emitter_position", {emitter, 5, 5, 0});
         Call("audio_emitter_gain", {emitter, 0.5});
         EXPECT_TRUE(Play(kStep).Silent());
         ASSERT_GE(Call("audio_play_sound_on", {emitter, kToneWav, 1, 1}), AudioIdRange::kVoices);
         EXPECT_FALSE(Play(kStep).Silent());
     }},
};

TEST_P(HeldObjects, TheHolderOutlivesTheObjectSafely) {
    cltest::DebugConsoleCapture log;  // the engine's log lines are not what is checked here
    GetParam().run();
}

INSTANTIATE_TEST_SUITE_P(Audio, HeldObjects, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace

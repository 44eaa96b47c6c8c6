// Voices on the loopback device: what the mix carries for gain, pitch, pan, fades, loops, stops, pauses
// and track positions, the priority stealing of a full voice list, and the channel count.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/voice.h"
#include "port/audio_al.h"
#include "support/capture_console.h"
#include "voice_fixture.h"

namespace {

using cltest::kMixRate;
using cltest::Mix;

constexpr double kToneFrequency = 441.0;

class Voices : public cltest::VoiceEngineTest {
protected:
    void SetUp() override {
        VoiceEngineTest::SetUp();
        SetSounds({{"snd_tone", Tone()}, {"snd_quiet", Tone(), 0, 0, 0.25f}, {"snd_broken", {'R', 'I', 'F', 'F'}}});
    }
    // The level of the tone played plainly at gain 1.
    double FullLevel() {
        const int32_t id = Audio_Play(kAudioWithListener, 0, 1.0f, 0);
        const double level = Render(4410).Level();
        AudioVoice* voice = Audio_FindVoice(id);
        Audio_StopVoice(voice, true);
        return level;
    }
};

TEST_F(Voices, GainAndPitchShapeTheTone) {
    const double full = FullLevel();
    ASSERT_GT(full, 1000.0);
    struct Case {
        const char* what;
        int32_t sound;
        float gain, pitch;
        double level, frequency;  // relative to the full tone
    };
    const Case cases[] = {
        {"as stored", 0, 1.0f, 1.0f, 1.0, 1.0},       {"half gain", 0, 0.5f, 1.0f, 0.5, 1.0},
        {"sound gain 0.25", 1, 1.0f, 1.0f, 0.25, 1.0}, {"octave up", 0, 1.0f, 2.0f, 1.0, 2.0},
        {"octave down", 0, 1.0f, 0.5f, 1.0, 0.5},     {"silent", 0, 0.0f, 1.0f, 0.0, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int32_t id = Audio_Play(kAudioWithListener, c.sound, 1.0f, 1);
        ASSERT_GE(id, AudioIdRange::kVoices);
        Audio_SetGain(id, c.gain, 0);
        Audio_SetPitch(id, c.pitch);
        Settle();
        const Mix mix = Render(8820);
        EXPECT_NEAR(mix.Level() / full, c.level, 0.03);
        if (c.level > 0) {
            EXPECT_NEAR(mix.Frequency(), kToneFrequency * c.frequency, kToneFrequency * c.frequency * 0.03);
        }
        // A plain voice sits on the listener: both sides alike.
        EXPECT_NEAR(mix.Rms(0), mix.Rms(1), full * 0.02);
        Audio_StopAll(true);
    }
}

TEST_F(Voices, APositionOffToOneSidePansTheMix) {
    // The listener faces +z with +y up, so +x lies on its left.
    struct Case {
        float x;
        int louder;  // 0 left, 1 right
    };
    for (const Case c : {Case{50.0f, 0}, Case{-50.0f, 1}}) {
        SCOPED_TRACE(c.x);
        Audio_Play(AudioPlacement_At(c.x, 0.0f, 0.0f, 100.0f, 100000.0f, 1.0f), 0, 1.0f, 1);
        const Mix mix = Render(8820);
        EXPECT_GT(mix.Rms(c.louder), 2.0 * mix.Rms(1 - c.louder));
        Audio_StopAll(true);
    }
}

TEST_F(Voices, SoundGainFadesOverTicksAndKeepsPlayingSilently) {
    const double full = FullLevel();
    const int32_t id = Audio_Play(kAudioWithListener, 0, 1.0f, 1);
    // 1000 ms at the 30 frames a second used without a room: 30 ticks.
    Audio_SetGain(id, 0.0f, 1000);
    Tick(15);
    Settle();
    EXPECT_NEAR(Render(4410).Level() / full, 0.5, 0.04);
    EXPECT_NEAR(Audio_GetGain(id), 0.5f, 1e-4f);
    Tick(15);
    Settle();
    EXPECT_TRUE(Render(4410).Silent());
    EXPECT_TRUE(Audio_IsPlaying(id));
    // Fades never leave 0 .. 1; a set value is not clamped.
    Audio_SetGain(id, 3.0f, 100);
    Tick(10);
    EXPECT_FLOAT_EQ(Audio_GetGain(id), 1.0f);
    Audio_SetGain(id, 2.0f, 0);
    EXPECT_FLOAT_EQ(Audio_GetGain(id), 2.0f);

    // A sound id fades the sound's own gain, which every voice of it multiplies in.
    Audio_SetGain(id, 1.0f, 0);
    Audio_SetGain(0, 0.5f, 0);
    Settle();
    EXPECT_NEAR(Render(4410).Level() / full, 0.5, 0.03);
    EXPECT_FLOAT_EQ(Audio_GetGain(0), 0.5f);
}

TEST_F(Voices, ALoopingVoicePlaysPastItsEndAndAPlainOneEnds) {
    for (const int32_t loop : {1, 0}) {
        SCOPED_TRACE(loop);
        const int32_t id = Audio_Play(kAudioWithListener, 0, 1.0f, loop);
        Render(kMixRate / 2 + 2205);  // the tone lasts half a second
        const Mix after = Render(4410);
        EXPECT_EQ(after.Silent(), loop == 0);
        EXPECT_EQ(Audio_IsPlaying(id), loop == 1);
        if (loop) {
            EXPECT_NEAR(after.Frequency(), kToneFrequency, 15.0);
        }
        Audio_StopAll(true);
    }
    // A voice whose sound ended by itself is taken again.
    Audio_Play(kAudioWithListener, 0, 1.0f, 0);
    Render(kMixRate / 2 + 2205);
    Audio_Play(kAudioWithListener, 0, 1.0f, 0);
    EXPECT_EQ(g_Audio.voices.count, 1);
}

TEST_F(Voices, StopPauseAndResumeByInstanceAndBySound) {
    const int32_t a = Audio_Play(kAudioWithListener, 0, 1.0f, 1);
    const int32_t b = Audio_Play(kAudioWithListener, 0, 1.0f, 1);
    const int32_t c = Audio_Play(kAudioWithListener, 1, 1.0f, 1);
    ASSERT_EQ(b, a + 1);
    ASSERT_EQ(c, a + 2);

    // Pausing a sound id pauses each of its voices; the other sound plays on.
    Audio_PauseSound(0);
    EXPECT_TRUE(Audio_IsPaused(a));
    EXPECT_TRUE(Audio_IsPaused(0));
    EXPECT_FALSE(Audio_IsPaused(c));
    EXPECT_TRUE(Audio_IsPlaying(a));  // a paused voice still counts as playing
    Audio_PauseSound(c);
    Render(256);
    EXPECT_TRUE(Render(2205).Silent());
    Audio_ResumeAll();
    EXPECT_FALSE(Audio_IsPaused(a));
    EXPECT_FALSE(Render(2205).Silent());

    // A fade-out stop of an instance: silent at once, free after the next tick.
    Audio_StopSound(a);
    AudioVoice* voice = Audio_FindVoice(a);
    EXPECT_EQ(voice->stopCountdown, 1);
    EXPECT_FALSE(Audio_IsPlaying(a));
    EXPECT_TRUE(Audio_IsPlaying(b));
    Tick(1);
    EXPECT_EQ(voice->active, 0);

    // A sound id stops every voice of it; stop-all at once frees the rest.
    Audio_StopSound(0);
    Tick(1);
    EXPECT_FALSE(Audio_IsPlaying(0));
    EXPECT_TRUE(Audio_IsPlaying(c));
    Audio_StopAll(true);
    EXPECT_FALSE(Audio_IsPlaying(c));
    Render(256);
    EXPECT_TRUE(Render(2205).Silent());
}

TEST_F(Voices, TrackPositionAndLength) {
    EXPECT_NEAR(Audio_GetSoundLength(0), 0.5f, 1e-4f);
    EXPECT_FLOAT_EQ(Audio_GetSoundLength(2), -1.0f);  // a WAV the reader refused has no buffer
    EXPECT_FLOAT_EQ(Audio_GetSoundLength(99), -1.0f);

    // A sound's start offset applies to its next plays, and only within its length.
    Audio_SetTrackPos(0, 0.6f);
    EXPECT_FLOAT_EQ(Audio_GetTrackPos(0), 0.0f);
    Audio_SetTrackPos(0, 0.25f);
    EXPECT_FLOAT_EQ(Audio_GetTrackPos(0), 0.25f);
    const int32_t id = Audio_Play(kAudioWithListener, 0, 1.0f, 0);
    EXPECT_NEAR(Audio_GetSoundLength(id), 0.5f, 1e-4f);
    EXPECT_NEAR(Audio_GetTrackPos(id), 0.25f, 0.01f);
    Render(4410);
    EXPECT_NEAR(Audio_GetTrackPos(id), 0.35f, 0.01f);
    Audio_SetTrackPos(id, 0.1f);
    EXPECT_NEAR(Audio_GetTrackPos(id), 0.1f, 0.01f);
    // From 0.1 s the rest lasts 0.4 s.
    Render(kMixRate * 4 / 10 + 441);
    EXPECT_FALSE(Audio_IsPlaying(id));
}

TEST_F(Voices, PitchIsClampedAndSoundsWithoutDataStartNothing) {
    const int32_t id = Audio_Play(kAudioWithListener, 0, 1.0f, 1);
    struct Case {
        float set, stored;
    };
    for (const Case c : {Case{1000.0f, 256.0f}, Case{0.0f, 0.0039f}, Case{-3.0f, 0.0039f}, Case{1.5f, 1.5f}}) {
        Audio_SetPitch(id, c.set);
        EXPECT_FLOAT_EQ(Audio_GetPitch(id), c.stored) << c.set;
        Audio_SetPitch(0, c.set);
        EXPECT_FLOAT_EQ(Audio_GetPitch(0), c.stored) << c.set;
    }
    Audio_StopAll(true);

    cltest::DebugConsoleCapture log;
    // The refused WAV gets an instance id but no voice plays.
    const int32_t broken = Audio_Play(kAudioWithListener, 2, 1.0f, 0);
    EXPECT_GE(broken, AudioIdRange::kVoices);
    EXPECT_FALSE(Audio_IsPlaying(broken));
    EXPECT_FALSE(Audio_Exists(broken));
    // A missing sound answers 0 with its message; instance ids are never reused.
    EXPECT_EQ(Audio_Play(kAudioWithListener, 7, 1.0f, 0), 0);
    EXPECT_NE(log.text.find("Error: no sound exists for soundid 7\n"), std::string::npos) << log.text;
    EXPECT_EQ(Audio_Play(kAudioWithListener, 0, 1.0f, 0), broken + 1);
}

// Every voice busy: which one a new request takes.
TEST_F(Voices, AFullVoiceListGivesUpTheFirstLowestPriorityBelowTheRequest) {
    struct Case {
        const char* what;
        std::vector<std::pair<int32_t, float>> priorities;  // voice index, priority; the rest play at 5
        float request;
        int32_t stolen;  // voice index, -1: none
        std::vector<int32_t> streamed = {};  // voices marked as playing a stream
    };
    const Case cases[] = {
        {"equal priority gets none", {}, 5.0f, -1},
        {"higher takes the first", {}, 6.0f, 0},
        {"the lowest wins", {{3, 4.0f}, {90, 2.0f}, {100, 3.0f}}, 6.0f, 90},
        {"first of equal lowest", {{10, 1.0f}, {20, 1.0f}}, 3.0f, 10},
        {"only strictly below", {{127, 2.0f}}, 2.0f, -1},
        // A streamed voice only makes room for another Ogg sound.
        {"a stream stays for a WAV", {{0, 1.0f}, {7, 2.0f}}, 6.0f, 7, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<int32_t> ids;
        for (int32_t i = 0; i < 128; ++i) {
            float priority = 5.0f;
            for (const auto& [index, value] : c.priorities)
                if (index == i) priority = value;
            ids.push_back(Audio_Play(kAudioWithListener, 0, priority, 1));
        }
        ASSERT_EQ(g_Audio.voices.count, 128);
        for (const int32_t index : c.streamed) g_Audio.voices.items[index]->streamed = 1;
        const int32_t id = Audio_Play(kAudioWithListener, 0, c.request, 1);
        if (c.stolen < 0) {
            EXPECT_EQ(id, -1);
        } else {
            ASSERT_GE(id, AudioIdRange::kVoices);
            EXPECT_EQ(g_Audio.voices.items[c.stolen]->instanceId, id);
            EXPECT_FALSE(Audio_IsPlaying(ids[static_cast<size_t>(c.stolen)]));
            EXPECT_TRUE(Audio_IsPlaying(id));
        }
        for (const int32_t index : c.streamed) g_Audio.voices.items[index]->streamed = 0;
        Audio_StopAll(true);
    }
    // A fade-out stop makes a voice the first to go.
    for (int32_t i = 0; i < 128; ++i) Audio_Play(kAudioWithListener, 0, 5.0f, 1);
    Audio_StopSound(g_Audio.voices.items[40]->instanceId);
    const int32_t id = Audio_Play(kAudioWithListener, 0, 0.0f, 1);
    EXPECT_EQ(g_Audio.voices.items[40]->instanceId, id);
}

TEST_F(Voices, ChannelCountRemakesTheSources) {
    Audio_Play(kAudioWithListener, 0, 1.0f, 1);
    cltest::DebugConsoleCapture log;
    Audio_SetChannelCount(1);  // at least two
    EXPECT_EQ(g_Audio.sourceCount, 2);
    EXPECT_EQ(g_Audio.voiceLimit, 2);
    EXPECT_EQ(g_Audio.voices.count, 0);
    EXPECT_NE(log.text.find("Audio setting channel count to 2\n"), std::string::npos);
    EXPECT_TRUE(Render(2205).Silent());
    // Two voices, then stealing.
    EXPECT_GE(Audio_Play(kAudioWithListener, 0, 1.0f, 1), AudioIdRange::kVoices);
    EXPECT_GE(Audio_Play(kAudioWithListener, 0, 1.0f, 1), AudioIdRange::kVoices);
    EXPECT_EQ(Audio_Play(kAudioWithListener, 0, 1.0f, 1), -1);
    EXPECT_FALSE(Render(2205).Silent());
    const size_t lines = log.text.size();
    Audio_SetChannelCount(2);  // the same count changes nothing
    EXPECT_EQ(log.text.size(), lines);
    EXPECT_EQ(g_Audio.voices.count, 2);
}

TEST_F(Voices, NamesExistenceAndTypes) {
    SetSounds({{"a", Tone()}, {"", {}}, {"b", Tone(), 100}, {"a", Tone()}});
    EXPECT_EQ(Audio_Find("a"), 3);  // the last of a shared name
    EXPECT_EQ(Audio_Find("b"), 2);
    EXPECT_EQ(Audio_Find("A"), -1);
    struct Case {
        int32_t id;
        const char* name;
        bool exists;
        int32_t type;
    };
    const Case cases[] = {{0, "a", true, 0},          {1, "<undefined>", false, -1}, {2, "b", true, 1},
                          {4, "<undefined>", false, -1}, {-1, "<undefined>", false, -1},
                          {AudioIdRange::kBufferSounds, "<undefined>", false, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_STREQ(Audio_GetName(c.id), c.name);
        EXPECT_EQ(Audio_Exists(c.id), c.exists);
        EXPECT_EQ(Audio_GetSoundType(c.id), c.type);
    }
    // A voice id names its sound and exists while it plays.
    const int32_t id = Audio_Play(kAudioWithListener, 3, 1.0f, 0);
    EXPECT_STREQ(Audio_GetName(id), "a");
    EXPECT_TRUE(Audio_Exists(id));
    Audio_StopAll(true);
    EXPECT_FALSE(Audio_Exists(id));
}

TEST_F(Voices, OpenAlErrorsAreLoggedWithTheirLabel) {
    cltest::DebugConsoleCapture log;
    AlSource_SetFloat(0xFFFFFFu, AlSourceParam::kGain, 1.0f);  // no such source
    Audio_CheckError("probe");
    AlSource_SetFloat(0xFFFFFFu, AlSourceParam::kGain, 1.0f);
    Audio_CheckError(nullptr);
    Audio_CheckError("nothing pending");
    EXPECT_EQ(log.text, "OpenAL error: 40961 (probe)\nOpenAL error: 40961\n");
}

}  // namespace

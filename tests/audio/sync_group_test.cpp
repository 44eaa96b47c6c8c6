// Sync groups on the loopback device: stems of different lengths looping against one shared position,
// silent stems joining later, a source run dry before its refill, the mix's limits, the position reported
// against what is heard, and the built-ins with their gates.
#include <gtest/gtest.h>

#include "audio/ogg_channel.h"
#include "audio/sync_group.h"
#include "platform/platform_state.h"
#include "ogg_test_support.h"
#include "port/audio_al.h"
#include "script/value.h"
#include "support/builtin_family.h"
#include "support/capture_console.h"

namespace {

using namespace oggtest;

class SyncGroup : public LoopbackTest {
protected:
    void SetUp() override {
        LoopbackTest::SetUp();
        m_steps = ReadAudioFixture("steps_stereo.ogg");
        m_silence = ReadAudioFixture("silence_stereo_10s.ogg");
        m_stepsPcm = DecodeWhole(m_steps);
        ASSERT_EQ(m_stepsPcm.size(), 2u * 4 * kRate);
    }

    void TearDown() override {
        LoopbackTest::TearDown();
        g_Platform.overlaySwitches = 0;
    }

    // Gain changes reach the group's thread with the audio tick.
    static void Tick() { OggAudio_Update(); }

    std::vector<uint8_t> m_steps, m_silence;
    std::vector<int16_t> m_stepsPcm;
};

TEST_F(SyncGroup, StemsOfDifferentLengthsLoopAgainstOneSharedPosition) {
    int32_t longId = 0, shortId = 0;
    AddMemorySound(m_silence, "long", &longId);   // 10 s
    AddMemorySound(m_steps, "short", &shortId);   // 4 s
    const int32_t group = Audio_CreateSyncGroup(true);
    ASSERT_EQ(group, 0);
    EXPECT_EQ(Audio_PlayInSyncGroup(group, longId), 0);
    EXPECT_EQ(Audio_PlayInSyncGroup(group, shortId), 1);
    EXPECT_FALSE(Audio_SyncGroupIsPlaying(group));
    Audio_StartSyncGroup(group);
    EXPECT_TRUE(Audio_SyncGroupIsPlaying(group));

    std::vector<int16_t> heard = Render(5 * kRate);
    // The position reported is the one being heard, not the end of what was queued ahead.
    EXPECT_NEAR(Audio_SyncGroupGetTrackPos(group), 5.0, 0.001);
    EXPECT_LE(MaxDifference(heard, 0, m_stepsPcm, 0, 4 * kRate), kTolerance);
    EXPECT_LE(MaxDifference(heard, 4 * kRate, m_stepsPcm, 0, kRate), kTolerance);
    // At group position 5 s the short stem plays from 1 s; at 9.5 s from 1.5 s.
    heard = Render(static_cast<int32_t>(4.5 * kRate));
    EXPECT_LE(MaxDifference(heard, 0, m_stepsPcm, kRate, 3 * kRate), kTolerance);
    EXPECT_LE(MaxDifference(heard, 3 * kRate, m_stepsPcm, 0, static_cast<size_t>(1.5 * kRate)), kTolerance);
    EXPECT_NEAR(Audio_SyncGroupGetTrackPos(group), 9.5, 0.001);

    // Pausing holds the position and the sound; resuming goes on from there.
    Audio_PauseSyncGroup(group);
    OggAudio_Flush();
    EXPECT_LE(Peak(Render(kRenderStep), 0, kRenderStep), kTolerance);
    EXPECT_NEAR(Audio_SyncGroupGetTrackPos(group), 9.5, 0.001);
    Audio_ResumeSyncGroup(group);
    OggAudio_Flush();
    heard = Render(kRate);
    EXPECT_LE(MaxDifference(heard, 0, m_stepsPcm, static_cast<size_t>(1.5 * kRate), kRate), kTolerance);

    // Stopping silences the group; a new start begins again at position 0.
    Audio_StopSyncGroup(group);
    EXPECT_FALSE(Audio_SyncGroupIsPlaying(group));
    OggAudio_Flush();
    EXPECT_LE(Peak(Render(kRenderStep), 0, kRenderStep), kTolerance);
    Audio_StartSyncGroup(group);
    heard = Render(kRate);
    EXPECT_LE(MaxDifference(heard, 0, m_stepsPcm, 0, kRate), kTolerance);
    EXPECT_NEAR(Audio_SyncGroupGetTrackPos(group), 1.0, 0.001);
}

TEST_F(SyncGroup, ASilentStemIsNotDecodedAndJoinsAtTheSharedPositionWhenItsGainRises) {
    int32_t longId = 0, shortId = 0;
    AddMemorySound(m_silence, "long", &longId);
    AudioSound* steps = AddMemorySound(m_steps, "short", &shortId);
    steps->gain = 0.0f;
    const int32_t group = Audio_CreateSyncGroup(true);
    Audio_PlayInSyncGroup(group, longId);
    Audio_PlayInSyncGroup(group, shortId);
    Audio_StartSyncGroup(group);
    std::vector<int16_t> heard = Render(kRate);
    EXPECT_LE(Peak(heard, 0, kRate), kTolerance);
    EXPECT_GT(Audio_SyncGroupStemBlocks(group, 0), 0);
    EXPECT_EQ(Audio_SyncGroupStemBlocks(group, 1), 0);

    steps->gain = 1.0f;
    Tick();
    heard = Render(2 * kRate);  // to 3 s; the block mixed after the tick ramps the stem in
    EXPECT_GT(Audio_SyncGroupStemBlocks(group, 1), 0);
    // From 2 s on it is the short stem at the group's position, not at its own start.
    EXPECT_LE(MaxDifference(heard, kRate, m_stepsPcm, 2 * kRate, kRate), kTolerance);
    EXPECT_NEAR(Frequency(heard, kRate + kRate / 4, kRate / 2), 900.0, 10.0);

    // Half the gain is heard within two blocks of the tick: by 4.2 s, where the stem has looped to 0.2 s.
    steps->gain = 0.5f;
    Tick();
    heard = Render(2 * kRate);  // 3 s .. 5 s
    std::vector<int16_t> half(m_stepsPcm.size());
    for (size_t i = 0; i < half.size(); ++i) half[i] = static_cast<int16_t>(std::trunc(0.5f * m_stepsPcm[i]));
    EXPECT_LE(MaxDifference(heard, static_cast<size_t>(1.2 * kRate), half, static_cast<size_t>(0.2 * kRate),
                            static_cast<size_t>(0.8 * kRate)),
              kTolerance);
}

TEST_F(SyncGroup, AGroupThatDoesNotLoopEndsWithItsLongestStem) {
    int32_t shortId = 0;
    AddMemorySound(m_steps, "short", &shortId);
    const int32_t group = Audio_CreateSyncGroup(false);
    Audio_PlayInSyncGroup(group, shortId);
    Audio_StartSyncGroup(group);
    const std::vector<int16_t> heard = Render(5 * kRate);
    EXPECT_LE(MaxDifference(heard, 0, m_stepsPcm, 0, 4 * kRate), kTolerance);
    EXPECT_LE(Peak(heard, 4 * kRate, kRate), kTolerance);
    EXPECT_FALSE(Audio_SyncGroupIsPlaying(group));
}

// A mixer that gets ahead of the group's thread (held here while a burst is rendered) plays the two queued
// blocks to their end and stops the source. The one-second stem has data left then: once the thread catches
// up the group plays on from where the source stopped and reads playing while the rest is heard. A group
// that does not loop ends after it; one that loops goes round to the stem's start.
TEST_F(SyncGroup, AGroupRunDryBeforeItsRefillPlaysOnFromWhereItStopped) {
    const std::vector<uint8_t> loud = ReadAudioFixture("loud_stereo.ogg");
    const std::vector<int16_t> pcm = DecodeWhole(loud);
    ASSERT_EQ(pcm.size(), 2u * kRate);
    int32_t id = 0;
    AddMemorySound(loud, "loud", &id);
    constexpr int32_t kRest = kRate - kQueuedFrames;
    for (const bool looping : {false, true}) {
        SCOPED_TRACE(looping ? "looping" : "once");
        const int32_t group = Audio_CreateSyncGroup(looping);
        ASSERT_GE(group, 0);
        ASSERT_EQ(Audio_PlayInSyncGroup(group, id), 0);
        Audio_StartSyncGroup(group);
        std::vector<int16_t> heard = Render(kRenderStep);

        RenderDryBurst(heard, pcm);
        EXPECT_TRUE(Audio_SyncGroupIsPlaying(group));

        // The rest of the stem, from where the source stopped, and the position heard with it.
        heard = Render(kRest);
        EXPECT_LE(MaxDifference(heard, 0, pcm, kQueuedFrames, kRest), kTolerance);
        EXPECT_TRUE(Audio_SyncGroupIsPlaying(group));
        EXPECT_NEAR(Audio_SyncGroupGetTrackPos(group), 1.0, 0.001);
        heard = Render(kQueuedFrames);
        if (looping) {
            EXPECT_LE(MaxDifference(heard, 0, pcm, 0, kQueuedFrames), kTolerance);
            EXPECT_TRUE(Audio_SyncGroupIsPlaying(group));
        } else {
            EXPECT_LE(Peak(heard, 0, kQueuedFrames), kTolerance);
            EXPECT_FALSE(Audio_SyncGroupIsPlaying(group));
        }
        Audio_DestroySyncGroup(group);
    }
}

TEST_F(SyncGroup, MixingHoldsEverySumWithinTheSixteenBitRange) {
    struct Case {
        const char* name;
        int32_t outChannels, inChannels;
        std::vector<int16_t> out, in;
        float from, to;
        std::vector<int16_t> expect;
    };
    const Case cases[] = {
        {"sums", 2, 2, {100, -100, 0, 5}, {200, -300, 7, -5}, 1.0f, 1.0f, {300, -400, 7, 0}},
        {"held at the top", 1, 1, {30000, 32767}, {30000, 1}, 1.0f, 1.0f, {32767, 32767}},
        {"held at -32767, not -32768", 1, 1, {-30000, -32767}, {-30000, -32768}, 1.0f, 1.0f, {-32767, -32767}},
        {"gain ramps across the block, truncated", 1, 1, {0, 0, 0, 0}, {1000, 1000, 1000, 1000}, 0.0f, 1.0f,
         {0, 250, 500, 750}},
        {"mono stem feeds both sides", 2, 1, {0, 0, 0, 0}, {100, -200}, 1.0f, 1.0f, {100, 100, -200, -200}},
        {"stereo stem into mono is the mean", 1, 2, {0, 0}, {100, 300, -5, -6}, 1.0f, 1.0f, {200, -5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int16_t> out = c.out;
        const int32_t frames = static_cast<int32_t>(out.size()) / c.outChannels;
        SyncGroup_MixInto(out.data(), c.outChannels, c.in.data(), c.inChannels, frames, c.from, c.to);
        EXPECT_EQ(out, c.expect);
    }

    // Two near-full-scale stems heard together: held at the limits, never wrapped to the other sign.
    const std::vector<uint8_t> loud = ReadAudioFixture("loud_stereo.ogg");
    const std::vector<int16_t> one = DecodeWhole(loud);
    int32_t id = 0;
    AddMemorySound(loud, "loud", &id);
    const int32_t group = Audio_CreateSyncGroup(true);
    Audio_PlayInSyncGroup(group, id);
    Audio_PlayInSyncGroup(group, id);
    Audio_StartSyncGroup(group);
    const std::vector<int16_t> heard = Render(kRate / 2);
    int wrapped = 0, held = 0;
    for (size_t i = 0; i < heard.size(); ++i) {
        if (std::abs(one[i]) > 8000 && (heard[i] < 0) != (one[i] < 0)) ++wrapped;
        if (std::abs(one[i]) > 20000 && std::abs(heard[i]) >= 32767 - 2 * kTolerance) ++held;
    }
    EXPECT_EQ(wrapped, 0);
    EXPECT_GT(held, 1000);
}

TEST_F(SyncGroup, AStereoStemInAMonoGroupIsHeardThroughEveryBlock) {
    // The first stem (mono, silenced) makes the group's blocks mono, 32768 frames each (1.49 s at its 22050
    // Hz); the stereo stem, a steady two-second tone, must fill each of them whole, loop after loop.
    const std::vector<uint8_t> mono = ReadAudioFixture("tone_mono.ogg");
    const std::vector<uint8_t> stereo = ReadAudioFixture("tone_stereo.ogg");
    int32_t monoId = 0, stereoId = 0;
    AddMemorySound(mono, "mono", &monoId)->gain = 0.0f;
    AddMemorySound(stereo, "stereo", &stereoId);
    const int32_t group = Audio_CreateSyncGroup(true);
    Audio_PlayInSyncGroup(group, monoId);
    Audio_PlayInSyncGroup(group, stereoId);
    Audio_StartSyncGroup(group);
    const std::vector<int16_t> heard = Render(4 * kRate);
    for (int32_t tenth = 0; tenth < 40; ++tenth) {
        SCOPED_TRACE(tenth);
        EXPECT_GT(Peak(heard, static_cast<size_t>(tenth) * kRate / 10, kRate / 10), 4000);
    }
}

TEST_F(SyncGroup, AddingStopsAtTheGroupsCapacity) {
    int32_t id = 0;
    AddMemorySound(m_steps, "steps", &id);
    const int32_t group = Audio_CreateSyncGroup(true);
    // 128 sources in 4 threads: 32 channels per group.
    for (int32_t i = 0; i < 32; ++i) ASSERT_EQ(Audio_PlayInSyncGroup(group, id), i);
    cltest::DebugConsoleCapture log;
    EXPECT_EQ(Audio_PlayInSyncGroup(group, id), -1);
    EXPECT_EQ(log.text, "Too many sounds added to sync group, not adding this one.\n");
}

TEST_F(SyncGroup, RefusedSoundsAndEmptyGroups) {
    int32_t oggId = 0, wavId = 0, unloadedId = 0;
    AddMemorySound(m_steps, "steps", &oggId);
    wavId = AddSound(new AudioSound, "wave");
    AudioSound* unloaded = AddMemorySound(m_steps, "elsewhere", &unloadedId);
    unloaded->group = 3;
    const int32_t group = Audio_CreateSyncGroup(true);
    struct Case {
        int32_t sound;
        const char* line;
    };
    const Case cases[] = {
        {77, "Error: no sound exists for soundid 77\n"},
        {wavId, "Error: cannot play uncompressed sounds in a sync group\n"},
        {unloadedId, "elsewhere: Audio Group 3 is not loaded\n"},
    };
    for (const Case& c : cases) {
        cltest::DebugConsoleCapture log;
        EXPECT_EQ(Audio_PlayInSyncGroup(group, c.sound), -1);
        EXPECT_EQ(log.text, c.line);
    }
    EXPECT_EQ(Audio_PlayInSyncGroup(group + 1, oggId), -1);

    // Starting a group without sounds does nothing.
    Audio_StartSyncGroup(group);
    EXPECT_FALSE(Audio_SyncGroupIsPlaying(group));
    OggAudio_Flush();
    EXPECT_LE(Peak(Render(kRenderStep), 0, kRenderStep), kTolerance);
    EXPECT_EQ(Audio_SyncGroupGetTrackPos(group), 0.0);

    // Positions of groups that do not exist; a destroyed group's slot is reused by the next creation.
    EXPECT_EQ(Audio_SyncGroupGetTrackPos(-1), -1.0);
    EXPECT_EQ(Audio_SyncGroupGetTrackPos(5), -1.0);
    EXPECT_EQ(Audio_CreateSyncGroup(false), 1);
    Audio_DestroySyncGroup(group);
    EXPECT_EQ(Audio_SyncGroupGetTrackPos(group), -1.0);
    EXPECT_FALSE(Audio_SyncGroupIsPlaying(group));
    EXPECT_EQ(Audio_CreateSyncGroup(true), group);
    Audio_DestroySyncGroup(group);
    Audio_DestroySyncGroup(group);  // twice is harmless
}

TEST_F(SyncGroup, BuiltinsDriveTheGroupsBehindTheirGates) {
    cltest::RegisterBuiltinFamily(BuiltinFamily::kSound);
    int32_t id = 0;
    AddMemorySound(m_steps, "steps", &id);
    auto call = [](const char* name, std::vector<double> values) {
        std::vector<RValue> args(values.size());
        for (size_t i = 0; i < values.size(); ++i) RValue_InitReal(&args[i], values[i]);
        RValue result = cltest::CallBuiltinByName(name, args);
        const double value = RValue_Kind(&result) == VALUE_REAL ? result.val.real : -999.0;
        RValue_Free(&result);
        return value;
    };
    const double group = call("audio_create_sync_group", {1});
    EXPECT_EQ(group, 0.0);
    EXPECT_EQ(call("audio_play_in_sync_group", {group, static_cast<double>(id)}), 0.0);
    call("audio_start_sync_group", {group});
    EXPECT_EQ(call("audio_sync_group_is_playing", {group}), 1.0);
    Render(kRate / 2);
    EXPECT_NEAR(call("audio_sync_group_get_track_pos", {group}), 0.5, 0.001);
    call("audio_pause_sync_group", {group});
    call("audio_resume_sync_group", {group});
    call("audio_stop_sync_group", {group});
    EXPECT_EQ(call("audio_sync_group_is_playing", {group}), 0.0);
    call("audio_sync_group_debug", {group});
    EXPECT_EQ(g_Platform.overlaySwitches, 32u);
    call("audio_sync_group_debug", {-1});
    EXPECT_EQ(g_Platform.overlaySwitches, 0u);
    call("audio_destroy_sync_group", {group});
    EXPECT_EQ(call("audio_sync_group_get_track_pos", {group}), -1.0);

    // The legacy engine makes no groups; with audio disabled the result stays as the caller left it.
    Audio_ChooseEngine(false);
    EXPECT_EQ(call("audio_create_sync_group", {1}), -1.0);
    Audio_ChooseEngine(true);
    g_Audio.disabled = true;
    EXPECT_EQ(call("audio_create_sync_group", {1}), 0.0);
    EXPECT_EQ(call("audio_sync_group_get_track_pos", {0}), 0.0);
    g_Audio.disabled = false;
    EXPECT_EQ(Audio_SyncGroupGetTrackPos(0), -1.0);  // nothing was made
}

}  // namespace

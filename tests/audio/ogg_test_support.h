// What the Ogg streaming and sync-group tests share: the loopback device at the fixtures' rate, sounds
// of the data-file list made from fixture bytes, rendering while the worker threads keep up, and sample
// comparisons.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "audio/audio_state.h"
#include "audio/ogg_channel.h"
#include "audio/ogg_decoder.h"
#include "audio/ogg_stream.h"
#include "audio/sound.h"
#include "audio/startup.h"
#include "audio_fixtures.h"
#include "port/audio_device.h"

namespace oggtest {

constexpr int32_t kRate = 44100;  // the stream fixtures' rate: the mix passes their samples through unchanged
// Rendered frames per step: well under one 64 KB buffer (16384 stereo frames), so the threads always
// refill before the source could run dry.
constexpr int32_t kRenderStep = 4096;
// The device's 16-bit output is dithered by about one step.
constexpr int kTolerance = 3;

inline std::vector<int16_t> DecodeWhole(const std::vector<uint8_t>& bytes) {
    OggPcm pcm;
    std::string error;
    EXPECT_TRUE(Ogg_DecodeAll(bytes.data(), bytes.size(), &pcm, &error)) << error;
    return pcm.samples;
}

inline char* CopyText(const char* text) {
    char* copy = new char[strlen(text) + 1];
    strcpy(copy, text);
    return copy;
}

// Appends a sound to the data-file list (named after its file); its id.
inline int32_t AddSound(AudioSound* sound, const char* name) {
    const int32_t n = g_Audio.sounds.count;
    auto** items = new AudioSound*[static_cast<size_t>(n) + 1];
    auto** names = new char*[static_cast<size_t>(n) + 1];
    for (int32_t i = 0; i < n; ++i) {
        items[i] = g_Audio.sounds.items[i];
        names[i] = g_Audio.names ? g_Audio.names[i] : nullptr;
    }
    items[n] = sound;
    names[n] = CopyText(name);
    sound->fileName = CopyText(name);
    delete[] g_Audio.sounds.items;
    delete[] g_Audio.names;
    g_Audio.sounds.items = items;
    g_Audio.names = names;
    g_Audio.sounds.count = n + 1;
    return n;
}

// A sound holding Ogg bytes in memory (the bytes must outlive it).
inline AudioSound* AddMemorySound(const std::vector<uint8_t>& bytes, const char* name, int32_t* id = nullptr) {
    auto* sound = new AudioSound;
    sound->compressed = 1;
    sound->oggData = bytes.data();
    sound->oggSize = static_cast<int32_t>(bytes.size());
    const int32_t at = AddSound(sound, name);
    if (id) *id = at;
    return sound;
}

class LoopbackTest : public ::testing::Test {
protected:
    void SetUp() override {
        Audio_ResetState();
        g_Audio.loopbackRate = kRate;
        Audio_ChooseEngine(true);
        Audio_Start();
        ASSERT_TRUE(g_Audio.started);
    }
    void TearDown() override { Audio_ResetState(); }

    // Renders stereo frames, letting every worker thread act before each step.
    static std::vector<int16_t> Render(int32_t frames) {
        std::vector<int16_t> out(2 * static_cast<size_t>(frames));
        for (int32_t at = 0; at < frames; at += kRenderStep) {
            OggAudio_Flush();
            const int32_t n = std::min(kRenderStep, frames - at);
            EXPECT_TRUE(AudioDevice_Render(out.data() + 2 * static_cast<size_t>(at), n));
        }
        OggAudio_Flush();
        return out;
    }
};

// The largest difference between rendered frames [at, at + frames) and reference frames [refAt, ...).
inline int MaxDifference(const std::vector<int16_t>& rendered, size_t at, const std::vector<int16_t>& reference,
                         size_t refAt, size_t frames) {
    EXPECT_LE(2 * (at + frames), rendered.size());
    EXPECT_LE(2 * (refAt + frames), reference.size());
    int most = 0;
    for (size_t i = 0; i < 2 * frames && 2 * at + i < rendered.size() && 2 * refAt + i < reference.size(); ++i)
        most = std::max(most, std::abs(rendered[2 * at + i] - reference[2 * refAt + i]));
    return most;
}

// The loudest sample of frames [at, at + frames).
inline int Peak(const std::vector<int16_t>& rendered, size_t at, size_t frames) {
    int most = 0;
    for (size_t i = 2 * at; i < 2 * (at + frames) && i < rendered.size(); ++i) most = std::max(most, std::abs(rendered[i]));
    return most;
}

// Two 64 KB blocks hold 32768 stereo frames: a burst of kDryBurst runs a stream's source dry, leaving it
// stopped a twentieth of a second.
constexpr int32_t kQueuedFrames = 2 * 65536 / 4;
constexpr int32_t kDryBurst = kQueuedFrames + kRate / 20;

// A mixer that gets ahead of the streaming threads: they are held while kDryBurst frames are rendered and added to
// `heard` (which holds one render step played before), then let go. What was heard is checked: the queued frames
// match `pcm` from its start, then silence.
inline void RenderDryBurst(std::vector<int16_t>& heard, const std::vector<int16_t>& pcm) {
    OggWorker_SetSuspendFlag(true);
    OggAudio_Flush();
    std::vector<int16_t> burst(2 * static_cast<size_t>(kDryBurst));
    ASSERT_TRUE(AudioDevice_Render(burst.data(), kDryBurst));
    heard.insert(heard.end(), burst.begin(), burst.end());
    EXPECT_LE(MaxDifference(heard, 0, pcm, 0, kQueuedFrames), kTolerance);
    EXPECT_LE(Peak(heard, kQueuedFrames, kRenderStep + kRate / 20), kTolerance);  // ran dry
    OggWorker_SetSuspendFlag(false);
    OggAudio_Flush();
}

// Frequency of the left side over frames [at, at + frames), from its rising zero crossings.
inline double Frequency(const std::vector<int16_t>& rendered, size_t at, size_t frames) {
    int crossings = 0;
    for (size_t i = at + 1; i < at + frames; ++i)
        if (rendered[2 * (i - 1)] < 0 && rendered[2 * i] >= 0) ++crossings;
    return crossings * static_cast<double>(kRate) / static_cast<double>(frames);
}

}  // namespace oggtest

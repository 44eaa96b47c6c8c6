// A voice engine on OpenAL Soft's loopback device at 44100 Hz with a sound list made in memory, and the
// measurements the voice tests take of the rendered mix: level per channel and zero-crossing frequency.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "audio/audio_state.h"
#include "audio/chunks.h"
#include "audio/startup.h"
#include "audio/tick.h"
#include "audio_fixtures.h"
#include "data/ds_map.h"
#include "data/ds_pool.h"
#include "platform/platform_state.h"
#include "port/audio_device.h"

namespace cltest {

constexpr int32_t kMixRate = 44100;

// One stretch of the stereo mix.
struct Mix {
    std::vector<int16_t> frames;  // interleaved left, right

    double Rms(int channel) const {
        double sum = 0;
        const size_t n = frames.size() / 2;
        for (size_t i = 0; i < n; ++i) sum += double(frames[2 * i + channel]) * frames[2 * i + channel];
        return n ? std::sqrt(sum / double(n)) : 0.0;
    }
    double Level() const { return (Rms(0) + Rms(1)) / 2; }
    // Upward zero crossings of the left channel per second.
    double Frequency() const {
        const size_t n = frames.size() / 2;
        int crossings = 0;
        for (size_t i = 1; i < n; ++i)
            if (frames[2 * (i - 1)] < 0 && frames[2 * i] >= 0) ++crossings;
        return n ? crossings * double(kMixRate) / double(n) : 0.0;
    }
    bool Silent() const { return Level() < 4.0; }  // the library dithers by a step
};

// The value under a key of a ds_map as text ("<absent>" when the map or the key is missing): reals as
// "%g", strings as they stand.
inline std::string MapValue(int32_t map, const char* key) {
    CDS_Map* m = DsMap_FromIndex(map);
    if (!m) return "<absent>";
    RValue k{};
    RValue_SetString(&k, key);
    const SDsMapEntry* entry = m->Find(&k);
    RValue_Free(&k);
    if (!entry) return "<absent>";
    if (RValue_Kind(&entry->value) == VALUE_STRING)
        return entry->value.val.string && entry->value.val.string->text ? entry->value.val.string->text : "";
    char text[64];
    snprintf(text, sizeof text, "%g", entry->value.val.real);
    return text;
}

// A sound for the in-memory sound list: its audio data entry (length word, then the file's bytes).
struct TestSound {
    std::string name;
    std::vector<uint8_t> data;  // empty: no data entry
    uint32_t flags = 0;         // the SOND kind
    int32_t group = 0;
    float gain = 1.0f;
};

class VoiceEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_savedNoAudio = g_Platform.switches.noAudio;
        g_Platform.switches.noAudio = false;
        Audio_ResetState();
        Audio_ChooseEngine(true);
        g_Audio.loopbackRate = kMixRate;
        Audio_Start();
        ASSERT_TRUE(g_Audio.started);
        Audio_Init();
    }
    void TearDown() override {
        Audio_ResetState();
        g_Platform.switches.noAudio = m_savedNoAudio;
    }

    static std::vector<uint8_t> Tone() { return ReadAudioFixture("tone441_mono16.wav"); }

    // Replaces the data-file sound list with these sounds (an empty name leaves the slot empty) and
    // prepares them as the game's start does.
    void SetSounds(const std::vector<TestSound>& sounds, int32_t groupCount = 0) {
        Audio_ClearSounds();
        AudioGroup_Clear();
        m_entries.clear();
        m_entries.reserve(sounds.size());
        const auto count = static_cast<int32_t>(sounds.size());
        g_Audio.sounds.items = new AudioSound*[sounds.size()]();
        g_Audio.names = new char*[sounds.size()]();
        g_Audio.sounds.count = count;
        if (groupCount > 0) {
            g_Audio.groupCount = groupCount;
            g_Audio.groupNames = new char*[static_cast<size_t>(groupCount)]();
            for (int32_t g = 0; g < groupCount; ++g) g_Audio.groupNames[g] = Copy("group" + std::to_string(g));
        }
        for (int32_t i = 0; i < count; ++i) {
            const TestSound& wanted = sounds[static_cast<size_t>(i)];
            if (wanted.name.empty()) continue;
            auto* sound = new AudioSound;
            AudioSound_SetKind(sound, wanted.flags);
            sound->gain = wanted.gain;
            sound->group = wanted.group;
            sound->audoIndex = i;
            std::vector<uint8_t> entry(4 + wanted.data.size());
            const auto length = static_cast<uint32_t>(wanted.data.size());
            memcpy(entry.data(), &length, 4);
            if (!wanted.data.empty()) memcpy(entry.data() + 4, wanted.data.data(), wanted.data.size());
            m_entries.push_back(std::move(entry));
            // Group sounds get their data from the group's file.
            if (!wanted.data.empty() && wanted.group == 0) sound->dataEntry = m_entries.back().data();
            g_Audio.sounds.items[i] = sound;
            g_Audio.names[i] = Copy(wanted.name);
        }
        Audio_PrepareSounds();
    }

    static Mix Render(int32_t frames) {
        Mix mix;
        mix.frames.assign(2 * static_cast<size_t>(frames), 0);
        EXPECT_TRUE(AudioDevice_Render(mix.frames.data(), frames));
        return mix;
    }
    // Renders past the library's ramp of a gain or pitch change (it spreads one over its next updates).
    static void Settle() { Render(kMixRate / 10); }
    // Ticks the engine n times without rendering.
    static void Tick(int n) {
        for (int i = 0; i < n; ++i) Audio_Tick();
    }

private:
    static char* Copy(const std::string& text) {
        char* copy = new char[text.size() + 1];
        memcpy(copy, text.c_str(), text.size() + 1);
        return copy;
    }
    std::vector<std::vector<uint8_t>> m_entries;
    bool m_savedNoAudio = false;
};

}  // namespace cltest

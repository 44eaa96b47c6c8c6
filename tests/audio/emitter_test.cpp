// Emitters, the listener and the falloff models on the loopback device: the level heard at a distance
// against each model's formula, emitter reuse and gain, the listener's gain and data.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "audio/emitter.h"
#include "audio/voice.h"
#include "data/ds_services.h"
#include "support/capture_console.h"
#include "voice_fixture.h"

namespace {

using cltest::Mix;

class Emitters : public cltest::VoiceEngineTest {
protected:
    void SetUp() override {
        VoiceEngineTest::SetUp();
        SetSounds({{"snd_tone", Tone()}});
    }
    // The level of the tone played on an emitter straight ahead of the listener at distance d.
    double LevelAt(float d, float ref, float max, float factor) {
        const int32_t emitter = Audio_CreateEmitter();
        Audio_SetEmitterPosition(emitter, 0.0f, 0.0f, d);
        Audio_SetEmitterFalloff(emitter, ref, max, factor);
        Audio_Play(AudioPlacement_On(emitter), 0, 1.0f, 1);
        Settle();
        const double level = Render(4410).Level();
        Audio_StopAll(true);
        Audio_FreeEmitter(emitter);
        return level;
    }
};

TEST_F(Emitters, EachFalloffModelFollowsItsFormula) {
    constexpr float kRef = 10.0f, kMax = 100.0f, kFactor = 0.5f;
    struct Case {
        int32_t model;
        float distance;
        double (*gain)(float d);
    };
    // Each model's gain at distance d for reference 10, maximum 100 and roll-off 0.5.
    const Case cases[] = {
        {0, 60.0f, [](float) { return 1.0; }},
        {1, 60.0f, [](float d) { return 10.0 / (10.0 + 0.5 * (d - 10.0)); }},
        {1, 300.0f, [](float d) { return 10.0 / (10.0 + 0.5 * (d - 10.0)); }},  // no clamp past the maximum
        {2, 300.0f, [](float) { return 10.0 / (10.0 + 0.5 * (100.0 - 10.0)); }},
        {3, 60.0f, [](float d) { return 1.0 - 0.5 * (d - 10.0) / (100.0 - 10.0); }},
        {4, 300.0f, [](float) { return 1.0 - 0.5; }},
        {5, 60.0f, [](float d) { return std::pow(d / 10.0, -0.5); }},
        {6, 300.0f, [](float) { return std::pow(100.0 / 10.0, -0.5); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "model " << c.model << " at " << c.distance);
        Audio_SetFalloffModel(c.model);
        // At the reference distance every model leaves the gain at 1.
        const double reference = LevelAt(kRef, kRef, kMax, kFactor);
        ASSERT_GT(reference, 500.0);
        EXPECT_NEAR(LevelAt(c.distance, kRef, kMax, kFactor) / reference, c.gain(c.distance), 0.02);
    }
    // An unknown model is refused and the last one stays.
    cltest::DebugConsoleCapture log;
    Audio_SetFalloffModel(7);
    EXPECT_EQ(log.text, "Attempting to set audio falloff to unknown model\n");
    EXPECT_EQ(g_Audio.emitters.falloffModel, 6);
}

TEST_F(Emitters, AFreedEmitterIsTakenAgainWithItsValues) {
    const int32_t first = Audio_CreateEmitter();
    const int32_t second = Audio_CreateEmitter();
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    Audio_SetEmitterPosition(first, 1.0f, 2.0f, 3.0f);
    Audio_SetEmitterVelocity(first, 4.0f, 5.0f, 6.0f);
    Audio_SetEmitterFalloff(first, 7.0f, 8.0f, 9.0f);
    Audio_FreeEmitter(first);
    EXPECT_FALSE(Audio_EmitterExists(first));
    // What is set on the freed emitter stays in its record too.
    Audio_SetEmitterGain(first, 0.5f);
    Audio_SetEmitterPitch(first, 2.0f);
    Audio_SetEmitterListenerMask(first, 6);
    EXPECT_FALSE(Audio_EmitterExists(first));
    EXPECT_EQ(Audio_CreateEmitter(), first);
    EXPECT_TRUE(Audio_EmitterExists(first));
    float position[3], velocity[3];
    Audio_GetEmitterPosition(first, position);
    Audio_GetEmitterVelocity(first, velocity);
    EXPECT_EQ(std::vector<float>(position, position + 3), (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(std::vector<float>(velocity, velocity + 3), (std::vector<float>{4, 5, 6}));
    const AudioEmitter* emitter = Audio_GetEmitter(first);
    EXPECT_EQ(emitter->falloffRef, 7.0f);
    EXPECT_EQ(emitter->falloffMax, 8.0f);
    EXPECT_EQ(emitter->falloffFactor, 9.0f);
    EXPECT_FLOAT_EQ(Audio_GetEmitterGain(first), 0.5f);
    EXPECT_FLOAT_EQ(Audio_GetEmitterPitch(first), 2.0f);
    EXPECT_EQ(Audio_GetEmitterListenerMask(first), 6u);
    // The list grows by eight when full; outside it the getters answer their defaults.
    for (int i = 2; i < 9; ++i) EXPECT_EQ(Audio_CreateEmitter(), i);
    EXPECT_EQ(g_Audio.emitters.count, 16);
    Audio_GetEmitterPosition(40, position);
    EXPECT_EQ(position[0], 0.0f);
    EXPECT_FLOAT_EQ(Audio_GetEmitterGain(40), 0.0f);
    EXPECT_FLOAT_EQ(Audio_GetEmitterPitch(40), 1.0f);
    EXPECT_EQ(Audio_GetEmitterListenerMask(-1), 1u);
}

TEST_F(Emitters, EmitterGainAndPitchReachItsVoices) {
    const int32_t emitter = Audio_CreateEmitter();
    Audio_SetEmitterPosition(emitter, 0.0f, 0.0f, 100.0f);  // at the reference distance
    Audio_SetEmitterListenerMask(emitter, 4);
    const int32_t id = Audio_Play(AudioPlacement_On(emitter), 0, 1.0f, 1);
    ASSERT_GE(id, AudioIdRange::kVoices);
    EXPECT_EQ(Audio_GetVoiceListenerMask(id), 4u);
    Settle();
    const double full = Render(4410).Level();
    EXPECT_NEAR(Render(4410).Frequency(), 441.0, 15.0);

    Audio_SetEmitterGain(emitter, -1.0f);  // ignored
    EXPECT_FLOAT_EQ(Audio_GetEmitterGain(emitter), 1.0f);
    Audio_SetEmitterGain(emitter, 0.0f);
    EXPECT_FALSE(Render(2205).Silent());  // the tick applies it
    Tick(1);
    Settle();
    EXPECT_TRUE(Render(2205).Silent());
    Audio_SetEmitterGain(emitter, 0.5f);
    Tick(1);
    Settle();
    EXPECT_NEAR(Render(4410).Level() / full, 0.5, 0.03);

    Audio_SetEmitterPitch(emitter, 2.0f);  // at once
    Settle();
    EXPECT_NEAR(Render(4410).Frequency(), 882.0, 20.0);

    // The voice follows the emitter each tick: moved far away and clamped by its model it goes quiet.
    Audio_SetFalloffModel(4);
    Audio_SetEmitterFalloff(emitter, 100.0f, 200.0f, 1.0f);
    Audio_SetEmitterPosition(emitter, 0.0f, 0.0f, 500.0f);
    Tick(1);
    Settle();
    EXPECT_TRUE(Render(2205).Silent());

    // Freeing the emitter fades its voices out.
    Audio_FreeEmitter(emitter);
    EXPECT_EQ(Audio_FindVoice(id)->stopCountdown, 1);
    cltest::DebugConsoleCapture log;
    EXPECT_EQ(Audio_Play(AudioPlacement_On(emitter), 0, 1.0f, 0), -1);
    EXPECT_EQ(Audio_Play(AudioPlacement_On(99), 0, 1.0f, 0), -1);
    EXPECT_EQ(log.text,
              "Audio_PlaySound Attempting to play sound on inactive emitter 0\n"
              "Audio_PlaySound Attempting to play sound on inactive emitter 99\n");
}

TEST_F(Emitters, AnEndedVoiceLeavesItsEmitter) {
    const int32_t emitter = Audio_CreateEmitter();
    const int32_t id = Audio_Play(AudioPlacement_On(emitter), 0, 1.0f, 0);
    AudioVoice* voice = Audio_FindVoice(id);
    ASSERT_NE(voice, nullptr);
    EXPECT_EQ(voice->emitter, Audio_GetEmitter(emitter));
    Render(cltest::kMixRate / 2 + 441);
    Tick(1);
    EXPECT_EQ(voice->active, 0);
    EXPECT_EQ(voice->emitter, nullptr);
    EXPECT_EQ(Audio_GetEmitter(emitter)->voices[0], nullptr);
    // Its slot is used again by the next voice on it.
    Audio_Play(AudioPlacement_On(emitter), 0, 1.0f, 0);
    EXPECT_EQ(Audio_GetEmitter(emitter)->voiceCount, 1);
}

TEST_F(Emitters, ListenerGainAndData) {
    const int32_t id = Audio_Play(kAudioWithListener, 0, 1.0f, 1);
    ASSERT_GE(id, AudioIdRange::kVoices);
    Settle();
    const double full = Render(4410).Level();
    Audio_SetMasterGain(0, 0.25f);
    Settle();
    EXPECT_NEAR(Render(4410).Level() / full, 0.25, 0.02);
    Audio_SetMasterGain(1, 1.0f);  // only listener 0 exists
    EXPECT_FLOAT_EQ(Audio_GetMasterGain(0), 0.25f);
    EXPECT_FLOAT_EQ(Audio_GetMasterGain(1), 0.0f);
    Audio_SetMasterGain(0, -2.0f);
    EXPECT_FLOAT_EQ(Audio_GetMasterGain(0), 0.0f);
    Settle();
    EXPECT_TRUE(Render(2205).Silent());

    Audio_SetListenerPosition(0, 1.0f, 2.0f, 3.0f);
    Audio_SetListenerPosition(1, 9.0f, 9.0f, 9.0f);  // ignored
    Audio_SetListenerVelocity(0, 4.0f, 5.0f, 6.0f);
    Audio_SetListenerOrientation(0, 0.0f, 0.0f, -1.0f, 0.0f, 1.0f, 0.0f);
    EXPECT_EQ(Audio_GetListenerData(1), -1);
    const int32_t map = Audio_GetListenerData(0);
    ASSERT_GE(map, 0);
    const struct {
        const char* key;
        const char* value;
    } expected[] = {{"x", "1"},        {"y", "2"},        {"z", "3"},         {"vx", "4"},   {"vy", "5"},
                    {"vz", "6"},       {"lookat_x", "0"}, {"lookat_y", "0"}, {"lookat_z", "-1"},
                    {"up_x", "0"},     {"up_y", "1"},     {"up_z", "0"}};
    for (const auto& e : expected) EXPECT_EQ(cltest::MapValue(map, e.key), e.value) << e.key;
    DsMap_Destroy(map);
    const int32_t info = Audio_GetListenerInfo(0);
    EXPECT_EQ(cltest::MapValue(info, "name"), "default");
    EXPECT_EQ(cltest::MapValue(info, "mask"), "1");
    EXPECT_EQ(cltest::MapValue(info, "index"), "0");
    DsMap_Destroy(info);
    EXPECT_EQ(Audio_GetListenerInfo(2), -1);
    EXPECT_EQ(Audio_GetListenerCount(), 1);

    // The default listener mask goes to voices played plainly; a sound id has none of its own.
    Audio_SetListenerMask(8);
    EXPECT_EQ(Audio_GetListenerMask(), 8u);
    const int32_t masked = Audio_Play(kAudioWithListener, 0, 1.0f, 0);
    EXPECT_EQ(Audio_GetVoiceListenerMask(masked), 8u);
    Audio_SetVoiceListenerMask(masked, 3);
    EXPECT_EQ(Audio_GetVoiceListenerMask(masked), 3u);
    EXPECT_EQ(Audio_GetVoiceListenerMask(id), 1u);
    EXPECT_EQ(Audio_GetVoiceListenerMask(0), 1u);
}

}  // namespace

// A built game's sounds through the audio module's start: the chunks read, the device opened and every
// sound of the default group prepared, then played by name.
#include <gtest/gtest.h>

#include <string>

#include "audio/audio_state.h"
#include "audio/voice.h"
#include "audio_fixtures.h"
#include "platform/platform_state.h"
#include "port/audio_device.h"
#include "script/module.h"
#include "shell/game_data_fixture.h"
#include "support/capture_console.h"
#include "support/test_support.h"

// Two small games are built from JSON recipes with WAVE fixtures embedded as hex, loaded, and
// taken through the audio module's own start function. The checks then follow a sound through each
// stage: its buffer, its length, its lookup by name, and finally its samples rendered from the
// loopback device. The load has to come first, since it selects the engine and fills the sound
// list that the start goes through.
extern const Module g_AudioModule;

namespace {

// Two lowercase digits per byte, high half first, so 0x4f becomes "4f"; this is the form a
// recipe's "hex" member takes.
std::string Hex(const std::vector<uint8_t>& bytes) {
    static const char* const kDigits = "0123456789abcdef";
    std::string text;
    for (uint8_t b : bytes) {
        text += kDigits[b >> 4];
        text += kDigits[b & 15];
    }
    return text;
}

class SoundPreparation : public gamedata::LoadTest {
protected:
    void SetUp() override {
        LoadTest::SetUp();
        Audio_ResetState();
        // The start under test has to open a device, so the no-audio switch must be off.
        g_Platform.switches.noAudio = false;
    }
    void TearDown() override {
        Audio_ResetState();
        LoadTest::TearDown();
    }
    // Seconds of a WAVE fixture as Python's wave module reads them.
    static double PythonLength(const char* name) {
        // An independent reference: frames divided by rate, computed outside the code under test.
        // stod ignores the newline that print adds, and throws if the script printed no number.
        const std::string out = cltest::RunPython(
            "import sys, wave\nw = wave.open(sys.argv[1])\nprint(w.getnframes() / w.getframerate())\n",
            {std::string(CL_FIXTURES_DIR) + "/audio/" + name});
        return std::stod(out);
    }
};

TEST_F(SoundPreparation, TheModuleStartPreparesEveryDefaultGroupSound) {
    // Audio entry 2 holds just eight bytes and entry 3 is empty, so one sound is damaged and one
    // has no data in the game file. Sounds 1 and 4 share both a name and an entry.
    const std::string recipe = R"({"options": {"flags": ["new_audio"]}, "sounds": [
        {"name": "snd_stereo", "flags": 0, "audio": 0},
        {"name": "snd_mono", "flags": 101, "volume": 0.5, "audio": 1},
        {"name": "snd_broken", "flags": 0, "audio": 2},
        {"name": "snd_music", "flags": 100, "type": ".ogg", "file": "music.ogg", "audio": 3},
        {"name": "snd_mono", "flags": 0, "audio": 1}],
      "audio": [{"hex": ")" + Hex(ReadAudioFixture("pcm16_stereo.wav")) +
                               R"("}, {"hex": ")" + Hex(ReadAudioFixture("pcm8_mono.wav")) +
                               R"("}, {"hex": "5249464604000000"}, null]})";
    ASSERT_TRUE(BuildAndLoad(recipe)) << LoadErrorText();
    ASSERT_EQ(g_Audio.engine, &g_VoiceEngine);
    // Must be set before the start, which opens the device; at this rate 4410 frames are a tenth
    // of a second.
    g_Audio.loopbackRate = 44100;
    cltest::DebugConsoleCapture log;
    EXPECT_EQ(g_AudioModule.start(), nullptr);
    ASSERT_TRUE(g_Audio.started) << log.text;
    EXPECT_NE(log.text.find("Sound_Prepare() \n"), std::string::npos) << log.text;
    EXPECT_EQ(log.text.find("OpenAL error"), std::string::npos) << log.text;

    // The WAVs became buffers as long as Python's reader says they are; the damaged one has none.
    EXPECT_GT(g_Audio.sounds.items[0]->alBuffer, 0);
    EXPECT_GT(g_Audio.sounds.items[1]->alBuffer, 0);
    EXPECT_EQ(g_Audio.sounds.items[2]->alBuffer, -1);
    EXPECT_NEAR(Audio_GetSoundLength(0), PythonLength("pcm16_stereo.wav"), 1e-4);
    EXPECT_NEAR(Audio_GetSoundLength(1), PythonLength("pcm8_mono.wav"), 1e-4);
    EXPECT_FLOAT_EQ(Audio_GetSoundLength(2), -1.0f);

    // Names reach the sounds: the last of a shared name wins.
    EXPECT_EQ(Audio_Find("snd_stereo"), 0);
    EXPECT_EQ(Audio_Find("snd_mono"), 4);
    // Flags 100 make this sound a streamed one, reported as type 1.
    EXPECT_EQ(Audio_GetSoundType(3), 1);
    const int32_t id = Audio_Play(kAudioWithListener, Audio_Find("snd_stereo"), 1.0f, 1);
    ASSERT_GE(id, AudioIdRange::kVoices);
    std::vector<int16_t> frames(2 * 4410);
    ASSERT_TRUE(AudioDevice_Render(frames.data(), 4410));
    int peak = 0;
    // Widened to int first, because the magnitude of -32768 does not fit in 16 bits.
    for (int16_t s : frames) peak = std::max(peak, std::abs(int(s)));
    EXPECT_GT(peak, 1000);
}

TEST_F(SoundPreparation, AMuLawWaveSoundIsPreparedAndHeard) {
    const std::string recipe = R"({"options": {"flags": ["new_audio"]}, "sounds": [
        {"name": "snd_ulaw", "flags": 0, "audio": 0}],
      "audio": [{"hex": ")" + Hex(ReadAudioFixture("ulaw_stereo.wav")) + R"("}]})";
    ASSERT_TRUE(BuildAndLoad(recipe)) << LoadErrorText();
    g_Audio.loopbackRate = 44100;
    cltest::DebugConsoleCapture log;
    EXPECT_EQ(g_AudioModule.start(), nullptr);
    ASSERT_TRUE(g_Audio.started) << log.text;
    // 256 frames of two 8-bit codes at 8000 Hz.
    EXPECT_GT(g_Audio.sounds.items[0]->alBuffer, 0);
    // That is 0.032 seconds; counting the codes as 16-bit samples would give half, 0.016.
    EXPECT_NEAR(Audio_GetSoundLength(0), 256.0 / 8000.0, 1e-6);
    ASSERT_GE(Audio_Play(kAudioWithListener, 0, 1.0f, 1), AudioIdRange::kVoices);
    // A tenth of a second covers the whole 0.032 second sound.
    std::vector<int16_t> mixed(2 * 4410);
    ASSERT_TRUE(AudioDevice_Render(mixed.data(), 4410));
    int loudest = 0;
    for (int16_t s : mixed) loudest = std::max(loudest, std::abs(int(s)));
    EXPECT_GT(loudest, 10000);
}

}  // namespace

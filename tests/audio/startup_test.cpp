// Audio start-up and shut-down on OpenAL Soft's loopback device (rendering into memory at a fixed rate),
// and the silent runs: -noaudio and a device that cannot be opened.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "audio/audio_state.h"
#include "audio/startup.h"
#include "platform/platform_state.h"
#include "port/audio_device.h"
#include "support/capture_console.h"

namespace {

class AudioStartup : public ::testing::Test {
protected:
    void SetUp() override {
        m_saved = g_Platform.switches.noAudio;
        Audio_ResetState();
    }
    void TearDown() override {
        Audio_ResetState();
        g_Platform.switches.noAudio = m_saved;
    }
    static size_t Count(const std::string& text, const std::string& part) {
        size_t n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
        return n;
    }
    bool m_saved = false;
};

TEST_F(AudioStartup, LoopbackDeviceGetsTheSourcesAndTheListenerAndShutsDownCleanly) {
    g_Audio.loopbackRate = 44100;
    cltest::DebugConsoleCapture log;
    Audio_Start();
    ASSERT_TRUE(g_Audio.started) << log.text;
    EXPECT_FALSE(g_Audio.disabled);
    EXPECT_TRUE(AudioDevice_IsLoopback());
    EXPECT_EQ(log.text.find("OpenAL error"), std::string::npos) << log.text;
    // The first start makes one source more than the starting voice limit, and the limit follows.
    ASSERT_EQ(g_Audio.sourceCount, 128);
    EXPECT_EQ(g_Audio.voiceLimit, 128);
    for (int32_t i = 0; i < g_Audio.sourceCount; ++i) EXPECT_TRUE(AudioDevice_IsSource(g_Audio.sources[i])) << i;
    EXPECT_NE(std::string(Audio_GetDeviceName()), "");
    // Nothing plays yet: the rendered frames are silence (the library dithers its 16-bit output by one step).
    std::vector<int16_t> frames(2 * 512, 0x5555);
    ASSERT_TRUE(AudioDevice_Render(frames.data(), 512));
    for (int16_t sample : frames) ASSERT_LE(std::abs(sample), 1);
    // A second start while running changes nothing.
    const uint32_t first = g_Audio.sources[0];
    Audio_Start();
    EXPECT_EQ(g_Audio.sources[0], first);

    const std::vector<uint32_t> names(g_Audio.sources, g_Audio.sources + g_Audio.sourceCount);
    Audio_Shutdown();
    EXPECT_FALSE(g_Audio.started);
    EXPECT_EQ(g_Audio.sources, nullptr);
    EXPECT_EQ(g_Audio.sourceCount, 0);
    EXPECT_FALSE(AudioDevice_IsOpen());
    EXPECT_FALSE(AudioDevice_IsSource(names[0]));
    EXPECT_FALSE(AudioDevice_Render(frames.data(), 1));
    // Shutting down twice, or without a start, is harmless; the device opens again afterwards.
    Audio_Shutdown();
    Audio_Start();
    EXPECT_TRUE(g_Audio.started);
}

TEST_F(AudioStartup, WithoutAudioTheGameRunsSilentlyAfterOneLogLine) {
    struct Case {
        const char* name;
        bool noAudio;
        int32_t loopbackRate;  // 1 Hz: a format no device accepts, like a machine without sound
        const char* line;
    };
    const Case cases[] = {
        {"-noaudio", true, 44100, "Audio is off (-noaudio): the game runs without sound\n"},
        {"no device", false, 1, "No sound device could be opened: the game runs without sound\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Audio_ResetState();
        g_Platform.switches.noAudio = c.noAudio;
        g_Audio.loopbackRate = c.loopbackRate;
        cltest::DebugConsoleCapture log;
        Audio_Start();
        EXPECT_TRUE(g_Audio.disabled);
        EXPECT_FALSE(g_Audio.started);
        EXPECT_FALSE(AudioDevice_IsOpen());
        EXPECT_EQ(g_Audio.sources, nullptr);
        EXPECT_EQ(log.text, c.line);
        EXPECT_EQ(std::string(Audio_GetDeviceName()), "");
        Audio_Shutdown();
        EXPECT_EQ(Count(log.text, "\n"), 1u);
    }
}

}  // namespace

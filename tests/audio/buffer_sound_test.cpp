// Buffer sounds and play queues on OpenAL Soft's loopback device: what a script's bytes sound like when
// played, the rate and length rules, the refused arguments, and the pieces of a play queue with the
// playback events that report them.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "audio/async_events.h"
#include "audio/audio_state.h"
#include "audio/buffer_sound.h"
#include "audio/startup.h"
#include "audio/voice.h"
#include "data/buffer.h"
#include "data/buffer_registry.h"
#include "data/data_state.h"
#include "platform/platform_state.h"
#include "platform/switches.h"
#include "port/audio_al.h"
#include "port/audio_device.h"
#include "script/script_state.h"
#include "support/capture_console.h"
#include "support/test_support.h"

namespace {

// Plays known bytes through the voice engine into a loopback device and judges the rendered
// samples, along with the records, log lines and use counts the calls leave behind. The base
// fixture starts the engine at one fixed rate and has helpers that make buffers and render frames;
// the queue fixture adds three pieces at different levels and a tick that renders, processes the
// queues and fires the events, in that order. Sound advances only when a test renders, so time is
// counted in frames. Ids tell the kinds apart: buffer sounds start at 100000, queues at 200000 and
// voices at 400000.
constexpr int32_t kRate = 44100;
// The two sample types that are accepted, given as the plain numbers a script passes; 2, 5 and 6
// are among those refused below.
constexpr int32_t kU8 = 1;
constexpr int32_t kS16 = 4;
// The layouts run from 0 to 2, so -1 and 3 are the nearest refused values.
constexpr int32_t kMono = 0;
constexpr int32_t kStereo = 1;
constexpr int32_t k3D = 2;
// The library's output limiter delays the mix by a short lookahead: what stops still sounds this long.
constexpr int32_t kLookahead = 256;

// The rendered mix, one vector per output channel.
struct BufferMix {
    // Wider than the 16-bit output, so differences and absolute values cannot overflow: the
    // magnitude of -32768 fits.
    std::vector<int32_t> left, right;
};

// The string is released before its pointer is cleared. Without this, an error from one case would
// still be read back in the next.
void ClearShownErrors() {
    if (g_Script.errors.Code_ErrorLast) RValueString_Release(g_Script.errors.Code_ErrorLast);
    g_Script.errors.Code_ErrorLast = nullptr;
    g_Script.errors.errorOccurred = false;
    g_Script.errors.errorsFinal = false;
}

class AudioBuffers : public ::testing::Test {
protected:
    void SetUp() override {
        // The switches are shared by the whole process, so they are saved whole and put back after
        // the reset in the tear-down.
        m_switches = g_Platform.switches;
        g_Platform.switches.headless = true;  // a shown script error goes nowhere but error_last
        g_Platform.switches.noAudio = false;
        Reset();
        StartAudio(127);
    }
    void TearDown() override {
        Reset();
        g_Platform.switches = m_switches;
    }
    static void Reset() {
        // The audio state goes first, since its sounds refer to buffers held by the data state.
        Audio_ResetState();
        Data_ResetState();
        ClearShownErrors();
    }
    // Opens the loopback device with voiceLimit + 1 sources for the voice engine.
    static void StartAudio(int32_t voiceLimit) {
        // The reset lets a test call this again with another limit. The limit and the rate are set
        // after it and before the start, which is when they are needed; a limit of 3 gives four
        // voices.
        Audio_ResetState();
        g_Audio.voiceLimit = voiceLimit;
        g_Audio.loopbackRate = kRate;
        Audio_ChooseEngine(true);
        Audio_Start();
        ASSERT_TRUE(g_Audio.started);
    }

    // A fixed buffer holding exactly these bytes (its used size is their count).
    static int32_t MakeBuffer(const std::vector<uint8_t>& bytes) {
        const int32_t index = Buffer_Create(static_cast<int32_t>(bytes.size()), buffer_fixed, 1);
        // With no bytes the buffer is created but not written, so its used size stays 0, which is
        // what the empty-buffer case needs.
        if (!bytes.empty()) Buffer_Get(index)->WriteBytes(bytes.data(), 1, static_cast<int32_t>(bytes.size()));
        return index;
    }
    // Low byte first, whatever the machine's own order: -2 becomes 0xFE, 0xFF.
    static std::vector<uint8_t> Pcm16(const std::vector<int16_t>& samples) {
        std::vector<uint8_t> bytes;
        for (int16_t s : samples) {
            bytes.push_back(static_cast<uint8_t>(s & 0xFF));
            bytes.push_back(static_cast<uint8_t>((s >> 8) & 0xFF));
        }
        return bytes;
    }
    static std::vector<int16_t> Constant(size_t count, int16_t value) { return std::vector<int16_t>(count, value); }

    static BufferMix Render(int32_t frames) {
        // The device writes left and right alternately, so there are two values per frame.
        std::vector<int16_t> out(2 * static_cast<size_t>(frames));
        EXPECT_TRUE(AudioDevice_Render(out.data(), frames));
        BufferMix mix;
        for (int32_t i = 0; i < frames; ++i) {
            mix.left.push_back(out[2 * i]);
            mix.right.push_back(out[2 * i + 1]);
        }
        return mix;
    }
    // Frames whose left sample is louder than the threshold.
    static int32_t LoudFrames(const std::vector<int32_t>& samples, int32_t threshold) {
        return static_cast<int32_t>(
            std::count_if(samples.begin(), samples.end(), [&](int32_t s) { return std::abs(s) > threshold; }));
    }
    static int32_t LiveBufferSounds() {
        int32_t live = 0;
        // A freed sound leaves a null slot in the list, so the list's count alone would be too
        // high.
        for (int32_t i = 0; i < g_Audio.bufferSounds.count; ++i) live += g_Audio.bufferSounds.items[i] != nullptr;
        return live;
    }

    RunnerSwitches m_switches;
};

// ---- playing a buffer sound ----------------------------------------------------------------------

// The library mixes a mono source into both output channels with one pan gain, delays the mix by a
// fixed lookahead and dithers its 16-bit output by one step; none of these can be turned off through
// the device the runtime opens. So the check finds the delay and the gain that fit best and then wants
// every sample within one step of the input times that gain: a shifted, misread or truncated sound
// cannot fit a single gain that closely.
TEST_F(AudioBuffers, AMonoSoundPlaysTheBufferSlicesSamplesAndNothingElse) {
    struct Case {
        const char* name;
        int32_t type;
        int32_t layout;
    };
    const Case cases[] = {{"s16 mono", kS16, kMono}, {"u8 mono", kU8, kMono}, {"s16 three-d", kS16, k3D}};
    constexpr int32_t kSamples = 4000;
    constexpr int32_t kJunk = 3000;  // bytes before and after the slice: loud noise that must not play
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t width = c.type == kS16 ? 2 : 1;
        const std::vector<uint8_t> noise = cltest::RandomBytes(kSamples * width, 7);
        std::vector<double> expected;  // the slice as the library reads it, on a 16-bit scale
        std::vector<uint8_t> slice;
        for (int32_t i = 0; i < kSamples; ++i) {
            if (c.type == kS16) {
                // Dividing by three keeps the values within -10922 to 10922, well away from full
                // scale.
                const auto value = static_cast<int16_t>((noise[2 * i] | noise[2 * i + 1] << 8)) / 3;
                slice.push_back(static_cast<uint8_t>(value & 0xFF));
                slice.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
                expected.push_back(value);
            } else {
                // Gives 86 to 171 around the silent value 128, which is -10752 to 11008 on the
                // 16-bit scale.
                const uint8_t value = static_cast<uint8_t>(noise[i] / 3 + 86);  // about a third of full scale
                slice.push_back(value);
                expected.push_back((value - 128) * 256.0);
            }
        }
        // As 16-bit samples these bytes are 0x7F7F, or 32639. As 8-bit samples they are one step
        // under the centre, -256 on the 16-bit scale, which is still enough to fail the silence
        // check after the slice.
        std::vector<uint8_t> bytes(kJunk, 0x7F);
        bytes.insert(bytes.end(), slice.begin(), slice.end());
        bytes.insert(bytes.end(), kJunk, 0x7F);
        const int32_t buffer = MakeBuffer(bytes);

        // Offset and length are in bytes, so the same 4000 samples are 8000 bytes in 16-bit and
        // 4000 in 8-bit.
        const int32_t id = Audio_CreateBufferSound(buffer, c.type, kRate, kJunk, static_cast<int32_t>(slice.size()), c.layout);
        ASSERT_GE(id, 100000);
        ASSERT_GE(Audio_Play(kAudioWithListener, id, 1.0f, 0), 400000);
        // The extra frames leave room for the search: the largest lag, 1023, reads up to frame
        // 5022 of 6000.
        const BufferMix mix = Render(kSamples + 2000);

        int32_t bestLag = -1;
        double bestGain = 0.0;
        int32_t bestError = INT_MAX;
        for (int32_t lag = 0; lag < 1024; ++lag) {
            double num = 0.0, den = 0.0;
            for (int32_t i = 0; i < kSamples; ++i) {
                num += expected[i] * mix.left[lag + i];
                den += expected[i] * expected[i];
            }
            // The least-squares gain for this lag: the sum of input times output over the sum of
            // the input squared.
            const double gain = num / den;
            int32_t worst = 0;
            // Stops as soon as this lag is no better than the best so far, which keeps the search
            // over 1024 lags short.
            for (int32_t i = 0; i < kSamples && worst < bestError; ++i)
                worst = std::max(worst, static_cast<int32_t>(std::abs(mix.left[lag + i] - std::lround(expected[i] * gain))));
            if (worst < bestError) bestError = worst, bestLag = lag, bestGain = gain;
        }
        EXPECT_LE(bestError, 1) << "lag " << bestLag << " gain " << bestGain;
        EXPECT_GT(bestGain, 0.4);  // a centred mono sound, not one side
        EXPECT_LE(bestGain, 1.0);
        // Each channel may be off by one step on its own, so the two may differ by two.
        for (int32_t i = 0; i < kSamples; ++i) ASSERT_LE(std::abs(mix.left[bestLag + i] - mix.right[bestLag + i]), 2) << i;
        // After the slice, silence: the junk behind it never plays.
        for (size_t i = static_cast<size_t>(bestLag) + kSamples + 4; i < mix.left.size(); ++i)
            ASSERT_LE(std::abs(mix.left[i]), 1) << i;
        // Stops the voice and renders out the lookahead, so that the tail does not run into the
        // next case.
        Audio_StopAll(true);
        Render(256);
    }
}

TEST_F(AudioBuffers, AStereoSoundKeepsItsChannelsApart) {
    // Left channel loud, right channel silent: the left output carries the sound.
    struct Case {
        const char* name;
        int32_t type;
    };
    for (const Case& c : {Case{"s16", kS16}, Case{"u8", kU8}}) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes;
        for (int32_t i = 0; i < 4410; ++i) {
            // Fifty frames up and fifty down make a period of 100 frames, 441 Hz at 44100.
            const bool up = (i / 50) % 2 == 0;  // a 441 Hz square wave on the left
            if (c.type == kS16) {
                const int16_t left = up ? 12000 : -12000;
                // One frame is four bytes: the left sample, low byte first, then a zero right
                // sample.
                bytes.insert(bytes.end(), {static_cast<uint8_t>(left & 0xFF), static_cast<uint8_t>((left >> 8) & 0xFF), 0, 0});
            } else {
                // In 8-bit silence is 128, so that is the right channel. The left values are 47
                // steps either side of it, 12032 on the 16-bit scale, about the same level as the
                // other case.
                bytes.insert(bytes.end(), {static_cast<uint8_t>(up ? 175 : 81), 128});
            }
        }
        const int32_t id = Audio_CreateBufferSound(MakeBuffer(bytes), c.type, kRate, 0, 0, kStereo);
        ASSERT_GE(id, 100000);
        ASSERT_GE(Audio_Play(kAudioWithListener, id, 1.0f, 0), 400000);
        const BufferMix mix = Render(4410);
        double left = 0.0, right = 0.0;
        for (size_t i = 0; i < mix.left.size(); ++i) {
            left += std::abs(mix.left[i]);
            right += std::abs(mix.right[i]);
        }
        // The right side need not be fully silent, only under a quarter of the left; the next
        // check makes sure the left is really loud.
        EXPECT_GT(left, 4.0 * right) << left << " " << right;
        EXPECT_GT(left / mix.left.size(), 3000.0);
        Audio_StopAll(true);
        Render(256);
    }
}

TEST_F(AudioBuffers, TheRateIsClampedTo1000To48000AndSetsHowLongTheSoundPlays) {
    // Each sound holds a tenth of a second at the rate it ends up with: 4410 frames of output.
    struct Case {
        int32_t rate;
        int32_t clamped;
    };
    const Case cases[] = {{500, 1000}, {96000, 48000}, {22050, 22050}, {-7, 1000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        // The sample count comes from the clamped rate: 96000 becomes 48000 and gets 4800 samples,
        // -7 becomes 1000 and gets 100. If the sound kept the requested rate, its length would be
        // wrong.
        const int32_t id = Audio_CreateBufferSound(MakeBuffer(Pcm16(Constant(c.clamped / 10, 9000))), kS16, c.rate, 0, 0, kMono);
        ASSERT_GE(id, 100000);
        const AudioSound* sound = Audio_GetSound(id);
        EXPECT_EQ(sound->sampleRate, c.clamped);
        // Asks the library too, so that the record and the buffer that is played cannot disagree.
        EXPECT_EQ(AlBuffer_GetInt(static_cast<uint32_t>(sound->alBuffer), AlBufferParam::kFrequency), c.clamped);
        ASSERT_GE(Audio_Play(kAudioWithListener, id, 1.0f, 0), 400000);
        // Renders about twice the expected length, so a sound that plays too slowly shows up as
        // well as one that is too short.
        const int32_t loud = LoudFrames(Render(9000).left, 2000);
        EXPECT_NEAR(loud, 4410, 30);
        Audio_FreeBufferSound(id);
        Render(256);
    }
}

TEST_F(AudioBuffers, TheLengthIsTheSlicesSampleFramesOverTheRate) {
    struct Case {
        const char* name;
        int32_t type, layout, rate, offset, length;
        float seconds;
    };
    // A buffer of 176400 used bytes: a second of 16-bit stereo at 44100 Hz.
    const Case cases[] = {
        {"s16 stereo, whole buffer", kS16, kStereo, 44100, 0, 0, 1.0f},
        {"s16 mono, whole buffer", kS16, kMono, 44100, 0, 0, 2.0f},
        {"u8 stereo, whole buffer", kU8, kStereo, 44100, 0, 0, 2.0f},
        {"u8 mono at 22050", kU8, kMono, 22050, 0, 0, 8.0f},
        {"three-d is mono", kS16, k3D, 44100, 0, 0, 2.0f},
        {"a slice", kS16, kStereo, 44100, 1000, 88200, 0.5f},
        {"to the end from an offset", kS16, kMono, 44100, 88200, 0, 1.0f},
        {"a trailing odd byte is dropped", kS16, kMono, 44100, 0, 88201, 1.0f},
    };
    // The expected seconds are bytes over frame size over rate: 176400 / 4 / 44100 is 1 for 16-bit
    // stereo, and 176400 / 1 / 22050 is 8 for 8-bit mono. A length of 0 means up to the end, so
    // offset 88200 leaves 88200 bytes, or 44100 mono samples. Of 88201 bytes the last makes no
    // whole sample, and 44100 samples remain.
    const int32_t buffer = MakeBuffer(std::vector<uint8_t>(176400, 0x80));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t id = Audio_CreateBufferSound(buffer, c.type, c.rate, c.offset, c.length, c.layout);
        ASSERT_GE(id, 100000);
        const AudioSound* sound = Audio_GetSound(id);
        EXPECT_FLOAT_EQ(sound->length, c.seconds);
        // The three-d layout counts as one channel.
        EXPECT_EQ(sound->channels, c.layout == kStereo ? 2 : 1);
        EXPECT_EQ(sound->bufferId, buffer);
        const auto name = static_cast<uint32_t>(sound->alBuffer);
        EXPECT_EQ(AlBuffer_GetInt(name, AlBufferParam::kChannels), c.layout == kStereo ? 2 : 1);
        EXPECT_EQ(AlBuffer_GetInt(name, AlBufferParam::kBits), c.type == kS16 ? 16 : 8);
        Audio_FreeBufferSound(id);
    }
}

// ---- refused arguments ---------------------------------------------------------------------------

TEST_F(AudioBuffers, BadArgumentsMakeNoSoundAndSayWhy) {
    const int32_t full = MakeBuffer(std::vector<uint8_t>(100, 1));
    const int32_t empty = MakeBuffer({});
    struct Case {
        int32_t buffer, type, offset, length, layout;
        // Each case fills one of the two and leaves the other empty; both are compared, so a
        // refusal reported in both ways fails.
        std::string logged;  // a log line, or
        std::string shown;   // a script error
    };
    // The full buffer has 100 bytes: 90 + 20 runs past it, offset 99 leaves less than a 16-bit
    // sample, and offset 97 leaves 3 bytes, less than a stereo frame of 4. Two INT_MAX values
    // would add up to -2 in wrapping 32-bit arithmetic and so look as if they fitted.
    const std::vector<Case> cases = {
        {full, 2, 0, 0, kMono, "", "audio_create_buffer_sound: unsupported format (use buffer_u8,buffer_s16)"},
        {full, 5, 0, 0, kMono, "", "audio_create_buffer_sound: unsupported format (use buffer_u8,buffer_s16)"},
        {full, kS16, 0, 0, 3, "", "audio_create_buffer_sound: channels should be audio_mono, audio_stereo, or audio_3d"},
        {full, kS16, 0, 0, -1, "", "audio_create_buffer_sound: channels should be audio_mono, audio_stereo, or audio_3d"},
        {77, kS16, 0, 0, kMono, "audio_create_buffer_sound: Invalid buffer id: 77\n", ""},
        {-1, kS16, 0, 0, kMono, "audio_create_buffer_sound: Invalid buffer id: -1\n", ""},
        {empty, kS16, 0, 0, kMono, "audio_create_buffer_sound: not queueing data, buffer 1 is empty\n", ""},
        {full, kS16, 90, 20, kMono, "audio_create_buffer_sound: not enough data in buffer to create sound with offset 90 length 20", ""},
        {full, kS16, 0, 101, kMono, "audio_create_buffer_sound: not enough data in buffer to create sound with offset 0 length 101", ""},
        {full, kS16, 0, -4, kMono, "audio_create_buffer_sound: not enough data in buffer to create sound with offset 0 length -4", ""},
        {full, kS16, 200, 0, kMono, "audio_create_buffer_sound: not enough data in buffer to create sound with offset 200 length 0", ""},
        {full, kS16, INT_MAX, INT_MAX, kMono,
         "audio_create_buffer_sound: not enough data in buffer to create sound with offset 2147483647 length 2147483647", ""},
        {full, kS16, 99, 0, kMono, "audio_create_buffer_sound: not enough data in buffer to create sound with offset 99 length 0", ""},
        {full, kS16, 97, 0, kStereo, "audio_create_buffer_sound: not enough data in buffer to create sound with offset 97 length 0", ""},
    };
    // The expected log line names buffer 1, so the empty buffer must have that index.
    ASSERT_EQ(empty, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logged + c.shown);
        ClearShownErrors();
        cltest::DebugConsoleCapture log;
        EXPECT_EQ(Audio_CreateBufferSound(c.buffer, c.type, 44100, c.offset, c.length, c.layout), -1);
        EXPECT_EQ(log.text, c.logged);
        EXPECT_EQ(cltest::LastErrorText(), c.shown);
        EXPECT_EQ(LiveBufferSounds(), 0);
        // A refused sound must not leave the buffer marked as in use, as there would be no sound
        // to free it again.
        EXPECT_EQ(Buffer_Get(full)->inUseCount, 0);
    }
}

// ---- the buffer's use counter and freeing ---------------------------------------------------------

TEST_F(AudioBuffers, FreeingStopsTheSoundAndGivesTheBufferBack) {
    // A full second of sound, so the voice still has plenty to play when its sound is freed.
    const int32_t buffer = MakeBuffer(Pcm16(Constant(44100, 9000)));
    const int32_t first = Audio_CreateBufferSound(buffer, kS16, kRate, 0, 0, kMono);
    const int32_t second = Audio_CreateBufferSound(buffer, kS16, kRate, 0, 0, kMono);
    EXPECT_EQ(first, 100000);
    EXPECT_EQ(second, 100001);
    // The counter goes up once for each sound, even when two share one buffer.
    EXPECT_EQ(Buffer_Get(buffer)->inUseCount, 2);

    ASSERT_GE(Audio_Play(kAudioWithListener, first, 1.0f, 1), 400000);
    // Of the 2048 frames the lookahead takes about 256, which leaves some 1790 loud ones.
    EXPECT_GT(LoudFrames(Render(2048).left, 2000), 1500);
    // Taken before the free, because the sound's record cannot be asked for it afterwards.
    const uint32_t name = static_cast<uint32_t>(Audio_GetSound(first)->alBuffer);
    EXPECT_EQ(Audio_FreeBufferSound(first), 1);
    Render(kLookahead);
    EXPECT_EQ(LoudFrames(Render(2048).left, 2), 0) << "its voice stops at once";
    EXPECT_FALSE(AlBuffer_IsBuffer(name));
    EXPECT_EQ(Buffer_Get(buffer)->inUseCount, 1);
    // A second free finds an empty slot; the next two ids lie just below the buffer sounds' range
    // and in the queues' range.
    EXPECT_EQ(Audio_FreeBufferSound(first), 0);
    EXPECT_EQ(Audio_FreeBufferSound(99999), 0);
    EXPECT_EQ(Audio_FreeBufferSound(200000), 0);

    // The emptied slot is taken again first.
    EXPECT_EQ(Audio_CreateBufferSound(buffer, kU8, kRate, 0, 0, kMono), 100000);
    EXPECT_EQ(Buffer_Get(buffer)->inUseCount, 2);
}

TEST_F(AudioBuffers, ABufferThatWentAwayIsNotCountedDownForItsSuccessor) {
    // The event pass deletes a recording's buffer after its event, whatever sounds were made from it.
    const int32_t buffer = MakeBuffer(Pcm16(Constant(100, 1)));
    const int32_t id = Audio_CreateBufferSound(buffer, kS16, kRate, 0, 0, kMono);
    ASSERT_GE(id, 100000);
    Buffer_Delete(buffer);
    const int32_t successor = MakeBuffer(Pcm16(Constant(100, 1)));
    // The new buffer must get the old index, otherwise the test would prove nothing.
    ASSERT_EQ(successor, buffer);
    const int32_t other = Audio_CreateBufferSound(successor, kS16, kRate, 0, 0, kMono);
    ASSERT_GE(other, 100000);
    // The first sound's buffer is gone and its index now names another. Counting down by index
    // alone would bring the successor to 0 while the other sound still uses it.
    EXPECT_EQ(Audio_FreeBufferSound(id), 1);
    EXPECT_EQ(Buffer_Get(successor)->inUseCount, 1);
    EXPECT_EQ(Audio_FreeBufferSound(other), 1);
    EXPECT_EQ(Buffer_Get(successor)->inUseCount, 0);
}

// ---- play queues ---------------------------------------------------------------------------------

class AudioQueues : public AudioBuffers {
protected:
    // Three pieces of a tenth of a second each, at three levels, each from a buffer of its own.
    void QueueThree(int32_t queue) {
        // Levels in the ratio 1 to 2 to 3 let the order be read from the mix, whatever the gain.
        for (int16_t level : {3000, 6000, 9000}) {
            const int32_t buffer = MakeBuffer(Pcm16(Constant(4410, level)));
            m_buffers.push_back(buffer);
            const int32_t instance = Audio_QueueSound(queue, buffer, 0, 0);
            ASSERT_GE(instance, 400000);
            // Zero stands for no voice yet, which cannot be mistaken for a voice id.
            if (m_instance) {
                EXPECT_EQ(instance, m_instance) << "every piece goes to the queue's one voice";
            }
            m_instance = instance;
        }
    }
    // Renders in ticks of 1024 frames, running the queues' part of the audio tick after each.
    BufferMix RenderTicks(int32_t ticks, std::vector<audiotest::FiredEvent>* events) {
        // The queues are processed after each render, because a piece can be reported only once
        // its frames have been mixed. Events are appended, so over several calls the caller's list
        // holds all that were fired.
        BufferMix all;
        for (int32_t i = 0; i < ticks; ++i) {
            const BufferMix mix = Render(1024);
            all.left.insert(all.left.end(), mix.left.begin(), mix.left.end());
            all.right.insert(all.right.end(), mix.right.begin(), mix.right.end());
            Audio_ProcessQueues();
            for (const auto& event : audiotest::FireEvents()) events->push_back(event);
        }
        return all;
    }
    void ExpectPlaybackEvents(const std::vector<audiotest::FiredEvent>& events, int32_t queue,
                              const std::vector<int32_t>& buffers, double shutdown) {
        // Must stop here on a mismatch, since the loop below indexes both lists by the same
        // position.
        ASSERT_EQ(events.size(), buffers.size());
        for (size_t i = 0; i < events.size(); ++i) {
            EXPECT_EQ(events[i].subtype, 74);
            const std::map<std::string, double> want = {
                {"queue_id", queue}, {"buffer_id", buffers[i]}, {"queue_shutdown", shutdown}};
            // Compares the whole map, so an extra key with a real value fails as well as a missing
            // one.
            EXPECT_EQ(events[i].values, want) << i;
        }
    }

    std::vector<int32_t> m_buffers;
    int32_t m_instance = 0;
};

TEST_F(AudioQueues, PiecesPlayInOrderAndEachIsReportedOnceItHasPlayed) {
    cltest::DebugConsoleCapture log;
    const int32_t queue = Audio_CreatePlayQueue(kS16, kRate, kMono);
    EXPECT_EQ(queue, 200000);
    EXPECT_EQ(log.text, "create queue 200000\n");
    QueueThree(queue);
    EXPECT_EQ(LiveBufferSounds(), 3);
    for (int32_t buffer : m_buffers) EXPECT_EQ(Buffer_Get(buffer)->inUseCount, 1);

    std::vector<audiotest::FiredEvent> events;
    // These ticks come before the play call, so neither sound nor event may appear.
    EXPECT_EQ(LoudFrames(RenderTicks(2, &events).left, 2), 0) << "queuing does not start playback";
    EXPECT_TRUE(events.empty());

    const int32_t instance = Audio_Play(kAudioWithListener, queue, 1.0f, 0);
    ASSERT_GE(instance, 400000);
    EXPECT_EQ(Audio_Play(kAudioWithListener, queue, 1.0f, 0), -1) << "a queue that plays already";
    // The first piece, and a little of the second: only the first is reported.
    BufferMix mix = RenderTicks(5, &events);
    ExpectPlaybackEvents(events, queue, {m_buffers[0]}, 0.0);
    // Seventeen ticks in all are 17408 frames, past the end of the third piece at 13486.
    BufferMix rest = RenderTicks(12, &events);
    mix.left.insert(mix.left.end(), rest.left.begin(), rest.left.end());
    ExpectPlaybackEvents(events, queue, m_buffers, 0.0);

    // The levels follow in queue order, each for a tenth of a second, then silence.
    const auto start = static_cast<size_t>(std::find_if(mix.left.begin(), mix.left.end(), [](int32_t s) { return std::abs(s) > 500; }) - mix.left.begin());
    ASSERT_LT(start, 1024u);
    // Each level is read 2205 frames into its piece, the middle, away from the joins. The exact
    // gain is not known, so the later two are compared with the first.
    const int32_t quiet = mix.left[start + 2205];
    const int32_t middle = mix.left[start + 4410 + 2205];
    const int32_t loud = mix.left[start + 8820 + 2205];
    EXPECT_NEAR(middle, 2 * quiet, 3);
    EXPECT_NEAR(loud, 3 * quiet, 3);
    // Three pieces are 13230 frames; the 8 more allow for a soft edge at the end.
    EXPECT_EQ(LoudFrames(std::vector<int32_t>(mix.left.begin() + start + 13230 + 8, mix.left.end()), 1), 0);

    // The played pieces are freed and their buffers are no longer in use.
    EXPECT_EQ(LiveBufferSounds(), 0);
    for (int32_t buffer : m_buffers) EXPECT_EQ(Buffer_Get(buffer)->inUseCount, 0);
}

TEST_F(AudioQueues, FreeingAQueueReportsThePiecesNotPlayedYet) {
    struct Case {
        const char* name;
        int32_t ticksPlayed;  // 0: never played
        size_t playedPieces;
    };
    // Six ticks are 6144 frames, so the first piece is done and the second is partly played.
    for (const Case& c : {Case{"never played", 0, 0}, Case{"one piece played", 6, 1}}) {
        SCOPED_TRACE(c.name);
        // The fixture is shared by both cases, and ids left from the first would be checked
        // against the second queue.
        m_buffers.clear();
        m_instance = 0;
        const int32_t queue = Audio_CreatePlayQueue(kS16, kRate, kMono);
        ASSERT_EQ(queue, 200000) << "the freed queue's slot is taken again";
        QueueThree(queue);
        std::vector<audiotest::FiredEvent> events;
        if (c.ticksPlayed > 0) {
            ASSERT_GE(Audio_Play(kAudioWithListener, queue, 1.0f, 0), 400000);
            RenderTicks(c.ticksPlayed, &events);
        }
        ASSERT_EQ(events.size(), c.playedPieces);
        EXPECT_EQ(Audio_FreePlayQueue(queue), 1);
        // A piece that was cut off while playing counts as not played, so it is reported here
        // along with the one after it.
        const std::vector<int32_t> rest(m_buffers.begin() + static_cast<long>(c.playedPieces), m_buffers.end());
        // The shutdown value is 1 for these, where pieces reported in normal play carry 0.
        ExpectPlaybackEvents(audiotest::FireEvents(), queue, rest, 1.0);
        Render(kLookahead);
        EXPECT_EQ(LoudFrames(Render(4096).left, 1), 0);
        EXPECT_EQ(Audio_FreePlayQueue(queue), 0);
        EXPECT_EQ(Audio_GetSound(queue), nullptr);
        EXPECT_EQ(LiveBufferSounds(), 0);
        for (int32_t buffer : m_buffers) EXPECT_EQ(Buffer_Get(buffer)->inUseCount, 0);
    }
}

TEST_F(AudioQueues, AQueueWithoutAFreeVoiceDropsThePiece) {
    StartAudio(3);  // four voices
    const int32_t busy = Audio_CreateBufferSound(MakeBuffer(Pcm16(Constant(441, 100))), kS16, kRate, 0, 0, kMono);
    // One sound played four times takes every voice.
    for (int32_t i = 0; i < 4; ++i) ASSERT_GE(Audio_Play(kAudioWithListener, busy, 50.0f, 1), 400000);
    // Creating the queue still succeeds; a voice is needed only when the first piece is queued.
    const int32_t queue = Audio_CreatePlayQueue(kS16, kRate, kMono);
    const int32_t buffer = MakeBuffer(Pcm16(Constant(441, 100)));
    cltest::DebugConsoleCapture log;
    EXPECT_EQ(Audio_QueueSound(queue, buffer, 0, 0), -1);
    EXPECT_EQ(log.text, "audio_queue_buffer_sound : no voice free for queue 200000\n");
    // The one left is the sound that keeps the voices busy: the piece's own sound is gone again
    // and its buffer released.
    EXPECT_EQ(LiveBufferSounds(), 1);
    EXPECT_EQ(Buffer_Get(buffer)->inUseCount, 0);
}

TEST_F(AudioQueues, QueueArgumentsAreCheckedAndTheRateClamped) {
    struct Create {
        int32_t type, rate, layout;
        int32_t sampleRate;  // 0: refused with the shown error
        const char* shown;
    };
    // The row with type 6 and layout 7 is wrong in both, and expects the layout message: the
    // layout is checked before the type.
    const Create creates[] = {
        {kS16, 500, kMono, 1000, ""},
        {kU8, 96000, kStereo, 48000, ""},
        {kS16, 22050, k3D, 22050, ""},
        {kS16, 22050, 3, 0, "audio_create_play_queue: channels should be audio_mono, audio_stereo, or audio_3d"},
        {6, 22050, 7, 0, "audio_create_play_queue: channels should be audio_mono, audio_stereo, or audio_3d"},
        {6, 22050, kMono, 0, "audio_create_play_queue: unsupported format (use buffer_u8,buffer_s16)"},
    };
    for (const Create& c : creates) {
        SCOPED_TRACE(c.shown);
        ClearShownErrors();
        const int32_t id = Audio_CreatePlayQueue(c.type, c.rate, c.layout);
        EXPECT_EQ(cltest::LastErrorText(), c.shown);
        if (c.sampleRate == 0) {
            EXPECT_EQ(id, -1);
            continue;
        }
        const AudioSound* queue = Audio_GetSound(id);
        ASSERT_NE(queue, nullptr);
        EXPECT_EQ(queue->isQueue, 1);
        EXPECT_EQ(queue->sampleRate, c.sampleRate);
        EXPECT_EQ(queue->queueFormat, c.type);
        EXPECT_EQ(queue->queueChannels, c.layout);
    }

    // The first of the three queues accepted above, which took 200000 to 200002; so 200003 is the
    // first id without a queue.
    const int32_t queue = 200000;
    const int32_t buffer = MakeBuffer(Pcm16(Constant(10, 1)));
    struct Queue {
        int32_t queue, buffer, offset, length;
        std::string logged;
    };
    // The queue id is checked first. A bad buffer or range is then reported twice, by the sound
    // creation and by the queue that gets -1 from it. The buffer has 20 bytes, so offset 18 with
    // length 4 ends at 22; that message has no line break, and the two run together.
    const std::vector<Queue> queues = {
        {199999, buffer, 0, 0, "audio_queue_buffer_sound : Invalid queue id: 199999\n"},
        {200003, buffer, 0, 0, "audio_queue_buffer_sound : Invalid queue id: 200003\n"},
        {100000, buffer, 0, 0, "audio_queue_buffer_sound : Invalid queue id: 100000\n"},
        {queue, 55, 0, 0,
         "audio_create_buffer_sound: Invalid buffer id: 55\naudio_queue_buffer_sound : Invalid buffer sound id: -1\n"},
        {queue, buffer, 18, 4,
         "audio_create_buffer_sound: not enough data in buffer to create sound with offset 18 length 4"
         "audio_queue_buffer_sound : Invalid buffer sound id: -1\n"},
    };
    for (const Queue& q : queues) {
        SCOPED_TRACE(q.logged);
        cltest::DebugConsoleCapture log;
        EXPECT_EQ(Audio_QueueSound(q.queue, q.buffer, q.offset, q.length), -1);
        EXPECT_EQ(log.text, q.logged);
    }
    EXPECT_EQ(LiveBufferSounds(), 0);
    EXPECT_EQ(Buffer_Get(buffer)->inUseCount, 0);
    // A refused piece was never part of the queue, so no playback event tells of it.
    EXPECT_TRUE(audiotest::FireEvents().empty());
}

}  // namespace

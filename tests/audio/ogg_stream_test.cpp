// Ogg sounds on the loopback device: whole-sound decoding into one buffer, the sound information and file
// paths, and streams that the worker threads keep fed, heard sample by sample in the rendered mix.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "audio/ogg_channel.h"
#include "audio/tick.h"
#include "audio/voice.h"
#include "ogg_test_support.h"
#include "port/audio_al.h"
#include "support/capture_console.h"
#include "support/game_folders.h"
#include "support/test_support.h"

namespace {

using namespace oggtest;

class OggStream : public LoopbackTest {
protected:
    void SetUp() override {
        LoopbackTest::SetUp();
        m_steps = ReadAudioFixture("steps_stereo.ogg");
        m_tone = ReadAudioFixture("tone_stereo.ogg");
        ASSERT_FALSE(m_steps.empty());
        m_stepsPcm = DecodeWhole(m_steps);
        ASSERT_EQ(m_stepsPcm.size(), 2u * 4 * kRate);
    }

    static AlSourceState State(int32_t source) { return AlSource_GetState(g_Audio.sources[source]); }

    std::vector<uint8_t> m_steps, m_tone;
    std::vector<int16_t> m_stepsPcm;
};

TEST_F(OggStream, DecompressOggMakesOneBufferThatPlaysTheWholeSound) {
    struct Case {
        const char* file;
        int32_t channels, rate;
    };
    const Case cases[] = {{"steps_stereo.ogg", 2, 44100}, {"tone_stereo.ogg", 2, 22050}, {"tone_mono.ogg", 1, 22050}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::vector<uint8_t> bytes = ReadAudioFixture(c.file);
        const std::vector<int16_t> whole = DecodeWhole(bytes);
        AudioSound* sound = AddMemorySound(bytes, c.file);
        cltest::DebugConsoleCapture log;
        const uint32_t buffer = DecompressOgg(sound);
        ASSERT_NE(buffer, 0u);
        EXPECT_EQ(log.text, std::string("Decoding ogg ") + c.file + " ...\n");
        EXPECT_EQ(AlBuffer_GetInt(buffer, AlBufferParam::kSize), static_cast<int32_t>(whole.size() * 2));
        EXPECT_EQ(AlBuffer_GetInt(buffer, AlBufferParam::kChannels), c.channels);
        EXPECT_EQ(AlBuffer_GetInt(buffer, AlBufferParam::kFrequency), c.rate);
        if (c.rate == kRate) {
            // At the device's rate the buffer is heard exactly as decoded.
            AlSource_SetInt(g_Audio.sources[0], AlSourceParam::kBuffer, static_cast<int32_t>(buffer));
            AlSource_Play(g_Audio.sources[0]);
            const std::vector<int16_t> heard = Render(static_cast<int32_t>(whole.size() / 2));
            EXPECT_LE(MaxDifference(heard, 0, whole, 0, whole.size() / 2), kTolerance);
            AlSource_Stop(g_Audio.sources[0]);
            AlSource_SetInt(g_Audio.sources[0], AlSourceParam::kBuffer, 0);
        }
        sound->alBuffer = static_cast<int32_t>(buffer);  // freed with the sound
    }
}

TEST_F(OggStream, DecompressOggRefusesBytesThatAreNoOggStream) {
    std::vector<uint8_t> garbage(4096);
    for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<uint8_t>(i * 7 + 3);
    // The first page's header intact, the rest of the file cut off: no length can be read.
    const std::vector<uint8_t> cut(m_steps.begin(), m_steps.begin() + 60);
    struct Case {
        const char* name;
        const std::vector<uint8_t>* bytes;
    };
    const Case cases[] = {{"garbage", &garbage}, {"cut", &cut}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AudioSound* sound = AddMemorySound(*c.bytes, c.name);
        cltest::DebugConsoleCapture log;
        EXPECT_EQ(DecompressOgg(sound), 0u);
        EXPECT_NE(log.text.find(std::string("opening ogg stream for ") + c.name + "\n"), std::string::npos) << log.text;
    }
    AudioSound empty;
    cltest::DebugConsoleCapture log;
    EXPECT_EQ(DecompressOgg(&empty), 0u);
    EXPECT_EQ(log.text, "");
}

TEST_F(OggStream, SoundInformationFromMemoryAndFromTheGameFolder) {
    cltest::TempDir game;
    {
        std::ofstream out(game.path() + "/steps.ogg", std::ios::binary);
        out.write(reinterpret_cast<const char*>(m_steps.data()), static_cast<std::streamsize>(m_steps.size()));
    }
    cltest::PointAtGame(game.path() + "/", "oggtest");

    AudioSound* memory = AddMemorySound(m_steps, "memory");
    OggAudio_ReadInfo(memory);
    EXPECT_FLOAT_EQ(memory->length, 4.0f);
    EXPECT_EQ(memory->sampleRate, 44100);
    EXPECT_EQ(memory->channels, 2);
    EXPECT_EQ(memory->totalSamples, 4 * kRate);

    auto* streamed = new AudioSound;
    streamed->streamed = 1;
    AddSound(streamed, "steps.ogg");
    OggAudio_ReadInfo(streamed);  // resolves the path on the way
    ASSERT_NE(streamed->path, nullptr);
    EXPECT_TRUE(std::filesystem::equivalent(streamed->path, game.path() + "/steps.ogg"));
    EXPECT_FLOAT_EQ(streamed->length, 4.0f);
    EXPECT_EQ(streamed->totalSamples, 4 * kRate);

    // A missing file and bytes that are no Ogg stream leave the length unknown.
    auto* missing = new AudioSound;
    missing->streamed = 1;
    AddSound(missing, "missing.ogg");
    EXPECT_FALSE(OggAudio_ResolvePath(missing));
    cltest::DebugConsoleCapture log;
    OggAudio_ReadInfo(missing);
    EXPECT_EQ(log.text.rfind("can't find file for missing.ogg at ", 0), 0u) << log.text;
    EXPECT_EQ(missing->length, -1.0f);
    EXPECT_EQ(missing->path, nullptr);
    const std::vector<uint8_t> garbage(500, 0x4f);
    AudioSound* bad = AddMemorySound(garbage, "bad");
    OggAudio_ReadInfo(bad);
    EXPECT_EQ(bad->length, -1.0f);
    EXPECT_EQ(bad->totalSamples, 0);

    // Playing a streamed sound whose file was never found is refused with the engine's line.
    log.text.clear();
    EXPECT_EQ(OggAudio_PlaySound(0, missing, false, 0, 0, -1), -1);
    EXPECT_EQ(log.text, "COggAudio::PlaySound- could not find audio file for sound missing.ogg\n");
}

TEST_F(OggStream, AStreamIsHeardWholeThenItsChannelEnds) {
    cltest::TempDir game;
    {
        std::ofstream out(game.path() + "/steps.ogg", std::ios::binary);
        out.write(reinterpret_cast<const char*>(m_steps.data()), static_cast<std::streamsize>(m_steps.size()));
    }
    cltest::PointAtGame(game.path() + "/", "oggtest");
    auto* fromFile = new AudioSound;
    fromFile->streamed = 1;
    AddSound(fromFile, "steps.ogg");
    ASSERT_TRUE(OggAudio_ResolvePath(fromFile));
    AudioSound* fromMemory = AddMemorySound(m_steps, "memory");

    struct Case {
        const char* name;
        AudioSound* sound;
        int32_t source;
    };
    const Case cases[] = {{"file", fromFile, 5}, {"memory", fromMemory, 126}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The channel of source s is channel s div 4 of thread s mod 4.
        EXPECT_EQ(OggAudio_PlaySound(c.source, c.sound, false, 0, 0, -1), c.source / 4);
        EXPECT_TRUE(OggAudio_ChannelActive(c.source));
        const std::vector<int16_t> heard = Render(4 * kRate + kRate / 2);
        EXPECT_LE(MaxDifference(heard, 0, m_stepsPcm, 0, 4 * kRate), kTolerance);
        EXPECT_LE(Peak(heard, 4 * kRate, kRate / 2), kTolerance);  // nothing after the end
        EXPECT_FALSE(OggAudio_ChannelActive(c.source));
        EXPECT_EQ(State(c.source), AlSourceState::kStopped);
        EXPECT_EQ(AlSource_GetInt(g_Audio.sources[c.source], AlSourceParam::kBuffersQueued), 0);
        int32_t played = -1;
        ASSERT_TRUE(OggAudio_ChannelProgress(c.source, &played, nullptr));
        EXPECT_EQ(played, 0);  // the stop resets it
    }
    // Sources whose thread never started (thread 0 here) have no channel.
    EXPECT_FALSE(OggAudio_ChannelActive(4));
    EXPECT_FALSE(OggAudio_ChannelProgress(4, nullptr, nullptr));
}

TEST_F(OggStream, ALoopingStreamCrossesItsEndWithoutAGap) {
    // tone_stereo.ogg is 2 s at 22050 Hz: compare at its own rate through a device of that rate.
    Audio_ResetState();
    g_Audio.loopbackRate = 22050;
    Audio_ChooseEngine(true);
    Audio_Start();
    ASSERT_TRUE(g_Audio.started);
    const std::vector<int16_t> once = DecodeWhole(m_tone);
    const size_t frames = once.size() / 2;
    AudioSound* sound = AddMemorySound(m_tone, "tone");
    ASSERT_EQ(OggAudio_PlaySound(3, sound, true, 0, 0, -1), 0);
    const std::vector<int16_t> heard = Render(static_cast<int32_t>(2 * frames + frames / 2));
    EXPECT_LE(MaxDifference(heard, 0, once, 0, frames), kTolerance);
    EXPECT_LE(MaxDifference(heard, frames, once, 0, frames), kTolerance);
    EXPECT_LE(MaxDifference(heard, 2 * frames, once, 0, frames / 2), kTolerance);
    EXPECT_TRUE(OggAudio_ChannelActive(3));
    int32_t played = 0;
    ASSERT_TRUE(OggAudio_ChannelProgress(3, &played, nullptr));
    // 2.5 passes of 88200 bytes in 64 KB buffers: every buffer heard to its end was counted.
    EXPECT_EQ(played, static_cast<int32_t>(2.5 * 88200 * 2 / 65536));

    OggAudio_StopChannel(3);
    OggAudio_Flush();
    EXPECT_FALSE(OggAudio_ChannelActive(3));
    EXPECT_EQ(AlSource_GetInt(g_Audio.sources[3], AlSourceParam::kBuffersQueued), 0);
    EXPECT_LE(Peak(Render(2048), 0, 2048), kTolerance);
}

TEST_F(OggStream, StartOffsetAndSeeksLandWhereAsked) {
    AudioSound* sound = AddMemorySound(m_steps, "steps");
    // A start offset of 2.5 s begins at 2500 ms.
    OggAudio_PlaySound(7, sound, false, 2.5f, 0, -1);
    std::vector<int16_t> heard = Render(kRate / 2);
    EXPECT_LE(MaxDifference(heard, 0, m_stepsPcm, static_cast<size_t>(2.5 * kRate), kRate / 2), kTolerance);
    float start = 0;
    ASSERT_TRUE(OggAudio_ChannelProgress(7, nullptr, &start));
    EXPECT_FLOAT_EQ(start, 2.5f);

    // A seek while paused leaves the source paused at the new position.
    OggAudio_PauseChannel(7);
    EXPECT_EQ(State(7), AlSourceState::kPaused);
    OggAudio_SeekChannel(7, 1.0f);
    OggAudio_Flush();
    EXPECT_EQ(State(7), AlSourceState::kPaused);
    EXPECT_LE(Peak(Render(2048), 0, 2048), kTolerance);
    OggAudio_ResumeChannel(7);
    EXPECT_EQ(State(7), AlSourceState::kPlaying);
    heard = Render(kRate);
    EXPECT_LE(MaxDifference(heard, 0, m_stepsPcm, kRate, kRate), kTolerance);
    ASSERT_TRUE(OggAudio_ChannelProgress(7, nullptr, &start));
    EXPECT_FLOAT_EQ(start, 1.0f);

    // A seek after the end of the data was reached plays on from the new position.
    heard = Render(static_cast<int32_t>(1.99 * kRate));  // to 3.99 s: the decoder has reached the end
    OggAudio_SeekChannel(7, 0.5f);
    heard = Render(kRate);
    EXPECT_LE(MaxDifference(heard, 0, m_stepsPcm, kRate / 2, kRate), kTolerance);
    EXPECT_TRUE(OggAudio_ChannelActive(7));

    // Positions no stream reaches, or no number at all, are taken without harm: a seek past the end ends the
    // stream, a position that is no number starts it again.
    OggAudio_SeekChannel(7, 1e12f);
    OggAudio_Flush();
    OggAudio_SeekChannel(7, std::nanf(""));
    heard = Render(kRate / 4);
    EXPECT_LE(MaxDifference(heard, 0, m_stepsPcm, 0, kRate / 4), kTolerance);
}

TEST_F(OggStream, CommandsPostedWhileTheThreadsAreSuspendedWaitForThem) {
    AudioSound* sound = AddMemorySound(m_steps, "steps");
    const std::vector<uint8_t> garbage(1000, 0x33);
    AudioSound* bad = AddMemorySound(garbage, "bad");
    OggAudio_PlaySound(1, sound, true, 0, 0, -1);  // starts thread 1
    OggAudio_PlaySound(21, bad, false, 0, 0, -1);  // leaves a line in its log
    OggAudio_Flush();
    {
        cltest::DebugConsoleCapture log;
        Audio_Suspend();
        EXPECT_EQ(log.text, "Suspending Audio...\nOgg thread 1 suspended\nAudio Suspended\n");
    }
    EXPECT_TRUE(g_Audio.ogg.suspended);
    {
        // The tick does nothing while audio is suspended: the threads' log waits for it.
        cltest::DebugConsoleCapture log;
        Audio_Tick();
        EXPECT_EQ(log.text, "");
    }

    // Stopping a channel that has a pending play discards the play and ends the channel.
    OggAudio_PlaySound(9, sound, false, 0, 0, -1);
    OggAudio_StopChannel(9);
    // A pause that reaches a pending play makes it start paused.
    OggAudio_PlaySound(13, sound, false, 0, 0, -1);
    OggAudio_PauseChannel(13);
    // A pause then a resume before the play was taken leave it playing.
    OggAudio_PlaySound(17, sound, false, 0, 0, -1);
    OggAudio_PauseChannel(17);
    OggAudio_ResumeChannel(17);
    OggAudio_Flush();
    EXPECT_EQ(State(9), AlSourceState::kInitial);
    EXPECT_EQ(State(13), AlSourceState::kInitial);

    EXPECT_TRUE(Audio_Resume());
    EXPECT_FALSE(Audio_Resume());
    {
        cltest::DebugConsoleCapture log;
        Audio_Tick();
        EXPECT_EQ(log.text.rfind("(1): ov_open_callbacks error", 0), 0u) << log.text;
    }
    OggAudio_Flush();
    EXPECT_FALSE(OggAudio_ChannelActive(9));
    EXPECT_EQ(State(9), AlSourceState::kInitial);
    EXPECT_TRUE(OggAudio_ChannelActive(13));
    EXPECT_EQ(State(13), AlSourceState::kPaused);
    EXPECT_EQ(State(17), AlSourceState::kPlaying);
    OggAudio_ResumeChannel(13);
    EXPECT_EQ(State(13), AlSourceState::kPlaying);
}

TEST_F(OggStream, AStreamThatCannotBeOpenedStaysSilentAndTheThreadLogReachesTheConsole) {
    const std::vector<uint8_t> garbage(1000, 0x33);
    AudioSound* bad = AddMemorySound(garbage, "bad");
    EXPECT_EQ(OggAudio_PlaySound(6, bad, false, 0, 0, -1), 1);
    OggAudio_Flush();
    cltest::DebugConsoleCapture log;
    OggAudio_Update();
    EXPECT_EQ(log.text.rfind("(2): ov_open_callbacks error -", 0), 0u) << log.text;
    log.text.clear();
    OggAudio_Update();  // flushed once
    EXPECT_EQ(log.text, "");
    // The channel stays taken, and silent, until it is stopped.
    EXPECT_TRUE(OggAudio_ChannelActive(6));
    EXPECT_LE(Peak(Render(2048), 0, 2048), kTolerance);
    OggAudio_StopChannel(6);
    OggAudio_Flush();
    EXPECT_FALSE(OggAudio_ChannelActive(6));
    // A sound with neither bytes nor a file plays nothing.
    AudioSound nothing;
    nothing.compressed = 1;
    EXPECT_EQ(OggAudio_PlaySound(6, &nothing, false, 0, 0, -1), -1);
    EXPECT_EQ(OggAudio_PlaySound(-1, bad, false, 0, 0, -1), -1);
    EXPECT_EQ(OggAudio_PlaySound(g_Audio.sourceCount, bad, false, 0, 0, -1), -1);
}

TEST_F(OggStream, ShutDownWhilePlayingJoinsTheThreadsAndForgetsTheChannels) {
    AudioSound* sound = AddMemorySound(m_steps, "steps");
    for (int32_t source : {0, 1, 2, 3, 64}) OggAudio_PlaySound(source, sound, true, 0, 0, -1);
    Render(kRenderStep);
    OggAudio_Shutdown();
    EXPECT_EQ(g_Audio.ogg.engine, nullptr);
    EXPECT_FALSE(OggAudio_ChannelActive(0));
    for (int32_t source : {0, 1, 2, 3, 64}) EXPECT_EQ(State(source), AlSourceState::kStopped);
    // A play after the shut-down starts the thread again.
    EXPECT_EQ(OggAudio_PlaySound(0, sound, false, 0, 0, -1), 0);
    EXPECT_LE(MaxDifference(Render(kRate / 4), 0, m_stepsPcm, 0, kRate / 4), kTolerance);
}

}  // namespace

namespace {

using namespace oggtest;

// The voice engine and the streaming threads together: an Ogg sound played as a voice streams from its
// channel, reports the position being heard, and its voice is freed by the tick once the stream ended.
TEST_F(LoopbackTest, AnOggVoiceStreamsAndIsReleasedByTheTickWhenItEnds) {
    const std::vector<uint8_t> steps = ReadAudioFixture("steps_stereo.ogg");
    const std::vector<int16_t> pcm = DecodeWhole(steps);
    int32_t id = 0;
    AddMemorySound(steps, "steps", &id);
    const int32_t voice = Audio_Play(kAudioWithListener, id, 1.0f, 0);
    ASSERT_GE(voice, 400000);
    std::vector<int16_t> heard = Render(static_cast<int32_t>(1.5 * kRate));
    EXPECT_LE(MaxDifference(heard, 0, pcm, 0, static_cast<size_t>(1.5 * kRate)), kTolerance);
    EXPECT_NEAR(Audio_GetTrackPos(voice), 1.5, 0.002);
    Audio_Tick();
    EXPECT_TRUE(Audio_IsPlaying(voice));
    heard = Render(3 * kRate);
    EXPECT_LE(MaxDifference(heard, 0, pcm, static_cast<size_t>(1.5 * kRate), static_cast<size_t>(2.5 * kRate)), kTolerance);
    Audio_Tick();
    EXPECT_FALSE(Audio_IsPlaying(voice));
}

// An Ogg voice sought while it plays answers the position asked for at once, before its streaming thread has
// carried the seek out, and plays on from there.
TEST_F(LoopbackTest, ASoughtOggVoiceAnswersTheAskedPositionAtOnce) {
    const std::vector<uint8_t> steps = ReadAudioFixture("steps_stereo.ogg");
    int32_t id = 0;
    AddMemorySound(steps, "steps", &id);
    const int32_t voice = Audio_Play(kAudioWithListener, id, 1.0f, 0);
    Render(2 * kRate);
    ASSERT_NEAR(Audio_GetTrackPos(voice), 2.0, 0.002);
    for (const float target : {0.5f, 3.25f, 1.0f}) {
        SCOPED_TRACE(target);
        Audio_SetTrackPos(voice, target);
        EXPECT_FLOAT_EQ(Audio_GetTrackPos(voice), target);
        Render(kRate / 4);
        EXPECT_NEAR(Audio_GetTrackPos(voice), target + 0.25, 0.002);
    }
}

// A seek or pause that reaches an Ogg voice after its stop was posted, before the streaming thread took
// the stop, does not undo it: the stream ends and the voice is freed.
TEST_F(LoopbackTest, AStopPostedToAnOggVoiceWinsOverALaterSeekOrPause) {
    const std::vector<uint8_t> steps = ReadAudioFixture("steps_stereo.ogg");
    int32_t id = 0;
    AddMemorySound(steps, "steps", &id);
    struct Case {
        const char* what;
        void (*after)(int32_t voice);
    };
    const Case cases[] = {
        {"seek", [](int32_t voice) { Audio_SetTrackPos(voice, 1.0f); }},
        {"pause", [](int32_t voice) { Audio_PauseSound(voice); }},
        {"seek and pause", [](int32_t voice) {
             Audio_SetTrackPos(voice, 1.0f);
             Audio_PauseSound(voice);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int32_t voice = Audio_Play(kAudioWithListener, id, 1.0f, 1);
        Render(kRate / 4);
        Audio_StopAll(true);
        c.after(voice);
        Render(kRenderStep);
        Audio_Tick();
        EXPECT_FALSE(Audio_IsPlaying(voice));
        EXPECT_LE(Peak(Render(kRenderStep), 0, kRenderStep), kTolerance);
    }
}

// An Ogg sound stopped by a script fades out for a tick, then its stream is told to stop: until the stream
// has stopped (here its thread is held) neither its instance nor its sound counts as playing again.
TEST_F(LoopbackTest, AnOggVoiceBeingStoppedIsNotPlaying) {
    const std::vector<uint8_t> steps = ReadAudioFixture("steps_stereo.ogg");
    int32_t id = 0;
    AddMemorySound(steps, "steps", &id);
    const int32_t voice = Audio_Play(kAudioWithListener, id, 1.0f, 1);
    Render(kRenderStep);
    Audio_StopSound(voice);
    OggWorker_SetSuspendFlag(true);
    OggAudio_Flush();
    for (int tick = 0; tick < 3; ++tick) {
        SCOPED_TRACE(tick);
        Audio_Tick();
        EXPECT_FALSE(Audio_IsPlaying(voice));
        EXPECT_FALSE(Audio_IsPlaying(id));
    }
    OggWorker_SetSuspendFlag(false);
    OggAudio_Flush();
    Audio_Tick();
    EXPECT_EQ(Audio_FindVoice(voice)->active, 0);
}

// A mixer that gets ahead of the streaming threads (here they are held while a burst is rendered) plays a
// source's two queued buffers to their end and stops it. A one-second stream has data left then: its voice
// plays on, and the rest is heard once the thread catches up; only the real end frees it. A looping stream
// beside it, run dry in the same burst, plays on as well.
TEST_F(LoopbackTest, AStreamThatRanDryBeforeItsRefillPlaysOnToItsEnd) {
    const std::vector<uint8_t> loud = ReadAudioFixture("loud_stereo.ogg");
    const std::vector<uint8_t> silence = ReadAudioFixture("silence_stereo_10s.ogg");
    const std::vector<int16_t> pcm = DecodeWhole(loud);
    ASSERT_EQ(pcm.size(), 2u * kRate);
    int32_t loudId = 0, silenceId = 0;
    AddMemorySound(loud, "loud", &loudId);
    AddMemorySound(silence, "silence", &silenceId);
    const int32_t once = Audio_Play(kAudioWithListener, loudId, 1.0f, 0);
    const int32_t looping = Audio_Play(kAudioWithListener, silenceId, 1.0f, 1);
    ASSERT_GE(once, 400000);
    ASSERT_GE(looping, 400000);
    std::vector<int16_t> heard = Render(kRenderStep);

    RenderDryBurst(heard, pcm);  // both sources run dry

    for (int tick = 0; tick < 2; ++tick) {
        SCOPED_TRACE(tick);
        Audio_Tick();
        EXPECT_TRUE(Audio_IsPlaying(once));
        EXPECT_TRUE(Audio_IsPlaying(looping));
    }
    // The rest of the stream, from where the source stopped, then nothing.
    constexpr int32_t kRest = kRate - kQueuedFrames;
    heard = Render(kRest + kRate / 4);
    EXPECT_LE(MaxDifference(heard, 0, pcm, kQueuedFrames, kRest), kTolerance);
    EXPECT_LE(Peak(heard, kRest, kRate / 4), kTolerance);
    Audio_Tick();
    EXPECT_FALSE(Audio_IsPlaying(once));
    EXPECT_TRUE(Audio_IsPlaying(looping));
}

// A chain whose second stream is cut: the sound information, the track position and the streaming threads
// open its first stream, from memory and from a file, every time (none of those opens leaves memory behind).
TEST_F(LoopbackTest, ACutChainPlaysItsFirstStreamFromMemoryAndFromAFile) {
    const std::vector<uint8_t> steps = ReadAudioFixture("steps_stereo.ogg");
    const std::vector<uint8_t> tail = ReadAudioFixture("tone_mono.ogg");
    const std::vector<int16_t> pcm = DecodeWhole(steps);
    std::vector<uint8_t> chain = steps;
    chain.insert(chain.end(), tail.begin(), tail.begin() + static_cast<ptrdiff_t>(tail.size() / 2));
    cltest::TempDir game;
    std::ofstream(game.path() + "/chain.ogg", std::ios::binary)
        .write(reinterpret_cast<const char*>(chain.data()), static_cast<std::streamsize>(chain.size()));
    cltest::PointAtGame(game.path() + "/", "oggtest");
    int32_t memoryId = 0;
    AudioSound* memory = AddMemorySound(chain, "memory", &memoryId);
    auto* streamed = new AudioSound;
    streamed->streamed = 1;
    const int32_t streamedId = AddSound(streamed, "chain.ogg");
    for (AudioSound* sound : {memory, streamed}) {
        OggAudio_ReadInfo(sound);
        EXPECT_FLOAT_EQ(sound->length, 4.0f);
    }
    for (int round = 0; round < 3; ++round) {
        for (const int32_t id : {memoryId, streamedId}) {
            SCOPED_TRACE(id);
            const int32_t voice = Audio_Play(kAudioWithListener, id, 1.0f, 0);
            ASSERT_GE(voice, 400000);
            const std::vector<int16_t> heard = Render(kRate / 2);
            EXPECT_LE(MaxDifference(heard, 0, pcm, 0, kRate / 2), kTolerance);
            EXPECT_NEAR(Audio_GetTrackPos(voice), 0.5, 0.002);
            Audio_StopSound(voice);
            Audio_Tick();
            Audio_Tick();
            Render(kRenderStep);
            Audio_Tick();
        }
    }
}

}  // namespace

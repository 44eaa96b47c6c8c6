// The legacy sound layer on OpenAL Soft's loopback device: its sound chunks from built game files, samples
// played through four sources in turn, fades and the master volume heard in the rendered mix, mp3 music
// decoded in-process (checked against lame's own decoder) and heard, the file sandbox for music and added
// sounds, CD audio without a drive, the engine gates of the built-ins and the world's sound actions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "audio/audio_fixtures.h"
#include "audio/audio_state.h"
#include "audio/legacy_sound.h"
#include "audio/mp3_music.h"
#include "audio/startup.h"
#include "data/game_file.h"
#include "platform/permitted_paths.h"
#include "port/audio_al.h"
#include "port/audio_device.h"
#include "script/function_table.h"
#include "script/script_state.h"
#include "shell/game_data_fixture.h"
#include "support/builtin_family.h"
#include "support/capture_console.h"
#include "support/game_folders.h"
#include "support/test_support.h"

namespace {

constexpr int32_t kLegacyRate = 44100;

// A 16-bit mono WAVE file of a 441 Hz sine (a whole number of periods, so it loops without a click).
std::string SineWav(int32_t frames, double amplitude) {
    std::string pcm;
    for (int32_t i = 0; i < frames; ++i) {
        const auto v = static_cast<int16_t>(std::lround(amplitude * 32767.0 * std::sin(2.0 * M_PI * 441.0 * i / kLegacyRate)));
        pcm.push_back(static_cast<char>(v & 0xff));
        pcm.push_back(static_cast<char>((v >> 8) & 0xff));
    }
    auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    auto u16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
    return "RIFF" + u32(36 + static_cast<uint32_t>(pcm.size())) + "WAVEfmt " + u32(16) + u16(1) + u16(1) + u32(kLegacyRate) +
           u32(kLegacyRate * 2) + u16(2) + u16(16) + "data" + u32(static_cast<uint32_t>(pcm.size())) + pcm;
}

struct LegacyMix {
    std::vector<int16_t> left, right;
};

class LegacySoundTest : public gamedata::LoadTest {
protected:
    void SetUp() override {
        LoadTest::SetUp();
        Audio_ResetState();
        g_Audio.loopbackRate = kLegacyRate;
        cltest::RegisterBuiltinFamily(BuiltinFamily::kSound);
        cltest::RegisterBuiltinFamily(BuiltinFamily::kResource);
        cltest::RegisterBuiltinFamily(BuiltinFamily::kAction);
        m_game = m_dir.path() + "/";
        cltest::PointAtGame(m_game, "legacy_sound_test");
    }
    void TearDown() override {
        for (RValue& value : m_held) RValue_Free(&value);
        Audio_ResetState();
        GamePaths_Reset();
        PermittedPaths_Reset();
        LoadTest::TearDown();
    }

    // Loads a game with the legacy engine (the options do not choose the voice engine) and starts audio
    // as the game's preparation does.
    void Start(const std::string& recipe) {
        ASSERT_TRUE(BuildAndLoad(recipe)) << LoadErrorText();
        ASSERT_EQ(g_Audio.engine, &g_LegacyEngine);
        Audio_Start();
        ASSERT_TRUE(g_Audio.started);
        SoundHardware_Init();
        Sound_PrepareSounds();
    }
    // A game whose audio entry 0 is a looping-friendly sine and whose sounds are given.
    void StartWithSine(const std::string& sounds, double amplitude = 0.5) {
        Start(R"({"sounds": [)" + sounds + R"(], "audio": [{"hex": ")" + Hex(SineWav(kLegacyRate / 2, amplitude)) + R"("}]})");
    }
    static std::string Hex(const std::string& bytes) { return cltest::ToHex(bytes.data(), bytes.size()); }

    static RValue Real(double v) {
        RValue r{};
        RValue_InitReal(&r, v);
        return r;
    }
    static RValue Text(const char* text) {
        RValue r{};
        RValue_MakeString(&r, text);
        return r;
    }
    RValue Call(const char* name, std::vector<RValue> args) {
        RValue result = cltest::CallBuiltinByName(name, args);
        for (RValue& a : args) RValue_Free(&a);
        m_held.push_back(result);
        return result;
    }
    double CallReal(const char* name, std::vector<RValue> args) {
        const RValue result = Call(name, std::move(args));
        EXPECT_EQ(RValue_Kind(&result), VALUE_REAL) << name;
        return result.val.real;
    }
    std::string CallText(const char* name, std::vector<RValue> args) {
        const RValue result = Call(name, std::move(args));
        EXPECT_EQ(RValue_Kind(&result), VALUE_STRING) << name;
        return RValue_Kind(&result) == VALUE_STRING && result.val.string && result.val.string->text
                   ? result.val.string->text
                   : "";
    }
    static std::string LastError() { return cltest::LastErrorText(); }
    static void ClearError() { g_Script.errors.Code_ErrorLast = RValueString_ReleaseNull(g_Script.errors.Code_ErrorLast); }

    // Renders frames from the loopback device, running the frame tick after every block of 1024.
    static LegacyMix Render(int32_t frames, bool tick = true) {
        LegacyMix mix;
        std::vector<int16_t> block(2 * 1024);
        while (frames > 0) {
            const int32_t n = frames < 1024 ? frames : 1024;
            EXPECT_TRUE(AudioDevice_Render(block.data(), n));
            for (int32_t i = 0; i < n; ++i) {
                mix.left.push_back(block[2 * i]);
                mix.right.push_back(block[2 * i + 1]);
            }
            frames -= n;
            if (tick) SoundHardware_Tick();
        }
        return mix;
    }
    static double Rms(const std::vector<int16_t>& samples) {
        double sum = 0;
        for (int16_t s : samples) sum += static_cast<double>(s) * s;
        return samples.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(samples.size()));
    }
    // Upward zero crossings per second: the tone's frequency.
    static double Frequency(const std::vector<int16_t>& samples) {
        int crossings = 0;
        for (size_t i = 1; i < samples.size(); ++i)
            if (samples[i - 1] < 0 && samples[i] >= 0) ++crossings;
        return crossings * static_cast<double>(kLegacyRate) / static_cast<double>(samples.size());
    }
    // The mix after a stop or pause: the library fades a stopping source out over the block it renders
    // next, so the block after it is the one to hear.
    static double LevelAfterStop() {
        Render(4096);
        return Rms(Render(4096).left);
    }
    static void Ticks(int n) {
        for (int i = 0; i < n; ++i) SoundHardware_Tick();
    }
    // The level of one sound playing alone, measured after its volume settled.
    double LevelOfPlay(int32_t sound) {
        CallReal("sound_stop_all", {});
        Render(2048, false);
        CallReal("sound_loop", {Real(sound)});
        Ticks(1);
        Render(512, false);
        return Rms(Render(4410, false).left);
    }
    void CopyFixture(const char* fixture, const std::string& to) {
        const std::vector<uint8_t> bytes = ReadAudioFixture(fixture);
        ASSERT_FALSE(bytes.empty()) << fixture;
        cltest::WriteFile(to, std::string(bytes.begin(), bytes.end()));
    }

    std::string m_game;
    std::vector<RValue> m_held;
};

TEST_F(LegacySoundTest, SoundEntriesBecomeLegacySoundsWithTheirFieldsAndPreloadedSamples) {
    Start(R"({"sounds": [
        {"name": "shot", "flags": 0, "type": ".wav", "file": "shot.wav", "effects": 5, "volume": 0.25,
         "pitch": -0.5, "group": 1, "audio": 1},
        null,
        {"name": "theme", "flags": 1, "type": ".mp3", "file": "theme.mp3", "group": 1, "audio": 0},
        {"name": "shot", "flags": 3, "type": ".wav", "audio": 1}],
        "audio": [null, {"hex": ")" + Hex(SineWav(441, 0.5)) + R"("}]})");
    ASSERT_EQ(g_Audio.legacy.count, 4);
    const LegacySound* shot = Sound_Get(0);
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(shot->kind, 0);
    EXPECT_STREQ(shot->type, ".wav");
    EXPECT_STREQ(shot->fileName, "shot.wav");
    EXPECT_EQ(shot->effects, 5);
    EXPECT_DOUBLE_EQ(shot->volume, 0.25);
    EXPECT_DOUBLE_EQ(shot->pan, -0.5);
    EXPECT_EQ(shot->preload, 1);
    ASSERT_NE(shot->dataEntry, nullptr);
    // Preloaded at preparation: a sample with four sources.
    ASSERT_GE(shot->hardwareIndex, 0);
    const LegacyHardwareEntry& entry = g_Audio.legacy.table[shot->hardwareIndex];
    ASSERT_NE(entry.sample, nullptr);
    for (uint32_t source : entry.sample->sources) EXPECT_TRUE(AudioDevice_IsSource(source));
    // Music kinds get an entry without a sample; a sound without data or preload gets nothing yet.
    const LegacySound* theme = Sound_Get(2);
    EXPECT_EQ(theme->dataEntry, nullptr);
    ASSERT_GE(theme->hardwareIndex, 0);
    EXPECT_EQ(g_Audio.legacy.table[theme->hardwareIndex].sample, nullptr);
    EXPECT_EQ(g_Audio.legacy.table[theme->hardwareIndex].kind, 1);
    EXPECT_EQ(Sound_Get(3)->hardwareIndex, -1);

    // Lookups: an empty slot is absent; the first of two equal names wins.
    EXPECT_EQ(Sound_Get(1), nullptr);
    EXPECT_EQ(Sound_Get(4), nullptr);
    EXPECT_EQ(Sound_Get(-1), nullptr);
    EXPECT_EQ(Sound_Find("shot"), 0);
    EXPECT_EQ(Sound_Find("nothing"), -1);
    struct Case {
        int32_t index;
        double exists, kind, preload;
        const char* name;
    };
    const Case cases[] = {{0, 1, 0, 1, "shot"}, {1, 0, -1, 0, "<undefined>"}, {2, 1, 1, 1, "theme"},
                          {3, 1, 3, 0, "shot"}, {4, 0, -1, 0, "<undefined>"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(CallReal("sound_exists", {Real(c.index)}), c.exists);
        EXPECT_EQ(CallReal("sound_get_kind", {Real(c.index)}), c.kind);
        EXPECT_EQ(CallReal("sound_get_preload", {Real(c.index)}), c.preload);
        EXPECT_EQ(CallText("sound_name", {Real(c.index)}), c.name);
        EXPECT_EQ(CallText("sound_get_name", {Real(c.index)}), c.name);
    }
    // Freeing the image drops every pointer into it: a sound restored afterwards has nothing to load.
    GameFile_Free();
    EXPECT_EQ(Sound_Get(0)->dataEntry, nullptr);
    CallReal("sound_restore", {Real(0)});
    EXPECT_EQ(Sound_Get(0)->hardwareIndex, -1);
}

TEST_F(LegacySoundTest, DamagedSoundChunksAreLoadErrorsAndLeaveNoSounds) {
    struct Case {
        const char* damage;
        const char* message;
    };
    const Case cases[] = {
        {R"({"op": "set_record_word", "record": "sond:0", "at": 0, "value": 4000000000})",
         "sound 0 has a name outside the file"},
        {R"({"op": "set_record_word", "record": "sond:1", "at": 12, "value": 4000000000})",
         "sound 1 has a file name outside the file"},
        {R"({"op": "set_record_word", "record": "sond", "at": 8, "value": 4000000000})", "sound 1 lies outside the file"},
        {R"({"op": "set_record_word", "record": "sond", "at": 0, "value": 1000000})", "the SOND chunk lists 1000000 sounds"},
        {R"({"op": "set_record_word", "record": "sond:1", "at": 32, "value": 2})", "sound 1 names audio data 2 of 2"},
        {R"({"op": "set_record_word", "record": "audo:1", "at": 0, "value": 4000000000})",
         "audio data 1 lies outside the file"},
        {R"({"op": "set_record_word", "record": "audo", "at": 0, "value": 1073741824})",
         "the AUDO chunk lists more entries than"},
    };
    std::vector<std::pair<std::string, std::string>> recipes;
    for (size_t i = 0; i < std::size(cases); ++i)
        recipes.emplace_back("damaged" + std::to_string(i) + ".win",
                             std::string(R"({"sounds": [{"name": "a", "audio": 0}, {"name": "b", "audio": 1}],
                                             "audio": [{"hex": "52494646"}, {"hex": "5249464631"}], "damage": [)") +
                                 cases[i].damage + "]}");
    const std::vector<std::string> paths = gamedata::BuildAll(m_dir, recipes);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].message);
        ASSERT_FALSE(paths[i].empty());
        Load(paths[i]);
        EXPECT_TRUE(GameFile_HasLoadError());
        EXPECT_NE(LoadErrorText().find(std::string("The game file is damaged: ") + cases[i].message), std::string::npos)
            << LoadErrorText();
        EXPECT_EQ(g_Audio.legacy.count, 0);
        EXPECT_EQ(Sound_Get(0), nullptr);
        gamedata::Reset();
    }
}

TEST_F(LegacySoundTest, FourSourcesTakeTurnsSoTheFifthPlayRestartsTheFirst) {
    StartWithSine(R"({"name": "s", "audio": 0})");
    CallReal("sound_play", {Real(0)});
    LegacySample* sample = g_Audio.legacy.table[Sound_Get(0)->hardwareIndex].sample;
    ASSERT_NE(sample, nullptr);
    Render(8192);
    const int32_t before = AlSource_GetInt(sample->sources[0], AlSourceParam::kSampleOffset);
    EXPECT_GE(before, 4096) << "the first copy has been playing";
    for (int i = 0; i < 3; ++i) CallReal("sound_play", {Real(0)});
    for (uint32_t source : sample->sources) EXPECT_EQ(AlSource_GetState(source), AlSourceState::kPlaying);
    EXPECT_EQ(sample->next, 0);
    CallReal("sound_play", {Real(0)});
    EXPECT_LT(AlSource_GetInt(sample->sources[0], AlSourceParam::kSampleOffset), before) << "started again";
    EXPECT_EQ(sample->next, 1);
    EXPECT_EQ(CallReal("sound_isplaying", {Real(0)}), 1);
    CallReal("sound_stop", {Real(0)});
    for (uint32_t source : sample->sources) EXPECT_NE(AlSource_GetState(source), AlSourceState::kPlaying);
    EXPECT_EQ(CallReal("sound_isplaying", {Real(0)}), 0);
    EXPECT_LE(LevelAfterStop(), 2.0);
}

TEST_F(LegacySoundTest, VolumesFadesAndTheMasterVolumeReachTheMix) {
    StartWithSine(R"({"name": "full", "volume": 1.0, "audio": 0}, {"name": "half", "volume": 0.5, "audio": 0})");
    const double full = LevelOfPlay(0);
    ASSERT_GT(full, 1000.0);
    // Each play takes the sound's own volume and the master volume from then on.
    struct Case {
        int32_t sound;
        double master, ratio;
    };
    const Case cases[] = {{1, 1.0, 0.5}, {0, 0.5, 0.5}, {1, 0.5, 0.25}, {0, 1.0, 1.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "sound " << c.sound << " master " << c.master);
        CallReal("sound_global_volume", {Real(c.master)});
        EXPECT_NEAR(LevelOfPlay(c.sound) / full, c.ratio, 0.03);
    }

    // sound_fade to 0 over 1000 ms at the room speed of 30: 30 frames, half way after 15, silent after 30,
    // and the sound keeps playing. The stored volume is unchanged.
    LevelOfPlay(0);
    CallReal("sound_fade", {Real(0), Real(0), Real(1000)});
    Ticks(15);
    Render(256, false);
    EXPECT_NEAR(Rms(Render(4410, false).left) / full, 0.5, 0.03);
    Ticks(14);
    EXPECT_GT(Rms(Render(4410, false).left) / full, 0.0);
    Ticks(1);
    Render(256, false);
    EXPECT_LE(Rms(Render(4410, false).left) / full, 0.001);
    EXPECT_EQ(CallReal("sound_isplaying", {Real(0)}), 1);
    EXPECT_DOUBLE_EQ(Sound_Get(0)->volume, 1.0);

    // sound_volume stores the volume and reaches it in one frame.
    CallReal("sound_volume", {Real(0), Real(0.25)});
    Ticks(1);
    Render(256, false);
    EXPECT_NEAR(Rms(Render(4410, false).left) / full, 0.25, 0.03);
    EXPECT_DOUBLE_EQ(Sound_Get(0)->volume, 0.25);
}

TEST_F(LegacySoundTest, Mp3DecodingMatchesLameDecoder) {
    struct Case {
        const char* mp3;
        const char* reference;
        int32_t rate, channels;
    };
    const Case cases[] = {{"tone_mono.mp3", "tone_mono.lamedec.raw", 44100, 1},
                          {"tone_stereo.mp3", "tone_stereo.lamedec.raw", 22050, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mp3);
        const std::vector<uint8_t> mp3 = ReadAudioFixture(c.mp3);
        const std::vector<int16_t> reference = ToSamples16(ReadAudioFixture(c.reference));
        ASSERT_FALSE(reference.empty());
        std::string error;
        Mp3Decoder* decoder = Mp3Decoder_Open(mp3.data(), mp3.size(), &error);
        ASSERT_NE(decoder, nullptr) << error;
        EXPECT_EQ(Mp3Decoder_Rate(decoder), c.rate);
        EXPECT_EQ(Mp3Decoder_Channels(decoder), c.channels);
        // Read in odd-sized pieces, as the player's buffers do.
        std::vector<int16_t> decoded;
        std::vector<int16_t> piece(1000 * static_cast<size_t>(c.channels));
        for (int32_t got; (got = Mp3Decoder_Read(decoder, piece.data(), 1000)) > 0;)
            decoded.insert(decoded.end(), piece.begin(), piece.begin() + got * c.channels);
        ASSERT_EQ(decoded.size(), reference.size());
        int worst = 0;
        for (size_t i = 0; i < decoded.size(); ++i) worst = std::max(worst, std::abs(decoded[i] - reference[i]));
        EXPECT_LE(worst, 2);
        // Going back gives the same first samples.
        ASSERT_TRUE(Mp3Decoder_Rewind(decoder));
        ASSERT_EQ(Mp3Decoder_Read(decoder, piece.data(), 1000), 1000);
        EXPECT_TRUE(std::equal(piece.begin(), piece.end(), decoded.begin()));
        Mp3Decoder_Close(decoder);
    }
    // Bytes that hold no mp3 are refused with a reason.
    const std::string junk = "RIFF....WAVEfmt this is no mp3 at all";
    std::string error;
    EXPECT_EQ(Mp3Decoder_Open(reinterpret_cast<const uint8_t*>(junk.data()), junk.size(), &error), nullptr);
    EXPECT_FALSE(error.empty());
}

TEST_F(LegacySoundTest, Mp3MusicIsHeardLoopsAndStops) {
    CopyFixture("tone_stereo.mp3", m_game + "duet.mp3");
    CopyFixture("tone_mono.mp3", m_game + "tune.mp3");
    Start(R"({"sounds": [{"name": "duet", "flags": 1, "type": ".mp3", "file": "duet.mp3", "volume": 1.0},
                         {"name": "tune", "flags": 1, "type": ".mp3", "file": "tune.mp3", "volume": 1.0}],
              "audio": []})");
    // The stereo file: 440 Hz on the left, 660 Hz on the right, resampled from 22050 Hz to the mix.
    CallReal("sound_play", {Real(0)});
    EXPECT_EQ(CallReal("sound_isplaying", {Real(0)}), 1);
    Render(2048);
    const LegacyMix duet = Render(kLegacyRate / 4);
    EXPECT_NEAR(Frequency(duet.left), 440.0, 8.0);
    EXPECT_NEAR(Frequency(duet.right), 660.0, 8.0);
    EXPECT_GT(Rms(duet.left), 3000.0);
    // Played once, the half-second file ends.
    Render(kLegacyRate / 2);
    EXPECT_EQ(CallReal("sound_isplaying", {Real(0)}), 0);
    EXPECT_STREQ(SoundHardware_MusicStatus(), "stopped");

    // Another music file replaces it; looping keeps the one-second file going past its end.
    CallReal("sound_loop", {Real(1)});
    Render(kLegacyRate * 5 / 2);
    EXPECT_EQ(CallReal("sound_isplaying", {Real(1)}), 1);
    const LegacyMix tune = Render(kLegacyRate / 4);
    EXPECT_NEAR(Frequency(tune.left), 440.0, 8.0);
    // The music volume fades like a sample's, through the frame tick.
    const double loud = Rms(tune.left);
    CallReal("sound_volume", {Real(1), Real(0.5)});
    Ticks(1);
    EXPECT_NEAR(Rms(Render(kLegacyRate / 4).left) / loud, 0.5, 0.05);
    // Pause and resume keep the place; stopping by the sound silences it.
    Sound_PauseMusic();
    EXPECT_STREQ(SoundHardware_MusicStatus(), "paused");
    EXPECT_EQ(CallReal("sound_isplaying", {Real(1)}), 0);
    EXPECT_LE(LevelAfterStop(), 2.0);
    Sound_ResumeMusic();
    EXPECT_EQ(CallReal("sound_isplaying", {Real(1)}), 1);
    CallReal("sound_stop", {Real(1)});
    EXPECT_EQ(CallReal("sound_isplaying", {Real(1)}), 0);
    EXPECT_EQ(g_Audio.legacy.music, nullptr);
    EXPECT_LE(LevelAfterStop(), 2.0);
}

// Music is chosen by the file name, whatever the sound's kind; a stop or a play-state question names one
// sound, so asking about the music another sound replaced leaves the playing one alone. The master volume
// scales samples only, never the music.
TEST_F(LegacySoundTest, MusicGoesByFileNameAndOnlyItsOwnSoundStopsIt) {
    CopyFixture("tone_mono.mp3", m_game + "zap.mp3");
    CopyFixture("tone_stereo.mp3", m_game + "duet.mp3");
    StartWithSine(R"({"name": "s", "audio": 0},
                     {"name": "zap", "flags": 0, "type": ".mp3", "file": "zap.mp3", "audio": 0},
                     {"name": "duet", "flags": 1, "type": ".mp3", "file": "duet.mp3"},
                     {"name": "bg", "flags": 1, "type": ".wav", "file": "bg.wav", "audio": 0})");
    // A background-music sound that is not an mp3 file keeps no sample and plays nothing.
    CallReal("sound_play", {Real(3)});
    EXPECT_EQ(CallReal("sound_isplaying", {Real(3)}), 0);

    CallReal("sound_loop", {Real(1)});
    ASSERT_NE(g_Audio.legacy.currentMusic, nullptr);
    EXPECT_STREQ(g_Audio.legacy.currentMusic, "zap.mp3") << "a normal sound named .mp3 is music";
    CallReal("sound_loop", {Real(0)});
    CallReal("sound_stop", {Real(0)});
    EXPECT_EQ(CallReal("sound_isplaying", {Real(0)}), 0);
    EXPECT_EQ(CallReal("sound_isplaying", {Real(1)}), 1) << "stopping a sample leaves the music";

    CallReal("sound_loop", {Real(2)});
    EXPECT_EQ(CallReal("sound_isplaying", {Real(1)}), 0) << "replaced";
    CallReal("sound_stop", {Real(1)});
    EXPECT_EQ(CallReal("sound_isplaying", {Real(2)}), 1) << "the replaced sound's stop leaves the new music";
    Ticks(1);
    Render(4096);
    const double loud = Rms(Render(kLegacyRate / 4).left);
    ASSERT_GT(loud, 1000.0);
    CallReal("sound_global_volume", {Real(0.5)});
    CallReal("sound_volume", {Real(2), Real(1.0)});
    Ticks(2);
    Render(4096);
    EXPECT_NEAR(Rms(Render(kLegacyRate / 4).left) / loud, 1.0, 0.05) << "the master volume leaves the music";
    CallReal("sound_stop_all", {});
    EXPECT_EQ(CallReal("sound_isplaying", {Real(2)}), 0);
}

TEST_F(LegacySoundTest, MidiNamesPlayTheirMp3SiblingAndUpperCaseMp3IsASample) {
    CopyFixture("tone_mono.mp3", m_game + "song.mp3");
    StartWithSine(R"({"name": "mid", "flags": 1, "type": ".mid", "file": "song.mid"},
                     {"name": "midi", "flags": 1, "type": ".midi", "file": "song.midi"},
                     {"name": "loud", "flags": 0, "type": ".MP3", "file": "LOUD.MP3", "audio": 0})");
    for (int32_t sound : {0, 1}) {
        SCOPED_TRACE(Sound_Get(sound)->fileName);
        CallReal("sound_play", {Real(sound)});
        ASSERT_NE(g_Audio.legacy.music, nullptr) << "song.mp3 opened";
        EXPECT_STREQ(g_Audio.legacy.currentMusic, Sound_Get(sound)->fileName);
        EXPECT_EQ(CallReal("sound_isplaying", {Real(sound)}), 1);
        Render(2048);
        EXPECT_NEAR(Frequency(Render(kLegacyRate / 4).left), 440.0, 8.0);
        CallReal("sound_stop_all", {});
        EXPECT_EQ(g_Audio.legacy.music, nullptr);
    }
    // Only a lower-case ".mp3" ending is music: LOUD.MP3 plays its sample.
    CallReal("sound_play", {Real(2)});
    EXPECT_EQ(g_Audio.legacy.music, nullptr);
    EXPECT_EQ(g_Audio.legacy.currentMusic, nullptr);
    EXPECT_EQ(CallReal("sound_isplaying", {Real(2)}), 1);
    EXPECT_NEAR(Frequency(Render(kLegacyRate / 4).left), 441.0, 8.0);
}

TEST_F(LegacySoundTest, MusicOutsideTheGameFoldersIsRefused) {
    cltest::TempDir outside;
    CopyFixture("tone_mono.mp3", outside / "away.mp3");
    const std::string folder = outside.path().substr(outside.path().rfind('/') + 1);
    const std::string names[] = {outside / "away.mp3", "../" + folder + "/away.mp3", "..\\" + folder + "\\away.mp3",
                                 "missing.mp3"};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        cltest::DebugConsoleCapture log;
        SoundHardware_PlayMP3(name.c_str(), false);
        EXPECT_EQ(g_Audio.legacy.music, nullptr);
        EXPECT_NE(log.text.find("error opening mp3 file " + name + " - "), std::string::npos) << log.text;
        EXPECT_STREQ(SoundHardware_MusicStatus(), "stopped");
    }
    // A music name longer than any path is kept whole as the current music (stopping by it works) and
    // refused as a file.
    const std::string longName = std::string(3000, 'n') + ".mp3";
    Sound_Play(longName.c_str(), -1, false);
    ASSERT_NE(g_Audio.legacy.currentMusic, nullptr);
    EXPECT_EQ(g_Audio.legacy.currentMusic, longName);
    EXPECT_EQ(g_Audio.legacy.music, nullptr);
    Sound_Stop(longName.c_str(), -1);
    EXPECT_EQ(g_Audio.legacy.currentMusic, nullptr);
}

TEST_F(LegacySoundTest, SoundsAddedReplacedAndDeletedFromFiles) {
    StartWithSine(R"({"name": "first", "audio": 0})");
    cltest::WriteFile(m_game + "boom.wav", SineWav(kLegacyRate / 2, 0.5));
    cltest::WriteFile(m_game + "quiet.wav", SineWav(kLegacyRate / 2, 0.125));
    // Added with preload: loaded at once and heard.
    EXPECT_EQ(CallReal("sound_add", {Text("boom.wav"), Real(0), Real(1)}), 1);
    EXPECT_EQ(CallText("sound_get_name", {Real(1)}), "boom.wav");
    EXPECT_STREQ(Sound_Get(1)->type, ".wav");
    EXPECT_EQ(CallReal("sound_get_preload", {Real(1)}), 1);
    EXPECT_GE(Sound_Get(1)->hardwareIndex, 0);
    const double boom = LevelOfPlay(1);
    EXPECT_GT(boom, 1000.0);
    // A missing file gives -1 and leaves a slot holding a sound without data.
    EXPECT_EQ(CallReal("sound_add", {Text("missing.wav"), Real(0), Real(0)}), -1);
    EXPECT_EQ(g_Audio.legacy.count, 3);
    EXPECT_EQ(CallReal("sound_exists", {Real(2)}), 1);
    CallReal("sound_play", {Real(2)});
    EXPECT_EQ(CallReal("sound_isplaying", {Real(2)}), 0);

    // Replacing takes the new file's sound, kind and preload; an index without a sound changes nothing.
    EXPECT_EQ(CallReal("sound_replace", {Real(1), Text("quiet.wav"), Real(2), Real(0)}), 1);
    EXPECT_EQ(CallReal("sound_get_kind", {Real(1)}), 2);
    EXPECT_NEAR(LevelOfPlay(1) / boom, 0.25, 0.03);
    EXPECT_EQ(CallReal("sound_replace", {Real(9), Text("boom.wav"), Real(0), Real(0)}), 0);

    // Discarding frees the sample; the next play loads it again.
    CallReal("sound_discard", {Real(1)});
    EXPECT_EQ(Sound_Get(1)->hardwareIndex, -1);
    EXPECT_NEAR(LevelOfPlay(1) / boom, 0.25, 0.03);

    // A missing file still replaces the sound: the slot then holds a sound without data, as after a
    // sound_add of a missing file, with neither the old kind nor the asked preload.
    EXPECT_EQ(CallReal("sound_replace", {Real(1), Text("missing.wav"), Real(3), Real(1)}), 0);
    EXPECT_EQ(CallReal("sound_exists", {Real(1)}), 1);
    EXPECT_EQ(CallReal("sound_get_kind", {Real(1)}), 0);
    EXPECT_EQ(CallReal("sound_get_preload", {Real(1)}), 0);
    EXPECT_LT(LevelOfPlay(1), 1.0);

    // Deleting: once, then the runtime error.
    ClearError();
    EXPECT_EQ(CallReal("sound_delete", {Real(1)}), 1);
    EXPECT_EQ(LastError(), "");
    EXPECT_EQ(CallReal("sound_exists", {Real(1)}), 0);
    EXPECT_EQ(CallReal("audio_delete", {Real(1)}), 0);
    EXPECT_NE(LastError().find("Trying to delete non-existing sound."), std::string::npos) << LastError();
    // Missing sounds: an error for the operations (discarding and restoring among them), a plain false for
    // sound_isplaying.
    for (const char* name :
         {"sound_play", "sound_stop", "sound_volume", "sound_pan", "sound_effect_echo", "sound_discard", "sound_restore"}) {
        SCOPED_TRACE(name);
        ClearError();
        Call(name, {Real(1), Real(0.5)});
        EXPECT_NE(LastError().find("Sound does not exist."), std::string::npos) << LastError();
    }
    ClearError();
    EXPECT_EQ(CallReal("sound_isplaying", {Real(1)}), 0);
    EXPECT_EQ(LastError(), "");
}

TEST_F(LegacySoundTest, TheEngineGatesOfTheBuiltIns) {
    StartWithSine(R"({"name": "s", "audio": 0})");
    cltest::WriteFile(m_game + "boom.wav", SineWav(441, 0.5));
    struct Case {
        const char* name;
        bool voiceEngine, disabled;
    };
    const Case cases[] = {{"voice engine", true, false}, {"audio disabled", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Audio_ChooseEngine(c.voiceEngine);
        g_Audio.disabled = c.disabled;
        ClearError();
        // The sound_* rows return at once: nothing plays and a missing sound raises nothing.
        Call("sound_play", {Real(0)});
        Call("sound_play", {Real(42)});
        Call("sound_stop", {Real(42)});
        EXPECT_EQ(LastError(), "");
        EXPECT_EQ(Sound_Get(0)->hardwareIndex, -1);
        EXPECT_EQ(CallReal("sound_isplaying", {Real(0)}), 0);
        // The resource rows that change sounds act in the legacy engine whatever the disabled flag says.
        const int32_t count = g_Audio.legacy.count;
        const double added = CallReal("sound_add", {Text("boom.wav"), Real(0), Real(0)});
        EXPECT_EQ(g_Audio.legacy.count, c.voiceEngine ? count : count + 1);
        EXPECT_EQ(added, c.voiceEngine ? 0 : count);
        // Names and existence come from the chosen engine; the voice engine has no sounds here.
        EXPECT_EQ(CallReal("sound_exists", {Real(0)}), c.voiceEngine ? 0 : 1);
        EXPECT_EQ(CallText("sound_get_name", {Real(0)}), c.voiceEngine ? "<undefined>" : "s");
        EXPECT_EQ(CallReal("sound_get_kind", {Real(0)}), 0) << "read from the legacy list in either engine";
        // CD audio has no gate and no drive.
        EXPECT_EQ(CallReal("cd_present", {}), 0);
    }
}

TEST_F(LegacySoundTest, CdAudioAnswersAsADriveWithoutADisc) {
    StartWithSine(R"({"name": "s", "audio": 0})");
    struct Case {
        const char* name;
        std::vector<double> args;
    };
    const Case cases[] = {{"cd_init", {}},          {"cd_present", {}},          {"cd_number", {}},
                          {"cd_playing", {}},       {"cd_paused", {}},           {"cd_track", {}},
                          {"cd_length", {}},        {"cd_track_length", {1}},    {"cd_position", {}},
                          {"cd_track_position", {}}, {"cd_play", {2, 4}},        {"cd_stop", {}},
                          {"cd_pause", {}},         {"cd_resume", {}},           {"cd_set_position", {1000}},
                          {"cd_set_track_position", {1000}}, {"cd_open_door", {}}, {"cd_close_door", {}}};
    for (const Case& c : cases) {
        std::vector<RValue> args;
        for (double a : c.args) args.push_back(Real(a));
        EXPECT_EQ(CallReal(c.name, std::move(args)), 0) << c.name;
    }
    EXPECT_EQ(CallText("MCI_command", {Text("status cdaudio mode")}), "");
    EXPECT_EQ(CallReal("action_cd_present", {}), 0);
    EXPECT_EQ(CallReal("action_cd_playing", {}), 0);
    EXPECT_LE(Rms(Render(1024).left), 2.0) << "cd_play made no sound";
}

TEST_F(LegacySoundTest, WorldSoundActionsGoToTheLegacyLayer) {
    StartWithSine(R"({"name": "s", "flags": 2, "group": 1, "audio": 0})");
    cltest::WriteFile(m_game + "boom.wav", SineWav(kLegacyRate / 2, 0.125));
    ClearError();
    EXPECT_EQ(CallReal("action_if_sound", {Real(0)}), 0);
    Call("action_sound", {Real(0), Real(1)});
    EXPECT_EQ(LastError(), "");
    EXPECT_EQ(CallReal("action_if_sound", {Real(0)}), 1);
    Render(2048);
    const double level = Rms(Render(4410).left);
    EXPECT_GT(level, 1000.0);
    Call("action_end_sound", {Real(0)});
    EXPECT_EQ(CallReal("action_if_sound", {Real(0)}), 0);

    // Replacing keeps the kind and the preload setting.
    Call("action_replace_sound", {Real(0), Text("boom.wav")});
    EXPECT_EQ(LastError(), "");
    EXPECT_EQ(Sound_Get(0)->kind, 2);
    EXPECT_EQ(Sound_Get(0)->preload, 1);
    EXPECT_GE(Sound_Get(0)->hardwareIndex, 0);
    Call("action_sound", {Real(0), Real(1)});
    Render(2048);
    EXPECT_NEAR(Rms(Render(4410).left) / level, 0.25, 0.03);

    // Missing sounds and files keep their messages.
    struct Case {
        const char* action;
        std::vector<double> args;
        const char* message;
    };
    const Case cases[] = {{"action_sound", {7, 0}, "Trying to play non-existing sound."},
                          {"action_end_sound", {7}, "Trying to stop non-existing sound."},
                          {"action_replace_sound", {7}, "Trying to replace non-existing resource."}};
    for (const Case& c : cases) {
        ClearError();
        std::vector<RValue> args;
        for (double a : c.args) args.push_back(Real(a));
        if (std::string(c.action) == "action_replace_sound") args.push_back(Text("boom.wav"));
        Call(c.action, std::move(args));
        EXPECT_NE(LastError().find(c.message), std::string::npos) << c.action << ": " << LastError();
    }
    ClearError();
    Call("action_replace_sound", {Real(0), Text("missing.wav")});
    EXPECT_NE(LastError().find("File does not exist."), std::string::npos) << LastError();
}

TEST(LegacySoundRows, TheSoundResourceRowsSitBetweenTheBackgroundAndFontRows) {
    Code_Function_Clear();
    cltest::RegisterBuiltinFamily(BuiltinFamily::kResource);
    const char* order[] = {"background_prefetch_multi", "sound_name", "sound_exists", "sound_get_name", "sound_get_kind",
                           "sound_get_preload", "sound_discard", "sound_restore", "sound_add", "sound_replace",
                           "sound_delete", "audio_delete", "font_name"};
    int32_t previous = -1;
    for (const char* name : order) {
        int32_t id = -1;
        ASSERT_TRUE(Code_Function_Find(name, &id)) << name;
        if (previous >= 0) {
            EXPECT_EQ(id, previous + 1) << name;
        }
        previous = id;
    }
    Code_Function_Clear();
}

}  // namespace

// Audio groups: loading "audiogroup<n>.dat" from a game folder on the loader thread, the one event per
// load, playing and unloading, and group files that are missing or damaged.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "audio/audio_group.h"
#include "audio/voice.h"
#include "data/async_requests.h"
#include "data/ds_services.h"
#include "group_file.h"
#include "support/capture_console.h"
#include "support/game_folders.h"
#include "support/test_support.h"
#include "voice_fixture.h"

namespace {

using cltest::GroupFile;
using cltest::PutU32;

// Exercises group loading, playing and unloading against a game folder made in a temporary
// directory. A successful load request returns before the data is ready and completes during later
// ticks, so the tests tick until the group reports loaded before they use its sounds. Firing the
// pending requests copies each event's type and group out of its map into a list, which is how the
// number of events per load is checked. Damaged files are made by changing a good one, so each
// case fails for one reason.
struct Fired {
    int32_t subtype;
    std::string type, group;
};
// The callback that fills this captures nothing, so its results and the map id live outside the
// fixture and the list is cleared in each set-up.
std::vector<Fired> s_fired;
int32_t s_asyncLoad = -1;

class AudioGroups : public cltest::VoiceEngineTest {
protected:
    void SetUp() override {
        VoiceEngineTest::SetUp();
        // The trailing slash is part of the value, because file names are appended to it directly.
        m_game = std::filesystem::canonical(m_tmp.path()).string() + "/game/";
        std::filesystem::create_directories(m_game);
        // Keeps the user's own data folder out of the test; the old environment comes back when
        // this object is reset.
        m_data = std::make_unique<cltest::ScopedEnv>("XDG_DATA_HOME", (m_tmp.path() + "/data").c_str());
        cltest::PointAtGame(m_game, "Game");
        // Sound 0 in the game file, sounds 1 and 2 in group 1 (entries 1 and 0 of its file), group 2 empty.
        SetSounds({{"snd_main", Tone()}, {"snd_g1a", {}, 0, 1}, {"snd_g1b", {}, 0, 1}}, 3);
        // The entries are crossed on purpose: sound 1 uses entry 1 and sound 2 entry 0, so a
        // lookup by position within the group would pick the wrong one. It also lets a file with a
        // single entry leave sound 1 without data.
        g_Audio.sounds.items[1]->audoIndex = 1;
        g_Audio.sounds.items[2]->audoIndex = 0;
        s_fired.clear();
    }
    void TearDown() override {
        // Requests a test never fired are dropped first, so they do not turn up in the next test's
        // events.
        Async_AbandonAll();
        VoiceEngineTest::TearDown();
        GamePaths_Reset();
        m_data.reset();
    }
    // Replaces the whole file. Empty bytes would still create an empty file, which is not the same
    // as having none.
    void Write(const std::vector<uint8_t>& bytes, const char* name = "audiogroup1.dat") {
        std::ofstream(m_game + name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                              static_cast<std::streamsize>(bytes.size()));
    }
    // Ticks until the group's load completes; the loader has a few WAVs to read.
    static void TickUntilLoaded(int32_t group) {
        // Gives up after 5000 tries of at least a millisecond each, about five seconds or more.
        // The assertion below leaves only this helper, so the calling test carries on after a
        // failure.
        for (int i = 0; i < 5000 && !AudioGroup_IsLoaded(group); ++i) {
            Audio_Tick();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(AudioGroup_IsLoaded(group));
    }
    static void FireEvents() {
        Async_ProcessRequests(
            [](int32_t subtype) {
                // The strings are copied while the event fires, when the id still names that
                // event's map.
                s_fired.push_back({subtype, cltest::MapValue(s_asyncLoad, "type"),
                                   cltest::MapValue(s_asyncLoad, "group_id")});
            },
            &s_asyncLoad);
    }

    cltest::TempDir m_tmp;
    std::string m_game;
    std::unique_ptr<cltest::ScopedEnv> m_data;
};

TEST_F(AudioGroups, ALoadedGroupPlaysAndUnloadsOnceItsVoicesAreSilent) {
    Write(GroupFile({Tone(), Tone()}));
    EXPECT_STREQ(AudioGroup_GetName(1), "group1");
    // Three groups were set up, 0 to 2, so 3 is the first index without a name.
    EXPECT_STREQ(AudioGroup_GetName(3), "<undefined>");
    // Group 0 is always there; group 1 is not yet.
    EXPECT_TRUE(AudioGroup_IsLoaded(0));
    EXPECT_EQ(AudioGroup_GetProgress(0), 100);
    EXPECT_FALSE(AudioGroup_LoadGroup(0));
    EXPECT_FALSE(AudioGroup_IsLoaded(1));
    EXPECT_EQ(AudioGroup_GetProgress(1), 0);
    EXPECT_FLOAT_EQ(Audio_GetSoundLength(1), -1.0f);
    {
        cltest::DebugConsoleCapture log;
        EXPECT_EQ(Audio_Play(kAudioWithListener, 1, 1.0f, 0), -1);
        // A refused play with a placement answers 0, where the plain one above answers -1.
        EXPECT_EQ(Audio_Play(AudioPlacement_At(0, 0, 0, 1, 2, 1), 1, 1.0f, 0), 0);
        EXPECT_EQ(log.text, "snd_g1a: Audio Group 1 is not loaded\nsnd_g1a: Audio Group 1 is not loaded\n");
    }

    cltest::DebugConsoleCapture log;
    ASSERT_TRUE(AudioGroup_LoadGroup(1));
    EXPECT_FALSE(AudioGroup_LoadGroup(1));  // already loading
    EXPECT_FALSE(AudioGroup_LoadGroup(2));  // no sounds
    TickUntilLoaded(1);
    EXPECT_EQ(AudioGroup_GetProgress(1), 100);
    EXPECT_FALSE(AudioGroup_LoadGroup(1));  // already loaded
    EXPECT_NE(log.text.find("Audio group 1 -> Loading...\nAudio_WAVs()\n"), std::string::npos) << log.text;
    EXPECT_NE(log.text.find("Audio group 1 -> Loaded\n"), std::string::npos) << log.text;
    // The extra ticks give a wrongly repeated event the chance to be queued before the count is
    // taken.
    Tick(3);
    FireEvents();
    ASSERT_EQ(s_fired.size(), 1u);
    EXPECT_EQ(s_fired[0].subtype, 72);
    EXPECT_EQ(s_fired[0].type, "audiogroup_load");
    EXPECT_EQ(s_fired[0].group, "1");

    // Both group sounds play from the group's file.
    EXPECT_NEAR(Audio_GetSoundLength(1), 0.5f, 1e-4f);
    const int32_t id = Audio_Play(kAudioWithListener, 2, 1.0f, 1);
    ASSERT_GE(id, AudioIdRange::kVoices);
    Settle();
    EXPECT_NEAR(Render(4410).Frequency(), 441.0, 15.0);
    // The gain reaches only the group's own sounds: sound 0 keeps 1. It is put back so that the
    // unload starts from an audible group.
    AudioGroup_SetGain(1, 0.0f, 0);
    EXPECT_FLOAT_EQ(Audio_GetGain(1), 0.0f);
    EXPECT_FLOAT_EQ(Audio_GetGain(0), 1.0f);
    AudioGroup_SetGain(1, 1.0f, 0);

    // Unloading fades the group's voices; the data goes in a later tick once they are silent, and the
    // sounds refuse to play from the unload on.
    ASSERT_TRUE(AudioGroup_Unload(1));
    EXPECT_FALSE(AudioGroup_Unload(1));
    // The voice is still there right after the unload, on its way out; the two ticks below see it
    // end and the data go.
    EXPECT_EQ(Audio_FindVoice(id)->stopCountdown, 1);
    log.text.clear();
    EXPECT_EQ(Audio_Play(kAudioWithListener, 2, 1.0f, 0), -1);
    EXPECT_EQ(log.text, "snd_g1b: Audio Group 1 is not loaded\n");
    Tick(2);
    EXPECT_FALSE(Audio_IsPlaying(id));
    EXPECT_EQ(AudioGroup_GetProgress(1), 0);
    EXPECT_EQ(g_Audio.sounds.items[1]->alBuffer, -1);
    EXPECT_EQ(g_Audio.sounds.items[1]->dataEntry, nullptr);
    EXPECT_FLOAT_EQ(Audio_GetSoundLength(1), -1.0f);
    EXPECT_NE(log.text.find("Audio group 1 -> Unloaded\n"), std::string::npos) << log.text;

    // It loads again, with one more event.
    ASSERT_TRUE(AudioGroup_LoadGroup(1));
    TickUntilLoaded(1);
    FireEvents();
    // The list was not cleared, so this is one event from each of the two loads.
    EXPECT_EQ(s_fired.size(), 2u);
    EXPECT_GE(Audio_Play(kAudioWithListener, 1, 1.0f, 0), AudioIdRange::kVoices);
}

TEST_F(AudioGroups, AMissingOrDamagedFileLeavesTheGroupUnloadedAndTheSoundsIntact) {
    const std::vector<uint8_t> good = GroupFile({Tone(), Tone()});
    struct Case {
        const char* what;
        std::vector<uint8_t> file;  // empty: no file
        const char* line;
    };
    // Works on a copy. In a file with two entries the tag is at byte 8, the chunk size at 12, the
    // entry count at 16, the two entry offsets at 20 and 24, and the first entry's length at 28.
    auto damaged = [&](auto change) {
        std::vector<uint8_t> file = good;
        change(file);
        return file;
    };
    // Some values aim at the arithmetic: 0x40000000 entries of four bytes come to 0x100000000,
    // which is 0 in 32 bits, and 0x7FFFFFFF leaves a signed 32-bit sum no room for a start offset.
    // A count of 1 is valid in itself but lacks the entry 1 that sound 1 needs. Twelve bytes end
    // right after the tag.
    const Case cases[] = {
        {"no file", {}, "Failed to load audiogroup1.dat\n"},
        {"not AUDO", damaged([](auto& f) { memcpy(f.data() + 8, "SOND", 4); }), "Format error loading audiogroup1.dat\n"},
        {"empty chunk", damaged([](auto& f) { PutU32(f, 12, 0); }), "Format error loading audiogroup1.dat\n"},
        {"too many entries", damaged([](auto& f) { PutU32(f, 16, 0x40000000u); }), "Format error loading audiogroup1.dat\n"},
        {"entry outside", damaged([](auto& f) { PutU32(f, 20, static_cast<uint32_t>(f.size())); }),
         "Format error loading audiogroup1.dat\n"},
        {"entry too long", damaged([](auto& f) { PutU32(f, 28, 0x7FFFFFFFu); }), "Format error loading audiogroup1.dat\n"},
        {"a sound's entry missing", damaged([](auto& f) { PutU32(f, 16, 1); }), "Format error loading audiogroup1.dat\n"},
        {"header cut", std::vector<uint8_t>(good.begin(), good.begin() + 12), "Format error loading audiogroup1.dat\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this the first case could find a file, and later ones depend only on what they
        // write themselves.
        std::filesystem::remove(m_game + "audiogroup1.dat");
        if (!c.file.empty()) Write(c.file);
        cltest::DebugConsoleCapture log;
        // A bad file is refused by the call itself, so there is nothing to wait for.
        EXPECT_FALSE(AudioGroup_LoadGroup(1));
        EXPECT_EQ(log.text, c.line);
        EXPECT_FALSE(AudioGroup_IsLoaded(1));
        EXPECT_EQ(AudioGroup_GetProgress(1), 0);
        Tick(1);
        ASSERT_EQ(g_Audio.sounds.count, 3);
        EXPECT_EQ(g_Audio.sounds.items[1]->dataEntry, nullptr);
        EXPECT_GE(Audio_Play(kAudioWithListener, 0, 1.0f, 0), AudioIdRange::kVoices);
    }
    // Fired once after the whole loop: no failed case may have left an event behind.
    FireEvents();
    EXPECT_TRUE(s_fired.empty());
    // The good file still loads afterwards.
    Write(good);
    EXPECT_TRUE(AudioGroup_LoadGroup(1));
    TickUntilLoaded(1);
}

// Past its tag the chunk's size word is not held against the file: the entries are, and they all lie inside.
TEST_F(AudioGroups, AChunkSizeWordOtherThanTheFilesStillLoads) {
    const std::vector<uint8_t> good = GroupFile({Tone(), Tone()});
    // The first value is already too large, since the file's size includes the header before the
    // chunk's data.
    for (const uint32_t sizeWord : {static_cast<uint32_t>(good.size()), 0xFFFFFFFFu, 4u}) {
        SCOPED_TRACE(sizeWord);
        std::vector<uint8_t> file = good;
        PutU32(file, 12, sizeWord);
        Write(file);
        cltest::DebugConsoleCapture log;
        ASSERT_TRUE(AudioGroup_LoadGroup(1)) << log.text;
        TickUntilLoaded(1);
        EXPECT_NEAR(Audio_GetSoundLength(1), 0.5f, 1e-4f);
        EXPECT_NEAR(Audio_GetSoundLength(2), 0.5f, 1e-4f);
        ASSERT_TRUE(AudioGroup_Unload(1));
        // The unload has to finish before the next round, because a group that is still unloading
        // refuses a new load.
        Tick(2);
        ASSERT_FALSE(AudioGroup_IsLoaded(1));
    }
}

TEST_F(AudioGroups, ShutDownWhileLoadingJoinsTheLoader) {
    Write(GroupFile({Tone(), Tone()}));
    // No tick follows, so the load has not been completed when the shutdown comes.
    ASSERT_TRUE(AudioGroup_LoadGroup(1));
    Audio_Shutdown();
    EXPECT_EQ(g_Audio.groups.count, 0);
    EXPECT_EQ(g_Audio.sounds.count, 0);
}

}  // namespace

// The sound chunks read from built game files (tests/tools/datafile.py) through the real chunk dispatch:
// the sound records, their audio data, the groups, the id ranges, and damaged chunks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "audio/audio_state.h"
#include "audio/chunks.h"
#include "audio/sound.h"
#include "data/game_file.h"
#include "shell/game_data_fixture.h"

namespace {

// Recipes are built into real game files and loaded, and the resulting sound list, names, groups
// and data pointers are compared with what each recipe asked for. The fixture resets the audio
// state around every test and adds the option that selects the voice engine to each recipe.
// Damaged files go through the same loader and must end in a load error with an empty list. The id
// range test stands apart: it fills the lists by hand and loads no file.
class SoundChunks : public gamedata::LoadTest {
protected:
    void SetUp() override {
        LoadTest::SetUp();
        Audio_ResetState();
    }
    void TearDown() override {
        Audio_ResetState();
        LoadTest::TearDown();
    }
    // The sound chunks are read by the voice engine, which the game options choose.
    static std::string NewAudio(const std::string& recipe) {
        // Replaces the recipe's opening brace, so the recipe must start with "{" and have at least
        // one member: {"sounds": []} becomes {"options": {"flags": ["new_audio"]}, "sounds": []}.
        return R"({"options": {"flags": ["new_audio"]}, )" + recipe.substr(1);
    }
    // Hides the base class's method so that tests cannot forget the engine option. Recipes built
    // by other routes have to call NewAudio themselves.
    bool BuildAndLoad(const std::string& recipe) { return LoadTest::BuildAndLoad(NewAudio(recipe)); }
    static std::string Data(const AudioSound* sound) {
        if (!sound || !sound->dataEntry) return "<none>";
        // Copied out rather than read through a cast pointer, since an entry need not be aligned
        // in the file image.
        uint32_t length;
        memcpy(&length, sound->dataEntry, 4);
        return std::string(reinterpret_cast<const char*>(sound->dataEntry + 4), length);
    }
};

// "RIFFwav1", an empty slot, "OggSbad2" and "RIFFgrp3" as the audio entries.
constexpr const char* kAudio = R"("audio": [{"hex": "5249464677617631"}, null, {"hex": "4f67675362616432"},
                                           {"hex": "5249464667727033"}])";

// The flag values sit on both sides of the boundaries: 0 and 1, 99 and 100, then each storage kind
// up to 104.
TEST_F(SoundChunks, EntriesBecomeSoundsWithTheirKindGainNameAndData) {
    struct Case {
        uint32_t flags;
        uint8_t streamed, compressed, decompress;
    };
    // Older kinds below 100 play from their own file; 100 and up name the storage.
    const Case cases[] = {{0, 0, 0, 0},   {1, 1, 1, 0},   {99, 1, 1, 0},  {100, 1, 1, 0},
                          {101, 0, 0, 0}, {102, 0, 1, 0}, {103, 0, 0, 1}, {104, 0, 0, 0}};
    std::string sounds;
    for (const Case& c : cases) {
        const std::string name = "snd_" + std::to_string(c.flags);
        // Every sound gets a name and file name derived from its flags, so a record read from the
        // wrong place shows up. The trailing comma is needed because more list items follow.
        sounds += "{\"name\": \"" + name + "\", \"flags\": " + std::to_string(c.flags) +
                  ", \"volume\": 0.25, \"pitch\": 3.5, \"audio\": 0, \"file\": \"" + name + ".wav\"},";
    }
    ASSERT_TRUE(BuildAndLoad("{\"sounds\": [" + sounds + " null, {\"name\": \"last\", \"audio\": 1}], " + kAudio + "}"))
        << LoadErrorText();
    // Eight cases, the empty slot and "last" make ten: an empty slot still takes up an id.
    ASSERT_EQ(g_Audio.sounds.count, static_cast<int32_t>(std::size(cases)) + 2);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].flags);
        const AudioSound* sound = Audio_GetSound(static_cast<int32_t>(i));
        // Stops here on a missing sound, as the checks below read through the pointer.
        ASSERT_NE(sound, nullptr);
        EXPECT_EQ(sound->streamed, cases[i].streamed);
        EXPECT_EQ(sound->compressed, cases[i].compressed);
        EXPECT_EQ(sound->decompress, cases[i].decompress);
        EXPECT_FLOAT_EQ(sound->gain, 0.25f);
        EXPECT_FLOAT_EQ(sound->pitch, 1.0f);  // the entry's pitch is not used
        // Loading only records the sound. No buffer exists and the length is unknown, both shown
        // as -1, until the sound is prepared.
        EXPECT_EQ(sound->alBuffer, -1);
        EXPECT_EQ(sound->channels, 1);
        EXPECT_FLOAT_EQ(sound->length, -1.0f);
        EXPECT_STREQ(Audio_SoundName(static_cast<int32_t>(i)), ("snd_" + std::to_string(cases[i].flags)).c_str());
        EXPECT_STREQ(sound->fileName, ("snd_" + std::to_string(cases[i].flags) + ".wav").c_str());
        EXPECT_EQ(Data(sound), "RIFFwav1");
    }
    // An empty slot is absent everywhere; an entry whose audio offset is 0 has no data.
    const int32_t empty = static_cast<int32_t>(std::size(cases));
    EXPECT_EQ(Audio_GetSound(empty), nullptr);
    EXPECT_EQ(Audio_SoundName(empty), nullptr);
    ASSERT_NE(Audio_GetSound(empty + 1), nullptr);
    EXPECT_EQ(Audio_GetSound(empty + 1)->dataEntry, nullptr);
}

// Sound "b" asks for group 1 in every case. Without declared groups that request is dropped and it
// lands in group 0; with two groups it keeps group 1 and has no data yet.
TEST_F(SoundChunks, GroupsDecideWhichSoundsTheGameFileDataServes) {
    struct Case {
        const char* name;
        const char* groups;  // the audio_groups member, "" for no AGRP chunk
        std::vector<int32_t> groupOf;
        std::vector<std::string> data;
    };
    const Case cases[] = {
        // Without groups every sound belongs to the default group and gets its data from the game file.
        {"no groups", "", {0, 0, 0}, {"RIFFwav1", "OggSbad2", "RIFFgrp3"}},
        {"empty group list", R"(, "audio_groups": [])", {0, 0, 0}, {"RIFFwav1", "OggSbad2", "RIFFgrp3"}},
        // With groups, sounds of other groups wait for their group's own file.
        {"two groups", R"(, "audio_groups": ["audiogroup_default", "music"])", {0, 1, 0},
         {"RIFFwav1", "<none>", "RIFFgrp3"}},
    };
    // The cases load one after another without a reset, so each load must also clear what the
    // previous one left.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(BuildAndLoad(std::string(R"({"sounds": [{"name": "a", "audio": 0},
                                                            {"name": "b", "audio": 2, "group": 1},
                                                            {"name": "c", "audio": 3}], )") +
                                 kAudio + c.groups + "}"))
            << LoadErrorText();
        ASSERT_EQ(g_Audio.sounds.count, 3);
        for (int32_t i = 0; i < 3; ++i) {
            EXPECT_EQ(Audio_GetSound(i)->group, c.groupOf[i]) << i;
            EXPECT_EQ(Data(Audio_GetSound(i)), c.data[i]) << i;
        }
    }
    // Checks the state left by the last case, so the two-group case has to stay at the end of the
    // table.
    ASSERT_EQ(g_Audio.groupCount, 2);
    EXPECT_STREQ(g_Audio.groupNames[1], "music");
}

TEST_F(SoundChunks, AnotherLoadReplacesTheSoundsAndForgetsTheOldImage) {
    ASSERT_TRUE(BuildAndLoad(std::string(R"({"sounds": [{"name": "a"}, {"name": "b"}], )") + kAudio + "}"));
    ASSERT_EQ(g_Audio.sounds.count, 2);
    ASSERT_TRUE(BuildAndLoad(R"({"sounds": [{"name": "only"}], "audio": [{"hex": "00"}]})"));
    ASSERT_EQ(g_Audio.sounds.count, 1);
    EXPECT_STREQ(Audio_SoundName(0), "only");
    // Built with an explicit length, because a "\0" literal would convert to an empty string.
    EXPECT_EQ(Data(Audio_GetSound(0)), std::string(1, '\0'));
    // Freeing the image drops every pointer into it.
    GameFile_Free();
    // The sound record itself outlives the image; only its pointer into the image is cleared.
    EXPECT_EQ(Audio_GetSound(0)->dataEntry, nullptr);
    // A file without sound chunks has no sounds.
    ASSERT_TRUE(BuildAndLoad(R"({"header": {"room_order": []}})"));
    // One sound was still listed before this load, so the count shows that the list is emptied
    // even when no sound chunk is present.
    EXPECT_EQ(g_Audio.sounds.count, 0);
}

// Each case overwrites a single word of an otherwise good file, so the expected message can only
// come from that word.
TEST_F(SoundChunks, DamagedChunksAreLoadErrorsAndLeaveNoSounds) {
    struct Case {
        const char* damage;
        const char* message;
    };
    // In a chunk's own record, word 0 is the count and the entry offsets follow, so entry 3's
    // offset is at 4 + 3 * 4 = 16. Index 4 of 4 is the first one past the end. The count
    // 1073741824 times 4 bytes wraps to 0 in 32 bits, so a size check done in that width would let
    // it through.
    const Case cases[] = {
        {R"({"op": "set_record_word", "record": "sond:0", "at": 0, "value": 4000000000})",
         "sound 0 has a name outside the file"},
        {R"({"op": "set_record_word", "record": "sond:1", "at": 8, "value": 4000000000})",
         "sound 1 has a type outside the file"},
        {R"({"op": "set_record_word", "record": "sond:1", "at": 12, "value": 4000000000})",
         "sound 1 has a file name outside the file"},
        {R"({"op": "set_record_word", "record": "sond", "at": 8, "value": 4000000000})",
         "sound 1 lies outside the file"},
        {R"({"op": "set_record_word", "record": "sond:1", "at": 32, "value": 4})",
         "sound 1 names audio data 4 of 4"},
        {R"({"op": "set_record_word", "record": "audo:2", "at": 0, "value": 4000000000})",
         "audio data 2 lies outside the file"},
        {R"({"op": "set_record_word", "record": "audo", "at": 16, "value": 4000000000})",
         "audio data 3 lies outside the file"},
        {R"({"op": "set_record_word", "record": "agrp:0", "at": 0, "value": 4000000000})",
         "audio group 0 lies outside the file"},
        {R"({"op": "set_record_word", "record": "sond", "at": 0, "value": 1000000})",
         "the SOND chunk lists 1000000 sounds in"},
        {R"({"op": "set_record_word", "record": "agrp", "at": 0, "value": 3})",
         "the AGRP chunk lists 3 audio groups in 12 bytes"},
        {R"({"op": "set_record_word", "record": "audo", "at": 0, "value": 1073741824})",
         "the AUDO chunk lists 1073741824 entries in"},
    };
    // All files are built in one call, and paths[i] belongs to cases[i], so the order must be
    // kept.
    std::vector<std::pair<std::string, std::string>> recipes;
    for (size_t i = 0; i < std::size(cases); ++i) {
        // The file names must differ, as all the files are built into one directory.
        recipes.emplace_back("damaged" + std::to_string(i) + ".win",
                             NewAudio(std::string(R"({"sounds": [{"name": "a", "audio": 0}, {"name": "b", "audio": 3}],
                                             "audio_groups": ["audiogroup_default"], )") +
                                 kAudio + ", \"damage\": [" + cases[i].damage + "]}"));
    }
    const std::vector<std::string> paths = gamedata::BuildAll(m_dir, recipes);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].message);
        ASSERT_FALSE(paths[i].empty());
        Load(paths[i]);
        EXPECT_TRUE(GameFile_HasLoadError());
        // Only part of the text is compared: some messages go on with a chunk size that the table
        // leaves out.
        EXPECT_NE(LoadErrorText().find(std::string("The game file is damaged: ") + cases[i].message),
                  std::string::npos)
            << LoadErrorText();
        // Also holds where sound 0 was intact and only sound 1 or a group was damaged: a failed
        // load keeps nothing.
        EXPECT_EQ(g_Audio.sounds.count, 0);
        EXPECT_EQ(Audio_GetSound(0), nullptr);
        // Clears the load error and the file, so the next case cannot pass on this one's result.
        gamedata::Reset();
    }
}

// Each list has its own block of ids: data-file sounds from 0, buffer sounds from 100000, queues
// from 200000 and streams from 300000. The block's start is subtracted to get the index, so 300001
// is stream 1.
TEST(AudioIdRanges, EachIdFindsTheSoundOfItsRangeAndNothingElse) {
    Audio_ResetState();
    // The array starts out all null, so the slot at `hole` stays empty; -1 matches no index and
    // fills every slot.
    auto fill = [](AudioSoundList& list, int32_t count, int32_t hole) {
        list.items = new AudioSound*[count]();
        list.count = count;
        for (int32_t i = 0; i < count; ++i) {
            if (i != hole) list.items[i] = new AudioSound;
        }
    };
    fill(g_Audio.sounds, 3, 1);
    // The names run parallel to the data-file sounds, so this array needs the same number of
    // slots; here they are all null.
    g_Audio.names = new char*[3]();
    fill(g_Audio.bufferSounds, 2, -1);
    fill(g_Audio.queues, 1, -1);
    fill(g_Audio.streams, 2, 0);
    struct Case {
        int32_t id;
        AudioSound* expected;
    };
    // For each list the ids cover its first and last slot and the id just past its count. 300000
    // is within the count but hits the hole, so it also finds nothing.
    const Case cases[] = {
        {0, g_Audio.sounds.items[0]},          {1, nullptr},  // an empty slot
        {2, g_Audio.sounds.items[2]},          {3, nullptr},  // the count itself
        {-1, nullptr},                         {-2, nullptr},
        {100000, g_Audio.bufferSounds.items[0]}, {100001, g_Audio.bufferSounds.items[1]},
        {100002, nullptr},                     {200000, g_Audio.queues.items[0]},
        {200001, nullptr},                     {300000, nullptr},
        {300001, g_Audio.streams.items[1]},    {400000, nullptr},
        {INT32_MAX, nullptr},                  {INT32_MIN, nullptr},
    };
    for (const Case& c : cases) EXPECT_EQ(Audio_GetSound(c.id), c.expected) << c.id;

    // A data-file list longer than 100000 shadows the buffer sounds.
    Audio_ClearSounds();
    // 100001 sounds take ids 0 to 100000, so exactly one id overlaps the buffer block.
    fill(g_Audio.sounds, AudioIdRange::kBufferSounds + 1, -1);
    g_Audio.names = new char*[AudioIdRange::kBufferSounds + 1]();
    EXPECT_EQ(Audio_GetSound(100000), g_Audio.sounds.items[100000]);
    // This id is just past the longer list, so it falls to the buffer block again, at index 1.
    EXPECT_EQ(Audio_GetSound(100001), g_Audio.bufferSounds.items[1]);
    Audio_ResetState();
    // The full reset empties the buffer list too, unlike the clearing above.
    EXPECT_EQ(Audio_GetSound(100001), nullptr);
}

}  // namespace

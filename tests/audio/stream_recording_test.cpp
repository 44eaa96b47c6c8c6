// Streams of Ogg files from the save area or the game folder, recording from capture devices with its
// events, and the built-in rows of buffer sounds, queues, streams and recording with their gates.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/async_events.h"
#include "audio/audio_state.h"
#include "audio/buffer_sound.h"
#include "audio/startup.h"
#include "data/buffer.h"
#include "data/buffer_registry.h"
#include "data/data_state.h"
#include "data/ds_map.h"
#include "data/ds_pool.h"
#include "platform/game_paths.h"
#include "platform/permitted_paths.h"
#include "platform/platform_state.h"
#include "platform/switches.h"
#include "port/audio_al.h"
#include "script/function_table.h"
#include "script/script_state.h"
#include "support/builtin_family.h"
#include "support/capture_console.h"
#include "support/game_folders.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

// Drives streams, recorders and the sound built-ins against a real audio start on the loopback
// device, and checks return values, log lines and the state left behind. The base fixture resets
// audio, data and script errors around each test, then switches the engine on; the derived
// fixtures run its SetUp first and add game and save folders, an ALSA configuration or the
// function table. The stream and recorder tests call the Audio_ operations directly, while the
// last group goes through the built-ins by name. Ids and slots are expected from their first
// value, so the tests rely on that reset.
class AudioRuntimeSounds : public ::testing::Test {
protected:
    // The switches are copied before they are changed, and Reset runs before the rate and the
    // engine are chosen, so Audio_Start sees these settings on a fresh state.
    void SetUp() override {
        m_switches = g_Platform.switches;
        g_Platform.switches.headless = true;
        g_Platform.switches.noAudio = false;
        Reset();
        g_Audio.loopbackRate = 44100;
        Audio_ChooseEngine(true);
        Audio_Start();
        // A fatal failure here returns only from this function; gtest then skips the test body but
        // still runs TearDown.
        ASSERT_TRUE(g_Audio.started);
    }
    // Audio is taken down while the test's own switches still hold; the saved ones come back last.
    void TearDown() override {
        Reset();
        g_Platform.switches = m_switches;
    }
    // Runs at both ends of each test, so it has to work on a state that is already reset. The
    // error string is released only if there is one, and its pointer is cleared at once, so the
    // next run does not release it again.
    static void Reset() {
        Audio_ResetState();
        Data_ResetState();
        if (g_Script.errors.Code_ErrorLast) RValueString_Release(g_Script.errors.Code_ErrorLast);
        g_Script.errors.Code_ErrorLast = nullptr;
        g_Script.errors.errorOccurred = false;
        g_Script.errors.errorsFinal = false;
    }
    // The names of the capture devices as the library lists them now.
    static std::vector<std::string> CaptureDevices() {
        std::vector<std::string> names;
        // The list is a run of names, each ended by a zero, with an empty name after the last.
        // Stepping by the length plus one lands on the next name: for "A", "BC" the steps are 2
        // and 3 bytes, and then the empty name stops the loop. A null list gives no names.
        for (const char* name = AlCapture_DeviceList(); name && *name; name += std::strlen(name) + 1) names.emplace_back(name);
        return names;
    }
    RunnerSwitches m_switches;
};

// ---- streams -------------------------------------------------------------------------------------

class AudioStreams : public AudioRuntimeSounds {
protected:
    // Needs a running engine, so the base comes first. The environment variable and the game are
    // set before the save path is asked for, because the files below are copied to wherever that
    // path points.
    void SetUp() override {
        AudioRuntimeSounds::SetUp();
        m_home = std::make_unique<cltest::ScopedEnv>("XDG_DATA_HOME", (m_root / "xdg").c_str());
        // The closing slash matters: file names are appended to this string, and to m_save,
        // without a separator.
        m_game = m_root / "game/";
        fs::create_directories(m_game);
        cltest::PointAtGame(m_game, "StreamGame");
        m_save = GetSavePrePend();
        ASSERT_FALSE(m_save.empty());
        fs::create_directories(m_save);
        const std::string tone = std::string(CL_FIXTURES_DIR) + "/audio/tone_mono.ogg";
        // One fixture is copied to four places: music.ogg only in the game folder, saved.ogg only
        // in the save area, and both.ogg in each, which shows which folder is searched first.
        for (const std::string& path : {m_game + "music.ogg", m_game + "both.ogg", m_save + "both.ogg", m_save + "saved.ogg"})
            fs::copy_file(tone, path);
    }
    // The streams go first, while their folders and paths are still in place; the environment
    // variable is put back after the path state that was built under it.
    void TearDown() override {
        AudioRuntimeSounds::TearDown();
        GamePaths_Reset();
        PermittedPaths_Reset();
        m_home.reset();
    }
    // Declared first, so it is destroyed last, after the members whose paths lie inside it.
    cltest::TempDir m_root;
    std::unique_ptr<cltest::ScopedEnv> m_home;
    std::string m_game, m_save;
};

TEST_F(AudioStreams, AStreamTakesItsFileFromTheSaveAreaFirstThenTheGameFolder) {
    struct Case {
        const char* name;
        std::string path;  // "" when there is no such file
    };
    // The last row asks in different letter case and still expects the path as the file is spelled
    // on disk.
    const Case cases[] = {
        {"music.ogg", m_game + "music.ogg"},
        {"saved.ogg", m_save + "saved.ogg"},
        {"both.ogg", m_save + "both.ogg"},
        {"missing.ogg", ""},
        {"", ""},
        {"Music.OGG", m_game + "music.ogg"},
    };
    // The id expected next; only a successful row advances it. Three streams take 300000 to
    // 300002, the failing rows use up none, and Music.OGG gets 300003.
    int32_t next = 300000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cltest::DebugConsoleCapture log;
        const int32_t id = Audio_CreateStream(c.name);
        if (c.path.empty()) {
            EXPECT_EQ(id, -1);
            EXPECT_EQ(log.text, std::string("audio_create_stream : could not file file '") + c.name + "'\n");
            continue;
        }
        ASSERT_EQ(id, next++);
        EXPECT_EQ(log.text, "create stream " + std::to_string(id) + "\n");
        const AudioSound* stream = Audio_GetSound(id);
        ASSERT_NE(stream, nullptr);
        EXPECT_TRUE(stream->streamed && stream->compressed);
        EXPECT_STREQ(stream->path, c.path.c_str());
        EXPECT_STREQ(stream->fileName, c.path.c_str());
        // Creating a stream leaves its length at zero, although the file itself holds sound.
        EXPECT_EQ(stream->length, 0.0f);
    }
}

TEST_F(AudioStreams, DestroyingTakesOnlyALiveStreamId) {
    ASSERT_EQ(Audio_CreateStream("music.ogg"), 300000);
    ASSERT_EQ(Audio_CreateStream("saved.ogg"), 300001);
    struct Case {
        int32_t id, result;
        std::string logged;
    };
    // The order counts, since the rows share one state. Ids outside the stream range are refused
    // with a log line; 300002 is in the range but was never made, so it fails silently. 300000
    // succeeds once and then fails in the same silent way.
    const std::vector<Case> cases = {
        {250000, -1, "audio_destroy_stream : Invalid stream id: 250000\n"},
        {400000, -1, "audio_destroy_stream : Invalid stream id: 400000\n"},
        {-5, -1, "audio_destroy_stream : Invalid stream id: -5\n"},
        {300002, -1, ""},
        {300000, 1, ""},
        {300000, -1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        cltest::DebugConsoleCapture log;
        EXPECT_EQ(Audio_DestroyStream(c.id), c.result);
        EXPECT_EQ(log.text, c.logged);
    }
    EXPECT_EQ(Audio_GetSound(300000), nullptr);
    EXPECT_NE(Audio_GetSound(300001), nullptr);
    EXPECT_EQ(Audio_CreateStream("both.ogg"), 300000) << "the emptied slot is taken again";
}

// ---- recording -----------------------------------------------------------------------------------

TEST_F(AudioRuntimeSounds, RecorderCountAndInfoFollowTheLibrarysDeviceList) {
    // The expectations are built from the library's own list, so the test holds on a machine with
    // no capture device too: the loop is then empty and the refused indexes are -1, 0 and 1.
    const std::vector<std::string> devices = CaptureDevices();
    const auto count = static_cast<int32_t>(devices.size());
    EXPECT_EQ(Audio_GetRecorderCount(), count);
    EXPECT_EQ(Audio_GetRecorderCount(), count) << "read afresh, not appended";
    for (int32_t i = 0; i < count; ++i) {
        const int32_t map = Audio_GetRecorderInfo(i);
        ASSERT_GE(map, 0);
        CDS_MapIterator entries(DsMap_FromIndex(map));
        std::map<std::string, std::string> seen;
        while (const SDsMapEntry* entry = entries.Next()) {
            // An entry without a string is a number; its whole part is written as text so that one
            // map can compare both kinds, 16000.0 becoming "16000". Collecting into a sorted map
            // also makes the order of the entries irrelevant.
            const char* text = RValue_GetCString(&entry->value);
            seen[RValue_GetCString(&entry->key)] = text ? text : std::to_string(static_cast<int>(entry->value.val.real));
        }
        const std::map<std::string, std::string> want = {{"name", devices[i]},      {"index", std::to_string(i)},
                                                         {"data_format", "4"},      {"sample_rate", "16000"},
                                                         {"channels", "0"}};
        EXPECT_EQ(seen, want);
    }
    struct Case {
        int32_t index;
        std::string logged;
    };
    // An index equal to the count gets a different message from one further out: with two devices,
    // 2 is "no longer attached" and 3 is "not available".
    const std::vector<Case> cases = {
        {-1, "audio_get_recorder_info: device -1 not available\n"},
        {count, "audio_get_recorder_info: device " + std::to_string(count) + " no longer attached\n"},
        {count + 1, "audio_get_recorder_info: device " + std::to_string(count + 1) + " not available\n"},
    };
    for (const Case& c : cases) {
        cltest::DebugConsoleCapture log;
        EXPECT_EQ(Audio_GetRecorderInfo(c.index), -1);
        EXPECT_EQ(log.text, c.logged);
    }
    // Starting words the same limits differently: here the index equal to the count is "not
    // available" and those beyond it are "out of range".
    const std::vector<Case> starts = {
        {-1, "audio_start_recording: device -1 out of range\n"},
        {count, "audio_start_recording: device " + std::to_string(count) + " not available\n"},
        {count + 3, "audio_start_recording: device " + std::to_string(count + 3) + " out of range\n"},
    };
    for (const Case& c : starts) {
        cltest::DebugConsoleCapture log;
        EXPECT_EQ(Audio_StartRecording(c.index), -1);
        EXPECT_EQ(log.text, c.logged);
    }
    cltest::DebugConsoleCapture log;
    EXPECT_EQ(Audio_StopRecording(0), -1);
    EXPECT_EQ(log.text, "audio_stop_recording : recorder 0 is not currently recording\n");
}

// The ALSA back end's default capture device, pointed by an ALSA configuration of our own at ALSA's null
// device (silence that is always waiting) or at a card that does not exist.
class AudioRecording : public AudioRuntimeSounds {
protected:
    // Writes the configuration, points ALSA at it and only then lists the devices, so the list is
    // made under the new default. m_device stays -1 when the library offers no such device, and
    // callers must check for that and skip.
    void UseAlsaDefault(const std::string& definition) {
        const std::string config = m_root / "asound.conf";
        // The first line pulls in the system's configuration; the "!" makes our definition replace
        // its default device instead of being merged into it.
        cltest::WriteFile(config, "</usr/share/alsa/alsa.conf>\npcm.!default " + definition + "\n");
        m_alsa = std::make_unique<cltest::ScopedEnv>("ALSA_CONFIG_PATH", config.c_str());
        m_device = -1;
        const std::vector<std::string> devices = CaptureDevices();
        for (size_t i = 0; i < devices.size(); ++i)
            if (devices[i] == "ALSA Default") m_device = static_cast<int32_t>(i);
        ASSERT_EQ(Audio_GetRecorderCount(), static_cast<int32_t>(devices.size()));
    }
    // Recorders are dropped by the base while the configuration they were opened with is still in
    // force.
    void TearDown() override {
        AudioRuntimeSounds::TearDown();
        m_alsa.reset();
    }
    cltest::TempDir m_root;
    std::unique_ptr<cltest::ScopedEnv> m_alsa;
    int32_t m_device = -1;
};

TEST_F(AudioRecording, ARecorderDeliversItsSamplesInBuffersThatLastForTheirEvent) {
    UseAlsaDefault("{ type null }");
    if (m_device < 0) GTEST_SKIP() << "this OpenAL Soft lists no ALSA capture device";
    // The result is a recorder slot, not the device index: the first slot is 0 whichever number
    // the device has in the list.
    const int32_t recorder = Audio_StartRecording(m_device);
    ASSERT_EQ(recorder, 0);
    {
        cltest::DebugConsoleCapture log;
        EXPECT_EQ(Audio_StartRecording(m_device), -1);
        EXPECT_EQ(log.text, "audio_start_recording: device " + std::to_string(m_device) + " already recording\n");
    }
    // One poll makes one event, even though the null device has more samples waiting at any
    // moment.
    Audio_PollRecorders();
    const auto events = audiotest::FireEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].subtype, 73);
    // At most the device's own 32000 samples, however many the back end says are waiting.
    const std::map<std::string, double> want = {{"buffer_id", 0}, {"channel_index", 0}, {"data_len", 64000}};
    // The length is in bytes: 32000 samples of two bytes each make 64000.
    EXPECT_EQ(events[0].values, want);
    EXPECT_EQ(events[0].bufferType, buffer_fast);
    EXPECT_EQ(events[0].bufferUsed, 64000);
    EXPECT_EQ(Buffer_Get(0), nullptr) << "the buffer goes with its event";

    EXPECT_EQ(Audio_StopRecording(recorder), 0);
    // Capturing starts after the successful stop, so the log holds just the line of the second
    // one. The poll in between must add neither a line nor an event, though the device would still
    // have samples to give.
    cltest::DebugConsoleCapture log;
    EXPECT_EQ(Audio_StopRecording(recorder), -1);
    Audio_PollRecorders();
    EXPECT_TRUE(audiotest::FireEvents().empty());
    EXPECT_EQ(log.text, "audio_stop_recording : recorder 0 is not currently recording\n");
    EXPECT_EQ(Audio_StartRecording(m_device), 0) << "the freed slot is taken again";
}

TEST_F(AudioRecording, ADeviceThatWillNotOpenLeavesNoRecorder) {
    UseAlsaDefault("{ type hw card 57 }");
    if (m_device < 0) GTEST_SKIP() << "this OpenAL Soft lists no ALSA capture device";
    cltest::DebugConsoleCapture log;
    EXPECT_EQ(Audio_StartRecording(m_device), -1);
    EXPECT_EQ(log.text, "audio_start_recording : Unable to open recording device 'ALSA Default'\n");
    // A failed open must leave the slot empty; otherwise the stop below would find a recorder in
    // it.
    EXPECT_EQ(g_Audio.recorders.items[0], nullptr);
    EXPECT_EQ(Audio_StopRecording(0), -1);
}

// ---- the built-in rows ---------------------------------------------------------------------------

class AudioBufferBuiltins : public AudioRuntimeSounds {
protected:
    // The table is emptied before the sound family is registered, so a call by name finds only the
    // rows under test.
    void SetUp() override {
        AudioRuntimeSounds::SetUp();
        Code_Function_Clear();
        cltest::RegisterBuiltinFamily(BuiltinFamily::kSound);
    }
    void TearDown() override {
        Code_Function_Clear();
        AudioRuntimeSounds::TearDown();
    }
    // Takes over the arguments: they are freed here along with the result, so a caller must build
    // new ones for each call. The number is read out before the result is freed, and -999 stands
    // for a result that is not a real.
    static double Call(const char* name, std::vector<RValue> args) {
        RValue result = cltest::CallBuiltinByName(name, args);
        const double value = RValue_Kind(&result) == VALUE_REAL ? result.val.real : -999.0;
        RValue_Free(&result);
        for (RValue& arg : args) RValue_Free(&arg);
        return value;
    }
    static RValue Real(double value) {
        RValue v;
        RValue_InitReal(&v, value);
        return v;
    }
    static RValue Text(const char* text) {
        RValue v;
        // Gives the value a defined kind before the string is put into it.
        RValue_SetUndefined(&v);
        RValue_MakeString(&v, text);
        return v;
    }
    struct Row {
        const char* name;
        std::vector<double> args;
        double engineOff;  // what the row answers while the legacy engine owns the sounds
    };
    // Each row with arguments that would make or touch something.
    static std::vector<Row> Rows() {
        // The ids are the first of each kind: 100000 for buffer sounds, 200000 for queues and
        // 300000 for streams. audio_create_stream is left out because it takes text and these
        // arguments are numbers; it is called separately.
        return {
            {"audio_create_buffer_sound", {0, 4, 44100, 0, 0, 0}, -1}, {"audio_free_buffer_sound", {100000}, 0},
            {"audio_create_play_queue", {4, 44100, 0}, -1},            {"audio_free_play_queue", {200000}, 0},
            {"audio_queue_sound", {200000, 0, 0, 0}, -1},              {"audio_start_recording", {0}, -1},
            {"audio_stop_recording", {0}, -1},                          {"audio_get_recorder_count", {}, 0},
            {"audio_get_recorder_info", {0}, -1},                       {"audio_destroy_stream", {300000}, -1},
        };
    }
    static double CallRow(const Row& row) {
        std::vector<RValue> args;
        for (double a : row.args) args.push_back(Real(a));
        return Call(row.name, std::move(args));
    }
};

TEST_F(AudioBufferBuiltins, TheRowsReachTheOperations) {
    // The first buffer after a reset has index 0, which is the buffer the calls below name.
    IBuffer* bytes = Buffer_Get(Buffer_Create(8, buffer_fixed, 1));
    const uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    bytes->WriteBytes(data, 1, 8);
    // Asks for 500 Hz and gets the lowest rate, 1000. The 4 bytes from offset 2 are two samples of
    // two bytes, and 2 / 1000 gives the length of 0.002 s.
    EXPECT_EQ(Call("audio_create_buffer_sound", {Real(0), Real(4), Real(500), Real(2), Real(4), Real(0)}), 100000);
    EXPECT_EQ(Audio_GetSound(100000)->sampleRate, 1000);
    EXPECT_FLOAT_EQ(Audio_GetSound(100000)->length, 0.002f);
    EXPECT_EQ(Call("audio_create_play_queue", {Real(1), Real(8000), Real(1)}), 200000);
    EXPECT_GE(Call("audio_queue_sound", {Real(200000), Real(0), Real(0), Real(0)}), 400000);
    // The buffer sound and the queued piece each hold the buffer once. Freeing the queue and then
    // the sound must give both holds back, which brings the count to 0.
    EXPECT_EQ(bytes->inUseCount, 2);
    EXPECT_EQ(Call("audio_free_play_queue", {Real(200000)}), 1);
    EXPECT_EQ(Call("audio_free_buffer_sound", {Real(100000)}), 1);
    EXPECT_EQ(bytes->inUseCount, 0);
    EXPECT_EQ(Call("audio_get_recorder_count", {}), static_cast<double>(CaptureDevices().size()));
    EXPECT_EQ(Call("audio_create_stream", {Text("nothing-here.ogg")}), -1);
    EXPECT_EQ(Call("audio_destroy_stream", {Real(250000)}), -1);
}

TEST_F(AudioBufferBuiltins, WithAudioOffOnlyStopRecordingAnswersAndTheLegacyEngineMakesNothing) {
    // Buffer 0 really exists and holds data, so a refusal comes from the gate and not from a
    // missing buffer.
    Buffer_Get(Buffer_Create(8, buffer_fixed, 1))->WriteBytes("abcdefgh", 1, 8);
    g_Audio.disabled = true;
    for (const Row& row : Rows()) {
        SCOPED_TRACE(row.name);
        const double expected = std::strcmp(row.name, "audio_stop_recording") == 0 ? -1.0 : 0.0;
        EXPECT_EQ(CallRow(row), expected) << "the result is left as the caller made it";
    }
    EXPECT_EQ(Call("audio_create_stream", {Text("x.ogg")}), 0.0);
    // Cleared before the engine is switched, or the disabled gate would still be the one to
    // answer.
    g_Audio.disabled = false;
    Audio_ChooseEngine(false);
    for (const Row& row : Rows()) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(CallRow(row), row.engineOff);
    }
    // The answers alone would not show a sound, queue or stream made by mistake, so the counts and
    // the buffer's holds are checked as well.
    EXPECT_EQ(g_Audio.bufferSounds.count + g_Audio.queues.count + g_Audio.streams.count, 0);
    EXPECT_EQ(Buffer_Get(0)->inUseCount, 0);
}

}  // namespace

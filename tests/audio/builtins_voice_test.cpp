// The voice engine's built-ins called by name as scripts call them: results, the disabled and legacy
// gates, the deprecated music rows and the debug switch.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/audio_group.h"
#include "audio/emitter.h"
#include "audio/voice.h"
#include "graphics/overlay.h"
#include "platform/platform_state.h"
#include "script/function_table.h"
#include "support/builtin_family.h"
#include "support/capture_console.h"
#include "voice_fixture.h"

namespace {

// Calls the audio built-ins by name and checks both what they return and what they leave behind in
// the engine. SetUp empties the function table and registers the sound family before a name is
// looked up, then loads two sounds that the calls refer to as 0 and 1. The tests go through Call,
// which packs plain numbers into script values and turns the result into text, so one comparison
// tells a number from a quoted string. Effects without a return value are read from g_Audio,
// g_Platform, the captured console or the rendered sound.
class AudioBuiltins : public cltest::VoiceEngineTest {
protected:
    void SetUp() override {
        VoiceEngineTest::SetUp();
        Code_Function_Clear();
        cltest::RegisterBuiltinFamily(BuiltinFamily::kSound);
        SetSounds({{"snd_tone", Tone()}, {"snd_stream", Tone(), 100}});
    }
    void TearDown() override {
        // The function table and the overlay word are globals that outlive a test, so both are
        // reset here, even when a failed assertion ended the test early.
        Code_Function_Clear();
        g_Platform.overlaySwitches = 0;
        VoiceEngineTest::TearDown();
    }
    // The result as text: reals as "%g", strings quoted, anything else by kind.
    static std::string Call(const char* name, std::vector<double> numbers = {}) {
        std::vector<RValue> args(numbers.size());
        for (size_t i = 0; i < numbers.size(); ++i) RValue_InitReal(&args[i], numbers[i]);
        RValue result = cltest::CallBuiltinByName(name, args);
        std::string text;
        switch (RValue_Kind(&result)) {
        case VALUE_REAL:
        // Booleans are read from the same real field, so true and 1 both give "1". The format
        // keeps six significant digits: 400000 stays whole, while 4294967295 becomes 4.29497e+09.
        case VALUE_BOOL: {
            char buffer[64];
            snprintf(buffer, sizeof buffer, "%g", result.val.real);
            text = buffer;
            break;
        }
        case VALUE_STRING: text = std::string("\"") + result.val.string->text + "\""; break;
        default: text = "kind " + std::to_string(RValue_Kind(&result)); break;
        }
        // Freed only after the switch, since the string case reads through the result; the text
        // holds its own copy by now.
        RValue_Free(&result);
        return text;
    }
};

TEST_F(AudioBuiltins, ScriptsPlayQueryAndStopThroughTheRows) {
    const std::string id = Call("audio_play_sound", {0, 1, 1});
    // The calls below spell this voice id out, so a different first id must end the test here.
    ASSERT_EQ(id, "400000");
    EXPECT_EQ(Call("audio_is_playing", {400000}), "1");
    // A sound index is accepted as well as a voice id: sound 0 counts as playing because voice
    // 400000 plays it.
    EXPECT_EQ(Call("audio_is_playing", {0}), "1");
    EXPECT_EQ(Call("audio_exists", {400000}), "1");
    EXPECT_EQ(Call("audio_get_name", {400000}), "\"snd_tone\"");
    EXPECT_EQ(Call("audio_get_name", {9}), "\"<undefined>\"");
    EXPECT_EQ(Call("audio_get_type", {1}), "1");
    EXPECT_EQ(Call("audio_get_type", {0}), "0");
    EXPECT_EQ(Call("audio_sound_length", {0}), "0.5");
    EXPECT_EQ(Call("audio_system"), "1");
    Call("audio_sound_gain", {400000, 0.25, 0});
    EXPECT_EQ(Call("audio_sound_get_gain", {400000}), "0.25");
    Call("audio_sound_pitch", {0, 1000});
    // The pitch set on sound 0 is capped: 1000 reads back as 256.
    EXPECT_EQ(Call("audio_sound_get_pitch", {0}), "256");
    EXPECT_EQ(Call("audio_sound_get_listener_mask", {400000}), "1");
    // All 32 bits set. The mask has to come back as a large positive number; read as a signed
    // value it would be -1.
    Call("audio_sound_set_listener_mask", {400000, 4294967295.0});
    EXPECT_EQ(Call("audio_sound_get_listener_mask", {400000}), "4.29497e+09");
    Call("audio_pause_sound", {400000});
    EXPECT_EQ(Call("audio_is_paused", {400000}), "1");
    Call("audio_resume_all");
    EXPECT_EQ(Call("audio_is_paused", {400000}), "0");
    // audio_stop_all fades out: silent now, free after a tick.
    Call("audio_stop_all");
    EXPECT_EQ(Call("audio_is_playing", {400000}), "0");
    Tick(1);
    EXPECT_EQ(g_Audio.voices.items[0]->active, 0);

    EXPECT_EQ(Call("audio_emitter_create"), "0");
    Call("audio_emitter_position", {0, 1, 2, 3});
    Call("audio_emitter_velocity", {0, 4, 5, 6});
    const char* getters[] = {"audio_emitter_get_x",  "audio_emitter_get_y",  "audio_emitter_get_z",
                             "audio_emitter_get_vx", "audio_emitter_get_vy", "audio_emitter_get_vz"};
    // Position was set to 1, 2, 3 and velocity to 4, 5, 6, so getter i must answer i + 1 and a
    // swapped axis or a mix-up of the two shows.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(Call(getters[i], {0}), std::to_string(i + 1)) << getters[i];
    // Voice 400000 has ended, yet its id is not handed out again: the numbers go on to 400001 and
    // 400002.
    EXPECT_EQ(Call("audio_play_sound_on", {0, 0, 0, 1}), "400001");
    EXPECT_EQ(Call("audio_play_sound_at", {0, 0, 0, 0, 100, 1000, 1, 0, 1}), "400002");
    EXPECT_EQ(Call("audio_emitter_exists", {0}), "1");
    Call("audio_emitter_free", {0});
    EXPECT_EQ(Call("audio_emitter_exists", {0}), "0");

    EXPECT_EQ(Call("audio_group_is_loaded", {0}), "1");
    EXPECT_EQ(Call("audio_group_load_progress", {0}), "100");
    EXPECT_EQ(Call("audio_group_load", {0}), "0");
    EXPECT_EQ(Call("audio_group_name", {0}), "\"<undefined>\"");  // no AGRP chunk
    EXPECT_EQ(Call("audio_get_listener_count"), "1");
    Call("audio_set_master_gain", {0, 0.5});
    EXPECT_EQ(Call("audio_get_master_gain", {0}), "0.5");
    // This row takes no listener index but changes the gain read for listener 0, and a negative
    // gain is held to 0.
    Call("audio_master_gain", {-2});
    EXPECT_EQ(Call("audio_get_master_gain", {0}), "0");
    Call("audio_channel_num", {16});
    EXPECT_EQ(g_Audio.sourceCount, 16);
}

TEST_F(AudioBuiltins, DeprecatedMusicRowsOnlyLog) {
    cltest::DebugConsoleCapture log;
    // Asked twice to show that the notice is logged on every call, not just the first.
    for (int i = 0; i < 2; ++i) EXPECT_EQ(Call("audio_music_is_playing"), "0");
    Call("audio_play_music", {0, 1});
    Call("audio_stop_music");
    Call("audio_pause_music");
    Call("audio_resume_music");
    Call("audio_music_gain", {0.5, 0});
    EXPECT_EQ(log.text,
              "audio_music_is_playing :: deprecated function\naudio_music_is_playing :: deprecated function\n"
              "audio_play_music :: deprecated function\naudio_stop_music :: deprecated function\n"
              "audio_pause_music :: deprecated function\naudio_resume_music :: deprecated function\n"
              "audio_music_gain :: deprecated function\n");
    EXPECT_TRUE(Render(2205).Silent());
}

TEST_F(AudioBuiltins, TheDebugSwitchReplacesTheOverlayWord) {
    // Two other flags are set first, so the check below fails if the switch merely adds its own
    // bit instead of replacing the word.
    g_Platform.overlaySwitches = kOverlayFlagPanel | kOverlayFlagTiming;
    Call("audio_debug", {1});
    EXPECT_EQ(g_Platform.overlaySwitches, kOverlayFlagAudio);
    // A half still counts as on; taken as off, it would clear the word as the 0 below does.
    Call("audio_debug", {0.5});
    EXPECT_EQ(g_Platform.overlaySwitches, kOverlayFlagAudio);
    Call("audio_debug", {0});
    EXPECT_EQ(g_Platform.overlaySwitches, 0u);
}

// With audio disabled every row returns at once, leaving the result as it was (real 0 here); with the
// legacy engine chosen the rows run but the operations do nothing.
TEST_F(AudioBuiltins, TheGatesOfDisabledAudioAndOfTheLegacyEngine) {
    struct Case {
        const char* row;
        std::vector<double> args;
        const char* disabled;
        const char* legacy;
    };
    // Under the legacy engine, starting a sound or creating an emitter gives -1, while name, pitch
    // and load progress still answer with real values. That makes those rows tell the two gates
    // apart, as the disabled column is 0 throughout.
    const Case cases[] = {
        {"audio_play_sound", {0, 1, 0}, "0", "-1"},
        {"audio_play_sound_at", {0, 0, 0, 0, 1, 2, 1, 0, 1}, "0", "-1"},
        {"audio_emitter_create", {}, "0", "-1"},
        {"audio_system", {}, "0", "0"},
        {"audio_get_name", {0}, "0", "\"snd_tone\""},
        {"audio_sound_get_pitch", {0}, "0", "1"},
        {"audio_group_load_progress", {0}, "0", "100"},
        {"audio_music_is_playing", {}, "0", "0"},
    };
    for (const bool disabled : {true, false}) {
        SCOPED_TRACE(disabled ? "disabled" : "legacy");
        g_Audio.disabled = disabled;
        // The legacy engine is chosen in both passes, so the first one also shows that the
        // disabled gate comes before it: audio_get_name gives 0 there, not the name.
        Audio_ChooseEngine(false);
        for (const Case& c : cases) EXPECT_EQ(Call(c.row, c.args), disabled ? c.disabled : c.legacy) << c.row;
        Call("audio_debug", {1});
        // The debug switch obeys the disabled gate only; the legacy engine does not hold it back.
        EXPECT_EQ(g_Platform.overlaySwitches, disabled ? 0u : kOverlayFlagAudio);
        g_Platform.overlaySwitches = 0;
        EXPECT_EQ(g_Audio.voices.count, 0);
        EXPECT_TRUE(Render(2205).Silent());
    }
    // The frame's tick does nothing in either case.
    Audio_ChooseEngine(true);
    // With the voice engine chosen again, this flag alone must stop Audio_Play, which is called
    // directly here and so passes no row's gate.
    g_Audio.disabled = true;
    Audio_Play(kAudioWithListener, 0, 1.0f, 1);
    Sound_Tick();
    EXPECT_EQ(g_Audio.voices.count, 0);
}

}  // namespace

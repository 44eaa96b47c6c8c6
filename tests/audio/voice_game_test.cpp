// Games on the sound library's silent device drive voices through their built-ins and show what the voice
// engine answers: stealing a voice from a stream on an emitter, and asking for more channels than the device
// has.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio_fixtures.h"
#include "game_script.h"
#include "shell/game_data_fixture.h"
#include "support/play_game.h"
#include "support/test_support.h"

namespace {

using audiotest::Script;

// Plays a game on the voice engine whose sound 0 is the fixture `sound` (an Ogg file kept compressed and
// streamed from memory); what it showed, and in `console` its debug output. Without `step` the game runs
// `start` when its room is made and ends; with it, `start` runs in an instance's create event and `step`,
// which ends the game, in its first step, after the first frame's audio tick.
cltest::GamePlay PlayWithSound(const Script& start, const Script* step = nullptr,
                               const std::string& sound = "tone_mono.ogg") {
    cltest::TempDir dir;
    const std::vector<uint8_t> bytes = ReadAudioFixture(sound);
    EXPECT_FALSE(bytes.empty());
    cltest::WriteFile(dir / sound, std::string(bytes.begin(), bytes.end()));
    std::vector<std::string> globals = start.Globals();
    if (step) globals.insert(globals.end(), step->Globals().begin(), step->Globals().end());
    gamedata::GameRecipe game;
    game.Header("room_order", "[0]")
        .Header("name", gamedata::Quote("voices"))
        .Set("globals", audiotest::GlobalsJson(globals))
        .Options(R"({"flags": ["new_audio"]})")
        .Set("sounds", R"([{"name": "snd_music", "flags": 102, "type": ".ogg", "audio": 0}])")
        .Set("audio", R"([{"file": ")" + sound + R"("}])");
    if (step) {
        game.Object("o", {{"create", 0, gamedata::AsmLines(start.Lines(false))},
                          {"step", 0, gamedata::AsmLines(step->Lines())}})
            .Room("r0", {{0, 0, "o"}});
    } else {
        game.Room("r0", {}, R"("creation_code": {"asm": )" + gamedata::AsmLines(start.Lines()) + "}");
    }
    return audiotest::PlayAudioGame(dir, game);
}

TEST(AudioVoiceGame, AVoiceStolenFromAStreamOnAnEmitterLeavesTheEmitter) {
    // Two voices: a stream on an emitter and a plain one, both at priority 0; a third stream at priority 1
    // takes the emitter's voice. Freeing the emitter then stops only what plays on it, which is nothing.
    Script script;
    script.Call("audio_channel_num", {"2"})
        .Call("audio_emitter_create", {}, "e")
        .Call("audio_play_sound_on", {"$e", "0", "1", "0"}, "a")
        .Call("audio_play_sound", {"0", "0", "1"}, "b")
        .Call("audio_play_sound", {"0", "1", "1"}, "c")
        .Call("audio_emitter_free", {"$e"})
        .Call("audio_is_playing", {"$c"}, "playing")
        .Call("audio_is_playing", {"$a"}, "stolen")
        .Call("audio_is_playing", {"$b"}, "other")
        .Show({"playing", "stolen", "other"});
    const cltest::GamePlay run = PlayWithSound(script);
    EXPECT_EQ(run.status, 0) << run.console;
    EXPECT_EQ(run.shown, "1 0 1\n") << run.console;
}

TEST(AudioVoiceGame, MoreChannelsThanTheDeviceHoldsGiveAllItHolds) {
    // The device holds 256 sources; asking for more, even far more, leaves the game its sound, and asking
    // for the same again changes nothing.
    Script script;
    script.Call("audio_channel_num", {"100000"})
        .Call("audio_play_sound", {"0", "1", "1"}, "first")
        .Call("audio_channel_num", {"2147483647"})
        .Call("audio_is_playing", {"$first"}, "kept")
        .Call("audio_play_sound", {"0", "1", "1"}, "second")
        .Show({"first", "kept", "second"});
    const cltest::GamePlay run = PlayWithSound(script);
    EXPECT_EQ(run.status, 0) << run.console;
    EXPECT_EQ(run.shown, "400000 1 400001\n") << run.console;
    EXPECT_NE(run.console.find("Error creating audio sources 100000\nAudio setting channel count to 256\n"),
              std::string::npos)
        << run.console;
    EXPECT_NE(run.console.find("Error creating audio sources 2147483647\n"), std::string::npos) << run.console;
}

TEST(AudioVoiceGame, AStopOfAQueuesFreedVoiceDoesNotStopTheNextSoundOnIt) {
    // A play queue's voice, stopped by audio_stop_all, is freed by the next tick; a second audio_stop_all
    // asks it to stop again while it is free. What is played next on that voice plays on: a sound, or the
    // queue itself with a new piece (ten seconds of silence).
    Script start;
    start.Call("buffer_create", {"882000", "0", "1"}, "buf")
        .Call("audio_create_play_queue", {"4", "44100", "0"}, "q")
        .Call("audio_queue_sound", {"$q", "$buf", "0", "882000"})
        .Call("audio_stop_all");
    Script sound;
    sound.Call("audio_stop_all").Call("audio_play_sound", {"0", "1", "1"}, "s");
    Script queue;
    queue.Call("audio_stop_all")
        .Call("audio_queue_sound", {"$q", "$buf", "0", "882000"})
        .Call("audio_play_sound", {"$q", "1", "0"}, "s");
    for (Script* step : {&sound, &queue}) {
        SCOPED_TRACE(step == &sound ? "sound" : "queue");
        step->Call("audio_is_playing", {"$s"}, "now").Show({"now"});
        const cltest::GamePlay run = PlayWithSound(start, step);
        EXPECT_EQ(run.status, 0) << run.console;
        EXPECT_EQ(run.shown, "1\n") << run.console;
    }
}

// A fade of one second counts its frames as the room speed gives them in whole numbers: 1000 / (1000 / speed)
// frames, so at 60 frames a second it lasts 62 frames and at 120, 125. The step in which the gain reaches
// 0 is counted for a voice (audio_sound_gain of an instance) and for a sound (audio_group_set_gain of its
// group, which fades the sounds' own gains).
TEST(AudioVoiceGame, AOneSecondFadeLastsTheFramesTheRoomSpeedGivesInWholeNumbers) {
    Script start;
    start.Call("audio_play_sound", {"0", "1", "1"}, "v")
        .Call("audio_sound_gain", {"$v", "0.0", "1000"})
        .Call("audio_group_set_gain", {"0", "0.0", "1000"});
    std::vector<std::string> create = start.Lines(false);
    for (const char* counter : {"n", "nv", "ns"})
        create.insert(create.end(), {"push.i 0", "conv.i.v", std::string("pop.v.v global.") + counter});
    // Each step: n counts; nv and ns keep the first step whose gain is (nearly) 0.
    const std::vector<std::string> step = {
        "push.v global.n", "push.i 1", "add.i.v", "pop.v.v global.n",
        "push.v global.nv", "push.i 0", "set.i.v eq", "bf voiced",
        "push.v global.v", "call.i audio_sound_get_gain, 1", "push.d 0.001", "set.d.v lt", "bf voiced",
        "push.v global.n", "pop.v.v global.nv",
        "voiced:",
        "push.v global.ns", "push.i 0", "set.i.v eq", "bf sounded",
        "push.i 0", "conv.i.v", "call.i audio_sound_get_gain, 1", "push.d 0.001", "set.d.v lt", "bf sounded",
        "push.v global.n", "pop.v.v global.ns",
        "sounded:",
        "push.v global.nv", "push.i 0", "set.i.v gt", "bf waiting",
        "push.v global.ns", "push.i 0", "set.i.v gt", "bt finish",
        "waiting:",
        "push.v global.n", "push.i 400", "set.i.v ge", "bf done",
        "finish:",
        "push.v global.nv", "call.i string, 1", "push.s \" \"", "conv.s.v", "add.v.v",
        "push.v global.ns", "call.i string, 1", "add.v.v", "call.i show_debug_message, 1", "popz.v",
        "call.i game_end, 0", "popz.v",
        "done:", "exit.i"};
    struct Case {
        int speed;
        const char* frames;  // the step of each fade's end: 1000 / (1000 / speed)
    };
    for (const Case c : {Case{60, "62 62\n"}, Case{120, "125 125\n"}, Case{30, "30 30\n"}}) {
        SCOPED_TRACE(c.speed);
        cltest::TempDir dir;
        const std::vector<uint8_t> bytes = ReadAudioFixture("tone_mono.ogg");
        ASSERT_FALSE(bytes.empty());
        cltest::WriteFile(dir / "tone_mono.ogg", std::string(bytes.begin(), bytes.end()));
        gamedata::GameRecipe game;
        game.Header("room_order", "[0]")
            .Header("name", gamedata::Quote("fades"))
            .Set("globals", audiotest::GlobalsJson({"v", "n", "nv", "ns"}))
            .Options(R"({"flags": ["new_audio"]})")
            .Set("sounds", R"([{"name": "snd_music", "flags": 102, "type": ".ogg", "audio": 0}])")
            .Set("audio", R"([{"file": "tone_mono.ogg"}])")
            .Object("o", {{"create", 0, gamedata::AsmLines(create)}, {"step", 0, gamedata::AsmLines(step)}})
            .Room("r0", {{0, 0, "o"}}, "\"speed\": " + std::to_string(c.speed));
        const cltest::GamePlay run = audiotest::PlayAudioGame(dir, game);
        EXPECT_EQ(run.status, 0) << run.console;
        EXPECT_EQ(run.shown, c.frames) << run.console;
    }
}

// A sound playing when the game changes room plays on in the next room, with the gain it was given: a room
// change stops nothing (only the game's end does). Checked for a sound in memory and for a stream.
TEST(AudioVoiceGame, ASoundPlayingWhenTheRoomChangesPlaysOnInTheNextRoom) {
    struct Case {
        const char* file;
        const char* sound;  // the sound's entry
    };
    const Case cases[] = {
        {"tone441_mono16.wav", R"({"name": "snd", "flags": 101, "type": ".wav", "audio": 0})"},
        {"tone_mono.ogg", R"({"name": "snd", "flags": 102, "type": ".ogg", "audio": 0})"},
    };
    Script start;
    start.Call("audio_play_sound", {"0", "1", "1"}, "v").Call("audio_sound_gain", {"$v", "0.5", "0"});
    Script leave;
    leave.Call("room_goto", {"1"});
    Script next;
    next.Call("audio_is_playing", {"$v"}, "voice")
        .Call("audio_is_playing", {"0"}, "sound")
        .Call("audio_sound_get_gain", {"$v"}, "gain")
        .Show({"voice", "sound", "gain"});
    std::vector<std::string> globals = start.Globals();
    globals.insert(globals.end(), next.Globals().begin(), next.Globals().end());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        cltest::TempDir dir;
        const std::vector<uint8_t> bytes = ReadAudioFixture(c.file);
        ASSERT_FALSE(bytes.empty());
        cltest::WriteFile(dir / c.file, std::string(bytes.begin(), bytes.end()));
        gamedata::GameRecipe game;
        game.Header("room_order", "[0, 1]")
            .Header("name", gamedata::Quote("rooms"))
            .Set("globals", audiotest::GlobalsJson(globals))
            .Options(R"({"flags": ["new_audio"]})")
            .Set("sounds", std::string("[") + c.sound + "]")
            .Set("audio", std::string(R"([{"file": ")") + c.file + R"("}])")
            .Object("o", {{"create", 0, gamedata::AsmLines(start.Lines(false))},
                          {"step", 0, gamedata::AsmLines(leave.Lines(false))}})
            .Room("r0", {{0, 0, "o"}})
            .Room("r1", {}, R"("creation_code": {"asm": )" + gamedata::AsmLines(next.Lines()) + "}");
        const cltest::GamePlay run = audiotest::PlayAudioGame(dir, game);
        EXPECT_EQ(run.status, 0) << run.console;
        EXPECT_EQ(run.shown, "1 1 0.50\n") << run.console;
    }
}

TEST(AudioVoiceGame, ABufferSoundSlicedFromTheEndOfItsBufferIsAnEmptySound) {
    // An eight-byte buffer of unsigned 8-bit mono samples, sliced "to the end" (length 0) from offsets 7, 8
    // and 9: the last byte, nothing (a sound without samples, which plays and ends), and past the end.
    Script script;
    script.Call("buffer_create", {"8", "0", "1"}, "buf");
    for (const char* offset : {"7", "8", "9"})
        script.Call("audio_create_buffer_sound", {"$buf", "1", "44100", offset, "0", "0"}, std::string("s") + offset);
    script.Call("audio_sound_length", {"$s8"}, "len")
        .Call("audio_play_sound", {"$s8", "0", "0"}, "voice")
        .Call("audio_free_buffer_sound", {"$s8"}, "freed")
        .Show({"s7", "s8", "s9", "len", "freed"});
    const cltest::GamePlay run = PlayWithSound(script);
    EXPECT_EQ(run.status, 0) << run.console;
    EXPECT_EQ(run.shown, "100000 100001 -1 0 1\n") << run.console;
    EXPECT_NE(run.console.find("not enough data in buffer to create sound with offset 9 length 0"), std::string::npos)
        << run.console;
    EXPECT_EQ(run.console.find("offset 8 length 0"), std::string::npos) << run.console;
}

}  // namespace

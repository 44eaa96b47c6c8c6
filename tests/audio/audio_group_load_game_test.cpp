// A game of our own that loads an audio group from "audiogroup1.dat" beside it, played through the runner with
// the sound library's null device: what the group built-ins answer before the load completes, the one
// asynchronous event that tells of it, and the group unloading from that event on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game_script.h"
#include "group_file.h"
#include "voice_fixture.h"
namespace grouploadgame {
using Lines = std::vector<std::string>;
// Writes small programs as lists of assembly text, puts them into a game with one object and
// compares what the running game prints with the exact lines expected. The helpers nest: a value
// is the lines that push it, a call is its arguments' lines followed by the call, and a shown
// value is wrapped with its label and printed. The create code starts the group load; the event
// code makes the later checks and then ends the game, so the run gets to its own end only through
// the event.
Lines operator+(Lines a, const Lines& b) { a.insert(a.end(), b.begin(), b.end()); return a; }
Lines Text(const std::string& t) { return {"push.s \"" + t + "\"", "conv.s.v"}; }
Lines Num(const std::string& v) { return {"push.d " + v, "conv.d.v"}; }
// The label is pushed before the value, so the add joins them in that order: "load1=" and 1 print
// as "load1=1". The last line drops the print call's own result, which leaves the stack as it was.
Lines Show(const std::string& label, const Lines& value) {
    return Text(label) + value + Lines{"call.i string, 1", "add.v.v", "call.i show_debug_message, 1", "popz.v"};
}
// Arguments are pushed last to first, so the first one is on top when the call is made: a sound,
// priority and loop of 1, 0, 0 push 0, 0, 1 and then call with a count of 3. The result stays on
// the stack for the caller to use.
Lines CallV(const std::string& f, std::vector<Lines> args) {
    Lines out;
    for (auto it = args.rbegin(); it != args.rend(); ++it) out = out + *it;
    return out + Lines{"call.i " + f + ", " + std::to_string(args.size())};
}
// The map id exists only while the event runs, so this belongs in event code, not in the create
// code.
Lines Find(const char* key) { return CallV("ds_map_find_value", {{"push.v self.async_load"}, Text(key)}); }
// A game with sound 0 in the default group and sound 1 in group 1, both the tone, whose one object runs `create`
// and, in the asynchronous audio event, `ev`.
cltest::GamePlay PlayGroupGame(const cltest::TempDir& dir, const Lines& create, const Lines& ev) {
    // Both sounds name audio entry 0, but of different files: the grouped one takes entry 0 of the
    // group's own file. The object's handler number 72 has to match the subtype the load event
    // fires with, or the event code would not run.
    gamedata::GameRecipe game;
    game.Header("room_order", "[0]").Header("name", gamedata::Quote("grp"))
        .Set("builtin_vars", R"(["async_load"])")
        .Options(R"({"flags": ["new_audio"]})")
        .Set("sounds", R"([{"name": "snd_tone", "audio": 0}, {"name": "snd_grouped", "group": 1, "audio": 0}])")
        .Set("audio_groups", R"(["audiogroup_default", "audiogroup_music"])")
        .Set("audio", R"([{"file": "tone.wav"}])")
        .Object("o", {{"create", 0, gamedata::AsmLines(create)}, {"other", 72, gamedata::AsmLines(ev)}})
        .Room("r0", {{0, 0, "o"}});
    return audiotest::PlayAudioGame(dir, game);
}
// Group 1 holds one sound (index 1), read from the group file on the loader thread.
TEST(AudioGroupLoadGame, TheLoadEventComesOnceTheGroupPlaysAndAnUnloadRefusesItAtOnce) {
    cltest::TempDir dir;
    const std::vector<uint8_t> tone = ReadAudioFixture("tone441_mono16.wav");
    ASSERT_FALSE(tone.empty());
    cltest::WriteFile(dir / "tone.wav", std::string(tone.begin(), tone.end()));
    std::vector<uint8_t> group = cltest::GroupFile({tone});
    cltest::WriteFile(dir / "audiogroup1.dat", std::string(group.begin(), group.end()));
    // Everything here is asked right after the load starts, so the group still counts as not
    // loaded and its sound refuses to play with -1. The game has groups 0 and 1 only: 2 is the
    // first index past the end, while 7 and -1 are further outside, and these give 0 or an
    // undefined name.
    Lines create = Show("load1=", CallV("audio_group_load", {Num("1")})) +
                   Show("load1again=", CallV("audio_group_load", {Num("1")})) +
                   Show("loaded=", CallV("audio_group_is_loaded", {Num("1")})) +
                   Show("name1=", CallV("audio_group_name", {Num("1")})) +
                   Show("name7=", CallV("audio_group_name", {Num("7")})) +
                   Show("nameneg=", CallV("audio_group_name", {Num("-1")})) +
                   Show("play=", CallV("audio_play_sound", {Num("1"), Num("0"), Num("0")})) +
                   Show("load0=", CallV("audio_group_load", {Num("0")})) +
                   Show("load2=", CallV("audio_group_load", {Num("2")})) +
                   Show("prog0=", CallV("audio_group_load_progress", {Num("0")})) +
                   Show("prog7=", CallV("audio_group_load_progress", {Num("7")})) +
                   Show("loaded7=", CallV("audio_group_is_loaded", {Num("7")}));
    // The order matters: the sound has to play before the unload, and what follows the unload
    // shows that the group is refused at once, even for a new load. The voice id is not fixed, so
    // it is compared with 0 and only the outcome is printed. A size of 2 means the map holds the
    // type and the group id and nothing else.
    Lines ev = Show("EV type=", Find("type")) + Show("group_id=", Find("group_id")) +
               Show("size=", CallV("ds_map_size", {{"push.v self.async_load"}})) +
               Show("loaded=", CallV("audio_group_is_loaded", {Num("1")})) +
               Show("prog=", CallV("audio_group_load_progress", {Num("1")})) +
               Show("play>0=", CallV("audio_play_sound", {Num("1"), Num("0"), Num("0")}) + Num("0") + Lines{"set.v.v gt", "conv.b.v"}) +
               Show("unload=", CallV("audio_group_unload", {Num("1")})) +
               Show("unload again=", CallV("audio_group_unload", {Num("1")})) +
               Show("loaded=", CallV("audio_group_is_loaded", {Num("1")})) +
               Show("prog=", CallV("audio_group_load_progress", {Num("1")})) +
               Show("load during unload=", CallV("audio_group_load", {Num("1")})) +
               Show("play=", CallV("audio_play_sound", {Num("1"), Num("0"), Num("0")})) +
               Lines{"call.i game_end, 0", "popz.v"};
    cltest::GamePlay run = PlayGroupGame(dir, create, ev);
    ASSERT_EQ(run.status, 0) << run.console;
    EXPECT_EQ(run.shown,
              "load1=1\nload1again=0\nloaded=0\nname1=audiogroup_music\nname7=<undefined>\nnameneg=<undefined>\n"
              "play=-1\nload0=0\nload2=0\nprog0=100\nprog7=0\nloaded7=0\n"
              "EV type=audiogroup_load\ngroup_id=1\nsize=2\nloaded=1\nprog=100\nplay>0=1\nunload=1\n"
              "unload again=0\nloaded=0\nprog=0\nload during unload=0\nplay=-1\n")
        << run.console;
    EXPECT_NE(run.console.find("Audio group 1 -> Loading...\n"), std::string::npos) << run.console;
    // One unbroken string, so the successful play, the second unload and the refused load must not
    // log anything in between.
    EXPECT_NE(run.console.find("Audio group 1 -> Loaded\nAudio group 1 -> Unloading...\n"
                               "snd_grouped: Audio Group 1 is not loaded\n"),
              std::string::npos)
        << run.console;
}
// A group file whose AUDO size word disagrees with the file loads all the same: only its entries are held to
// the file, and they lie inside it.
TEST(AudioGroupLoadGame, AGroupFileLoadsWhateverItsChunkSizeWordSays) {
    const std::vector<uint8_t> tone = ReadAudioFixture("tone441_mono16.wav");
    ASSERT_FALSE(tone.empty());
    const std::vector<uint8_t> good = cltest::GroupFile({tone});
    // One size is far beyond the file's end; the other, 4, covers no more than the entry count
    // behind it.
    for (const uint32_t sizeWord : {static_cast<uint32_t>(good.size()) * 2, 4u}) {
        SCOPED_TRACE(sizeWord);
        cltest::TempDir dir;
        cltest::WriteFile(dir / "tone.wav", std::string(tone.begin(), tone.end()));
        std::vector<uint8_t> group = good;
        cltest::PutU32(group, 12, sizeWord);
        cltest::WriteFile(dir / "audiogroup1.dat", std::string(group.begin(), group.end()));
        Lines create = Show("load=", CallV("audio_group_load", {Num("1")}));
        Lines ev = Show("loaded=", CallV("audio_group_is_loaded", {Num("1")})) +
                   Show("play>0=", CallV("audio_play_sound", {Num("1"), Num("0"), Num("0")}) + Num("0") +
                                       Lines{"set.v.v gt", "conv.b.v"}) +
                   Lines{"call.i game_end, 0", "popz.v"};
        cltest::GamePlay run = PlayGroupGame(dir, create, ev);
        ASSERT_EQ(run.status, 0) << run.console;
        EXPECT_EQ(run.shown, "load=1\nloaded=1\nplay>0=1\n") << run.console;
        // A refused group file logs this text, so its absence shows the size word was not even
        // complained about.
        EXPECT_EQ(run.console.find("Format error"), std::string::npos) << run.console;
    }
}
}  // namespace grouploadgame

// A game on the sound library's silent device asks the voice engine's yes-or-no rows and sees numbers: every
// row of the family answers with a real, so a script's is_real and arithmetic take the answer as they take
// audio_is_playing's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/game_data_fixture.h"
#include "support/play_game.h"
#include "support/test_support.h"

namespace {

// One generated game asks every question in a table and prints one line per row, and the test
// searches the printed text for each expected line. A row supplies the label, the builtin, its
// single argument and the answer as text; ShowRow turns it into assembly lines, which are joined
// into the creation code of the game's only room. The emitter is created ahead of all rows because
// one of them refers to it.
struct Row {
    const char* label;
    const char* builtin;
    int argument;  // -1: the emitter the game made
    const char* value;
};

// Only one emitter is made and no groups are declared, so emitter 7 and group 5 do not exist.
const Row kRows[] = {
    {"emitter made", "audio_emitter_exists", -1, "1"},
    {"emitter never made", "audio_emitter_exists", 7, "0"},
    {"default group loaded", "audio_group_is_loaded", 0, "1"},
    {"group out of range loaded", "audio_group_is_loaded", 5, "0"},
    {"default group load", "audio_group_load", 0, "0"},
    {"default group unload", "audio_group_unload", 0, "0"},
};

// "<label>: <is_real of the answer> <answer + 0>"
std::vector<std::string> ShowRow(const Row& row) {
    // The label stays at the bottom of the stack as a variable, and each later piece is added to
    // it as text.
    std::vector<std::string> lines = {"push.s \"" + std::string(row.label) + ": \"", "conv.s.v"};
    // Emits the argument push and the one-argument call, leaving the answer on top of the stack.
    auto answer = [&] {
        if (row.argument < 0) {
            lines.push_back("push.v global.e");
        } else {
            lines.push_back("push.i " + std::to_string(row.argument));
            lines.push_back("conv.i.v");
        }
        lines.push_back("call.i " + std::string(row.builtin) + ", 1");
    };
    answer();
    lines.insert(lines.end(), {"call.i is_real, 1", "call.i string, 1", "add.v.v", "push.s \" \"", "conv.s.v",
                               "add.v.v"});
    // Called a second time because is_real consumed the first answer. Adding 0 puts the answer
    // through arithmetic before it becomes text, so the second row prints "emitter never made: 1
    // 0".
    answer();
    lines.insert(lines.end(), {"push.i 0", "conv.i.v", "add.v.v", "call.i string, 1", "add.v.v",
                               "call.i show_debug_message, 1", "popz.v"});
    return lines;
}

TEST(AudioResultKindsGame, YesOrNoRowsAnswerWithRealsAsTheRestOfTheFamily) {
    cltest::TempDir dir;
    std::vector<std::string> code = {"call.i audio_emitter_create, 0", "pop.v.v global.e"};
    for (const Row& row : kRows) {
        const std::vector<std::string> show = ShowRow(row);
        code.insert(code.end(), show.begin(), show.end());
    }
    // Ends the game once all rows are printed, so that the run returns.
    code.insert(code.end(), {"call.i game_end, 0", "popz.v"});
    gamedata::GameRecipe game;
    // The global e has to be declared here, since the creation code stores the emitter in it.
    game.Header("room_order", "[0]")
        .Header("name", gamedata::Quote("audiokinds"))
        .Set("globals", R"(["e"])")
        .Options(R"({"flags": ["new_audio"]})")
        .Room("r0", {}, R"("creation_code": {"asm": )" + gamedata::AsmLines(code) + "}");
    const std::string path = gamedata::Build(dir, game.Json(), "data.win");
    ASSERT_FALSE(path.empty());
    const cltest::GamePlay run = cltest::PlayGameWithSound(dir, path);
    EXPECT_EQ(run.status, 0) << run.console;
    const std::string shown = run.shown;
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.label);
        // The colon keeps "default group load" from matching the "default group loaded" line, and
        // the newline keeps a longer number from passing as the expected one.
        EXPECT_NE(shown.find(std::string(row.label) + ": 1 " + row.value + "\n"), std::string::npos)
            << shown << run.console;
    }
}

}  // namespace

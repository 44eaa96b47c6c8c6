// The input variables a game assigns, read back by the game through the runner.
#include <gtest/gtest.h>

#include <string>

#include "shell/game_data_fixture.h"
#include "support/play_game.h"
#include "support/test_support.h"

namespace {

// Assigns keyboard_lastchar each text in turn and shows how many characters it reads back, and the text.
std::string LastCharGame(const std::vector<std::string>& texts) {
    std::string code;
    for (const std::string& text : texts) {
        code += R"("push.s \")" + text + R"(\"", "conv.s.v", "pop.v.v self.keyboard_lastchar",
            "push.v self.keyboard_lastchar", "call.i string_length, 1", "call.i show_debug_message, 1", "popz.v",
            "push.s \"[\"", "conv.s.v", "push.v self.keyboard_lastchar", "add.v.v", "push.s \"]\"", "conv.s.v",
            "add.v.v", "call.i show_debug_message, 1", "popz.v", )";
    }
    return R"({"bytecode_version": 16, "header": {"room_order": [0]},
        "builtin_vars": ["keyboard_lastchar"], "functions": ["show_debug_message", "string_length", "game_end"],
        "rooms": [{"name": "r", "creation_code": {"asm": [)" +
           code + R"("call.i game_end, 0", "popz.v"]}}]})";
}

// The first byte of the assigned text becomes the last character; an empty text has none, so the character
// read back is empty too.
TEST(InputVariablesGame, KeyboardLastcharTakesTheFirstByteAndAnEmptyTextClearsIt) {
    cltest::TempDir dir;
    const std::string game = gamedata::Build(dir, LastCharGame({"Qx", "", "z"}));
    ASSERT_FALSE(game.empty());
    const cltest::GamePlay run = cltest::PlayGameWith(dir, game, "", "-noaudio");
    EXPECT_EQ(run.status, 0) << run.console;
    EXPECT_EQ(run.shown, "1\n[Q]\n0\n[]\n1\n[z]\n") << run.console;
}

// Shows "[" + keyboard_string + "]" and the length of keyboard_lastchar.
constexpr const char* kShowInput = R"("push.s \"[\"", "conv.s.v", "push.v self.keyboard_string", "add.v.v",
    "push.s \"]\"", "conv.s.v", "add.v.v", "call.i show_debug_message, 1", "popz.v",
    "push.v self.keyboard_lastchar", "call.i string_length, 1", "call.i show_debug_message, 1", "popz.v")";

// io_clear forgets the typed text and the last character at once: the same event reads them empty, and what
// the script assigned before the clear does not come back on the next step.
TEST(InputVariablesGame, IoClearEmptiesTheTextAndLastCharacterAtOnceAndForGood) {
    cltest::TempDir dir;
    const std::string create = std::string(R"("push.s \"abc\"", "conv.s.v", "pop.v.v self.keyboard_string",
        "push.s \"Q\"", "conv.s.v", "pop.v.v self.keyboard_lastchar", "call.i io_clear, 0", "popz.v", )") +
                               kShowInput;
    const std::string step = std::string(kShowInput) + R"(, "call.i game_end, 0", "popz.v")";
    const std::string game = gamedata::Build(dir, R"({"bytecode_version": 16, "header": {"room_order": [0]},
        "builtin_vars": ["keyboard_string", "keyboard_lastchar"],
        "functions": ["show_debug_message", "string_length", "io_clear", "game_end"],
        "objects": [{"name": "a", "events": [{"kind": "create", "number": 0, "asm": [)" +
                                                      create + R"(]}, {"kind": "step", "number": 0, "asm": [)" + step +
                                                      R"(]}]}],
        "rooms": [{"name": "r", "instances": [{"object": "a"}]}]})");
    ASSERT_FALSE(game.empty());
    const cltest::GamePlay run = cltest::PlayGameWith(dir, game, "", "-noaudio");
    EXPECT_EQ(run.status, 0) << run.console;
    EXPECT_EQ(run.shown, "[]\n0\n[]\n0\n") << run.console;
}

}  // namespace

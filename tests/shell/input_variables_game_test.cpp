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

// A key the game sends itself arrives like a key message of the window system: with the next message pump,
// after what the game assigned in the same step. So clearing keyboard_lastkey and then pressing B reads B
// on the next step; and assigning keyboard_lastkey after the press still lets the press through. Any
// assignment to keyboard_lastkey, even of the value it holds, forgets the key held. keyboard_wait clears the
// last key and then takes the key sent before it, which ends the wait.
TEST(InputVariablesGame, SentKeysArriveAfterTheStepsAssignments) {
    cltest::TempDir dir;
    auto show = [](const std::string& label) {
        return R"("push.s \")" + label + R"( \"", "conv.s.v", "push.v self.keyboard_lastkey", "call.i string, 1",
            "add.v.v", "push.s \" \"", "conv.s.v", "add.v.v", "push.v self.keyboard_key", "call.i string, 1",
            "add.v.v", "call.i show_debug_message, 1", "popz.v", )";
    };
    auto key = [](const char* function, int code) {
        return "\"push.i " + std::to_string(code) + "\", \"conv.i.v\", \"call.i " + function + ", 1\", \"popz.v\", ";
    };
    auto lastkey = [](int code) {
        return "\"push.i " + std::to_string(code) + "\", \"conv.i.v\", \"pop.v.v self.keyboard_lastkey\", ";
    };
    // Step n runs the n-th block; the step after the last ends the game.
    const std::vector<std::string> blocks = {
        key("keyboard_key_press", 65),
        show("held A") + lastkey(0) + key("keyboard_key_press", 66),
        show("cleared, then B") + key("keyboard_key_press", 67) + lastkey(0),
        show("C, then cleared") + lastkey(67),
        show("assigned again") + key("keyboard_key_release", 67) + key("keyboard_key_release", 66) +
            key("keyboard_key_release", 65) + key("keyboard_key_press", 75) +
            R"("call.i keyboard_wait, 0", "popz.v", )" + show("waited for K"),
        show("K") + key("keyboard_key_release", 75),
    };
    std::string step = R"("push.v global.t", "push.i 1", "add.i.v", "pop.v.v global.t", )";
    for (size_t i = 0; i < blocks.size(); ++i) {
        step += R"("push.v global.t", "push.i )" + std::to_string(i + 1) + R"(", "set.i.v eq", "bf n)" +
                std::to_string(i) + "\", " + blocks[i] + "\"n" + std::to_string(i) + ":\", ";
    }
    step += R"("push.v global.t", "push.i )" + std::to_string(blocks.size() + 1) +
            R"(", "set.i.v ge", "bf fin", "call.i game_end, 0", "popz.v", "fin:")";
    const std::string game = gamedata::Build(dir, R"({"bytecode_version": 16, "header": {"room_order": [0]},
        "builtin_vars": ["keyboard_key", "keyboard_lastkey"],
        "functions": ["show_debug_message", "string", "keyboard_key_press", "keyboard_key_release", "keyboard_wait",
            "game_end"],
        "objects": [{"name": "a", "events": [{"kind": "create", "number": 0, "asm": ["push.i 0", "conv.i.v",
            "pop.v.v global.t"]}, {"kind": "step", "number": 0, "asm": [)" + step + R"(]}]}],
        "rooms": [{"name": "r", "instances": [{"object": "a"}]}]})");
    ASSERT_FALSE(game.empty());
    const cltest::GamePlay run = cltest::PlayGameWith(dir, game, "", "-noaudio");
    EXPECT_EQ(run.status, 0) << run.console;
    EXPECT_EQ(run.shown,
              "held A 65 65\ncleared, then B 66 66\nC, then cleared 67 67\nassigned again 67 0\nwaited for K 0 0\n"
              "K 75 75\n")
        << run.console;
}

}  // namespace

// Instructions played in small games through the runner: what a game sees when the interpreter's single
// steps and its fused runs meet an unusual operand or an unusual instruction word.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/game_data_fixture.h"
#include "support/play_game.h"
#include "support/test_support.h"

namespace {

struct GameCase {
    const char* what;
    std::vector<std::string> code;  // the room's creation code; the game ends after it
    const char* shown;
};

std::string QuotedList(const std::vector<std::string>& names) {
    std::string list;
    for (const std::string& name : names) list += (list.empty() ? "" : ", ") + gamedata::Quote(name);
    return "[" + list + "]";
}

std::string RoomCodeGame(std::vector<std::string> code, const std::vector<std::string>& locals,
                         const std::vector<std::string>& globals = {}) {
    code.insert(code.end(), {"call.i game_end, 0", "popz.v", "exit.i"});
    return R"({"header": {"name": "steps", "room_order": [0]}, "globals": )" + QuotedList(globals) +
           R"(, "rooms": [{"name": "first", "creation_code": {"asm": )" + gamedata::AsmLines(code) +
           R"(, "locals": )" + QuotedList(locals) + "}}]}";
}

// Builds each case's game (from its recipe) and plays it on its own; the game must end cleanly, and `check`
// looks at what it showed and said.
template <typename Case, typename Recipe, typename Check>
void PlayEachChecked(const std::vector<Case>& cases, Recipe recipe, Check check) {
    cltest::TempDir builds;
    std::vector<std::pair<std::string, std::string>> recipes;
    for (size_t i = 0; i < cases.size(); ++i)
        recipes.emplace_back("game" + std::to_string(i) + ".win", recipe(cases[i]));
    const std::vector<std::string> games = gamedata::BuildAll(builds, recipes);
    ASSERT_EQ(games.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        ASSERT_FALSE(games[i].empty());
        cltest::TempDir dir;
        const cltest::GamePlay played = cltest::PlayGame(dir, games[i]);
        EXPECT_EQ(played.status, 0) << played.console;
        check(cases[i], played);
    }
}
// ... comparing what it showed.
template <typename Case, typename Recipe>
void PlayEach(const std::vector<Case>& cases, Recipe recipe) {
    PlayEachChecked(cases, recipe, [](const Case& c, const cltest::GamePlay& played) {
        EXPECT_EQ(played.shown, c.shown) << played.console;
    });
}

// Plays each case's code in a game of its own and compares what it showed.
void PlayCases(const std::vector<GameCase>& cases, const std::vector<std::string>& locals) {
    PlayEach(cases, [&](const GameCase& c) { return RoomCodeGame(c.code, locals); });
}

// Shows the value on top of the stack.
const std::vector<std::string> kShowTop = {"call.i show_debug_message, 1", "popz.v"};

// Shows a text constant.
std::vector<std::string> Show(const std::string& text) {
    return {"push.s " + gamedata::Quote(text), "conv.s.v", "call.i show_debug_message, 1", "popz.v"};
}

std::vector<std::string> Lines(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> out;
    for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// a = 7.5, b = NaN, z = 0 as real locals.
const std::vector<std::string> kModLocals = {"push.d 7.5", "pop.v.d local.a", "push.d nan", "pop.v.d local.b",
                                             "push.d 0", "pop.v.d local.z"};

TEST(ModGame, ANaNDivisorGivesNaNInSingleStepsAndFusedRuns) {
    const std::vector<GameCase> cases = {
        {"two real locals, a single step", Lines({kModLocals, {"push.v local.a", "push.v local.b", "mod.v.v"},
                                                  kShowTop}),
         "NaN\n"},
        {"two doubles", Lines({{"push.d 7.5", "push.d nan", "mod.d.d", "conv.d.v"}, kShowTop}), "NaN\n"},
        {"an int32 by a double", Lines({{"push.i 7", "push.d nan", "mod.d.i", "conv.d.v"}, kShowTop}), "NaN\n"},
        {"a real local by a double", Lines({kModLocals, {"push.v local.a", "push.d nan", "mod.d.v"}, kShowTop}),
         "NaN\n"},
        {"fused into a third local", Lines({kModLocals, {"push.v local.a", "push.v local.b", "mod.v.v", "push.v local.z",
                                                         "add.v.v", "pop.v.v local.c", "push.v local.c"},
                                            kShowTop}),
         "NaN\n"},
        {"fused with a comparison and a branch",
         Lines({kModLocals,
                {"push.v local.a", "push.v local.b", "mod.v.v", "push.v local.z", "set.v.v eq", "bt equal"},
                Show("differs"), {"b done", "equal:"}, Show("equal"), {"done:"}}),
         "differs\n"},
        {"fused with a constant comparison",
         Lines({kModLocals, {"push.v local.a", "push.v local.b", "mod.v.v", "push.i 0", "set.i.v eq", "bt equal"},
                Show("differs"), {"b done", "equal:"}, Show("equal"), {"done:"}}),
         "differs\n"},
    };
    PlayCases(cases, {"a", "b", "z", "c"});
}

// A pointer compared with a comparison's result (a bool entry): ptr(n) against (1 == 1) or (1 == 0), shown as
// the comparison's own result.
TEST(CompareGame, APointerMeetsABoolEntryAsANumber) {
    auto compare = [](int pointer, const char* flag, const char* kind) {
        return Lines({{"push.i " + std::to_string(pointer), "conv.i.v", "call.i ptr, 1", "push.i 1",
                       std::string("push.i ") + flag, "set.i.i eq", std::string("set.b.v ") + kind, "conv.b.v"},
                      kShowTop});
    };
    const std::vector<GameCase> cases = {
        {"ptr(1) == true", compare(1, "1", "eq"), "1\n"},
        {"ptr(0) == false", compare(0, "0", "eq"), "1\n"},
        {"ptr(2) > true", compare(2, "1", "gt"), "1\n"},
        {"ptr(1) != true", compare(1, "1", "ne"), "0\n"},
        {"ptr(0) < true", compare(0, "1", "lt"), "1\n"},
    };
    PlayCases(cases, {});
}

// An instruction whose opcode byte is changed after assembly to another byte of the same handler slot.
struct OpcodeCase {
    const char* what;
    std::vector<std::string> code;
    int index;       // the instruction changed
    int opcode;      // its new opcode byte
    const char* shown;
};

std::string ChangedOpcodeGame(std::vector<std::string> code, int index, int opcode) {
    code.insert(code.end(), {"call.i game_end, 0", "popz.v", "exit.i"});
    return R"({"header": {"name": "opcodes", "room_order": [0]},
        "codes": [{"name": "csl_room", "locals": ["a"], "asm": )" + gamedata::AsmLines(code) + R"(}],
        "rooms": [{"name": "first", "creation_code": "csl_room"}],
        "damage": [{"op": "set_opcode", "code": "csl_room", "index": )" + std::to_string(index) +
           R"(, "opcode": )" + std::to_string(opcode) + "}]}";
}

TEST(OpcodeGame, AnyOpcodeByteRunsTheHandlerOfItsSlot) {
    const std::vector<OpcodeCase> cases = {
        {"add in the branch form's bits (0x2c)", Lines({{"push.i 2", "push.i 3", "add.i.i", "conv.i.v"}, kShowTop}), 2,
         0x2C, "5\n"},
        {"an int32 remainder in the branch form's bits (0x2b)",
         Lines({{"push.i 7", "push.i 3", "mod.i.i", "conv.i.v"}, kShowTop}), 2, 0x2B, "1\n"},
        {"a variable push with bit 5 (0xe0)",
         Lines({{"push.d 4", "pop.v.d local.a", "push.v local.a"}, kShowTop}), 2, 0xE0, "4\n"},
        {"a pop with bit 5 (0x65)", Lines({{"push.d 6", "pop.v.d local.a", "push.v local.a"}, kShowTop}), 1, 0x65,
         "6\n"},
        {"a call by id with bit 5 (0xf9)", Lines({{"push.s \"called\"", "conv.s.v"}, kShowTop}), 2, 0xF9,
         "called\n"},
        {"a call by id without bit 7 (0x59)", Lines({{"push.s \"called\"", "conv.s.v"}, kShowTop}), 2, 0x59,
         "called\n"},
        {"a branch in the two-type form (0x16)",
         Lines({{"b skip"}, Show("skipped"), {"skip:"}, Show("after")}), 0, 0x16, "after\n"},
        {"a conditional branch without bit 7 (0x38)",
         Lines({{"push.i 0", "conv.i.b", "bf skip"}, Show("skipped"), {"skip:"}, Show("after")}),
         2, 0x38, "after\n"},
        {"a discard in slot 31 (0x1f)", Lines({{"push.s \"dropped\"", "conv.s.v", "popz.v"}, Show("kept")}),
         2, 0x1F, "kept\n"},
        // add with bit 6: the word is followed by an operand of its first type, which the handler never reads
        {"an operand the handler skips (0x4c)",
         Lines({{"push.i 2", "push.i 3", ".word 0x4C220000", ".word 0x12345678", "conv.i.v"}, kShowTop}), 0, 0xC0,
         "5\n"},
    };
    PlayEach(cases, [](const auto& c) { return ChangedOpcodeGame(c.code, c.index, c.opcode); });
}

TEST(OpcodeGame, ThePopHandlerRunsForOpcode25) {
    // 0x25 is slot 5 without an operand; with the double type the pop handler refuses the form when it runs.
    cltest::TempDir dir;
    const std::string game = gamedata::Build(dir, RoomCodeGame({".word 0x25000000"}, {}));
    const cltest::GamePlay played = cltest::PlayGame(dir, game);
    EXPECT_EQ(played.console.find("Error on load"), std::string::npos) << played.console;
    EXPECT_NE(played.shown.find("Pop :: Execution Error - Instruction malformed"), std::string::npos)
        << played.console << played.shown;
}

// The last line a game showed (an error report may come before it).
std::string LastLine(const std::string& shown) {
    const size_t end = shown.size() > 0 && shown.back() == '\n' ? shown.size() - 1 : shown.size();
    const size_t start = shown.rfind('\n', end == 0 ? 0 : end - 1);
    return shown.substr(start == std::string::npos || end == 0 ? 0 : start + 1);
}

// A text multiplied by a number is the text that many times over, however long, up to the longest text a
// string built-in makes; past that the repetition, like string_repeat, reports that the result is too long
// and gives the empty text, and the game plays on.
TEST(MulGame, ATextTimesANumberRepeatsInFullOrIsRefusedAloud) {
    struct Case {
        const char* what;
        std::vector<std::string> count;  // pushes the left operand as a variable
        const char* operation;           // the multiplication or string_repeat
        const char* length;              // the result's byte length as shown
        const char* refusal;             // what the console says, or null
    };
    const std::vector<std::string> real40M = {"push.d 40000000", "conv.d.v"};
    const std::vector<std::string> real200M = {"push.d 200000000", "conv.d.v"};
    const char* mul = "mul.v.v";
    const char* repeat = "call.i string_repeat, 2";
    const std::vector<Case> cases = {
        {"a real count past 2^26 bytes", real40M, mul, "80000000\n", nullptr},
        {"an int32 count past 2^26 bytes", {"push.i 40000000", "conv.i.v"}, mul, "80000000\n", nullptr},
        {"a real count truncated", {"push.d 3.9", "conv.d.v"}, mul, "6\n", nullptr},
        {"a count past the longest text", real200M, mul, "0\n", "DoMul : resulting string is too long"},
        {"string_repeat as far", real40M, repeat, "80000000\n", nullptr},
        {"string_repeat past the longest text", real200M, repeat, "0\n", "string_repeat : resulting string is too long"},
    };
    PlayEachChecked(
        cases,
        [&](const Case& c) {
            // The count goes first: it is the left operand, and string_repeat's arguments are pushed last first.
            return RoomCodeGame(Lines({c.count, {"push.s \"ab\"", "conv.s.v"}, {c.operation, "call.i string_byte_length, 1"},
                                       kShowTop}),
                                {});
        },
        [](const Case& c, const cltest::GamePlay& played) {
            EXPECT_EQ(LastLine(played.shown), c.length) << played.shown;
            if (c.refusal) EXPECT_NE(played.console.find(c.refusal), std::string::npos) << played.console;
            else EXPECT_EQ(played.console.find("too long"), std::string::npos) << played.console;
        });
}

}  // namespace

// Variables of the global object and locals holding texts and arrays, stored over one another and read in
// every spelling: what the loop stores in place a later read must find, and a store it leaves to the handler
// (an element past its array's block, a text over an array) must land the same.
TEST(VariableGame, TextsNumbersAndElementsStoredOverOneAnotherReadBackInEverySpelling) {
    const std::vector<std::string> twoTexts = {"push.s \"ab\"", "conv.s.v", "pop.v.v global.g",
                                               "push.s \"cd\"", "conv.s.v", "pop.v.v global.g"};
    std::vector<std::string> fill;  // global.arr[i] = i * 2 for i = 0..39, then local.t = global.arr[39]
    for (int i = 0; i < 40; i++)
        fill.insert(fill.end(), {"push.i " + std::to_string(i * 2), "conv.i.v", "push.i " + std::to_string(i),
                                 "pop.v.v global.arr[]"});
    const std::vector<GameCase> cases = {
        {"a text over a text, read by both global spellings",
         Lines({twoTexts, {"push.g.v g", "push.v global.g", "add.v.v"}, kShowTop}), "cdcd\n"},
        {"a number over a text and a text over a number",
         Lines({twoTexts, {"push.i 7", "conv.i.v", "pop.v.v global.g", "push.v global.g", "push.i 1", "add.i.v"},
                kShowTop, {"push.s \"x\"", "conv.s.v", "pop.v.v global.g", "push.g.v g"}, kShowTop}),
         "8\nx\n"},
        {"elements written in place and past the block",
         Lines({fill, {"push.i 39", "push.v global.arr[]", "push.i 0", "push.v global.arr[]", "add.v.v",
                       "push.i 17", "push.v global.arr[]", "add.v.v"}, kShowTop}),
         "112\n"},
        {"a text compared and joined in a local",
         Lines({{"push.s \"b\"", "conv.s.v", "pop.v.v local.t", "push.v local.t", "push.s \"a\"", "set.s.v gt",
                 "bf less", "push.v local.t", "push.s \"!\"", "add.s.v", "pop.v.v local.t", "less:",
                 "push.l.v t"}, kShowTop}),
         "b!\n"},
        {"a local text over a local text",
         Lines({{"push.s \"one\"", "conv.s.v", "pop.v.v local.t", "push.s \"two\"", "conv.s.v", "pop.v.v local.t",
                 "push.v local.t"}, kShowTop}),
         "two\n"},
    };
    PlayEach(cases, [](const GameCase& c) { return RoomCodeGame(c.code, {"t"}, {"g", "arr"}); });
}

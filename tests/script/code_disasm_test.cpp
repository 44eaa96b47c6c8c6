// The disassembler's listing lines, byte for byte: one table of instruction forms, and whole listings of a
// built game compared with the project's independent disassembler (tests/tools/clasm.py).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/bytecode.h"
#include "script/disasm.h"
#include "script/function_table.h"
#include "script/vm_buffer.h"
#include "shell/game_data_fixture.h"
#include "support/test_support.h"

namespace {

// Two digits make one byte, in the order written, so "0000059e" becomes 00 00 05 9e, the
// little-endian word 0x9E050000. The bound i + 1 < size drops an odd last digit and makes an empty
// string give no bytes. A pair that does not begin with a hex digit makes stoi throw, which fails
// the test.
std::vector<uint8_t> FromHex(const std::string& hex) {
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// Keeps the padding widths countable in the expected lines. A negative n would turn into a huge
// size_t and make the string constructor throw.
std::string Blanks(int n) { return std::string(static_cast<size_t>(n), ' '); }

// One row of the table. The offset is both the number of filler bytes put before the instruction
// and the position at which it is decoded.
struct LineCase {
    const char* what;
    int32_t offset;
    const char* bytes;  // the instruction, lowest byte first
    std::string expected;
};

// Builds a code buffer that holds the instruction at c.offset, decodes just that instruction and
// returns the printed line. The length is checked here as well, through the returned next offset,
// so each row tests both. That check is not fatal, so the text comparison in the caller still
// runs.
std::string DisasmAt(const LineCase& c) {
    // Zero filler puts the instruction at its real offset. Branch rows need this because targets
    // are counted from the instruction: at offset 8 a field of -2 words gives 8 - 8 = 0.
    std::vector<uint8_t> code(static_cast<size_t>(c.offset), 0);
    std::vector<uint8_t> instruction = FromHex(c.bytes);
    code.insert(code.end(), instruction.begin(), instruction.end());
    TErrStreamConsole console;
    int32_t next = VM_DisasmInstruction("code", code.data(), c.offset, &console);
    EXPECT_EQ(next, c.offset + static_cast<int32_t>(instruction.size())) << c.what;
    return console.Text();
}

}  // namespace

// The expected lines share one layout: the offset, the instruction's bytes padded to 25 columns,
// then the mnemonic padded to 10. So 8 hex digits take 17 blanks, 16 take 9 and 24 take 1, while
// "popz.v" takes 4 and "b" takes 9. Forward branches add words too: 4 + 3 * 4 = 0x10.
TEST(CodeDisasm, InstructionLinesAreExact) {
    // The function table is global, so it is emptied first. That gives show_debug_message id 0,
    // the id in the named call row, and leaves id 42 without an entry, so that row prints the bare
    // number.
    Code_Function_Clear();
    Code_Function_Add("show_debug_message", nullptr, 1);
    const LineCase cases[] = {
        {"no operand, one type", 0, "0000059e", "00000000 : 0000059e" + Blanks(17) + "popz.v" + Blanks(4) + "\n"},
        {"push.i keeps its own suffix", 0, "07000284", "00000000 : 07000284" + Blanks(17) + "push.i.i" + Blanks(2) + "\n"},
        {"double operand", 0, "000000c0000000000000f83f",
         "00000000 : 000000c0000000000000f83f" + Blanks(1) + "push.d" + Blanks(4) + "1.500000\n"},
        {"float operand", 0, "000001c0000080be", "00000000 : 000001c0000080be" + Blanks(9) + "push.f" + Blanks(4) + "-0.250000\n"},
        {"int64 operand", 0, "000003c0fdffffffffffffff",
         "00000000 : 000003c0fdffffffffffffff" + Blanks(1) + "push.l" + Blanks(4) + "-3\n"},
        {"bool 1", 0, "000004c001000000", "00000000 : 000004c001000000" + Blanks(9) + "push.b" + Blanks(4) + "true\n"},
        {"bool 2 is not true", 0, "000004c002000000", "00000000 : 000004c002000000" + Blanks(9) + "push.b" + Blanks(4) + "false\n"},
        {"immediate operand", 0, "ffff0fc0", "00000000 : ffff0fc0" + Blanks(17) + "push.e" + Blanks(4) + "-1\n"},
        {"call of a built-in by name", 0, "010002d900000000",
         "00000000 : 010002d900000000" + Blanks(9) + "call.i" + Blanks(4) + "show_debug_message\n"},
        {"call of a script id", 0, "010002d9a3860100", "00000000 : 010002d9a3860100" + Blanks(9) + "call.i" + Blanks(4) + "100003\n"},
        {"call of an unregistered built-in id", 0, "010002d92a000000",
         "00000000 : 010002d92a000000" + Blanks(9) + "call.i" + Blanks(4) + "42\n"},
        {"call of a function value", 0, "02000599", "00000000 : 02000599" + Blanks(17) + "call.v" + Blanks(4) + "\n"},
        {"two types", 0, "0000020c", "00000000 : 0000020c" + Blanks(17) + "add.i.d" + Blanks(3) + "\n"},
        {"branch back", 8, "feff7fb6", "00000008 : feff7fb6" + Blanks(17) + "b" + Blanks(9) + "0x00000000\n"},
        {"branch forward", 4, "030000b8", "00000004 : 030000b8" + Blanks(17) + "bf" + Blanks(8) + "0x00000010\n"},
        // The leaving form's type byte reaches into the 23-bit field: the printed target is far behind.
        {"leaving popenv", 12, "0000f0bb", "0000000c : 0000f0bb" + Blanks(17) + "popenv" + Blanks(4) + "0xffc0000c\n"},
        {"armed breakpoint", 0, "0000ffff", "00000000 : 0000ffff" + Blanks(17) + "break" + Blanks(5) + "0\n"},
        {"unknown opcode with bit 29", 0, "00000025", "00000000 : 00000025" + Blanks(17) + "unknown" + Blanks(3) + "0x00000000\n"},
        {"variable without immediate target", 0, "ffff05c0a0860180",
         "00000000 : ffff05c0a0860180" + Blanks(9) + "push.v" + Blanks(4) + "$unknown$\n"},
        {"pop with two types", 0, "0000254500000000", "00000000 : 0000254500000000" + Blanks(9) + "pop.v.i" + Blanks(3) + "$unknown$\n"},
        // The suffix column counts 2 whatever the suffix's length.
        {"three-letter suffix", 0, "000007c000000000", "00000000 : 000007c000000000" + Blanks(9) + "push.ds" + Blanks(4) + "\"\"\n"},
        {"empty suffix", 0, "00002807", "00000000 : 00002807" + Blanks(17) + "conv.i" + Blanks(2) + "\n"},
    };
    for (const LineCase& c : cases) EXPECT_EQ(DisasmAt(c), c.expected) << c.what;
}

// Checks the lookup tables behind the listing directly, including values for which there is no
// name, suffix or operand.
TEST(CodeDisasm, NamesTablesAndSizes) {
    // Opcode bytes that differ only in 0x40 are separate entries: 0xD9 and 0x99 share the name
    // "call", but 0x45 is "pop" and 0x05 is "popv". Masking that bit off before the lookup would
    // therefore give wrong names.
    struct {
        uint8_t opcode;
        const char* name;
    } names[] = {{0xC0, "push"}, {0x80, "pushv"}, {0xC1, "push.l"}, {0xC2, "push.g"}, {0xC3, "push.b"},
                 {0x84, "push.i"}, {0x45, "pop"}, {0x05, "popv"}, {0x15, "set"}, {0xD9, "call"}, {0x99, "call"},
                 {0x9E, "popz"}, {0x9F, "unknown"}, {0xFF, "break"}, {0x00, "unknown"}, {0xC4, "unknown"}};
    for (const auto& n : names) EXPECT_STREQ(VM_OpcodeName(n.opcode), n.name) << int(n.opcode);
    // The index is the type code. Codes 8 to 14 must give an empty string and not null, since
    // STREQ tells the two apart. Code 15 has the suffix ".e" but size 0, because its value sits in
    // the instruction word itself: ffff0fc0 prints as -1.
    const char* suffixes[16] = {".d", ".f", ".i", ".l", ".b", ".v", ".s", ".ds", "", "", "", "", "", "", "", ".e"};
    const int32_t sizes[16] = {8, 4, 4, 8, 4, 4, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0};
    for (uint32_t t = 0; t < 16; ++t) {
        EXPECT_STREQ(VM_TypeSuffix(t), suffixes[t]);
        EXPECT_EQ(VM_OperandSize(t), sizes[t]);
        // A type byte can carry two codes. In the word 0x45250000 the byte 0x25 holds 5 (.v) low
        // and 2 (.i) high, so the operand size has to ignore the upper half.
        EXPECT_EQ(VM_OperandSize(t | 0xF0), sizes[t]) << "only the low four bits count";
    }
    // An operand of type 0 makes a 12-byte instruction; type 15 with bit 30 stays 4 bytes.
    EXPECT_EQ(VM_InstructionLength(0xC0000000u), 12u);
    EXPECT_EQ(VM_InstructionLength(0xC00F0000u), 4u);
    // Differs from the word above just in bit 30; the length is 4 either way, as type 15 adds no
    // operand bytes.
    EXPECT_EQ(VM_InstructionLength(0x800F0000u), 4u);
}

// The second instruction starts at byte 4 and needs 12 bytes, so it would end at 16, but the
// buffer ends at 12 with half of the operand present. The listing must then hold the first line
// alone, with no partial line after it.
TEST(CodeDisasm, ListingStopsBeforeAnInstructionCutShort) {
    // push.i, then a push.d whose operand is missing.
    std::vector<uint8_t> bytes = FromHex("07000284000000c000000000");
    VMBuffer code(bytes.data(), static_cast<int32_t>(bytes.size()));
    TErrStreamConsole console;
    VM_Disassemble("code", &code, &console);
    EXPECT_EQ(std::string(console.Text()), "00000000 : 07000284" + Blanks(17) + "push.i.i" + Blanks(2) + "\n");
}

class CodeDisasmListing : public gamedata::LoadTest {};

// The listing of every code of a built game equals the reference disassembler's, names included.
TEST_F(CodeDisasmListing, WholeCodesMatchTheReferenceListing) {
    // The first code covers locals, self and global variables, a string, branches both ways and
    // built-in calls. The second adds a call to a script and the bool, float and int64 pushes. The
    // program is listed, not run, so values left on its stack do not matter.
    const std::string recipe = R"({
      "bytecode_version": 16,
      "globals": ["score"],
      "instance_vars": ["hp", "speed"],
      "functions": ["show_debug_message", "irandom"],
      "codes": [
        {"name": "csl_Script_step", "locals": ["i", "total"], "args": 1, "asm": [
          "push.i 0", "pop.v.i local.i",
          "loop:", "push.v local.i", "push.i 10", "set.i.v lt", "bf done",
          "push.v self.hp", "push.d 0.5", "mul.d.v", "pop.v.v global.score",
          "push.s \"tick\"", "conv.s.v", "call.i show_debug_message, 1", "popz.v",
          "push.i 6", "conv.i.v", "call.i irandom, 1", "pop.v.v self.speed",
          "push.v local.i", "push.e 1", "add.i.v", "pop.v.v local.i", "b loop",
          "done:", "push.v global.score", "ret.v"]},
        {"name": "csl_Object_obj_0", "asm": [
          "push.i 3", "conv.i.v", "call.i step, 1", "popz.v",
          "push.b true", "push.f 2.25", "push.l -7", "exit.i"]}
      ],
      "scripts": [{"name": "step", "code": "csl_Script_step"}]
    })";
    std::string path = gamedata::Build(m_dir, recipe);
    ASSERT_FALSE(path.empty());
    // These are the two built-ins that the recipe declares and calls. They have to be in the table
    // before the listing is made, since call targets are printed by looking their ids up there.
    Code_Function_Add("show_debug_message", nullptr, 1);
    Code_Function_Add("irandom", nullptr, 1);
    ASSERT_TRUE(Load(path)) << LoadErrorText();

    // Starts at -1 so that a command which never reports a status cannot pass the check for 0.
    int status = -1;
    std::string reference = cltest::RunCommand(
        cltest::ToolCommand("clasm") + "--disasm-data " + cltest::ShellQuote(path),
        &status);
    ASSERT_EQ(status, 0) << reference;

    std::string ours;
    // The codes are listed in index order, each after a "; name" line, because the whole text is
    // compared at once and the reference has to match in order as well as in content.
    for (int32_t i = 0; i < g_Script.loaded.codeCount; ++i) {
        const CodeChunkEntry* entry = Script_CodeEntry(i);
        ASSERT_NE(entry, nullptr);
        VMBuffer code(entry->bytecode, static_cast<int32_t>(entry->length));
        TErrStreamConsole console;
        VM_Disassemble(entry->name, &code, &console);
        ours += std::string("; ") + entry->name + "\n" + console.Text();
    }
    EXPECT_EQ(ours, reference);
    // Equality alone would also hold if both listings had lost their names, so one global, one
    // local, one string and one built-in are looked for by themselves.
    EXPECT_NE(ours.find("$score$"), std::string::npos);
    EXPECT_NE(ours.find("$i$"), std::string::npos);
    EXPECT_NE(ours.find("\"tick\""), std::string::npos);
    EXPECT_NE(ours.find("irandom"), std::string::npos);
}

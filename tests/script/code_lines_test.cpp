// Line tables (entry lookup, line numbers with "#line" markers, line texts), the in-memory console, and
// the breakpoint and stepping state of the debug loop.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "script/bytecode.h"
#include "script/disasm.h"
#include "script/slots.h"
#include "script/variable_names.h"
#include "script/vm.h"
#include "script/vm_buffer.h"

namespace {

// A line table over its own entries.
class LineTable {
public:
    // The buffer is built from m_entries.data(), so m_entries must be initialised first. Members
    // are initialised in the order they are declared, not as listed here, so swapping the two
    // declarations would read a vector that does not exist yet. The buffer's size is in bytes,
    // hence the sizeof.
    explicit LineTable(std::vector<VMLineEntry> entries)
        : m_entries(std::move(entries)),
          m_buffer(reinterpret_cast<uint8_t*>(m_entries.data()), static_cast<int32_t>(m_entries.size() * sizeof(VMLineEntry))) {}
    // The pointer is good only while this object lives, so the tests keep each table in a named
    // local.
    const VMBuffer* get() const { return &m_buffer; }

private:
    std::vector<VMLineEntry> m_entries;
    VMBuffer m_buffer;
};

// The first field, the code offset that Code_FindLineEntry searches by, stays 0, because the
// functions tested with this entry are checked by source position alone.
VMLineEntry At(int32_t sourcePosition) { return VMLineEntry{0, sourcePosition}; }

// Four lines ended by CR LF; the marker renumbers the lines after it.
const char* const kMarked = "first();\r\n#line scr_move 10\r\nx = 1;\r\ny = x + 2;\r\n";

}  // namespace

// The entries are sorted by code offset, and an entry covers all positions up to the next one: 7
// still belongs to offset 0, 8 and 19 to offset 8, and 1000 to the last entry, which has no end.
TEST(CodeLines, FindLineEntryTakesTheLastEntryNotPastThePosition) {
    LineTable table({{0, 0}, {8, 10}, {20, 30}});
    struct {
        int32_t position;
        int32_t expectedIndex;  // -1: none
    } cases[] = {{0, 0}, {7, 0}, {8, 1}, {19, 1}, {20, 2}, {1000, 2}, {-4, -1}};
    for (const auto& c : cases) {
        const VMLineEntry* entry = Code_FindLineEntry(table.get(), c.position);
        if (c.expectedIndex < 0) {
            EXPECT_EQ(entry, nullptr) << c.position;
        } else {
            ASSERT_NE(entry, nullptr) << c.position;
            // The list repeats the table's source positions. They are all different, so comparing
            // them is enough to tell which entry was returned.
            EXPECT_EQ(entry->sourcePosition, std::vector<int32_t>({0, 10, 30})[static_cast<size_t>(c.expectedIndex)]);
        }
    }
    LineTable late({{4, 0}});
    EXPECT_EQ(Code_FindLineEntry(late.get(), 2), nullptr) << "first entry already beyond the position";
    // An empty table and a missing one both give null, so callers have one result to check for "no
    // line known".
    LineTable empty({});
    EXPECT_EQ(Code_FindLineEntry(empty.get(), 0), nullptr);
    EXPECT_EQ(Code_FindLineEntry(nullptr, 0), nullptr);
}

TEST(CodeLines, LineNumbersFollowMarkers) {
    const std::string text = kMarked;
    struct {
        const char* what;
        int32_t position;
        int32_t line;
        const char* name;  // null: no marker met
    } cases[] = {
        {"first line", 2, 1, nullptr},
        {"on the marker line", static_cast<int32_t>(text.find("#line")) + 3, 9, "scr_move"},
        {"line after the marker", static_cast<int32_t>(text.find("x = 1")), 10, "scr_move"},
        {"fourth line", static_cast<int32_t>(text.find("y = x")) + 2, 11, "scr_move"},
        {"past the end is the last byte", 5000, 12, "scr_move"},
    };
    for (const auto& c : cases) {
        VMLineEntry entry = At(c.position);
        // Starts at null so that the case before the marker can show that no name is handed out.
        char* name = nullptr;
        EXPECT_EQ(Code_LineFromPC(&entry, kMarked, &name), c.line) << c.what;
        if (c.name) {
            ASSERT_NE(name, nullptr) << c.what;
            EXPECT_STREQ(name, c.name) << c.what;
        } else {
            EXPECT_EQ(name, nullptr) << c.what;
        }
        // The name belongs to the caller and has to be released with free. Where no marker was met
        // this is free(nullptr), which does nothing.
        free(name);
        EXPECT_EQ(Code_LineFromPC(&entry, kMarked, nullptr), c.line) << "without a name result: " << c.what;
    }
    VMLineEntry plain = At(9);
    EXPECT_EQ(Code_LineFromPC(&plain, "a\r\nb\r\nc", nullptr), 3);
    VMLineEntry negative = At(-1);
    EXPECT_EQ(Code_LineFromPC(&negative, "abc", nullptr), -1);
    EXPECT_EQ(Code_LineFromPC(nullptr, "abc", nullptr), -1);
    VMLineEntry start = At(0), past = At(5);
    EXPECT_EQ(Code_LineFromPC(&start, "", nullptr), 1);
    EXPECT_EQ(Code_LineFromPC(&past, "", nullptr), -1) << "an empty text has no last byte";
}

// A position anywhere in a line yields the whole line: the text starts after the previous line
// feed, not at the position, and leaves out the CR.
TEST(CodeLines, LineTextRunsToTheCarriageReturn) {
    const std::string text = kMarked;
    VMLineEntry fourth = At(static_cast<int32_t>(text.find("y = x")) + 4);
    EXPECT_STREQ(Code_SourceLineText(&fourth, kMarked), "y = x + 2;");
    VMLineEntry first = At(0);
    EXPECT_STREQ(Code_SourceLineText(&first, kMarked), "first();");
    VMLineEntry beyond = At(100000);
    EXPECT_STREQ(Code_SourceLineText(&beyond, "a\r\nlast"), "last") << "a last line without CR ends at the text's end";
    EXPECT_STREQ(Code_SourceLineText(nullptr, kMarked), "<unknown source line>");

    // Positions count characters here: the entry at character 3 lies on the second line.
    VMLineEntry third = At(3);
    // The characters are the accented letter 0, the line feed 1 and the two euro signs 2 and 3, so
    // the position lies on the second euro sign. Both are returned, since the result starts at the
    // beginning of the line.
    EXPECT_STREQ(Code_SourceLineText(&third, "\xC3\xA9\n\xE2\x82\xAC\xE2\x82\xAC\r\n"), "\xE2\x82\xAC\xE2\x82\xAC");
}

TEST(CodeLines, LineTextNeverPassesTwoHundredFiftyFiveBytes) {
    std::string longLine(300, 'a');
    VMLineEntry entry = At(5);
    EXPECT_EQ(std::string(Code_SourceLineText(&entry, longLine.c_str())), std::string(255, 'a'));

    // A three-byte character that would cross the limit is left out whole.
    std::string crossing = std::string(254, 'b') + "\xE2\x82\xAC" + "tail";
    // After 254 bytes one is still free, but the euro sign needs three (254 + 3 = 257), so the
    // result ends at 254 and not in the middle of a character.
    EXPECT_EQ(std::string(Code_SourceLineText(&entry, crossing.c_str())), std::string(254, 'b'));

    // A text cut inside a character is not read past its terminator.
    std::string cut = "ok\r\nz\xE2";
    // The last byte, 0xE2, announces a three-byte character, but the terminator follows at once.
    // Stepping over three bytes blindly would leave the string. Only the "z" is compared, so the
    // treatment of the stray byte is left open.
    VMLineEntry last = At(4);
    EXPECT_EQ(std::string(Code_SourceLineText(&last, cut.c_str())).substr(0, 1), "z");
}

TEST(CodeLines, StreamConsoleGrowsAndKeepsEverything) {
    TErrStreamConsole console;
    EXPECT_EQ(console.Capacity(), 102400);
    EXPECT_STREQ(console.Text(), "");
    console.Output("%s %d\n", "line", 1);
    EXPECT_STREQ(console.Text(), "line 1\n");

    std::string fits(102390, 'x');  // with the 7 bytes before and 2 spare, still below the capacity
    console.Output("%s", fits.c_str());
    EXPECT_EQ(console.Capacity(), 102400);
    // The console holds 7 + 102390 = 102397 bytes. Two more plus a terminator make exactly 102400,
    // and that already triggers growth, by the length of the new text plus 1024, to 103426.
    console.Output("ab");
    EXPECT_EQ(console.Capacity(), 102400 + 2 + 1024);
    std::string big = fits + "ab";
    std::string huge(40000, 'y');  // longer than any fixed scratch buffer
    console.Output("%s|", huge.c_str());
    std::string all = console.Text();
    // 7 + 102392 + 40000 + 1 = 142400 bytes. The check of the last two characters after it shows
    // that the end of the long text was not cut off.
    EXPECT_EQ(all.size(), 7 + big.size() + huge.size() + 1);
    EXPECT_EQ(all.substr(all.size() - 2), "y|");
    EXPECT_EQ(console.Length(), static_cast<int32_t>(all.size()));
}

// Arming writes kBreakpointWord over the instruction, and disarming puts the saved word back, so
// the slot must hold the original word before arming. The slot used is number 3 with empty ones
// before it: slots with a null address have to be skipped, not taken as the end of the list.
TEST(CodeLines, BreakpointsArmAndDisarm) {
    VMDebug_Reset();
    for (const VMBreakpoint& b : g_Script.debug.breakpoints) {
        EXPECT_EQ(b.address, nullptr);
        EXPECT_EQ(b.replaced, 0xFFFFFFFFu);
    }
    uint8_t code[12] = {0x07, 0x00, 0x02, 0x84, 0x00, 0x00, 0x05, 0x9e, 0x00, 0x00, 0x0f, 0x9c};
    g_Script.debug.breakpoints[3] = {code + 4, VM_ReadU32(code + 4)};
    VM_ArmBreakpoints();
    EXPECT_EQ(VM_ReadU32(code + 4), kBreakpointWord);
    EXPECT_EQ(VM_ReadU32(code), 0x84020007u) << "other words untouched";
    VM_DisarmBreakpoints();
    EXPECT_EQ(VM_ReadU32(code + 4), 0x9E050000u);
    // The slot still points into the local array, so it is cleared before the array goes out of
    // scope.
    VMDebug_Reset();
}

// The counter may reach 20000, and the call after that sets it back to 0, so one round takes 20001
// calls.
TEST(CodeLines, DebugLoopCountsToTwentyThousand) {
    VMDebug_Reset();
    for (int i = 0; i < 20000; ++i) VMDebug_CountInstruction();
    EXPECT_EQ(g_Script.debug.instructionCount, 20000u);
    VMDebug_CountInstruction();
    EXPECT_EQ(g_Script.debug.instructionCount, 0u);
}

TEST(CodeLines, SteppingStopsByModeDepthAndSource) {
    // Two codes: a caller whose line 5 is the step's start, and a callee.
    const char* caller = "a();\r\nb();\r\nc();\r\nd();\r\ne();\r\nf();\r\n";
    const char* callee = "inner();\r\n";
    LineTable callerLines({{0, 24}, {8, 30}});  // offset 0: line 5, offset 8: line 6
    LineTable calleeLines({{0, 0}});
    struct {
        const char* what;
        int32_t mode;
        const char* source;
        const VMBuffer* lines;
        int32_t pc;
        int32_t depth;
        bool stops;
    } cases[] = {
        {"same line never stops", 0, caller, callerLines.get(), 4, 1, false},
        {"into stops in the callee", 0, callee, calleeLines.get(), 4, 2, true},
        {"over skips the callee", 1, callee, calleeLines.get(), 4, 2, false},
        {"over stops on the next line", 1, caller, callerLines.get(), 12, 1, true},
        {"over stops in the caller's caller", 1, caller, callerLines.get(), 12, 0, true},
        {"out ignores the same code", 2, caller, callerLines.get(), 12, 1, false},
        {"out stops in the caller", 2, callee, calleeLines.get(), 4, 0, true},
        {"no source never stops", 0, nullptr, calleeLines.get(), 4, 0, false},
        {"no step mode", -1, callee, calleeLines.get(), 4, 0, false},
    };
    for (const auto& c : cases) {
        // All step fields are set again for each case, because a check that stops changes the
        // shared state, at least debugBreakRequest.
        g_Script.run.debugStepMode = c.mode;
        g_Script.run.debugStepSource = caller;
        g_Script.run.debugStepLine = 5;
        g_Script.run.debugStepDepth = 1;
        g_Script.run.debugBreakRequest = 0;
        EXPECT_EQ(VMDebug_StepCheck(c.lines, c.source, c.pc, c.depth), c.stops) << c.what;
        EXPECT_EQ(g_Script.run.debugBreakRequest, c.stops ? 1 : 0) << c.what;
    }
    // Turns stepping off again, since this state is global and would otherwise reach later tests.
    g_Script.run.debugStepMode = -1;
    g_Script.run.debugBreakRequest = 0;
}

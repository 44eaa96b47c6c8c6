// Disassembler, line tables, the in-memory console and the debug loop's breakpoint state.
#include "script/disasm.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/memory.h"
#include "platform/timing.h"
#include "script/bytecode.h"
#include "script/function_table.h"
#include "script/slots.h"
#include "script/utf8.h"
#include "script/variable_names.h"
#include "script/vm.h"
#include "script/vm_buffer.h"

// ---- Opcodes --------------------------------------------------------------------------------------------
namespace {

// Turns bytecode into readable text, maps code offsets back to source lines, collects formatted
// output in memory and handles breakpoints and stepping. VM_Disassemble walks a buffer through
// VM_DisasmInstruction, which hands each operand to PrintOperand. For source positions,
// Code_FindLineEntry picks the table entry that Code_LineFromPC and Code_SourceLineText then take.
// Breakpoints and the instruction count live in g_Script.debug, the step mode and its starting
// point in g_Script.run; VMDebug_StepCheck uses the line lookup to tell when execution has reached
// another line.
struct OpcodeName {
    uint8_t opcode;
    const char* name;
};

// kOpCall and kOpCallV share the text "call", so a mnemonic does not identify its opcode.
constexpr OpcodeName kOpcodeNames[] = {
    {kOpPush, "push"},        {kOpPushV, "pushv"},        {kOpPushLocal, "push.l"},  {kOpPushGlobal, "push.g"},
    {kOpPushBuiltin, "push.b"}, {kOpPushI, "push.i"},     {kOpPop, "pop"},           {kOpPopV, "popv"},
    {kOpDup, "dup"},          {kOpConv, "conv"},          {kOpMul, "mul"},           {kOpDiv, "div"},
    {kOpRem, "rem"},          {kOpMod, "mod"},            {kOpAdd, "add"},           {kOpSub, "sub"},
    {kOpAnd, "and"},          {kOpOr, "or"},              {kOpXor, "xor"},           {kOpNeg, "neg"},
    {kOpNot, "not"},          {kOpShl, "shl"},            {kOpShr, "shr"},           {kOpSet, "set"},
    {kOpBranch, "b"},         {kOpBranchTrue, "bt"},      {kOpBranchFalse, "bf"},    {kOpCall, "call"},
    {kOpCallV, "call"},       {kOpPushEnv, "pushenv"},    {kOpPopEnv, "popenv"},     {kOpRet, "ret"},
    {kOpExit, "exit"},        {kOpPopZ, "popz"},          {kOpBreak, "break"},
};

const char* const kTypeSuffixes[16] = {".d", ".f", ".i", ".l", ".b", ".v", ".s", ".ds",
                                       "",   "",   "",   "",   "",   "",   "",   ".e"};

}  // namespace

// The result is never null; VM_DisasmInstruction passes it straight to strlen.
const char* VM_OpcodeName(uint8_t opcode) {
    for (const OpcodeName& entry : kOpcodeNames) {
        if (entry.opcode == opcode) return entry.name;
    }
    return "unknown";
}

// The mask keeps the index inside the 16 entries whatever the upper bits hold.
const char* VM_TypeSuffix(uint32_t type) { return kTypeSuffixes[type & 0xF]; }

int32_t VM_OperandSize(uint32_t type) { return kVMOperandSizes[type & 0xF]; }

// ---- Disassembly ------------------------------------------------------------------------------------------
namespace {

// Prints nothing when the column is already at or past the target, so a long field pushes the next
// one right and is not cut.
void PadTo(tagIConsole* console, int32_t& column, int32_t target) {
    while (column < target) {
        console->Output(" ");
        ++column;
    }
}

// The operand pointer is the first byte after the instruction word. An immediate is taken from the
// word itself, and a type without a case prints nothing.
void PrintOperand(const char* codeName, uint32_t word, const uint8_t* operand, tagIConsole* console) {
    uint8_t opcode = VM_WordOpcode(word);
    switch (VM_WordType1(word)) {
        case kTypeDouble:
            console->Output("%f", VM_ReadDouble(operand));
            break;
        case kTypeFloat:
            console->Output("%f", static_cast<double>(VM_ReadFloat(operand)));
            break;
        case kTypeInt64:
            console->Output("%lld", static_cast<long long>(VM_ReadU64(operand)));
            break;
        case kTypeInt32: {
            int32_t value = VM_ReadI32(operand);
            const char* name = nullptr;
            BuiltinRoutine routine = nullptr;
            int32_t argCount = 0;
            // Code_Function_GetInfo leaves its outputs alone for an index outside the table, so
            // name stays null and the number is printed. Call targets of 100000 and up are not
            // table indexes and also print as numbers.
            if (opcode == kOpCall && value < 100000) Code_Function_GetInfo(value, &name, &routine, &argCount);
            if (name) console->Output("%s", name);
            else console->Output("%d", value);
            break;
        }
        case kTypeBool:
            console->Output("%s", VM_ReadI32(operand) == 1 ? "true" : "false");
            break;
        case kTypeVariable: {
            uint32_t ref = VM_ReadU32(operand);
            // Bit 0x20000000 marks a reference that can be named, bit 0x40000000 moves the scope
            // up by 100000 and the low 28 bits are the id. With reference 0x60000005 and immediate
            // 3, the lookup uses scope 100003 and id 5.
            if (ref & 0x20000000u) {
                int32_t scope = VM_WordImmediate(word) + ((ref & 0x40000000u) ? 100000 : 0);
                int32_t id = static_cast<int32_t>(ref & 0x0FFFFFFFu);
                console->Output("$%s$", Code_Variable_Name(codeName, scope, id));
            } else {
                console->Output("$unknown$");
            }
            break;
        }
        case kTypeString: {
            int32_t index = VM_ReadI32(operand);
            // The index comes from the bytecode, so it is checked against the loaded string count
            // before the text is fetched.
            if (index < 0 || index >= g_Script.loaded.stringCount) {
                console->Output("<unknown string %d>", index);
            } else {
                const char* text = Script_StringText(index);
                console->Output("\"%s\"", text ? text : "");
            }
            break;
        }
        case kTypeDebugString: {
            // This index goes to the debugger's own strings through the slot, not to the loaded
            // string table.
            const char* text = g_ScriptSlots.debuggerWatchString(VM_ReadI32(operand));
            console->Output("\"%s\"", text ? text : "");
            break;
        }
        case kTypeImmediate:
            console->Output("%d", VM_WordImmediate(word));
            break;
        default:
            break;
    }
}

}  // namespace

int32_t VM_DisasmInstruction(const char* codeName, const uint8_t* code, int32_t offset, tagIConsole* console) {
    uint32_t word = VM_ReadU32(code + offset);
    // A word that cannot run is shown alone.
    const uint32_t length = VM_InstructionLength(word);
    // Falling back to 4 bytes keeps the returned offset moving forward, so a caller's loop cannot
    // stall on a word of length 0.
    int32_t end = offset + static_cast<int32_t>(length ? length : 4);
    uint8_t opcode = VM_WordOpcode(word);

    console->Output("%08x : ", static_cast<uint32_t>(offset));
    for (int32_t i = offset; i < end; ++i) console->Output("%02x", code[i]);
    // Eight offset digits and " : " make 11 columns, and each byte adds two. A 4-byte instruction
    // ends at 19 and gets 17 spaces up to 36; a 12-byte one ends at 35 and gets one.
    int32_t column = 11 + 2 * (end - offset);
    PadTo(console, column, 36);

    const char* mnemonic = VM_OpcodeName(opcode);
    console->Output("%s", mnemonic);
    column += static_cast<int32_t>(strlen(mnemonic));

    // Opcode bits 0x80 and 0x20 choose the suffixes: only 0x80 set gives one type, neither set
    // gives two, and 0x20 set gives none.
    if ((opcode & 0xA0) == 0x80) {
        console->Output("%s", VM_TypeSuffix(VM_WordType1(word)));
        column += 2;
    } else if ((opcode & 0xA0) == 0) {
        console->Output("%s%s", VM_TypeSuffix(VM_WordType1(word)), VM_TypeSuffix(VM_WordType2(word)));
        column += 4;
    }
    PadTo(console, column, 46);

    // The length test keeps a word that cannot run from having the bytes behind it read as an
    // operand.
    if (VM_WordHasOperand(word) && length != 0) {
        PrintOperand(codeName, word, code + offset + 4, console);
    } else if (word & 0x20000000u) {
        // Branch offsets count 4-byte words from the start of the branch itself, not from the next
        // instruction: at offset 0x40 a branch offset of 5 prints 0x00000054.
        int32_t target = offset + 4 * VM_WordBranchOffset(word);
        console->Output("0x%08x", static_cast<uint32_t>(target));
    }
    console->Output("\n");
    return end;
}

void VM_Disassemble(const char* codeName, const VMBuffer* code, tagIConsole* console) {
    if (!code || !code->data) return;
    int32_t offset = 0;
    // Four bytes must remain before the word can be read. VM_InstructionFits then checks the whole
    // instruction, which VM_DisasmInstruction requires because it does no bounds check.
    while (offset + 4 <= code->size) {
        if (!VM_InstructionFits(VM_ReadU32(code->data + offset), offset, code->size)) break;
        offset = VM_DisasmInstruction(codeName, code->data, offset, console);
    }
}

// ---- Line tables ------------------------------------------------------------------------------------------
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

}  // namespace

const VMLineEntry* Code_FindLineEntry(const VMBuffer* lineTable, int32_t position) {
    if (!lineTable || !lineTable->data) return nullptr;
    int32_t count = lineTable->size / static_cast<int32_t>(sizeof(VMLineEntry));
    const VMLineEntry* entries = reinterpret_cast<const VMLineEntry*>(lineTable->data);
    const VMLineEntry* found = nullptr;
    // The walk stops at the first larger offset, so it depends on the table being sorted. With
    // entries at 0, 8 and 20, position 12 gives the one at 8; among equal offsets the last wins.
    for (int32_t i = 0; i < count && entries[i].codeOffset <= position; ++i) found = &entries[i];
    return found;
}

// Walks backwards from the entry's position, counting line feeds until it meets a "#line " marker
// or the start of the source. *name is written only when a marker is found, so a caller must
// preset it to know whether there is anything to free.
int32_t Code_LineFromPC(const VMLineEntry* entry, const char* source, char** name) {
    if (!entry || !source) return -1;
    int32_t length = static_cast<int32_t>(strlen(source));
    int32_t p = entry->sourcePosition;
    // A position past the end moves to the last byte; for an empty source that gives -1 and the
    // next test returns.
    if (p > length) p = length - 1;
    if (p < 0) return -1;

    int32_t lineFeeds = 0;
    const char* at = source + p;
    while (at > source) {
        if (*at == '\n') {
            if (strncmp(at + 1, "#line ", 6) == 0) {
                // Skips the line feed and the six characters of "#line ".
                const char* nameStart = at + 7;
                const char* nameEnd = nameStart;
                while (*nameEnd && !IsBlank(*nameEnd)) ++nameEnd;
                const char* number = nameEnd;
                while (*number && IsBlank(*number)) ++number;
                // Passing null skips the allocation, as VMDebug_StepCheck does because it needs
                // only the number.
                if (name) {
                    size_t nameLength = static_cast<size_t>(nameEnd - nameStart);
                    *name = static_cast<char*>(malloc(nameLength + 1));
                    memcpy(*name, nameStart, nameLength);
                    (*name)[nameLength] = '\0';
                }
                // The marker's number belongs to the line right after it. After "#line foo 10",
                // the first line has passed one line feed and gives 10 + 1 - 1 = 10, the second
                // gives 11.
                return atoi(number) + lineFeeds - 1;
            }
            ++lineFeeds;
        }
        // One character back: continuation bytes are skipped up to their lead byte.
        --at;
        while (at > source && (static_cast<uint8_t>(*at) & 0xC0) == 0x80) --at;
    }
    return lineFeeds + 1;
}

const char* Code_SourceLineText(const VMLineEntry* entry, const char* source) {
    static char s_line[256];
    if (!entry || !source) return "<unknown source line>";

    int32_t characters = UTF8_Length(source);
    int32_t k = entry->sourcePosition;
    if (k > characters - 1) k = characters - 1;

    const char* lineStart = source;
    const char* at = source;
    for (int32_t i = 0; i < k; ++i) {
        // lineStart moves past each line feed met before the position. For "ab\r\ncd\r\n" and
        // position 5 it ends on the "c", and the copy below yields "cd".
        if (UTF8_DecodeChar(&at) == '\n') lineStart = at;
    }

    int32_t written = 0;
    at = lineStart;
    while (*at) {
        uint32_t c = UTF8_DecodeChar(&at);
        // The size is tested before encoding, so a multi-byte character is stored whole or not at
        // all, and the last byte stays free for the terminator.
        if (c == '\r' || written + UTF8_CharBytes(c) > 255) break;
        char* cursor = s_line + written;
        UTF8_EncodeChar(&cursor, c);
        written = static_cast<int32_t>(cursor - s_line);
    }
    s_line[written] = '\0';
    return s_line;
}

// ---- In-memory console ------------------------------------------------------------------------------------
TErrStreamConsole::TErrStreamConsole() : m_capacity(102400) {
    m_text = static_cast<char*>(CL_ALLOC(static_cast<size_t>(m_capacity)));
    // Makes Text() a valid empty string before the first Output.
    m_text[0] = '\0';
}

TErrStreamConsole::~TErrStreamConsole() { CL_FREE(m_text); }

// Formats twice, first to measure and then to write. Growing may move the block, so a pointer from
// Text() must not be kept across a call.
void TErrStreamConsole::Output(const char* format, ...) {
    if (!format) return;
    va_list args;
    va_start(args, format);
    va_list measure;
    // Measuring uses up an argument list, so it works on a copy and leaves args for the real
    // write.
    va_copy(measure, args);
    int messageLength = vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    // An empty message or a formatting error (negative length) leaves the text as it was.
    if (messageLength > 0) {
        // A message is never cut: the block grows by the message plus a margin whenever it gets close.
        if (static_cast<int64_t>(messageLength) + m_length + 2 >= m_capacity) {
            // For example, 102000 characters plus a message of 500 reach the limit of 102400, and
            // the capacity becomes 103924.
            m_capacity += messageLength + 1024;
            m_text = static_cast<char*>(CL_REALLOC(m_text, static_cast<size_t>(m_capacity)));
        }
        // Writes over the old terminator; the extra byte holds the new one, which m_length does
        // not count.
        vsnprintf(m_text + m_length, static_cast<size_t>(messageLength) + 1, format, args);
        m_length += messageLength;
    }
    va_end(args);
}

// ---- Breakpoints and the debug loop's state -----------------------------------------------------------------

void VMDebug_Reset() {
    // A null address marks a free slot. The code is not touched here, so break words already
    // written stay there unless VM_DisarmBreakpoints ran before.
    for (VMBreakpoint& breakpoint : g_Script.debug.breakpoints) breakpoint = {nullptr, 0xFFFFFFFFu};
    g_Script.debug.instructionCount = 0;
}

void VM_ArmBreakpoints() {
    for (VMBreakpoint& breakpoint : g_Script.debug.breakpoints) {
        // The overwritten word is not saved here: replaced must already hold it, or disarming
        // cannot restore the code.
        if (breakpoint.address) VM_WriteU32(breakpoint.address, kBreakpointWord);
    }
}

void VM_DisarmBreakpoints() {
    for (VMBreakpoint& breakpoint : g_Script.debug.breakpoints) {
        if (breakpoint.address) VM_WriteU32(breakpoint.address, breakpoint.replaced);
    }
}

void VMDebug_CountInstruction() {
    // The clock is read only on every 20001st call. The count restarts before the time test, so a
    // check that comes too early waits for another full round.
    if (++g_Script.debug.instructionCount <= 20000) return;
    g_Script.debug.instructionCount = 0;
    if (Timing_Microseconds() - g_Script.run.debuggerLastService > 500000) g_ScriptSlots.debuggerUpdate();
}

bool VMDebug_StepCheck(const VMBuffer* lineTable, const char* source, int32_t pcAfterWord, int32_t callDepth) {
    if (g_Script.run.debugStepMode == -1 || !source) return false;
    int32_t line = Code_LineFromPC(Code_FindLineEntry(lineTable, pcAfterWord), source, nullptr);
    // Still on the line the step started from. Sources are compared by pointer, not by text.
    if (source == g_Script.run.debugStepSource && line == g_Script.run.debugStepLine) return false;
    bool stop;
    // Mode 0 stops on any new line at any depth. Mode 2 needs a different source at a depth no
    // greater than the recorded one; the other modes need only the depth. With a recorded depth of
    // 2, code at depth 3 stops only mode 0.
    switch (g_Script.run.debugStepMode) {
        case 0:
            stop = true;
            break;
        case 2:
            stop = callDepth <= g_Script.run.debugStepDepth && source != g_Script.run.debugStepSource;
            break;
        default:
            stop = callDepth <= g_Script.run.debugStepDepth;
            break;
    }
    if (stop) g_Script.run.debugBreakRequest = 1;
    return stop;
}

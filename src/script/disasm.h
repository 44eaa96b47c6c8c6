// Disassembly of bytecode, line tables that map code positions to source lines, the in-memory console
// that error reports are assembled in, and the breakpoint state of the debug loop.
#pragma once
#include <cstdint>

#include "platform/console.h"
#include "script/script_state.h"

class VMBuffer;

// ---- Disassembly ------------------------------------------------------------------------------------
// Mnemonic of an opcode byte ("unknown" for a byte the interpreter has no meaning for).
const char* VM_OpcodeName(uint8_t opcode);
// Suffix of a data type nibble: ".d" ".f" ".i" ".l" ".b" ".v" ".s" ".ds" for 0-7, ".e" for 15, else "".
const char* VM_TypeSuffix(uint32_t type);
// Operand bytes of a data type (only the low 4 bits count).
int32_t VM_OperandSize(uint32_t type);

// Prints one instruction line and returns the offset of the next instruction. The instruction and
// its operand must lie inside the code.
int32_t VM_DisasmInstruction(const char* codeName, const uint8_t* code, int32_t offset, tagIConsole* console);
// Prints every instruction of the buffer; stops early at an instruction that would run past its end.
void VM_Disassemble(const char* codeName, const VMBuffer* code, tagIConsole* console);

// ---- Line tables --------------------------------------------------------------------------------------
// One line-table entry: an instruction's byte offset in the code and its position in the source text.
// Tables are arrays of these, sorted by code offset, 4-byte aligned.
struct VMLineEntry {
    int32_t codeOffset;
    int32_t sourcePosition;
};

// The last entry whose code offset is not above the position; null for no table, an empty table, or
// a first entry already beyond the position.
const VMLineEntry* Code_FindLineEntry(const VMBuffer* lineTable, int32_t position);
// The source line of an entry (1-based, following "#line name N" markers), -1 without one. With a
// marker and a name result, *name receives a malloc'd copy of the marker's name (the caller frees it).
int32_t Code_LineFromPC(const VMLineEntry* entry, const char* source, char** name);
// The text of the entry's source line (up to its CR, at most 255 bytes) in a static buffer valid until
// the next call; "<unknown source line>" without an entry.
const char* Code_SourceLineText(const VMLineEntry* entry, const char* source);

// ---- In-memory console ----------------------------------------------------------------------------------
// Collects formatted output in one growing text.
class TErrStreamConsole : public tagIConsole {
public:
    TErrStreamConsole();
    ~TErrStreamConsole() override;
    TErrStreamConsole(const TErrStreamConsole&) = delete;
    TErrStreamConsole& operator=(const TErrStreamConsole&) = delete;

    bool Slot1(int, int) override { return true; }
    void Output(const char* format, ...) override CL_PRINTF(2, 3);

    const char* Text() const { return m_text; }
    int32_t Length() const { return m_length; }
    int32_t Capacity() const { return m_capacity; }

private:
    int32_t m_capacity;
    char* m_text;
    int32_t m_length = 0;
};

// Frees every breakpoint entry (null, -1) and clears the instruction count; VM_Init calls it.
void VMDebug_Reset();
// Writes the break word over the code at every breakpoint / puts the replaced words back.
void VM_ArmBreakpoints();
void VM_DisarmBreakpoints();

// The debug loop's per-instruction service while a debugger is connected: counts the instruction and,
// past 20000 of them, runs Debugger_Update when half a second has passed since its last run.
void VMDebug_CountInstruction();
// The step test before an instruction; pcAfterWord is the offset just past the instruction word.
// True (and the break request set) when the debugger's step ends here.
bool VMDebug_StepCheck(const VMBuffer* lineTable, const char* source, int32_t pcAfterWord, int32_t callDepth);

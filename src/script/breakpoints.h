// Debugger breakpoints: code addresses the debugger names, checked against the loaded code, and the table
// of breakpoints the interpreter's break word serves.
#pragma once
#include <cstdint>

// The debugger names a code block by an opaque number, never by where it lies in memory: the code-chunk
// index plus 1 in the high 32 bits. A breakpoint's address is that number plus an instruction's byte offset.
uint64_t VM_CodeAddress(int32_t codeIndex);
// The byte a debugger code address names, or null unless it is the start of an instruction inside a
// loaded code block.
uint8_t* VM_BreakpointTarget(uint64_t codeAddress);
// The debugger code address of a byte inside a loaded code block (0 when it lies in none), for positions
// the debugger is shown.
uint64_t VM_CodeAddressOfByte(const uint8_t* at);

// Adds a breakpoint at an instruction start: nothing when one is there already or all 255 are in use.
// The entry keeps the word under it (the code's own word, also while breakpoints are armed). False when
// the address was refused or no entry was free.
bool VM_AddBreakpoint(uint64_t codeAddress);
// Removes the breakpoint at the address; the code's own word goes back when the break word is in place.
void VM_RemoveBreakpoint(uint64_t codeAddress);
// Removes every breakpoint and leaves no break word in the code.
void VM_ClearBreakpoints();
int32_t VM_BreakpointCount();

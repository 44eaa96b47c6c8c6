// Compiled code: one CCode per code entry of the data file (event code, script bodies, creation code,
// time-line moments), the array of codes by index, the list of all codes, and running a code for an
// instance pair.
#pragma once
#include <cstddef>
#include <cstdint>

#include "script/value.h"
#include "script/vm_buffer.h"
#include "script/script_state.h"

class CInstance;

// The script runtime's allocation helpers (memory manager, not zero-filled).
void* KXAlloc(size_t size);
void* KXRealloc(void* block, size_t size);
void KXFree(void* block);

enum CCodeKind : int32_t {
    kCodeKindBytecode = 1,  // every code the loaders make
    kCodeKindConstant = 3,  // the result is a fixed value
};

class CCode {
public:
    // A code for a code-chunk index. Inside the chunk it gets a bytecode view over the entry, its name,
    // counts and start, and the debug information's source text and line table when present; outside it
    // (or with index -1) it has no bytecode and runs nothing. Indexes of 0 or more join the list of all
    // codes at its front.
    explicit CCode(int32_t index);
    virtual ~CCode();
    CCode(const CCode&) = delete;
    CCode& operator=(const CCode&) = delete;

    CCode* next = nullptr;     // list of all codes, newest first
    int32_t kind = kCodeKindBytecode;
    const char* source = "";   // source text from the debug information, or empty
    RValue constant;           // kind 3
    VMBuffer* bytecode = nullptr;
    VMBuffer* lineTable = nullptr;
    const char* errorText = "";  // the source text the interpreter's errors use
    const char* name = nullptr;
    int32_t index = -1;
    uint8_t unlinked = 0;      // 1: not in the list of all codes
    int32_t codeStart = 0;     // where execution starts (newer layout)
    int32_t locals = 0;
    int32_t arguments = 0;
    // The steps the loop runs this code's bytecode by, kept for the calls into it and the returns to it.
    mutable VMStepsCache steps;
};

// Appends a code for a code-chunk index (a null entry without a code chunk or for index -1) and returns
// the array position it was stored at. The room loader passes a second argument (0) that changes nothing.
int32_t Code_AddCCode(int32_t index, int32_t unused = 0);
// The code at an array position; null outside the array.
CCode* Code_GetCCode(int32_t position);
int32_t Code_CCodeCount();
int32_t Code_CCodeCapacity();
// Deletes every code of the array and frees it.
void Code_FreeAll();

// Runs a code for an instance pair; always true. Nothing runs under -oldexec, for kinds 0 and below, or
// for empty bytecode; kind 3 copies its constant into the result. The interpreter's error flag is
// cleared first; errors inside the code are reported where they happen.
bool Code_ExecuteEvent(CInstance* self, CInstance* other, CCode* code, RValue* result, int32_t flags);
bool Code_ExecuteEventChecked(CInstance* self, CInstance* other, CCode* code, RValue* result, int32_t flags);
bool Code_ExecuteEventOrError(CInstance* self, CInstance* other, CCode* code, RValue* result, int32_t flags);

// The argument-relative flag of argument_relative; the event runner saves and restores it.
bool Code_GetArgumentRelative();
void Code_SetArgumentRelative(int32_t value);

// Shut-down hook of the code module: nothing to do.
void Code_Shutdown();

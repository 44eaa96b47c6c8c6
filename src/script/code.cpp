// Compiled code objects, the code array and running a code.
#include "script/code.h"

#include <algorithm>

#include "platform/memory.h"
#include "script/slots.h"
#include "script/runtime_error.h"
#include "script/variable_names.h"
#include "script/vm.h"
#include "platform/switches.h"
#include "platform/platform_state.h"

// Builds and owns the compiled code objects and hands them to the interpreter. Code_AddCCode
// appends to a growing array, and each CCode made there wraps one entry of the loaded data in
// buffer views and links itself into a list shared through g_Script.code. Code_ExecuteEvent then
// either runs the bytecode or copies a fixed value. The array owns the objects, while the list
// only threads through them, so deleting a code also takes it out of the list.
void* KXAlloc(size_t size) { return MemoryManager::Alloc(size, __FILE__, __LINE__, false); }
void* KXRealloc(void* block, size_t size) { return MemoryManager::ReAlloc(block, size, __FILE__, __LINE__); }
void KXFree(void* block) { MemoryManager::Free(block); }

CCode::CCode(int32_t codeIndex) : index(codeIndex) {
    ScriptCodeState& codeState = g_Script.code;
    RValue_SetUndefined(&constant);
    constant.kind = VALUE_REAL;  // zeroed: real 0

    // With no entry for the index, bytecode stays null and Code_ExecuteEvent has nothing to run.
    if (const CodeChunkEntry* entry = Script_CodeEntry(codeIndex)) {
        name = entry->name;
        bytecode = new VMBuffer(entry->bytecode, static_cast<int32_t>(entry->length), entry->locals,
                                entry->arguments);
        // Only the newer layout fills the start and the counts here; otherwise all three stay 0,
        // though the buffer still receives the entry's counts.
        if (g_Script.loaded.game.newerCodeLayout) {
            codeStart = static_cast<int32_t>(entry->start);
            locals = entry->locals;
            arguments = entry->arguments;
        }
        uint8_t* lines;
        int32_t lineBytes;
        const char* text;
        if (Script_CodeDebugInfo(codeIndex, &lines, &lineBytes, &text)) {
            if (lines) lineTable = new VMBuffer(lines, lineBytes);
            if (text) source = text;
        }
    }
    // Copied after the debug information is read, so errors show the same text as source, or an
    // empty one without it.
    errorText = source;
    if (index >= 0) {
        next = codeState.firstCode;
        codeState.firstCode = this;
        ++codeState.totalCodeBlocks;
    }
}

CCode::~CCode() {
    // Walks by the address of each link, so removing the first code needs no special case.
    if (!unlinked) {
        for (CCode** link = &g_Script.code.firstCode; *link; link = &(*link)->next) {
            if (*link == this) {
                *link = next;
                --g_Script.code.totalCodeBlocks;
                break;
            }
        }
    }
    RValue_Free(&constant);
    // The views go with the code; the bytes they show belong to the loaded files.
    delete bytecode;
    delete lineTable;
}

int32_t Code_AddCCode(int32_t codeIndex, int32_t) {
    ScriptCodeState& codeState = g_Script.code;
    if (codeState.count == codeState.capacity) {
        // The first growth takes the loaded code count, and later ones add about half: 10 becomes
        // 15. The max below guarantees a free place even when that count is 0.
        int32_t grown = codeState.capacity == 0 ? g_Script.loaded.codeCount : (codeState.capacity * 3 + 1) / 2;
        codeState.capacity = std::max(grown, codeState.count + 1);
        codeState.codes = static_cast<CCode**>(KXRealloc(codeState.codes, sizeof(CCode*) * static_cast<size_t>(codeState.capacity)));
    }
    // A null entry still takes up a position, so the positions of later codes do not shift.
    bool makeCode = g_Script.loaded.codePresent && codeIndex != -1;
    codeState.codes[codeState.count] = makeCode ? new CCode(codeIndex) : nullptr;
    return codeState.count++;
}

CCode* Code_GetCCode(int32_t position) {
    return position >= 0 && position < g_Script.code.count ? g_Script.code.codes[position] : nullptr;
}

int32_t Code_CCodeCount() { return g_Script.code.count; }
int32_t Code_CCodeCapacity() { return g_Script.code.capacity; }

void Code_FreeAll() {
    ScriptCodeState& codeState = g_Script.code;
    // Each destructor unlinks its code through g_Script.code.firstCode; null entries are skipped
    // by delete.
    for (int32_t i = 0; i < codeState.count; ++i) delete codeState.codes[i];
    KXFree(codeState.codes);
    codeState.codes = nullptr;
    codeState.count = codeState.capacity = 0;
}

bool Code_ExecuteEvent(CInstance* self, CInstance* other, CCode* code, RValue* result, int32_t flags) {
    if (g_Platform.switches.oldExec) return true;
    // Cleared before the null and kind checks, so a call that runs nothing still resets the flag,
    // except under oldExec.
    g_Script.errors.vmErrorFlag = false;
    if (!code || code->kind <= 0) return true;
    if (code->kind == kCodeKindBytecode) {
        if (code->bytecode && code->bytecode->size > 0) {
            if (g_Script.run.profilerOn) g_ScriptSlots.profilerBegin(1, code->index);
            // A script started by Script_Call finds its arguments where the call put them.
            VM_Run(code, self, other, result, nullptr, g_Script.vm.VMArgCount, g_Script.vm.VMArgs, flags, nullptr);
            if (g_Script.run.profilerOn) g_ScriptSlots.profilerEnd();
        }
    } else if (code->kind == kCodeKindConstant && result) {
        RValue_Copy(result, &code->constant);
    }
    return true;
}

bool Code_ExecuteEventChecked(CInstance* self, CInstance* other, CCode* code, RValue* result, int32_t flags) {
    return Code_ExecuteEvent(self, other, code, result, flags);
}

bool Code_ExecuteEventOrError(CInstance* self, CInstance* other, CCode* code, RValue* result, int32_t flags) {
    return Code_ExecuteEvent(self, other, code, result, flags);
}

bool Code_GetArgumentRelative() { return g_Script.code.argumentRelative == 1; }
// Any value other than 1 is stored as 0.
void Code_SetArgumentRelative(int32_t value) { g_Script.code.argumentRelative = value == 1 ? 1 : 0; }

void Code_Shutdown() {}

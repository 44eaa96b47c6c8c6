// Compiled code objects, the code array and running a code.
#include "script/code.h"

#include <algorithm>

#include "platform/memory.h"
#include "script/slots.h"
#include "script/runtime_error.h"
#include "script/variable_names.h"
#include "script/vm.h"
#include "platform/switches.h"

void* KXAlloc(size_t size) { return MemoryManager::Alloc(size, __FILE__, __LINE__, false); }
void* KXRealloc(void* block, size_t size) { return MemoryManager::ReAlloc(block, size, __FILE__, __LINE__); }
void KXFree(void* block) { MemoryManager::Free(block); }

CCode* g_pFirstCode = nullptr;
int32_t g_TotalCodeBlocks = 0;

namespace {

CCode** s_codes = nullptr;
int32_t s_count = 0;
int32_t s_capacity = 0;
uint8_t s_argumentRelative = 0;

}  // namespace

CCode::CCode(int32_t codeIndex) : index(codeIndex) {
    RValue_SetUndefined(&constant);
    constant.kind = VALUE_REAL;  // zeroed: real 0

    if (const CodeChunkEntry* entry = g_ScriptSlots.codeEntry(codeIndex)) {
        name = entry->name;
        bytecode = new VMBuffer(entry->bytecode, static_cast<int32_t>(entry->length), entry->locals,
                                entry->arguments);
        if (g_ScriptSlots.newerCodeLayout()) {
            codeStart = static_cast<int32_t>(entry->start);
            locals = entry->locals;
            arguments = entry->arguments;
        }
        uint8_t* lines;
        int32_t lineBytes;
        const char* text;
        if (g_ScriptSlots.codeDebugInfo(codeIndex, &lines, &lineBytes, &text)) {
            if (lines) lineTable = new VMBuffer(lines, lineBytes);
            if (text) source = text;
        }
    }
    errorText = source;
    if (index >= 0) {
        next = g_pFirstCode;
        g_pFirstCode = this;
        ++g_TotalCodeBlocks;
    }
}

CCode::~CCode() {
    if (!unlinked) {
        for (CCode** link = &g_pFirstCode; *link; link = &(*link)->next) {
            if (*link == this) {
                *link = next;
                --g_TotalCodeBlocks;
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
    if (s_count == s_capacity) {
        int32_t grown = s_capacity == 0 ? g_ScriptSlots.codeCount() : (s_capacity * 3 + 1) / 2;
        s_capacity = std::max(grown, s_count + 1);
        s_codes = static_cast<CCode**>(KXRealloc(s_codes, sizeof(CCode*) * static_cast<size_t>(s_capacity)));
    }
    bool makeCode = g_ScriptSlots.codeChunkPresent() && codeIndex != -1;
    s_codes[s_count] = makeCode ? new CCode(codeIndex) : nullptr;
    return s_count++;
}

CCode* Code_GetCCode(int32_t position) {
    return position >= 0 && position < s_count ? s_codes[position] : nullptr;
}

int32_t Code_CCodeCount() { return s_count; }
int32_t Code_CCodeCapacity() { return s_capacity; }

void Code_FreeAll() {
    for (int32_t i = 0; i < s_count; ++i) delete s_codes[i];
    KXFree(s_codes);
    s_codes = nullptr;
    s_count = s_capacity = 0;
}

bool Code_ExecuteEvent(CInstance* self, CInstance* other, CCode* code, RValue* result, int32_t flags) {
    if (g_Switches.oldExec) return true;
    g_VMErrorFlag = false;
    if (!code || code->kind <= 0) return true;
    if (code->kind == kCodeKindBytecode) {
        if (code->bytecode && code->bytecode->size > 0) {
            if (g_ProfilerOn) g_ScriptSlots.profilerBegin(1, code->index);
            // A script started by Script_Call finds its arguments where the call put them.
            VM_Run(code, self, other, result, nullptr, VMArgCount, VMArgs, flags, nullptr);
            if (g_ProfilerOn) g_ScriptSlots.profilerEnd();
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

bool Code_GetArgumentRelative() { return s_argumentRelative == 1; }
void Code_SetArgumentRelative(int32_t value) { s_argumentRelative = value == 1 ? 1 : 0; }

void Code_Shutdown() {}

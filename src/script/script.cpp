// The script table: filled from the script chunk by its reader, preparing code, lookups and calls.
#include "script/script.h"

#include <cstdio>
#include <cstring>

#include "platform/memory.h"
#include "script/bytecode.h"
#include "script/code.h"
#include "script/function_table.h"
#include "script/object.h"
#include "script/js_object.h"
#include "script/slots.h"
#include "script/runtime_error.h"
#include "script/value.h"
#include "script/variable_names.h"
#include "script/vm.h"
#include "script/vm_buffer.h"
#include "script/script_state.h"

namespace {

// The names are copies the table owns, so every clearing frees them (a second script chunk included).
// Every change of the table or of a script's code starts a new steps epoch: call steps keep their callees'
// code while an epoch stands.
void FreeTable() {
    VM_NewStepsEpoch();
    ScriptScriptsState& state = g_Script.scripts;
    for (int32_t i = 0; i < state.count; ++i) {
        delete state.scripts[i];
        KXFree(state.names[i]);
    }
    KXFree(state.scripts);
    KXFree(state.names);
    // With the pointers null and the count zero, a second clearing, such as Script_Clear followed
    // by Script_Free, walks no freed entries.
    state.scripts = nullptr;
    state.names = nullptr;
    state.count = 0;
}

}  // namespace

CScript::CScript(const char* name) : m_name(name) {}

// The code and the text belong to the script; the name does not and is left alone.
CScript::~CScript() {
    delete m_code;
    KXFree(m_text);
}

bool CScript::Compile() {
    if (!g_Script.loaded.codePresent) return false;
    // The old code goes first, so compiling again replaces it; the new epoch then stops call steps
    // from using the deleted object.
    delete m_code;
    m_code = new CCode(m_codeIndex);
    VM_NewStepsEpoch();
    return true;
}

void CScript::SetText(const char* text) {
    // The old copy is freed before the new one is made, so the text passed in must not come from
    // this script's own GetText.
    KXFree(m_text);
    m_text = KXStrDup(text);
}

void Script_BeginTable(uint32_t count) {
    ScriptScriptsState& state = g_Script.scripts;
    // An empty chunk still gets one slot in each array, while the count stays 0.
    size_t slots = count ? count : 1;
    state.scripts = static_cast<CScript**>(CL_CALLOC(sizeof(CScript*) * slots));
    state.names = static_cast<char**>(CL_CALLOC(sizeof(char*) * slots));
    state.count = static_cast<int32_t>(count);
    VM_NewStepsEpoch();
}

// The index must lie below the count given to Script_BeginTable, as the slot is written directly.
// The script keeps the caller's name pointer while the table keeps a copy, so the passed name must
// outlive the script: Script_Find compares through that pointer.
void Script_AddEntry(uint32_t index, const char* name, int32_t codeIndex, const char* text) {
    ScriptScriptsState& state = g_Script.scripts;
    CScript* script = new CScript(name);
    if (g_Script.loaded.codePresent) script->SetCodeIndex(codeIndex);
    else script->SetText(text);
    state.scripts[index] = script;
    state.names[index] = KXStrDup(name);
    VM_NewStepsEpoch();
}

void Script_EndTable() {
    ScriptScriptsState& state = g_Script.scripts;
    if (g_Script.objects.objectLayerOn) {
        for (int32_t i = 0; i < state.count; ++i) {
            const char* name = state.scripts[i] ? state.scripts[i]->GetName() : nullptr;
            // Function ids follow the table index: script 3 becomes kFunctionIdScriptBase + 3.
            // Empty slots still use up their number.
            if (name && !strchr(name, '@')) JS_AddScriptFunctionToGlobal(name, kFunctionIdScriptBase + i);
        }
    }
}

bool Script_Prepare() {
    for (int32_t i = 0; i < g_Script.scripts.count; ++i) {
        CScript* script = g_Script.scripts.scripts[i];
        if (!script || script->Compile()) continue;
        const char* lastError = g_Script.errors.Code_LastVMError && g_Script.errors.Code_LastVMError->text ? g_Script.errors.Code_LastVMError->text : "";
        const char* name = script->GetName() ? script->GetName() : "";
        // The fixed words, the newline and the NUL take 31 bytes, so the 64 added to both lengths
        // leaves room to spare.
        size_t size = strlen(name) + strlen(lastError) + 64;
        char* text = static_cast<char*>(KXAlloc(size));
        snprintf(text, size, "COMPILATION ERROR in Script: %s\n%s", name, lastError);
        Code_ShowError(text, true);
        KXFree(text);
        return false;
    }
    return true;
}

int32_t Script_Count() { return g_Script.scripts.count; }

bool Script_Exists(int32_t index) { return index >= 0 && index < g_Script.scripts.count && g_Script.scripts.scripts[index]; }

CScript* Script_Get(int32_t index) { return index >= 0 && index < g_Script.scripts.count ? g_Script.scripts.scripts[index] : nullptr; }

const char* Script_GetName(int32_t index) {
    ScriptScriptsState& state = g_Script.scripts;
    if (index < 0 || index >= state.count || !state.names[index]) return "<undefined>";
    return state.names[index];
}

int32_t Script_Find(const char* name) {
    ScriptScriptsState& state = g_Script.scripts;
    if (!name) return -1;
    // Names are compared one by one, so the cost grows with the table; empty slots are passed
    // over.
    for (int32_t i = 0; i < state.count; ++i) {
        const char* scriptName = state.scripts[i] ? state.scripts[i]->GetName() : nullptr;
        if (scriptName && strcmp(scriptName, name) == 0) return i;
    }
    return -1;
}

bool Script_Call(int32_t index, CInstance* self, CInstance* other, int32_t argc, RValue* result, RValue* args) {
    if (!Script_Exists(index)) return false;
    CCode* code = g_Script.scripts.scripts[index]->GetCode();
    // Code with zero bytes is skipped without touching the VM's arguments, yet the call still
    // counts as made and returns true.
    bool empty = code && code->bytecode && code->bytecode->size == 0;
    if (!empty) {
        // Calls nest: a script with 2 arguments that calls one with 3 gets its own 2 back
        // afterwards. VMArgs points into the caller's array, which must therefore stay in place
        // until the code returns.
        RValue* savedArgs = g_Script.vm.VMArgs;
        int32_t savedCount = g_Script.vm.VMArgCount;
        g_Script.vm.VMArgs = args;
        g_Script.vm.VMArgCount = argc;
        if (code) Code_ExecuteEventOrError(self, other, code, result, self != nullptr ? 1 : 0);
        g_Script.vm.VMArgs = savedArgs;
        g_Script.vm.VMArgCount = savedCount;
    }
    // The caller gave its arguments up, also when nothing ran.
    for (int32_t i = 0; i < argc; ++i) {
        RValue_Free(&args[i]);
        RValue_SetUndefined(&args[i]);
    }
    return true;
}

void Script_Clear() { FreeTable(); }

void Script_Free() { FreeTable(); }

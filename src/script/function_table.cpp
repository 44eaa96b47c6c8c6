// The built-in function table and name resolution of callees.
#include "script/function_table.h"

#include <cstring>

#include "platform/memory.h"
#include "script/pending_links.h"
#include "script/script.h"

BuiltinFunction* CurrentBuiltin = nullptr;

namespace {

BuiltinFunction* s_functions = nullptr;
int32_t s_count = 0;
int32_t s_capacity = 0;

constexpr int32_t kGrowth = 500;

}  // namespace

int32_t Code_Function_Add(const char* name, BuiltinRoutine routine, int32_t argCount, uint8_t flag) {
    if (s_count == s_capacity) {
        s_capacity += kGrowth;
        s_functions = static_cast<BuiltinFunction*>(
            CL_REALLOC(s_functions, sizeof(BuiltinFunction) * static_cast<size_t>(s_capacity)));
    }
    BuiltinFunction& entry = s_functions[s_count];
    memset(entry.name, 0, sizeof entry.name);
    if (name) strncpy(entry.name, name, sizeof entry.name - 1);
    entry.routine = routine;
    entry.argCount = argCount;
    entry.flag = flag;
    return ++s_count;
}

void Code_Function_Replace(const char* name, BuiltinRoutine routine) {
    if (!name) return;
    for (int32_t i = 0; i < s_count; ++i) {
        if (strcmp(s_functions[i].name, name) == 0) {
            s_functions[i].routine = routine;
            return;
        }
    }
}

bool Code_Function_Find(const char* name, int32_t* id) {
    *id = -1;
    if (!name || !*name) return false;
    int32_t script = Script_Find(name);
    if (script >= 0) {
        *id = kFunctionIdScriptBase + script;
        return true;
    }
    int32_t extension = Extension_FindFunctionId(name);
    if (extension >= 0) {
        *id = kFunctionIdExtensionBase + extension;
        return true;
    }
    if (strcmp(name, "script_execute") == 0) {
        *id = kFunctionIdScriptExecute;
        return true;
    }
    for (int32_t i = 0; i < s_count; ++i) {
        if (strcmp(s_functions[i].name, name) == 0) {
            *id = i;
            return true;
        }
    }
    return false;
}

void Code_Function_GetInfo(int32_t index, const char** name, BuiltinRoutine* routine, int32_t* argCount) {
    if (index < 0 || index >= s_count) return;
    *name = s_functions[index].name;
    *routine = s_functions[index].routine;
    *argCount = s_functions[index].argCount;
}

int32_t Code_Function_ArgCount(int32_t id) {
    if (id > kFunctionIdScriptExecute) return Extension_GetArgumentCount(id - kFunctionIdExtensionBase);
    if (id >= kFunctionIdScriptBase) return -1;
    if (id < 0 || id >= s_count) return -100;
    return s_functions[id].argCount;
}

BuiltinFunction* Code_Function_Get(int32_t index) {
    return index >= 0 && index < s_count ? &s_functions[index] : nullptr;
}

int32_t Code_Function_Count() { return s_count; }
int32_t Code_Function_Capacity() { return s_capacity; }

void Code_Function_Clear() {
    CL_FREE(s_functions);
    s_functions = nullptr;
    s_count = 0;
    s_capacity = 0;
    CurrentBuiltin = nullptr;
}

// The built-in function table and name resolution of callees.
#include "script/function_table.h"

#include <cmath>
#include <cstring>

#include "platform/crt.h"
#include "platform/memory.h"
#include "script/argument_helpers.h"
#include "script/js_object.h"
#include "script/slots.h"
#include "script/runtime_error.h"
#include "script/script.h"
#include "script/value.h"
#include "script/variable_names.h"
#include "script/vm.h"

namespace {

// Keeps the growable table of built-in functions, resolves callee names to ids and converts call
// arguments to C++ types. A built-in's id is its table index, while scripts and extension
// functions get their index plus a base, and Code_Function_ArgCount reads those ranges back. The
// table and its counters live in g_Script.builtins. The KXGet helpers look at the argument's kind,
// convert it and, for a kind they do not accept, raise an error naming the current built-in before
// returning a fallback value.
constexpr int32_t kGrowth = 500;

}  // namespace

// Returns the new count, not the id: the first function returns 1 and has id 0. Names are not
// checked for duplicates, and lookups find the earliest. Growing may move the table, so pointers
// to entries or their names do not survive a call.
int32_t Code_Function_Add(const char* name, BuiltinRoutine routine, int32_t argCount, uint8_t flag, BuiltinInPlace inPlace) {
    if (g_Script.builtins.count == g_Script.builtins.capacity) {
        // An empty table has count and capacity 0, so the first add already allocates 500 entries;
        // the 501st raises that to 1000.
        g_Script.builtins.capacity += kGrowth;
        g_Script.builtins.functions = static_cast<BuiltinFunction*>(
            CL_REALLOC(g_Script.builtins.functions, sizeof(BuiltinFunction) * static_cast<size_t>(g_Script.builtins.capacity)));
    }
    BuiltinFunction& entry = g_Script.builtins.functions[g_Script.builtins.count];
    // Clearing the field and copying at most its size less one guarantees a terminator, which
    // strncpy alone does not for a long name; such a name is cut.
    memset(entry.name, 0, sizeof entry.name);
    if (name) strncpy(entry.name, name, sizeof entry.name - 1);
    entry.routine = routine;
    entry.argCount = argCount;
    entry.flag = flag;
    entry.inPlace = inPlace;
    return ++g_Script.builtins.count;
}

// Changes the first entry of that name and keeps its id, argument count and flag. An unknown name
// does nothing.
void Code_Function_Replace(const char* name, BuiltinRoutine routine) {
    if (!name) return;
    for (int32_t i = 0; i < g_Script.builtins.count; ++i) {
        if (strcmp(g_Script.builtins.functions[i].name, name) == 0) {
            g_Script.builtins.functions[i].routine = routine;
            // The in-place variant was registered with the old routine, so it must not stay beside
            // the new one.
            g_Script.builtins.functions[i].inPlace = nullptr;
            return;
        }
    }
}

// The search order decides which callee wins when names clash: script, extension, script_execute,
// then built-in. A failed search leaves *id at -1.
bool Code_Function_Find(const char* name, int32_t* id) {
    *id = -1;
    // Without the empty test, "" could match an entry that was registered with a null name.
    if (!name || !*name) return false;
    int32_t script = Script_Find(name);
    if (script >= 0) {
        *id = kFunctionIdScriptBase + script;
        return true;
    }
    int32_t extension = g_ScriptSlots.extensionFindFunctionId(name);
    if (extension >= 0) {
        *id = kFunctionIdExtensionBase + extension;
        return true;
    }
    // Tested before the table, so this name yields its reserved id even if a built-in is
    // registered under it.
    if (strcmp(name, "script_execute") == 0) {
        *id = kFunctionIdScriptExecute;
        return true;
    }
    for (int32_t i = 0; i < g_Script.builtins.count; ++i) {
        if (strcmp(g_Script.builtins.functions[i].name, name) == 0) {
            *id = i;
            return true;
        }
    }
    return false;
}

// Outputs stay untouched for an index out of range, so callers preset them, as PrintOperand does.
// The name points into the table and is valid only until the table grows or is cleared.
void Code_Function_GetInfo(int32_t index, const char** name, BuiltinRoutine* routine, int32_t* argCount) {
    if (index < 0 || index >= g_Script.builtins.count) return;
    *name = g_Script.builtins.functions[index].name;
    *routine = g_Script.builtins.functions[index].routine;
    *argCount = g_Script.builtins.functions[index].argCount;
}

int32_t Code_Function_ArgCount(int32_t id) {
    // Ranges are tested from the top down, so ids above kFunctionIdScriptExecute go to the
    // extension slot before the script test sees them. Scripts give -1, and ids in no range give
    // -100.
    if (id > kFunctionIdScriptExecute) return g_ScriptSlots.extensionGetArgumentCount(id - kFunctionIdExtensionBase);
    if (id >= kFunctionIdScriptBase) return -1;
    if (id < 0 || id >= g_Script.builtins.count) return -100;
    return g_Script.builtins.functions[id].argCount;
}

int32_t Code_Function_Count() { return g_Script.builtins.count; }
int32_t Code_Function_Capacity() { return g_Script.builtins.capacity; }

void Code_Function_Clear() {
    CL_FREE(g_Script.builtins.functions);
    // Null pointer, zero count and zero capacity together let the next Code_Function_Add start a
    // new table.
    g_Script.builtins.functions = nullptr;
    g_Script.builtins.count = 0;
    g_Script.builtins.capacity = 0;
    g_Script.builtins.familiesRegistered = false;
    g_Script.builtins.CurrentBuiltin = nullptr;
}

// ---- Argument helpers ------------------------------------------------------------------------------------
namespace {

// Reals and bools keep their number in val.real.
double RealOf(const RValue& value) { return std::isfinite(value.val.real) ? value.val.real : 0.0; }

// The object layer's number of a string or object argument.
double NumberOf(const RValue& value) {
    RValue number;
    RValue_SetUndefined(&number);
    RValue_InitReal(&number, 0.0);
    JS_ValueToNumber(&number, &value);
    // The number may be NaN or infinite. The integer helpers test for that before converting,
    // while KXGetReal passes it on.
    return number.val.real;
}

bool IsStringOrObject(uint32_t kind) { return kind == VALUE_STRING || kind == VALUE_OBJECT; }

void WrongKind(const char* format, int32_t index, uint32_t kind) {
    // The format must take the function name, the argument number and the kind, in that order.
    // Arguments are numbered from 1 in messages.
    KXError(format, CurrentBuiltin_Name(), index + 1, static_cast<int32_t>(kind));
}

}  // namespace

// As in the other helpers, index is not checked against the argument count, so the caller must
// know the argument exists. A real that is not finite reads as 0, and an int64 beyond 2^53 may be
// rounded.
double KXGetReal(const RValue* args, int32_t index) {
    const RValue& arg = args[index];
    uint32_t kind = RValue_Kind(&arg);
    if (kind == VALUE_REAL || kind == VALUE_BOOL) return RealOf(arg);
    if (IsStringOrObject(kind)) return NumberOf(arg);
    if (kind == VALUE_INT32) return static_cast<double>(arg.val.int32);
    if (kind == VALUE_INT64) return static_cast<double>(arg.val.int64);
    WrongKind("%s argument %d incorrect type (%d) expecting a Number (KXGR)", index, kind);
    return 0.0;
}

// Unlike KXGetReal, strings and objects are not converted here but reported as errors.
float KXGetFloat(const RValue* args, int32_t index) {
    const RValue& arg = args[index];
    uint32_t kind = RValue_Kind(&arg);
    if (kind == VALUE_REAL || kind == VALUE_BOOL) return static_cast<float>(RealOf(arg));
    if (kind == VALUE_INT32) return static_cast<float>(arg.val.int32);
    if (kind == VALUE_INT64) return static_cast<float>(arg.val.int64);
    WrongKind("%s argument %d incorrect type (%d) expecting a Number (KXGF)", index, kind);
    return 0.0f;
}

int32_t KXGetInt32(const RValue* args, int32_t index) {
    const RValue& arg = args[index];
    uint32_t kind = RValue_Kind(&arg);
    if (kind == VALUE_REAL || kind == VALUE_BOOL) return Crt_DoubleToInt32(RealOf(arg));
    if (IsStringOrObject(kind)) {
        double number = NumberOf(arg);
        return std::isfinite(number) ? Crt_DoubleToInt32(number) : 0;
    }
    if (kind == VALUE_INT32) return arg.val.int32;
    // Keeps the low 32 bits: 4294967297 becomes 1.
    if (kind == VALUE_INT64) return static_cast<int32_t>(arg.val.int64);
    WrongKind("%s argument %d incorrect type (%d) expecting a Number (KXGI32)", index, kind);
    return 0;
}

uint32_t KXGetUint32(const RValue* args, int32_t index) {
    const RValue& arg = args[index];
    uint32_t kind = RValue_Kind(&arg);
    // Going through int64 keeps values above the int32 range, so 3000000000 survives, and -1 wraps
    // to 4294967295.
    if (kind == VALUE_REAL || kind == VALUE_BOOL) return static_cast<uint32_t>(Crt_DoubleToInt64(RealOf(arg)));
    if (IsStringOrObject(kind)) {
        double number = NumberOf(arg);
        return std::isfinite(number) ? static_cast<uint32_t>(Crt_DoubleToInt64(number)) : 0;
    }
    if (kind == VALUE_INT32) return static_cast<uint32_t>(arg.val.int32);
    if (kind == VALUE_INT64) return static_cast<uint32_t>(arg.val.int64);
    WrongKind("%s argument %d incorrect type (%d) expecting a Number (KXGU32)", index, kind);
    return 0;
}

int64_t KXGetInt64(const RValue* args, int32_t index) {
    const RValue& arg = args[index];
    uint32_t kind = RValue_Kind(&arg);
    if (kind == VALUE_REAL || kind == VALUE_BOOL) return Crt_DoubleToInt64(RealOf(arg));
    if (IsStringOrObject(kind)) {
        double number = NumberOf(arg);
        return std::isfinite(number) ? Crt_DoubleToInt64(number) : 0;
    }
    if (kind == VALUE_INT32) return arg.val.int32;
    if (kind == VALUE_INT64) return arg.val.int64;
    // This message has no place for the kind, so it does not go through WrongKind.
    KXError("%s argument %d incorrect type expecting a Number", CurrentBuiltin_Name(), index + 1);
    return 0;
}

bool KXGetBool(const RValue* args, int32_t index) {
    const RValue& arg = args[index];
    uint32_t kind = RValue_Kind(&arg);
    // Reals must exceed one half: 0.5 and -1 are false, 0.6 is true. Integers must be positive,
    // while a bool is true for any value but zero.
    if (kind == VALUE_REAL) return arg.val.real > 0.5;
    if (kind == VALUE_BOOL) return arg.val.real != 0.0;
    if (kind == VALUE_INT32) return arg.val.int32 > 0;
    if (kind == VALUE_INT64) return arg.val.int64 > 0;
    WrongKind("%s argument %d incorrect type (%d) expecting a Number (KXGB)", index, kind);
    return false;
}

// Numbers are narrowed to 32 bits before widening to the result; only a pointer argument uses the
// full width. Bools are refused, and -1 stands for failure but can also be a real value.
intptr_t KXGetPtrOrInt(const RValue* args, int32_t index) {
    const RValue& arg = args[index];
    uint32_t kind = RValue_Kind(&arg);
    if (kind == VALUE_REAL) return Crt_DoubleToInt32(arg.val.real);
    if (kind == VALUE_INT32) return arg.val.int32;
    if (kind == VALUE_INT64) return static_cast<int32_t>(arg.val.int64);
    if (kind == VALUE_PTR) return reinterpret_cast<intptr_t>(arg.val.pointer);
    WrongKind("%s argument %d incorrect type (%d) expecting a Number or Pointer", index, kind);
    return -1;
}

// Numbers are not accepted as addresses. Null is the error result, though a pointer argument may
// itself hold null.
void* KXGetPtr(const RValue* args, int32_t index) {
    const RValue& arg = args[index];
    if (RValue_Kind(&arg) == VALUE_PTR) return arg.val.pointer;
    KXError("%s argument %d incorrect type expecting a Pointer", CurrentBuiltin_Name(), index + 1);
    return nullptr;
}

const char* KXGetString(const RValue* args, int32_t index) {
    const RValue& arg = args[index];
    uint32_t kind = RValue_Kind(&arg);
    if (kind == VALUE_STRING) return RValue_GetCString(&arg);
    // An object gives null without an error, so callers must handle null even when nothing was
    // reported.
    if (kind == VALUE_OBJECT) return nullptr;
    WrongKind("%s argument %d incorrect type (%d) expecting a String (KXGS)", index, kind);
    return nullptr;
}

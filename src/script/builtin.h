// The one convention every built-in family follows: the routine signature, the result writers, the
// argument readers, the table of entries and its registration.
#pragma once
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/crt.h"
#include "script/argument_helpers.h"  // the readers behind Arg_*
#include "script/function_table.h"
#include "script/value.h"

class CInstance;

// The signature of every built-in routine (the table's BuiltinRoutine); not every routine reads every
// parameter.
#define CL_BUILTIN(name)                                                                                  \
    void name([[maybe_unused]] RValue& result, [[maybe_unused]] CInstance* self,                          \
              [[maybe_unused]] CInstance* other, [[maybe_unused]] int32_t argc, [[maybe_unused]] RValue* args)

// ---- result writers ----
// Each releases what the result held (a string or array reference, an owned pointer's object) before
// writing, so a routine may write its result more than once. Flags become 0 except where a copy
// brings its own (less the owned flag).

// Releases a string or array reference or an owned pointer's object; the other kinds hold nothing.
inline void Result_Release(RValue& result) {
    const uint32_t kind = RValue_Kind(&result);
    if (kind == VALUE_STRING || kind == VALUE_ARRAY || kind == VALUE_PTR) [[unlikely]] RValue_Free(&result);
}

inline void Result_Real(RValue& result, double value) {
    Result_Release(result);
    result.val.real = value;
    result.flags = 0;
    result.kind = VALUE_REAL;
}
inline void Result_Bool(RValue& result, bool value) {
    Result_Release(result);
    result.flags = 0;
    RValue_InitBool(&result, value);
}
inline void Result_Int32(RValue& result, int32_t value) {
    Result_Release(result);
    result.flags = 0;
    RValue_InitInt32(&result, value);
}
inline void Result_Int64(RValue& result, int64_t value) {
    Result_Release(result);
    result.flags = 0;
    RValue_InitInt64(&result, value);
}
inline void Result_Pointer(RValue& result, void* pointer) {
    Result_Release(result);
    result.flags = 0;
    RValue_InitPointer(&result, pointer);
}
inline void Result_Undefined(RValue& result) {
    Result_Release(result);
    RValue_SetUndefined(&result);
}
// A string holding a copy of text (a string without text for null).
inline void Result_String(RValue& result, const char* text) { RValue_SetString(&result, text); }
// A string holding a copy of a memory-manager text block, which is then freed.
void Result_OwnedText(RValue& result, char* text);
// A copy of value with its whole kind word (strings and arrays shared, the owned flag dropped: the
// result never owns another value's object); undefined for null.
void Result_Copy(RValue& result, const RValue* value);

// ---- argument readers ----
// Argument i, when the call gave it, converted as its reader says: a kind the reader does not take is a
// fatal runtime error naming the running built-in and the argument (1-based), and reads as the default;
// reals and bools that are NaN or infinite read as 0 where a number is wanted; strings and objects go
// through the object layer's number conversion. A missing number reads as 0 (false),
// a missing text as the empty text (Arg_String) or null (Arg_StringOrNull), a missing value as
// undefined. Arg_String is never null: a string without a record and an object read as "".
inline double Arg_Real(int32_t argc, const RValue* args, int32_t i) { return i < argc ? KXGetReal(args, i) : 0.0; }
inline float Arg_Float(int32_t argc, const RValue* args, int32_t i) { return i < argc ? KXGetFloat(args, i) : 0.0f; }
inline int32_t Arg_Int32(int32_t argc, const RValue* args, int32_t i) {
    if (i < argc && RValue_Kind(&args[i]) == VALUE_REAL) [[likely]]  // (a real, the common case, read here)
        return Crt_DoubleToInt32(std::isfinite(args[i].val.real) ? args[i].val.real : 0.0);
    return i < argc ? KXGetInt32(args, i) : 0;
}
inline int64_t Arg_Int64(int32_t argc, const RValue* args, int32_t i) { return i < argc ? KXGetInt64(args, i) : 0; }
inline uint32_t Arg_Uint32(int32_t argc, const RValue* args, int32_t i) { return i < argc ? KXGetUint32(args, i) : 0u; }
inline bool Arg_Bool(int32_t argc, const RValue* args, int32_t i) { return i < argc && KXGetBool(args, i); }
// A number, or a pointer's full value; a missing argument reads as 0.
inline intptr_t Arg_PtrOrInt(int32_t argc, const RValue* args, int32_t i) { return i < argc ? KXGetPtrOrInt(args, i) : 0; }
// A pointer argument; a missing argument reads as null.
inline void* Arg_Ptr(int32_t argc, const RValue* args, int32_t i) { return i < argc ? KXGetPtr(args, i) : nullptr; }
inline const char* Arg_StringOrNull(int32_t argc, const RValue* args, int32_t i) {
    return i < argc ? KXGetString(args, i) : nullptr;
}
inline const char* Arg_String(int32_t argc, const RValue* args, int32_t i) {
    const char* text = Arg_StringOrNull(argc, args, i);
    return text ? text : "";
}
// Argument i as a number without conversion: reals and bools by value, integers converted; other kinds
// (and a missing argument) read as 0 rather than reinterpreting their payload.
double Arg_Number(int32_t argc, const RValue* args, int32_t i);
// Arg_Number in single precision; values beyond its range become infinities rather than an undefined
// conversion.
float Arg_NumberFloat(int32_t argc, const RValue* args, int32_t i);
// The undefined value a missing argument reads as; set undefined again on every call.
RValue* Arg_Missing();
// The argument value itself, or an undefined value that the routine may read (not keep) for a missing one.
// A routine may write through an argument it was given (the caller still releases it).
inline RValue* Arg_Value(int32_t argc, RValue* args, int32_t i) { return i < argc ? &args[i] : Arg_Missing(); }
inline const RValue* Arg_Value(int32_t argc, const RValue* args, int32_t i) {
    return i < argc ? &args[i] : Arg_Missing();
}

// ---- tables ----

// One row of a family's table; the family registers its rows in order, and a built-in's index is its
// position in the whole table, so rows never move.
struct BuiltinEntry {
    const char* name;
    BuiltinRoutine routine;
    int32_t argCount;  // -1: any number
    uint8_t flags;     // stored with the entry, read by nothing
    BuiltinInPlace inPlace = nullptr;  // the common case carried out where the arguments lie (function_table.h)
};

// The families of built-ins in the order they register. A built-in's index is its position in the whole
// table, which compiled code and the debugger see, so the order of the families and of the rows within a
// family is fixed whichever module a row lives in.
enum class BuiltinFamily : uint8_t {
    kGame,
    kMath,
    kGraphic,
    kAction,
    kFile,
    kResource,
    kInteraction,
    kD3D,
    kParticle,
    kMisc,
    kDataStructures,
    kSound,
    kPhysics,
    kGamepad,
    kBuffers,
    kNetworking,
    kShaders,
    kSteam,
    kPushNotifications,
    kServices,
    kPlatformStubs,
    kLayers,
    kCount,
};

// A run of consecutive rows of one family that one module registers: `position` is the index of its first
// row within the family, so runs of several modules interleave into the family's fixed order.
struct BuiltinRun {
    BuiltinFamily family;
    uint16_t position;
    const BuiltinEntry* rows;
    size_t count;
    // Null: always registered. Otherwise the run is registered only when this answers true at the load
    // (the external-call rows follow the game's header).
    bool (*enabled)() = nullptr;
    // Null: nothing. Otherwise run just before the rows register (not at a load that keeps the table): puts
    // back the state the rows' routines start from (open file slots, the pads, the dialog caption).
    void (*prepare)() = nullptr;
};
constexpr BuiltinRun Builtin_Run(BuiltinFamily family, uint16_t position, std::span<const BuiltinEntry> rows,
                                 bool (*enabled)() = nullptr, void (*prepare)() = nullptr) {
    return BuiltinRun{family, position, rows.data(), rows.size(), enabled, prepare};
}

// Registers the runs of every module, sorted once by family and position, logging each family's label on
// one line and "Fini" after them. A table that already holds the rows for the same set of enabled runs (a
// later load in the same process, with no shut-down between) keeps them instead of listing every row
// twice; for another set the table is made again.
void Builtin_RegisterRuns(const BuiltinRun* const* runs, size_t count);

// Adds the entries through Code_Function_Add, in order.
void Builtin_Register(const BuiltinEntry* table, size_t count);
inline void Builtin_Register(std::span<const BuiltinEntry> rows) { Builtin_Register(rows.data(), rows.size()); }

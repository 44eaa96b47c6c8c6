// Type tests, and the array built-ins through which a script writes into an array it was passed.
#include <cstring>

#include "platform/crt.h"
#include "script/array.h"
#include "script/builtins_internal.h"
#include "script/vm.h"

// ---- type tests ----

static void KindTest(RValue& result, int32_t argc, RValue* args, uint32_t kind) {
    Result_Real(result, RValue_Kind(Arg_Value(argc, args, 0)) == kind ? 1.0 : 0.0);
}

CL_BUILTIN(F_IsReal) { KindTest(result, argc, args, VALUE_REAL); }
CL_BUILTIN(F_IsString) { KindTest(result, argc, args, VALUE_STRING); }
CL_BUILTIN(F_IsArray) { KindTest(result, argc, args, VALUE_ARRAY); }
CL_BUILTIN(F_IsPtr) { KindTest(result, argc, args, VALUE_PTR); }
CL_BUILTIN(F_IsVec3) { KindTest(result, argc, args, VALUE_VEC3); }
CL_BUILTIN(F_IsUndefined) { KindTest(result, argc, args, VALUE_UNDEFINED); }
CL_BUILTIN(F_IsInt32) { KindTest(result, argc, args, VALUE_INT32); }
CL_BUILTIN(F_IsVec4) { KindTest(result, argc, args, VALUE_VEC4); }
CL_BUILTIN(F_IsMatrix) { KindTest(result, argc, args, VALUE_MATRIX); }
CL_BUILTIN(F_IsInt64) { KindTest(result, argc, args, VALUE_INT64); }
CL_BUILTIN(F_IsBool) { KindTest(result, argc, args, VALUE_BOOL); }

// ---- arrays ----

namespace {

// The array record of the first argument, or null when it is not an array holding one.
RValueArray* ArrayOf(int32_t argc, RValue* args) {
    if (argc < 1 || RValue_Kind(Arg_Value(argc, args, 0)) != VALUE_ARRAY) return nullptr;
    return Arg_Value(argc, args, 0)->val.array;
}

// Indexes are packed as the interpreter packs them. One that comes to ARRAY_NO_INDEX (a number outside int32
// converts to it) names the whole value: a read gives the array itself, and a write, which only ever writes an
// element, writes nothing (its row is negative).
int32_t PackedIndex(int32_t argc, RValue* args, int32_t rowArg) {
    return Array_PackIndex(Arg_Int32(argc, args, rowArg), Arg_Int32(argc, args, rowArg + 1));
}

void ReadElement(RValue& result, RValue* arrayValue, int32_t index) { Array_GetElement(&result, arrayValue, index); }

// Writes in place into the shared record: no copy-on-write, so every holder of the array sees it.
void WriteElement(RValue* arrayValue, const RValue* value, int32_t index) { Array_WriteElement(arrayValue, value, index); }

}  // namespace

CL_BUILTIN(F_ArrayLength1D) {
    RValueArray* record = ArrayOf(argc, args);
    if (record && record->rowCount > 0) Result_Real(result, record->rows[0].length);
}

CL_BUILTIN(F_ArrayLength2D) {
    int32_t row = Arg_Int32(argc, args, 1);
    RValueArray* record = ArrayOf(argc, args);
    if (record && row >= 0 && row < record->rowCount) Result_Real(result, record->rows[row].length);
}

CL_BUILTIN(F_ArrayHeight2D) {
    RValueArray* record = ArrayOf(argc, args);
    if (argc == 1 && record) Result_Real(result, record->rowCount);
}

CL_BUILTIN(F_ArrayGet) {
    if (!ArrayOf(argc, args)) return;
    ReadElement(result, Arg_Value(argc, args, 0), Arg_Int32(argc, args, 1));
}

// array_get(a, i) where the arguments lie (function_table.h): where the element holds a number or a text and the
// entry's reference to the array is not its last, the element in place of the arguments, the reference let go as
// the call lets it go; else null, for the routine.
uint8_t* F_ArrayGetInPlace(uint8_t* sp, int32_t n) {
    if (n != 2) return nullptr;
    RValue array;
    memcpy(static_cast<void*>(&array), sp, sizeof array);
    RValueArray* const record = RValue_Kind(&array) == VALUE_ARRAY ? array.val.array : nullptr;
    if (!record || record->refCount < 2) return nullptr;
    int32_t index;
    switch (VM_EntryKind(sp + 16)) {
    case VALUE_REAL:
    case VALUE_BOOL: index = Crt_DoubleToInt32(VM_Load<double>(sp + 16)); break;
    case VALUE_INT32: index = VM_Load<int32_t>(sp + 16); break;
    default: return nullptr;
    }
    const RValue* at = index >= 0 ? Array_GetElementPointer(&array, index) : nullptr;
    if (!at) return nullptr;
    RValue element = *at;
    const uint32_t kind = RValue_Kind(&element);
    if (kind == VALUE_INT32) element.val.int64 = static_cast<uint32_t>(element.val.int32);
    else if (kind == VALUE_STRING && element.val.string) element.val.string->refCount++;
    else if (kind != VALUE_REAL && kind != VALUE_BOOL && kind != VALUE_INT64 && kind != VALUE_STRING) return nullptr;
    record->refCount--;
    // (where the call would have moved the arguments to)
    if (record->owner == reinterpret_cast<RValue*>(sp - (reinterpret_cast<uintptr_t>(sp) & 4))) record->owner = nullptr;
    VM_StoreValue(sp + 16, element);
    return sp + 16;
}

CL_BUILTIN(F_ArrayGet2D) {
    if (argc != 3 || !ArrayOf(argc, args)) return;
    ReadElement(result, Arg_Value(argc, args, 0), PackedIndex(argc, args, 1));
}

CL_BUILTIN(F_ArraySet) {
    if (argc != 3 || !ArrayOf(argc, args)) return;
    WriteElement(Arg_Value(argc, args, 0), Arg_Value(argc, args, 2), Arg_Int32(argc, args, 1));
}

CL_BUILTIN(F_ArraySet2D) {
    if (argc != 4 || !ArrayOf(argc, args)) return;
    WriteElement(Arg_Value(argc, args, 0), Arg_Value(argc, args, 3), PackedIndex(argc, args, 1));
}

CL_BUILTIN(F_ArraySetPre) {
    if (argc != 3 || !ArrayOf(argc, args)) return;
    WriteElement(Arg_Value(argc, args, 0), Arg_Value(argc, args, 2), Arg_Int32(argc, args, 1));
    Result_Copy(result, Arg_Value(argc, args, 2));
}

CL_BUILTIN(F_ArraySet2DPre) {
    if (argc != 4 || !ArrayOf(argc, args)) return;
    WriteElement(Arg_Value(argc, args, 0), Arg_Value(argc, args, 3), PackedIndex(argc, args, 1));
    Result_Copy(result, Arg_Value(argc, args, 3));
}

// No count or kind test before the read: a value that is not an array is the read's fatal error.
CL_BUILTIN(F_ArraySetPost) {
    int32_t index = Arg_Int32(argc, args, 1);
    ReadElement(result, Arg_Value(argc, args, 0), index);
    if (argc < 1 || RValue_Kind(Arg_Value(argc, args, 0)) != VALUE_ARRAY) return;
    WriteElement(Arg_Value(argc, args, 0), Arg_Value(argc, args, 2), index);
}

CL_BUILTIN(F_ArraySet2DPost) {
    if (argc != 4 || !ArrayOf(argc, args)) return;
    int32_t index = PackedIndex(argc, args, 1);
    ReadElement(result, Arg_Value(argc, args, 0), index);
    WriteElement(Arg_Value(argc, args, 0), Arg_Value(argc, args, 3), index);
}

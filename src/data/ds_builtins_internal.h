// What the ds built-in files share: the data-layer result writer and argument readings, and the routines.
#pragma once
#include <cstdint>

#include "data/ds_value.h"
#include "platform/crt.h"
#include "platform/memory.h"
#include "script/builtin.h"
#include "script/function_table.h"
#include "script/value.h"

// The same with the entry marks cleared (list and map lookups). A stored value of a plain kind over a
// result that holds nothing to release is copied here as DsValue_CopyUnmarked would.
inline void DsResult_CopyUnmarked(RValue& result, const RValue* stored) {
    if (stored) {
        const uint32_t kind = stored->kind, held = RValue_Kind(&result);
        if (DsKind_In(kind & RVALUE_KIND_MASK, kDsPlainKinds) && held != VALUE_STRING && held != VALUE_ARRAY &&
            held != VALUE_PTR) [[likely]] {
            result.val.int64 = stored->val.int64;
            result.flags = stored->flags & ~RVALUE_FLAG_OWNED;
            result.kind = kind & ~kDsMarkBits;
            return;
        }
        DsValue_CopyUnmarked(&result, stored);
    } else {
        Result_Undefined(result);
    }
}

// An id taken from the argument's payload as a real rounded to the nearest integer, without a kind check.
// A whole number in range, the usual id, needs no rounding.
inline int32_t DsId_Rounded(double real) {
    // (out of range or NaN, the truncation gives INT32_MIN, which equals only -2^31 itself)
    const int32_t whole = Crt_DoubleToInt32(real);
    return static_cast<double>(whole) == real ? whole : Crt_RoundToInt32(real);
}
inline int32_t DsArg_RoundedId(int32_t argc, const RValue* args, int32_t index) {
    return DsId_Rounded(Arg_Value(argc, args, index)->val.real);
}
// The legacy flag of the read built-ins: exactly three arguments and the third above 0 as an int32.
inline bool DsArg_Legacy(int32_t argc, const RValue* args) { return argc == 3 && Arg_Int32(argc, args, 2) > 0; }

// The in-place forms of the list and map built-ins a loop calls most (script/function_table.h).
uint8_t* DsList_FindValueInPlace(uint8_t* sp, int32_t n);
uint8_t* DsList_SetInPlace(uint8_t* sp, int32_t n);
uint8_t* DsList_SizeInPlace(uint8_t* sp, int32_t n);
uint8_t* DsMap_FindValueInPlace(uint8_t* sp, int32_t n);
uint8_t* DsMap_ReplaceInPlace(uint8_t* sp, int32_t n);
uint8_t* DsMap_SetInPlace(uint8_t* sp, int32_t n);

// The routines, in the order of the family's table.
CL_BUILTIN(F_DsSetPrecision);
CL_BUILTIN(F_DsExists);
CL_BUILTIN(F_DsStackCreate);
CL_BUILTIN(F_DsStackDestroy);
CL_BUILTIN(F_DsStackClear);
CL_BUILTIN(F_DsStackCopy);
CL_BUILTIN(F_DsStackSize);
CL_BUILTIN(F_DsStackEmpty);
CL_BUILTIN(F_DsStackPush);
CL_BUILTIN(F_DsStackPop);
CL_BUILTIN(F_DsStackTop);
CL_BUILTIN(F_DsStackWrite);
CL_BUILTIN(F_DsStackRead);
CL_BUILTIN(F_DsQueueCreate);
CL_BUILTIN(F_DsQueueDestroy);
CL_BUILTIN(F_DsQueueClear);
CL_BUILTIN(F_DsQueueCopy);
CL_BUILTIN(F_DsQueueSize);
CL_BUILTIN(F_DsQueueEmpty);
CL_BUILTIN(F_DsQueueEnqueue);
CL_BUILTIN(F_DsQueueDequeue);
CL_BUILTIN(F_DsQueueHead);
CL_BUILTIN(F_DsQueueTail);
CL_BUILTIN(F_DsQueueWrite);
CL_BUILTIN(F_DsQueueRead);
CL_BUILTIN(F_DsListCreate);
CL_BUILTIN(F_DsListDestroy);
CL_BUILTIN(F_DsListClear);
CL_BUILTIN(F_DsListCopy);
CL_BUILTIN(F_DsListSize);
CL_BUILTIN(F_DsListEmpty);
CL_BUILTIN(F_DsListAdd);
CL_BUILTIN(F_DsListInsert);
CL_BUILTIN(F_DsListReplace);
CL_BUILTIN(F_DsListDelete);
CL_BUILTIN(F_DsListFindIndex);
CL_BUILTIN(F_DsListFindValue);
CL_BUILTIN(F_DsListMarkAsList);
CL_BUILTIN(F_DsListMarkAsMap);
CL_BUILTIN(F_DsListSort);
CL_BUILTIN(F_DsListShuffle);
CL_BUILTIN(F_DsListWrite);
CL_BUILTIN(F_DsListRead);
CL_BUILTIN(F_DsListSet);
CL_BUILTIN(F_DsListSetPost);
CL_BUILTIN(F_DsListSetPre);
CL_BUILTIN(F_DsMapCreate);
CL_BUILTIN(F_DsMapDestroy);
CL_BUILTIN(F_DsMapClear);
CL_BUILTIN(F_DsMapCopy);
CL_BUILTIN(F_DsMapSize);
CL_BUILTIN(F_DsMapEmpty);
CL_BUILTIN(F_DsMapAdd);
CL_BUILTIN(F_DsMapSet);
CL_BUILTIN(F_DsMapSetPre);
CL_BUILTIN(F_DsMapSetPost);
CL_BUILTIN(F_DsMapAddList);
CL_BUILTIN(F_DsMapAddMap);
CL_BUILTIN(F_DsMapReplace);
CL_BUILTIN(F_DsMapReplaceList);
CL_BUILTIN(F_DsMapReplaceMap);
CL_BUILTIN(F_DsMapDelete);
CL_BUILTIN(F_DsMapExists);
CL_BUILTIN(F_DsMapFindValue);
CL_BUILTIN(F_DsMapFindPrevious);
CL_BUILTIN(F_DsMapFindNext);
CL_BUILTIN(F_DsMapFindFirst);
CL_BUILTIN(F_DsMapFindLast);
CL_BUILTIN(F_DsMapWrite);
CL_BUILTIN(F_DsMapRead);
CL_BUILTIN(F_DsMapSecureSave);
CL_BUILTIN(F_DsMapSecureLoad);
CL_BUILTIN(F_DsPriorityCreate);
CL_BUILTIN(F_DsPriorityDestroy);
CL_BUILTIN(F_DsPriorityClear);
CL_BUILTIN(F_DsPriorityCopy);
CL_BUILTIN(F_DsPrioritySize);
CL_BUILTIN(F_DsPriorityEmpty);
CL_BUILTIN(F_DsPriorityAdd);
CL_BUILTIN(F_DsPriorityChangePriority);
CL_BUILTIN(F_DsPriorityFindPriority);
CL_BUILTIN(F_DsPriorityDeleteValue);
CL_BUILTIN(F_DsPriorityDeleteMin);
CL_BUILTIN(F_DsPriorityFindMin);
CL_BUILTIN(F_DsPriorityDeleteMax);
CL_BUILTIN(F_DsPriorityFindMax);
CL_BUILTIN(F_DsPriorityWrite);
CL_BUILTIN(F_DsPriorityRead);
CL_BUILTIN(F_DsGridCreate);
CL_BUILTIN(F_DsGridDestroy);
CL_BUILTIN(F_DsGridCopy);
CL_BUILTIN(F_DsGridResize);
CL_BUILTIN(F_DsGridWidth);
CL_BUILTIN(F_DsGridHeight);
CL_BUILTIN(F_DsGridClear);
CL_BUILTIN(F_DsGridSet);
CL_BUILTIN(F_DsGridSetPre);
CL_BUILTIN(F_DsGridSetPost);
CL_BUILTIN(F_DsGridAdd);
CL_BUILTIN(F_DsGridMultiply);
CL_BUILTIN(F_DsGridSetRegion);
CL_BUILTIN(F_DsGridAddRegion);
CL_BUILTIN(F_DsGridMultiplyRegion);
CL_BUILTIN(F_DsGridSetDisk);
CL_BUILTIN(F_DsGridAddDisk);
CL_BUILTIN(F_DsGridMultiplyDisk);
CL_BUILTIN(F_DsGridSetGridRegion);
CL_BUILTIN(F_DsGridAddGridRegion);
CL_BUILTIN(F_DsGridMultiplyGridRegion);
CL_BUILTIN(F_DsGridGet);
CL_BUILTIN(F_DsGridGetSum);
CL_BUILTIN(F_DsGridGetMax);
CL_BUILTIN(F_DsGridGetMin);
CL_BUILTIN(F_DsGridGetMean);
CL_BUILTIN(F_DsGridGetDiskSum);
CL_BUILTIN(F_DsGridGetDiskMax);
CL_BUILTIN(F_DsGridGetDiskMin);
CL_BUILTIN(F_DsGridGetDiskMean);
CL_BUILTIN(F_DsGridValueExists);
CL_BUILTIN(F_DsGridValueX);
CL_BUILTIN(F_DsGridValueY);
CL_BUILTIN(F_DsGridValueDiskExists);
CL_BUILTIN(F_DsGridValueDiskX);
CL_BUILTIN(F_DsGridValueDiskY);
CL_BUILTIN(F_DsGridShuffle);
CL_BUILTIN(F_DsGridWrite);
CL_BUILTIN(F_DsGridRead);
CL_BUILTIN(F_DsGridSort);

// The Array constructor, Array.isArray and the methods of Array.prototype.
#pragma once
#include "script/builtin.h"
#include "script/js_object_builtins.h"

class KXObjectBase;

// A new array of n holes written into result as an object value; its element storage, or null after a
// RangeError when n is more than a script may ask for.
KXObjectBase* JS_CreateArray(RValue& result, int64_t n);

CL_BUILTIN(JS_Array_Construct);
CL_BUILTIN(JS_Array_IsArray);
CL_BUILTIN(JS_Array_ToString);
CL_BUILTIN(JS_Array_Join);
CL_BUILTIN(JS_Array_Pop);
CL_BUILTIN(JS_Array_Push);
CL_BUILTIN(JS_Array_IndexOf);
CL_BUILTIN(JS_Array_LastIndexOf);
CL_BUILTIN(JS_Array_Every);
CL_BUILTIN(JS_Array_Some);
CL_BUILTIN(JS_Array_ForEach);
CL_BUILTIN(JS_Array_Map);
CL_BUILTIN(JS_Array_Filter);
CL_BUILTIN(JS_Array_Reduce);
CL_BUILTIN(JS_Array_ReduceRight);
CL_BUILTIN(JS_Array_Sort);
CL_BUILTIN(JS_Array_ToLocaleString);
CL_BUILTIN(JS_Array_Reverse);
CL_BUILTIN(JS_Array_Shift);
CL_BUILTIN(JS_Array_Slice);
CL_BUILTIN(JS_Array_Splice);
CL_BUILTIN(JS_Array_Concat);
CL_BUILTIN(JS_Array_Unshift);
// The "@@NewArray@@" hook: an array literal's elements, enumerable.
CL_BUILTIN(JS_NewArrayLiteral);

// Array.prototype's members in set-up order.
extern const JsStaticEntry kJsArrayPrototypeMembers[21];

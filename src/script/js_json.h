// The JSON object, parseInt and parseFloat, Date.prototype.toISOString, and accessor pairs made from two
// native routines.
#pragma once
#include <cstdint>

#include "script/builtin.h"

class KXObjectBase;
struct json_object;

void JS_InitJSON(KXObjectBase* global);

CL_BUILTIN(JS_JSON_Parse);
// JSON.stringify: the own enumerable properties of the object argument, as one JSON object text.
CL_BUILTIN(JS_ObjectToJsonText);
CL_BUILTIN(JS_ParseInt);
CL_BUILTIN(JS_ParseFloat);
CL_BUILTIN(JS_Date_ToISOString);

// An accessor pair whose getter and setter are function objects of the two routines.
KXObjectBase* JS_CreateNativeAccessor(BuiltinRoutine getter, BuiltinRoutine setter);

// A plain object holding the members of a parsed JSON object in their stored order, each with attributes 7:
// booleans as reals 1 and 0, numbers as reals, strings as texts, nested objects as nested plain objects, and
// null and arrays as the real 0. A tree that is null or no object gives a plain object without members.
void JS_CreateObjectFromJson(json_object* json, RValue* result);

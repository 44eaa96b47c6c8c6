// The JSON object, parseInt and parseFloat, Date.prototype.toISOString, and accessor pairs made from two
// native routines.
#pragma once
#include <cstdint>

#include "script/builtin.h"

class KXObjectBase;

void JS_InitJSON(KXObjectBase* global);

CL_BUILTIN(JS_JSON_Parse);
// JSON.stringify: the own enumerable properties of the object argument, as one JSON object text.
CL_BUILTIN(JS_ObjectToJsonText);
CL_BUILTIN(JS_ParseInt);
CL_BUILTIN(JS_ParseFloat);
CL_BUILTIN(JS_Date_ToISOString);

// An accessor pair whose getter and setter are function objects of the two routines.
KXObjectBase* JS_CreateNativeAccessor(BuiltinRoutine getter, BuiltinRoutine setter);

// Parses a JSON text into out: objects become plain objects whose members are stored in text order with
// attributes 7; numbers, strings and booleans (as reals 1 and 0) become values; arrays and null become the
// real 0. Nesting deeper than 32 levels is refused. Returns -1 on success, else the byte offset where
// reading stopped (the text's length when it ended too early).
int64_t JS_JsonParseText(const char* text, RValue* out);

// A plain object from a JSON text: its members as JS_JsonParseText stores them; a text whose value is no
// object gives an empty plain object. False (result undefined) when the text is not JSON.
bool JS_CreateObjectFromJson(const char* text, RValue* result);

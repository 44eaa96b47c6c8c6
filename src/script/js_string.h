// String objects: the String constructor, String.fromCharCode and String.prototype's methods.
#pragma once
#include "script/builtin.h"
#include "script/js_object_builtins.h"

CL_BUILTIN(JS_String_Call);
CL_BUILTIN(JS_String_Construct);
CL_BUILTIN(JS_String_FromCharCode);
CL_BUILTIN(JS_String_ValueOf);

// The number of UTF-16 code units of a UTF-8 text.
int32_t JS_String_Utf16Length(const char* text);

// String.prototype's members in set-up order.
extern const JsStaticEntry kJsStringPrototypeMembers[19];

// String objects: the String constructor, String.fromCharCode and String.prototype's methods.
#pragma once
#include "script/builtin.h"
#include "script/js_object_builtins.h"

CL_BUILTIN(JS_String_Call);
CL_BUILTIN(JS_String_Construct);
CL_BUILTIN(JS_String_FromCharCode);
CL_BUILTIN(JS_String_ValueOf);
CL_BUILTIN(JS_String_CharAt);
CL_BUILTIN(JS_String_CharCodeAt);
CL_BUILTIN(JS_String_Concat);
CL_BUILTIN(JS_String_IndexOf);
CL_BUILTIN(JS_String_LastIndexOf);
CL_BUILTIN(JS_String_LocaleCompare);
CL_BUILTIN(JS_String_Replace);
CL_BUILTIN(JS_String_Slice);
CL_BUILTIN(JS_String_Split);
CL_BUILTIN(JS_String_Substring);
CL_BUILTIN(JS_String_ToLowerCase);
CL_BUILTIN(JS_String_ToUpperCase);
CL_BUILTIN(JS_String_Trim);
// [[GetOwnProperty]] of String objects: the index properties read as one-character strings.
void JS_String_GetOwnProperty(KXObjectBase* object, RValue* out, const char* name);

// The number of UTF-16 code units of a UTF-8 text.
int32_t JS_String_Utf16Length(const char* text);

// String.prototype's members in set-up order.
extern const JsStaticEntry kJsStringPrototypeMembers[19];

// The Object constructor with its statics, and the methods of Object.prototype and Function.prototype.
#pragma once
#include "script/builtin.h"

CL_BUILTIN(JS_Object_Call);
CL_BUILTIN(JS_Object_Construct);
CL_BUILTIN(JS_Object_GetPrototypeOf);
CL_BUILTIN(JS_Object_GetOwnPropertyDescriptor);
CL_BUILTIN(JS_Object_GetOwnPropertyNames);
CL_BUILTIN(JS_Object_Create);
CL_BUILTIN(JS_Object_DefineProperty);
CL_BUILTIN(JS_Object_DefineProperties);
CL_BUILTIN(JS_Object_Seal);
CL_BUILTIN(JS_Object_Freeze);
CL_BUILTIN(JS_Object_PreventExtensions);
CL_BUILTIN(JS_Object_IsSealed);
CL_BUILTIN(JS_Object_IsFrozen);
CL_BUILTIN(JS_Object_IsExtensible);
CL_BUILTIN(JS_Object_Keys);

CL_BUILTIN(JS_ObjectProto_ToString);
CL_BUILTIN(JS_ObjectProto_ToLocaleString);
CL_BUILTIN(JS_ObjectProto_ValueOf);
CL_BUILTIN(JS_ObjectProto_HasOwnProperty);
CL_BUILTIN(JS_ObjectProto_IsPrototypeOf);
CL_BUILTIN(JS_ObjectProto_PropertyIsEnumerable);

CL_BUILTIN(JS_Function_ToString);
CL_BUILTIN(JS_Function_Apply);
CL_BUILTIN(JS_Function_Call);

// The thirteen statics in the order the set-up adds them.
struct JsStaticEntry {
    const char* name;
    BuiltinRoutine routine;
    int32_t length;
};
extern const JsStaticEntry kJsObjectStatics[13];

// The standard objects of the object layer and the global object, built once when a game switches the
// layer on; and the routines every stub and empty constructor share.
#pragma once
#include "script/builtin.h"

// Builds Function, the global object (with the `cl` object of every built-in function, constant and the
// exposed built-in variables), Object, Array, String, Math, Boolean, the errors, Number, Date, RegExp and
// JSON, in that order. Needs the global object.
void JS_Init();

// Gives an instance an enumerable accessor property for each built-in variable that is not a global one
// (x, y, sprite_index, ...); all instances share one accessor pair per variable.
void JS_AddInstanceAccessors(CInstance* instance);

// Stores on the global object "resource": every existing resource's name mapped to its index (objects,
// sprites, sounds, audio assets, backgrounds, paths, fonts, time lines, scripts, rooms and shaders, a
// later family's index winning a shared name). Run once the game file has been read.
void JS_CreateResourceObject();

void JS_InitFunction(KXObjectBase* global);
void JS_InitGlobalObject(KXObjectBase* global);
void JS_InitObject(KXObjectBase* global);
void JS_InitArray(KXObjectBase* global);
void JS_InitString(KXObjectBase* global);
void JS_InitDate(KXObjectBase* global);
void JS_InitRegExp(KXObjectBase* global);

// Throws the ReferenceError "unimplemented function".
CL_BUILTIN(JS_Unimplemented);
// Leaves the result as the caller prepared it.
CL_BUILTIN(JS_EmptyRoutine);
CL_BUILTIN(JS_ReturnUndefined);

// Date called (its text) and constructed.
CL_BUILTIN(JS_Date_Call);
CL_BUILTIN(JS_Date_Construct);

// Calls a native function object's routine. The runtime's built-ins on `cl` read as many arguments as
// their table entry names: a call with fewer gets the missing ones as undefined.
void JS_CallNative(BuiltinRoutine routine, KXObjectBase* function, RValue& result, CInstance* self, CInstance* other,
                   int32_t argc, RValue* args);

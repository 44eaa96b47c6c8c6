// The object layer's core: properties with attributes and a prototype chain, the factories of plain
// objects, arrays and function objects, calling, conversions, exceptions and equality. Objects are
// script objects (KXObjectBase) whose named-property list holds their properties; the internal ones
// have names that begin with "[[". Active only while g_Script.objects.objectLayerOn is set.
//
// Lookups give values holding their own reference (released with JS_Release). A throw finds the nearest try
// record along the frames of the innermost run outward; the run holding it cuts its stack back and resumes at
// the handler, runs in between unwind and end, and try records are freed when their frame pops or the run ends.
// The collector runs at the start of each step and at game end, never while code runs; it marks from the global
// object, the standard prototypes, every instance in the id map, constants, the thrown value and every ds
// container's values. Array lengths, apply lengths and text buffers are bounded (RangeError beyond 2^26); sort
// works on a snapshot with an explicit stack; JSON.parse is a strict reader nested at most 32 deep; built-ins
// reached through cl get undefined for arguments a call leaves out. Instances carry an enumerable accessor
// property for every per-instance built-in variable; all instances share one accessor pair per variable
// (g_Script.js.instanceAccessors, a collector root), and a built-in variable's accessor runs its own routine
// before any inherited one. Once the game file is read, the global resource object maps every resource name to
// its index, family by family (a later family wins a shared name).
#pragma once
#include <cstdint>
#include <span>

#include "script/builtin.h"
#include "script/function_table.h"
#include "script/object.h"
#include "script/script_state.h"
#include "script/value.h"

class CInstance;

// Attribute sets of a property's flag word.
constexpr uint32_t kJsAttrAll = RVALUE_FLAG_ENUMERABLE | RVALUE_FLAG_CONFIGURABLE | RVALUE_FLAG_WRITABLE;
constexpr uint32_t kJsAttrHidden = RVALUE_FLAG_CONFIGURABLE | RVALUE_FLAG_WRITABLE;

// Result codes of the routines that may run script code.
enum JsResult : int32_t {
    JS_DONE = 0,
    JS_NO_PRIMITIVE = 1,  // for definitions: refused
    JS_PENDING = 2,       // an exception is pending; for definitions: refused, the caller throws
};

// Routines stored in internal properties (as pointer values).
using JsGetOwnPropertyRoutine = void (*)(KXObjectBase* object, RValue* out, const char* name);
using JsDefineOwnPropertyRoutine = int32_t (*)(KXObjectBase* object, const char* name, RValue* descriptor,
                                               bool throwFlag);
using JsDeleteRoutine = void (*)(KXObjectBase* object, bool* out, const char* name, bool strict);
using JsHasInstanceRoutine = int32_t (*)(KXObjectBase* function, const RValue* value);
using JsConstructRoutine = void (*)(RValue& result, KXObjectBase* function, CInstance* ignored, int32_t argc,
                                    RValue* args);

// The error constructors' order in g_Script.js.errorPrototypes.
enum JsErrorKind : int32_t {
    JS_ERROR = 0,
    JS_EVAL_ERROR,
    JS_RANGE_ERROR,
    JS_REFERENCE_ERROR,
    JS_SYNTAX_ERROR,
    JS_TYPE_ERROR,
    JS_URI_ERROR,
};
extern const char* const kJsErrorNames[7];

// The this object of a built-in called as a method (self is then an object, not always an instance).
inline KXObjectBase* JS_SelfObject(CInstance* self) { return reinterpret_cast<KXObjectBase*>(self); }
inline CInstance* JS_AsSelf(KXObjectBase* object) { return reinterpret_cast<CInstance*>(object); }

// ---- values ----
inline void JS_SetUnset(RValue* v) {
    v->val.int64 = 0;
    v->flags = 0;
    v->kind = VALUE_UNSET;
}
inline bool JS_IsUnset(const RValue* v) { return RValue_Kind(v) == VALUE_UNSET; }
inline bool JS_IsObjectValue(const RValue* v) { return RValue_Kind(v) == VALUE_OBJECT && v->val.object; }
// Releases what a value holds (strings, arrays) and leaves it undefined.
void JS_Release(RValue* v);
// An object value of that object (null for none), flags 0.
void JS_MakeObjectValue(RValue* v, KXObjectBase* object);
// Is the value an accessor property (an object value of an accessor pair)?
bool JS_IsAccessor(const RValue* value);
// True for the primitive kinds: real, string, undefined, int32, int64, null, bool.
bool JS_IsPrimitive(const RValue* value);

// ---- property model ----
void JS_GetOwnProperty(KXObjectBase* object, RValue* out, const char* name);
void JS_GetProperty(KXObjectBase* object, RValue* out, const char* name);
bool JS_HasProperty(KXObjectBase* object, const char* name);
// [[Get]]: accessors resolved; unset when not found. out takes a reference of its own (release it).
void JS_Get(KXObjectBase* object, RValue* out, const char* name);
bool JS_CanPut(KXObjectBase* object, const char* name);
// [[Put]]: false when refused (with throwFlag the TypeError is thrown).
bool JS_Put(KXObjectBase* object, const RValue* value, const char* name, bool throwFlag);
// 1 done, 0 refused, 2 refused with throwFlag set (the caller raises the TypeError).
int32_t JS_DefineOwnProperty(KXObjectBase* object, const char* name, RValue* descriptor, bool throwFlag);
int32_t JS_DefineOwnProperty(KXObjectBase* object, const RValue* name, RValue* descriptor, bool throwFlag);
// [[Delete]] through the object's routine; out false when the property stays.
bool JS_Delete(KXObjectBase* object, const char* name, bool strict);
void JS_Object_GetOwnProperty(KXObjectBase* object, RValue* out, const char* name);
int32_t JS_Object_DefineOwnProperty(KXObjectBase* object, const char* name, RValue* descriptor, bool throwFlag);
void JS_Object_Delete(KXObjectBase* object, bool* out, const char* name, bool strict);
// 0 done, 1 not a valid descriptor.
int32_t JS_ToPropertyDescriptor(RValue* out, const RValue* descriptorObject);
void JS_FromPropertyDescriptor(RValue* out, const RValue* descriptor);
bool JS_SameValue(const RValue* a, const RValue* b);
bool JS_GetByValue(const RValue* object, const RValue* key, RValue* out);
void JS_PutByValue(const RValue* object, const RValue* key, const RValue* value);
void JS_PutByName(KXObjectBase* object, const RValue* value, const char* name);
void JS_PutIndexOrDefine(KXObjectBase* object, const RValue* value, const char* name);
// The own "[[Prototype]]" object, null when missing or null.
KXObjectBase* JS_GetPrototype(KXObjectBase* object);
// The text of the object's own "[[Class]]", "" when missing.
const char* JS_GetClass(KXObjectBase* object);
// Sets (adds or replaces) an own property directly, without the definition checks.
void JS_SetOwn(KXObjectBase* object, const char* name, const RValue* value, uint32_t flags);
// An internal property (no attributes) holding a pointer value, such as a routine.
void JS_SetOwnPointer(KXObjectBase* object, const char* name, void* pointer);
template <typename T>
void* JS_RoutinePointer(T routine) {
    return reinterpret_cast<void*>(routine);
}
// Is the name made only of the digits 0-9 (the empty name counts when emptyIsIndex)? Its value in *index.
bool JS_IsIndexName(const char* name, bool emptyIsIndex, double* index);

// ---- factories ----
// A bare script object: one numbered slot per instance-variable name (at least two) and an empty property
// list, with no prototype and no class.
KXObjectBase* JS_NewBareObject();
// A plain object: [[Prototype]] Object.prototype, [[Class]] "Object", extensible, the default routines.
KXObjectBase* JS_NewObject();
KXObjectBase* JS_NewObjectWithPrototype(KXObjectBase* prototype, const char* className);
// Gives the object a slot-0 prototype object whose "constructor" is the object.
void JS_AddPrototypeSlot(KXObjectBase* object);
// An array of n holes (the storage reserves n entries); n above kJsMaxArrayLength is refused (null).
KXObjectBase* JS_NewArray(int64_t length);
// The element storage in slot 1 of an array or Arguments object; null when there is none.
KXObjectBase* JS_ArrayStorage(KXObjectBase* object);
// Largest element count a script may ask for: beyond it a RangeError.
constexpr int64_t kJsMaxArrayLength = 1 << 26;
// A native function object: [[Call_Cpp]] = routine, "length" = length; constructible adds
// [[Construct]] = JS_CreateObject.
KXObjectBase* JS_CreateFunctionObject(BuiltinRoutine routine, int32_t length, bool constructible);
// Adds a native method to an object (attributes 6 unless given).
KXObjectBase* JS_AddMethod(KXObjectBase* object, const char* name, BuiltinRoutine routine, int32_t length,
                           uint32_t flags = kJsAttrHidden);
// An error object of a kind with a message, as its constructor makes it.
KXObjectBase* JS_NewError(JsErrorKind kind, const char* message);
KXObjectBase* JS_NewBoolean(bool value);
KXObjectBase* JS_NewDate(double timeValue);

CL_BUILTIN(JS_CreateObject);
CL_BUILTIN(JS_NewObjectLiteral);
CL_BUILTIN(JS_Boolean_Call);
CL_BUILTIN(JS_Boolean_Construct);
CL_BUILTIN(JS_CreateScriptFunction);
void JS_CreateError(const char* name, KXObjectBase* prototype, RValue& result, CInstance* self, CInstance* other,
                    int32_t argc, RValue* args);

// ---- arrays and the Arguments object ----
bool JS_ArrayStorage_Put(KXObjectBase* storage, int64_t index, const RValue* value);
// Grows the storage's value array to hold at least n entries (new ones unset); false when n is too large.
bool JS_ArrayStorage_Reserve(KXObjectBase* storage, int64_t n);
CL_BUILTIN(JS_Array_GetLength);
CL_BUILTIN(JS_Array_SetLength);
void JS_Array_GetOwnProperty(KXObjectBase* array, RValue* out, const char* name);
int32_t JS_Array_DefineOwnProperty(KXObjectBase* array, const char* name, RValue* descriptor, bool throwFlag);
void JS_Arguments_GetOwnProperty(KXObjectBase* object, RValue* out, const char* name);
KXObjectBase* JS_CreateArgumentsObject(KXObjectBase* function, int32_t argc, const RValue* args);
int32_t JS_SortCompareByFunction(const RValue* compare, const RValue* x, const RValue* y);
int32_t JS_SortCompareByText(const RValue* x, const RValue* y);

// ---- function objects and calling ----
bool JS_IsCallable(const RValue* value);
bool JS_IsFunctionObject(KXObjectBase* object);
// 2 when an exception is pending after the call, else 0. out receives the result (release it).
int32_t JS_Call(KXObjectBase* thisObject, RValue* out, KXObjectBase* function, int32_t argc, RValue* args);
// 1 without calling when the value is not an object.
int32_t JS_CallValue(KXObjectBase* thisObject, RValue* out, const RValue* function, int32_t argc, RValue* args);
void JS_CallGetter(KXObjectBase* thisObject, RValue* out, const RValue* accessor);
void JS_CallSetter(KXObjectBase* thisObject, const RValue* value, const RValue* accessor);
void JS_ScriptFunction_Construct(RValue& result, KXObjectBase* function, CInstance* ignored, int32_t argc,
                                 RValue* args);
// [[Construct]] of a function object: a new object into out (a routine that makes none leaves out as the
// caller prepared it), 1 when the value cannot be constructed.
int32_t JS_Construct(RValue* out, const RValue* function, int32_t argc, RValue* args);
int32_t JS_HasInstance(KXObjectBase* function, const RValue* value);
// A pair of built-in variable functions as an accessor property value.
void JS_CreateBuiltinAccessor(RValue* out, BuiltinVariableAccessor getter, BuiltinVariableAccessor setter);

// ---- conversions ----
bool JS_ToBoolean(const RValue* value);
int32_t JS_ToNumber(RValue* out, const RValue* value);
// A value's number by the object layer's rules while the layer is on (objects through their primitive);
// every other value, and every value while the layer is off, by the plain conversion. 0 done, 1 no
// primitive, 2 exception pending.
int32_t JS_ValueToNumber(RValue* out, const RValue* value);
// Adds a function object for the function id to the global object as a property of that name.
void JS_AddScriptFunctionToGlobal(const char* name, int32_t functionId);
int32_t JS_ToString(RValue* out, const RValue* value);
// hint: a value kind (0, 7, 10 number; 1 string; other: none).
int32_t F_JS_ToPrimitive(RValue* out, const RValue* value, int32_t hint);
int32_t JS_Object_DefaultValue(KXObjectBase* object, RValue* out, int32_t hint);
int32_t F_JS_ToObject(RValue* out, const RValue* value);
// Object called as a function on a value: F_JS_ToObject for the value kinds, a fatal error for others.
int32_t JS_ToObjectBuiltin(RValue* out, CInstance* ignored1, CInstance* ignored2, int32_t argc, const RValue* value);
// Objects only: 0 for an object value, 1 (after a console note for numbers and strings) for the rest.
int32_t JS_ToObjectNoWrappers(RValue* out, const RValue* value);
int32_t JS_ToInt32(RValue* out, const RValue* value);
int32_t JS_ToUint32(RValue* out, const RValue* value);
double JS_ToInteger(const RValue* value);
// The number grammar of string conversion.
double JS_StringToNumber(const char* text);
// The text of a number as conversion gives it, into a buffer of at least 32 bytes.
const char* JS_NumberToText(double value, char* buffer, int32_t size);
// Text of a number: the shortest round-trip digits (installed by the number-formatting module).
extern const char* (*g_JsNumberFormatter)(double value, char* buffer, int32_t size);
CL_BUILTIN(JS_IsNaNBuiltin);
CL_BUILTIN(JS_IsFiniteBuiltin);

// ---- exceptions ----
CL_BUILTIN(JS_Throw);
void JS_ThrowValue(const RValue* value);
void JS_FindHandler();
CL_BUILTIN(JS_FinishFinally);
void JS_ThrowError(JsErrorKind kind, const char* message);
void JS_ThrowTypeError(const char* message);
void JS_ThrowSyntaxError(const char* message);
void JS_ThrowRangeError(const char* message);
void JS_ThrowReferenceError(const char* message);
inline bool JS_ExceptionPending() { return g_Script.js.exceptionPending; }

// ---- equality and comparison ----
bool JS_StrictEquals(const RValue* x, const RValue* y);
int32_t JS_AbstractEquals(RValue* out, const RValue* x, const RValue* y);
int32_t JS_AbstractRelationalCompare(RValue* out, const RValue* x, const RValue* y, bool leftFirst);

// ---- start and end ----
// Forgets the prototypes and releases the thrown value (at shut-down).
void JS_Shutdown();

// ---- hooks ----
// The hook built-ins of compiled object-layer code (the array-literal hook belongs to the Array set-up):
// the rows of the services family.
std::span<const BuiltinEntry> JS_HookRows();
CL_BUILTIN(JS_TypeOf);
CL_BUILTIN(JS_InstanceOf);
CL_BUILTIN(JS_TryHook);
CL_BUILTIN(JS_TryUnhook);
CL_BUILTIN(JS_FinishCatch);
CL_BUILTIN(JS_NewAccessorPair);
CL_BUILTIN(JS_This);
CL_BUILTIN(JS_GlobalScope);
// The collector: marks from every root and frees the unreachable registered objects; gives the count.
int32_t JS_Collect();

// ---- the interpreter's accesses ----
// Reads o.name (target -9, the name from the variable id), o[key] (-10) or an enclosing function's
// argument (-13, id = depth << 8 | position) into out (undefined when absent; errors are thrown).
bool JS_VMReadProperty(int32_t target, int32_t id, const char* codeName, KXObjectBase* locals, const RValue* objectValue,
                       const RValue* key, RValue* out);
// Writes or deletes the same; false when an argument target names no scope. *answer: what a delete pushes, a
// bool, or the number 0 when o.name's value is no object.
bool JS_VMWriteProperty(int32_t target, int32_t id, KXObjectBase* locals, const RValue* objectValue, const RValue* key,
                        const RValue* value, bool isDelete, RValue* answer);
// The collector's entry of the step and the game end (null: collect). With an object it only tells
// whether that object is unreachable. Does nothing while the object layer is off or code runs.
bool VM_GarbageCollect(KXObjectBase* object);
// The object layer's forms of the arithmetic instructions (selector in bits 8-11 not 0): binary
// operators by the opcode's handler slot, and neg, not and conv; give the new stack pointer.
uint8_t* JS_VMBinary(uint32_t opcode, uint32_t word, uint8_t* sp);
uint8_t* JS_VMUnary(uint32_t opcode, uint32_t word, uint8_t* sp);
// Does an arithmetic instruction take the object layer's form?
inline bool JS_VMObjectSelector(uint32_t word) { return ((word >> 8) & 0xF) != 0 && g_Script.objects.objectLayerOn; }

// Global and instance variables by name. Names resolve the way compiled code's names did: in games of
// the newer code layout through the VARI name tables, so these reach the variables the code uses.
#include <cstdint>

#include "script/array.h"
#include "script/builtin_variables.h"
#include "script/builtins_variables.h"
#include "script/globals.h"
#include "script/instance.h"
#include "script/object.h"
#include "script/runtime_error.h"
#include "script/value.h"
#include "script/variable_list.h"
#include "script/variable_names.h"

namespace {

enum class Scope { Global, Local };

bool IsBuiltinId(int32_t id) { return id >= 0 && id < kBuiltinVariableIdLimit; }

// The id a name stands for, registering a new name as compiled code's linking would; -1 for no name.
int32_t IdOf(const char* name, Scope scope) {
    if (!name) return -1;
    return scope == Scope::Global ? Code_Variable_LookupGlobal(name) : Code_Variable_Lookup(name);
}

// The element the array forms name: i, or i * 32000 + j. False after reporting an index of 32000 or
// more. A negative index names no element (*none); it is never packed, as a packed negative row could
// wrap onto a real element or onto the whole-variable index.
bool ElementIndex(int32_t argc, const RValue* args, int32_t dimensions, int32_t* packed, bool* none) {
    int32_t i = Arg_Int32(argc, args, 1);
    int32_t j = dimensions == 2 ? Arg_Int32(argc, args, 2) : 0;
    if (i >= kVariableArrayIndexLimit || j >= kVariableArrayIndexLimit) {
        Code_RuntimeError("Array index >= 32000", false);
        return false;
    }
    *none = i < 0 || j < 0;
    *packed = dimensions == 2 ? Array_PackIndex(i, j) : i;
    return true;
}

void Read(RValue& result, CInstance* self, Scope scope, const char* name, int32_t index) {
    int32_t id = IdOf(name, scope);
    if (id < 0) return;
    if (scope == Scope::Global && !IsBuiltinId(id)) {
        Variable_Global_Get(id, index, &result);
    } else {
        // Built-in variables are read through their accessors, which need an instance.
        if (!self) return;
        Variable_GetValue_Direct(self, id, index, &result);
    }
    if (RValue_Kind(&result) == VALUE_UNSET) RValue_SetUndefined(&result);  // never assigned
}

void Write(CInstance* self, Scope scope, const char* name, int32_t index, RValue* value) {
    int32_t id = IdOf(name, scope);
    if (id < 0) return;
    if (scope == Scope::Global && !IsBuiltinId(id)) {
        Variable_Global_Set(id, index, value);
    } else if (self) {
        Variable_SetValue_Direct(self, id, index, value);  // a read-only built-in stays as it was
    }
}

// A variable the object holds a value for: a list entry, or a slot that was ever assigned, or (object
// layer) a named property of the variable's name.
bool ObjectHolds(KXObjectBase* object, int32_t id, Scope scope) {
    if (!object) return false;
    if (object->slotCount == 0) return object->properties && object->properties->Find(id);
    RValue* slot = object->slotMap ? object->slotMap->FindValue(id - kVariableIdBase) : nullptr;
    if (slot && RValue_Kind(slot) != VALUE_UNSET) return true;
    if (!object->properties) return false;
    const char* variableName = Code_Variable_Name("", scope == Scope::Global ? TARGET_GLOBAL : TARGET_SELF, id);
    return object->properties->FindByName(variableName) != nullptr;
}

// A variable that holds a value, found without registering the name: a name no table knows names none.
bool ExistsAsVariable(CInstance* self, Scope scope, const char* name) {
    int32_t id = -1;
    if (scope == Scope::Global && g_Script.variables.newLayout) {
        int32_t index = Code_Variable_FindGlobalName(name);
        id = index >= 0 ? index + kVariableIdBase : -1;
    } else {
        id = Variable_BuiltIn_Find(name);
        if (id < 0) id = Code_Variable_Find(name);
    }
    if (id < 0) return false;
    if (IsBuiltinId(id)) {
        if (!self) return false;
        RValue value;
        RValue_SetUndefined(&value);
        RValue_InitReal(&value, 0.0);
        bool found = Variable_GetValue_Direct(self, id, ARRAY_NO_INDEX, &value);
        RValue_Free(&value);
        return found;
    }
    return ObjectHolds(scope == Scope::Global ? g_Script.globals.GlobalObject : self, id, scope);
}

// Existence without registering the name: a name no table knows names no variable, unless it is a
// global that reads as the global object's property or a built-in function, as variable_global_get
// finds it.
bool Exists(CInstance* self, Scope scope, const char* name) {
    if (!name) return false;
    if (ExistsAsVariable(self, scope, name)) return true;
    return scope == Scope::Global && Variable_Global_ReadsAsProperty(name);
}

void ReadElement(RValue& result, CInstance* self, Scope scope, int32_t argc, RValue* args, int32_t dimensions) {
    int32_t packed = 0;
    bool none = false;
    if (!ElementIndex(argc, args, dimensions, &packed, &none) || none) return;
    Read(result, self, scope, Arg_StringOrNull(argc, args, 0), packed);
}

void WriteElement(CInstance* self, Scope scope, int32_t argc, RValue* args, int32_t dimensions) {
    int32_t packed = 0;
    bool none = false;
    if (!ElementIndex(argc, args, dimensions, &packed, &none) || none) return;
    Write(self, scope, Arg_StringOrNull(argc, args, 0), packed, Arg_Value(argc, args, dimensions + 1));
}

void WriteWhole(CInstance* self, Scope scope, int32_t argc, RValue* args) {
    Write(self, scope, Arg_StringOrNull(argc, args, 0), ARRAY_NO_INDEX, Arg_Value(argc, args, 1));
}

}  // namespace

CL_BUILTIN(F_VariableGlobalExists) {
    Result_Real(result, Exists(self, Scope::Global, Arg_StringOrNull(argc, args, 0)) ? 1.0 : 0.0);
}
CL_BUILTIN(F_VariableGlobalGet) {
    Read(result, self, Scope::Global, Arg_StringOrNull(argc, args, 0), ARRAY_NO_INDEX);
}
CL_BUILTIN(F_VariableGlobalArrayGet) {
    ReadElement(result, self, Scope::Global, argc, args, 1);
}
CL_BUILTIN(F_VariableGlobalArray2Get) {
    ReadElement(result, self, Scope::Global, argc, args, 2);
}
CL_BUILTIN(F_VariableGlobalSet) {
    WriteWhole(self, Scope::Global, argc, args);
}
CL_BUILTIN(F_VariableGlobalArraySet) {
    WriteElement(self, Scope::Global, argc, args, 1);
}
CL_BUILTIN(F_VariableGlobalArray2Set) {
    WriteElement(self, Scope::Global, argc, args, 2);
}

CL_BUILTIN(F_VariableLocalExists) {
    Result_Real(result, Exists(self, Scope::Local, Arg_StringOrNull(argc, args, 0)) ? 1.0 : 0.0);
}
CL_BUILTIN(F_VariableLocalGet) {
    Read(result, self, Scope::Local, Arg_StringOrNull(argc, args, 0), ARRAY_NO_INDEX);
}
CL_BUILTIN(F_VariableLocalArrayGet) {
    ReadElement(result, self, Scope::Local, argc, args, 1);
}
CL_BUILTIN(F_VariableLocalArray2Get) {
    ReadElement(result, self, Scope::Local, argc, args, 2);
}
CL_BUILTIN(F_VariableLocalSet) {
    WriteWhole(self, Scope::Local, argc, args);
}
CL_BUILTIN(F_VariableLocalArraySet) {
    WriteElement(self, Scope::Local, argc, args, 1);
}
CL_BUILTIN(F_VariableLocalArray2Set) {
    WriteElement(self, Scope::Local, argc, args, 2);
}

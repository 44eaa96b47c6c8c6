// Built-in variables (a table of getter and setter routines) and variable access by id and target:
// one script object, an instance by id, every instance of an object or of the room.
//
// Ids are positions in one table filled at start-up (the 85 instance variables, then the global ones). A getter
// or setter that cannot act answers false, so the interpreter reports the failed get or set; a numeric setter
// given a value that is not a number fails the same way.
#pragma once
#include <cstdint>

#include "script/instance_map.h"
#include "script/value.h"
#include "script/script_state.h"

class CInstance;
class CObject;
class KXObjectBase;

// Ids below this are built-in variables; ids from kVariableIdBase are slots (id - kVariableIdBase).
constexpr int32_t kBuiltinVariableIdLimit = 10000;
constexpr int32_t kVariableIdBase = 100000;

// Scope targets the runtime resolves here; 0..99999 are object indices, from 100000 instance ids.
enum ScopeTarget : int32_t {
    TARGET_SELF = -1,
    TARGET_OTHER = -2,
    TARGET_ALL = -3,
    TARGET_NOONE = -4,
    TARGET_GLOBAL = -5,
    TARGET_BUILTIN = -6,
    TARGET_LOCAL = -7,
};

void Variable_BuiltIn_Add(const char* name, BuiltinVariableAccessor getter, BuiltinVariableAccessor setter);
// The variable last added reads the float `field` of the instance and nothing else; `setterStores`: its setter
// stores a number narrowed into that field and does nothing else; `floatSetter` (or null): its setter gives the
// number narrowed to this and does nothing else.
void Variable_BuiltIn_MarkFloatField(float CInstance::*field, bool setterStores,
                                     void (*floatSetter)(CInstance*, float) = nullptr);
int32_t Variable_BuiltIn_Find(const char* name);
const char* Variable_BuiltIn_Name(int32_t id);
void Variable_BuiltIn_Free();

// Variables of one script object: built-in ids through the table, others from its slots (or from its
// variable list when it has no slots).
bool Variable_GetValue_Direct(KXObjectBase* self, int32_t id, int32_t arrayIndex, RValue* out);
bool Variable_SetValue_Direct(KXObjectBase* self, int32_t id, int32_t arrayIndex, RValue* value);

// Variables by target: -3 (all), an object index or an instance id. Reads take the first eligible
// instance, writes reach every one.
bool Variable_GetOnTarget(int32_t target, int32_t id, int32_t arrayIndex, RValue* out);
// The instance a read by target uses (null: none, or not a target of these).
CInstance* Variable_ReadTarget(int32_t target);
bool Variable_GetSlotOnTarget(int32_t target, int32_t slot, int32_t arrayIndex, RValue* out);
bool Variable_SetOnTarget(int32_t target, int32_t id, int32_t arrayIndex, RValue* value);
bool Variable_SetSlotOnTarget(int32_t target, int32_t slot, int32_t arrayIndex, RValue* value);
// A number into whole variable `id` of every instance of object index `object` (o.x = number), as a write by that
// target stores it; false where no instance takes it or one refuses it (a write by that target, which stores the
// same number again, then reports it).
bool Variable_SetNumberOnObject(int32_t object, int32_t id, RValue* value);
const char* Variable_TargetName(int32_t target);

CObject* Object_Find(int32_t index);
// (the id map's own find, which gives null for a negative id)
inline CInstance* Instance_Find(int32_t id) { return InstanceIdMap_Find(id); }

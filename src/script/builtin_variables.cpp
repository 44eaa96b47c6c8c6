// The built-in variable table and variable access by id and target.
#include "script/builtin_variables.h"

#include <cstring>

#include "platform/console.h"
#include "platform/memory.h"
#include "platform/switches.h"
#include "script/array.h"
#include "script/globals.h"
#include "script/instance.h"
#include "script/instance_map.h"
#include "script/object.h"
#include "script/runtime_error.h"
#include "script/slots.h"
#include "script/vm_buffer.h"
#include "script/variable_list.h"
#include "platform/platform_state.h"

namespace {

// Null and objects of another kind both give null, so a built-in's getter or setter can be called
// without an instance.
CInstance* InstanceOf(KXObjectBase* self) {
    return self && self->objectKind == OBJECT_KIND_INSTANCE ? static_cast<CInstance*>(self) : nullptr;
}

// The variable list of an object without numbered slots.
CVariableList& ListOf(KXObjectBase* self) {
    // The list is made on first use, and a read counts as use, so callers get a valid list even
    // for an object that never had a variable set.
    if (!self->properties) self->properties = new CVariableList();
    return *self->properties;
}

// The same constant bounds both kinds of target: from 0 up to just below kVariableIdBase is an
// object index, and from kVariableIdBase on is an instance id.
bool IsObjectIndex(int32_t target) { return target >= 0 && target < kVariableIdBase; }

CInstance* FirstEligibleInRoom() { return g_ScriptSlots.firstInstance(TARGET_ALL); }

// The instance a read by target uses: the first eligible one.
CInstance* ReadTarget(int32_t target) {
    if (target >= kVariableIdBase) {
        CInstance* instance = Instance_Find(target);
        // An instance that is marked counts as not found, here and in the write path.
        return instance && !instance->i_marked ? instance : nullptr;
    }
    return target == TARGET_ALL || IsObjectIndex(target) ? g_ScriptSlots.firstInstance(target) : nullptr;
}

// Calls write(instance) on every instance a write by target reaches; false when the target is none
// of all, an object index or an instance id. *reached counts the instances.
template <typename Write>
bool ForEachWriteTarget(int32_t target, int32_t* reached, Write write) {
    *reached = 0;
    // An id that finds no usable instance still returns true with *reached at 0. Callers can so
    // tell a valid target without instances from a value that is no target at all.
    if (target >= kVariableIdBase) {
        CInstance* instance = Instance_Find(target);
        if (instance && !instance->i_marked) {
            write(instance);
            (*reached)++;
        }
        return true;
    }
    if (target != TARGET_ALL && !IsObjectIndex(target)) return false;
    struct Context {
        Write* write;
        int32_t* reached;
    } context{&write, reached};
    // The callback captures nothing, so the write and the counter reach it through the context
    // pointer. The context lives on this stack frame and is valid only during the call.
    g_ScriptSlots.visitInstances(
        target, false,
        [](CInstance* instance, void* data) {
            auto* c = static_cast<Context*>(data);
            (*c->write)(instance);
            (*c->reached)++;
            return true;
        },
        &context);
    return true;
}

// These kinds keep their whole payload inside the value, so one copy can be stored in many slots
// without counting references.
bool IsPlainNumber(const RValue* value) {
    const uint32_t kind = RValue_Kind(value);
    return kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_BOOL;
}

// The slot GetSlot gives, read in line where the key sits in its home entry.
RValue* SlotOf(KXObjectBase* self, int32_t slot) {
    // The home entry is the hash masked to the table size: hash 13 with mask 7 looks at entry 5.
    // If another key sits there, or the object has no map, GetSlot does the full lookup.
    if (const SlotMap* map = self->slotMap) {
        const int32_t hash = SlotMap::HashOf(slot);
        const SlotMapEntry& entry = map->entries[hash & map->mask];
        if (entry.hash == hash && entry.key == slot) return entry.value;
    }
    return self->GetSlot(slot);
}

// The copy belongs to the table and is released by Variable_BuiltIn_Free, so the caller's text
// need not outlive the call.
char* CopyName(const char* name) {
    size_t length = strlen(name) + 1;
    auto* copy = static_cast<char*>(CL_ALLOC(length));
    memcpy(copy, name, length);
    return copy;
}

// The argument frame slot a built-in variable named argument0..15 reads, else -1.
int8_t ArgumentSlotOfName(const char* name, BuiltinVariableAccessor getter) {
    // Plain "argument" has its terminator at position 8 and gives -1, as does "argument_count".
    // "argument7" gives 7 and "argument12" gives 10 + 2 = 12, while "argument16" and "argument05"
    // give -1.
    if (!getter || strncmp(name, "argument", 8) != 0 || name[8] < '0' || name[8] > '9') return -1;
    if (!name[9]) return static_cast<int8_t>(name[8] - '0');
    if (name[8] == '1' && name[9] >= '0' && name[9] <= '5' && !name[10]) return static_cast<int8_t>(10 + name[9] - '0');
    return -1;
}

}  // namespace

void Variable_BuiltIn_Add(const char* name, BuiltinVariableAccessor getter, BuiltinVariableAccessor setter) {
    if (g_Script.variables.builtinCount >= kBuiltinVariableMax) {
        const char* message = "INTERNAL ERROR: Adding too many variables";
        if (g_Platform.switches.headless) DebugConsole->Output("%s\n", message);
        else ShowMessageBox(message);
        return;
    }
    // The id is the position in the table, so the order of the calls decides which id each
    // variable gets.
    const int32_t id = g_Script.variables.builtinCount++;
    BuiltinVariable& entry = g_Script.variables.builtins[id];
    entry.name = CopyName(name ? name : "");
    entry.getter = getter;
    entry.setter = setter;
    entry.canSet = setter ? 1 : 0;
    entry.fieldStore = 0;
    entry.field = nullptr;
    entry.floatSetter = nullptr;
    g_Script.argumentReads.slotOfId[id] = ArgumentSlotOfName(entry.name, getter);
    if (getter && strcmp(entry.name, "argument") == 0) g_Script.argumentReads.arrayId = id;
    // Adding and freeing variables both move the layout number and start a new steps epoch, since
    // either changes what an id stands for.
    g_Script.argumentReads.layout++;
    VM_NewStepsEpoch();
}

// This works on the variable added last, so it must directly follow its Variable_BuiltIn_Add. A
// variable without a setter keeps its field but gets neither the direct store nor the float
// setter.
void Variable_BuiltIn_MarkFloatField(float CInstance::*field, bool setterStores, void (*floatSetter)(CInstance*, float)) {
    if (g_Script.variables.builtinCount == 0) return;
    BuiltinVariable& entry = g_Script.variables.builtins[g_Script.variables.builtinCount - 1];
    entry.field = field;
    entry.fieldStore = setterStores && entry.canSet ? 1 : 0;
    entry.floatSetter = entry.canSet ? floatSetter : nullptr;
}

// The comparison is exact, case included, and if a name was added twice the lower id wins.
int32_t Variable_BuiltIn_Find(const char* name) {
    if (!name) return -1;
    for (int32_t i = 0; i < g_Script.variables.builtinCount; i++) {
        if (strcmp(g_Script.variables.builtins[i].name, name) == 0) return i;
    }
    return -1;
}

// The text belongs to the table, so the pointer is good only until Variable_BuiltIn_Free.
const char* Variable_BuiltIn_Name(int32_t id) {
    if (id < 0 || id >= g_Script.variables.builtinCount) return "<unknown built-in variable>";
    return g_Script.variables.builtins[id].name;
}

void Variable_BuiltIn_Free() {
    // The names go first, while builtinCount still tells how many there are and before the entries
    // that point to them are reset.
    for (int32_t i = 0; i < g_Script.variables.builtinCount; i++) CL_FREE(g_Script.variables.builtins[i].name);
    for (BuiltinVariable& entry : g_Script.variables.builtins) entry = BuiltinVariable{};
    g_Script.variables.builtinCount = 0;
    g_Script.argumentReads.arrayId = -1;
    g_Script.argumentReads.layout++;
    VM_NewStepsEpoch();
    Variable_Global_FreeFlags();
}

// The id picks the storage: low ids go to the built-in table, the others to the object's variable
// list, the globals or a numbered slot.
bool Variable_GetValue_Direct(KXObjectBase* self, int32_t id, int32_t arrayIndex, RValue* out) {
    if (id < kBuiltinVariableIdLimit) {
        if (id < 0 || id >= g_Script.variables.builtinCount || !g_Script.variables.builtins[id].getter) return false;
        return g_Script.variables.builtins[id].getter(InstanceOf(self), arrayIndex, out);
    }
    // The null check comes after the built-ins because those can be read with no object at all.
    if (!self) return false;
    if (self->slotCount == 0) return ListOf(self).GetVar(id, arrayIndex, out);
    // Code run on the global object (a room's code with the object layer on) names its globals.
    if (self == g_Script.globals.GlobalObject) return Variable_Global_GetByInstanceId(id, arrayIndex, out);
    // Slots are numbered from 0 while ids start at kVariableIdBase, so id kVariableIdBase + 3 is
    // slot 3.
    return Array_GetElement(out, self->GetSlot(id - kVariableIdBase), arrayIndex);
}

// Only a built-in's setter has its own answer passed on. Other writes return true once there is an
// object, and a refused array index shows in ArrayIndexError instead.
bool Variable_SetValue_Direct(KXObjectBase* self, int32_t id, int32_t arrayIndex, RValue* value) {
    if (id < kBuiltinVariableIdLimit) {
        // canSet is 1 only for an entry with a setter, so the setter needs no null test of its
        // own.
        if (id < 0 || id >= g_Script.variables.builtinCount || !g_Script.variables.builtins[id].canSet) return false;
        return g_Script.variables.builtins[id].setter(InstanceOf(self), arrayIndex, value);
    }
    if (!self) return false;
    if (self->slotCount == 0) ListOf(self).SetVar(id, arrayIndex, value);
    else if (self == g_Script.globals.GlobalObject) Variable_Global_SetByInstanceId(id, arrayIndex, value);
    else Array_SetElement(self->GetSlot(id - kVariableIdBase), value, arrayIndex);
    return true;
}

CInstance* Variable_ReadTarget(int32_t target) { return ReadTarget(target); }

bool Variable_GetOnTarget(int32_t target, int32_t id, int32_t arrayIndex, RValue* out) {
    // Cleared first so that, after a false result, 1 tells the caller that no instance was found
    // rather than that the variable could not be read.
    g_Script.variables.Variable_LookupFailed = 0;
    CInstance* instance = ReadTarget(target);
    if (!instance) {
        g_Script.variables.Variable_LookupFailed = 1;
        return false;
    }
    return Variable_GetValue_Direct(instance, id, arrayIndex, out);
}

// Takes a slot number, not an id, so nothing is subtracted, and it leaves Variable_LookupFailed as
// it was.
bool Variable_GetSlotOnTarget(int32_t target, int32_t slot, int32_t arrayIndex, RValue* out) {
    CInstance* instance = ReadTarget(target);
    if (!instance) return false;
    return Array_GetElement(out, instance->GetSlot(slot), arrayIndex);
}

// Each instance's answer replaces the one before, so with several instances the result is that of
// the last one written.
bool Variable_SetOnTarget(int32_t target, int32_t id, int32_t arrayIndex, RValue* value) {
    bool result = false;
    int32_t reached;
    if (!ForEachWriteTarget(target, &reached, [&](CInstance* instance) {
            result = Variable_SetValue_Direct(instance, id, arrayIndex, value);
        }))
        return false;
    // The error is raised only for a valid target that reached no instance; a value that is no
    // target returns false without it.
    if (reached == 0) {
        KXError("Unable to find any instance for object index '%d'", target);
        return false;
    }
    return result;
}

bool Variable_SetNumberOnObject(int32_t object, int32_t id, RValue* value) {
    bool set = true;
    int32_t reached = 0;
    // Cleared before the writes because the result below depends on it; an older failure would
    // otherwise make this call fail.
    g_Script.values.ArrayIndexError.failed = 0;
    if (!IsObjectIndex(object)) return false;
    // A number holds nothing shared: each instance's slot takes the copy a whole-variable write makes.
    const bool plain = id >= kVariableIdBase && IsPlainNumber(value);
    // Taken once before the loop, so the number stays the same even if value is itself one of the
    // slots being overwritten.
    const RValue copy = plain ? RValue_TakeCopy(value) : RValue{};
    ForEachWriteTarget(object, &reached, [&](CInstance* instance) {
        // Instances without slots and the global object keep their variables elsewhere, so they
        // take the general path.
        if (plain && instance->slotCount > 0 && instance != g_Script.globals.GlobalObject) {
            RValue* slot = SlotOf(instance, id - kVariableIdBase);
            // The slot may hold a string or an array, whose reference must be released before the
            // number overwrites it.
            RValue_Free(slot);
            *slot = copy;
        } else {
            // The write stands left of the && so that it still runs after an earlier instance has
            // failed; the other way round, the remaining instances would be skipped.
            set = Variable_SetValue_Direct(instance, id, ARRAY_NO_INDEX, value) && set;
        }
    });
    return set && reached > 0 && !g_Script.values.ArrayIndexError.failed;
}

bool Variable_SetSlotOnTarget(int32_t target, int32_t slot, int32_t arrayIndex, RValue* value) {
    int32_t reached;
    if (!ForEachWriteTarget(target, &reached, [&](CInstance* instance) {
            Array_SetElement(instance->GetSlot(slot), value, arrayIndex);
        }))
        return false;
    // True means that at least one instance was reached; the answer of Array_SetElement is not
    // part of it.
    return reached > 0;
}

// For TARGET_ALL the name is that of the first eligible instance's object. Only that case sets
// Variable_LookupFailed; an instance id that finds nothing just gives the placeholder name.
const char* Variable_TargetName(int32_t target) {
    if (target == TARGET_ALL) {
        CInstance* instance = FirstEligibleInRoom();
        if (!instance) {
            g_Script.variables.Variable_LookupFailed = 1;
            return "<unknown_object>";
        }
        return g_ScriptSlots.objectName(instance->i_objindex);
    }
    if (IsObjectIndex(target)) return g_ScriptSlots.objectName(target);
    if (target >= kVariableIdBase) {
        CInstance* instance = Instance_Find(target);
        if (instance && !instance->i_marked) return g_ScriptSlots.objectName(instance->i_objindex);
    }
    return "<unknown_object>";
}

CObject* Object_Find(int32_t index) { return g_ScriptSlots.findObject(index); }


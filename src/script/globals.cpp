// Global variables, the scope chain, deletion, global flag bytes and the globals' saved record.
#include "script/globals.h"

#include <cstring>

#include "platform/memory.h"
#include "script/array.h"
#include "script/builtin_variables.h"
#include "script/function_table.h"
#include "script/js_object.h"
#include "script/object.h"
#include "script/runtime_error.h"
#include "script/save_record.h"
#include "script/variable_list.h"
#include "script/variable_names.h"

namespace {

constexpr int32_t kScopeChainTarget = -11;
// Flags of a variable made by its first assignment: enumerable, configurable, writable.
constexpr uint32_t kNewVariableFlags = 7;
constexpr uint32_t kConfigurable = 2;
constexpr int32_t kInitialFlagBytes = 10000;
constexpr int32_t kFlagGrowth = 1000;

bool IsUnset(const RValue* value) { return (value->kind & RVALUE_KIND_MASK) == VALUE_UNSET; }

void SetUnset(RValue* value) {
    value->val.int64 = 0;
    value->flags = 0;
    value->kind = VALUE_UNSET;
}

CVariableList& ListOf(KXObjectBase* object) {
    if (!object->properties) object->properties = new CVariableList();
    return *object->properties;
}

bool IsAccessorPair(const RValue* value) {
    return (value->kind & RVALUE_KIND_MASK) == VALUE_OBJECT && value->val.object &&
           value->val.object->objectKind == OBJECT_KIND_ACCESSOR;
}

// Array_SetElement into a slot or property, keeping its flags; a slot assigned for the first time
// gets the flags of a new variable.
void StoreKeepingFlags(RValue* target, RValue* value, int32_t arrayIndex) {
    bool wasUnset = IsUnset(target);
    uint32_t flags = target->flags;
    Array_SetElement(target, value, arrayIndex);
    target->flags = wasUnset ? kNewVariableFlags : flags;
}

// The value a scope object holds for a variable: a set numbered slot, else a named property that is
// not unset. Numbered slots are looked up without making them.
struct ScopeHit {
    KXObjectBase* object = nullptr;
    RValue* value = nullptr;
    VariableNode* node = nullptr;  // set when the value is a named property
};

ScopeHit FindInScope(KXObjectBase* object, int32_t id) {
    ScopeHit hit;
    if (object->slotCount > 0 && object->slotMap) {
        RValue* slot = object->slotMap->FindValue(Variable_SlotOfInstanceId(object, id));
        if (slot && !IsUnset(slot)) {
            hit.object = object;
            hit.value = slot;
            return hit;
        }
    }
    if (object->properties) {
        VariableNode* node = object->properties->FindByName(Code_Variable_Name("", kScopeChainTarget, id));
        if (node && !IsUnset(&node->value)) {
            hit.object = object;
            hit.value = &node->value;
            hit.node = node;
        }
    }
    return hit;
}

ScopeHit FindOnScopeChain(int32_t id) {
    for (KXObjectBase* object = g_Script.globals.ScopeChain; object; object = object->outerScope) {
        ScopeHit hit = FindInScope(object, id);
        if (hit.value) return hit;
    }
    return ScopeHit();
}

// The built-in whose call the fallback below makes a name read as, or null.
const BuiltinFunction* BuiltinOfName(const char* name) {
    int32_t index;
    if (!Code_Function_Find(name, &index)) return nullptr;
    const BuiltinFunction* entry = Code_Function_Get(index);
    return entry && entry->routine ? entry : nullptr;
}

// A name that is no variable but a built-in function reads, with the object layer on, as a plain object
// whose only addition is the call of that built-in, so scripts can pass built-ins around and call them as
// values. It is no Function: it has no length and Function's prototype is not on its chain.
bool BuiltinFunctionFallback(const char* name, RValue* out) {
    if (!g_Script.objects.objectLayerOn) return false;
    const BuiltinFunction* entry = BuiltinOfName(name);
    if (!entry) return false;
    KXObjectBase* callable = JS_NewObject();
    JS_SetOwnPointer(callable, "[[Call_Cpp]]", JS_RoutinePointer(entry->routine));
    JS_MakeObjectValue(out, callable);
    return true;
}

// The global object's value for a variable named by an instance-variable id: the global of its name,
// else its named property; made (unset) when missing and make is set, else null when missing.
RValue* GlobalValueByInstanceId(KXObjectBase* global, int32_t id, bool make) {
    int32_t slot = Variable_SlotOfInstanceId(global, id);
    if (slot >= 0 && slot < global->slotCount) {
        if (make) return global->GetSlot(slot);
        return global->slotMap ? global->slotMap->FindValue(slot) : nullptr;
    }
    const char* name = Code_Variable_Name("", TARGET_SELF, id);
    VariableNode* node = ListOf(global).FindByName(name);
    if (!node && make) {
        node = VariableNode_NewByName(name);
        SetUnset(&node->value);
        global->properties->Insert(node);
    }
    return node ? &node->value : nullptr;
}

}  // namespace

bool Variable_Global_GetByInstanceId(int32_t id, int32_t arrayIndex, RValue* out) {
    KXObjectBase* global = g_Script.globals.GlobalObject;
    if (!global) return false;
    RValue* value = GlobalValueByInstanceId(global, id, false);
    RValue unset;
    SetUnset(&unset);
    return Array_GetElement(out, value ? value : &unset, arrayIndex);
}

void Variable_Global_SetByInstanceId(int32_t id, int32_t arrayIndex, RValue* value) {
    if (KXObjectBase* global = g_Script.globals.GlobalObject)
        StoreKeepingFlags(GlobalValueByInstanceId(global, id, true), value, arrayIndex);
}

bool Variable_Global_Get(int32_t id, int32_t arrayIndex, RValue* out) {
    if (!g_Script.globals.GlobalObject) return false;
    bool result;
    if (g_Script.globals.GlobalObject->slotCount == 0) result = ListOf(g_Script.globals.GlobalObject).GetVar(id, arrayIndex, out);
    else result = Array_GetElement(out, g_Script.globals.GlobalObject->GetSlot(id - kVariableIdBase), arrayIndex);
    if (IsUnset(out) && g_Script.globals.GlobalObject->properties) {
        const char* name = Code_Variable_Name("", TARGET_GLOBAL, id);
        if (VariableNode* node = g_Script.globals.GlobalObject->properties->FindByName(name)) {
            RValue_Copy(out, &node->value);
            return true;
        }
        if (BuiltinFunctionFallback(name, out)) return true;
    }
    return result;
}

bool Variable_Global_ReadsAsProperty(const char* name) {
    KXObjectBase* global = g_Script.globals.GlobalObject;
    if (!name || !global || !global->properties) return false;
    if (global->properties->FindByName(name)) return true;
    return g_Script.objects.objectLayerOn && BuiltinOfName(name);
}

void Variable_Global_Set(int32_t id, int32_t arrayIndex, RValue* value) {
    if (!g_Script.globals.GlobalObject) return;
    if (g_Script.globals.GlobalObject->slotCount == 0) ListOf(g_Script.globals.GlobalObject).SetVar(id, arrayIndex, value);
    else StoreKeepingFlags(g_Script.globals.GlobalObject->GetSlot(id - kVariableIdBase), value, arrayIndex);
}

bool Variable_GetFromScopeChain(int32_t id, int32_t arrayIndex, RValue* out) {
    SetUnset(out);
    ScopeHit hit = FindOnScopeChain(id);
    if (!hit.value) {
        return BuiltinFunctionFallback(Code_Variable_Name("", kScopeChainTarget, id), out);
    }
    if (hit.node) RValue_Copy(out, hit.value);
    else Array_GetElement(out, hit.value, arrayIndex);
    if (IsAccessorPair(out)) {
        RValue accessor = *out;
        RValue_SetUndefined(out);
        JS_CallGetter(hit.object, out, &accessor);
    }
    return !IsUnset(out);
}

void Variable_SetOnScopeChain(int32_t id, int32_t arrayIndex, RValue* value) {
    ScopeHit hit = FindOnScopeChain(id);
    if (!hit.value) {
        KXObjectBase* head = g_Script.globals.ScopeChain;
        if (!head) return;
        if (head->slotCount == 0) {
            ListOf(head).SetVar(id, arrayIndex, value);
            return;
        }
        // On the global object a name that is no global becomes a named property.
        if (head == g_Script.globals.GlobalObject) Variable_Global_SetByInstanceId(id, arrayIndex, value);
        else StoreKeepingFlags(head->GetSlot(id - kVariableIdBase), value, arrayIndex);
        return;
    }
    if (IsAccessorPair(hit.value)) {
        JS_CallSetter(hit.object, value, hit.value);
        return;
    }
    StoreKeepingFlags(hit.value, value, arrayIndex);
}

bool Variable_Delete(int32_t id, int32_t /*arrayIndex*/) {
    ScopeHit hit = FindOnScopeChain(id);
    if (!hit.value) return true;
    if (!(hit.value->flags & kConfigurable)) return false;
    if (hit.node) {
        hit.object->properties->Remove(hit.node);
    } else {
        RValue_Free(hit.value);
        SetUnset(hit.value);
    }
    return true;
}

void Variable_Global_Save(IByteSink* sink) {
    SaveWriter writer(sink);
    int32_t count = g_Script.globals.GlobalObject ? g_Script.variables.globalVariableCount : 0;
    writer.WriteS32(count);
    for (int32_t i = 0; i < count; i++) writer.WriteValue(g_Script.globals.GlobalObject->GetSlot(i));
    writer.WriteS32(g_Script.globals.flagCount);
    for (int32_t i = 0; i < g_Script.globals.flagCount; i++) writer.WriteS32(g_Script.globals.flags[i] ? 1 : 0);
}

bool Variable_Global_Load(IByteSource* source) {
    SaveReader reader(source);
    int32_t count;
    if (!reader.ReadS32(&count)) return false;
    if (count != g_Script.variables.globalVariableCount || !g_Script.globals.GlobalObject) {
        KXError("Save game format has changed");
        return false;
    }
    // Everything is read before anything is stored, so a damaged record changes nothing.
    ValueRun values;
    for (int32_t i = 0; i < count; i++) {
        if (!reader.ReadValue(values.Add())) return false;
    }
    int32_t flagCount;
    if (!reader.ReadS32(&flagCount) || flagCount < 0) return false;
    uint8_t* flags = nullptr;
    int32_t flagCapacity = 0;
    for (int32_t i = 0; i < flagCount; i++) {
        int32_t flag;
        if (!reader.ReadS32(&flag)) {
            CL_FREE(flags);
            return false;
        }
        if (i == flagCapacity) {
            flagCapacity = flagCapacity ? flagCapacity * 2 : 1024;
            if (flagCapacity > flagCount) flagCapacity = flagCount;
            CL_RESIZE(flags, static_cast<size_t>(flagCapacity));
        }
        flags[i] = flag != 0 ? 1 : 0;
    }

    for (int32_t i = 0; i < count; i++) {
        // Copied, not moved: an array read back names its holder as owner. Slot flags are not saved.
        RValue* slot = g_Script.globals.GlobalObject->GetSlot(i);
        uint32_t slotFlags = slot->flags;
        RValue_Free(slot);
        RValue_SetUndefined(slot);
        RValue_CopyNew(slot, &values.values[i]);
        slot->flags = slotFlags;
    }
    CL_FREE(g_Script.globals.flags);
    g_Script.globals.flags = flags;
    g_Script.globals.flagCount = flagCount;
    return true;
}

void Variable_Global_InitFlags() {
    CL_FREE(g_Script.globals.flags);
    g_Script.globals.flags = static_cast<uint8_t*>(CL_CALLOC(kInitialFlagBytes));
    g_Script.globals.flagCount = kInitialFlagBytes;
}

uint8_t Variable_Global_IsFlagged(int32_t id) {
    if (id < kVariableIdBase) return 0;
    int32_t slot = id - kVariableIdBase;
    return slot < g_Script.globals.flagCount ? g_Script.globals.flags[slot] : 0;
}

void Variable_Global_SetFlag(int32_t id) {
    if (id < kVariableIdBase) return;
    int32_t slot = id - kVariableIdBase;
    if (slot >= g_Script.globals.flagCount) {
        int32_t count = g_Script.globals.flagCount;
        while (slot >= count) count += kFlagGrowth;
        CL_RESIZE(g_Script.globals.flags, static_cast<size_t>(count));
        memset(g_Script.globals.flags + g_Script.globals.flagCount, 0, static_cast<size_t>(count - g_Script.globals.flagCount));
        g_Script.globals.flagCount = count;
    }
    g_Script.globals.flags[slot] = 1;
}

void Variable_Global_FreeFlags() {
    CL_FREE(g_Script.globals.flags);
    g_Script.globals.flags = nullptr;
    g_Script.globals.flagCount = 0;
}

int32_t Variable_Global_FlagCount() { return g_Script.globals.flagCount; }

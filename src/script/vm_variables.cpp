// Variable instructions: the fast pushes of locals, globals and built-in variables, and the general push
// and pop of a variable reference in every scope.
#include <string>

#include "script/array.h"
#include "script/builtin_variables.h"
#include "script/globals.h"
#include "script/instance.h"
#include "script/js_object.h"
#include "script/object.h"
#include "script/variable_list.h"
#include "script/variable_names.h"
#include "script/vm_frame.h"
#include "script/vm_operands.h"

namespace {

// Moves values between the stack and variables. A reference is spread over the instruction word,
// an operand holding an id and flag bits, and up to four stack entries: index, target, object and
// key. The dedicated pushes go straight to a slot or getter; VM_PushVariable and VM_PopVariable
// try short paths for whole variables first, then decode with PopReference and TargetOperands, in
// that order, and switch on the target. Lookups report failure through shared fields of g_Script,
// which are cleared before an access and read after it to choose the message.
constexpr uint32_t REF_CLEAR_CONFIGURABLE = 1u << 28;
// The target is in the instruction word; when this bit is clear it is popped from the stack.
constexpr uint32_t REF_TARGET_IMMEDIATE = 1u << 29;
constexpr uint32_t REF_TARGET_PLUS_100000 = 1u << 30;
// No index entry lies on the stack, so the whole variable is meant.
constexpr uint32_t REF_NO_INDEX = 1u << 31;
// The dedicated slot pushes have no index to show, so their message prints this number,
// -2147483648.
constexpr int32_t kUnsetIndexArgument = static_cast<int32_t>(0x80000000u);

// Writes a copy of a value into a new stack entry: strings and arrays gain a reference.
inline void PushCopy(uint8_t* entry, const RValue* source) {
    RValue copy = *source;
    // The struct copy shares the pointer, hence the added reference. An int32 also has its upper
    // four bytes cleared, so -1 is stored as 0x00000000FFFFFFFF and no stale half travels along.
    uint32_t kind = RValue_Kind(source);
    if (kind == VALUE_STRING) RValueString_AddRef(copy.val.string);
    else if (kind == VALUE_ARRAY && copy.val.array) copy.val.array->refCount++;
    else if (kind == VALUE_INT32) copy.val.int64 = static_cast<uint32_t>(copy.val.int32);
    VM_StoreValue(entry, copy);
}

// A reference decoded from the operand word and the entries above the value.
struct Reference {
    // The low 28 bits of the operand, or -1 when the instruction has no operand.
    int32_t id;
    // Negative values select a scope or an access form; other values go to the lookup by target.
    int32_t target;
    // ARRAY_NO_INDEX when the reference names the whole variable.
    int32_t index;
};

// Takes the index first and the target beneath it, each four bytes and each only if its flag bit
// says it is there. Operand 0xA00186A5 gives id 100005 and pops nothing; 0x000186A5 gives the same
// id but pops both, eight bytes. Without an operand the target comes from the word and there is no
// index.
uint8_t* PopReference(uint32_t word, const uint8_t* operand, uint8_t* sp, Reference* ref, uint32_t* bits) {
    bool hasOperand = (word & 0x40000000u) != 0;
    uint32_t r = hasOperand ? VM_Load<uint32_t>(operand) : (REF_TARGET_IMMEDIATE | REF_NO_INDEX);
    *bits = r;
    ref->id = hasOperand ? static_cast<int32_t>(r & 0x0FFFFFFF) : -1;
    ref->index = ARRAY_NO_INDEX;
    if (!(r & REF_NO_INDEX)) {
        ref->index = VM_Load<int32_t>(sp);
        sp += 4;
    }
    if (r & REF_TARGET_IMMEDIATE) {
        ref->target = VM_Immediate(word);
    } else {
        ref->target = VM_Load<int32_t>(sp);
        sp += 4;
    }
    // Added after the target is known, from either source: target 3 becomes 100003. TargetOperands
    // and the switches see the sum, so this must stay ahead of them.
    if (r & REF_TARGET_PLUS_100000) ref->target += 100000;
    return sp;
}

// The object (and key) an instance or keyed target carries under the reference; freed once the access ends.
struct TargetOperands {
    RValue object{}, key{};
    bool haveObject = false, haveKey = false;

    // Must follow PopReference, since the object lies beneath the index and target. Target -9
    // takes one 16-byte value, -10 takes the object and then the key, and others leave sp alone.
    uint8_t* Pop(uint8_t* sp, int32_t target) {
        if (target != -9 && target != -10) return sp;
        object = VM_LoadValue(sp);
        sp += 16;
        haveObject = true;
        if (target == -10) {
            key = VM_LoadValue(sp);
            sp += 16;
            haveKey = true;
        }
        return sp;
    }

    // The popped entries are no longer on the stack, so their references end here. The two flags
    // keep it from freeing values that were never loaded.
    void Release() {
        if (haveObject) RValue_Free(&object);
        if (haveKey) RValue_Free(&key);
    }
};

const char* NameOf(VMExecContext* context, int32_t target, int32_t id) {
    return Code_Variable_Name(VM_CodeNamesOf(context, context->running).codeName, target, id);
}

// The target number messages show: self's instance id for -1.
int32_t ShownTarget(VMExecContext* context, int32_t target) {
    if (target == TARGET_SELF && context->self && context->self->objectKind == OBJECT_KIND_INSTANCE)
        return context->self->i_id;
    return target;
}

KXObjectBase* Self(VMExecContext* context) { return context->self; }

// The slot of a scope object that holds a numbered variable, or null when the slot lies outside it.
RValue* ScopeSlot(KXObjectBase* scope, int32_t id) {
    // Ids below the base give a negative slot and are refused here, so callers can pass a built-in
    // id without harm to the lookup.
    int32_t slot = id - kVariableIdBase;
    if (slot < 0 || slot >= scope->slotCount) return nullptr;
    return scope->GetSlot(slot);
}

bool ReadLocal(KXObjectBase* locals, int32_t id, int32_t index, RValue* out) {
    if (!locals) return false;
    // A locals object without slots keeps its variables by id in a property list; one with slots
    // is addressed by number. WriteLocal makes the same choice, so the two must change together.
    if (locals->slotCount == 0) return locals->properties && locals->properties->GetVar(id, index, out);
    return Array_GetElement(out, locals->GetSlot(id - kVariableIdBase), index);
}

void WriteLocal(KXObjectBase* locals, int32_t id, int32_t index, RValue* value) {
    // Without a locals object the write is dropped without a report. The property list is created
    // by the first write that needs it.
    if (!locals) return;
    if (locals->slotCount == 0) {
        if (!locals->properties) locals->properties = new CVariableList();
        locals->properties->SetVar(id, index, value);
    } else {
        Array_SetElement(locals->GetSlot(id - kVariableIdBase), value, index);
    }
}

}  // namespace

// The slot of a local variable (slot number = id - 100000) of the running code's locals object, by its slot
// index when it is there.
static RValue* LocalSlot(VMExecContext* context, int32_t slot) {
    KXObjectBase* locals = context->locals;
    // The unsigned comparison also rejects negative slots. A slot outside the table, or not
    // entered in it, is found by IndexedSlot instead.
    if (static_cast<uint32_t>(slot) < static_cast<uint32_t>(kSlotIndexSize) && locals->slotIndex && locals->slotIndex[slot])
        return locals->slotIndex[slot];
    return locals->IndexedSlot(slot);
}

// ---- Fast pushes --------------------------------------------------------------------------------------

static uint8_t* PushSlot(uint8_t* sp, VMExecContext* context, KXObjectBase* owner, int32_t id, int32_t scope) {
    // For locals, owner serves only as the null check; the slot itself is looked up through
    // context->locals.
    RValue* slot = !owner ? nullptr
                   : scope == TARGET_LOCAL ? LocalSlot(context, id - kVariableIdBase)
                                           : owner->GetSlot(id - kVariableIdBase);
    sp -= 16;
    // A missing owner and an unset slot end alike: a report, then an undefined entry. Both
    // branches fill the 16 bytes taken above, so the stack depth does not depend on the outcome.
    if (!slot || RValue_Kind(slot) == VALUE_UNSET) {
        VMError(context, "%s variable %s(%d, %d) not set before reading it.", scope == TARGET_LOCAL ? "local" : "global",
                NameOf(context, scope, id), id, kUnsetIndexArgument);
        RValue undefined;
        RValue_SetUndefined(&undefined);
        VM_StoreValue(sp, undefined);
    } else {
        PushCopy(sp, slot);
    }
    return VM_GrowStack(sp, context);
}

uint8_t* DoPushLocal(uint32_t, uint8_t* sp, const uint8_t* operand, VMExecContext* context) {
    // The mask drops the flag bits, so this form reads the whole variable and pops no index or
    // target.
    int32_t id = static_cast<int32_t>(VM_Load<uint32_t>(operand) & 0x0FFFFFFF);
    return PushSlot(sp, context, VM_Locals(context), id, TARGET_LOCAL);
}

uint8_t* DoPushGlobal(uint32_t, uint8_t* sp, const uint8_t* operand, VMExecContext* context) {
    // Globals use the same id numbering as locals; only the owner and the scope named in the
    // message differ.
    int32_t id = static_cast<int32_t>(VM_Load<uint32_t>(operand) & 0x0FFFFFFF);
    return PushSlot(sp, context, g_Script.globals.GlobalObject, id, TARGET_GLOBAL);
}

uint8_t* DoPushBuiltin(uint32_t, uint8_t* sp, const uint8_t* operand, VMExecContext* context) {
    // Here the operand is a direct index into the built-in table, with no base to subtract. The
    // mask keeps it from being negative, so the upper bound is the only check needed.
    int32_t index = static_cast<int32_t>(VM_Load<uint32_t>(operand) & 0x0FFFFFFF);
    sp -= 16;
    RValue value{};
    if (index < g_Script.variables.builtinCount) {
        if (g_Script.variables.builtins[index].getter) g_Script.variables.builtins[index].getter(nullptr, ARRAY_NO_INDEX, &value);
    } else {
        VMError(context, "DoPushBuiltin :: variable index is out of range %d max is %d", index, g_Script.variables.builtinCount);
    }
    // A built-in without a getter, or an index out of range, still pushes the value as it was
    // initialised.
    VM_StoreValue(sp, value);
    return VM_GrowStack(sp, context);
}

// ---- Push of a variable reference ---------------------------------------------------------------------

uint8_t* VM_PushVariable(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* context) {
    // The result is dropped because the code below reads context->locals; the call has to come
    // before that.
    VM_Locals(context);
    // Fast path: a whole numbered local that is set and holds no array.
    if ((word & 0x40000000u) && VM_Immediate(word) == TARGET_LOCAL && context->locals &&
        context->locals->slotCount > 0) {
        uint32_t r = VM_Load<uint32_t>(operand);
        // With these flags nothing of the reference is on the stack, so sp can be used as it
        // stands. An index, a popped target or a shifted target needs the general decoding.
        if ((r & (REF_NO_INDEX | REF_TARGET_IMMEDIATE | REF_TARGET_PLUS_100000)) == (REF_NO_INDEX | REF_TARGET_IMMEDIATE)) {
            RValue* slot = LocalSlot(context, static_cast<int32_t>(r & 0x0FFFFFFF) - kVariableIdBase);
            uint32_t kind = RValue_Kind(slot);
            // Unset slots go on to the general path for its reports, and arrays for its element
            // access.
            if (kind != VALUE_UNSET && kind != VALUE_ARRAY) {
                sp -= 16;
                PushCopy(sp, slot);
                return VM_GrowStack(sp, context);
            }
        }
    }
    // Fast path: a whole variable of self (a built-in variable, or a set slot that holds no array).
    if ((word & 0x40000000u) && VM_Immediate(word) == TARGET_SELF) {
        uint32_t r = VM_Load<uint32_t>(operand);
        if ((r & (REF_NO_INDEX | REF_TARGET_IMMEDIATE | REF_TARGET_PLUS_100000)) == (REF_NO_INDEX | REF_TARGET_IMMEDIATE)) {
            int32_t id = static_cast<int32_t>(r & 0x0FFFFFFF);
            CInstance* self = context->self;
            // Ids below the limit belong to built-in variables and are read through a getter; the
            // others are slot numbers above kVariableIdBase.
            if (id < kBuiltinVariableIdLimit) {
                if (id < g_Script.variables.builtinCount && g_Script.variables.builtins[id].getter) {
                    RValue out;
                    out.val.int64 = 0;
                    out.flags = 0;
                    out.kind = VALUE_UNSET;
                    // The getter receives null when self is some other kind of object, so it is
                    // never handed a non-instance as an instance.
                    CInstance* instance = self && self->objectKind == OBJECT_KIND_INSTANCE ? self : nullptr;
                    if (g_Script.variables.builtins[id].getter(instance, ARRAY_NO_INDEX, &out) && RValue_Kind(&out) != VALUE_UNSET) {
                        if (RValue_Kind(&out) == VALUE_INT32) out.val.int64 = static_cast<uint32_t>(out.val.int32);
                        // The getter's result moves into the entry with the reference it holds, so
                        // out is not freed on this path.
                        sp -= 16;
                        VM_StoreValue(sp, out);
                        return VM_GrowStack(sp, context);
                    }
                    // The getter declined or left the value unset. What it wrote is freed, and the
                    // general path makes its own attempt with sp unchanged.
                    RValue_Free(&out);
                }
            } else if (self && self->slotCount > 0 && self != g_Script.globals.GlobalObject) {
                // Reached only when self has slots and is not the global object; those cases are
                // left to the general path.
                RValue* slot = self->GetSlot(id - kVariableIdBase);
                uint32_t kind = RValue_Kind(slot);
                if (kind != VALUE_UNSET && kind != VALUE_ARRAY) {
                    sp -= 16;
                    PushCopy(sp, slot);
                    return VM_GrowStack(sp, context);
                }
            }
        }
    }
    return VM_PushVariableGeneral(word, sp, operand, context);
}

// Reads into out according to the target and then pushes one 16-byte entry. The entry is pushed
// even after a failed lookup whose report returns, so the instructions that follow find the stack
// depth they expect.
uint8_t* VM_PushVariableGeneral(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* context) {
    VM_Locals(context);
    Reference ref;
    uint32_t bits;
    sp = PopReference(word, operand, sp, &ref, &bits);
    TargetOperands taken;
    sp = taken.Pop(sp, ref.target);

    RValue out;
    out.val.int64 = 0;
    out.flags = 0;
    out.kind = VALUE_UNSET;
    // The lookups below set these shared fields on failure. A value left from an earlier access
    // would select the wrong message.
    g_Script.variables.Variable_LookupFailed = 0;
    g_Script.values.ArrayIndexError.failed = 0;
    bool found = false;
    switch (ref.target) {
    case TARGET_SELF:
        found = Variable_GetValue_Direct(Self(context), ref.id, ref.index, &out);
        break;
    case TARGET_OTHER:
        found = Variable_GetValue_Direct(context->other, ref.id, ref.index, &out);
        break;
    case TARGET_ALL:
        found = Variable_GetOnTarget(TARGET_ALL, ref.id, ref.index, &out);
        break;
    case TARGET_NOONE:
        // No lookup is made; setting the field by hand leads to the message about a missing
        // instance.
        g_Script.variables.Variable_LookupFailed = 1;
        break;
    case TARGET_GLOBAL:
        found = Variable_Global_Get(ref.id, ref.index, &out);
        break;
    case TARGET_BUILTIN:
        // The id decides where a built-in lives: flagged ones are read from the global side, the
        // rest from self.
        found = Variable_Global_IsFlagged(ref.id) ? Variable_Global_Get(ref.id, ref.index, &out)
                                                  : Variable_GetValue_Direct(Self(context), ref.id, ref.index, &out);
        break;
    case TARGET_LOCAL:
        found = ReadLocal(context->locals, ref.id, ref.index, &out);
        break;
    case -8:
        // A local hides a variable of self with the same id; self is asked only when the local
        // read fails.
        found = ReadLocal(context->locals, ref.id, ref.index, &out);
        if (!found) found = Variable_GetValue_Direct(Self(context), ref.id, ref.index, &out);
        break;
    // With the object layer off, found becomes true without a read: out stays unset and only the
    // "not set" message appears. With it on, the object and key popped earlier go to the reader.
    case -9:
    case -10:
    case -13:
        // Properties and enclosing arguments belong to the object layer.
        found = !g_Script.objects.objectLayerOn ||
                JS_VMReadProperty(ref.target, ref.id, VM_CodeNamesOf(context, context->running).codeName, context->locals, &taken.object, &taken.key, &out);
        break;
    case -11:
        found = Variable_GetFromScopeChain(ref.id, ref.index, &out);
        break;
    case -12:
        // Walks outward from the running code's locals and stops at the first scope that yields a
        // set value, so inner variables hide outer ones. In each scope the numbered slot is tried
        // before the property list.
        for (KXObjectBase* scope = context->locals; scope && RValue_Kind(&out) == VALUE_UNSET; scope = scope->outerScope) {
            if (RValue* slot = ScopeSlot(scope, ref.id)) {
                if (RValue_Kind(slot) != VALUE_UNSET) found = Array_GetElement(&out, slot, ref.index);
            }
            // Only a list that holds the id answers: a missing id would read as 0 and end the walk.
            if (RValue_Kind(&out) == VALUE_UNSET && scope->properties && scope->properties->Find(ref.id))
                found = scope->properties->GetVar(ref.id, ref.index, &out) && RValue_Kind(&out) != VALUE_UNSET;
        }
        break;
    // Nothing is looked up: the entry pushed is an unset value, and found is true so that no
    // lookup failure is reported.
    case -14:
        found = true;
        break;
    default:
        found = Variable_GetOnTarget(ref.target, ref.id, ref.index, &out);
        if (!found && !g_Script.values.ArrayIndexError.failed && g_Script.variables.Variable_LookupFailed)
            VMError(context, "Unable to find any instance for object index '%d' name '%s'", ref.target,
                    g_ScriptSlots.objectName(ref.target));
        break;
    }
    // The read is finished and the messages below use only ref, so the object and key can go now.
    taken.Release();

    // An unset result is reported only while the object layer is off; with it on the unset value
    // is pushed without this message.
    if (RValue_Kind(&out) == VALUE_UNSET && !g_Script.objects.objectLayerOn) {
        VMError(context, "Variable %s.%s(%d, %d) not set before reading it.",
                Variable_TargetName(ShownTarget(context, ref.target)), NameOf(context, ref.target, ref.id), ref.id,
                ref.index);
    }
    if (!found) {
        // The index failure is tested first because it carries the most detail; a missing instance
        // comes next, and the general message covers what is left.
        if (g_Script.values.ArrayIndexError.failed) {
            VMError(context, "Push :: Execution Error - Variable Index [%d,%d] out of range [%d,%d] - %d.%s(%d,%d)",
                    g_Script.values.ArrayIndexError.row, g_Script.values.ArrayIndexError.column, g_Script.values.ArrayIndexError.rowCount, g_Script.values.ArrayIndexError.rowLength,
                    ref.target, NameOf(context, ref.target, ref.id), ref.id, ref.index);
        } else if (g_Script.variables.Variable_LookupFailed) {
            VMError(context, "Unable to find any instance for object index '%d' name '%s'", ref.target,
                    g_ScriptSlots.objectName(ref.target));
        } else {
            VMError(context, "Push :: Execution Error - Variable Get %d.%s(%d, %d)", ShownTarget(context, ref.target),
                    NameOf(context, ref.target, ref.id), ref.id, ref.index);
        }
    }
    if (RValue_Kind(&out) == VALUE_INT32) out.val.int64 = static_cast<uint32_t>(out.val.int32);
    sp -= 16;
    // Ownership of out passes to the stack entry, which is why no reference is added and out is
    // not freed.
    VM_StoreValue(sp, out);
    return VM_GrowStack(sp, context);
}

// ---- Pop into a variable reference --------------------------------------------------------------------

namespace {
// An index failure is reported even when setOk is true, and it takes the place of the read-only
// message. The caller must have cleared the shared failure field before the set.
void SetFailed(VMExecContext* context, const Reference& ref, bool setOk) {
    if (g_Script.values.ArrayIndexError.failed) {
        VMError(context, "Pop :: Execution Error - Variable Index [%d,%d] out of range [%d,%d] - %d.%s(%d,%d)",
                g_Script.values.ArrayIndexError.row, g_Script.values.ArrayIndexError.column, g_Script.values.ArrayIndexError.rowCount, g_Script.values.ArrayIndexError.rowLength,
                ref.target, NameOf(context, ref.target, ref.id), ref.id, ref.index);
    } else if (!setOk) {
        VMError(context, "Pop :: Execution Error - Variable set failed %s - read only variable?",
                NameOf(context, ref.target, ref.id));
    }
}

// Pushes the answer a delete leaves in place of its operands; as with any push, the returned sp
// must be kept.
uint8_t* PushBool(uint8_t* sp, bool value, VMExecContext* context) {
    sp -= 16;
    RValue b{};
    RValue_InitBool(&b, value);
    VM_StoreValue(sp, b);
    return VM_GrowStack(sp, context);
}
}  // namespace

// Gives code outside the unnamed namespace the same reporting, for a variable set as a whole. The
// shared index failure field still counts here, even with set true.
void VM_BuiltinNotSet(int32_t target, int32_t id, bool set, VMExecContext* context) {
    SetFailed(context, Reference{id, target, ARRAY_NO_INDEX}, set);
}

// The form says where the value lies. With VM_TYPE_INT32 it is on top of the reference's entries;
// with VM_TYPE_VARIABLE the reference comes first and the value is beneath. Popping in the wrong
// order would read the value as an index or target. A delete pushes a bool in most scopes; a store
// leaves nothing.
uint8_t* VM_PopVariable(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* context) {
    VM_Locals(context);
    uint32_t form = VM_Type1(word), valueType = VM_Type2(word);
    // Fast path: a whole value into a numbered local, neither side an array: the stack's reference moves
    // into the slot.
    if (form == VM_TYPE_VARIABLE && valueType == VM_TYPE_VARIABLE && VM_Immediate(word) == TARGET_LOCAL &&
        (word & 0x40000000u)) {
        uint32_t r = VM_Load<uint32_t>(operand);
        KXObjectBase* locals = context->locals;
        if ((r & (REF_NO_INDEX | REF_TARGET_IMMEDIATE | REF_TARGET_PLUS_100000)) == (REF_NO_INDEX | REF_TARGET_IMMEDIATE) &&
            locals && locals->slotCount > 0) {
            uint32_t kind = VM_EntryKind(sp);
            RValue* slot = LocalSlot(context, static_cast<int32_t>(r & 0x0FFFFFFF) - kVariableIdBase);
            uint32_t old = RValue_Kind(slot);
            if (kind != VALUE_ARRAY && kind != VALUE_UNSET && old != VALUE_ARRAY) {
                // The old string or pointer has to be released before its slot is overwritten; the
                // other kinds that get this far are simply replaced.
                if (old == VALUE_STRING || old == VALUE_PTR) RValue_Free(slot);
                // The whole entry moves, flags included. No count changes, and raising sp drops
                // the entry without freeing it, since the slot now holds that reference.
                memcpy(slot, sp, sizeof(RValue));
                return sp + 16;
            }
        }
    }
    RValue value{};
    bool ok = true;
    if (form == VM_TYPE_INT32) sp = VM_ReadPopValue(valueType, sp, &value, &ok);
    Reference ref;
    uint32_t bits;
    sp = PopReference(word, operand, sp, &ref, &bits);
    TargetOperands taken;
    sp = taken.Pop(sp, ref.target);
    bool isDelete = false, isDeclare = false;
    if (form == VM_TYPE_VARIABLE) {
        // Neither a delete nor a declaration has a value on the stack, so nothing is popped for
        // them beyond the reference.
        if (valueType == VM_TYPE_DELETE) isDelete = true;
        else if (valueType == VM_TYPE_DECLARE) isDeclare = true;
        else sp = VM_ReadPopValue(valueType, sp, &value, &ok);
    }
    if (!ok) {
        VMError(context, "Pop :: Execution Engine");
        return sp;
    }
    if (form == VM_TYPE_INT32 && valueType == VM_TYPE_VARIABLE && (bits & REF_CLEAR_CONFIGURABLE))
        value.flags &= ~RVALUE_FLAG_CONFIGURABLE;
    if (isDeclare) {
        value.kind = VALUE_UNSET;
        if (ref.target == -12) {
            // A declaration for target -12 stores undefined in the running code's own locals and
            // does not search outer scopes. The first id, kVariableIdBase itself, is skipped.
            if (ref.id != kVariableIdBase && context->locals) {
                RValue undefined;
                RValue_SetUndefined(&undefined);
                WriteLocal(context->locals, ref.id, ref.index, &undefined);
            }
            goto done;
        }
    }
    if (g_Script.objects.objectLayerOn) {
        // Deleting a property needs an object; an unset one raises a script error, and no bool is
        // pushed.
        if (isDelete && (ref.target == -9 || ref.target == -10) && RValue_Kind(&taken.object) == VALUE_UNSET) {
            JS_ThrowReferenceError("Cannot find variable to delete");
            goto done;
        }
        if (!isDelete && RValue_Kind(&value) == VALUE_UNSET) {
            // A declaration carries no value and stores nothing; any other unset value is the script's error.
            if (!isDeclare) {
                std::string message = "Attempting to set variable ";
                message += NameOf(context, ref.target, ref.id);
                message += " to an invalid value";
                JS_ThrowReferenceError(message.c_str());
            }
            goto done;
        }
    }

    // SetFailed reads this field after the store, so a failure from an earlier instruction must
    // not remain in it.
    g_Script.values.ArrayIndexError.failed = 0;
    switch (ref.target) {
    case TARGET_SELF:
    case TARGET_OTHER: {
        // Variables of an instance are not deleted: the answer is false and the variable keeps its
        // value.
        if (isDelete) {
            sp = PushBool(sp, false, context);
            break;
        }
        bool setOk = Variable_SetValue_Direct(ref.target == TARGET_SELF ? Self(context) : context->other, ref.id,
                                              ref.index, &value);
        SetFailed(context, ref, setOk);
        break;
    }
    case TARGET_GLOBAL:
        if (isDelete) sp = PushBool(sp, false, context);
        else Variable_Global_Set(ref.id, ref.index, &value);
        break;
    case TARGET_BUILTIN:
        if (isDelete) {
            sp = PushBool(sp, false, context);
        } else if (Variable_Global_IsFlagged(ref.id)) {
            Variable_Global_Set(ref.id, ref.index, &value);
        } else {
            SetFailed(context, ref, Variable_SetValue_Direct(Self(context), ref.id, ref.index, &value));
        }
        break;
    case TARGET_LOCAL:
        if (isDelete) {
            // A local is not removed either. The answer is true only if reading it gives
            // undefined, and the copy read for that test is freed again.
            RValue current{};
            current.kind = VALUE_UNSET;
            bool holdsUndefined = ReadLocal(context->locals, ref.id, ref.index, &current) &&
                                  RValue_Kind(&current) == VALUE_UNDEFINED;
            RValue_Free(&current);
            sp = PushBool(sp, holdsUndefined, context);
        } else {
            WriteLocal(context->locals, ref.id, ref.index, &value);
        }
        break;
    // Writing differs from reading here: if there is a locals object the value goes there, even
    // when the local did not exist before. Self is used only without one.
    case -8:
        if (isDelete) sp = PushBool(sp, false, context);
        else if (context->locals) WriteLocal(context->locals, ref.id, ref.index, &value);
        else if (context->self) SetFailed(context, ref, Variable_SetValue_Direct(Self(context), ref.id, ref.index, &value));
        break;
    case -11:
        if (isDelete) sp = PushBool(sp, Variable_Delete(ref.id, ref.index), context);
        else Variable_SetOnScopeChain(ref.id, ref.index, &value);
        break;
    case -12: {
        bool stored = false;
        // Follows the same order as the read for -12, so a store reaches the variable that a read
        // would find. The first scope holding the id ends the walk.
        for (KXObjectBase* scope = context->locals; scope && !stored; scope = scope->outerScope) {
            RValue* slot = ScopeSlot(scope, ref.id);
            if (slot && RValue_Kind(slot) != VALUE_UNSET) {
                if (isDelete) {
                    // Only a slot flagged configurable gives up its value. It turns into
                    // undefined, not unset, so a later walk still stops at this scope.
                    bool configurable = (slot->flags & RVALUE_FLAG_CONFIGURABLE) != 0;
                    if (configurable) {
                        RValue_Free(slot);
                        RValue_SetUndefined(slot);
                    }
                    sp = PushBool(sp, configurable, context);
                } else {
                    Array_SetElement(slot, &value, ref.index);
                }
                stored = true;
            } else if (scope->properties && scope->properties->Find(ref.id)) {
                // An entry in a property list stays where it is; the answer tells only whether it
                // already reads as undefined.
                if (isDelete) {
                    RValue current{};
                    current.kind = VALUE_UNSET;
                    scope->properties->GetVar(ref.id, ref.index, &current);
                    sp = PushBool(sp, RValue_Kind(&current) == VALUE_UNDEFINED, context);
                    RValue_Free(&current);
                } else {
                    scope->properties->SetVar(ref.id, ref.index, &value);
                }
                stored = true;
            }
        }
        // No scope held the id. A delete answers false; a store is reported as failed and creates
        // no variable.
        if (!stored && isDelete) sp = PushBool(sp, false, context);
        else if (!stored && context->locals) SetFailed(context, ref, false);
        break;
    }
    case -9:
    case -10:
    case -13: {
        // Properties and enclosing arguments belong to the object layer.
        RValue answer{};
        // The answer starts as false, so a delete with the object layer off still has a bool to
        // push.
        RValue_InitBool(&answer, false);
        if (g_Script.objects.objectLayerOn &&
            !JS_VMWriteProperty(ref.target, ref.id, context->locals, &taken.object, &taken.key, &value, isDelete, &answer))
            VMError(context, "Unable to find any instance for argument scope '%d / %d'", ref.id & 0xFF, (ref.id >> 8) & 0xFF);
        if (isDelete) {
            sp -= 16;
            VM_StoreValue(sp, answer);
            sp = VM_GrowStack(sp, context);
        }
        break;
    }
    default:
        // Targets from zero up are resolved by the target lookup. A negative target without a case
        // of its own is reported and nothing is stored.
        if (ref.target >= 0) {
            if (isDelete) {
                sp = PushBool(sp, false, context);
                break;
            }
            bool setOk = Variable_SetOnTarget(ref.target, ref.id, ref.index, &value);
            SetFailed(context, ref, setOk);
        } else {
            VMError(context, "Pop :: Execution Error - Variable references invalid object (%d).%s", ref.target,
                    NameOf(context, ref.target, ref.id));
        }
        break;
    }
// The early exits jump here so that the popped operands and the value are freed once. C++ rejects
// a goto that skips an initialised variable in the same scope, so declare new ones inside a block.
done:
    taken.Release();
    // The fast path, which moves its entry into the slot, has returned long before this and never
    // loads value.
    RValue_Free(&value);
    return sp;
}

// The property iterator and the for-in hooks. The named-property cursor remembers the key of the next
// node rather than holding on to the node, so a walk survives the deletion of any property.
#include <cstdio>
#include <cstring>

#include "script/js_iterator.h"
#include "script/js_object.h"
#include "script/variable_list.h"
#include "script/variable_names.h"
#include "script/value_convert.h"
#include "script/vm.h"

namespace {

// The node of a bucket at a position in its chain, or null.
VariableNode* NodeAt(const CVariableList* list, int32_t bucket, int32_t ordinal) {
    VariableNode* node = list->buckets[bucket];
    // Running off the chain gives null, which Step takes as the end of the bucket: a chain of two
    // nodes has nothing at ordinal 2.
    for (int32_t i = 0; node && i < ordinal; i++) node = node->chain;
    return node;
}

// String keys match by their text, so a key copied earlier still finds its node; a null text
// counts as empty. Other kinds are left to RValue_Equal.
bool SameKey(const RValue* a, const RValue* b) {
    if (RValue_Kind(a) != RValue_Kind(b)) return false;
    if (RValue_Kind(a) == VALUE_STRING) {
        const char* x = RValue_GetCString(a);
        const char* y = RValue_GetCString(b);
        return strcmp(x ? x : "", y ? y : "") == 0;
    }
    return RValue_Equal(a, b);
}

// Compares identity, not content: objects match by pointer and strings by the reference they hold.
// Flags are ignored.
bool SameValueBits(const RValue* a, const RValue* b) {
    return RValue_Kind(a) == RValue_Kind(b) && a->val.int64 == b->val.int64;
}

}  // namespace

// Deleting the child runs its destructor in turn, so the iterators of the whole prototype chain go
// together. The objects being walked are not owned and are left alone.
CPropertyIterator::~CPropertyIterator() {
    delete child;
    RValue_Free(&nodeKey);
}

// Restarts the iterator on a new object, dropping any earlier walk. It also resets walkPrototypes,
// includeInternal and outermost, so callers must set those after Init, as JS_ForInIterator and
// Next do.
void CPropertyIterator::Init(KXObjectBase* target, uint32_t filterBits) {
    delete child;
    child = nullptr;
    object = target;
    filter = filterBits;
    index = 2;
    walkPrototypes = 0;
    includeInternal = 0;
    outermost = nullptr;
    bucket = 0;
    nodeOrdinal = 0;
    RValue_Free(&nodeKey);
    RValue_SetUndefined(&nodeKey);
    node = nullptr;
    // Numbered slots begin at 2 for ordinary objects: a slotCount of 5 visits 2, 3 and 4, and a
    // count of 2 or less goes straight to the elements.
    phase = object && object->slotMap && object->slotCount > 2 ? 0 : 1;
    // The global object's slots are all global variables, from the first; it has no elements.
    if (object && object == g_Script.globals.GlobalObject) {
        index = 0;
        phase = object->slotMap ? 0 : 2;
    }
    if (phase == 1) index = 0;
    if (!object) phase = 3;
}

// Both outputs are overwritten without being released, so the caller must pass empty storage and
// release what it gets. The position lives in phase and index or the bucket cursor, which lets
// each call take up where the last one stopped.
bool CPropertyIterator::Step(RValue* name, RValue* value) {
    char text[32];
    while (phase != 3) {
        if (phase == 0) {
            const bool global = object == g_Script.globals.GlobalObject;
            if (index >= object->slotCount || !object->slotMap) {
                phase = global ? 2 : 1;
                index = 0;
                continue;
            }
            // The index moves on before the value is looked at, so an empty slot cannot hold up
            // the loop.
            int32_t slot = index++;
            RValue* v = object->slotMap->FindValue(slot);
            if (!v || JS_IsUnset(v)) continue;
            RValue_SetUndefined(name);
            // The name lookup takes the slot number plus 100000: slot 7 asks for 100007.
            RValue_MakeString(name, Code_Variable_Name(nullptr, global ? TARGET_GLOBAL : TARGET_SELF, slot + 100000));
            RValue_SetUndefined(value);
            RValue_CopyNew(value, v);
            value->flags = v->flags;
            return true;
        }
        if (phase == 1) {
            // Storage and count are read again on each step, so elements appended during the walk
            // are still reached. Unset elements are handed out too; Next is what drops them.
            KXObjectBase* storage = JS_ArrayStorage(object);
            if (!storage || index >= storage->slotCount) {
                phase = 2;
                bucket = 0;
                nodeOrdinal = 0;
                continue;
            }
            int32_t i = index++;
            snprintf(text, sizeof text, "%d", i);
            RValue_SetUndefined(name);
            RValue_MakeString(name, text);
            RValue_SetUndefined(value);
            RValue_CopyNew(value, &storage->values[i]);
            value->flags = storage->values[i].flags;
            return true;
        }
        // Phase 2: find the remembered key again in its bucket (it may have moved or gone).
        const CVariableList* list = object->properties;
        if (!list) {
            phase = 3;
            break;
        }
        if (bucket >= CVariableList::kBucketCount) {
            phase = 3;
            break;
        }
        VariableNode* current = nullptr;
        // An undefined key means there is none to look for: either the bucket is just being
        // entered, or the last node yielded had no successor and the ordinal now points past the
        // end.
        if (RValue_Kind(&nodeKey) != VALUE_UNDEFINED) {
            int32_t ordinal = 0;
            // In a chain A, B, C, yielding A remembers key B at ordinal 1. If A is then deleted, B
            // is found at 0 and the ordinal is corrected; if B is deleted instead, position 1 now
            // holds C and the walk goes on there.
            for (VariableNode* n = list->buckets[bucket]; n; n = n->chain, ordinal++) {
                if (SameKey(&n->key, &nodeKey)) {
                    current = n;
                    nodeOrdinal = ordinal;
                    break;
                }
            }
            // The remembered node went away: go on from the position it held.
            if (!current) current = NodeAt(list, bucket, nodeOrdinal);
        } else {
            current = NodeAt(list, bucket, nodeOrdinal);
        }
        // The bucket is finished. Ordinal and key are reset together, since a key left over from
        // it would be searched for in the wrong chain.
        if (!current) {
            bucket++;
            nodeOrdinal = 0;
            RValue_Free(&nodeKey);
            RValue_SetUndefined(&nodeKey);
            continue;
        }
        RValue_SetUndefined(name);
        RValue_CopyNew(name, &current->key);
        name->flags = 0;
        RValue_SetUndefined(value);
        RValue_CopyNew(value, &current->value);
        value->flags = current->value.flags;
        // Remember the next node of the chain by key.
        RValue_Free(&nodeKey);
        RValue_SetUndefined(&nodeKey);
        nodeOrdinal++;
        if (current->chain) RValue_CopyNew(&nodeKey, &current->chain->key);
        return true;
    }
    return false;
}

// Filters what Step produces, then continues on the prototype through a child iterator. Skipped
// names are released here, so the caller receives only the one that is returned.
bool CPropertyIterator::Next(RValue* name) {
    RValue value;
    while (phase != 3 && Step(name, &value)) {
        const char* text = RValue_GetCString(name);
        // Internal names such as "[[HasInstance]]" are hidden unless includeInternal is set.
        bool skip = !includeInternal && RValue_Kind(name) == VALUE_STRING && text && strlen(text) > 2 &&
                    text[0] == '[' && text[1] == '[';
        if (!skip && (filter & 1) && !(value.flags & RVALUE_FLAG_ENUMERABLE)) skip = true;
        if (!skip && JS_IsUnset(&value)) skip = true;
        if (!skip && outermost) {
            // Only a name no nearer object shadows comes from a prototype.
            RValue near, here;
            const char* key = text ? text : "";
            JS_GetProperty(outermost, &near, key);
            JS_GetProperty(object, &here, key);
            // If the starting object has x = 1 and its prototype x = 2, the two lookups give 1 and
            // 2, and the prototype's x is skipped.
            skip = !SameValueBits(&near, &here);
            JS_Release(&near);
            JS_Release(&here);
        }
        JS_Release(&value);
        if (!skip) return true;
        JS_Release(name);
    }
    if (!walkPrototypes || !object) return false;
    if (!child) {
        KXObjectBase* prototype = JS_GetPrototype(object);
        if (!prototype) return false;
        child = new CPropertyIterator();
        child->Init(prototype, filter);
        child->walkPrototypes = 1;
        // The starting object is handed down the whole chain, so each level checks for shadowing
        // against it and not just against the level before.
        child->outermost = outermost ? outermost : object;
    }
    if (child->Next(name)) return true;
    delete child;
    child = nullptr;
    // Without this, the next call would find no child, build a new one and walk the prototypes
    // again.
    walkPrototypes = 0;
    return false;
}

// An iterator travels on the stack as a kind-14 value that owns it.
namespace {
class OwnedIterator : public COwnedObject {
public:
    CPropertyIterator iterator;
};
}  // namespace

// Undefined and null give an undefined result instead of an error, so a loop over them has nothing
// to visit; other values are converted to an object first.
CL_BUILTIN(JS_ForInIterator) {
    const RValue* v = argc > 0 ? Arg_Value(argc, args, 0) : nullptr;
    uint32_t kind = v ? RValue_Kind(v) : VALUE_UNDEFINED;
    if (kind == VALUE_UNDEFINED || kind == VALUE_NULL) {
        Result_Undefined(result);
        return;
    }
    RValue object;
    if (F_JS_ToObject(&object, v) != JS_DONE) {
        JS_ThrowTypeError("Cannot convert argument of for-in loop to an object");
        return;
    }
    auto* owned = new OwnedIterator();
    owned->iterator.Init(object.val.object, 1);
    owned->iterator.walkPrototypes = 1;
    Result_Release(result);
    result.val.int64 = 0;
    result.val.owned = owned;
    result.flags = 0;
    result.kind = VALUE_ITERATOR;
}

// Leaves the iterator in its argument for the next round. An undefined result marks the end of the
// walk, which cannot be mistaken for a name because names are copied from existing keys or made as
// strings.
CL_BUILTIN(JS_ForInIteratorGetNext) {
    if (argc < 1 || RValue_Kind(Arg_Value(argc, args, 0)) != VALUE_ITERATOR || !Arg_Value(argc, args, 0)->val.owned) {
        KXError("For-in loop stack inbalance - expecting the iterator to be on top of the stack at this point");
        return;
    }
    auto* owned = static_cast<OwnedIterator*>(Arg_Value(argc, args, 0)->val.owned);
    RValue name;
    if (owned->iterator.Next(&name)) {
        Result_Release(result);
        // The result takes over the reference held by name, so name must not be released here.
        result = name;
    } else {
        Result_Undefined(result);
    }
}

// Undefined is accepted because that is what JS_ForInIterator leaves for undefined and null.
CL_BUILTIN(JS_ForInIteratorDelete) {
    if (argc < 1 || RValue_Kind(Arg_Value(argc, args, 0)) == VALUE_UNDEFINED) return;
    if (RValue_Kind(Arg_Value(argc, args, 0)) != VALUE_ITERATOR) {
        KXError("For-in loop stack inbalance - expecting the iterator to be on top of the stack at this point");
        return;
    }
    delete static_cast<OwnedIterator*>(Arg_Value(argc, args, 0)->val.owned);
    // The argument is emptied in place, so that a later release of that stack value does not
    // delete the iterator a second time.
    Arg_Value(argc, args, 0)->val.owned = nullptr;
    RValue_SetUndefined(Arg_Value(argc, args, 0));
}

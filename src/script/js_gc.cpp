// The object layer's collector: marks every script object reachable from the roots with an explicit work
// list (no native recursion however long a chain), then frees the registered objects that were not
// reached. Instances are never freed here: their rooms own them; they are roots instead.
#include <cstring>
#include <unordered_set>
#include <vector>

#include "script/array.h"
#include "script/constants.h"
#include "script/instance.h"
#include "script/instance_map.h"
#include "script/js_object.h"
#include "script/slots.h"
#include "script/variable_list.h"
#include "script/vm.h"

namespace {

struct Marker {
    uint32_t generation;
    std::vector<KXObjectBase*> objects;
    std::vector<RValueArray*> arrays;
    std::unordered_set<RValueArray*> seenArrays;

    void PushObject(KXObjectBase* object) {
        if (object && object->mark != generation) {
            object->mark = generation;
            objects.push_back(object);
        }
    }

    void Value(const RValue* value) {
        switch (RValue_Kind(value)) {
            case VALUE_OBJECT:
            case VALUE_ACCESSOR:
                PushObject(value->val.object);
                break;
            case VALUE_ARRAY:
                if (value->val.array && seenArrays.insert(value->val.array).second) arrays.push_back(value->val.array);
                break;
            default:
                break;
        }
    }

    void Trace(KXObjectBase* object) {
        if (SlotMap* map = object->slotMap) {
            for (int32_t i = 0; i < map->size; i++) {
                if (SlotMap::IsLive(map->entries[i].hash) && map->entries[i].value) Value(map->entries[i].value);
            }
        }
        if (object->values) {
            int32_t count = object->slotCount < object->capacity ? object->slotCount : object->capacity;
            for (int32_t i = 0; i < count; i++) Value(&object->values[i]);
        }
        if (object->properties) {
            for (VariableNode* bucket : object->properties->buckets) {
                for (VariableNode* node = bucket; node; node = node->chain) {
                    Value(&node->key);
                    Value(&node->value);
                }
            }
        }
        PushObject(object->outerScope);
    }

    void Drain() {
        while (!objects.empty() || !arrays.empty()) {
            if (!arrays.empty()) {
                RValueArray* array = arrays.back();
                arrays.pop_back();
                for (int32_t r = 0; r < array->rowCount; r++) {
                    const RValueArrayRow& row = array->rows[r];
                    for (int32_t c = 0; c < row.length; c++) Value(&row.values[c]);
                }
                continue;
            }
            KXObjectBase* object = objects.back();
            objects.pop_back();
            Trace(object);
        }
    }
};

void MarkValueThunk(const RValue* value, void* context) { static_cast<Marker*>(context)->Value(value); }
void MarkObjectThunk(KXObjectBase* object, void* context) { static_cast<Marker*>(context)->PushObject(object); }

}  // namespace

namespace {

// Marks everything reachable from the roots; gives the generation the reached objects carry.
uint32_t MarkAll() {
    ScriptObjectState& objects = g_Script.objects;
    objects.collectGeneration++;
    if (objects.collectGeneration == 0) objects.collectGeneration = 1;
    Marker marker;
    marker.generation = objects.collectGeneration;

    marker.PushObject(g_Script.globals.GlobalObject);
    marker.PushObject(g_Script.globals.ScopeChain);
    ScriptJsState& js = g_Script.js;
    for (KXObjectBase* p : {js.objectPrototype, js.functionPrototype, js.arrayPrototype, js.stringPrototype,
                            js.numberPrototype, js.booleanPrototype, js.datePrototype, js.regexpPrototype,
                            js.clObject, js.arrayLengthAccessor})
        marker.PushObject(p);
    for (KXObjectBase* p : js.errorPrototypes) marker.PushObject(p);
    for (KXObjectBase* p : js.instanceAccessors) marker.PushObject(p);
    marker.Value(&js.thrownValue);
    InstanceIdMapIterator it;
    while (CInstance* instance = InstanceIdMap_Next(&it)) marker.PushObject(instance);
    // A persistent room left for another keeps its instances out of the id map; what they hold is theirs still.
    g_ScriptSlots.visitKeptInstances(MarkObjectThunk, &marker);
    for (int32_t i = 0; i < Code_Constant_Count(); i++) {
        if (const RValue* constant = Code_Constant_ValueAt(i)) marker.Value(constant);
    }
    // Values the upper layers hold: containers and the like.
    g_ScriptSlots.visitGcRoots(MarkValueThunk, &marker);
    marker.Drain();
    return marker.generation;
}

}  // namespace

int32_t JS_Collect() {
    // Running code holds objects in its stack and locals: collections happen between runs only.
    if (g_Script.vm.VMCurrentContext) return 0;
    uint32_t generation = MarkAll();
    int32_t freed = 0;
    ObjectTableState& table = g_Script.objects.ObjectTable;
    for (int32_t i = 0; i < table.capacity; i++) {
        KXObjectBase* object = table.objects[i];
        if (!object || object->mark == generation || object->objectKind == OBJECT_KIND_INSTANCE) continue;
        KXObjectBase_Free(object);
        freed++;
    }
    g_Script.js.lastCollectFreed = freed;
    return freed;
}

bool VM_GarbageCollect(KXObjectBase* object) {
    if (!g_Script.objects.objectLayerOn) return false;
    if (object) {
        if (g_Script.vm.VMCurrentContext) return false;
        uint32_t generation = MarkAll();
        return object->mark != generation;
    }
    JS_Collect();
    return false;
}

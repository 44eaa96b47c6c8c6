// The instances a scope target names, as with-blocks and variable access by target walk them: the
// room's active list, or an object's instance lists and the pending queues.
#include "world/instance_targets.h"

#include "script/builtin_variables.h"
#include "script/instance.h"
#include "world/object_type.h"
#include "world/world_state.h"

namespace {

// A null entry, a marked instance and a deactivated one are all passed over. Both functions below
// use this one test, so they agree on which instances a target has.
bool Eligible(const CInstance* instance) { return instance && !instance->i_marked && !instance->i_deactivated; }

}  // namespace

// Walks the object's own list first, then the object change queue, then, if asked for, the
// activation queue. A visit that returns false ends the whole walk, not just the current list. For
// TARGET_ALL only the current room's active list is walked, whatever withActivation says.
void Instance_VisitTarget(int32_t target, bool withActivation, InstanceVisit visit, void* context) {
    if (target == TARGET_ALL) {
        if (!g_World.room.current) return;
        for (CInstance* instance = g_World.room.current->activeInstances.head; instance;) {
            // Read before the visit, since the visit may take the instance out of the list and
            // change its links.
            CInstance* next = instance->next;
            if (Eligible(instance) && !visit(instance, context)) return;
            instance = next;
        }
        return;
    }
    if (target < 0 || target >= kVariableIdBase) return;
    if (CObject* object = ObjectTypeTable_Find(target)) {
        for (ObjectInstanceNode* node = object->allInstances.head; node && node->instance;) {
            ObjectInstanceNode* next = node->next;
            if (Eligible(node->instance) && !visit(node->instance, context)) return;
            node = next;
        }
    }
    const PtrList* queues[] = {&g_World.room.objectChangeList, &g_World.room.activationList};
    for (const PtrList* queue : queues) {
        if (queue == &g_World.room.activationList && !withActivation) break;
        // The count is read again each round, so an instance appended by a visit is reached in the
        // same walk.
        for (int32_t i = 0; i < queue->count; i++) {
            CInstance* instance = queue->items[i];
            if (instance && instance->i_objindex == target && Eligible(instance) && !visit(instance, context)) return;
        }
    }
}

// Must keep the order and tests of Instance_VisitTarget, or the two would disagree on the first
// instance.
CInstance* Instance_FirstOfTarget(int32_t target) {
    if (target == TARGET_ALL) {
        if (!g_World.room.current) return nullptr;
        for (CInstance* instance = g_World.room.current->activeInstances.head; instance; instance = instance->next) {
            if (Eligible(instance)) return instance;
        }
        return nullptr;
    }
    if (target < 0 || target >= kVariableIdBase) return nullptr;
    if (CObject* object = ObjectTypeTable_Find(target)) {
        for (ObjectInstanceNode* node = object->allInstances.head; node && node->instance; node = node->next) {
            if (Eligible(node->instance)) return node->instance;
        }
    }
    for (const PtrList* queue : {&g_World.room.objectChangeList, &g_World.room.activationList}) {
        for (int32_t i = 0; i < queue->count; i++) {
            CInstance* instance = queue->items[i];
            if (instance && instance->i_objindex == target && Eligible(instance)) return instance;
        }
    }
    return nullptr;
}

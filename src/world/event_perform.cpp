// Provisional event table and event performing over the object parent chain.
#include "world/event_perform.h"

#include <map>
#include <tuple>

#include "script/instance.h"
#include "world/object_type.h"
#include "world/world_state.h"

namespace {

using EventKey = std::tuple<int32_t, int32_t, int32_t>;  // object, kind, number

std::map<EventKey, ObjectEventRoutine>& Events() { return g_World.events; }

// Parent chains come from game data: a cycle must not hang the walk.
constexpr int32_t kMaxChainLength = 100000;

}  // namespace

void ObjectEvents_Set(int32_t objectIndex, int32_t kind, int32_t number, ObjectEventRoutine routine) {
    EventKey key{objectIndex, kind, number};
    if (routine) Events()[key] = routine;
    else Events().erase(key);
}

void ObjectEvents_Clear() { Events().clear(); }

void PerformEvent_Object(CInstance* self, CInstance* other, int32_t objectIndex, int32_t kind, int32_t number) {
    if (!self) return;
    int32_t steps = 0;
    for (CObject* object = ObjectTypeTable_Find(objectIndex); object && steps < kMaxChainLength;
         object = ObjectTypeTable_Find(object->parent), ++steps) {
        auto found = Events().find(EventKey{object->index, kind, number});
        if (found == Events().end()) continue;
        int32_t savedType = g_Script.run.eventType, savedNumber = g_Script.run.eventNumber, savedObject = g_Script.run.eventObject;
        g_Script.run.eventType = kind;
        g_Script.run.eventNumber = number;
        g_Script.run.eventObject = object->index;
        found->second(self, other);
        g_Script.run.eventType = savedType;
        g_Script.run.eventNumber = savedNumber;
        g_Script.run.eventObject = savedObject;
        return;
    }
}

void PerformEvent_Instance(CInstance* self, CInstance* other, int32_t kind, int32_t number) {
    if (!self) return;
    PerformEvent_Object(self, other, self->i_objindex, kind, number);
}

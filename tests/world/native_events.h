// Object events that run a C++ routine instead of compiled code, for tests that drive rooms and frames
// without building a game file.
#pragma once
#include <cstddef>
#include <cstdint>

#include "world/event_perform.h"
#include "world/object_type.h"

using NativeEventRoutine = void (*)(CInstance* self, CInstance* other);

class NativeEvent : public CEvent {
public:
    explicit NativeEvent(NativeEventRoutine routine) : m_routine(routine) { name = ""; }
    bool Execute(CInstance* self, CInstance* other) override {
        m_routine(self, other);
        return true;
    }

private:
    NativeEventRoutine m_routine;
};

// Gives the object that event (a null routine removes it) and rebuilds the per-event object lists.
inline void ObjectEvents_Set(int32_t objectIndex, int32_t kind, int32_t number, NativeEventRoutine routine) {
    CObject* object = ObjectTypeTable_Find(objectIndex);
    if (!object || kind < 0 || kind >= kEventKindCount || number < 0) return;
    std::vector<CEvent*>& list = object->events[kind];
    const auto slot = static_cast<size_t>(number);
    if (list.size() <= slot) list.resize(slot + 1, nullptr);
    delete list[slot];
    list[slot] = routine ? new NativeEvent(routine) : nullptr;
    ObjectLists_Build();
}

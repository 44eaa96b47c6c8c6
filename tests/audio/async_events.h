// Firing the pending asynchronous events the way the event pass does and keeping what each one's map held.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "data/async_requests.h"
#include "data/buffer.h"
#include "data/buffer_registry.h"
#include "data/ds_map.h"
#include "data/ds_pool.h"

namespace audiotest {

struct FiredEvent {
    int32_t subtype = 0;
    std::map<std::string, double> values;  // the map's real values by key
    // The event's buffer as it stood while the event fired (the pass deletes it afterwards).
    int32_t bufferType = -1;
    int32_t bufferUsed = -1;
};

inline std::vector<FiredEvent>& FiredEvents() {
    static std::vector<FiredEvent> events;
    return events;
}

inline int32_t& AsyncLoad() {
    static int32_t asyncLoad = -1;
    return asyncLoad;
}

inline void RecordEvent(int32_t subtype) {
    FiredEvent event;
    event.subtype = subtype;
    CDS_MapIterator entries(DsMap_FromIndex(AsyncLoad()));
    while (const SDsMapEntry* entry = entries.Next()) {
        const char* key = RValue_GetCString(&entry->key);
        if (key && RValue_Kind(&entry->value) == VALUE_REAL) event.values[key] = entry->value.val.real;
    }
    auto found = event.values.find("buffer_id");
    if (found != event.values.end()) {
        if (const IBuffer* buffer = Buffer_Get(static_cast<int32_t>(found->second))) {
            event.bufferType = buffer->type;
            event.bufferUsed = buffer->GetUsedSize();
        }
    }
    FiredEvents().push_back(event);
}

// Runs one pass of the pending-request list and answers the events it fired, in order.
inline std::vector<FiredEvent> FireEvents() {
    FiredEvents().clear();
    Async_ProcessRequests(RecordEvent, &AsyncLoad());
    return FiredEvents();
}

}  // namespace audiotest

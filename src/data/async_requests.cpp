// The pending-request list and its pass.
#include "data/async_requests.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "data/buffer_registry.h"
#include "data/data_state.h"
#include "data/ds_services.h"
#include "platform/memory.h"
#include "script/value.h"

// Keeps a singly linked list of requests in g_Data.async and turns finished ones into script
// events. A context links itself in while it is constructed, and its state decides what the pass
// does with it. Async_ProcessRequests walks the list, reports running transfers, and takes a
// finished context through process, fire and cleanup before deleting it. Posted events follow the
// same path with a small user-data record and are marked complete at once. Async_AbandonAll
// empties the list through cleanup alone, so a cleanup function must cope with a process step that
// did not run.
HTTP_REQ_CONTEXT::HTTP_REQ_CONTEXT(const char* urlText, int32_t size, AsyncProcessFn processFn,
                                   AsyncCleanupFn cleanupFn, void* user, bool append)
    : process(processFn), cleanup(cleanupFn), userData(user) {
    if (size > 0) {
        data = static_cast<uint8_t*>(CL_ALLOC(static_cast<size_t>(size)));
        memset(data, 0xFF, static_cast<size_t>(size));
        dataSize = size;
    }
    DataAsyncState& list = g_Data.async;
    // An append to an empty list takes the head branch instead, where next becomes null.
    if (append && list.head) {
        HTTP_REQ_CONTEXT* tail = list.head;
        while (tail->next) tail = tail->next;
        tail->next = this;
    } else {
        next = list.head;
        list.head = this;
    }
    if (urlText) url = KXStrDup(urlText);
    // The id is taken here, so Async_NextRequestId read just before the construction gives this
    // same number.
    id = list.nextRequestId++;
}

HTTP_REQ_CONTEXT::~HTTP_REQ_CONTEXT() {
    CL_FREE(data);
    CL_FREE(url);
    if (headersMap != -1) DsMap_Destroy(headersMap);
}

namespace {

void PostEvent(int32_t mapIndex, int32_t bufferIndex, int32_t subtype) {
    // The record's order is map, subtype, buffer, which differs from the order of the parameters.
    SAsyncEventData* event = new SAsyncEventData{mapIndex, subtype, bufferIndex};
    // The pointer need not be kept: the constructor links the context, and the pass or
    // Async_AbandonAll deletes it.
    HTTP_REQ_CONTEXT* context =
        new HTTP_REQ_CONTEXT(nullptr, 0, Async_PostedEventProcess, Async_PostedEventCleanup, event, true);
    context->state = kAsyncStateComplete;
}

// previous must be the node directly before context, or null when context is the head.
void Unlink(HTTP_REQ_CONTEXT* context, HTTP_REQ_CONTEXT* previous) {
    if (previous) previous->next = context->next;
    else g_Data.async.head = context->next;
    context->next = nullptr;
}

// Builds the map itself; process is left for the completion event.
void FireProgress(HTTP_REQ_CONTEXT* context, AsyncFireFn fire, int32_t& asyncLoad) {
    asyncLoad = -1;
    int32_t map = DsMap_CreateFromPairs(5, "id", static_cast<double>(context->id), static_cast<const char*>(nullptr),
                                        "status", 1.0, static_cast<const char*>(nullptr), "url", 0.0,
                                        context->url ? context->url : "", "contentLength",
                                        static_cast<double>(context->contentLength), static_cast<const char*>(nullptr),
                                        "sizeDownloaded", static_cast<double>(context->dataLength),
                                        static_cast<const char*>(nullptr));
    asyncLoad = map;
    fire(kAsyncSubtypeProgress);
    DsMap_Destroy(map);
    asyncLoad = -1;
}

void FireComplete(HTTP_REQ_CONTEXT* context, AsyncFireFn fire, int32_t& asyncLoad) {
    asyncLoad = -1;
    if (context->process) {
        int map = -1;
        int subtype = context->process(context, context->userData, &map);
        asyncLoad = map;
        // A subtype below 60 skips the event, yet the map is still destroyed below.
        if (subtype >= 60) fire(subtype);
        if (map >= 0) DsMap_Destroy(map);
    }
    asyncLoad = -1;
    // Cleanup finds the user data through the context, so it has to run before the delete.
    if (context->cleanup) context->cleanup(context);
    delete context;
}

}  // namespace

void Async_PostEventMap(int32_t mapIndex, int32_t subtype) { PostEvent(mapIndex, -1, subtype); }

void Async_PostEventMapBuffer(int32_t mapIndex, int32_t bufferIndex, int32_t subtype) {
    PostEvent(mapIndex, bufferIndex, subtype);
}

int Async_PostedEventProcess(HTTP_REQ_CONTEXT*, void* userData, int* asyncLoad) {
    const SAsyncEventData* event = static_cast<const SAsyncEventData*>(userData);
    *asyncLoad = event->mapIndex;
    return event->subtype;
}

// When Async_AbandonAll calls this no event has fired, and the map is released here.
void Async_PostedEventCleanup(HTTP_REQ_CONTEXT* context) {
    SAsyncEventData* event = static_cast<SAsyncEventData*>(context->userData);
    if (!event) return;
    // Normally the pass has destroyed the map already; an empty slot is passed over quietly.
    if (event->mapIndex >= 0) DsMap_Destroy(event->mapIndex);
    // The buffer that went with the event lives only as long as the event.
    if (event->bufferIndex >= 0) Buffer_Delete(event->bufferIndex);
    delete event;
    context->userData = nullptr;
}

int32_t Async_NextRequestId() { return g_Data.async.nextRequestId; }

int32_t Async_TakeRequestId() { return g_Data.async.nextRequestId++; }

// A context whose completion event is firing is already unlinked, so its id gives null.
HTTP_REQ_CONTEXT* Async_FindRequest(int32_t id) {
    for (HTTP_REQ_CONTEXT* c = g_Data.async.head; c; c = c->next) {
        if (c->id == id) return c;
    }
    return nullptr;
}

HTTP_REQ_CONTEXT* Async_ListHead() { return g_Data.async.head; }

void Async_ProcessRequests(AsyncFireFn fire, int32_t* asyncLoad) {
    // After each completion the walk starts again at the head; contexts already seen in this pass are
    // not ticked or asked for progress a second time, so a transfer reports once per pass.
    std::vector<const HTTP_REQ_CONTEXT*> seen;
    HTTP_REQ_CONTEXT* previous = nullptr;
    HTTP_REQ_CONTEXT* context = g_Data.async.head;
    while (context) {
        // Read before the tick and the handlers run: an event appended while the last context
        // reports progress waits for the next pass.
        HTTP_REQ_CONTEXT* following = context->next;
        if (!context->active) {
            previous = context;
            context = following;
            continue;
        }
        bool again = std::find(seen.begin(), seen.end(), context) != seen.end();
        if (!again && context->tick) context->tick(context);
        if (context->state == kAsyncStateComplete) {
            // Unlinked before its event fires, so handlers that add requests work on a list
            // without the context about to be deleted.
            Unlink(context, previous);
            FireComplete(context, fire, *asyncLoad);
            previous = nullptr;
            context = g_Data.async.head;
            continue;
        }
        if (!again) {
            seen.push_back(context);
            if (context->state == kAsyncStateTransfer && context->process) FireProgress(context, fire, *asyncLoad);
        }
        previous = context;
        context = following;
    }
}

void Async_AbandonAll() {
    // The head is read afresh each round, so a context added by a cleanup function is released
    // too.
    while (HTTP_REQ_CONTEXT* context = g_Data.async.head) {
        g_Data.async.head = context->next;
        context->next = nullptr;
        if (context->cleanup) context->cleanup(context);
        delete context;
    }
}

// The pending-request list: every result that arrives after the script call that asked for it
// (HTTP transfers, dialogs, saves and loads, store requests, gamepad and audio events) reaches the game
// as one context in this list, fired by the asynchronous event pass once it is complete.
#pragma once
#include <cstdint>

struct HTTP_REQ_CONTEXT;

// Builds the result map, stores its index through asyncLoad and returns the event subtype; a subtype
// below 60 fires nothing. The pass owns and destroys the map.
using AsyncProcessFn = int (*)(HTTP_REQ_CONTEXT* context, void* userData, int* asyncLoad);
// Releases the user data after the event.
using AsyncCleanupFn = void (*)(HTTP_REQ_CONTEXT* context);
// Called in every pass while the context is in the list and active.
using AsyncTickFn = void (*)(HTTP_REQ_CONTEXT* context);

// Request states the pass acts on; every other value means "not yet".
constexpr int32_t kAsyncStateCreated = 1;
constexpr int32_t kAsyncStateTransfer = 3;  // progress is reported in every pass
constexpr int32_t kAsyncStateComplete = 7;
// Subtype of the progress event of a transfer.
constexpr int32_t kAsyncSubtypeProgress = 62;

struct HTTP_REQ_CONTEXT {
    // Takes the next request id. Requests enter at the head of the list (newest first); with append
    // set they go to its tail (events posted complete, which fire in posting order). A size above 0
    // gives a result block of that size filled with 0xFF.
    HTTP_REQ_CONTEXT(const char* url, int32_t size, AsyncProcessFn process, AsyncCleanupFn cleanup, void* userData,
                     bool append);
    // Frees the result block, the URL copy and the headers map. It does not unlink the context, nor touch
    // the user data (the caller unlinks first; cleanup owns the user data).
    virtual ~HTTP_REQ_CONTEXT();
    HTTP_REQ_CONTEXT(const HTTP_REQ_CONTEXT&) = delete;
    HTTP_REQ_CONTEXT& operator=(const HTTP_REQ_CONTEXT&) = delete;

    HTTP_REQ_CONTEXT* next = nullptr;
    uint8_t active = 1;  // the pass passes over a context whose byte is 0
    int32_t state = kAsyncStateCreated;
    AsyncProcessFn process = nullptr;
    AsyncCleanupFn cleanup = nullptr;
    AsyncTickFn tick = nullptr;
    void* userData = nullptr;
    char* url = nullptr;  // memory-manager copy, or null
    int32_t id = 0;
    int32_t httpStatus = 200;
    int32_t headersMap = -1;  // a ds_map the context owns, or -1
    uint8_t* data = nullptr;  // memory-manager block of dataSize bytes, or null
    int32_t dataSize = 0;
    int32_t dataLength = 0;
    int32_t contentLength = -1;
};

// The user data of a posted event: map index, subtype, buffer index (-1 for none).
struct SAsyncEventData {
    int32_t mapIndex;
    int32_t subtype;
    int32_t bufferIndex;
};

// Posts an already complete event carrying a ready map: it fires in the next pass, after every event
// posted before it.
void Async_PostEventMap(int32_t mapIndex, int32_t subtype);
// The same with a buffer that goes with the event.
void Async_PostEventMapBuffer(int32_t mapIndex, int32_t bufferIndex, int32_t subtype);
int Async_PostedEventProcess(HTTP_REQ_CONTEXT* context, void* userData, int* asyncLoad);
void Async_PostedEventCleanup(HTTP_REQ_CONTEXT* context);

// The id the next context will get: producers that must return it before building the context read it.
int32_t Async_NextRequestId();
// Takes the next request id for a request that builds no context (the counter moves on).
int32_t Async_TakeRequestId();
// The context with that id still in the list, or null.
HTTP_REQ_CONTEXT* Async_FindRequest(int32_t id);
HTTP_REQ_CONTEXT* Async_ListHead();

// Fires the asynchronous "other" event of a subtype for every instance; the variable scripts read as
// async_load holds the event's map meanwhile.
using AsyncFireFn = void (*)(int32_t subtype);
// One pass over the list (the asynchronous event pass calls it): progress events of transfers, then
// each complete context fired, its map destroyed, its cleanup called and the context deleted.
// asyncLoad is the caller's async_load variable: it holds the event's map while the event fires and -1
// before and after each event.
void Async_ProcessRequests(AsyncFireFn fire, int32_t* asyncLoad);
// Shut-down: every context still in the list is cleaned up and deleted without an event.
void Async_AbandonAll();

/*
 * Carries out queued buffer saves and loads as requests that the asynchronous pass works through.
 * A request takes over a chain of items and a folder name, and its tick function reads or writes
 * one file per item before marking the request complete. The event map then reports the outcome to
 * the script. Items wait in the shared g_Net.bufferAsync until BufferAsync_CreateRequest moves
 * them into a request, whose destructor later frees them.
 */
#include "net/buffer_async.h"

#include <string>

#include "data/buffer.h"
#include "data/buffer_registry.h"
#include "data/ds_services.h"
#include "net/net_state.h"
#include "platform/memory.h"
#include "platform/sandbox.h"
#include "script/value.h"

ASYNC_SAVE_LOAD_REQ_CONTEXT::ASYNC_SAVE_LOAD_REQ_CONTEXT(bool save, AsyncSaveLoadItem* chain, const char* groupName)
    : HTTP_REQ_CONTEXT(nullptr, 0, BufferAsync_BuildEventMap, nullptr, nullptr, false),
      items(chain),
      name(KXStrDup(groupName)),
      isSave(save ? 1 : 0) {
    tick = BufferAsync_Process;
}

ASYNC_SAVE_LOAD_REQ_CONTEXT::~ASYNC_SAVE_LOAD_REQ_CONTEXT() {
    BufferAsync_FreeItems(items);
    CL_FREE(name);
}

void BufferAsync_FreeItems(AsyncSaveLoadItem* chain) {
    while (chain) {
        // The link is read first because the item is deleted before the loop moves on.
        AsyncSaveLoadItem* next = chain->next;
        CL_FREE(chain->fileName);
        CL_FREE(chain->data);
        delete chain;
        chain = next;
    }
}

int32_t BufferAsync_CreateRequest(bool save, AsyncSaveLoadItem* chain, const char* name) {
    NetBufferAsyncState& group = g_Net.bufferAsync;
    // The chain handed over is one of the pending ones; the other is empty, or dropped with it.
    if (group.pendingSaves != chain) BufferAsync_FreeItems(group.pendingSaves);
    if (group.pendingLoads != chain) BufferAsync_FreeItems(group.pendingLoads);
    // Both heads are cleared because the request takes the chain and frees it in its destructor; a
    // head still pointing there would lead to a second free.
    group.pendingSaves = nullptr;
    group.pendingLoads = nullptr;
    return (new ASYNC_SAVE_LOAD_REQ_CONTEXT(save, chain, name))->id;
}

namespace {

// The whole file of a name from the save area when it is there, else from the game folder; null when
// neither has it.
uint8_t* ReadEither(const std::string& name, int* size) {
    void* bytes = nullptr;
    if (LoadSave_SaveFileExists(name.c_str())) bytes = LoadSave_ReadFileFromSave(name.c_str(), size);
    if (!bytes) bytes = LoadSave_ReadFileFromBundle(name.c_str(), size);
    return static_cast<uint8_t*>(bytes);
}

// Looks in the request's folder first and falls back to the bare file name. For a request named
// "default" and a file a.bin, the order is default/a.bin in the save area, default/a.bin in the
// game folder, then a.bin in each of the two.
bool LoadItem(const ASYNC_SAVE_LOAD_REQ_CONTEXT& request, const AsyncSaveLoadItem& item) {
    int size = 0;
    uint8_t* bytes = ReadEither(std::string(request.name) + "/" + item.fileName, &size);
    if (!bytes) bytes = ReadEither(item.fileName, &size);
    if (!bytes) return false;
    // A buffer deleted since the call (or a newer one in its slot) is not written to: the item fails.
    IBuffer* buffer = Buffer_Get(item.bufferIndex);
    const bool alive = buffer && buffer->registryTag == item.bufferTag;
    if (alive) Buffer_CopyFromMemory(buffer, bytes, size, 0, item.size, item.offset, true, false, false);
    CL_FREE(bytes);
    return alive;
}

bool SaveItem(const ASYNC_SAVE_LOAD_REQ_CONTEXT& request, const AsyncSaveLoadItem& item) {
    // A save item of size 0 has null data, so this byte gives the writer a real address while the
    // size still says zero bytes.
    static const uint8_t kNothing = 0;
    const std::string name = std::string(request.name) + "/" + item.fileName;
    return LoadSave_WriteWholeFile(name.c_str(), item.data ? item.data : &kNothing, item.size);
}

}  // namespace

void BufferAsync_Process(HTTP_REQ_CONTEXT* context) {
    if (context->state == kAsyncStateComplete) return;
    auto* request = static_cast<ASYNC_SAVE_LOAD_REQ_CONTEXT*>(context);
    // A failed item does not end the loop: the later ones are still tried, and status stays 0 even
    // if they succeed.
    for (const AsyncSaveLoadItem* item = request->items; item; item = item->next) {
        const bool done = request->isSave ? SaveItem(*request, *item) : LoadItem(*request, *item);
        if (!done) request->status = 0;
    }
    context->state = kAsyncStateComplete;
}

int BufferAsync_BuildEventMap(HTTP_REQ_CONTEXT* context, void*, int* asyncLoad) {
    const auto* request = static_cast<const ASYNC_SAVE_LOAD_REQ_CONTEXT*>(context);
    *asyncLoad = DsMap_CreateFromPairs(3, "id", static_cast<double>(request->id), static_cast<const char*>(nullptr),
                                       "status", static_cast<double>(request->status),
                                       static_cast<const char*>(nullptr), "error",
                                       static_cast<double>(request->error), static_cast<const char*>(nullptr));
    return kAsyncSubtypeSaveLoad;
}

void BufferAsync_Reset() {
    NetBufferAsyncState& group = g_Net.bufferAsync;
    BufferAsync_FreeItems(group.pendingSaves);
    BufferAsync_FreeItems(group.pendingLoads);
    CL_FREE(group.groupName);
    CL_FREE(group.subtitle);
    CL_FREE(group.slotTitle);
    // The struct is reset after the frees so that no freed pointer stays in the shared state.
    group = NetBufferAsyncState{};
}

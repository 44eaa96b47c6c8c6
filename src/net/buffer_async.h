// Asynchronous buffer saves and loads: the built-ins queue files, alone or collected in a named group,
// and the asynchronous pass of the next step does the work and fires the save/load event (subtype 72)
// with "id", "status" and "error" in async_load.
//
// A save copies its bytes at the call and is written in the next asynchronous pass. A load whose buffer was
// deleted (or replaced in its slot, told by a registry tag) fails that item.
#pragma once
#include <cstdint>

#include "data/async_requests.h"

constexpr int32_t kAsyncSubtypeSaveLoad = 72;

// One file of a request; chains hold their items most recent first.
struct AsyncSaveLoadItem {
    AsyncSaveLoadItem* next = nullptr;
    int32_t bufferIndex = -1;  // load: the destination's slot and the tag it had, checked again at the pass
    uint64_t bufferTag = 0;
    char* fileName = nullptr;  // memory-manager copy
    uint8_t* data = nullptr;   // save: a copy of the bytes taken when the item was made
    int32_t size = 0;          // save: bytes to save; load: bytes to take from the file (below 0: all)
    int32_t offset = 0;        // save: where the bytes came from; load: where they go
};

struct ASYNC_SAVE_LOAD_REQ_CONTEXT : HTTP_REQ_CONTEXT {
    // Takes the chain and a copy of the name; enters the pending-request list at its head.
    ASYNC_SAVE_LOAD_REQ_CONTEXT(bool save, AsyncSaveLoadItem* chain, const char* groupName);
    ~ASYNC_SAVE_LOAD_REQ_CONTEXT() override;

    AsyncSaveLoadItem* items = nullptr;
    char* name = nullptr;
    uint8_t isSave = 0;
    int32_t status = 1;  // 0 once any item failed
    int32_t error = 0;
};

// Empties both pending chains into a new request and gives its id.
int32_t BufferAsync_CreateRequest(bool save, AsyncSaveLoadItem* chain, const char* name);
// The request's work, done once in the pass: every item, then the complete state.
void BufferAsync_Process(HTTP_REQ_CONTEXT* context);
int BufferAsync_BuildEventMap(HTTP_REQ_CONTEXT* context, void* userData, int* asyncLoad);
// Frees an item chain with its names and data.
void BufferAsync_FreeItems(AsyncSaveLoadItem* chain);
// Frees the open group, the pending items and the stored options.
void BufferAsync_Reset();

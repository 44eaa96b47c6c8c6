// The network layer's mutable state in one record: the debugger's console-text buffer and the
// asynchronous buffer group.
#pragma once
#include <cstdint>
#include <mutex>
#include <type_traits>

// debugger_output.cpp. Worker threads log through the consoles too: every access holds the lock.
struct NetDebuggerOutputState {
    std::mutex lock;
    char* block = nullptr;  // a memory-manager block, made on the first append
    int32_t length = 0;
};

// buffer_async.cpp: the open group of asynchronous buffer saves and loads, the items waiting for a
// request, and the stored group options (nothing on this platform reads them).
struct AsyncSaveLoadItem;
struct NetBufferAsyncState {
    char* groupName = nullptr;  // memory-manager copy while a group is open
    AsyncSaveLoadItem* pendingSaves = nullptr;
    AsyncSaveLoadItem* pendingLoads = nullptr;
    char* subtitle = nullptr;
    char* slotTitle = nullptr;
    bool showDialog = false;
    int32_t savePadIndex = 0;
    int32_t saveSlotSize = 0;
};

// http_client.cpp: the worker table (slots 0..count-1 hold the requests whose threads run) and whether
// the transfer library was set up. Main thread only.
struct HTTP_REQ_CONTEXT_WIN32;
struct NetHttpState {
    HTTP_REQ_CONTEXT_WIN32* workers[8] = {};
    int32_t count = 0;
    bool libraryReady = false;
};

struct NetState {
    NetDebuggerOutputState debuggerOutput;
    NetHttpState http;
    NetBufferAsyncState bufferAsync;
};
extern NetState g_Net;
// Worker threads may still log while the process exits: nothing may run then.
static_assert(std::is_trivially_destructible_v<NetState>);

// Stops the HTTP transfers (their threads joined; the contexts stay in the list), frees the buffer group
// (BufferAsync_Reset) and the console-text buffer and puts every field back to
// its start. No other thread may be logging. The pending requests are the data layer's
// (Data_ResetState).
void Net_ResetState();

// The network layer's mutable state in one record: the debugger's console-text buffer, the
// asynchronous buffer group and the profiler.
#pragma once
#include <cstdint>
#include <mutex>
#include <type_traits>

#include "net/debugger_link.h"
#include "net/profiler.h"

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

struct NetState {
    NetDebuggerOutputState debuggerOutput;
    NetBufferAsyncState bufferAsync;
    ProfilerState profiler;       // profiler.cpp
    DebuggerLinkState debugger;   // debugger_link.cpp, debugger_views.cpp
};
extern NetState g_Net;
// Worker threads may still log while the process exits: nothing may run then.
static_assert(std::is_trivially_destructible_v<NetState>);

// Frees the buffer group (BufferAsync_Reset) and the console-text buffer and puts every field back to
// its start. No other thread may be logging. The pending requests are the data layer's
// (Data_ResetState).
void Net_ResetState();

// The network layer's mutable state in one record: the asynchronous buffer group, the HTTP workers, the
// socket table and the reliable-UDP records.
#pragma once
#include <cstdint>
#include <type_traits>

#include "net/network.h"

class kxSocket;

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

// network.cpp and socket.cpp: the socket table, the connect settings of network_set_config, the
// networking event's map, and the poll depth that defers destroying sockets until the poll ends.
struct NetSocketsState {
    SSocketSlot slots[kSocketSlotCount] = {};
    int32_t connectTimeout = 50000;  // milliseconds
    bool nonBlockingConnect = false;
    bool layerStarted = false;
    int32_t eventMap = -1;
    int32_t pollDepth = 0;
    bool destroyPending = false;  // some slot waits for the poll to end
    kxSocket* discarded = nullptr;  // sockets to delete when the poll ends (through nextDiscarded)
};

// reliable_udp.cpp: the peers that sent reliable packets, the packets not yet acknowledged, and the
// one sequence counter of the runtime.
struct SRelyPeer;
struct SRelyResend;
struct NetRelyState {
    SRelyPeer* peerHead = nullptr;
    SRelyPeer* peerTail = nullptr;
    int32_t peerCount = 0;
    SRelyResend* resendHead = nullptr;
    SRelyResend* resendTail = nullptr;
    int32_t resendCount = 0;
    uint32_t nextSequence = 1;
    float resendTime = 3.0f;  // seconds
    float ackTime = 1.0f;
};

struct NetState {
    NetHttpState http;
    NetBufferAsyncState bufferAsync;
    NetSocketsState sockets;
    NetRelyState rely;
};
extern NetState g_Net;
// Worker threads may still log while the process exits: nothing may run then.
static_assert(std::is_trivially_destructible_v<NetState>);

// Stops the HTTP transfers (their threads joined; the contexts stay in the list), frees the buffer group
// (BufferAsync_Reset), every socket and server and the reliable-UDP records, and
// puts every field back to its start. No other thread may be logging. The pending requests are the data
// layer's (Data_ResetState).
void Net_ResetState();

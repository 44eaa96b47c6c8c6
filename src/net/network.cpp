// The socket table, creating sockets and servers into it, destroying them (deferred while a poll
// runs), the per-step poll, and the networking events.
#include "net/network.h"

#include <cstdio>

#include "data/ds_map.h"
#include "data/ds_pool.h"
#include "data/ds_services.h"
#include "net/net_state.h"
#include "net/reliable_udp.h"
#include "net/server.h"
#include "net/slots.h"
#include "net/socket.h"
#include "script/runtime_error.h"

namespace {

NetSocketsState& Table() { return g_Net.sockets; }

bool InRange(int32_t id) { return id >= 0 && id < kSocketSlotCount; }

void FreeDiscarded() {
    kxSocket* socket = Table().discarded;
    Table().discarded = nullptr;
    while (socket) {
        kxSocket* next = socket->nextDiscarded;
        delete socket;
        socket = next;
    }
}

// Empties a slot and destroys what it held.
void DestroyNow(int32_t id) {
    SSocketSlot& slot = Table().slots[id];
    if (!slot.used) return;
    kxSocket* socket = slot.socket;
    kxServer* server = slot.server;
    slot = SSocketSlot{};
    // RemoveClient answers true just for this server's own clients, so those of other servers keep
    // their flag. With ownedByServer cleared, Network_Poll starts reading the socket itself.
    if (server) {
        // Its clients stay in their slots as ordinary sockets, without disconnect events.
        for (SSocketSlot& other : Table().slots)
            if (other.used && other.ownedByServer && other.socket && server->RemoveClient(other.socket))
                other.ownedByServer = false;
        delete server;
    }
    // A server left holding this pointer would use it in its next poll after the delete, so each
    // server in the table is asked to drop it before the socket goes.
    if (socket) {
        for (SSocketSlot& other : Table().slots)
            if (other.used && other.server) other.server->RemoveClient(socket);
        socket->Close();
        socket->state = kSocketDisconnected;
        delete socket;
    }
}

// Unlike Network_SlotSocket it accepts a slot with destroyPending set, so an event raised later in
// the same poll can still report that socket's address.
const kxSocket* EventSocket(int32_t id) {
    if (!InRange(id)) return nullptr;
    const SSocketSlot& slot = Table().slots[id];
    if (!slot.used) return nullptr;
    if (slot.socket) return slot.socket;
    return slot.server ? slot.server->listenSocket : nullptr;
}

// The shared map, emptied (or made anew when a handler destroyed it). It holds a handful of keys, so it
// has few buckets: emptying a map walks every bucket, once per event.
int32_t EventMap() {
    // A reference, so the index of a new map is stored back in the table. Clearing matters because
    // the kinds of event use different keys: without it, "buffer" and "size" of a data event would
    // still be there in a connect event after it.
    int32_t& map = Table().eventMap;
    if (map >= 0 && DsMap_FromIndex(map))
        DsMap_Clear(map);
    else
        map = DsMap_NewSlot(new CDS_Map(16));
    return map;
}

// "ip" and "port" as the slot's socket holds them.
void AddAddress(int32_t map, const kxSocket* socket) {
    DsMap_AddStringDirect(map, "ip", socket ? socket->address : "");
    DsMap_AddRealDirect(map, "port", socket ? socket->port : 0);
}

}  // namespace

// ---- the table

int32_t Network_AllocSlot() {
    // Takes the lowest free index. A slot waiting for destruction still counts as used, so its id
    // is not handed out again while it waits.
    for (int32_t i = 0; i < kSocketSlotCount; ++i) {
        SSocketSlot& slot = Table().slots[i];
        if (slot.used) continue;
        slot = SSocketSlot{};
        slot.used = true;
        return i;
    }
    return -1;
}

// The pointer goes into the fixed table and stays valid, but what the slot holds can change
// whenever a handler runs, so the id is looked up again after that, as Network_Poll does.
SSocketSlot* Network_Slot(int32_t id) {
    if (!InRange(id)) return nullptr;
    SSocketSlot& slot = Table().slots[id];
    return slot.used && !slot.destroyPending ? &slot : nullptr;
}

kxSocket* Network_SlotSocket(int32_t id) {
    SSocketSlot* slot = Network_Slot(id);
    if (!slot) return nullptr;
    if (slot->socket) return slot->socket;
    return slot->server ? slot->server->listenSocket : nullptr;
}

int32_t Network_FindSocketSlot(const kxSocket* socket) {
    for (int32_t i = 0; i < kSocketSlotCount; ++i)
        if (Table().slots[i].used && Table().slots[i].socket == socket) return i;
    return -1;
}

void Network_Discard(kxSocket* socket) {
    if (!socket) return;
    if (Table().pollDepth == 0) {
        delete socket;
        return;
    }
    // Code further up the poll may still hold it: it goes when the poll ends.
    socket->Close();
    // A socket may be put on this list once; a second time would turn the links into a loop.
    socket->nextDiscarded = Table().discarded;
    Table().discarded = socket;
}

// Leaves the servers' client sets alone, so a caller takes the socket out with RemoveClient first,
// as kxServer does. The slot is emptied before anything is deleted, and the index returned is
// therefore already free for reuse.
int32_t Network_FreeSocketSlot(kxSocket* socket) {
    const int32_t index = Network_FindSocketSlot(socket);
    if (index < 0) return -1;
    SSocketSlot& slot = Table().slots[index];
    kxServer* server = slot.server;
    slot = SSocketSlot{};
    Network_Discard(socket);
    delete server;
    return index;
}

// An unused or out-of-range id is ignored. During a poll two flags are set: the slot's own, which
// hides it from Network_Slot, and the table's, which lets Network_EndPoll skip the scan of 1024
// slots when nothing waits.
void Network_DestroySocket(int32_t id) {
    if (!InRange(id) || !Table().slots[id].used) return;
    if (Table().pollDepth > 0) {
        Table().slots[id].destroyPending = true;
        Table().destroyPending = true;
        return;
    }
    DestroyNow(id);
}

void Network_CloseAllSockets() {
    for (int32_t id = 0; id < kSocketSlotCount; ++id) DestroyNow(id);
    FreeDiscarded();
    Table().pollDepth = 0;
    Table().destroyPending = false;
}

void Network_BeginPoll() { ++Table().pollDepth; }

void Network_EndPoll() {
    if (--Table().pollDepth > 0) return;
    // The depth drops to -1 when Network_CloseAllSockets zeroed it inside the poll, so it is put
    // back to 0 here.
    Table().pollDepth = 0;
    // Destroying may not raise events, so nothing new becomes pending here.
    if (Table().destroyPending) {
        Table().destroyPending = false;
        for (int32_t id = 0; id < kSocketSlotCount; ++id)
            if (Table().slots[id].used && Table().slots[id].destroyPending) DestroyNow(id);
    }
    FreeDiscarded();
}

// ---- creation

int32_t Network_CreateSocket(int32_t type, bool bindPort, int32_t port) {
    Socket_InitWinsock();
    if (type == kSocketBluetooth) Code_RuntimeError("Error: Bluetooth not yet implemented", false);
    const int32_t index = Network_AllocSlot();
    if (index < 0) {
        Code_RuntimeError("Cannot allocate any more sockets", false);
        return -1;
    }
    auto* socket = new kxSocket(type);
    socket->id = index;
    socket->AllocReceiveBuffer(kScriptReceiveSize);
    Table().slots[index].socket = socket;
    if (bindPort) {
        if (socket->CreateHandle()) {
            socket->Bind(SocketAddress{kSocketAnyIp, static_cast<uint16_t>(port)});
        }
    } else if (type == kSocketUdp) {
        socket->CreateHandle();
    }
    return index;
}

int32_t Network_CreateServer(int32_t type, int32_t port, int32_t maxClients, bool raw) {
    Socket_InitWinsock();
    if (type == kSocketBluetooth) Code_RuntimeError("Error: Bluetooth not yet implemented", false);
    if (maxClients > kMaxServerClients) {
        char message[128];
        snprintf(message, sizeof message, "Maximum number of clients for server must be less than %d on this platform",
                 kMaxServerClients);
        Code_RuntimeError(message, false);
        return -1;
    }
    if (maxClients < 1) {
        Code_RuntimeError("Maximum number of clients for server cannot be less than 1", false);
        return -1;
    }
    const int32_t index = Network_AllocSlot();
    if (index < 0) {
        Code_RuntimeError("Cannot allocate anymore sockets", false);
        return -1;
    }
    auto* server = new kxServer(raw);
    Table().slots[index].server = server;
    // A failed start gives the slot back before the server is deleted, so the table holds no
    // pointer to it. SetId waits for success because it also stamps the listening socket, which
    // Start creates.
    if (server->Start(type, port, maxClients, false) != 0) {
        Table().slots[index] = SSocketSlot{};
        delete server;
        return -1;
    }
    server->SetId(index);
    return index;
}

// ---- polling

void Network_PollServers() {
    // Polls the servers alone; plain sockets, connects under way and the reliable-UDP timers wait
    // for Network_Poll. Each id is looked up just before its turn, so a server destroyed by an
    // earlier handler is skipped.
    Network_BeginPoll();
    for (int32_t id = 0; id < kSocketSlotCount; ++id)
        if (SSocketSlot* slot = Network_Slot(id); slot && slot->server) slot->server->Poll();
    Network_EndPoll();
}

void Network_Poll() {
    Network_BeginPoll();
    for (int32_t id = 0; id < kSocketSlotCount; ++id) {
        SSocketSlot* slot = Network_Slot(id);
        if (!slot) continue;
        if (slot->socket && (slot->socket->connectPending || slot->socket->handshakePending)) {
            // The id is looked up again after CheckConnect, in case the slot was destroyed or
            // freed meanwhile.
            slot->socket->CheckConnect();
            if (!Network_Slot(id)) continue;
        }
        if (slot->server) {
            slot->server->Poll();
            continue;
        }
        kxSocket* socket = slot->socket;
        // A server's own poll reads its clients, so reading them here as well would take data from
        // under it.
        if (!socket || !socket->receiveBuffer || slot->ownedByServer || socket->connectPending ||
            socket->handshakePending)
            continue;
        if (socket->type == kSocketTcp)
            socket->ReceiveStream(nullptr);
        else if (socket->type == kSocketUdp)
            socket->ReceiveDatagrams();
    }
    // Comes after the reads, so a packet acknowledged by what was just read is off the resend list
    // before the overdue check.
    Rely_Timers();
    Network_EndPoll();
}

// ---- events

void Network_RaiseConnectEvent(int32_t serverId, int32_t socketId, int32_t port, const char* address,
                               bool connected) {
    // Port and address are passed in instead of being looked up, because for a disconnect the slot
    // has already been freed when the event is raised.
    const int32_t type = connected ? kNetEventConnect : kNetEventDisconnect;
    const int32_t map = EventMap();
    DsMap_AddRealDirect(map, "type", type);
    DsMap_AddRealDirect(map, "id", serverId);
    DsMap_AddRealDirect(map, "socket", socketId);
    DsMap_AddRealDirect(map, "port", port);
    DsMap_AddStringDirect(map, "ip", address ? address : "");
    g_NetSlots.fireNetworkingEvent(map, type);
}

void Network_RaiseConnectResultEvent(int32_t socketId, bool succeeded) {
    const int32_t map = EventMap();
    DsMap_AddRealDirect(map, "type", kNetEventConnectResult);
    DsMap_AddRealDirect(map, "socket", socketId);
    DsMap_AddRealDirect(map, "succeeded", succeeded ? 1 : 0);
    AddAddress(map, EventSocket(socketId));
    g_NetSlots.fireNetworkingEvent(map, kNetEventConnectResult);
}

void Network_RaiseDataEvent(int32_t id, int32_t bufferIndex, int32_t size) {
    const int32_t map = EventMap();
    DsMap_AddRealDirect(map, "type", kNetEventData);
    DsMap_AddRealDirect(map, "id", id);
    DsMap_AddRealDirect(map, "buffer", bufferIndex);
    DsMap_AddRealDirect(map, "size", size);
    // When id names a server, "ip" and "port" come from its listening socket, as the slot has no
    // socket of its own.
    AddAddress(map, EventSocket(id));
    g_NetSlots.fireNetworkingEvent(map, kNetEventData);
}

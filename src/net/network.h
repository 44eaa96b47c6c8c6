// The socket table whose indices are the ids scripts hold, the per-step poll that drives every socket
// and server, and the networking events (other event 68) it raises with one shared map in async_load.
#pragma once
#include <cstdint>

class kxServer;
class kxSocket;

constexpr int32_t kSocketSlotCount = 1024;
// The networking event's subtype and its "type" values.
constexpr int32_t kNetworkingEvent = 68;
constexpr int32_t kNetEventConnect = 1;
constexpr int32_t kNetEventDisconnect = 2;
constexpr int32_t kNetEventData = 3;
constexpr int32_t kNetEventConnectResult = 4;

struct SSocketSlot {
    bool used;
    bool ownedByServer;   // a client accepted by a server, which polls it
    bool destroyPending;  // destroyed while a poll ran: goes when the poll ends
    kxSocket* socket;
    kxServer* server;
};

// The first free slot, marked used with nothing in it; -1 when all are used.
int32_t Network_AllocSlot();
// The used slot holding that socket, or -1.
int32_t Network_FindSocketSlot(const kxSocket* socket);
// Frees the slot holding the socket, destroying the socket (and a server in it); its index or -1.
int32_t Network_FreeSocketSlot(kxSocket* socket);
// network_destroy: a server's clients become ordinary sockets; a socket leaves every server and
// closes. No event. Inside a poll the slot goes only when the outermost poll ends.
void Network_DestroySocket(int32_t id);
void Network_CloseAllSockets();
// Deletes a socket that no slot holds (a debugger client, a freed slot's socket); inside a poll it is
// closed now and deleted when the outermost poll ends, as code further up may still hold it.
void Network_Discard(kxSocket* socket);
// Around every poll of sockets and servers: destroying waits for the outermost one to end.
void Network_BeginPoll();
void Network_EndPoll();
// The slot of a used, not pending-destroyed id, or null.
SSocketSlot* Network_Slot(int32_t id);
// The socket that sends for a slot: its own, or a server's listening socket.
kxSocket* Network_SlotSocket(int32_t id);

void Network_PollServers();
void Network_Poll();

void Network_RaiseConnectEvent(int32_t serverId, int32_t socketId, int32_t port, const char* address,
                               bool connected);
void Network_RaiseConnectResultEvent(int32_t socketId, bool succeeded);
void Network_RaiseDataEvent(int32_t id, int32_t bufferIndex, int32_t size);

// Creating sockets and servers as the built-ins do: the id, or -1 (errors already reported).
int32_t Network_CreateSocket(int32_t type, bool bindPort, int32_t port);
int32_t Network_CreateServer(int32_t type, int32_t port, int32_t maxClients, bool raw);

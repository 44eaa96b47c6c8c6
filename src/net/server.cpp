// kxServer: starting a listening socket, accepting and refusing clients, the server's side of the
// connect handshake, client departures, and the packets its clients send.
#include "net/server.h"

#include <cerrno>
#include <cstring>
#include <ctime>

#include "data/buffer.h"
#include "net/net_state.h"
#include "net/network.h"
#include "net/socket.h"
#include "platform/console.h"
#include "platform/little_endian.h"
#include "platform/memory.h"

// ---- the socket set

bool SSocketSet::Add(kxSocket* socket) {
    // Entries are filled from the first hole, so array order need not be the order of joining. A
    // socket already present or a full set gives false.
    if (Contains(socket) || count >= capacity) return false;
    for (kxSocket*& entry : sockets) {
        if (entry) continue;
        entry = socket;
        ++count;
        return true;
    }
    return false;
}

// Empties the entry without moving the others, so a walk over the array can continue. The socket
// must not be null, as empty entries are.
bool SSocketSet::Remove(kxSocket* socket) {
    for (kxSocket*& entry : sockets) {
        if (entry != socket) continue;
        entry = nullptr;
        --count;
        return true;
    }
    return false;
}

bool SSocketSet::Contains(const kxSocket* socket) const {
    if (!socket) return false;
    for (const kxSocket* entry : sockets)
        if (entry == socket) return true;
    return false;
}

// ---- the server

kxServer::kxServer(bool isRaw) : raw(isRaw) {
    Socket_InitWinsock();
    datagramBuffer = static_cast<uint8_t*>(CL_ALLOC(static_cast<size_t>(datagramBufferSize)));
}

kxServer::~kxServer() {
    // Other clients live in the socket table; a debugger's client has no entry, so it goes here.
    if (clients)
        for (kxSocket* client : clients->sockets)
            if (client && client != listenSocket && client->isDebugger) Network_Discard(client);
    delete listenSocket;
    delete clients;
    CL_FREE(datagramBuffer);
}

// Returns 0, or a negative value when a step fails. listenSocket and clients are set once every
// step has worked, so after a failure they stay null, which Poll and the destructor allow for.
int kxServer::Start(int32_t kind, int32_t listenPort, int32_t maximum, bool debuggerServer) {
    type = kind;
    maxClients = maximum;
    if (kind != kSocketTcp && kind != kSocketUdp) return -1;
    auto* socket = new kxSocket(kind);
    socket->isDebugger = debuggerServer;
    socket->Open();
    if (socket->handle == -1) {
        DebugConsole->Output("Error: Can't open main server socket\n");
        delete socket;
        return -1;
    }
    const SocketAddress any{loopbackOnly ? kSocketLoopbackIp : kSocketAnyIp, static_cast<uint16_t>(listenPort)};
    if (const int r = socket->Bind(any); r < 0) {
        DebugConsole->Output("cannot bind port ");
        delete socket;
        return r;
    }
    if (kind == kSocketTcp) {
        if (const int r = socket->Listen(5); r < 0) {
            DebugConsole->Output("cannot listen on selected port");
            delete socket;
            return r;
        }
    } else {
        socket->debugBuffer = new Buffer_Standard(debuggerBufferSize, buffer_grow, 1);
    }
    // Port 0 asks the system for a free port: the socket keeps the one it got.
    if (SocketAddress bound; listenPort == 0 && SocketIo_LocalAddress(socket->handle, &bound) == 0)
        listenPort = bound.port;
    socket->port = listenPort;
    listenSocket = socket;
    clients = new SSocketSet;
    // The listening socket sits in the set with the clients so that one wait in PollTcp covers
    // both. clientCount leaves it out: with 4 clients the set holds 5.
    clients->Add(socket);
    return 0;
}

void kxServer::SetId(int32_t serverId) {
    id = serverId;
    if (listenSocket) listenSocket->id = serverId;
}

// False for the listening socket and for sockets of other servers, so DestroyNow can ask every
// server in turn. Closing and freeing the socket stay with the caller.
bool kxServer::RemoveClient(kxSocket* socket) {
    if (!clients || socket == listenSocket || !clients->Remove(socket)) return false;
    --clientCount;
    return true;
}

void kxServer::Poll() {
    if (!listenSocket) return;
    // Whether nested in Network_Poll's own pair or called alone, this keeps sockets discarded by a
    // handler allocated until the outermost poll ends.
    Network_BeginPoll();
    if (type == kSocketUdp)
        PollUdp();
    else
        PollTcp();
    Network_EndPoll();
}

void kxServer::PollTcp() {
    // The entries in table order, as they stand before anything is accepted or dropped.
    kxSocket* snapshot[kSocketSetCapacity];
    DescriptorWait ready[kSocketSetCapacity];
    int n = 0;
    for (kxSocket* socket : clients->sockets) {
        if (!socket || socket->handle == -1) continue;
        // Entry n of both arrays belongs to the same socket. The snapshot's pointers outlast a
        // drop during the pass, because Network_Discard then closes the socket and leaves the
        // delete to the end of the poll.
        snapshot[n] = socket;
        ready[n] = DescriptorWait{socket->handle, false};
        ++n;
    }
    const int count = Descriptor_Wait(ready, n, 0);
    if (count < 0) Socket_PrintLastError();
    if (count <= 0) return;
    for (int i = 0; i < n; ++i) {
        // A hang-up is read as well, because the read is what tells that the peer has gone.
        if (!ready[i].ready && !ready[i].hangUp) continue;
        kxSocket* socket = snapshot[i];
        // A handler earlier in this pass (or a nested poll) may have dropped it.
        if (!clients->Contains(socket)) continue;
        if (socket == listenSocket) {
            Accept();
            continue;
        }
        const bool read = socket->ReceiveStream(this);
        if (!clients->Contains(socket)) {
            // Its login failed while it was read: the socket goes with its entry.
            if (socket->isDebugger)
                Network_Discard(socket);
            else
                Network_FreeSocketSlot(socket);
            continue;
        }
        if (!read) ClientClosed(socket);
    }
}

void kxServer::PollUdp() {
    DescriptorWait one{listenSocket->handle, false};
    // Waits at most 100 microseconds for the first datagram; the checks in the loop do not wait.
    if (Descriptor_WaitMicroseconds(&one, 100) != 1) return;
    // Every waiting datagram, an empty one included.
    while (listenSocket && listenSocket->handle != -1) {
        DescriptorWait again{listenSocket->handle, false};
        if (Descriptor_Wait(&again, 1, 0) != 1 || !again.ready) break;
        const int32_t waiting = listenSocket->Available();
        // Grows in steps of 32768 until what is waiting fits, since a datagram read into too small
        // a buffer loses its tail: 70000 bytes waiting for a 32768-byte buffer take two steps, to
        // 98304. The new size is kept.
        while (waiting > datagramBufferSize) {
            datagramBufferSize += 32768;
            datagramBuffer = static_cast<uint8_t*>(CL_REALLOC_UNCLEARED(datagramBuffer, static_cast<size_t>(datagramBufferSize)));
        }
        const int got = listenSocket->RecvFrom(datagramBuffer, datagramBufferSize, kSocketDontWait);
        if (got < 0) break;
        HandlePacket(listenSocket, datagramBuffer, got);
    }
}

// The client must not yet be in a slot or in the set, since it is deleted directly. No event is
// raised for it.
void kxServer::Refuse(kxSocket* client) {
    DebugConsole->Output("Client Refused: %s\n", client->address);
    if (client->Send(kRefusal, kRefusalLength) < kRefusalLength) DebugConsole->Output("send error");
    client->Close();
    delete client;
}

void kxServer::Accept() {
    const int handle = listenSocket->Accept();
    if (handle < 0) return;
    auto* client = new kxSocket(handle, type, true);
    // Like the listening socket: packets go out at once, and a peer that stops reading holds a send up to
    // the write timeout, not for ever.
    SocketIo_SetNoDelay(handle);
    client->SetTimeouts(listenSocket->readTimeout, listenSocket->writeTimeout);
    if (SocketAddress peer; SocketIo_PeerAddress(handle, &peer) == 0) Socket_FormatAddress(peer, client->address);
    // Tested before a slot is taken, so a refusal here leaves no entry to undo.
    if (clientCount >= maxClients) {
        Refuse(client);
        return;
    }
    if (listenSocket->isDebugger) {
        client->isDebugger = true;
        // Debugger clients stay out of the socket table and carry id -1, so they are freed with
        // Network_Discard instead of Network_FreeSocketSlot.
        client->id = -1;
    } else {
        const int32_t slot = Network_AllocSlot();
        if (slot < 0) {
            Refuse(client);
            return;
        }
        g_Net.sockets.slots[slot].socket = client;
        g_Net.sockets.slots[slot].ownedByServer = true;
        client->id = slot;
    }
    ++clientCount;
    clients->Add(client);
    DebugConsole->Output("Client(%d) Connected: %s\n", client->id, client->address);
    // The listening port, not the peer's own: this is the "port" that connect and disconnect
    // events report.
    client->port = listenSocket->port;
    if (client->isDebugger) client->debugBuffer = new Buffer_Standard(debuggerBufferSize, buffer_grow, 1);
    if (!raw) {
        // The connect event waits for the reply: HandlePacket raises it once the peer has answered
        // the greeting with the three expected words.
        client->state = kSocketAwaitingReply;
        if (client->Send(kGreeting, kGreetingLength) < kGreetingLength) {
            DebugConsole->Output("send error");
            // The client never hears the greeting: it goes, with its entry.
            RemoveClient(client);
            client->Close();
            client->state = kSocketDisconnected;
            if (client->isDebugger)
                Network_Discard(client);
            else
                Network_FreeSocketSlot(client);
        }
        return;
    }
    client->state = kSocketConnected;
    Network_RaiseConnectEvent(id, client->id, client->port, client->address, true);
}

void kxServer::ClientClosed(kxSocket* client) {
    DebugConsole->Output("Client(%d) Disconnected: %s\n", client->id, client->address);
    if (client->isDebugger && debugger.disconnected) debugger.disconnected(client);
    RemoveClient(client);
    client->Close();
    // Kept before being overwritten: a client that left during the handshake had no connect event,
    // so it gets no disconnect event either.
    const int32_t was = client->state;
    client->state = kSocketDisconnected;
    if (client->isDebugger) {
        Network_Discard(client);
        return;
    }
    char address[16];
    memcpy(address, client->address, sizeof address);
    const int32_t clientPort = client->port;
    const int32_t index = Network_FreeSocketSlot(client);
    if (was == kSocketConnected) Network_RaiseConnectEvent(id, index, clientPort, address, false);
}

void kxServer::HandlePacket(kxSocket* client, const uint8_t* data, int32_t length) {
    if (type == kSocketTcp && client->state == kSocketAwaitingReply) {
        // The reply must begin with the three words, 12 bytes in all; bytes after them in the same
        // packet are ignored.
        if (length >= 12 && LE_ReadU32(data) == kReplyWords[0] && LE_ReadU32(data + 4) == kReplyWords[1] &&
            LE_ReadU32(data + 8) == kReplyWords[2]) {
            uint8_t ack[12];
            for (int i = 0; i < 3; ++i) LE_WriteU32(ack + 4 * i, kAckWords[i]);
            // The acknowledgement goes out before the event, so whatever the handler sends reaches
            // the client after it.
            client->Send(ack, sizeof ack);
            client->state = kSocketConnected;
            if (client->isDebugger) {
                if (debugger.connected) debugger.connected(client);
            } else {
                Network_RaiseConnectEvent(id, client->id, client->port, client->address, true);
            }
            return;
        }
        // Leaving the set is the sign PollTcp checks for after its read. The state never reached
        // connected, so no disconnect event is raised.
        DebugConsole->Output("ERROR: login failed\n");
        // The poll that read this frees the entry once the read is over.
        RemoveClient(client);
        client->Close();
        client->state = kSocketDisconnected;
        return;
    }
    // UDP has no handshake, so its packets pass at once; a TCP packet passes once the client is
    // connected, and in other states it is dropped.
    if (type == kSocketUdp || client->state == kSocketConnected) {
        if (client->isDebugger && length >= 8 && LE_ReadU32(data) == kDebugMagic &&
            LE_ReadU32(data + 4) == kDebugHeaderSize) {
            // The position goes back to the start before the callback runs, so each debugger
            // packet begins from the same place.
            if (client->debugBuffer) client->debugBuffer->Seek(0, 0);
            if (debugger.packet) debugger.packet(client, data, length);
            return;
        }
        client->Deliver(length, data);
    }
}

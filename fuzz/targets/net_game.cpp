// A running game's sockets fed from outside. The game (net_game_base.inc, built by make_inputs.py) opens,
// through its built-ins, a framed TCP server, a raw TCP server, a UDP server and a reliable-UDP socket on
// free ports, and answers every networking event (a greeting packet to each new client, each data packet
// sent back where it came from). Its room is entered; the first byte of the input picks the socket (low
// two bits: framed, raw, UDP, reliable UDP) and, for a stream, the size of the pieces it is written in
// (1 to 61 bytes); the rest goes to that socket over 127.0.0.1: a stream as it is (the client's handshake
// reply and the frames are the input's own), datagrams each behind a one-byte length. The network poll
// runs after each piece or datagram, with the networking events it raises; the client closes and the
// poll runs again (the disconnect event). Then the room is left, every socket closed and the game
// forgotten.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "fuzz_target.h"
#include "whole_game.h"
#include "net/network.h"
#include "net/reliable_udp.h"
#include "net/server.h"
#include "net/socket.h"
#include "world/room.h"

namespace {
#include "net_game_base.inc"

constexpr int kFramed = 0, kRaw = 1, kUdp = 2, kReliable = 3;

const uint8_t* s_data = nullptr;
size_t s_size = 0;

// The port of the game's socket of that kind, or 0.
int PortOf(int kind) {
    for (int32_t id = 0; id < kSocketSlotCount; ++id) {
        SSocketSlot* slot = Network_Slot(id);
        if (!slot) continue;
        if (kxServer* server = slot->server; server && server->listenSocket) {
            const bool wanted = kind == kUdp ? server->type == kSocketUdp
                                             : server->type == kSocketTcp && server->raw == (kind == kRaw);
            if (wanted && kind != kReliable) return server->listenSocket->port;
        } else if (kxSocket* socket = slot->socket; socket && kind == kReliable && socket->reliable) {
            sockaddr_in bound{};
            socklen_t length = sizeof bound;
            if (getsockname(socket->handle, reinterpret_cast<sockaddr*>(&bound), &length) == 0)
                return ntohs(bound.sin_port);
        }
    }
    return 0;
}

// Whatever the game sent back is read and dropped, so its sends never wait on this end.
void Drain(int client) {
    uint8_t sink[4096];
    while (recv(client, sink, sizeof sink, MSG_DONTWAIT) > 0) {
    }
}

void Feed(CRoom*) {
    const int kind = s_data[0] & 3;
    const int port = PortOf(kind);
    if (port <= 0) return;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(static_cast<uint16_t>(port));
    const bool stream = kind == kFramed || kind == kRaw;
    const int client = socket(AF_INET, stream ? SOCK_STREAM : SOCK_DGRAM, 0);
    if (client < 0) return;
    if (stream) {
        if (connect(client, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
            close(client);
            return;
        }
        Network_Poll();  // the accept (and a framed server's greeting)
        const size_t piece = 1 + (s_data[0] >> 2) % 61;
        for (size_t at = 1; at < s_size; at += piece) {
            const size_t n = s_size - at < piece ? s_size - at : piece;
            if (send(client, s_data + at, n, MSG_DONTWAIT | MSG_NOSIGNAL) != static_cast<ssize_t>(n)) break;
            Network_Poll();
            Drain(client);
        }
    } else {
        sockaddr_in self{};
        self.sin_family = AF_INET;
        self.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(client, reinterpret_cast<const sockaddr*>(&self), sizeof self) != 0) {
            close(client);
            return;
        }
        for (size_t at = 1; at < s_size;) {
            const size_t n = s_data[at] < s_size - at - 1 ? s_data[at] : s_size - at - 1;
            sendto(client, s_data + at + 1, n, MSG_DONTWAIT, reinterpret_cast<const sockaddr*>(&to), sizeof to);
            at += n + 1;
            Network_Poll();
            Drain(client);
        }
    }
    close(client);
    Network_Poll();
    Network_Poll();
}

}  // namespace

CL_FUZZ_TARGET(net_game) {
    if (size < 1) return 0;
    static const std::vector<uint8_t> game(kGame, kGame + kGameSize);
    if (!wholegame::Start(game)) abort();  // the game is ours: it always starts
    s_data = data;
    s_size = size;
    if (CRoom* room = Room_Get(0)) wholegame::VisitRoom(room, Feed);
    Network_CloseAllSockets();
    Rely_Reset();
    Fuzz_ForgetGame();
    return 0;
}

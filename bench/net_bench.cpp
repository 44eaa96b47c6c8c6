// Loopback framing between two runtime endpoints (a server's client and a connected socket, each packet
// a data event with its buffer) against plain sockets doing the same exchange: framed throughput and
// round-trip latency (the goal: within 1.3x). The plain side reads in bulk as the runtime does, so the ratio
// is the cost of the runtime's framing and events, not of a different way of reading.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "data/buffer.h"
#include "data/buffer_registry.h"
#include "net/net_state.h"
#include "net/network.h"
#include "net/server.h"
#include "net/slots.h"
#include "net/socket.h"

namespace {

// ---- the runtime pair

int64_t s_events = 0;
int32_t s_echoFrom = -1;  // data arriving on this id is sent back
std::vector<uint8_t> s_payload;

struct RuntimePair {
    int32_t server = -1, client = -1, accepted = -1;
    RuntimePair() {
        Net_ResetState();
        g_NetSlots.fireNetworkingEvent = [](int32_t, int32_t type) {
            if (type == kNetEventConnect) return;
            ++s_events;
        };
        server = Network_CreateServer(kSocketTcp, 0, 4, false);
        client = Network_CreateSocket(kSocketTcp, false, 0);
        const int32_t port = g_Net.sockets.slots[server].server->listenSocket->port;
        if (g_Net.sockets.slots[client].socket->Connect("127.0.0.1", port) != 0) abort();
        for (int32_t id = 0; id < kSocketSlotCount; ++id)
            if (g_Net.sockets.slots[id].ownedByServer) accepted = id;
    }
    ~RuntimePair() {
        Net_ResetState();
        g_NetSlots = NetSlots{};
    }
    kxSocket* Socket(int32_t id) { return g_Net.sockets.slots[id].socket; }
};

void BM_RuntimeThroughput(benchmark::State& state) {
    RuntimePair pair;
    s_payload.assign(static_cast<size_t>(state.range(0)), 0x5A);
    constexpr int kBurst = 64;
    for (auto _ : state) {
        s_events = 0;
        for (int i = 0; i < kBurst; ++i)
            pair.Socket(pair.client)->SendPacket(s_payload.data(), static_cast<int32_t>(s_payload.size()));
        while (s_events < kBurst) Network_Poll();
    }
    state.SetBytesProcessed(state.iterations() * kBurst * state.range(0));
}

void BM_RuntimeRoundTrip(benchmark::State& state) {
    RuntimePair pair;
    s_payload.assign(16, 0x5A);
    static RuntimePair* current;
    current = &pair;
    s_echoFrom = pair.accepted;
    g_NetSlots.fireNetworkingEvent = [](int32_t map, int32_t type) {
        (void)map;
        if (type != kNetEventData) return;
        ++s_events;
        // The server's client answers every packet it gets.
        if (s_events % 2 == 1)
            current->Socket(s_echoFrom)->SendPacket(s_payload.data(), static_cast<int32_t>(s_payload.size()));
    };
    for (auto _ : state) {
        s_events = 0;
        pair.Socket(pair.client)->SendPacket(s_payload.data(), 16);
        while (s_events < 2) Network_Poll();
    }
}

// ---- plain sockets

struct PlainPair {
    int a = -1, b = -1;
    PlainPair() {
        const int listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in where{};
        where.sin_family = AF_INET;
        where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener, reinterpret_cast<sockaddr*>(&where), sizeof where);
        socklen_t length = sizeof where;
        getsockname(listener, reinterpret_cast<sockaddr*>(&where), &length);
        listen(listener, 1);
        a = socket(AF_INET, SOCK_STREAM, 0);
        if (connect(a, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0) abort();
        b = accept(listener, nullptr, nullptr);
        close(listener);
        const int on = 1;
        setsockopt(a, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        setsockopt(b, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }
    ~PlainPair() {
        close(a);
        close(b);
    }
};

// One framed send: header and payload in one call.
void SendFrame(int fd, std::vector<uint8_t>& scratch, const std::vector<uint8_t>& payload) {
    scratch.resize(12 + payload.size());
    const uint32_t header[3] = {kFrameMagic, kFrameHeaderSize, static_cast<uint32_t>(payload.size())};
    memcpy(scratch.data(), header, 12);
    memcpy(scratch.data() + 12, payload.data(), payload.size());
    send(fd, scratch.data(), scratch.size(), MSG_NOSIGNAL);
}

// The receiving end read as the runtime reads it: each recv takes whatever is waiting into one buffer kept
// for the connection, and the frames are cut from it in place; a frame's tail is moved to the front to wait
// for the rest of it.
struct PlainReader {
    int fd;
    std::vector<uint8_t> buffer = std::vector<uint8_t>(64 * 1024);
    size_t held = 0;

    // Reads until `frames` whole frames have been cut; returns the payload bytes they carried.
    size_t Receive(int frames) {
        size_t bytes = 0, start = 0;
        while (frames > 0) {
            while (frames > 0 && held - start >= 12) {
                uint32_t n;
                memcpy(&n, buffer.data() + start + 8, 4);
                if (held - start < 12 + size_t{n}) break;
                benchmark::DoNotOptimize(buffer.data() + start + 12);
                start += 12 + n;
                bytes += n;
                --frames;
            }
            if (start > 0) {
                memmove(buffer.data(), buffer.data() + start, held - start);
                held -= start;
                start = 0;
            }
            if (frames == 0) break;
            const ssize_t got = recv(fd, buffer.data() + held, buffer.size() - held, 0);
            if (got <= 0) abort();
            held += static_cast<size_t>(got);
        }
        return bytes;
    }
};

void BM_PlainThroughput(benchmark::State& state) {
    PlainPair pair;
    const std::vector<uint8_t> payload(static_cast<size_t>(state.range(0)), 0x5A);
    std::vector<uint8_t> scratch;
    PlainReader reader{pair.b};
    constexpr int kBurst = 64;
    for (auto _ : state) {
        for (int i = 0; i < kBurst; ++i) SendFrame(pair.a, scratch, payload);
        reader.Receive(kBurst);
    }
    state.SetBytesProcessed(state.iterations() * kBurst * state.range(0));
}

void BM_PlainRoundTrip(benchmark::State& state) {
    PlainPair pair;
    const std::vector<uint8_t> payload(16, 0x5A);
    std::vector<uint8_t> scratch;
    PlainReader atB{pair.b}, atA{pair.a};
    for (auto _ : state) {
        SendFrame(pair.a, scratch, payload);
        atB.Receive(1);
        SendFrame(pair.b, scratch, payload);
        atA.Receive(1);
    }
}

}  // namespace

// Bursts stay below the socket buffers, as the plain side sends the whole burst before reading it.
BENCHMARK(BM_RuntimeThroughput)->Arg(64)->Arg(1024)->Arg(2048);
BENCHMARK(BM_PlainThroughput)->Arg(64)->Arg(1024)->Arg(2048);
BENCHMARK(BM_RuntimeRoundTrip);
BENCHMARK(BM_PlainRoundTrip);

// Packet framing on the wire and kxServer: a listening socket that accepts clients, greets them with
// the connect handshake (unless raw), refuses them beyond its maximum, and notices their departure.
#pragma once
#include <cstdint>

class IBuffer;
class kxSocket;

// ---- the wire (every word little-endian)
constexpr uint32_t kFrameMagic = 0xDEADC0DE;
constexpr uint32_t kFrameHeaderSize = 12;
constexpr uint32_t kDebugMagic = 0xBE11C0DE;
constexpr uint32_t kDebugHeaderSize = 44;
// The smallest debugger packet: the magic, 44, the total length and the command number.
constexpr uint32_t kDebugPacketMinimum = 16;
// Sent by a non-raw server right after accept: the text and its terminating zero.
constexpr char kGreeting[] = "CL:Morvel-Connect";
constexpr int32_t kGreetingLength = 18;
static_assert(sizeof kGreeting == kGreetingLength);
// The client's reply and the server's acknowledgement.
constexpr uint32_t kReplyWords[4] = {0xCAFEBABE, 0xDEADB00B, 16, 0};
constexpr uint32_t kAckWords[3] = {0xDEAFBEAD, 0xF00DBEEB, 12};
// A full server's refusal, without terminator.
constexpr char kRefusal[] = "CL:BYE";
constexpr int32_t kRefusalLength = 6;
// The longest packet a peer may announce, header included: a peer cannot make the runtime reserve more.
constexpr int64_t kMaxPacketLength = 64 * 1024 * 1024;

// One line per 16 bytes: offset, hex bytes, then the bytes as letters and digits.
void Socket_HexDump(const uint8_t* data, int32_t length);

// ---- servers

// The sockets a server watches: the listening socket and every client, at most 1,024.
constexpr int32_t kSocketSetCapacity = 1024;
struct SSocketSet {
    int32_t capacity = kSocketSetCapacity;
    int32_t count = 0;
    kxSocket* sockets[kSocketSetCapacity] = {};

    // The first free entry; false when full or already present.
    bool Add(kxSocket* socket);
    // True when the socket was there.
    bool Remove(kxSocket* socket);
    bool Contains(const kxSocket* socket) const;
};

// The default and the largest maximum number of clients.
constexpr int32_t kMaxServerClients = 1014;

// What a debugger server tells its owner (the debugger link); each may be null.
struct ServerDebuggerCallbacks {
    void (*connected)(kxSocket* client) = nullptr;
    void (*disconnected)(kxSocket* client) = nullptr;
    // A debugger packet, whole, header included; the client's debugBuffer is rewound first.
    void (*packet)(kxSocket* client, const uint8_t* data, int32_t length) = nullptr;
};

class kxServer {
public:
    explicit kxServer(bool raw);
    // Destroys the listening socket; clients are left to their owners.
    ~kxServer();
    kxServer(const kxServer&) = delete;
    kxServer& operator=(const kxServer&) = delete;

    // Opens, binds and (TCP) listens; 0 on success.
    int Start(int32_t type, int32_t port, int32_t maxClients, bool debugger);
    void SetId(int32_t id);
    void Poll();
    bool RemoveClient(kxSocket* socket);
    void HandlePacket(kxSocket* client, const uint8_t* data, int32_t length);

    kxSocket* listenSocket = nullptr;
    SSocketSet* clients = nullptr;
    uint8_t* datagramBuffer = nullptr;
    int32_t datagramBufferSize = 65536;
    int32_t debuggerBufferSize = 131072;
    int32_t id = -1;
    bool raw = false;
    bool loopbackOnly = false;  // listens on 127.0.0.1 only (the debug server)
    int32_t type = 0;
    int32_t maxClients = kMaxServerClients;
    int32_t clientCount = 0;
    ServerDebuggerCallbacks debugger;

private:
    void PollTcp();
    void PollUdp();
    void Accept();
    void Refuse(kxSocket* client);
    void ClientClosed(kxSocket* client);
};

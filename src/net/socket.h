// kxSocket: the one socket object of the runtime (script sockets, servers and their clients, the
// debugger link) over the port layer's IPv4 sockets (port/socket_io.h), with the packet framing and the
// connect handshake.
#pragma once
#include <cstdint>

#include "port/socket_io.h"

class IBuffer;
class kxServer;

// Socket kinds.
constexpr int32_t kSocketTcp = 0;
constexpr int32_t kSocketUdp = 1;
constexpr int32_t kSocketBluetooth = 2;  // not implemented

// Connection states of a socket that takes part in the handshake.
constexpr int32_t kSocketFresh = 0;
constexpr int32_t kSocketAwaitingReply = 1;  // accepted, greeting sent
constexpr int32_t kSocketConnected = 2;
constexpr int32_t kSocketDisconnected = 3;

// Receive buffer sizes: accepted clients and script sockets.
constexpr int32_t kClientReceiveSize = 4096;
constexpr int32_t kScriptReceiveSize = 65536;

class kxSocket {
public:
    explicit kxSocket(int32_t type);
    // Takes a handle (an accepted client); withBuffer gives it a 4,096-byte receive buffer.
    kxSocket(int handle, int32_t type, bool withBuffer);
    // Frees the buffers (the debugger's answer buffer too) and closes both handles.
    ~kxSocket();
    kxSocket(const kxSocket&) = delete;
    kxSocket& operator=(const kxSocket&) = delete;

    // ---- the thin layer over the system's sockets (socket.cpp)
    void AllocReceiveBuffer(int32_t size);
    // A fresh handle of the socket's kind; false when the system refuses one.
    bool CreateHandle();
    // Prepares a server's listening socket: TCP_NODELAY, no linger, non-blocking, the timeouts.
    int Open();
    int SetTimeouts(int32_t readMs, int32_t writeMs);
    int Bind(const SocketAddress& address);
    int Listen(int backlog);
    int Accept();
    int Recv(void* buffer, int32_t size, int flags);
    int Send(const void* data, int32_t length);
    // recvfrom; the sender's dotted address and port go into address and port.
    int RecvFrom(void* buffer, int32_t size, int flags);
    int32_t Available() const;
    int Close();
    // Resolves the name and connects without the handshake: blocking up to the connect timeout, or
    // left pending for CheckConnect in non-blocking mode. 0 on success.
    int ConnectRaw(const char* name, int32_t port);
    // One datagram to the resolved name: 0, the resolver's error, -2 when sendto failed, -3 when short.
    int SendTo(const char* name, int32_t port, const void* data, int32_t length);
    int SendBroadcast(int32_t port, const void* data, int32_t length);

    // ---- framing, receiving and the handshake (framing.cpp)
    // Header and payload in one send: n + 12 when everything went, else send's result.
    int SendPacket(const void* data, int32_t n);
    // One datagram, with the frame header when framed: its length, or SendTo's negative result.
    int SendUdp(const char* name, int32_t port, const void* data, int32_t n, bool framed);
    // Reads what the stream holds and hands on complete packets (to the server when it owns this
    // socket); true when any byte was read.
    bool ReceiveStream(kxServer* server);
    // Reads every waiting datagram of a UDP socket that is not a server's.
    void ReceiveDatagrams();
    // One packet becomes a buffer and a data event.
    void Deliver(int32_t length, const uint8_t* data);
    // Connect with the greeting handshake.
    int Connect(const char* name, int32_t port);
    // Per-step progress of a non-blocking connect and of its handshake.
    void CheckConnect();
    // One step of the non-blocking client handshake: 1 go on, 2 done, 0 failed.
    int HandshakeStep();
    int WaitRead(int32_t milliseconds, int32_t n);
    int ReadUpTo(int32_t n);

    int handle = -1;
    int broadcastHandle = -1;
    int32_t type = kSocketTcp;
    int32_t ioFlags = 0;
    int32_t acceptAddressLength = 0;
    SocketAddress acceptAddress{};
    int32_t state = kSocketFresh;
    bool isDebugger = false;
    bool connectPending = false;
    // A pending connect saw its error: reading the error clears it, so the handle later looks connected.
    bool connectFailed = false;
    bool handshakeAfterConnect = false;
    bool handshakePending = false;
    bool reliable = false;
    int32_t handshakeStep = 0;
    int64_t handshakeStart = 0;
    int64_t connectStart = 0;
    IBuffer* debugBuffer = nullptr;  // the debugger link's answer buffer; the socket deletes it
    uint8_t* receiveBuffer = nullptr;
    int32_t receiveCapacity = 0;
    uint8_t* sendBuffer = nullptr;
    int32_t sendBufferSize = 0;
    uint8_t* deliverBuffer = nullptr;
    int32_t deliverBufferSize = 0;
    int32_t id = -1;
    char address[16] = {};
    int32_t port = 0;
    int32_t readTimeout = 120;
    int32_t writeTimeout = 120;
    int32_t expectedLength = 0;  // 0 none, -1 unframed bytes, else the whole packet's length
    int32_t receivedLength = 0;
    kxSocket* nextDiscarded = nullptr;  // the table's list of sockets deleted when the poll ends
    bool receiving = false;             // ReceiveStream is under way

private:
    // Grows a scratch block to at least size bytes.
    static void Reserve(uint8_t*& block, int32_t& capacity, int32_t size);
    // Judges the header at the start of the bytes held: sets expectedLength (the packet's length, or -1
    // for raw bytes), leaves it 0 for the start of a header, or answers the bytes to drop (a lying header).
    int32_t JudgeHeader(const uint8_t* bytes, int32_t held);
    void HandOn(kxServer* server, const uint8_t* data, int32_t length);
    void CloseHandleOnly();
};

// A memory-manager SocketAddress for the name, or null (the resolver's code is then the module's last
// error). "localhost" is 127.0.0.1 without a look-up; the caller sets the port.
SocketAddress* Socket_Resolve(const char* name);
// The dotted text of the resolved address in a new memory-manager block, or null.
char* Socket_ResolveToText(const char* name);
// The code of the last failure the socket layer saw (a system errno or a resolver code).
int Socket_LastError();
// Logs the message of the last failure when the table knows it.
void Socket_PrintLastError();
// The message for a system errno, or null.
const char* Socket_ErrorMessage(int error);
// Nothing to start on this system; kept so every creation path marks the layer started once.
void Socket_InitWinsock();
// The dotted text of an IPv4 address into out (16 bytes).
void Socket_FormatAddress(const SocketAddress& address, char out[16]);

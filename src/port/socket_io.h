// The system's IPv4 sockets under our own names: handles are descriptors (-1 none), addresses are plain
// values in host order, and every call answers as the system call does (-1 with errno on failure), so the
// socket object above keeps its own error handling. Sends never raise SIGPIPE.
#pragma once
#include <cstdint>

#include "port/descriptor_wait.h"  // waiting on socket handles

// An IPv4 address and port, host order (127.0.0.1 is 0x7f000001).
struct SocketAddress {
    uint32_t ip = 0;
    uint16_t port = 0;
};

constexpr uint32_t kSocketAnyIp = 0;
constexpr uint32_t kSocketLoopbackIp = 0x7f000001u;
constexpr uint32_t kSocketBroadcastIp = 0xffffffffu;

// Send and receive flag: answer at once instead of waiting.
constexpr int kSocketDontWait = 1;

// A new TCP or UDP handle, or -1.
int SocketIo_Create(bool udp);
// shutdown (both ways) then close; close alone.
int SocketIo_ShutdownAndClose(int handle);
int SocketIo_Close(int handle);

// Options; each answers as setsockopt does.
int SocketIo_SetNoDelay(int handle);
int SocketIo_SetNoLinger(int handle);
int SocketIo_SetReuseAddress(int handle);
int SocketIo_SetBroadcast(int handle);
// The receive timeout, then the send timeout (negative counts as 0); the first failure's answer.
int SocketIo_SetTimeouts(int handle, int32_t readMs, int32_t writeMs);
// 0, or -1 when the handle's flags cannot be read or set.
int SocketIo_SetNonBlocking(int handle, bool on);
// The error a non-blocking connect ended with into *error; -1 when it cannot be asked.
int SocketIo_PendingError(int handle, int* error);

int SocketIo_Bind(int handle, const SocketAddress& address);
int SocketIo_Listen(int handle, int backlog);
// The accepted handle or -1; the peer's address and the length of the system's form of it.
int SocketIo_Accept(int handle, SocketAddress* peer, int32_t* addressLength);
int SocketIo_Connect(int handle, const SocketAddress& address);
int SocketIo_LocalAddress(int handle, SocketAddress* address);
int SocketIo_PeerAddress(int handle, SocketAddress* address);

// Byte counts, or -1.
int SocketIo_Recv(int handle, void* buffer, int32_t size, int flags);
int SocketIo_Send(int handle, const void* data, int32_t length, int flags);
int SocketIo_RecvFrom(int handle, void* buffer, int32_t size, int flags, SocketAddress* from);
int SocketIo_SendTo(int handle, const void* data, int32_t length, int flags, const SocketAddress& to);
// The bytes waiting to be read, or -1.
int32_t SocketIo_Waiting(int handle);

// Looks up a name (dotted text or a host name) as an IPv4 address: 0, or the resolver's code.
int SocketIo_Resolve(const char* name, uint32_t* ip);
// Whether a resolver code means the service (or name) was not found, and the code for an empty answer.
bool SocketIo_IsServiceNotFound(int code);
int SocketIo_NameNotFound();
// The dotted text of an address into out (16 bytes).
void SocketIo_FormatIp(uint32_t ip, char out[16]);

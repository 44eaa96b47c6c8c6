// The IPv4 socket layer over POSIX sockets and poll().
#include "port/socket_io.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>

namespace {

sockaddr_in ToSystem(const SocketAddress& address) {
    sockaddr_in out{};
    out.sin_family = AF_INET;
    out.sin_addr.s_addr = htonl(address.ip);
    out.sin_port = htons(address.port);
    return out;
}

SocketAddress FromSystem(const sockaddr_in& in) { return SocketAddress{ntohl(in.sin_addr.s_addr), ntohs(in.sin_port)}; }

// Only the kSocketDontWait bit is translated; other bits are dropped, so a caller cannot pass a
// raw MSG_ flag through.
int SystemFlags(int flags) { return (flags & kSocketDontWait) ? MSG_DONTWAIT : 0; }

// Splits into whole seconds and the rest in microseconds, which keeps tv_usec below one million as
// the system demands: 1500 gives 1 s and 500000 us. A result of zero, also from a negative input,
// means no timeout to the socket options, so calls wait without limit.
timeval Milliseconds(int32_t ms) {
    if (ms < 0) ms = 0;
    return timeval{ms / 1000, static_cast<suseconds_t>(ms % 1000) * 1000};
}

int SetFlag(int handle, int level, int option) {
    const int on = 1;
    return setsockopt(handle, level, option, &on, sizeof on);
}

}  // namespace

int SocketIo_Create(bool udp) {
    return udp ? socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP) : socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
}

// The result of shutdown is dropped, since it fails on a socket that was never connected; the
// answer is that of close alone.
int SocketIo_ShutdownAndClose(int handle) {
    shutdown(handle, SHUT_RDWR);
    return close(handle);
}

int SocketIo_Close(int handle) { return close(handle); }

int SocketIo_SetNoDelay(int handle) { return SetFlag(handle, IPPROTO_TCP, TCP_NODELAY); }

// With lingering off, close returns at once and the system still tries to deliver queued data in
// the background.
int SocketIo_SetNoLinger(int handle) {
    const linger off{0, 0};
    return setsockopt(handle, SOL_SOCKET, SO_LINGER, &off, sizeof off);
}

int SocketIo_SetReuseAddress(int handle) { return SetFlag(handle, SOL_SOCKET, SO_REUSEADDR); }

int SocketIo_SetBroadcast(int handle) { return SetFlag(handle, SOL_SOCKET, SO_BROADCAST); }

// The send timeout is tried only after the receive timeout was accepted; if the second call fails,
// the first setting stays in force.
int SocketIo_SetTimeouts(int handle, int32_t readMs, int32_t writeMs) {
    const timeval r = Milliseconds(readMs), w = Milliseconds(writeMs);
    int result = setsockopt(handle, SOL_SOCKET, SO_RCVTIMEO, &r, sizeof r);
    if (result == 0) result = setsockopt(handle, SOL_SOCKET, SO_SNDTIMEO, &w, sizeof w);
    return result;
}

int SocketIo_SetNonBlocking(int handle, bool on) {
    // The present flags are read first so that only O_NONBLOCK changes and the other status flags
    // survive.
    const int flags = fcntl(handle, F_GETFL, 0);
    if (flags < 0) return -1;
    return fcntl(handle, F_SETFL, on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK)) == 0 ? 0 : -1;
}

// Reading SO_ERROR also clears it, so a second call answers 0 in *error unless something new
// failed: keep the first value.
int SocketIo_PendingError(int handle, int* error) {
    socklen_t length = sizeof *error;
    return getsockopt(handle, SOL_SOCKET, SO_ERROR, error, &length);
}

int SocketIo_Bind(int handle, const SocketAddress& address) {
    const sockaddr_in where = ToSystem(address);
    return bind(handle, reinterpret_cast<const sockaddr*>(&where), sizeof where);
}

int SocketIo_Listen(int handle, int backlog) { return listen(handle, backlog); }

// On Linux the accepted handle does not inherit O_NONBLOCK from the listener; it needs its own
// SocketIo_SetNonBlocking.
int SocketIo_Accept(int handle, SocketAddress* peer, int32_t* addressLength) {
    sockaddr_in from{};
    socklen_t length = sizeof from;
    const int client = accept(handle, reinterpret_cast<sockaddr*>(&from), &length);
    *peer = FromSystem(from);
    *addressLength = static_cast<int32_t>(length);
    return client;
}

// On a non-blocking handle -1 with EINPROGRESS means the attempt is under way; once the handle is
// writable, SocketIo_PendingError tells how it ended.
int SocketIo_Connect(int handle, const SocketAddress& address) {
    const sockaddr_in where = ToSystem(address);
    return connect(handle, reinterpret_cast<const sockaddr*>(&where), sizeof where);
}

// After a bind to port 0 this is how to learn the port the system picked. *address is left alone
// on failure.
int SocketIo_LocalAddress(int handle, SocketAddress* address) {
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    const int result = getsockname(handle, reinterpret_cast<sockaddr*>(&bound), &length);
    if (result == 0) *address = FromSystem(bound);
    return result;
}

int SocketIo_PeerAddress(int handle, SocketAddress* address) {
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    const int result = getpeername(handle, reinterpret_cast<sockaddr*>(&peer), &length);
    if (result == 0) *address = FromSystem(peer);
    return result;
}

int SocketIo_Recv(int handle, void* buffer, int32_t size, int flags) {
    return static_cast<int>(recv(handle, buffer, static_cast<size_t>(size), SystemFlags(flags)));
}

// MSG_NOSIGNAL turns a send to a closed connection into -1 with EPIPE instead of a signal that
// would end the process. The count may be less than length on a stream, so the caller sends the
// rest.
int SocketIo_Send(int handle, const void* data, int32_t length, int flags) {
    return static_cast<int>(send(handle, data, static_cast<size_t>(length), SystemFlags(flags) | MSG_NOSIGNAL));
}

int SocketIo_RecvFrom(int handle, void* buffer, int32_t size, int flags, SocketAddress* from) {
    sockaddr_in sender{};
    socklen_t length = sizeof sender;
    const ssize_t r = recvfrom(handle, buffer, static_cast<size_t>(size), SystemFlags(flags),
                               reinterpret_cast<sockaddr*>(&sender), &length);
    // A failed call leaves *from as it was.
    if (r >= 0) *from = FromSystem(sender);
    return static_cast<int>(r);
}

int SocketIo_SendTo(int handle, const void* data, int32_t length, int flags, const SocketAddress& to) {
    const sockaddr_in where = ToSystem(to);
    return static_cast<int>(sendto(handle, data, static_cast<size_t>(length), SystemFlags(flags) | MSG_NOSIGNAL,
                                   reinterpret_cast<const sockaddr*>(&where), sizeof where));
}

int32_t SocketIo_Waiting(int handle) {
    int count = 0;
    if (ioctl(handle, FIONREAD, &count) != 0) return -1;
    return count;
}

int SocketIo_Resolve(const char* name, uint32_t* ip) {
    in_addr address{};
    // Dotted text is taken as it is, without asking the resolver.
    if (inet_pton(AF_INET, name, &address) == 1) {
        *ip = ntohl(address.s_addr);
        return 0;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;  // the layer speaks IPv4 only
    addrinfo* found = nullptr;
    const int code = getaddrinfo(name, nullptr, &hints, &found);
    // An empty list without an error code becomes EAI_NONAME, so 0 is answered only when *ip was
    // written.
    if (code != 0 || !found) {
        if (found) freeaddrinfo(found);
        return code != 0 ? code : EAI_NONAME;
    }
    *ip = ntohl(reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr);
    freeaddrinfo(found);
    return 0;
}

bool SocketIo_IsServiceNotFound(int code) { return code == EAI_SERVICE; }

int SocketIo_NameNotFound() { return EAI_NONAME; }

void SocketIo_FormatIp(uint32_t ip, char out[16]) {
    snprintf(out, 16, "%u.%u.%u.%u", (ip >> 24) & 0xffu, (ip >> 16) & 0xffu, (ip >> 8) & 0xffu, ip & 0xffu);
}

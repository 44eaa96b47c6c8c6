// The thin socket layer: creating, binding, listening, accepting, connecting, sending, receiving,
// resolving names, broadcasting, and logging failures with the runtime's message table.
#include "net/socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "data/buffer.h"
#include "net/net_state.h"
#include "platform/console.h"
#include "platform/memory.h"
#include "platform/timing.h"

namespace {

// The last failure the layer saw: an errno, or a resolver code (EAI_*, negative).
thread_local int t_lastError = 0;

void NoteError() { t_lastError = errno; }

void SetNonBlocking(int handle, bool on) {
    const int flags = fcntl(handle, F_GETFL, 0);
    if (flags < 0) return;
    fcntl(handle, F_SETFL, on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK));
}

timeval Milliseconds(int32_t ms) {
    if (ms < 0) ms = 0;
    return timeval{ms / 1000, static_cast<suseconds_t>(ms % 1000) * 1000};
}

}  // namespace

// ---- errors

int Socket_LastError() { return t_lastError; }

const char* Socket_ErrorMessage(int error) {
    switch (error) {
        case EINTR: return "Error (WSAEINTR): interrupted system call\n";
        case EBADF: return "Error (WSAEBADF): bad file number\n";
        case EACCES: return "Error (WSAEACCES): permission denied\n";
        case EFAULT: return "Error (WSAEFAULT): bad address\n";
        case EINVAL: return "Error (WSAEINVAL): invalid argument\n";
        case EMFILE: return "Error (WSAEMFILE): too many open files\n";
        case EWOULDBLOCK: return "Error (WSAEWOULDBLOCK): operation would block\n";
        case EINPROGRESS: return "Error (WSAEINPROGRESS): operation now in progress\n";
        case EALREADY: return "Error (WSAEALREADY): operation already in progress\n";
        case ENOTSOCK: return "Error (WSAENOTSOCK): socket operation on non-socket\n";
        case EDESTADDRREQ: return "Error (WSAEDESTADDRREQ): destination address required\n";
        case EPROTOTYPE: return "Error (WSAEPROTOTYPE): protocol wrong type for socket\n";
        case EPROTONOSUPPORT: return "Error (WSAEPROTONOSUPPORT): protocol not suppported\n";
        case EOPNOTSUPP: return "Error (WSAEOPNOTSUPP): operation not supported on socket\n";
        case ETIMEDOUT: return "Error (WSAETIMEDOUT): Connection timed out.\n";
        case ECONNREFUSED: return "Error (WSAECONNREFUSED): Connection refused.\n";
        case EAI_SERVICE: return "Error (WSASERVICE_NOT_FOUND): (Winsock2)\n";
        default: return nullptr;
    }
}

void Socket_PrintLastError() {
    if (const char* message = Socket_ErrorMessage(t_lastError)) DebugConsole->Output("%s", message);
}

void Socket_InitWinsock() { g_Net.sockets.layerStarted = true; }

void Socket_FormatAddress(const in_addr& address, char out[16]) {
    const auto* b = reinterpret_cast<const uint8_t*>(&address.s_addr);
    snprintf(out, 16, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
}

// ---- names

sockaddr_in* Socket_Resolve(const char* name) {
    auto* block = static_cast<sockaddr_in*>(CL_CALLOC(sizeof(sockaddr_in)));
    block->sin_family = AF_INET;
    if (!name) name = "";
    if (strcmp(name, "localhost") == 0) name = "127.0.0.1";
    if (inet_pton(AF_INET, name, &block->sin_addr) == 1) return block;
    addrinfo hints{};
    hints.ai_family = AF_INET;  // the layer speaks IPv4 only
    addrinfo* found = nullptr;
    const int code = getaddrinfo(name, nullptr, &hints, &found);
    if (code != 0 || !found) {
        t_lastError = code != 0 ? code : EAI_NONAME;
        CL_FREE(block);
        return nullptr;
    }
    block->sin_addr = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
    freeaddrinfo(found);
    return block;
}

char* Socket_ResolveToText(const char* name) {
    sockaddr_in* block = Socket_Resolve(name);
    if (!block) return nullptr;
    auto* text = static_cast<char*>(CL_CALLOC(16));
    Socket_FormatAddress(block->sin_addr, text);
    CL_FREE(block);
    return text;
}

// ---- the object

kxSocket::kxSocket(int32_t kind) : type(kind) {}

kxSocket::kxSocket(int existing, int32_t kind, bool withBuffer) : handle(existing), type(kind) {
    if (withBuffer) AllocReceiveBuffer(kClientReceiveSize);
}

kxSocket::~kxSocket() {
    if (receiveBuffer) CL_FREE(receiveBuffer);
    if (deliverBuffer) CL_FREE(deliverBuffer);
    if (sendBuffer) CL_FREE(sendBuffer);
    delete debugBuffer;
    for (int* h : {&handle, &broadcastHandle}) {
        if (*h == -1) continue;
        shutdown(*h, SHUT_RDWR);
        close(*h);
        *h = -1;
    }
}

void kxSocket::AllocReceiveBuffer(int32_t size) {
    if (receiveBuffer) CL_FREE(receiveBuffer);
    receiveBuffer = static_cast<uint8_t*>(CL_CALLOC(static_cast<size_t>(size)));
    receiveCapacity = size;
}

bool kxSocket::CreateHandle() {
    handle = type == kSocketUdp ? socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP) : socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (handle < 0) {
        NoteError();
        handle = -1;
        return false;
    }
    return true;
}

int kxSocket::Open() {
    if (type != kSocketTcp && type != kSocketUdp) return -1;
    if (handle == -1 && !CreateHandle()) {
        DebugConsole->Output("Error: Can't create socket\n");
        return -1;
    }
    if (type == kSocketTcp) {
        const int on = 1;
        if (int r = setsockopt(handle, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on); r != 0) {
            NoteError();
            DebugConsole->Output("Error (0x%8x): Could not set socket option\n", errno);
            return r;
        }
        const linger off{0, 0};
        if (setsockopt(handle, SOL_SOCKET, SO_LINGER, &off, sizeof off) != 0) {
            NoteError();
            DebugConsole->Output("Error (0x%08x): Could not set socket option\n", errno);
        }
        // A restarted server takes its port back at once instead of waiting out TIME_WAIT.
        setsockopt(handle, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    }
    const int flags = fcntl(handle, F_GETFL, 0);
    if (flags < 0 || fcntl(handle, F_SETFL, flags | O_NONBLOCK) != 0)
        DebugConsole->Output("Error: Can't put socket into ASYNC mode\n");
    return SetTimeouts(readTimeout, writeTimeout);
}

int kxSocket::SetTimeouts(int32_t readMs, int32_t writeMs) {
    readTimeout = readMs;
    writeTimeout = writeMs;
    if (handle == -1) return -1;
    const timeval r = Milliseconds(readMs), w = Milliseconds(writeMs);
    int result = setsockopt(handle, SOL_SOCKET, SO_RCVTIMEO, &r, sizeof r);
    if (result == 0) result = setsockopt(handle, SOL_SOCKET, SO_SNDTIMEO, &w, sizeof w);
    if (result != 0) NoteError();
    return result;
}

int kxSocket::Bind(const sockaddr_in& where) {
    const int result = bind(handle, reinterpret_cast<const sockaddr*>(&where), sizeof where);
    if (result < 0) {
        NoteError();
        DebugConsole->Output("Error (0x%8x): Can't bind port\n", errno);
    }
    return result;
}

int kxSocket::Listen(int backlog) {
    const int result = listen(handle, backlog);
    if (result < 0) {
        NoteError();
        DebugConsole->Output("Error: Can't listen to socket\n");
    }
    return result;
}

int kxSocket::Accept() {
    socklen_t length = sizeof acceptAddress;
    const int client = accept(handle, reinterpret_cast<sockaddr*>(&acceptAddress), &length);
    acceptAddressLength = static_cast<int32_t>(length);
    if (client < 0) {
        NoteError();
        Socket_PrintLastError();
        return -1;
    }
    return client;
}

int kxSocket::Recv(void* buffer, int32_t size, int flags) {
    const ssize_t r = recv(handle, buffer, static_cast<size_t>(size), flags | ioFlags);
    if (r < 0) NoteError();
    return static_cast<int>(r);
}

int kxSocket::Send(const void* data, int32_t length) {
    // A peer that went away must not end the process with SIGPIPE.
    const ssize_t r = send(handle, data, static_cast<size_t>(length), ioFlags | MSG_NOSIGNAL);
    if (r < 0) NoteError();
    return static_cast<int>(r);
}

int kxSocket::RecvFrom(void* buffer, int32_t size, int flags) {
    sockaddr_in from{};
    socklen_t length = sizeof from;
    const ssize_t r = recvfrom(handle, buffer, static_cast<size_t>(size), flags | ioFlags,
                               reinterpret_cast<sockaddr*>(&from), &length);
    if (r < 0) {
        NoteError();
        return -1;
    }
    Socket_FormatAddress(from.sin_addr, address);
    port = ntohs(from.sin_port);
    return static_cast<int>(r);
}

int32_t kxSocket::Available() const {
    int count = 0;
    if (handle == -1 || ioctl(handle, FIONREAD, &count) != 0) return 0;
    return count;
}

int kxSocket::Close() {
    if (handle == -1) return -1;
    shutdown(handle, SHUT_RDWR);
    const int result = close(handle);
    handle = -1;
    return result;
}

void kxSocket::CloseHandleOnly() {
    if (handle == -1) return;
    close(handle);
    handle = -1;
}

int kxSocket::ConnectRaw(const char* name, int32_t toPort) {
    // A new connect forgets what an earlier one left pending.
    connectPending = handshakeAfterConnect = handshakePending = false;
    expectedLength = receivedLength = 0;
    sockaddr_in* where = Socket_Resolve(name);
    if (!where) return t_lastError != 0 ? t_lastError : -1;
    where->sin_port = htons(static_cast<uint16_t>(toPort));
    port = toPort;
    Socket_FormatAddress(where->sin_addr, address);
    if (handle == -1 && !CreateHandle()) {
        CL_FREE(where);
        return -1;
    }
    const int on = 1;
    setsockopt(handle, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    SetNonBlocking(handle, true);
    int result = connect(handle, reinterpret_cast<const sockaddr*>(where), sizeof *where);
    CL_FREE(where);
    if (result < 0 && errno != EINPROGRESS) {
        NoteError();
        DebugConsole->Output("Error (0x%8x): Could not set socket option\n", errno);
        CloseHandleOnly();
        return result;
    }
    if (g_Net.sockets.nonBlockingConnect) {
        connectPending = true;
        connectStart = Timing_Microseconds();
        return 0;
    }
    // A blocking connect waits for the handle to become writable, at most the connect timeout.
    pollfd one{handle, POLLOUT, 0};
    int ready;
    do {
        ready = poll(&one, 1, g_Net.sockets.connectTimeout);
    } while (ready < 0 && errno == EINTR);
    int error = 0;
    socklen_t length = sizeof error;
    if (ready == 1 && getsockopt(handle, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0) {
        SetNonBlocking(handle, false);
        return 0;
    }
    // Refused or timed out: the handle goes, so a later connect makes a fresh one; the caller hears the
    // failure instead of a connected socket that is not.
    if (ready == 1) {
        t_lastError = error;
        Socket_PrintLastError();
    } else {
        t_lastError = ETIMEDOUT;
        DebugConsole->Output("Socket timeout connecting\n");
    }
    CloseHandleOnly();
    return -1;
}

int kxSocket::SendTo(const char* name, int32_t toPort, const void* data, int32_t length) {
    sockaddr_in* where = Socket_Resolve(name);
    if (!where) return t_lastError != 0 ? t_lastError : -1;
    where->sin_port = htons(static_cast<uint16_t>(toPort));
    if (handle == -1 && !CreateHandle()) {
        CL_FREE(where);
        return -2;
    }
    const ssize_t sent = sendto(handle, data, static_cast<size_t>(length), ioFlags | MSG_NOSIGNAL,
                                reinterpret_cast<const sockaddr*>(where), sizeof *where);
    CL_FREE(where);
    if (sent < 0) {
        NoteError();
        return -2;
    }
    return sent < length ? -3 : 0;
}

int kxSocket::SendBroadcast(int32_t toPort, const void* data, int32_t length) {
    if (broadcastHandle == -1) {
        broadcastHandle = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
        if (broadcastHandle < 0) {
            NoteError();
            broadcastHandle = -1;
            return -1;
        }
        const int on = 1;
        setsockopt(broadcastHandle, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    }
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_addr.s_addr = htonl(INADDR_BROADCAST);
    where.sin_port = htons(static_cast<uint16_t>(toPort));
    const ssize_t sent = sendto(broadcastHandle, data, static_cast<size_t>(length), ioFlags | MSG_NOSIGNAL,
                                reinterpret_cast<const sockaddr*>(&where), sizeof where);
    if (sent < 0) {
        NoteError();
        return -2;
    }
    return sent < length ? -3 : 0;
}

void kxSocket::Reserve(uint8_t*& block, int32_t& capacity, int32_t size) {
    if (size <= capacity && block) return;
    block = static_cast<uint8_t*>(CL_REALLOC_UNCLEARED(block, static_cast<size_t>(size > 0 ? size : 1)));
    capacity = size;
}

// The thin socket layer: creating, binding, listening, accepting, connecting, sending, receiving,
// resolving names, broadcasting, and logging failures with the runtime's message table.
#include "net/socket.h"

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

// The last failure the layer saw: an errno, or a resolver code (negative).
thread_local int t_lastError = 0;

// Call this straight after the failing call, before anything else can change errno. Successful
// calls leave t_lastError alone, so its value means something only right after a failure. Each
// thread has its own copy.
void NoteError() { t_lastError = errno; }

}  // namespace

// ---- errors

int Socket_LastError() { return t_lastError; }

// The cases are the system's own errno values, while the texts carry the Winsock names. Each text
// brings its own newline, and a code without an entry gives null, which Socket_PrintLastError
// takes as nothing to log.
const char* Socket_ErrorMessage(int error) {
    // This is a resolver code and not an errno, so it is tested ahead of the switch.
    if (SocketIo_IsServiceNotFound(error)) return "Error (WSASERVICE_NOT_FOUND): (Winsock2)\n";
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
        default: return nullptr;
    }
}

void Socket_PrintLastError() {
    if (const char* message = Socket_ErrorMessage(t_lastError)) DebugConsole->Output("%s", message);
}

void Socket_InitWinsock() { g_Net.sockets.layerStarted = true; }

void Socket_FormatAddress(const SocketAddress& address, char out[16]) { SocketIo_FormatIp(address.ip, out); }

// ---- names

SocketAddress* Socket_Resolve(const char* name) {
    auto* block = static_cast<SocketAddress*>(CL_CALLOC(sizeof(SocketAddress)));
    // strcmp below needs a real string, so a null name is replaced first.
    if (!name) name = "";
    if (strcmp(name, "localhost") == 0) name = "127.0.0.1";
    if (const int code = SocketIo_Resolve(name, &block->ip); code != 0) {
        // The resolver returns its own code instead of setting errno, so the code is stored
        // directly and NoteError is not used.
        t_lastError = code;
        CL_FREE(block);
        return nullptr;
    }
    return block;
}

// The caller owns the returned text and releases it with CL_FREE; the address block in between is
// freed here. On null, t_lastError holds the resolver's code.
char* Socket_ResolveToText(const char* name) {
    SocketAddress* block = Socket_Resolve(name);
    if (!block) return nullptr;
    auto* text = static_cast<char*>(CL_CALLOC(16));
    Socket_FormatAddress(*block, text);
    CL_FREE(block);
    return text;
}

// ---- the object

kxSocket::kxSocket(int32_t kind) : type(kind) {}

// The object takes over the handle, and its destructor closes it. Without withBuffer,
// receiveBuffer stays null until AllocReceiveBuffer is called.
kxSocket::kxSocket(int existing, int32_t kind, bool withBuffer) : handle(existing), type(kind) {
    if (withBuffer) AllocReceiveBuffer(kClientReceiveSize);
}

kxSocket::~kxSocket() {
    if (receiveBuffer) CL_FREE(receiveBuffer);
    if (deliverBuffer) CL_FREE(deliverBuffer);
    if (sendBuffer) CL_FREE(sendBuffer);
    delete debugBuffer;
    // A handle that Close or CloseHandleOnly already gave up is -1 and is skipped. Closing it
    // again could hit an unrelated descriptor that has since been given the same number.
    for (int* h : {&handle, &broadcastHandle}) {
        if (*h == -1) continue;
        SocketIo_ShutdownAndClose(*h);
        *h = -1;
    }
}

// The old block is freed and not copied, so bytes still held in it are lost.
void kxSocket::AllocReceiveBuffer(int32_t size) {
    if (receiveBuffer) CL_FREE(receiveBuffer);
    receiveBuffer = static_cast<uint8_t*>(CL_CALLOC(static_cast<size_t>(size)));
    receiveCapacity = size;
}

bool kxSocket::CreateHandle() {
    handle = SocketIo_Create(type == kSocketUdp);
    if (handle < 0) {
        NoteError();
        // A negative answer is stored as exactly -1, because the other methods recognise a missing
        // handle by comparing with -1.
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
        // A failure here ends Open, while a failed linger or non-blocking setting is only logged.
        // The handle stays open on this early return, for Close or the destructor to release.
        if (int r = SocketIo_SetNoDelay(handle); r != 0) {
            NoteError();
            DebugConsole->Output("Error (0x%8x): Could not set socket option\n", errno);
            return r;
        }
        if (SocketIo_SetNoLinger(handle) != 0) {
            NoteError();
            DebugConsole->Output("Error (0x%08x): Could not set socket option\n", errno);
        }
        // A restarted server takes its port back at once instead of waiting out TIME_WAIT.
        SocketIo_SetReuseAddress(handle);
    }
    if (SocketIo_SetNonBlocking(handle, true) != 0)
        DebugConsole->Output("Error: Can't put socket into ASYNC mode\n");
    return SetTimeouts(readTimeout, writeTimeout);
}

// The values are kept even without a handle: the call then answers -1, and Open applies them once
// it has created one.
int kxSocket::SetTimeouts(int32_t readMs, int32_t writeMs) {
    readTimeout = readMs;
    writeTimeout = writeMs;
    if (handle == -1) return -1;
    const int result = SocketIo_SetTimeouts(handle, readMs, writeMs);
    if (result != 0) NoteError();
    return result;
}

int kxSocket::Bind(const SocketAddress& where) {
    const int result = SocketIo_Bind(handle, where);
    if (result < 0) {
        NoteError();
        DebugConsole->Output("Error (0x%8x): Can't bind port\n", errno);
    }
    return result;
}

int kxSocket::Listen(int backlog) {
    const int result = SocketIo_Listen(handle, backlog);
    if (result < 0) {
        NoteError();
        DebugConsole->Output("Error: Can't listen to socket\n");
    }
    return result;
}

int kxSocket::Accept() {
    // This answers a bare descriptor; wrapping it in a kxSocket is up to the caller. On the
    // non-blocking socket that Open prepares, a call with nobody waiting also fails and logs the
    // would-block message.
    const int client = SocketIo_Accept(handle, &acceptAddress, &acceptAddressLength);
    if (client < 0) {
        NoteError();
        Socket_PrintLastError();
        return -1;
    }
    return client;
}

int kxSocket::Recv(void* buffer, int32_t size, int flags) {
    const int r = SocketIo_Recv(handle, buffer, size, flags | ioFlags);
    if (r < 0) NoteError();
    return r;
}

int kxSocket::Send(const void* data, int32_t length) {
    // A peer that went away must not end the process with SIGPIPE.
    const int r = SocketIo_Send(handle, data, length, ioFlags);
    if (r < 0) NoteError();
    return r;
}

int kxSocket::RecvFrom(void* buffer, int32_t size, int flags) {
    SocketAddress from;
    const int r = SocketIo_RecvFrom(handle, buffer, size, flags | ioFlags, &from);
    if (r < 0) {
        NoteError();
        return -1;
    }
    // Each datagram received overwrites the previous sender, so a reply must read address and port
    // before the next call. A failed receive leaves both as they were.
    Socket_FormatAddress(from, address);
    port = from.port;
    return r;
}

// A failed query counts as nothing waiting and is not noted in t_lastError.
int32_t kxSocket::Available() const {
    if (handle == -1) return 0;
    const int32_t count = SocketIo_Waiting(handle);
    return count < 0 ? 0 : count;
}

// Only the main handle is closed; broadcastHandle lives until the destructor.
int kxSocket::Close() {
    if (handle == -1) return -1;
    const int result = SocketIo_ShutdownAndClose(handle);
    handle = -1;
    return result;
}

// Unlike Close this does no shutdown: ConnectRaw uses it for handles whose connection never came
// about.
void kxSocket::CloseHandleOnly() {
    if (handle == -1) return;
    SocketIo_Close(handle);
    handle = -1;
}

int kxSocket::ConnectRaw(const char* name, int32_t toPort) {
    // A new connect forgets what an earlier one left pending.
    connectPending = connectFailed = handshakeAfterConnect = handshakePending = false;
    // Bytes of a half-received packet belong to the old stream and must not be joined to the new
    // one.
    expectedLength = receivedLength = 0;
    SocketAddress* where = Socket_Resolve(name);
    if (!where) return t_lastError != 0 ? t_lastError : -1;
    where->port = static_cast<uint16_t>(toPort);
    port = toPort;
    Socket_FormatAddress(*where, address);
    if (handle == -1 && !CreateHandle()) {
        CL_FREE(where);
        return -1;
    }
    SocketIo_SetNoDelay(handle);
    // The handle is non-blocking even for a blocking connect, so that the wait below, and not the
    // system, limits how long it takes.
    SocketIo_SetNonBlocking(handle, true);
    int result = SocketIo_Connect(handle, *where);
    CL_FREE(where);
    // EINPROGRESS means the connect has started and will finish later, so it goes on to the wait
    // or the pending state.
    if (result < 0 && errno != EINPROGRESS) {
        NoteError();
        DebugConsole->Output("Error (0x%8x): Could not set socket option\n", errno);
        CloseHandleOnly();
        return result;
    }
    // Here 0 means started, not connected. CheckConnect finds out the outcome, using connectStart.
    if (g_Net.sockets.nonBlockingConnect) {
        connectPending = true;
        connectStart = Timing_Microseconds();
        return 0;
    }
    // A blocking connect waits for the handle to become writable, at most the connect timeout.
    DescriptorWait one{handle, true};
    int ready;
    // A signal that interrupts the wait is not a failure, so the wait starts over.
    do {
        ready = Descriptor_Wait(&one, 1, g_Net.sockets.connectTimeout);
    } while (ready < 0 && errno == EINTR);
    int error = 0;
    // A refused connect makes the handle writable too, so the socket's pending error has to be 0
    // as well before this counts as connected.
    if (ready == 1 && SocketIo_PendingError(handle, &error) == 0 && error == 0) {
        SocketIo_SetNonBlocking(handle, false);
        return 0;
    }
    // Refused or timed out: the handle goes, so a later connect makes a fresh one; the caller hears the
    // failure instead of a connected socket that is not.
    if (ready == 1) {
        t_lastError = error;
        Socket_PrintLastError();
    } else {
        // A wait that runs out sets no errno, so the code is filled in by hand.
        t_lastError = ETIMEDOUT;
        DebugConsole->Output("Socket timeout connecting\n");
    }
    CloseHandleOnly();
    return -1;
}

int kxSocket::SendTo(const char* name, int32_t toPort, const void* data, int32_t length) {
    SocketAddress* where = Socket_Resolve(name);
    if (!where) return t_lastError != 0 ? t_lastError : -1;
    where->port = static_cast<uint16_t>(toPort);
    if (handle == -1 && !CreateHandle()) {
        CL_FREE(where);
        return -2;
    }
    const int sent = SocketIo_SendTo(handle, data, length, ioFlags, *where);
    CL_FREE(where);
    if (sent < 0) {
        NoteError();
        return -2;
    }
    // Success is 0 and not the byte count: with a length of 100, 100 bytes sent give 0 and 60 give
    // -3.
    return sent < length ? -3 : 0;
}

int kxSocket::SendBroadcast(int32_t toPort, const void* data, int32_t length) {
    // Broadcasts go through a UDP handle of their own, whatever the socket's type. It is created
    // on first use and then kept. Creation failure is -1, a failed send -2 and a short one -3.
    if (broadcastHandle == -1) {
        broadcastHandle = SocketIo_Create(true);
        if (broadcastHandle < 0) {
            NoteError();
            broadcastHandle = -1;
            return -1;
        }
        SocketIo_SetBroadcast(broadcastHandle);
    }
    const SocketAddress where{kSocketBroadcastIp, static_cast<uint16_t>(toPort)};
    const int sent = SocketIo_SendTo(broadcastHandle, data, length, ioFlags, where);
    if (sent < 0) {
        NoteError();
        return -2;
    }
    return sent < length ? -3 : 0;
}

// Block and capacity are the caller's own fields and change together. The block grows to exactly
// the size asked for: with a capacity of 100, a request for 60 changes nothing and one for 150
// makes it 150. A size of 0 still asks for one byte.
void kxSocket::Reserve(uint8_t*& block, int32_t& capacity, int32_t size) {
    if (size <= capacity && block) return;
    block = static_cast<uint8_t*>(CL_REALLOC_UNCLEARED(block, static_cast<size_t>(size > 0 ? size : 1)));
    capacity = size;
}

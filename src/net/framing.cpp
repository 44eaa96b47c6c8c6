// Packet framing over the stream, datagram reception, delivery of packets to the script, and the
// client's side of the connect handshake (blocking and per step).
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "data/buffer.h"
#include "data/buffer_registry.h"
#include "net/net_state.h"
#include "net/network.h"
#include "net/reliable_udp.h"
#include "net/server.h"
#include "net/socket.h"
#include "platform/console.h"
#include "platform/little_endian.h"
#include "platform/memory.h"
#include "platform/platform_state.h"
#include "platform/timing.h"

namespace {

// Turns packets into framed bytes and received bytes back into packets. ReceiveStream collects
// stream bytes, lets JudgeHeader decide what they are, and hands each complete packet to the
// server or to Deliver, which copies it into a script buffer and raises the data event. Datagrams
// keep their own boundaries and go straight to Deliver, after the reliable layer when it is on. A
// client connects either in one blocking call or through CheckConnect, which must be called
// repeatedly and advances the same greeting, reply and acknowledgement exchange.
bool NetworkDebug() { return g_Platform.switches.networkDebug; }

// Whether the bytes held so far could still become a header of either kind: a header cut anywhere in
// its 12 bytes waits for its rest instead of being taken for raw bytes. Its first two words must match
// as far as they came; the third (a length) may be anything.
bool MayBecomeHeader(const uint8_t* bytes, int32_t count) {
    // A full header is not a partial one: JudgeHeader reads its words directly.
    if (count <= 0 || count >= static_cast<int32_t>(kFrameHeaderSize)) return false;
    // With 6 bytes held, the first word and half of the second are compared; with 10 held, only
    // the first 8 count because the length word can have any value.
    const size_t known = count < 8 ? static_cast<size_t>(count) : 8;
    const uint32_t kinds[2][2] = {{kFrameMagic, kFrameHeaderSize}, {kDebugMagic, kDebugHeaderSize}};
    for (const auto& kind : kinds) {
        uint8_t start[8];
        LE_WriteU32(start, kind[0]);
        LE_WriteU32(start + 4, kind[1]);
        if (memcmp(bytes, start, known) == 0) return true;
    }
    return false;
}

// The timeout is in milliseconds and the clock in microseconds, so 3000 allows 3,000,000 ticks.
// Widening before the multiplication avoids a 32-bit overflow.
bool Expired(int64_t since) {
    return Timing_Microseconds() - since > static_cast<int64_t>(g_Net.sockets.connectTimeout) * 1000;
}

}  // namespace

void Socket_HexDump(const uint8_t* data, int32_t length) {
    for (int32_t offset = 0; offset < length; offset += 16) {
        const int32_t n = length - offset < 16 ? length - offset : 16;
        // A full row takes 12 characters of offset, 48 of hex, a tab and 32 of text, 93 in all, so
        // 160 leaves room. Recheck this when changing the row width or the formats.
        char line[160];
        int used = snprintf(line, sizeof line, "%08x :: ", offset);
        for (int32_t i = 0; i < n; ++i) used += snprintf(line + used, sizeof line - used, " %02x", data[offset + i]);
        used += snprintf(line + used, sizeof line - used, "\t");
        for (int32_t i = 0; i < n; ++i) {
            const uint8_t c = data[offset + i];
            const bool plain = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
            used += snprintf(line + used, sizeof line - used, " %c", plain ? c : '.');
        }
        DebugConsole->Output("%s\n", line);
    }
}

// ---- sending

int kxSocket::SendPacket(const void* data, int32_t n) {
    if (NetworkDebug()) {
        DebugConsole->Output("WRI : ");
        Socket_HexDump(static_cast<const uint8_t*>(data), n);
    }
    // Header and payload are joined in one buffer so that they leave in a single Send. For 5 bytes
    // the result is 17: the magic, the header size, the payload length 5 and the payload.
    Reserve(sendBuffer, sendBufferSize, n + static_cast<int32_t>(kFrameHeaderSize));
    LE_WriteU32(sendBuffer, kFrameMagic);
    LE_WriteU32(sendBuffer + 4, kFrameHeaderSize);
    LE_WriteU32(sendBuffer + 8, static_cast<uint32_t>(n));
    if (n > 0) memcpy(sendBuffer + kFrameHeaderSize, data, static_cast<size_t>(n));
    return Send(sendBuffer, n + static_cast<int32_t>(kFrameHeaderSize));
}

int kxSocket::SendUdp(const char* name, int32_t toPort, const void* data, int32_t n, bool framed) {
    const int32_t header = framed ? static_cast<int32_t>(kFrameHeaderSize) : 0;
    Reserve(sendBuffer, sendBufferSize, n + header);
    if (framed) {
        LE_WriteU32(sendBuffer, kFrameMagic);
        LE_WriteU32(sendBuffer + 4, kFrameHeaderSize);
        LE_WriteU32(sendBuffer + 8, static_cast<uint32_t>(n));
    }
    if (n > 0) memcpy(sendBuffer + header, data, static_cast<size_t>(n));
    const int result = SendTo(name, toPort, sendBuffer, n + header);
    // Success reports the header along with the payload, whatever non-negative count SendTo gave;
    // a negative result passes through.
    return result < 0 ? result : n + header;
}

// ---- receiving a stream

int32_t kxSocket::JudgeHeader(const uint8_t* bytes, int32_t held) {
    // The return value is the number of bytes to drop, and the verdict goes into expectedLength: a
    // positive value is the whole packet's length, 0 means undecided, and -1 means raw bytes.
    if (held < static_cast<int32_t>(kFrameHeaderSize)) {
        // A header may arrive in pieces: the start of one waits for its rest.
        if (!MayBecomeHeader(bytes, held)) expectedLength = -1;
        return 0;
    }
    const uint32_t magic = LE_ReadU32(bytes);
    const uint32_t size = LE_ReadU32(bytes + 4);
    const uint32_t third = LE_ReadU32(bytes + 8);
    int64_t whole;
    if (magic == kFrameMagic && size == kFrameHeaderSize) {
        // The frame's length word counts the payload alone, while the debug header's counts the
        // whole packet: 20 means 32 bytes here and 20 bytes there. The sum is kept in 64 bits
        // because the word may be close to the 32-bit limit.
        whole = static_cast<int64_t>(third) + kFrameHeaderSize;
    } else if (magic == kDebugMagic && size == kDebugHeaderSize) {
        whole = third;
        if (whole < kDebugPacketMinimum) {
            DebugConsole->Output("Dropped a packet from %s:%d shorter than its header\n", address, port);
            // Only the header is dropped; the bytes behind it are judged afresh as the possible
            // start of another packet.
            return kFrameHeaderSize;
        }
    } else {
        expectedLength = -1;
        return 0;
    }
    // The limit is tested on the 64-bit value, before it is narrowed to expectedLength.
    if (whole > kMaxPacketLength) {
        DebugConsole->Output("Dropped a packet from %s:%d announcing %lld bytes\n", address, port,
                             static_cast<long long>(whole));
        return kFrameHeaderSize;
    }
    expectedLength = static_cast<int32_t>(whole);
    return 0;
}

// Without a server the packet belongs to a client socket and goes to the script.
void kxSocket::HandOn(kxServer* server, const uint8_t* data, int32_t length) {
    if (server)
        server->HandlePacket(this, data, length);
    else
        Deliver(length, data);
}

// Answers false when there is no open handle or buffer, or when the connection ended with nothing
// read. If data came before the end, the answer is still true, and a later call that reads nothing
// reports the close.
bool kxSocket::ReceiveStream(kxServer* server) {
    if (!receiveBuffer || handle == -1) return false;
    // A poll nested in one of this socket's events (a blocking connect polls the servers) leaves the
    // stream to the read that is under way.
    if (receiving) return true;
    // Every way out from here on has to clear this flag, otherwise later calls would return at the
    // test above without reading.
    receiving = true;
    bool any = false;
    bool closed = false;
    int32_t start = 0;  // the first byte held that is not handed on yet
    for (;;) {
        // Hand on every complete packet held.
        for (;;) {
            const int32_t held = receivedLength - start;
            // A length found in an earlier call is kept while its packet is incomplete, so the
            // header is judged once and not again on each read.
            if (expectedLength == 0 && held > 0) {
                const int32_t dropped = JudgeHeader(receiveBuffer + start, held);
                if (dropped > 0) {
                    start += dropped;
                    continue;
                }
            }
            // Stops for an undecided header, for raw bytes and for a packet whose rest has not
            // come yet.
            if (expectedLength <= 0 || held < expectedLength) break;
            const int32_t length = expectedLength;
            // Cleared before the packet is handed on, so that the following bytes are judged as a
            // new header.
            expectedLength = 0;
            HandOn(server, receiveBuffer + start, length);
            start += length;
            if (handle == -1) {  // the packet ended the connection (a failed login)
                receivedLength = 0;
                receiving = false;
                return any;
            }
        }
        // The remainder moves to the front once, after all complete packets: with 50 bytes held
        // and two packets of 20, the last 10 are moved.
        if (start > 0) {
            memmove(receiveBuffer, receiveBuffer + start, static_cast<size_t>(receivedLength - start));
            receivedLength -= start;
            start = 0;
        }
        // Without a known length, room for at least one more byte is required. A Recv into no
        // space could return 0, which below would be taken for a closed connection.
        const int32_t needed = expectedLength > receivedLength ? expectedLength : receivedLength + 1;
        if (needed > receiveCapacity) {
            if (expectedLength < 0 && receiveCapacity >= kMaxPacketLength) {
                // Raw bytes beyond the largest packet go on as one packet now.
                expectedLength = 0;
                const int32_t length = receivedLength;
                receivedLength = 0;
                HandOn(server, receiveBuffer, length);
                if (handle == -1) break;
                // The stream stays in raw mode, so the next bytes are not mistaken for a header in
                // the middle of the run.
                expectedLength = -1;
                continue;
            }
            // Doubling keeps reallocations rare, and a larger need wins: from 1000 bytes, a need
            // of 1500 gives 2000 and a need of 5012 gives 5012. The cap applies only while the
            // need itself is within it.
            int64_t grown = static_cast<int64_t>(receiveCapacity) * 2;
            if (grown < needed) grown = needed;
            if (grown > kMaxPacketLength && needed <= kMaxPacketLength) grown = kMaxPacketLength;
            receiveBuffer = static_cast<uint8_t*>(CL_REALLOC_UNCLEARED(receiveBuffer, static_cast<size_t>(grown)));
            receiveCapacity = static_cast<int32_t>(grown);
        }
        // Whatever is waiting, as far as the buffer holds it: the packets after this one too.
        const int got = Recv(receiveBuffer + receivedLength, receiveCapacity - receivedLength, kSocketDontWait);
        if (got > 0) {
            receivedLength += got;
            any = true;
            continue;
        }
        // Zero is the peer's orderly close. The three listed errors only mean that nothing could
        // be read now, so the connection stays open.
        closed = got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
        break;
    }
    // Raw bytes go on as one packet with everything that was waiting.
    if (expectedLength < 0 && receivedLength > 0 && handle != -1) {
        const int32_t length = receivedLength;
        // Back to undecided, so the bytes of the next read may start with a header again.
        expectedLength = 0;
        receivedLength = 0;
        HandOn(server, receiveBuffer, length);
    }
    receiving = false;
    return any || !closed;
}

// ---- datagrams

void kxSocket::ReceiveDatagrams() {
    while (handle != -1) {
        DescriptorWait one{handle, false};
        // A wait of zero only asks whether a datagram is there, so the loop ends without blocking
        // once the queue is empty.
        if (Descriptor_Wait(&one, 1, 0) != 1 || !one.ready) break;
        const int32_t waiting = Available();
        // The extra byte keeps the capacity above zero even when the waiting datagram is empty.
        if (waiting + 1 > receiveCapacity) {
            receiveBuffer = static_cast<uint8_t*>(CL_REALLOC_UNCLEARED(receiveBuffer, static_cast<size_t>(waiting + 1)));
            receiveCapacity = waiting + 1;
        }
        const int got = RecvFrom(receiveBuffer, receiveCapacity, kSocketDontWait);
        if (got < 0) break;
        if (reliable) {
            const uint8_t* payload = Rely_Receive(id, receiveBuffer, got, address, port);
            // A null payload means there is nothing for the script. Otherwise the payload runs to
            // the end of the datagram: starting 12 bytes into 40, it is 28 long.
            if (payload) Deliver(static_cast<int32_t>(receiveBuffer + got - payload), payload);
        } else {
            Deliver(got, receiveBuffer);
        }
    }
}

// ---- delivery

void kxSocket::Deliver(int32_t length, const uint8_t* data) {
    if (NetworkDebug()) {
        DebugConsole->Output("RCV : ");
        Socket_HexDump(data, length);
    }
    Reserve(deliverBuffer, deliverBufferSize, length);
    if (length > 0) memcpy(deliverBuffer, data, static_cast<size_t>(length));
    const uint8_t* payload = deliverBuffer;
    int32_t size = length;
    // Only the frame header is stripped; a packet with any other start reaches the script whole.
    if (length >= static_cast<int32_t>(kFrameHeaderSize) && LE_ReadU32(deliverBuffer) == kFrameMagic &&
        LE_ReadU32(deliverBuffer + 4) == kFrameHeaderSize) {
        // With 32 bytes held, a claim of 20 fits exactly, 21 is dropped, and 15 delivers 15 and
        // ignores the surplus.
        const uint32_t declared = LE_ReadU32(deliverBuffer + 8);
        // A datagram may claim more than it holds; what it claims is never read past its end.
        if (declared > static_cast<uint32_t>(length) - kFrameHeaderSize) {
            DebugConsole->Output("Dropped a packet from %s:%d shorter than it claims\n", address, port);
            return;
        }
        payload = deliverBuffer + kFrameHeaderSize;
        size = static_cast<int32_t>(declared);
    }
    const int32_t index = Buffer_Create(size, buffer_fixed, 1);
    IBuffer* buffer = Buffer_Get(index);
    if (!buffer) return;
    if (size > 0) memcpy(buffer->data, payload, static_cast<size_t>(size));
    // Read before the event, because the pointer may no longer be valid once the handler has run.
    const uint64_t tag = buffer->registryTag;
    Network_RaiseDataEvent(id, index, size);
    // The handler may have deleted the buffer, and a new one may sit in its slot.
    IBuffer* after = Buffer_Get(index);
    if (after && after->registryTag == tag) Buffer_Delete(index);
}

// ---- the client's handshake

int kxSocket::ReadUpTo(int32_t n) {
    // Writes at the front of receiveBuffer without regard to receivedLength, so it belongs to the
    // handshake, before stream reading starts. Bytes beyond n stay in the socket, and 0 covers
    // nothing waiting, a close and an error alike.
    const int32_t waiting = Available();
    if (waiting <= 0) return 0;
    if (!receiveBuffer || waiting > receiveCapacity) {
        receiveBuffer = static_cast<uint8_t*>(CL_REALLOC_UNCLEARED(receiveBuffer, static_cast<size_t>(waiting)));
        receiveCapacity = waiting;
    }
    const int32_t want = waiting < n ? waiting : n;
    const int got = Recv(receiveBuffer, want, kSocketDontWait);
    return got > 0 ? got : 0;
}

// Returns the first non-empty read, which may be shorter than n, so callers compare the count.
// Polling the servers matters when the peer lives in this process: otherwise this loop would keep
// it from answering until the time ran out.
int kxSocket::WaitRead(int32_t milliseconds, int32_t n) {
    const int64_t end = Timing_Microseconds() + static_cast<int64_t>(milliseconds) * 1000;
    for (;;) {
        const int got = ReadUpTo(n);
        if (got > 0 || handle == -1) return got;
        if (Timing_Microseconds() >= end) return 0;
        // A server of this process may be the peer.
        Network_PollServers();
        DescriptorWait one{handle, false};
        Descriptor_Wait(&one, 1, 1);
    }
}

// In blocking mode 0 means the handshake is complete; in non-blocking mode it only means that the
// attempt is under way, and the outcome arrives as an event from CheckConnect.
int kxSocket::Connect(const char* name, int32_t toPort) {
    if (const int r = ConnectRaw(name, toPort); r != 0) return r;
    if (g_Net.sockets.nonBlockingConnect) {
        handshakeAfterConnect = true;
        return 0;
    }
    // Each of the two waits has its own 5000 milliseconds, independent of the configurable
    // timeout. The greeting must arrive whole in one read.
    if (WaitRead(5000, kGreetingLength) == kGreetingLength &&
        strncmp(reinterpret_cast<const char*>(receiveBuffer), kGreeting, kGreetingLength) == 0) {
        uint8_t reply[16];
        for (int i = 0; i < 4; ++i) LE_WriteU32(reply + 4 * i, kReplyWords[i]);
        if (Send(reply, sizeof reply) == sizeof reply && WaitRead(5000, 12) == 12 &&
            LE_ReadU32(receiveBuffer) == kAckWords[0] && LE_ReadU32(receiveBuffer + 4) == kAckWords[1] &&
            LE_ReadU32(receiveBuffer + 8) == kAckWords[2]) {
            DebugConsole->Output("Socket Connected.\n");
            state = kSocketConnected;
            return 0;
        }
    }
    Close();
    return -1;
}

// Flags are cleared before the result event is raised, so an attempt reports its outcome once. A
// connect that completes goes on to its first handshake step in the same call.
void kxSocket::CheckConnect() {
    if (connectPending && handle != -1) {
        DescriptorWait one{handle, true};
        // Starting at -1 keeps a descriptor that is not ready from looking like a connect without
        // error.
        int error = -1;
        if (Descriptor_Wait(&one, 1, 0) == 1) {
            if (SocketIo_PendingError(handle, &error) != 0) error = -1;
            // A refused connect reports its error once; it stays failed and waits for the timeout.
            if (error != 0) connectFailed = true;
        }
        if (error == 0 && !connectFailed) {
            connectPending = false;
            connectStart = 0;
            // A raw connect is finished here; a framed one reports success only after the
            // handshake.
            if (handshakeAfterConnect) {
                handshakeStep = 0;
                handshakePending = true;
            } else {
                state = kSocketConnected;
                Network_RaiseConnectResultEvent(id, true);
            }
        } else if (Expired(connectStart)) {
            connectPending = false;
            connectFailed = false;
            connectStart = 0;
            CloseHandleOnly();
            Network_RaiseConnectResultEvent(id, false);
            return;
        }
    }
    if (handshakePending) {
        const int r = HandshakeStep();
        // 2 is success, 0 is failure, and 1 leaves the handshake pending for the next call.
        if (r == 2) {
            handshakePending = false;
            handshakeAfterConnect = false;
            state = kSocketConnected;
            Network_RaiseConnectResultEvent(id, true);
        } else if (r == 0) {
            handshakePending = false;
            handshakeAfterConnect = false;
            connectPending = false;
            connectStart = 0;
            CloseHandleOnly();
            Network_RaiseConnectResultEvent(id, false);
        }
    }
}

// Does at most one step per call and reads only when the expected number of bytes is waiting, so
// it does not block on the peer.
int kxSocket::HandshakeStep() {
    if (handle == -1) return 0;
    const int64_t now = Timing_Microseconds();
    switch (handshakeStep) {
        case 0:
            handshakeStart = now;
            DebugConsole->Output("handshake start %lld\n", static_cast<long long>(now));
            handshakeStep = 1;
            return 1;
        case 1: {
            const int32_t waiting = Available();
            DebugConsole->Output("handshake wait1 peek %d\n", waiting);
            const bool expired = Expired(handshakeStart);
            if (expired && waiting == 0) {
                DebugConsole->Output("handshake wait1 time_expired %lld %lld\n", static_cast<long long>(handshakeStart),
                                     static_cast<long long>(now));
                return 0;
            }
            if (!expired && waiting < kGreetingLength) {
                DebugConsole->Output("handshake wait1 %d < %d\n", waiting, kGreetingLength);
                return 1;
            }
            // Reached with a full greeting waiting, or after the timeout with some other amount;
            // only the exact length goes on.
            if (waiting != kGreetingLength) return 0;
            char greeting[kGreetingLength];
            const int got = Recv(greeting, kGreetingLength, kSocketDontWait);
            DebugConsole->Output("handshake wait1 read %d\n", got);
            if (got > kGreetingLength - 1 && strncmp(greeting, kGreeting, kGreetingLength) == 0) {
                uint8_t reply[16];
                for (int i = 0; i < 4; ++i) LE_WriteU32(reply + 4 * i, kReplyWords[i]);
                if (Send(reply, sizeof reply) != sizeof reply) return 0;
                // The clock restarts, giving the acknowledgement a full timeout of its own.
                handshakeStart = Timing_Microseconds();
                handshakeStep = 3;
                return 1;
            }
            return 0;
        }
        case 3: {
            const int32_t waiting = Available();
            DebugConsole->Output("handshake wait2 peek %d\n", waiting);
            // Bytes other than the acknowledgement do not hold the step past the timeout.
            if (Expired(handshakeStart) && waiting != 12) return 0;
            if (waiting != 12) return 1;
            uint8_t ack[12];
            if (Recv(ack, 12, kSocketDontWait) == 12 && LE_ReadU32(ack) == kAckWords[0] &&
                LE_ReadU32(ack + 4) == kAckWords[1] && LE_ReadU32(ack + 8) == kAckWords[2]) {
                DebugConsole->Output("Socket Connected.\n");
                return 2;
            }
            return 0;
        }
        default: return 0;
    }
}

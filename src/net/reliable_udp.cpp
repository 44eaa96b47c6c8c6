// Reliable UDP: building and checking packets, the peers' rings of received numbers, pending
// acknowledgements, and the resend list.
#include "net/reliable_udp.h"

#include <cstring>

#include "data/buffer.h"
#include "data/buffer_registry.h"
#include "net/net_state.h"
#include "net/network.h"
#include "net/server.h"
#include "net/socket.h"
#include "platform/console.h"
#include "platform/digest.h"
#include "platform/little_endian.h"
#include "platform/memory.h"
#include "platform/state_record.h"
#include "platform/timing.h"
#include "script/value.h"

namespace {

NetRelyState& Rely() { return g_Net.rely; }

// Sends a stored packet as one unframed datagram through the socket of that id.
int SendRaw(int32_t socketId, const char* address, int32_t port, const uint8_t* data, int32_t length) {
    kxSocket* socket = Network_SlotSocket(socketId);
    if (!socket) return -1;
    return socket->SendUdp(address, port, data, length, false);
}

// The record must be in the list, as the count drops regardless. Its links are cleared so that
// Rely_Timers can append it again.
void Unlink(SRelyResend* record) {
    NetRelyState& r = Rely();
    (record->previous ? record->previous->next : r.resendHead) = record->next;
    (record->next ? record->next->previous : r.resendTail) = record->previous;
    record->next = record->previous = nullptr;
    --r.resendCount;
}

// Records join at the tail as they are sent, and Rely_Timers puts a resent one there too, so the
// head is the packet whose last send is longest ago.
void Append(SRelyResend* record) {
    NetRelyState& r = Rely();
    record->previous = r.resendTail;
    record->next = nullptr;
    (r.resendTail ? r.resendTail->next : r.resendHead) = record;
    r.resendTail = record;
    ++r.resendCount;
}

// The tag check keeps this from deleting an unrelated buffer: if index 7 was freed and a new
// buffer took it, the tags differ and just the record goes.
void FreeResend(SRelyResend* record) {
    IBuffer* buffer = Buffer_Get(record->bufferIndex);
    if (buffer && buffer->registryTag == record->bufferTag) Buffer_Delete(record->bufferIndex);
    CL_FREE(record->address);
    delete record;
}

// Builds a packet of that kind in a new fast buffer and sends it; the record of it joins the resend
// list. The send's result.
int SendNumbered(uint8_t kind, int32_t socketId, const char* address, int32_t port, const uint8_t* payload,
                 int32_t size) {
    NetRelyState& r = Rely();
    // Acknowledgements take numbers from the same counter and are kept for resending too, so the
    // peer has to acknowledge them in turn.
    const uint32_t sequence = r.nextSequence++;
    const int32_t index = Buffer_Create(size + kRelyHeaderSize, buffer_fast, 1);
    IBuffer* buffer = Buffer_Get(index);
    if (!buffer) return -1;
    uint8_t* packet = buffer->data;
    LE_WriteU32(packet, 0);
    packet[4] = kind;
    packet[5] = packet[6] = packet[7] = 0;
    LE_WriteU32(packet + 8, sequence);
    if (size > 0) memcpy(packet + kRelyHeaderSize, payload, static_cast<size_t>(size));
    // Written last, since the CRC covers bytes 4 to the end: kind, zeros, number and payload must
    // already be in place. A 20-byte payload makes a 32-byte packet with the CRC taken over 28
    // bytes.
    LE_WriteU32(packet, Rely_Crc(packet, size + kRelyHeaderSize));
    buffer->usedSize = size + kRelyHeaderSize;
    const int result = SendRaw(socketId, address, port, packet, size + kRelyHeaderSize);

    if (r.resendCount >= kRelyMaxResends) {
        // A peer that never acknowledges may not make the list grow without end.
        SRelyResend* oldest = r.resendHead;
        DebugConsole->Output("RELY: too many unacknowledged packets, giving up on packet %u\n", oldest->sequence);
        Unlink(oldest);
        FreeResend(oldest);
    }
    auto* record = new SRelyResend{};
    record->sequence = sequence;
    record->bufferIndex = index;
    record->bufferTag = buffer->registryTag;
    // A copy, because the caller's text can go first: Rely_Accept frees the oldest peer right
    // after sending acknowledgements with that peer's address.
    record->address = KXStrDup(address);
    record->port = port;
    record->socketId = socketId;
    record->time = Timing_Microseconds();
    Append(record);
    return result;
}

void FreePeer(SRelyPeer* peer) {
    NetRelyState& r = Rely();
    (peer->previous ? peer->previous->next : r.peerHead) = peer->next;
    (peer->next ? peer->next->previous : r.peerTail) = peer->previous;
    --r.peerCount;
    CL_FREE(peer->address);
    delete peer;
}

// Counts the numbers from ackHead up to but not including ringTail. With ackHead 250 and ringTail
// 3 the difference is -247, and adding 255 gives 8: positions 250 to 254 and 0 to 2. Equal indices
// mean none, so at most 254 numbers can be pending.
int32_t Pending(const SRelyPeer* peer) {
    int32_t n = peer->ringTail - peer->ackHead;
    return n < 0 ? n + kRelyRingSize : n;
}

}  // namespace

uint32_t Rely_Crc(const uint8_t* packet, int32_t length) {
    return length > 4 ? CRC32_Buffer(packet + 4, static_cast<size_t>(length - 4)) : CRC32_Buffer(packet, 0);
}

int Rely_SendReliable(int32_t socketId, const char* address, int32_t port, int32_t bufferIndex, int32_t size) {
    IBuffer* buffer = Buffer_Get(bufferIndex);
    if (!buffer || size < 0) return -1;
    if (size > buffer->size) size = buffer->size;
    const int result = SendNumbered(kRelyReliable, socketId, address, port, buffer->data, size);
    // The header is taken off the send's result: 32 bytes sent means 20 of payload. An empty
    // payload sends 12 and so returns -4.
    if (result < 0) return result;
    if (result < kRelyHeaderSize + 1) return -4;
    return result - kRelyHeaderSize;
}

const uint8_t* Rely_Receive(int32_t socketId, const uint8_t* datagram, int32_t length, const char* address,
                            int32_t port) {
    // The checksum comes first; past it, a datagram too short for the field its kind reads next (the
    // kind itself, the payload's start, the sequence number) is dropped as short.
    auto shortPacket = [&] {
        DebugConsole->Output("RELY: short packet from %s:%d, discarding!\n", address, port);
        return nullptr;
    };
    if (length < 4) return shortPacket();
    if (Rely_Crc(datagram, length) != LE_ReadU32(datagram)) {
        DebugConsole->Output("RELY: crc on incoming packet from %s:%d does not match, discarding!\n", address, port);
        return nullptr;
    }
    if (length < 5) return shortPacket();
    switch (datagram[4]) {
        case kRelyUnreliable:
            if (length < 8) return shortPacket();
            return datagram + 8;
        case kRelyReliable:
            if (length < kRelyHeaderSize) return shortPacket();
            // A duplicate yields null, so its payload is not delivered twice. It is not
            // acknowledged anew either: the first copy's acknowledgement is still pending or went
            // out as a numbered packet that is itself resent.
            return Rely_Accept(socketId, address, port, LE_ReadU32(datagram + 8)) ? datagram + kRelyHeaderSize
                                                                                    : nullptr;
        case kRelyAck:
            if (length < kRelyHeaderSize) return shortPacket();
            // Each word after the header is an acknowledged number: a 20-byte packet carries two,
            // at 12 and 16. Left-over bytes short of a word are ignored.
            if (Rely_Accept(socketId, address, port, LE_ReadU32(datagram + 8)))
                for (int32_t at = kRelyHeaderSize; at + 4 <= length; at += 4) Rely_RemoveResend(LE_ReadU32(datagram + at));
            return nullptr;
        default:
            DebugConsole->Output("RELY: malformed packet from %s:%d (unknown type).  discarding!\n", address, port);
            return nullptr;
    }
}

bool Rely_Accept(int32_t socketId, const char* address, int32_t port, uint32_t sequence) {
    NetRelyState& r = Rely();
    SRelyPeer* peer = r.peerHead;
    // A peer is one address, port and local socket together, so the same remote end heard through
    // two sockets has two rings.
    while (peer && !(peer->port == port && peer->socketId == socketId && strcmp(peer->address, address) == 0))
        peer = peer->next;
    if (!peer) {
        // The table is bounded: the longest-known peer makes way, its pending numbers acknowledged first.
        if (r.peerCount >= kRelyMaxPeers) {
            Rely_SendAcks(r.peerHead);
            FreePeer(r.peerHead);
        }
        peer = new SRelyPeer{};
        peer->address = KXStrDup(address);
        peer->port = port;
        peer->socketId = socketId;
        peer->lastAckTime = Timing_Microseconds();
        peer->previous = r.peerTail;
        (r.peerTail ? r.peerTail->next : r.peerHead) = peer;
        r.peerTail = peer;
        ++r.peerCount;
    } else {
        // The whole ring is searched, numbers already acknowledged included, so a repeat is caught
        // until 255 newer numbers have overwritten it.
        for (uint32_t held : peer->ring) {
            if (held != sequence) continue;
            DebugConsole->Output("Already received packet %d from %s:%d\n", static_cast<int>(sequence), address, port);
            return false;
        }
    }
    peer->ring[peer->ringTail] = sequence;
    peer->ringTail = static_cast<uint8_t>((peer->ringTail + 1) % kRelyRingSize);
    // A full ring would overwrite numbers not yet acknowledged: they go now.
    if (Pending(peer) == kRelyRingSize - 1) Rely_SendAcks(peer);
    return true;
}

void Rely_SendAcks(SRelyPeer* peer) {
    const int32_t n = Pending(peer);
    // Returning here leaves lastAckTime alone, so after a quiet spell the next number is
    // acknowledged at the next Rely_Timers call.
    if (n == 0) return;
    // The list is gathered in a buffer of its own, made before the packet's and deleted once the packet
    // is built, so the buffer slots a game's next buffer takes are those it would take after any send.
    const int32_t listIndex = Buffer_Create(n * 4, buffer_fast, 1);
    IBuffer* list = Buffer_Get(listIndex);
    if (!list) return;
    for (int32_t i = 0; i < n; ++i) LE_WriteU32(list->data + 4 * i, peer->ring[(peer->ackHead + i) % kRelyRingSize]);
    SendNumbered(kRelyAck, peer->socketId, peer->address, peer->port, list->data, n * 4);
    Buffer_Delete(listIndex);
    peer->ackHead = peer->ringTail;
    peer->lastAckTime = Timing_Microseconds();
}

// The return comes before the loop could read next from the freed record. A repeated
// acknowledgement finds nothing and gives false.
bool Rely_RemoveResend(uint32_t sequence) {
    for (SRelyResend* record = Rely().resendHead; record; record = record->next) {
        if (record->sequence != sequence) continue;
        Unlink(record);
        FreeResend(record);
        return true;
    }
    return false;
}

void Rely_Timers() {
    NetRelyState& r = Rely();
    int64_t now = Timing_Microseconds();
    for (SRelyPeer* peer = r.peerHead; peer; peer = peer->next)
        if (static_cast<double>(now - peer->lastAckTime) / 1000000.0 > r.ackTime) Rely_SendAcks(peer);
    // Read again because the acknowledgements just sent are stamped later than the first reading.
    now = Timing_Microseconds();
    // Looking at the head is enough, as it was sent longest ago: if it is not overdue, neither are
    // the records behind it.
    SRelyResend* oldest = r.resendHead;
    if (!oldest || static_cast<float>(static_cast<double>(now - oldest->time) / 1000000.0) <= r.resendTime) return;
    Unlink(oldest);
    IBuffer* buffer = Buffer_Get(oldest->bufferIndex);
    if (buffer && buffer->registryTag == oldest->bufferTag)
        SendRaw(oldest->socketId, oldest->address, oldest->port, buffer->data, buffer->usedSize);
    // The packet went out with its old number, so a receiver that already has it sees a duplicate.
    // The new stamp goes with the move to the tail and keeps the list in order of sending.
    oldest->time = now;
    Append(oldest);
}

void Rely_Reset() {
    NetRelyState& r = Rely();
    // Both lists are emptied before the record is replaced, which would lose their pointers.
    // Nothing is sent, so this can run after the sockets are closed, as in Net_ResetState.
    while (r.resendHead) {
        SRelyResend* record = r.resendHead;
        Unlink(record);
        FreeResend(record);
    }
    while (r.peerHead) FreePeer(r.peerHead);
    r = NetRelyState{};
}

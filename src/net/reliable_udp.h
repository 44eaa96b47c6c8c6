// Reliable UDP: numbered, checksummed datagrams that the receiver acknowledges and the sender sends
// again until they are acknowledged; switched on per socket.
#pragma once
#include <cstdint>

// Packet kinds at offset 4 of the 12-byte header (CRC, kind and three zeros, sequence number).
constexpr uint8_t kRelyUnreliable = 0;
constexpr uint8_t kRelyReliable = 1;
constexpr uint8_t kRelyAck = 2;
constexpr int32_t kRelyHeaderSize = 12;
constexpr int32_t kRelyRingSize = 255;
// Bounds against peers that flood the runtime with new addresses or never acknowledge.
constexpr int32_t kRelyMaxPeers = 1024;
constexpr int32_t kRelyMaxResends = 4096;

// One remote endpoint that sent reliable or acknowledgement packets: the last 255 numbers it sent,
// those from ackHead to ringTail not yet acknowledged.
struct SRelyPeer {
    char* address;  // memory-manager copy of the dotted text
    int32_t port;
    int32_t socketId;
    uint32_t ring[kRelyRingSize];
    uint8_t ackHead;
    uint8_t ringTail;
    SRelyPeer* next;
    SRelyPeer* previous;
    int64_t lastAckTime;  // microseconds
};

// One sent packet not yet acknowledged; the buffer holds it as sent.
struct SRelyResend {
    uint32_t sequence;
    int32_t bufferIndex;
    uint64_t bufferTag;  // tells the record's buffer from a later one in the same slot
    char* address;
    int32_t port;
    int32_t socketId;
    int64_t time;  // microseconds of the last send
    SRelyResend* next;
    SRelyResend* previous;
};

// The CRC of a packet: bytes 4 to the end (CRC-32, reflected, no final inversion).
uint32_t Rely_Crc(const uint8_t* packet, int32_t length);
// Sends the buffer's first size bytes as a reliable packet: the payload bytes sent, -4 when no more than
// the header went, or the negative send result.
int Rely_SendReliable(int32_t socketId, const char* address, int32_t port, int32_t bufferIndex, int32_t size);
// Checks an incoming datagram, records and acknowledges it: the payload (running to the datagram's
// end), or null when nothing is to be delivered.
const uint8_t* Rely_Receive(int32_t socketId, const uint8_t* datagram, int32_t length, const char* address,
                            int32_t port);
bool Rely_Accept(int32_t socketId, const char* address, int32_t port, uint32_t sequence);
void Rely_SendAcks(SRelyPeer* peer);
bool Rely_RemoveResend(uint32_t sequence);
// Once per step: pending acknowledgements, then at most one overdue packet sent again.
void Rely_Timers();
// Frees every peer and resend record and restarts the sequence counter.
void Rely_Reset();

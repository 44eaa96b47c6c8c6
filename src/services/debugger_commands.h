// The debugger's request/answer protocol: one received debugger packet in, the answer (if the command has
// one) out. Every length, offset and count is checked against the packet; nothing the debugger sends is
// used as an address.
#pragma once
#include <cstddef>
#include <cstdint>

#include "services/debugger_packet.h"

constexpr uint32_t kDebugPacketMagic = 0xBE11C0DEu;
constexpr uint32_t kDebugPacketMarker = 44;
constexpr size_t kDebugRequestHeaderBytes = 16;

// Handles one packet (header included). True when answer holds a whole answer packet to send. A packet
// that is damaged (short header, a length that disagrees with the bytes, a field past its end) is
// refused with a log line and changes nothing.
bool Debug_ProcessPacket(const uint8_t* packet, size_t length, DebugWriter& answer);

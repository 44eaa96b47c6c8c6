// CRC-32 (provisional: MD5, SHA-1 and base64 still to come).
#include "platform/digest.h"

#include <cstring>

static uint32_t s_crcTable[256];
static bool s_crcReady;

void CRC32_InitTable() {
    for (uint32_t i = 0; i < 256; i++) {
        uint32_t v = i;
        for (int k = 0; k < 8; k++) v = (v & 1) ? (v >> 1) ^ 0xEDB88320u : v >> 1;
        s_crcTable[i] = v;
    }
    s_crcReady = true;
}

uint32_t CRC32_Buffer(const void* data, size_t length, uint32_t running) {
    if (!s_crcReady) CRC32_InitTable();
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < length; i++) running = (running >> 8) ^ s_crcTable[(running ^ p[i]) & 0xFF];
    return running;
}

uint32_t CRC32_Buffer(const void* data, size_t length) { return CRC32_Buffer(data, length, 0xFFFFFFFFu); }
uint32_t CRC32_String(const char* text, uint32_t running) {
    return text ? CRC32_Buffer(text, strlen(text), running) : running;
}
uint32_t CRC32_String(const char* text) { return CRC32_String(text, 0xFFFFFFFFu); }

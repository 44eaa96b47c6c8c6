// Little-endian loads and stores at any address. The game file, its audio-group files, saved buffers and
// caches, the network framing and the compiled code all keep their words low byte first with no promise of
// alignment, so every read here goes byte by byte (the compiler turns it into one load on this machine).
// Bounds are the caller's: a read touches exactly its width from `at` on.
#pragma once
#include <cstdint>
#include <cstring>

inline uint16_t LE_ReadU16(const void* at) {
    const uint8_t* p = static_cast<const uint8_t*>(at);
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
inline int16_t LE_ReadI16(const void* at) { return static_cast<int16_t>(LE_ReadU16(at)); }

inline uint32_t LE_ReadU32(const void* at) {
    const uint8_t* p = static_cast<const uint8_t*>(at);
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}
inline int32_t LE_ReadI32(const void* at) { return static_cast<int32_t>(LE_ReadU32(at)); }

inline uint64_t LE_ReadU64(const void* at) {
    const uint8_t* p = static_cast<const uint8_t*>(at);
    return static_cast<uint64_t>(LE_ReadU32(p)) | static_cast<uint64_t>(LE_ReadU32(p + 4)) << 32;
}

// IEEE single and double stored as the bits of a 32- and 64-bit word.
inline float LE_ReadF32(const void* at) {
    const uint32_t bits = LE_ReadU32(at);
    float value;
    memcpy(&value, &bits, sizeof value);
    return value;
}
inline double LE_ReadF64(const void* at) {
    const uint64_t bits = LE_ReadU64(at);
    double value;
    memcpy(&value, &bits, sizeof value);
    return value;
}

inline void LE_WriteU16(void* at, uint16_t value) {
    uint8_t* p = static_cast<uint8_t*>(at);
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
}
inline void LE_WriteU32(void* at, uint32_t value) {
    uint8_t* p = static_cast<uint8_t*>(at);
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
    p[2] = static_cast<uint8_t>(value >> 16);
    p[3] = static_cast<uint8_t>(value >> 24);
}

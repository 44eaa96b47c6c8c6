// Reading the loaded game file at file offsets for the world's chunk readers: every read is checked
// against the file's end (the data layer's game image), so a damaged offset gives false and
// never a read outside the image.
#pragma once
#include <cstdint>

#include "data/game_file.h"
#include "platform/little_endian.h"

// `length` bytes at a file offset; null when they do not lie inside the file.
inline const uint8_t* WorldFile_Span(uint64_t offset, uint64_t length) {
    if (offset > UINT32_MAX || length > UINT32_MAX) return nullptr;
    return GameFile_Bytes(static_cast<uint32_t>(offset), static_cast<uint32_t>(length));
}

inline bool WorldFile_U32(uint64_t offset, uint32_t* out) {
    const uint8_t* p = WorldFile_Span(offset, 4);
    if (!p) return false;
    *out = LE_ReadU32(p);
    return true;
}

// Checked reads of the sound chunks' fields at byte offsets of the file that holds them (the game file or an
// audio-group file), shared by both engines' readers.
#pragma once
#include <cstdint>
#include <cstring>

#include "data/chunk_entries.h"
#include "platform/little_endian.h"

namespace audio_chunk {

// Every sound entry of SOND is this long.
constexpr uint32_t kSoundEntrySize = 36;

inline uint32_t U32At(const uint8_t* at) { return LE_ReadU32(at); }
inline float F32At(const uint8_t* at) { return LE_ReadF32(at); }

// The bytes [offset, offset + length) of the file, or null when they do not lie inside it.
inline const uint8_t* Inside(const uint8_t* base, uint32_t size, uint32_t offset, uint32_t length) {
    if (offset > size || length > size - offset) return nullptr;
    return base + offset;
}

// Whether every entry an offset table lists (a length word, then that many bytes), used or not, lies
// inside the file; false with the index of the first that does not in *outside. Offset 0 is no entry.
inline bool EntriesInside(const uint8_t* offsets, uint32_t count, const uint8_t* base, uint32_t size,
                          uint32_t* outside) {
    return ChunkEntries_Each(offsets, count, [&](uint32_t i, uint32_t offset) {
        const uint8_t* entry = Inside(base, size, offset, 4);
        if (!entry || !Inside(base, size, offset + 4, U32At(entry))) {
            *outside = i;
            return false;
        }
        return true;
    });
}

// The text at a file offset: offset 0 gives true and null; false when it starts outside the file or has
// no terminator before the file's end.
inline bool TextAt(const uint8_t* base, uint32_t size, uint32_t offset, const char** text) {
    *text = nullptr;
    if (offset == 0) return true;
    if (offset >= size || !memchr(base + offset, 0, size - offset)) return false;
    *text = reinterpret_cast<const char*>(base + offset);
    return true;
}

// A new[] copy of a text, null for null.
inline char* Copy(const char* text) {
    if (!text) return nullptr;
    const size_t length = strlen(text);
    char* copy = new char[length + 1];
    memcpy(copy, text, length + 1);
    return copy;
}

}  // namespace audio_chunk

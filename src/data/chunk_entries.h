// The walk every chunk reader with an entry list shares: a chunk body that starts with a count and that
// many 32-bit file offsets, one per entry, 0 for an empty slot.
#pragma once
#include <cstddef>
#include <cstdint>

#include "data/game_file.h"
#include "platform/little_endian.h"

// The index-th offset of the list (count offsets at `offsets`, little-endian).
inline uint32_t ChunkEntries_Offset(const uint8_t* offsets, uint32_t index) {
    return LE_ReadU32(offsets + 4 * static_cast<size_t>(index));
}

// Calls visit(index, offset) for each non-zero offset of the list, the count already checked to fit in
// the chunk; stops at the first visit that answers false and answers false.
template <typename Visit>
bool ChunkEntries_Each(const uint8_t* offsets, uint32_t count, Visit visit) {
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t offset = ChunkEntries_Offset(offsets, i);
        if (offset == 0) continue;
        if (!visit(i, offset)) return false;
    }
    return true;
}

// The name of a game-file entry that starts with its name's offset (offset 0: null); false when the entry
// or the name lies outside the file.
inline bool ChunkEntries_Name(uint32_t entryOffset, const char** name) {
    *name = nullptr;
    const uint8_t* entry = GameFile_Bytes(entryOffset, 4);
    return entry && GameFile_Text(ChunkEntries_Offset(entry, 0), name);
}

// The walk over a game-file chunk whose entries start with their names (`body` holds the count, then the
// offsets): calls load(index, offset, name) for each entry. An entry or name outside the file is reported
// as damage to the `what` of that index. Then, or when load fails (having reported why), `clear` empties
// what was read and the walk answers false.
template <typename Load>
bool ChunkEntries_LoadNamed(const uint8_t* body, uint32_t count, const char* what, void (*clear)(), Load load) {
    return ChunkEntries_Each(body + 4, count, [&](uint32_t i, uint32_t offset) {
        const char* name = nullptr;
        if (!ChunkEntries_Name(offset, &name)) {
            GameFile_Damaged("%s %u's entry or name lies outside the file", what, i);
            clear();
            return false;
        }
        if (!load(i, offset, name)) {
            clear();
            return false;
        }
        return true;
    });
}

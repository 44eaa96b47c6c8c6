// The walk the sprite, background and font chunk readers share over their chunk's list of entry offsets.
#pragma once
#include <cstdint>

#include "data/game_file.h"

// Calls load(index, offset, name) for each non-zero entry offset after the chunk's count (`count` of them,
// already checked to lie in the chunk); each entry starts with its name's offset. An entry or name outside
// the file is reported as damage to the `what` of that index. Then, or when load fails (having reported
// why), `clear` empties the list and the walk answers false.
template <typename Load>
bool AssetChunk_LoadEntries(const uint8_t* body, uint32_t count, const char* what, void (*clear)(), Load load) {
    auto u32 = [](const uint8_t* p) {
        return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
               static_cast<uint32_t>(p[3]) << 24;
    };
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t offset = u32(body + 4 + 4 * static_cast<size_t>(i));
        if (offset == 0) continue;
        const char* name = nullptr;
        const uint8_t* entry = GameFile_Bytes(offset, 4);
        if (!entry || !GameFile_Text(u32(entry), &name)) {
            GameFile_Damaged("%s %u's entry or name lies outside the file", what, i);
            clear();
            return false;
        }
        if (!load(i, offset, name)) {
            clear();
            return false;
        }
    }
    return true;
}

// What the sound chunk targets share: a game file image whose chunks are handed to readers in file order,
// and the check that a kept sound's audio data lies inside the image with its whole length.
#pragma once
#include <cstdint>
#include <cstring>

#include "data/game_file.h"

// Calls read(tag, body, length) for every chunk of the image.
template <typename Read>
void SoundImage_ReadChunks(const uint8_t* base, uint32_t length, Read read) {
    GameFileChunkWalk walk{base, length};
    GameFileChunk chunk{};
    while (GameFile_NextChunk(walk, chunk)) read(chunk.tag, chunk.body, chunk.length);
}

// Traps when an audio data entry (length word, then bytes) reaches outside the image.
inline void SoundImage_CheckEntry(const uint8_t* entry, const uint8_t* base, uint32_t length) {
    if (!entry) return;
    if (entry < base || entry + 4 > base + length) __builtin_trap();
    uint32_t bytes;
    memcpy(&bytes, entry, 4);
    if (bytes > static_cast<size_t>(base + length - (entry + 4))) __builtin_trap();
}

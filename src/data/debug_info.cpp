// The debug-information file's reader: the chunk walk, the instance-name and code tables, and the image
// they point into.
#include "data/debug_info.h"

#include <cstring>

#include "data/data_state.h"
#include "data/game_file.h"
#include "platform/console.h"
#include "platform/memory.h"
#include "script/bytecode.h"
#include "script/state_setters.h"

void DebugInfo_Free() {
    CL_FREE(g_Data.debugInfo.image);
    // The table pointers lead into the image just freed, so they are dropped together with it, and
    // the interpreter's copies right after.
    g_Data.debugInfo = DataDebugInfoState();
    Script_SetDebugCodeTable(nullptr, 0, nullptr, 0);
}

void DebugInfo_ReadChunks(uint8_t* image, uint32_t size) {
    DataDebugInfoState& file = g_Data.debugInfo;
    // Reading the image already held must not free it, since the walk below is about to read that
    // same block.
    if (image != file.image) DebugInfo_Free();
    file.image = image;
    file.size = image ? size : 0;
    // On a mismatch the walk is skipped, but the image stays recorded here and is freed later by
    // DebugInfo_Free.
    if (GameFile_FormMatches(image, size)) {
        GameFileChunkWalk walk{image, size};
        GameFileChunk chunk;
        while (GameFile_NextChunk(walk, chunk)) {
            char tag[5];
            GameFile_LogChunk(chunk, tag);
            if (chunk.length < 4) continue;
            // Both tables are a u32 count of fixed-size entries; one that runs past its chunk is left out.
            auto table = [&](uint32_t entrySize, const char* complaint, const uint8_t*& entries, uint32_t& count) {
                uint32_t n = VM_ReadU32(chunk.body);
                // A chunk of 20 bytes has 16 left after the count, room for two 8-byte entries.
                // The product is taken in 64 bits because 0x20000000 entries of 8 bytes would wrap
                // to 0.
                if (static_cast<uint64_t>(n) * entrySize > chunk.length - 4) {
                    DebugConsole->Output("%s", complaint);
                    return;
                }
                entries = chunk.body + 4;
                count = n;
            };
            if (chunk.tag == ChunkTag("INST")) {
                table(4, "The debug information's instance names run past their chunk; they are ignored\n",
                      file.instanceNames, file.instanceNameCount);
            } else if (chunk.tag == ChunkTag("DBGI")) {
                table(8, "The debug information's code table runs past its chunk; it is ignored\n", file.codes,
                      file.codeCount);
            }
        }
    }
    // Reached on every path, so the interpreter's view always matches what this record holds,
    // including when there is no table.
    Script_SetDebugCodeTable(file.image, file.size, file.codes, file.codeCount);
}

const char* DebugInfo_InstanceName(int32_t k) {
    const DataDebugInfoState& file = g_Data.debugInfo;
    // The sign is tested before the cast, since a negative k would turn into a large unsigned
    // index.
    if (!file.instanceNames || k < 0 || static_cast<uint32_t>(k) >= file.instanceNameCount) return nullptr;
    // k = 3 reads the word at byte 12 of the table. The count was checked against the chunk's
    // length, so the word lies inside the image.
    uint32_t at = VM_ReadU32(file.instanceNames + 4 * static_cast<uint32_t>(k));
    // A name must end inside the debug information.
    if (at == 0 || at >= file.size || !memchr(file.image + at, 0, file.size - at)) return nullptr;
    // Points into the image, so it is good only until DebugInfo_Free.
    return reinterpret_cast<const char*>(file.image + at);
}

// The two passes over the game file's chunks, through the modules' readers.
#include "shell/datafile.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "data/chunk_code.h"
#include "platform/console.h"
#include "shell/modules.h"

// ---- The two passes -------------------------------------------------------------------------------------
namespace {

// Walks the image chunk by chunk in two passes, handing each body to the reader the modules list
// for its tag in that pass. Both passes first adopt the image and return true at once when its
// form does not match. Reader return values are not looked at: a reader reports failure through
// the shared load error, tested after each chunk, and the first one ends the pass through
// GameFile_FailLoad.
void TakeImage(uint8_t* image, uint32_t size) {
    if (image != GameFile_Base() || size != GameFile_Size()) GameFile_SetImage(image, size);
}

// A walk of a pass that stopped at a chunk running past the end of the file: the file is damaged.
bool ChunkWalkDamaged(const GameFileChunkWalk& walk) {
    if (!walk.damaged) return false;
    GameFile_Damaged("the chunk at file offset %u runs past the end of the file", walk.position);
    return true;
}

}  // namespace

bool GameFile_ReadHeaderChunks(uint8_t* image, uint32_t size) {
    TakeImage(image, size);
    if (!GameFile_FormMatches(image, size)) return true;

    std::vector<uint32_t> seen;
    GameFileChunkWalk walk{image, size};
    GameFileChunk chunk;
    while (GameFile_NextChunk(walk, chunk)) {
        if (chunk.length == 0) continue;
        const ModuleChunk* reader = Modules_FindChunk(chunk.tag, ChunkPass::kHeader);
        if (!reader) continue;
        if (reader->log) DebugConsole->Output("%s", reader->log);
        // Only tags whose reader ran are in the list, so an empty chunk followed by a filled one
        // of the same tag is no duplicate.
        if (reader->once && std::find(seen.begin(), seen.end(), chunk.tag) != seen.end()) {
            char tag[5];
            GameFile_TagText(chunk.tag, tag);
            GameFile_Damaged("it holds more than one %s chunk", tag);
        } else {
            reader->reader(chunk.body, chunk.length, image);
            seen.push_back(chunk.tag);
        }
        if (GameFile_HasLoadError()) return GameFile_FailLoad();
    }
    // The loop ends the same way at the end of the file and at damage; only the walk's flag tells
    // them apart.
    if (ChunkWalkDamaged(walk)) return GameFile_FailLoad();
    if (!CodeChunk_CheckAfterHeaderPass()) return GameFile_FailLoad();
    return true;
}

bool GameFile_ProcessChunks(uint8_t* image, uint32_t size) {
    TakeImage(image, size);
    DebugConsole->Output("initialise everything!\n");
    // Comes before the form check, so a mismatched image still gets this call but returns without
    // Modules_EndChunks.
    Modules_BeginChunks();
    if (!GameFile_FormMatches(image, size)) return true;

    bool result = true;
    GameFileChunkWalk walk{image, size};
    GameFileChunk chunk;
    while (GameFile_NextChunk(walk, chunk)) {
        char tag[5];
        // Also fills the tag text that the messages below print, and runs before the length test
        // so that empty chunks are logged too.
        GameFile_LogChunk(chunk, tag);
        if (chunk.length == 0) continue;
        const ModuleChunk* reader = Modules_FindChunk(chunk.tag, ChunkPass::kContent);
        if (!reader) {
            DebugConsole->Output("unknown Chunk %s:%d\n", tag, static_cast<int32_t>(chunk.tag));
            // An unknown tag makes the final result false without a load error, so the remaining
            // chunks are still read.
            result = false;
            continue;
        }
        if (reader->reader) reader->reader(chunk.body, chunk.length, image);
        else DebugConsole->Output("Chunk %s has no reader in this build yet; skipped\n", tag);
        if (GameFile_HasLoadError()) return GameFile_FailLoad();
    }
    if (ChunkWalkDamaged(walk)) return GameFile_FailLoad();
    if (!Modules_EndChunks()) return GameFile_FailLoad();
    return result;
}


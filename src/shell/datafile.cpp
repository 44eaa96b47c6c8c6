// The two passes over the game file's chunks, through the modules' readers, and the debug-information
// file.
#include "shell/datafile.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "data/chunk_code.h"
#include "platform/console.h"
#include "platform/memory.h"
#include "script/bytecode.h"
#include "script/vm.h"
#include "shell/modules.h"
#include "shell/shell_state.h"

// ---- The two passes -------------------------------------------------------------------------------------
namespace {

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
    if (ChunkWalkDamaged(walk)) return GameFile_FailLoad();
    if (!CodeChunk_CheckAfterHeaderPass()) return GameFile_FailLoad();
    return true;
}

bool GameFile_ProcessChunks(uint8_t* image, uint32_t size) {
    TakeImage(image, size);
    DebugConsole->Output("initialise everything!\n");
    Modules_BeginChunks();
    if (!GameFile_FormMatches(image, size)) return true;

    bool result = true;
    GameFileChunkWalk walk{image, size};
    GameFileChunk chunk;
    while (GameFile_NextChunk(walk, chunk)) {
        char tag[5];
        GameFile_TagText(chunk.tag, tag);
        DebugConsole->Output("Process Chunk: %s   %d\n", tag, static_cast<int32_t>(chunk.length));
        if (chunk.length == 0) continue;
        const ModuleChunk* reader = Modules_FindChunk(chunk.tag, ChunkPass::kContent);
        if (!reader) {
            DebugConsole->Output("unknown Chunk %s:%d\n", tag, static_cast<int32_t>(chunk.tag));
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

// ---- Debug information --------------------------------------------------------------------------------------
void DebugInfo_Free() {
    CL_FREE(g_Shell.datafile.debugImage);
    g_Shell.datafile.debugImage = nullptr;
    g_Shell.datafile.debugSize = 0;
    g_Shell.datafile.debugCodes = nullptr;
    g_Shell.datafile.debugCodeCount = 0;
    g_Shell.datafile.debugInstanceNames = nullptr;
    g_Shell.datafile.debugInstanceNameCount = 0;
}

void DebugInfo_ReadChunks(uint8_t* image, uint32_t size) {
    if (image != g_Shell.datafile.debugImage) DebugInfo_Free();
    g_Shell.datafile.debugImage = image;
    g_Shell.datafile.debugSize = image ? size : 0;
    if (!GameFile_FormMatches(image, size)) return;
    GameFileChunkWalk walk{image, size};
    GameFileChunk chunk;
    while (GameFile_NextChunk(walk, chunk)) {
        char tag[5];
        GameFile_TagText(chunk.tag, tag);
        DebugConsole->Output("Process Chunk: %s   %d\n", tag, static_cast<int32_t>(chunk.length));
        if (chunk.length < 4) continue;
        // Both tables are a u32 count of fixed-size entries; one that runs past its chunk is left out.
        auto table = [&](uint32_t entrySize, const char* complaint, const uint8_t*& entries, uint32_t& count) {
            uint32_t n = VM_ReadU32(chunk.body);
            if (static_cast<uint64_t>(n) * entrySize > chunk.length - 4) {
                DebugConsole->Output(complaint);
                return;
            }
            entries = chunk.body + 4;
            count = n;
        };
        ShellDatafileState& file = g_Shell.datafile;
        if (chunk.tag == ChunkTag("INST")) {
            table(4, "The debug information's instance names run past their chunk; they are ignored\n",
                  file.debugInstanceNames, file.debugInstanceNameCount);
        } else if (chunk.tag == ChunkTag("DBGI")) {
            table(8, "The debug information's code table runs past its chunk; it is ignored\n", file.debugCodes,
                  file.debugCodeCount);
        }
    }
}

const char* DebugInfo_InstanceName(int32_t k) {
    const ShellDatafileState& file = g_Shell.datafile;
    if (!file.debugInstanceNames || k < 0 || static_cast<uint32_t>(k) >= file.debugInstanceNameCount) return nullptr;
    uint32_t at = VM_ReadU32(file.debugInstanceNames + 4 * static_cast<uint32_t>(k));
    // A name must end inside the debug information.
    if (at == 0 || at >= file.debugSize || !memchr(file.debugImage + at, 0, file.debugSize - at)) return nullptr;
    return reinterpret_cast<const char*>(file.debugImage + at);
}

bool DebugInfo_GetCode(int32_t index, uint8_t** lineTable, int32_t* lineTableBytes, const char** source) {
    *lineTable = nullptr;
    *lineTableBytes = 0;
    *source = nullptr;
    if (!g_Shell.datafile.debugCodes || index < 0 || static_cast<uint32_t>(index) >= g_Shell.datafile.debugCodeCount) return false;
    const uint8_t* entry = g_Shell.datafile.debugCodes + 8 * static_cast<uint32_t>(index);

    uint32_t tableOffset = VM_ReadU32(entry);
    if (tableOffset != 0 && static_cast<uint64_t>(tableOffset) + 4 <= g_Shell.datafile.debugSize) {
        int32_t words = VM_ReadI32(g_Shell.datafile.debugImage + tableOffset);
        uint8_t* data = g_Shell.datafile.debugImage + tableOffset + 4;
        bool fits = words >= 0 && static_cast<uint64_t>(tableOffset) + 4 + 4 * static_cast<uint64_t>(words) <=
                                      g_Shell.datafile.debugSize;
        bool aligned = reinterpret_cast<uintptr_t>(data) % alignof(int32_t) == 0;
        if (fits && aligned) {
            *lineTable = data;
            *lineTableBytes = words * 4;
        }
    }

    uint32_t pointerOffset = VM_ReadU32(entry + 4);
    if (pointerOffset != 0 && static_cast<uint64_t>(pointerOffset) + 4 <= g_Shell.datafile.debugSize) {
        uint32_t textOffset = VM_ReadU32(g_Shell.datafile.debugImage + pointerOffset);
        if (textOffset < g_Shell.datafile.debugSize && memchr(g_Shell.datafile.debugImage + textOffset, 0, g_Shell.datafile.debugSize - textOffset)) {
            *source = reinterpret_cast<const char*>(g_Shell.datafile.debugImage + textOffset);
        }
    }
    return *lineTable != nullptr || *source != nullptr;
}

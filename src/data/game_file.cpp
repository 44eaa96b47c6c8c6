// The game file's image, its load errors and the walk over its chunks.
#include "data/game_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "data/data_state.h"
#include "data/slots.h"
#include "platform/console.h"
#include "platform/memory.h"
#include "platform/platform_state.h"
#include "platform/switches.h"
#include "script/bytecode.h"
#include "script/runtime_error.h"
#include "script/slots.h"

namespace {

// Keeps only the first error: once hasLoadError is set, later calls return before touching the
// text, until GameFile_SetImage clears the flag for the next image.
void RecordLoadError(const char* prefix, const char* format, va_list args) {
    DataGameFileState& file = g_Data.gameFile;
    if (file.hasLoadError) return;
    file.hasLoadError = true;
    int used = snprintf(file.loadError, sizeof file.loadError, "%s", prefix);
    // The prefix has to be shorter than loadError, because used is its full length and a larger
    // one would make the remaining size wrap.
    vsnprintf(file.loadError + used, sizeof file.loadError - static_cast<size_t>(used), format, args);
    size_t length = strlen(file.loadError);
    // Room is needed for the line end and the NUL: in a 16-byte buffer a 14-character text passes
    // and gets them at 14 and 15.
    if (length + 1 < sizeof file.loadError) {
        file.loadError[length] = '\n';
        file.loadError[length + 1] = '\0';
    } else {
        // The text filled the buffer, so its last character gives way to the line end and the NUL
        // behind it stays.
        file.loadError[sizeof file.loadError - 2] = '\n';
    }
}

}  // namespace

// ---- The image --------------------------------------------------------------------------------------
uint8_t* GameFile_ReadImage(const char* path, uint32_t* size) {
    *size = 0;
    // Opened without waiting: a named pipe would hold a plain open until something writes into it. What is not
    // a plain file (a pipe, a device) is refused before anything is read from it.
    const int descriptor = path ? open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
    if (descriptor < 0) return nullptr;
    struct stat info;
    // The open descriptor is examined rather than the path, so the file judged is the file read
    // even if the path is replaced meanwhile.
    if (fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size >= 0x7FFFFFFF) {
        close(descriptor);
        return nullptr;
    }
    FILE* file = fdopen(descriptor, "rb");
    if (!file) {
        // A failed fdopen leaves the descriptor open; after a successful one, fclose closes it
        // together with the stream.
        close(descriptor);
        return nullptr;
    }
    size_t length = static_cast<size_t>(info.st_size);
    // An empty file still gets a one-byte block, so the caller sees a non-null image of size 0 and
    // not a failure.
    uint8_t* image = static_cast<uint8_t*>(CL_ALLOC(length > 0 ? length : 1));
    size_t got = fread(image, 1, length, file);
    fclose(file);
    if (got != length) {
        CL_FREE(image);
        return nullptr;
    }
    *size = static_cast<uint32_t>(length);
    return image;
}

void GameFile_SetImage(uint8_t* image, uint32_t size) {
    DataGameFileState& file = g_Data.gameFile;
    // Setting the current block again must not free it. Pointers into a freed block dangle until
    // imageForgotten runs below, so nothing may use them in between.
    if (image != file.image) CL_FREE(file.image);
    file.image = image;
    file.size = image ? size : 0;
    // Everything read from an image goes with it.
    file.hasLoadError = false;
    file.loadError[0] = '\0';
    g_DataSlots.imageForgotten();
}

void GameFile_Free() { GameFile_SetImage(nullptr, 0); }

uint8_t* GameFile_Base() { return g_Data.gameFile.image; }
uint32_t GameFile_Size() { return g_Data.gameFile.size; }

uint8_t* GameFile_Bytes(uint32_t offset, uint32_t length) {
    const DataGameFileState& file = g_Data.gameFile;
    // The sum is made in 64 bits: offset 0xFFFFFFF0 with length 0x20 would wrap to 0x10 in 32 bits
    // and pass. A zero length exactly at the image's end is accepted, so that result must not be
    // read.
    if (!file.image || static_cast<uint64_t>(offset) + length > file.size) return nullptr;
    return file.image + offset;
}

bool GameFile_Text(uint32_t offset, const char** text) {
    const DataGameFileState& file = g_Data.gameFile;
    *text = nullptr;
    if (offset == 0) return true;
    if (!file.image || offset >= file.size) return false;
    if (!memchr(file.image + offset, 0, file.size - offset)) return false;
    *text = reinterpret_cast<const char*>(file.image + offset);
    return true;
}

// ---- Load errors ------------------------------------------------------------------------------------------
void GameFile_LoadError(const char* format, ...) {
    va_list args;
    va_start(args, format);
    RecordLoadError("Error on load\n", format, args);
    va_end(args);
}

void GameFile_Damaged(const char* format, ...) {
    va_list args;
    va_start(args, format);
    RecordLoadError("Error on load\nThe game file is damaged: ", format, args);
    va_end(args);
}

bool GameFile_HasLoadError() { return g_Data.gameFile.hasLoadError; }
const char* GameFile_LoadErrorText() { return g_Data.gameFile.loadError; }

bool GameFile_FailLoad() {
    Code_ShowError(g_Data.gameFile.loadError, true);
    if (g_Platform.switches.relaunched) {
        Script_RequestGameEnd();
        return false;
    }
    Runtime_FatalExit(1);
}

// ---- Chunks ---------------------------------------------------------------------------------------------
bool GameFile_FormMatches(const uint8_t* image, uint32_t size) {
    // The size test comes first: it keeps the read at offset 4 inside the image and size - 8 from
    // wrapping. A 108-byte image must store 100.
    return image && size >= 8 && VM_ReadU32(image + 4) == size - 8;
}

// False means either the end or damage, so a caller has to look at walk.damaged after its loop.
bool GameFile_NextChunk(GameFileChunkWalk& walk, GameFileChunk& chunk) {
    if (walk.damaged || walk.position >= walk.size) return false;
    if (walk.size - walk.position < 8) {
        walk.damaged = true;
        return false;
    }
    chunk.tag = VM_ReadU32(walk.image + walk.position);
    chunk.length = VM_ReadU32(walk.image + walk.position + 4);
    chunk.offset = walk.position + 8;
    // Comparing with the bytes left avoids an overflowing sum: with size 100 and a header at 20,
    // the body starts at 28 and may hold at most 72 bytes.
    if (chunk.length > walk.size - chunk.offset) {
        walk.damaged = true;
        return false;
    }
    chunk.body = const_cast<uint8_t*>(walk.image) + chunk.offset;
    // The next header is expected right behind the body, with no alignment added.
    walk.position = chunk.offset + chunk.length;
    return true;
}

void GameFile_TagText(uint32_t tag, char text[5]) {
    // The low byte comes first, matching the order in the file: 0x4D524F46 gives "FORM".
    for (int i = 0; i < 4; ++i) text[i] = static_cast<char>(tag >> (8 * i));
    text[4] = '\0';
}

void GameFile_LogChunk(const GameFileChunk& chunk, char tag[5]) {
    GameFile_TagText(chunk.tag, tag);
    DebugConsole->Output("Process Chunk: %s   %d\n", tag, static_cast<int32_t>(chunk.length));
}

// The game data file: the loaded image (one writable block for the run), checked access to the offsets
// inside it, its FORM container and chunks, the general header fields the loaders need, the two passes
// over the chunks, and the optional debug-information file beside it.
#pragma once
#include <cstddef>
#include <cstdint>

#include "script/module.h"
#include "shell/general_header.h"


// ---- The image --------------------------------------------------------------------------------------
// Reads a whole file into a new memory-manager block; null when it cannot be read or is 2 GiB or more.
uint8_t* GameFile_ReadImage(const char* path, uint32_t* size);
// Makes a block the run's game image (taking it over) and forgets everything read from the previous one.
void GameFile_SetImage(uint8_t* image, uint32_t size);
// Frees the image and everything read from it.
void GameFile_Free();
uint8_t* GameFile_Base();
uint32_t GameFile_Size();

// `length` bytes at a file offset, or null when they do not lie inside the image.
uint8_t* GameFile_Bytes(uint32_t offset, uint32_t length);
// The text at a file offset. Offset 0 gives true with a null text; false when the offset is outside
// the image or the text has no terminator before the image's end.
bool GameFile_Text(uint32_t offset, const char** text);

// ---- Load errors ------------------------------------------------------------------------------------------
// Records the first load error of the running pass as "Error on load\n" + the formatted text + "\n".
void GameFile_LoadError(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Records a damaged part of the file: "Error on load\nThe game file is damaged: " + text + "\n".
void GameFile_Damaged(const char* format, ...) __attribute__((format(printf, 1, 2)));
bool GameFile_HasLoadError();
const char* GameFile_LoadErrorText();
// Shows the recorded error as fatal. In a run started by another game's change the game is ended and
// false returned; otherwise the logs are flushed and the process ends with exit code 1.
bool GameFile_FailLoad();

// ---- Chunks ---------------------------------------------------------------------------------------------
struct GameFileChunk {
    uint32_t tag;
    uint32_t offset;  // file offset of the body
    uint32_t length;  // body bytes
    uint8_t* body;
};
// The FORM length at offset 4 matches the image (size - 8); both passes walk nothing otherwise.
bool GameFile_FormMatches(const uint8_t* image, uint32_t size);
// Walks the chunks of a FORM image in file order. A chunk whose header or body runs past the image
// ends the walk with `damaged` set.
struct GameFileChunkWalk {
    const uint8_t* image;
    uint32_t size;
    uint32_t position = 8;
    bool damaged = false;
};
bool GameFile_NextChunk(GameFileChunkWalk& walk, GameFileChunk& chunk);
// The tag as four characters and a NUL.
void GameFile_TagText(uint32_t tag, char text[5]);

// ---- General header (GEN8, GEN7, GENL) and options (OPTN): shell/general_header.h ---------------------
// ---- The two passes -------------------------------------------------------------------------------------
// First pass: the general header (then every built-in family is registered), the code, the strings and
// the variables. False after a load error (see GameFile_FailLoad).
bool GameFile_ReadHeaderChunks(uint8_t* image, uint32_t size);
// Second pass: makes the global object (as many slots as the larger of the global and instance counts),
// then hands every chunk to its reader; false when a chunk was not recognised or after a load error.
bool GameFile_ProcessChunks(uint8_t* image, uint32_t size);

// ---- Debug information (".kxdebug" beside the data file) ------------------------------------------------
// Takes over a loaded debug-information image and reads its chunks. A file that does not match its FORM
// length is kept but gives no tables.
void DebugInfo_ReadChunks(uint8_t* image, uint32_t size);
void DebugInfo_Free();
// The line table (a 4-byte aligned array of int32 pairs) and source text of a code index, each null when
// absent or damaged. DBGI entry i is two u32 offsets into the debug image: of the line table (an int32
// word count followed by the words) and of a u32 that holds the offset of the source text.
bool DebugInfo_GetCode(int32_t index, uint8_t** lineTable, int32_t* lineTableBytes, const char** source);

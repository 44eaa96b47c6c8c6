// The game data file's image: the loaded file (one writable block for the run), checked access to the
// offsets inside it, the load errors of the passes over it, and the walk over its FORM container's
// chunks. What is read from the chunks belongs to the layers that read it; they forget it when the
// image changes (g_DataSlots.imageForgotten).
//
// Every offset, length, chain and bytecode word is checked when the file loads, so a damaged file is refused
// with a message instead of crashing later.
#pragma once
#include <cstddef>
#include <cstdint>

#include "script/module.h"  // ChunkTag

// ---- The image --------------------------------------------------------------------------------------
// Reads a whole file into a new memory-manager block; null when it cannot be read or is 2 GiB or more.
uint8_t* GameFile_ReadImage(const char* path, uint32_t* size);
// Makes a block the run's game image (taking it over) and forgets everything read from the previous one:
// the old block is freed, the new one put in place, the load error cleared, then the upper layers'
// tables are cleared through g_DataSlots.imageForgotten.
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
// The FORM length at offset 4 matches the image (size - 8); the passes walk nothing otherwise.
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
// Writes the chunk's tag as text into tag and logs "Process Chunk: <tag>   <length>", as each pass that
// walks the chunks does for every chunk it meets.
void GameFile_LogChunk(const GameFileChunk& chunk, char tag[5]);

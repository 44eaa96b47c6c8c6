// The game data file's reading: the general header fields the loaders need, the two passes over the
// chunks, and the optional debug-information file beside it. The image itself, its load errors and the
// chunk walk are the data layer's (data/game_file.h).
#pragma once
#include <cstddef>
#include <cstdint>

#include "data/game_file.h"
#include "shell/general_header.h"

// ---- General header (GEN8, GEN7, GENL) and options (OPTN): shell/general_header.h ---------------------
// ---- The two passes -------------------------------------------------------------------------------------
// First pass: the readers the modules list for it (the general header, then every built-in family is
// registered; the code, the strings and the variables); a second chunk of a tag read once is damage. False after a load error (see GameFile_FailLoad).
bool GameFile_ReadHeaderChunks(uint8_t* image, uint32_t size);
// Second pass: every module's chunksBegin (the script module makes the global object), then every chunk to
// the reader its module lists, then every module's chunksEnd; false when a chunk was not recognised or
// after a load error.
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
// The k-th name of the instance-name table (each entry the offset of a zero-terminated name in the debug
// information); null when there is none.
const char* DebugInfo_InstanceName(int32_t k);

// The game data file's reading: the general header fields the loaders need and the two passes over the
// chunks. The image itself, its load errors and the chunk walk are the data layer's (data/game_file.h), as
// is the optional debug-information file beside it (data/debug_info.h).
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


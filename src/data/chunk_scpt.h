// Reader of the script chunk (SCPT): an unsigned count, then per index the file offset of an entry (0:
// empty), each entry the offset of the name and the code index (without a code chunk: the offset of the
// source text). The entries are handed to the script table (script/script.h), which owns them.
#pragma once
#include <cstdint>

// Clears the script table and fills it from the chunk. False with a load error for a damaged chunk.
bool ScriptChunk_Read(const uint8_t* body, uint32_t length, const uint8_t* base);

// Reader of the debug-information file (".kxdebug" beside the game file): a FORM container whose INST
// chunk names the rooms' instances and whose DBGI chunk gives every code its line table and source text.
// The reader owns the file's image; the code table is handed down to the interpreter's record
// (g_Script.loaded, read by Script_CodeDebugInfo), the instance names are looked up here.
#pragma once
#include <cstdint>

// Takes over a loaded debug-information image (a memory-manager block) and reads its chunks. A file that
// does not match its FORM length is kept but gives no tables.
void DebugInfo_ReadChunks(uint8_t* image, uint32_t size);
// Frees the image and empties the interpreter's view of it.
void DebugInfo_Free();
// The k-th name of the instance-name table (each entry the offset of a zero-terminated name in the debug
// information); null when there is none.
const char* DebugInfo_InstanceName(int32_t k);

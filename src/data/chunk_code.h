// Readers of the chunks that carry compiled code: CODE (bytecode blocks), VARI (variable names and their
// reference chains), FUNC (called names and local-variable tables) and STRG (string constants). The code
// is checked when it is read and linked in place inside the loaded file. The code entries and the string
// table are handed down to the interpreter's record (g_Script.loaded), which reads them from there; the
// blocks stay this reader's and go with the image.
//
// Counts read from the file bound what they allocate by the bytes present: the VARI chunk's counts may not
// exceed the file size / 8.
#pragma once
#include <cstdint>

// ---- CODE ---------------------------------------------------------------------------------------------

// First pass: reads the entry table and checks every block (known opcodes, operands inside the block,
// branch targets on instruction boundaries inside the block). False with a load error otherwise.
bool CodeChunk_Read(const uint8_t* body, uint32_t length);
// Second pass (Code_Load): rewrites the opcodes of older-layout blocks, once per image.
bool Code_Load(const uint8_t* body, uint32_t length, const uint8_t* base);
// Rewrites one block of older-layout bytecode to the newer opcodes.
void Code_RemapOpcodes(uint8_t* bytecode, const uint8_t* base, uint32_t length);

// ---- STRG ---------------------------------------------------------------------------------------------
// First pass: keeps the string table after checking every entry's text lies inside the file.
bool StringTable_Read(const uint8_t* body, uint32_t length);

// ---- VARI and FUNC ------------------------------------------------------------------------------------------
// The variable chunk sets the counts of the variable tables (globalVariableCount, instanceVariableCount and
// localVariableMax of g_Script.variables; 0 in the older layout).

// First pass: names every variable and patches its reference chain. False with a load error.
bool VARI_Load(const uint8_t* body, uint32_t length, const uint8_t* base);
// Second pass: resolves every called name and patches its chain, then hands the local-variable tables
// on. False with a load error.
bool FUNC_Load(const uint8_t* body, uint32_t length, const uint8_t* base);

// Checks after each pass that every reference the code makes was linked and every string constant
// names an entry of the string table. False with a load error.
bool CodeChunk_CheckAfterHeaderPass();
bool CodeChunk_CheckAfterLoad();

// Forgets everything read from the image (the image itself belongs to the data file).
void CodeChunk_Reset();
// Frees what the readers hold and empties the interpreter's view of it (the data layer's reset).
void CodeChunk_Free();

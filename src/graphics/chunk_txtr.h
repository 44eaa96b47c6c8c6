// Readers of the texture chunks of the game data file: TPAG (texture-page entries) and TXTR (texture
// pages). TPAG comes first in the file; when TXTR comes first, its pages are bound to the entries once
// TPAG is read.
#pragma once
#include <cstdint>

// The chunk-reader contract: base is the run's game image (GameFile_Base), which is writable and lives
// for the run: "RAW " pages are converted in place and each entry's page index is rewritten to its
// texture id. A damaged chunk is recorded as a load error and makes no textures.
bool TPAG_Load(const uint8_t* body, uint32_t length, const uint8_t* base);
bool TXTR_Load(const uint8_t* body, uint32_t length, const uint8_t* base);
// The texture id of each TXTR page (kept for the run).
int32_t TXTR_PageCount();
int32_t TXTR_PageTexture(int32_t page);
// Forgets the pages and the entries (a new game image).
void TextureChunks_Clear();

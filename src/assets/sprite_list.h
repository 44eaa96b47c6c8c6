// The game's sprites: one index-addressed table (SPRT entry i is sprite i for the whole run; sprites
// made at run time are appended), the names the table owns, and the name map that finds them.
#pragma once
#include <cstdint>

class CSprite;

// Builds the table from the SPRT chunk body (offsets in it are file offsets). False when the chunk is
// damaged: the reason goes to the loader's damage report and the table is left empty.
bool Sprite_Load(const uint8_t* body, uint32_t length, const uint8_t* base);
// Points the data-file frames at the page entries of the TPAG chunk; run once the whole file is read.
// False (reported as damage) when a frame names no page entry.
bool Sprite_BindPageEntries();
// Deletes every sprite and name; the name map keeps its size.
void Sprite_Clear();
CSprite* Sprite_Get(int32_t index);
bool Sprite_IsValid(int32_t index);
const char* Sprite_GetName(int32_t index);
int32_t Sprite_Count();
int32_t Sprite_Find(const char* name);
// Appends a new empty sprite named "__newsprite<index>"; returns its index.
int32_t Sprite_AddEmpty();
bool Sprite_Delete(int32_t index);
// Takes back an addition that failed part-way: the sprite and its name go, and when it is the last slot
// the table shrinks back, so the next addition reuses the index and name. False for an empty or
// out-of-range index.
bool Sprite_UndoAdd(int32_t index);
// Puts a sprite with a copy of its name into slot index, growing the table with empty slots as needed
// and deleting what the slot held. A null sprite empties the slot. False for a negative index.
bool Sprite_Store(int32_t index, CSprite* sprite, const char* name);
// Makes the textures and page entries of the sprites made from bitmaps (graphics start-up).
void Sprite_InitTextures();
// Frees every sprite with its textures, and the names.
void Sprite_Shutdown();

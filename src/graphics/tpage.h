// Texture-page entries: the rectangles of texture pages that sprite, background and font frames
// of the game data file are cut from, and the script handles that name them.
//
// Entries are read field by field out of the TPAG chunk into a native table. Scripts see an entry as a tagged
// handle (kPageHandleTag over the entry's index, checked on the way back), never as an address, so a handle
// survives a round trip through a script real. Textures made from pixels keep the power-of-two rounding whose
// texel sizes scripts see; "RAW " pages are made at their own size, which is their texel basis.
#pragma once
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

// One entry of the TPAG chunk, read field by field (eleven little-endian int16 in the file).
struct TPageEntry {
    int16_t sourceX = 0, sourceY = 0, sourceWidth = 0, sourceHeight = 0;
    int16_t targetX = 0, targetY = 0, targetWidth = 0, targetHeight = 0;
    int16_t fullWidth = 0, fullHeight = 0;
    int16_t texture = -1;  // in the file a TXTR index; once bound, the texture id
};
constexpr int32_t kTPageEntrySize = 22;

struct PageTable {
    std::vector<TPageEntry> entries;
    std::vector<uint8_t*> records;  // each entry's record in the file image (null: none)
    std::unordered_map<uint32_t, int32_t> byOffset;
    bool bound = false;
};

// Script handles of page entries: the tag bit over the entry's index. Far above any texture id,
// exact in a script real, and checked against the table on the way back.
constexpr int32_t kPageHandleTag = 0x40000000;

// Reads the TPAG body (entry count, file offsets, entries). The file image must outlive the table:
// binding writes each entry's texture id back into it. False with the reason in error when damaged
// (the table is then empty).
bool TPage_Load(uint8_t* file, uint64_t fileSize, const uint8_t* body, uint32_t length, char* error,
                size_t errorSize);
void TPage_Clear();
int32_t TPage_Count();
TPageEntry* TPage_Get(int32_t index);
// The entry whose record starts at this file offset (sprite, background and font records name
// their frames so), or null.
TPageEntry* TPage_FromFileOffset(uint32_t offset);
int32_t TPage_IndexOf(const TPageEntry* entry);
// Turns every entry's TXTR index into the texture id of that page; indices outside the pages
// are logged ("what!!!!") and kept.
void TPage_BindTextures(const int32_t* pageIds, int32_t pageCount);
bool TPage_Bound();

// The entry's picture in its full frame: the page rectangle read back from the device and put at its
// place in the frame (an entry may hold only the trimmed inside of the image). Null when the page or its
// pixels cannot be had; the caller owns the bitmap.
class CBitmap32;
CBitmap32* TPage_ReadFullFrame(const TPageEntry* entry);

// The handle scripts see for an entry, and the entry of a handle (null unless the handle names a
// live entry).
int32_t TextureHandle_FromPageEntry(const TPageEntry* entry);
TPageEntry* TextureHandle_PageEntry(int64_t handle);

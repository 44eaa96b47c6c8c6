// The background asset: a single image that rooms draw behind or in front of their instances, that
// scripts draw, and that tilemaps of newer data files use as a tile set. The list is index-addressed
// with owned names; data-file backgrounds draw from their texture-page entry, backgrounds made at run
// time from a bitmap and texture of their own.
//
// BGND entries are bound to page entries once every chunk is read; offsets, names and tile-set words are
// checked. A background replaced from a file or a download decodes first and keeps its old image when decoding
// fails; background_add of a missing or undecodable file answers -1 and leaves nothing behind. A duplicate of a
// data-file background reads its page rectangle back into a bitmap of the full frame, a trimmed rectangle at
// its place, so it draws where the original did.
#pragma once
#include <cstdint>

class CBitmap32;
class IBitmap;
struct TPageEntry;

class CBackground {
public:
    CBackground() = default;
    ~CBackground();
    CBackground(const CBackground&) = delete;
    CBackground& operator=(const CBackground&) = delete;

    // Frees the bitmap and texture and zeroes every field (texture -1).
    void Clear();
    // Fills the record from its BGND entry at a file offset. The page entry is bound later
    // (Background_BindPageEntries). False when the entry does not lie inside the file.
    bool LoadFromChunk(uint32_t entryOffset, bool newerFile);
    // Makes the texture from the bitmap again (-1 without one) and preloads it when asked.
    void CreateTexture();
    void FreeTexture();
    // The page entry's handle when there is one, else the texture id.
    int32_t GetTexture() const;

    // Copies the image, flags and page entry of another background (tile-set words are not copied).
    void Assign(const CBackground* source);
    // Reads a data-file background's page rectangle back into a bitmap of its own (a trimmed entry gives
    // its inside only; width and height stay as they were); false when it already has one or the page
    // cannot be read.
    bool CopyPageToBitmap();
    // An image from a bitmap; one over the device's texture size becomes a blue placeholder, which takes
    // the remove-background and smooth-edges requests as the image would.
    bool CreateFromBitmap(IBitmap* bitmap, bool transparent, bool smooth, bool preload, bool keepAlpha);
    void CreateFilled(int32_t width, int32_t height, uint32_t colour, bool preload);
    void CreateGradient(int32_t width, int32_t height, uint32_t colour1, uint32_t colour2, int32_t kind, bool preload);
    void SetAlphaFrom(const CBackground* other);
    // Decodes JPEG, GIF or PNG data. On failure the record keeps what it held and false is returned.
    bool LoadFromMemory(const char* path, const uint8_t* data, int32_t size, bool transparent, bool smooth,
                        bool preload, bool keepAlpha);
    // Reads a file of the save area or the game folder and decodes it; the old image is replaced only
    // when the new one decodes. False when the file cannot be read or decoded.
    bool LoadFromFile(const char* name, bool transparent, bool smooth, bool preload, bool keepAlpha);

    // ---- Drawing: colours are BGR words, alpha 0..1, angles degrees counter-clockwise ----
    void Draw(float x, float y);
    void DrawExt(float x, float y, float xscale, float yscale, float angle, uint32_t colour, float alpha);
    void DrawStretched(float x, float y, float w, float h, uint32_t colour, float alpha);
    void DrawPartExt(float left, float top, float w, float h, float x, float y, float xscale, float yscale,
                     uint32_t colour, float alpha);
    void DrawGeneral(float left, float top, float w, float h, float x, float y, float xscale, float yscale, float angle,
                     uint32_t colour1, uint32_t colour2, uint32_t colour3, uint32_t colour4, float alpha);
    void DrawTiled(float x, float y, float xscale, float yscale, bool htiled, bool vtiled, float regionLeft,
                   float regionTop, float regionWidth, float regionHeight, uint32_t colour, float alpha);

    int32_t width = 0;
    int32_t height = 0;
    bool transparent = false;
    bool smooth = false;
    bool preload = false;
    int32_t texture = -1;
    CBitmap32* bitmap = nullptr;       // owned
    TPageEntry* pageEntry = nullptr;   // the data file's; not owned
    uint32_t pageOffset = 0;           // the entry's file offset until it is bound
    int32_t tileWidth = 0;
    int32_t tileHeight = 0;
    int32_t borderX = 0;
    int32_t borderY = 0;
    int32_t tileColumns = 0;
};

// ---- The list ----
void Background_Clear();
// Reads the BGND chunk body. False (reported as damage, list left empty) when an offset, count or
// name lies outside the file.
bool Background_Load(const uint8_t* body, uint32_t length, const uint8_t* base);
// Points data-file backgrounds at their page entries once every chunk is read; false (reported as
// damage) when an offset names no entry.
bool Background_BindPageEntries();
void Background_InitTextures();
void Background_FreeTextures();
void Background_Shutdown();
int32_t Background_Count();
bool Background_Exists(int32_t index);
CBackground* Background_Data(int32_t index);
// "<undefined>" for an index out of range or an empty slot; null for a background that was made in a slot
// without a name (background_assign into an empty slot).
const char* Background_GetName(int32_t index);
int32_t Background_Find(const char* name);
// Appends an empty background named "__newbackground<index>".
int32_t Background_Add();
// A file of the save area or game folder, or an http(s) address whose image arrives later. The new
// index, or -1 (nothing added) when the file is missing or does not decode.
int32_t Background_AddFromFile(const char* name, bool transparent, bool smooth, bool preload);
// Loads a file into a slot: the image is swapped only when the new one decodes. True when it did;
// an address starts a download and gives false.
bool Background_Replace(int32_t index, const char* name, bool transparent, bool smooth, bool preload);
bool Background_Delete(int32_t index);
int32_t Background_Duplicate(int32_t index);
bool Background_Assign(int32_t destination, int32_t source);
// Writes a background with a bitmap as a PNG; false (with a console line) without one.
bool Background_Save(int32_t index, const char* name);
// A download's completion: the asynchronous map and subtype 60.
int32_t Background_OnImageLoaded(void* request, const char* url, int32_t httpStatus, const uint8_t* data,
                                 int32_t size, int32_t* asyncLoad);

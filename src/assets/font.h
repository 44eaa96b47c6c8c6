// Fonts: glyph tables over a data-file texture page, a TrueType file rendered through a glyph cache,
// the frames of a sprite, or the built-in debug font; and the font list with its names.
//
// The font library starts when a data file is read and is freed by Font_Shutdown. Font code tables are
// bounds-checked, characters above U+FFFF never alias 16-bit codes, and duplicate codes are removed before the
// binary search. Every drawer scales glyph offsets and advances alike.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "assets/glyph_cache.h"

class FontFace;
struct TPageEntry;

// One character's image and spacing. x and y are -1 for a TrueType glyph that is not in the cache;
// for a sprite font `width` holds the sprite frame of the character.
struct FontGlyph {
    uint16_t code = 0;
    int16_t x = 0;
    int16_t y = 0;
    int16_t width = 0;
    int16_t height = 0;
    int16_t shift = 0;   // advance to the next character
    int16_t offset = 0;  // horizontal displacement of the image from the pen
};

// The character drawn for a code the font does not have.
constexpr uint16_t kFontFallbackCode = 9647;

class CFontCL {
public:
    CFontCL();
    virtual ~CFontCL();
    CFontCL(const CFontCL&) = delete;
    CFontCL& operator=(const CFontCL&) = delete;

    void Clear();
    // Reads a FONT entry at a file offset; false (font left cleared) when it does not lie in the file.
    // The page entry is bound later (BindPageEntry), once the page table is read.
    bool LoadFromChunk(uint32_t entryOffset);
    bool BindPageEntry();
    // A TrueType font from a file of the save area or the game folder. The font keeps no glyphs when
    // the file is missing or FreeType refuses it (the reason is logged).
    void InitFromFile(const char* fileName, int32_t size, bool bold, bool italic, int32_t first, int32_t last);
    // The same from bytes in memory (copied); fileName is only the font's name.
    void InitFromMemory(const char* fileName, const uint8_t* data, int32_t dataSize, int32_t size, bool bold,
                        bool italic, int32_t first, int32_t last);
    // A font over a sprite's frames: character j of the UTF-8 text is frame j.
    void InitFromSprite(int32_t spriteIndex, const char* characters, bool proportional, int32_t separation);
    // The same with the characters as code points (0 allowed: it does not end the list).
    void InitFromSpriteCodes(int32_t spriteIndex, const std::vector<uint32_t>& codes, bool proportional,
                             int32_t separation);
    // The debug font: rects holds x, y, width, height bytes for each character first..last.
    void CreateDebugFont(const uint8_t* rects, int32_t first, int32_t last, int32_t texture);

    // The glyph of a code, else the fallback glyph, else null. A TrueType glyph not in the cache is
    // rendered into it first.
    FontGlyph* FindGlyph(uint32_t code);
    int32_t GlyphAdvance(uint32_t code);
    // Sum of the advances of a 16-bit text (null-terminated); 0 for null.
    int32_t StringWidth(const uint16_t* text);
    int32_t GetHeight(const uint16_t* /*text*/ = nullptr) const { return lineHeight; }
    // The page entry when there is one (as its pointer), else null with the texture id in *texture.
    TPageEntry* GetTexture(int32_t* texture) const;
    const char* GetName() const { return name ? name : ""; }
    int32_t GetSize() const { return size; }
    bool GetBold() const { return bold; }
    bool GetItalic() const { return italic; }
    int32_t GetFirst() const { return first; }
    int32_t GetLast() const { return last; }
    bool IsTrueType() const { return !glyphCells.empty(); }
    bool IsSpriteFont() const { return sprite >= 0; }

    char* name = nullptr;  // memory-manager copy
    int32_t size = 12;
    bool bold = false;
    bool italic = false;
    int32_t charset = 0;
    int32_t antialias = 0;
    int32_t first = 32;
    int32_t last = 128;
    int32_t sprite = -1;
    int32_t textureWidth = 0;
    int32_t textureHeight = 0;
    int32_t lineHeight = 0;
    int32_t texture = -1;  // an own texture (the glyph cache's for TrueType fonts), -1 when none
    TPageEntry* pageEntry = nullptr;  // the data file's (not owned), or ownedEntry for the debug font
    uint32_t pageEntryOffset = 0;     // file offset of the data-file font's entry, 0 = none
    std::vector<FontGlyph> glyphs;    // sorted by code, one per code
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    std::vector<uint8_t> fileData;  // the TrueType file, kept while the face reads it
    std::unique_ptr<FontFace> face;
    GlyphCache cache;
    std::vector<GlyphCell*> glyphCells;  // TrueType: the cell that last took each glyph
    std::unique_ptr<TPageEntry> ownedEntry;

private:
    void SortGlyphs();
    void LoadFreeType(const char* fileName, const uint8_t* data, int32_t dataSize);
};

// ---- The font list (font_list.cpp) ----
// Reads the FONT chunk; false (list emptied, reason reported as file damage) when it is damaged.
bool Font_Load(const uint8_t* body, uint32_t length, const uint8_t* image);
// Binds each data-file font to its page entry; false when one names no entry.
bool Font_BindPageEntries();
void Font_InitTextures();
void Font_FreeTextures();
// Frees textures, fonts and names, and the font library.
void Font_Shutdown();
// Deletes every font and name (the library keeps running).
void Font_Clear();
int32_t Font_Count();
bool Font_Exists(int32_t index);
CFontCL* Font_Data(int32_t index);
const char* Font_GetName(int32_t index);
int32_t Font_Find(const char* name);
int32_t Font_Add(const char* fileName, int32_t size, bool bold, bool italic, int32_t first, int32_t last);
int32_t Font_AddSprite(int32_t sprite, int32_t first, bool proportional, int32_t separation);
int32_t Font_AddSpriteExt(int32_t sprite, const char* characters, bool proportional, int32_t separation);
bool Font_Replace(int32_t index, const char* fileName, int32_t size, bool bold, bool italic, int32_t first,
                  int32_t last);
bool Font_ReplaceSprite(int32_t index, int32_t sprite, int32_t first, bool proportional, int32_t separation);
bool Font_ReplaceSpriteExt(int32_t index, int32_t sprite, const char* characters, bool proportional,
                           int32_t separation);
bool Font_Delete(int32_t index);
// Code-table entry i of the FONT chunk; false when there is no table or i lies outside it.
bool Font_CodeTableEntry(int32_t i, uint16_t* code);

// The font list, its owned names, the FONT chunk reader and the run-time add, replace and delete.
#include <cstdio>
#include <cstring>
#include <vector>

#include "assets/assets_state.h"
#include "assets/font.h"
#include "assets/sprite.h"
#include "assets/sprite_list.h"
#include "data/chunk_entries.h"
#include "data/game_file.h"
#include "platform/console.h"
#include "platform/little_endian.h"
#include "platform/memory.h"
#include "port/font_face.h"

namespace {

// Keeps fonts and their names in two parallel vectors of the shared asset state; a position in
// them is the font's index, and a null font marks an empty slot. Loading sizes both vectors from
// the FONT chunk and fills them by position, and page entries are bound in a second pass. At run
// time new fonts are appended, a replacement takes over an existing index, and a deletion leaves
// its slot in place so that other indices stay valid. The list owns the fonts and the name copies.
AssetsFontState& List() { return g_Assets.fonts; }

// A null name (an offset of 0 in the file: no name) copies as an empty one.
char* CopyName(const char* name) {
    if (!name) name = "";
    size_t length = strlen(name) + 1;
    // Names come from CL_ALLOC because EmptySlot returns them through CL_FREE; the fonts
    // themselves use new and delete.
    char* copy = static_cast<char*>(CL_ALLOC(length));
    memcpy(copy, name, length);
    return copy;
}

void EmptySlot(size_t index) {
    AssetsFontState& list = List();
    delete list.fonts[index];
    list.fonts[index] = nullptr;
    CL_FREE(list.names[index]);
    list.names[index] = nullptr;
}

bool InRange(int32_t index) { return index >= 0 && static_cast<size_t>(index) < List().fonts.size(); }

// Takes ownership of the font. The index is the old list length, so with three slots the new font
// is 3 and is named __newfont3, even if an earlier slot is empty.
int32_t Append(CFontCL* font) {
    AssetsFontState& list = List();
    const auto index = static_cast<int32_t>(list.fonts.size());
    char name[32];
    snprintf(name, sizeof name, "__newfont%d", index);
    list.fonts.push_back(font);
    list.names.push_back(CopyName(name));
    return index;
}

// Takes ownership of the new font and leaves the slot's name alone. The caller has to check the
// index first.
void Replace(int32_t index, CFontCL* font) {
    AssetsFontState& list = List();
    delete list.fonts[static_cast<size_t>(index)];
    list.fonts[static_cast<size_t>(index)] = font;
}

int32_t SpriteFrames(int32_t sprite) {
    const CSprite* s = Sprite_Get(sprite);
    return s ? s->frameCount : 0;
}

// The characters of a sprite font over a run of codes: through the code table, or the codes
// themselves. An entry outside the table (or with no table) is the code first + i itself.
std::vector<uint32_t> SpriteCharacters(int32_t sprite, int32_t first, bool throughTable) {
    std::vector<uint32_t> text;
    const int32_t frames = SpriteFrames(sprite);
    for (int32_t i = 0; i < frames; ++i) {
        const int64_t n = static_cast<int64_t>(first) + i;
        uint16_t code = 0;
        uint32_t character;
        // With first = 32, frame 3 reads table entry 35. A sum of 300 is past the 256 entries and
        // stays 300, while -5 becomes 0xFFFD. Each frame adds one character, so list position and
        // frame number stay equal.
        if (throughTable && n <= INT32_MAX && Font_CodeTableEntry(static_cast<int32_t>(n), &code)) character = code;
        else if (n >= 0 && n <= 0x10FFFF) character = static_cast<uint32_t>(n);
        else character = 0xFFFD;
        text.push_back(character);
    }
    return text;
}

CFontCL* MakeTrueType(const char* fileName, int32_t size, bool bold, bool italic, int32_t first, int32_t last) {
    auto* font = new CFontCL();
    font->InitFromFile(fileName ? fileName : "", size, bold, italic, first, last);
    return font;
}

CFontCL* MakeSpriteFont(int32_t sprite, const char* characters, bool proportional, int32_t separation) {
    auto* font = new CFontCL();
    font->InitFromSprite(sprite, characters ? characters : "", proportional, separation);
    return font;
}

}  // namespace

void Font_Clear() {
    AssetsFontState& list = List();
    for (size_t i = 0; i < list.fonts.size(); ++i) EmptySlot(i);
    list.fonts.clear();
    list.names.clear();
}

bool Font_Load(const uint8_t* body, uint32_t length, const uint8_t*) {
    Font_Clear();
    AssetsFontState& list = List();
    list.codeTable.clear();
    // Must precede the subtractions below, which are unsigned and would wrap for a shorter chunk.
    if (length < 4 + 512) {
        GameFile_Damaged("the FONT chunk is too short for its count and code table");
        return false;
    }
    const uint32_t count = LE_ReadU32(body);
    // A 616-byte chunk leaves 100 bytes for offsets, so 25 entries pass and 26 fail. The product
    // is 64-bit because a count of 0x40000000 would wrap to 0 in 32 bits.
    if (static_cast<uint64_t>(count) * 4 > length - 4 - 512) {
        GameFile_Damaged("the FONT chunk's %u entry offsets run into its code table", count);
        return false;
    }
    const uint8_t* table = body + length - 512;
    list.codeTable.resize(256);
    for (size_t i = 0; i < 256; ++i) {
        list.codeTable[i] = LE_ReadU16(table + 2 * i);
    }
    // Null slots let Font_Clear walk a list that is only partly filled.
    list.fonts.assign(count, nullptr);
    list.names.assign(count, nullptr);
    return ChunkEntries_LoadNamed(body, count, "font", Font_Clear, [&list](uint32_t i, uint32_t offset, const char* name) {
        auto* font = new CFontCL();
        if (!font->LoadFromChunk(offset)) {
            // The font is not in the list yet, so Font_Clear could not free it.
            delete font;
            return false;
        }
        list.fonts[i] = font;
        list.names[i] = CopyName(name);
        return true;
    });
}

bool Font_BindPageEntries() {
    for (CFontCL* font : List().fonts) {
        if (font && !font->BindPageEntry()) {
            // Clearing empties the vector being iterated, so the return has to follow at once.
            Font_Clear();
            return false;
        }
    }
    return true;
}

void Font_InitTextures() {
    // Data-file fonts draw from texture pages, TrueType fonts from their glyph caches and sprite fonts
    // from their sprites: nothing to create here.
}

void Font_FreeTextures() {
    for (CFontCL* font : List().fonts) {
        if (!font) continue;
        // A TrueType font's texture is its glyph cache's: the cached glyphs go with it.
        if (font->IsTrueType()) {
            font->cache.Release();
            // Release deleted the cells these point to. The vector keeps its length because
            // IsTrueType tests whether it is empty.
            for (GlyphCell*& cell : font->glyphCells) cell = nullptr;
            font->texture = -1;
        }
    }
}

void Font_Shutdown() {
    Font_FreeTextures();
    // Fonts own their faces, so they are deleted before the library is stopped.
    Font_Clear();
    List().codeTable.clear();
    FontLibrary_Stop();
}

// Counts emptied slots as well, so it bounds the indices rather than telling how many fonts exist.
int32_t Font_Count() { return static_cast<int32_t>(List().fonts.size()); }

bool Font_Exists(int32_t index) { return InRange(index) && List().fonts[static_cast<size_t>(index)] != nullptr; }

CFontCL* Font_Data(int32_t index) { return InRange(index) ? List().fonts[static_cast<size_t>(index)] : nullptr; }

const char* Font_GetName(int32_t index) {
    if (!Font_Exists(index)) return "<undefined>";
    const char* name = List().names[static_cast<size_t>(index)];
    return name ? name : "<undefined>";
}

int32_t Font_Find(const char* name) {
    if (!name) return -1;
    AssetsFontState& list = List();
    for (size_t i = 0; i < list.fonts.size(); ++i) {
        if (list.fonts[i] && list.names[i] && strcmp(list.names[i], name) == 0) return static_cast<int32_t>(i);
    }
    return -1;
}

// A file that cannot be used still gives a font, without glyphs, and a valid index.
int32_t Font_Add(const char* fileName, int32_t size, bool bold, bool italic, int32_t first, int32_t last) {
    return Append(MakeTrueType(fileName, size, bold, italic, first, last));
}

int32_t Font_AddSprite(int32_t sprite, int32_t first, bool proportional, int32_t separation) {
    auto* font = new CFontCL();
    font->InitFromSpriteCodes(sprite, SpriteCharacters(sprite, first, true), proportional, separation);
    return Append(font);
}

int32_t Font_AddSpriteExt(int32_t sprite, const char* characters, bool proportional, int32_t separation) {
    return Append(MakeSpriteFont(sprite, characters, proportional, separation));
}

bool Font_Replace(int32_t index, const char* fileName, int32_t size, bool bold, bool italic, int32_t first,
                  int32_t last) {
    if (!InRange(index)) return false;
    Replace(index, MakeTrueType(fileName, size, bold, italic, first, last));
    return true;
}

bool Font_ReplaceSprite(int32_t index, int32_t sprite, int32_t first, bool proportional, int32_t separation) {
    if (!InRange(index)) return false;
    auto* font = new CFontCL();
    // Unlike Font_AddSprite, this bypasses the code table: frame i gets the code first + i.
    font->InitFromSpriteCodes(sprite, SpriteCharacters(sprite, first, false), proportional, separation);
    Replace(index, font);
    return true;
}

bool Font_ReplaceSpriteExt(int32_t index, int32_t sprite, const char* characters, bool proportional,
                           int32_t separation) {
    if (!InRange(index)) return false;
    Replace(index, MakeSpriteFont(sprite, characters, proportional, separation));
    return true;
}

bool Font_Delete(int32_t index) {
    if (!Font_Exists(index)) return false;
    EmptySlot(static_cast<size_t>(index));
    return true;
}

bool Font_CodeTableEntry(int32_t i, uint16_t* code) {
    const AssetsFontState& list = List();
    // On false *code is left untouched. The table is empty after Font_Shutdown, so every index
    // then fails here.
    if (i < 0 || static_cast<size_t>(i) >= list.codeTable.size()) return false;
    *code = list.codeTable[static_cast<size_t>(i)];
    return true;
}

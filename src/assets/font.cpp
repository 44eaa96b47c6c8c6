// The font class: glyph tables from the data file, TrueType files, sprites and the debug font, and
// glyph lookup.
#include "assets/font.h"

#include <algorithm>
#include <cstring>

#include "assets/sprite.h"
#include "assets/sprite_list.h"
#include "data/game_file.h"
#include "graphics/batch.h"
#include "graphics/bitmap32.h"
#include "graphics/graphics_state.h"
#include "graphics/texture_device.h"
#include "graphics/texture_table.h"
#include "graphics/tpage.h"
#include "platform/console.h"
#include "platform/little_endian.h"
#include "platform/memory.h"
#include "platform/sandbox.h"
#include "port/font_face.h"

namespace {

constexpr uint32_t kEntryHeaderBytes = 44;
constexpr uint32_t kGlyphRecordBytes = 14;

// A null text (an offset of 0 in the file: no text) copies as an empty one.
char* CopyText(const char* text) {
    if (!text) text = "";
    size_t length = strlen(text) + 1;
    char* copy = static_cast<char*>(CL_ALLOC(length));
    memcpy(copy, text, length);
    return copy;
}

// Keeps a metric inside a glyph field.
int16_t Field(int64_t value) { return static_cast<int16_t>(std::clamp<int64_t>(value, INT16_MIN, INT16_MAX)); }

// ceil(v / 64) of a 26.6 value, as an arithmetic shift.
int64_t Ceil26(int64_t v) { return (v + 63) >> 6; }

// Decodes UTF-8 into code points; a malformed byte becomes U+FFFD and decoding goes on after it.
std::vector<uint32_t> DecodeUtf8(const char* text) {
    std::vector<uint32_t> out;
    const auto* p = reinterpret_cast<const uint8_t*>(text);
    while (*p) {
        const uint8_t b = *p;
        int extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
        if (extra < 0) {
            out.push_back(0xFFFD);
            ++p;
            continue;
        }
        uint32_t code = extra == 0 ? b : b & (0x3F >> extra);
        int i = 1;
        for (; i <= extra; ++i) {
            if ((p[i] & 0xC0) != 0x80) break;
            code = code << 6 | (p[i] & 0x3F);
        }
        if (i <= extra) {
            out.push_back(0xFFFD);
            p += i;
            continue;
        }
        out.push_back(code);
        p += extra + 1;
    }
    return out;
}

// Whether a sprite frame draws from a page entry, and its horizontal extent (left, right exclusive).
void FrameExtent(const CSprite* sprite, int32_t frame, int32_t* left, int32_t* right) {
    *left = 0;
    *right = sprite->width;
    if (static_cast<size_t>(frame) < sprite->bitmaps.size() && sprite->bitmaps[static_cast<size_t>(frame)]) {
        const Bitmap32Bounds b = sprite->bitmaps[static_cast<size_t>(frame)]->GetOpaqueBounds();
        if (b.left <= b.right) {
            *left = b.left;
            *right = b.right + 1;
        } else {
            *right = 0;
        }
        return;
    }
    if (static_cast<size_t>(frame) < sprite->frames.size() && sprite->frames[static_cast<size_t>(frame)]) {
        const TPageEntry* e = sprite->frames[static_cast<size_t>(frame)];
        *left = e->targetX;
        *right = e->targetX + e->targetWidth;
    }
}

}  // namespace

CFontCL::CFontCL() = default;

CFontCL::~CFontCL() { Clear(); }

void CFontCL::Clear() {
    CL_FREE(name);
    name = nullptr;
    size = 12;
    bold = italic = false;
    charset = 0;
    antialias = 0;
    first = 32;
    last = 128;
    sprite = -1;
    textureWidth = textureHeight = 0;
    lineHeight = 0;
    scaleX = scaleY = 1.0f;
    const bool cacheTexture = texture == cache.texture;
    cache.Release();
    glyphCells.clear();
    glyphs.clear();
    if (face) face->Close();
    face.reset();
    fileData.clear();
    fileData.shrink_to_fit();
    // The cache freed its texture; any other own texture is freed here.
    if (texture >= 0 && !cacheTexture) Texture_Free(texture);
    texture = -1;
    pageEntry = nullptr;
    pageEntryOffset = 0;
    ownedEntry.reset();
}

void CFontCL::SortGlyphs() {
    std::stable_sort(glyphs.begin(), glyphs.end(),
                     [](const FontGlyph& a, const FontGlyph& b) { return a.code < b.code; });
    // One glyph per code: the binary search would find either of two at random.
    glyphs.erase(std::unique(glyphs.begin(), glyphs.end(),
                             [](const FontGlyph& a, const FontGlyph& b) { return a.code == b.code; }),
                 glyphs.end());
}

bool CFontCL::LoadFromChunk(uint32_t entryOffset) {
    Clear();
    const uint8_t* entry = GameFile_Bytes(entryOffset, kEntryHeaderBytes);
    if (!entry) {
        GameFile_Damaged("the font entry at %u runs past the end of the file", entryOffset);
        return false;
    }
    const char* faceName = nullptr;
    if (!GameFile_Text(LE_ReadU32(entry + 4), &faceName)) {
        GameFile_Damaged("the face name of the font entry at %u lies outside the file", entryOffset);
        return false;
    }
    pageEntryOffset = LE_ReadU32(entry + 28);
    size = static_cast<int32_t>(LE_ReadU32(entry + 8));
    bold = LE_ReadU32(entry + 12) != 0;
    italic = LE_ReadU32(entry + 16) != 0;
    const uint32_t packed = LE_ReadU32(entry + 20);
    first = static_cast<int32_t>(packed & 0xFFFF);
    if ((packed >> 16) & 0xFF) charset = static_cast<int32_t>((packed >> 16) & 0xFF);
    if (packed >> 24) antialias = static_cast<int32_t>(packed >> 24) - 1;
    last = static_cast<int32_t>(LE_ReadU32(entry + 24));
    scaleX = LE_ReadF32(entry + 32);
    scaleY = LE_ReadF32(entry + 36);
    name = CopyText(faceName);
    const uint32_t count = LE_ReadU32(entry + 40);
    const uint8_t* offsets =
        count <= (UINT32_MAX - kEntryHeaderBytes) / 4
            ? GameFile_Bytes(entryOffset, kEntryHeaderBytes + 4 * count)
            : nullptr;
    if (!offsets) {
        GameFile_Damaged("the %u glyph offsets of the font entry at %u run past the end of the file", count,
                                  entryOffset);
        Clear();
        return false;
    }
    glyphs.reserve(count);
    for (uint32_t j = 0; j < count; ++j) {
        const uint32_t at = LE_ReadU32(offsets + kEntryHeaderBytes + 4 * static_cast<size_t>(j));
        const uint8_t* record = GameFile_Bytes(at, kGlyphRecordBytes);
        if (!record) {
            GameFile_Damaged("glyph %u of the font entry at %u lies outside the file", j, entryOffset);
            Clear();
            return false;
        }
        FontGlyph g;
        g.code = static_cast<uint16_t>(LE_ReadI16(record));
        g.x = LE_ReadI16(record + 2);
        g.y = LE_ReadI16(record + 4);
        g.width = LE_ReadI16(record + 6);
        g.height = LE_ReadI16(record + 8);
        g.shift = LE_ReadI16(record + 10);
        g.offset = LE_ReadI16(record + 12);
        lineHeight = std::max<int32_t>(lineHeight, g.height);
        glyphs.push_back(g);
    }
    SortGlyphs();
    return true;
}

bool CFontCL::BindPageEntry() {
    if (pageEntryOffset == 0) return true;
    pageEntry = TPage_FromFileOffset(pageEntryOffset);
    if (!pageEntry) {
        GameFile_Damaged("font %s names no texture-page entry", GetName());
        return false;
    }
    textureWidth = pageEntry->sourceWidth;
    textureHeight = pageEntry->sourceHeight;
    return true;
}

void CFontCL::InitFromFile(const char* fileName, int32_t size, bool bold, bool italic, int32_t first,
                           int32_t last) {
    int bytes = 0;
    void* data = nullptr;
    if (LoadSave_SaveFileExists(fileName)) data = LoadSave_ReadFileFromSave(fileName, &bytes);
    else data = LoadSave_ReadFileFromBundle(fileName, &bytes);  // names a name the rules refuse
    InitFromMemory(fileName, static_cast<const uint8_t*>(data), data ? bytes : 0, size, bold, italic, first, last);
    CL_FREE(data);
}

void CFontCL::InitFromMemory(const char* fileName, const uint8_t* data, int32_t dataSize, int32_t size, bool bold,
                             bool italic, int32_t first, int32_t last) {
    Clear();
    name = CopyText(fileName);
    this->size = size;
    this->bold = bold;
    this->italic = italic;
    this->first = std::max(first, 0);
    this->last = std::min(last, 255);
    charset = 0;
    antialias = 3;
    if (!data) {
        DebugConsole->Output("FreeType :: unable to find font file %s\n", fileName);
        return;
    }
    // An empty file was found all the same: the face refuses it without reading a byte.
    if (dataSize > 0) fileData.assign(data, data + dataSize);
    LoadFreeType(fileName, dataSize > 0 ? fileData.data() : data, std::max(dataSize, 0));
}

void CFontCL::LoadFreeType(const char* fileName, const uint8_t* data, int32_t dataSize) {
    face = std::make_unique<FontFace>();
    int32_t error = face->Open(data, dataSize);
    if (error) {
        DebugConsole->Output("FreeType :: error = %08x(%d) :: Unable to open font file %s\n", error, error, fileName);
        face.reset();
        return;
    }
    // The face decides: a size of 0 or below draws at one point, a size too large is refused.
    error = face->SetCharSize(static_cast<int64_t>(size) * 64);
    if (error) {
        DebugConsole->Output("FreeType :: error = %08x(%d) :: Unable to set font pixel size\n", error, error);
        face.reset();
        return;
    }
    error = face->SelectUnicode();
    if (error) {
        DebugConsole->Output("FreeType :: error = %08x(%d) :: Unable to select unicode font character map\n", error,
                             error);
        face.reset();
        return;
    }
    const FontFaceMetrics sizeMetrics = face->SizeMetrics();

    FontGlyph blank;
    blank.code = 32;
    FontGlyphMetrics m;
    if (face->LoadGlyph(face->CharIndex(32), &m) == 0) blank.shift = Field(Ceil26(m.advance));
    glyphs.push_back(blank);

    uint32_t index = 0;
    for (uint32_t code = face->FirstChar(&index); index != 0; code = face->NextChar(code, &index)) {
        // Glyph codes are 16 bits: characters beyond them are left out rather than taking a BMP code.
        if (code > 0xFFFF) continue;
        if (face->LoadGlyph(index, &m) != 0) continue;
        FontGlyph g;
        g.code = static_cast<uint16_t>(code);
        g.x = g.y = -1;
        g.width = Field(Ceil26(m.width));
        g.height = Field(Ceil26(static_cast<int64_t>(m.height) + sizeMetrics.ascender - m.bearingY));
        g.shift = Field(Ceil26(m.advance));
        g.offset = Field(Ceil26(m.bearingX));
        glyphs.push_back(g);
    }
    // The blank first, so a mapped space loses to it as the map's entry would.
    SortGlyphs();
    lineHeight = static_cast<int32_t>(std::clamp<int64_t>(Ceil26(sizeMetrics.height), 0, INT32_MAX));

    const int32_t side = GlyphCache::ChooseSide(sizeMetrics.height, sizeMetrics.maxAdvance,
                                                std::min(Graphics_GetMaxTextureSize(), 16384));
    cache.Init(side, face.get());
    texture = cache.texture;
    glyphCells.assign(glyphs.size(), nullptr);
}

void CFontCL::InitFromSprite(int32_t spriteIndex, const char* characters, bool proportional, int32_t separation) {
    InitFromSpriteCodes(spriteIndex, DecodeUtf8(characters), proportional, separation);
}

void CFontCL::InitFromSpriteCodes(int32_t spriteIndex, const std::vector<uint32_t>& codes, bool proportional,
                                  int32_t separation) {
    Clear();
    sprite = spriteIndex;
    const CSprite* s = Sprite_Get(spriteIndex);
    const int32_t frames = s ? std::max(s->frameCount, 0) : 0;
    const bool hasBlank = std::find(codes.begin(), codes.end(), 32u) != codes.end();
    const size_t n = std::min(codes.size(), static_cast<size_t>(frames));
    const int32_t spriteWidth = s ? s->width : 0;
    const int32_t spriteHeight = s ? s->height : 0;
    int32_t widest = -999;
    for (size_t j = 0; j < n; ++j) {
        // Frame j stays character j's even when that character has no 16-bit code.
        if (codes[j] > 0xFFFF) continue;
        FontGlyph g;
        g.code = static_cast<uint16_t>(codes[j]);
        g.width = Field(static_cast<int64_t>(j));
        g.height = Field(spriteHeight);
        if (proportional) {
            int32_t left = 0, right = 0;
            FrameExtent(s, static_cast<int32_t>(j), &left, &right);
            g.offset = Field(-static_cast<int64_t>(left));
            g.shift = Field(static_cast<int64_t>(separation) + right - left);
        } else {
            g.shift = Field(static_cast<int64_t>(separation) + spriteWidth);
        }
        if (g.code != 32) widest = std::max<int32_t>(widest, g.shift);
        glyphs.push_back(g);
    }
    if (!hasBlank) {
        FontGlyph blank;
        blank.code = 32;
        blank.width = Field(static_cast<int64_t>(n));
        blank.height = Field(spriteHeight);
        blank.shift = Field(widest);
        glyphs.push_back(blank);
    }
    lineHeight = spriteHeight;
    // The last character counts every glyph made, a repeated character's too, though lookups keep only
    // its first frame.
    const auto made = static_cast<int32_t>(glyphs.size());
    SortGlyphs();
    first = glyphs.empty() ? 0 : glyphs.front().code;
    last = first + made;
}

void CFontCL::CreateDebugFont(const uint8_t* rects, int32_t first, int32_t last, int32_t texture) {
    Clear();
    name = CopyText("debug");
    size = 10;
    charset = 0;
    antialias = 3;
    this->first = first;
    this->last = last;
    for (int32_t c = first; c <= last && c <= 0xFFFF; ++c) {
        const uint8_t* r = rects + 4 * static_cast<size_t>(c - first);
        FontGlyph g;
        g.code = static_cast<uint16_t>(c);
        g.x = r[0];
        g.y = r[1];
        g.width = r[2];
        g.height = r[3];
        g.shift = r[2];
        lineHeight = std::max<int32_t>(lineHeight, g.height);
        glyphs.push_back(g);
    }
    SortGlyphs();
    ownedEntry = std::make_unique<TPageEntry>();
    ownedEntry->sourceWidth = ownedEntry->targetWidth = ownedEntry->fullWidth = 256;
    ownedEntry->sourceHeight = ownedEntry->targetHeight = ownedEntry->fullHeight = 128;
    ownedEntry->texture = static_cast<int16_t>(texture);
    pageEntry = ownedEntry.get();
    textureWidth = 256;
    textureHeight = 128;
}

FontGlyph* CFontCL::FindGlyph(uint32_t code) {
    size_t lo = 0, hi = glyphs.size();
    FontGlyph* found = nullptr;
    if (code <= 0xFFFF) {
        while (lo < hi) {
            const size_t mid = lo + (hi - lo) / 2;
            if (glyphs[mid].code == code) {
                found = &glyphs[mid];
                break;
            }
            if (code < glyphs[mid].code) hi = mid;
            else lo = mid + 1;
        }
    }
    if (!found) return code == kFontFallbackCode ? nullptr : FindGlyph(kFontFallbackCode);
    if (!glyphCells.empty()) {
        const int64_t frame = static_cast<int64_t>(g_Graphics.batch.frameCounter);
        const size_t index = static_cast<size_t>(found - glyphs.data());
        if (found->x == -1 && found->y == -1) glyphCells[index] = cache.RenderGlyph(found, frame);
        if (GlyphCell* cell = glyphCells[index]; cell && cell->glyph == found) cell->lastUse = frame;
    }
    return found;
}

int32_t CFontCL::GlyphAdvance(uint32_t code) {
    const FontGlyph* g = FindGlyph(code);
    return g ? g->shift : 0;
}

int32_t CFontCL::StringWidth(const uint16_t* text) {
    if (!text) return 0;
    int64_t width = 0;
    for (; *text; ++text) width += GlyphAdvance(*text);
    return static_cast<int32_t>(std::clamp<int64_t>(width, INT32_MIN, INT32_MAX));
}

TPageEntry* CFontCL::GetTexture(int32_t* textureId) const {
    if (textureId) *textureId = texture;
    return pageEntry;
}

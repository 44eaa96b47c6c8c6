// The FreeType layer. Nothing outside this file includes FreeType's headers.
#include "port/font_face.h"

#include <ft2build.h>
#include FT_FREETYPE_H

namespace {

// One library for the process; fonts are made and drawn on the main thread only.
FT_Library g_library = nullptr;

FT_Face Face(void* face) { return static_cast<FT_Face>(face); }

// FreeType's FT_Pos is a C long, 64 bits wide on 64-bit Linux, so a plain cast could wrap a huge
// metric into one of the opposite sign. In 26.6 form 64 is one pixel.
int32_t Clamp26(FT_Pos value) {
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(value);
}

}  // namespace

int32_t FontLibrary_Start() {
    if (g_library) return 0;
    FT_Error error = FT_Init_FreeType(&g_library);
    // Null is what marks the library as stopped, so after a failure a later call tries again.
    if (error) g_library = nullptr;
    return error;
}

void FontLibrary_Stop() {
    if (!g_library) return;
    FT_Done_FreeType(g_library);
    g_library = nullptr;
}

bool FontLibrary_Running() { return g_library != nullptr; }

FontFace::~FontFace() { Close(); }

// The old face goes first, so a failed Open leaves the object closed rather than on its former
// font.
int32_t FontFace::Open(const uint8_t* data, int32_t size) {
    Close();
    if (!g_library) {
        if (int32_t error = FontLibrary_Start()) return error;
    }
    if (!data || size < 0) return FT_Err_Invalid_Argument;
    FT_Face face = nullptr;
    FT_Error error = FT_New_Memory_Face(g_library, data, size, 0, &face);
    if (error) return error;
    face_ = face;
    return 0;
}

void FontFace::Close() {
    // FT_Done_FreeType destroys the faces still open, so a face closed while the library is
    // stopped only drops its pointer; releasing it again would be a double free.
    if (face_ && g_library) FT_Done_Face(Face(face_));
    face_ = nullptr;
}

int32_t FontFace::SetCharSize(int64_t size26_6) {
    if (!face_) return FT_Err_Invalid_Face_Handle;
    // Width 0 means the same as the height, and resolution 0 means 72 dpi: 768 is 12 points, thus
    // 12 pixels.
    return FT_Set_Char_Size(Face(face_), 0, size26_6, 0, 0);
}

int32_t FontFace::SelectUnicode() {
    if (!face_) return FT_Err_Invalid_Face_Handle;
    return FT_Select_Charmap(Face(face_), FT_ENCODING_UNICODE);
}

// A walk must end on glyph index 0, not on code 0, because a font may map code 0.
uint32_t FontFace::FirstChar(uint32_t* glyphIndex) const {
    *glyphIndex = 0;
    if (!face_) return 0;
    FT_UInt index = 0;
    FT_ULong code = FT_Get_First_Char(Face(face_), &index);
    *glyphIndex = index;
    return static_cast<uint32_t>(code);
}

// Takes the code the previous step returned; FreeType answers with the next higher mapped one.
uint32_t FontFace::NextChar(uint32_t code, uint32_t* glyphIndex) const {
    *glyphIndex = 0;
    if (!face_) return 0;
    FT_UInt index = 0;
    FT_ULong next = FT_Get_Next_Char(Face(face_), code, &index);
    *glyphIndex = index;
    return static_cast<uint32_t>(next);
}

uint32_t FontFace::CharIndex(uint32_t code) const { return face_ ? FT_Get_Char_Index(Face(face_), code) : 0; }

FontFaceMetrics FontFace::SizeMetrics() const {
    FontFaceMetrics m;
    if (!face_ || !Face(face_)->size) return m;
    const FT_Size_Metrics& s = Face(face_)->size->metrics;
    m.ascender = Clamp26(s.ascender);
    m.height = Clamp26(s.height);
    m.maxAdvance = Clamp26(s.max_advance);
    return m;
}

// FreeType loads into the face's single glyph slot, which the next load or render overwrites, so
// the numbers are copied out here. On an error the caller's metrics stay untouched.
int32_t FontFace::LoadGlyph(uint32_t glyphIndex, FontGlyphMetrics* metrics) {
    if (!face_) return FT_Err_Invalid_Face_Handle;
    FT_Error error = FT_Load_Glyph(Face(face_), glyphIndex, FT_LOAD_DEFAULT);
    if (error) return error;
    const FT_Glyph_Metrics& g = Face(face_)->glyph->metrics;
    metrics->width = Clamp26(g.width);
    metrics->height = Clamp26(g.height);
    metrics->bearingX = Clamp26(g.horiBearingX);
    metrics->bearingY = Clamp26(g.horiBearingY);
    metrics->advance = Clamp26(g.horiAdvance);
    return 0;
}

int32_t FontFace::RenderGlyph(uint32_t glyphIndex, FontBitmap* bitmap) {
    *bitmap = FontBitmap();
    if (!face_) return FT_Err_Invalid_Face_Handle;
    FT_Error error = FT_Load_Glyph(Face(face_), glyphIndex, FT_LOAD_DEFAULT);
    if (error) return error;
    FT_GlyphSlot slot = Face(face_)->glyph;
    // A glyph stored in the font as a bitmap is left as it is, so the pixel mode can differ from
    // 8-bit grey and is handed on.
    error = FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL);
    if (error) return error;
    bitmap->buffer = slot->bitmap.buffer;
    bitmap->width = static_cast<int32_t>(slot->bitmap.width);
    bitmap->rows = static_cast<int32_t>(slot->bitmap.rows);
    bitmap->pitch = slot->bitmap.pitch;
    bitmap->mode = slot->bitmap.pixel_mode;
    bitmap->bearingY = Clamp26(slot->metrics.horiBearingY);
    return 0;
}

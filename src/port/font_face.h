// A TrueType face over FreeType: the one place that talks to the font library. The library is
// started once per run (FontLibrary_Start) and freed at shut-down (FontLibrary_Stop); faces read
// their file from memory the caller keeps alive for the face's life.
#pragma once
#include <cstdint>

// Starts the library when it is not running; returns FreeType's error code (0 = running).
int32_t FontLibrary_Start();
// Frees the library; faces still open must be closed first.
void FontLibrary_Stop();
bool FontLibrary_Running();

// Size metrics in 26.6 fixed point, as FreeType keeps them for the selected size.
struct FontFaceMetrics {
    int32_t ascender = 0;
    int32_t height = 0;
    int32_t maxAdvance = 0;
};

// One glyph's outline metrics in 26.6 fixed point.
struct FontGlyphMetrics {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bearingX = 0;
    int32_t bearingY = 0;
    int32_t advance = 0;
};

// A rendered glyph image: rows `pitch` bytes apart (negative pitch: bottom-up, as FreeType gives it),
// `mode` FreeType's pixel mode (1 mono, 2 grey, 3 grey2, 4 grey4, 5 LCD, 6 LCD vertical).
// Valid until the face loads or renders another glyph.
struct FontBitmap {
    const uint8_t* buffer = nullptr;
    int32_t width = 0;
    int32_t rows = 0;
    int32_t pitch = 0;
    int32_t mode = 0;
    int32_t bearingY = 0;  // 26.6, of the glyph just rendered
};

class FontFace {
public:
    FontFace() = default;
    ~FontFace();
    FontFace(const FontFace&) = delete;
    FontFace& operator=(const FontFace&) = delete;

    // Opens face 0 of a font file held in memory (not copied). Returns FreeType's error code.
    int32_t Open(const uint8_t* data, int32_t size);
    void Close();
    bool IsOpen() const { return face_ != nullptr; }

    // Character height in 26.6 units at the default resolution (so pixels equal points). The library
    // takes a height below one point as one point and refuses heights above 65,535 points.
    int32_t SetCharSize(int64_t size26_6);
    int32_t SelectUnicode();
    // Walks the character map: the first (then next) mapped code and its glyph index (0 at the end).
    uint32_t FirstChar(uint32_t* glyphIndex) const;
    uint32_t NextChar(uint32_t code, uint32_t* glyphIndex) const;
    uint32_t CharIndex(uint32_t code) const;

    FontFaceMetrics SizeMetrics() const;
    // Loads the glyph of a glyph index with default flags; error code, metrics filled on success.
    int32_t LoadGlyph(uint32_t glyphIndex, FontGlyphMetrics* metrics);
    // Loads and renders (normal anti-aliased mode) the glyph of a glyph index.
    int32_t RenderGlyph(uint32_t glyphIndex, FontBitmap* bitmap);

private:
    void* face_ = nullptr;  // FT_Face
};

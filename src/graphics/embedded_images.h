// The images compiled into the program: the particle shapes, the debug overlay's font and the
// splash image. All are drawn by the program's own code and held as PNG files, each drawn when first
// asked for; the whole table of sizes and offsets is built only when asked for as a table.
#pragma once
#include <cstdint>

// Table layout (little-endian): int32 image count n, then for each image i an int32 byte size at
// 4 + 8 i and an int32 offset from the start of the table at 8 + 8 i.
constexpr int32_t kEmbeddedImageCount = 17;
constexpr int32_t kEmbeddedFirstParticleShape = 1;  // images 1..14, 64 x 64; image 0 is not used
constexpr int32_t kEmbeddedParticleShapeSize = 64;
constexpr int32_t kEmbeddedDebugFont = 15;  // 256 x 128
constexpr int32_t kEmbeddedSplash = 16;     // 1024 x 1024

// The table registered for this run.
struct EmbeddedImageRegistry {
    const uint8_t* table = nullptr;
    int32_t count = 0;
    int64_t totalSize = 0;
};

// The program's own table, drawn and encoded on the first call; it lives for the whole run.
const uint8_t* EmbeddedImages_Table();

// Remembers the table and the sum of its image sizes (pre-initialisation, before the game file).
void EmbeddedImages_Register(const uint8_t* table);
int32_t EmbeddedImages_Count();
int64_t EmbeddedImages_TotalSize();
// The encoded bytes of image index; false for an index outside the registered table.
bool EmbeddedImages_Get(int32_t index, const uint8_t** data, int32_t* size);
// The image from the registered table, or with none registered the program's own image of that index,
// drawn alone the first time (the same bytes the whole table holds for it); false outside either.
bool EmbeddedImages_Find(int32_t index, const uint8_t** data, int32_t* size);

// The debug font's glyph table: 4 bytes per character code 0..127: x and y of the glyph in the
// font image, width (the advance) and height, in pixels.
constexpr int32_t kDebugFontGlyphCount = 128;
const uint8_t* EmbeddedImages_DebugFontGlyphs();

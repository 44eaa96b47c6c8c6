// The FreeType layer on a real font file: the library's lifetime, faces that own their handles, the
// character map walk and refusals of bytes that are no font.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "port/font_face.h"

namespace {

std::vector<uint8_t> ReadDejaVu() {
    std::vector<uint8_t> bytes;
    if (FILE* f = fopen("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", "rb")) {
        uint8_t buffer[65536];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
        fclose(f);
    }
    return bytes;
}

TEST(FontFace, FacesOwnTheirHandlesAndTheLibraryStartsOnce) {
    const std::vector<uint8_t> file = ReadDejaVu();
    ASSERT_FALSE(file.empty()) << "fonts-dejavu-core is missing";
    ASSERT_EQ(FontLibrary_Start(), 0);
    EXPECT_EQ(FontLibrary_Start(), 0) << "a second start keeps the running library";
    {
        FontFace a, b;
        ASSERT_EQ(a.Open(file.data(), static_cast<int32_t>(file.size())), 0);
        ASSERT_EQ(b.Open(file.data(), static_cast<int32_t>(file.size())), 0);
        ASSERT_EQ(a.SetCharSize(12 * 64), 0);
        ASSERT_EQ(b.SetCharSize(30 * 64), 0);
        ASSERT_EQ(a.SelectUnicode(), 0);
        // Each face keeps its own size.
        EXPECT_LT(a.SizeMetrics().height, b.SizeMetrics().height);
        // A monospaced face: every glyph advances by the size's maximum advance.
        FontGlyphMetrics m;
        ASSERT_EQ(a.LoadGlyph(a.CharIndex('i'), &m), 0);
        EXPECT_EQ(m.advance, a.SizeMetrics().maxAdvance);
        // The map walk visits increasing codes and ends with glyph index 0.
        uint32_t index = 0, previous = 0, count = 0;
        for (uint32_t code = a.FirstChar(&index); index != 0; code = a.NextChar(code, &index)) {
            if (count++) {
                EXPECT_GT(code, previous);
            }
            previous = code;
        }
        EXPECT_GT(count, 200u);
        FontBitmap bitmap;
        ASSERT_EQ(a.RenderGlyph(a.CharIndex('W'), &bitmap), 0);
        EXPECT_EQ(bitmap.mode, 2) << "8-bit grey";
        EXPECT_GT(bitmap.width, 0);
        EXPECT_GE(bitmap.pitch, bitmap.width);
        a.Close();
        EXPECT_FALSE(a.IsOpen());
        EXPECT_TRUE(b.IsOpen());
        EXPECT_NE(a.SetCharSize(64), 0) << "a closed face refuses";
    }
    FontLibrary_Stop();
    EXPECT_FALSE(FontLibrary_Running());
}

TEST(FontFace, BytesThatAreNoFontAreRefused) {
    const uint8_t junk[128] = {0x00, 0x01, 0x00, 0x00, 0x7F};
    FontFace face;
    EXPECT_NE(face.Open(junk, sizeof junk), 0);
    EXPECT_FALSE(face.IsOpen());
    EXPECT_NE(face.Open(nullptr, 0), 0);
    std::vector<uint8_t> cut = ReadDejaVu();
    cut.resize(200);
    EXPECT_NE(face.Open(cut.data(), static_cast<int32_t>(cut.size())), 0);
    uint32_t index = 7;
    EXPECT_EQ(face.FirstChar(&index), 0u);
    EXPECT_EQ(index, 0u);
    FontLibrary_Stop();
}

}  // namespace

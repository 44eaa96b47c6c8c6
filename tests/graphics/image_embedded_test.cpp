// The images compiled into the program: the table's layout, each image a valid PNG of the size its
// users expect, the particle shapes' coverage and the debug font's glyph table against its image.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/embedded_images.h"
#include "graphics/image_png.h"
#include "graphics/image_reference.h"
#include "support/test_support.h"

namespace {

// Checks the program's table of embedded images, the functions that look images up in it and the
// font glyph data. The fixture registers the program's table before each test and frees the held
// PNG afterwards, so a test may register another table without affecting the next one. ReadLE32
// reads the header fields straight from the table's bytes, which lets the layout be compared with
// what the lookup functions report. Bytes fetches an image through the registered table and Decode
// passes those bytes to the PNG decoder, so both depend on which table is registered at that
// moment.
uint32_t ReadLE32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

class EmbeddedImages : public ::testing::Test {
protected:
    void SetUp() override { EmbeddedImages_Register(EmbeddedImages_Table()); }
    void TearDown() override { PNG_FreeDecoded(); }

    // The bytes are copied into a string. A failed lookup is recorded as a test failure but does
    // not stop the test.
    static std::string Bytes(int32_t index) {
        const uint8_t* data = nullptr;
        int32_t size = 0;
        EXPECT_TRUE(EmbeddedImages_Get(index, &data, &size));
        return std::string(reinterpret_cast<const char*>(data), static_cast<size_t>(size));
    }

    // Our decoding (blue, green, red, alpha).
    static imgref::Image Decode(int32_t index) {
        const std::string png = Bytes(index);
        imgref::Image image;
        const uint8_t* pixels =
            PNG_DecodeFromMemory(png.data(), static_cast<int32_t>(png.size()), &image.width, &image.height, false);
        // The pixels must be copied here because the call below releases the decoder's buffer. If
        // decoding fails, the pixel string stays empty.
        if (pixels)
            image.pixels.assign(reinterpret_cast<const char*>(pixels),
                                static_cast<size_t>(image.width * image.height * 4));
        PNG_FreeDecoded();
        return image;
    }
};

}  // namespace

TEST_F(EmbeddedImages, TableHoldsSeventeenPngsOfTheExpectedSizes) {
    const uint8_t* table = EmbeddedImages_Table();
    ASSERT_EQ(ReadLE32(table), 17u);
    EXPECT_EQ(EmbeddedImages_Count(), kEmbeddedImageCount);

    cltest::TempDir dir;
    std::vector<std::string> paths;
    int64_t total = 0;
    // The header is a 4-byte count and then 8 bytes for each image, size first and offset second.
    // With 17 images it takes 140 bytes, so the first image must start at byte 140.
    uint32_t next = 4 + 8 * 17;
    for (int32_t i = 0; i < kEmbeddedImageCount; i++) {
        SCOPED_TRACE(i);
        // For image 1 the size is at byte 12 and the offset at byte 16. Each offset must equal the
        // previous offset plus the previous size, which rules out gaps and overlaps.
        EXPECT_EQ(ReadLE32(table + 8 + 8 * i), next) << "images follow one another";
        next += ReadLE32(table + 4 + 8 * i);
        const std::string png = Bytes(i);
        total += static_cast<int64_t>(png.size());
        int32_t w = 0, h = 0;
        ASSERT_TRUE(PNG_GetSize(png.data(), static_cast<int32_t>(png.size()), &w, &h, false));
        const int32_t ew = i == kEmbeddedSplash ? 1024 : i == kEmbeddedDebugFont ? 256 : 64;
        const int32_t eh = i == kEmbeddedSplash ? 1024 : i == kEmbeddedDebugFont ? 128 : 64;
        EXPECT_EQ(w, ew);
        EXPECT_EQ(h, eh);
        paths.push_back(dir / (std::to_string(i) + ".png"));
        cltest::WriteFile(paths.back(), png);
    }
    EXPECT_EQ(EmbeddedImages_TotalSize(), total);

    // With -q, pngcheck prints nothing for good files, so empty output together with status 0
    // means that every image passed.
    std::string command = "pngcheck -q";
    for (const std::string& path : paths) command += " " + cltest::ShellQuote(path);
    int status = -1;
    EXPECT_EQ(cltest::RunCommand(command, &status), "");
    EXPECT_EQ(status, 0);

    // The independent reader agrees with ours on the small images.
    paths.pop_back();
    // Paths were added in index order, so paths[i] is still image i after the last one is dropped.
    // One call reads them all.
    const auto reference = imgref::ReadPngs(paths);
    for (int32_t i = 0; i < kEmbeddedSplash; i++) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(reference.at(paths[static_cast<size_t>(i)]).pixels == Decode(i).pixels);
    }

    const uint8_t* data = nullptr;
    int32_t size = 0;
    // 17 is one past the last index and -1 is just before the first.
    EXPECT_FALSE(EmbeddedImages_Get(17, &data, &size));
    EXPECT_FALSE(EmbeddedImages_Get(-1, &data, &size));
}

TEST_F(EmbeddedImages, ParticleShapesAreWhiteShapesWithAlpha) {
    const imgref::Image unused = Decode(0);
    // The search starts at byte 3, the alpha of the first pixel, and finds no nonzero byte up to
    // the end, so image 0 is fully transparent.
    EXPECT_EQ(unused.pixels.find_first_not_of('\0', 3), std::string::npos);
    for (int32_t shape = 0; shape < 14; shape++) {
        SCOPED_TRACE(shape);
        const imgref::Image image = Decode(kEmbeddedFirstParticleShape + shape);
        int covered = 0, clear = 0;
        for (size_t i = 0; i < image.pixels.size(); i += 4) {
            // The cast matters where char is signed: an alpha of 0xFF would otherwise read as -1
            // and count as neither covered nor clear.
            const auto alpha = static_cast<uint8_t>(image.pixels[i + 3]);
            covered += alpha > 0;
            clear += alpha == 0;
            if (alpha > 0 && shape != 7) {  // the sphere alone is shaded
                EXPECT_EQ(image.pixels.substr(i, 3), "\xFF\xFF\xFF") << "pixel " << i / 4;
            }
        }
        EXPECT_GT(covered, 0);
        EXPECT_GT(clear, 0);
        EXPECT_EQ(image.pixels[3], '\0') << "the corner is clear";
    }
}

TEST_F(EmbeddedImages, DebugFontGlyphsLieInsideTheirRectangles) {
    const imgref::Image font = Decode(kEmbeddedDebugFont);
    const uint8_t* glyphs = EmbeddedImages_DebugFontGlyphs();
    // Maps each pixel of the font image to the code whose rectangle holds it, or -1 for none.
    // Where rectangles overlap, the higher code wins.
    std::vector<int> owner(static_cast<size_t>(font.width * font.height), -1);
    for (int code = 0; code < kDebugFontGlyphCount; code++) {
        // Four bytes describe a glyph: left, top, width and height. Their sums are computed as
        // int, so they do not wrap at 255.
        const uint8_t* g = glyphs + code * 4;
        // These two checks must stop the test, since the loop below writes to owner at every
        // position in the rectangle.
        ASSERT_LE(g[0] + g[2], font.width) << code;
        ASSERT_LE(g[1] + g[3], font.height) << code;
        EXPECT_GT(g[2], 0) << code;
        for (int y = g[1]; y < g[1] + g[3]; y++)
            for (int x = g[0]; x < g[0] + g[2]; x++) owner[static_cast<size_t>(y * font.width + x)] = code;
    }
    std::vector<int> ink(kDebugFontGlyphCount, 0);
    for (int y = 0; y < font.height; y++)
        for (int x = 0; x < font.width; x++) {
            // Ink means a nonzero alpha byte. The pixel at x 1, y 0 has its alpha at byte 7.
            if (font.pixels[static_cast<size_t>((y * font.width + x) * 4 + 3)] == 0) continue;
            const int code = owner[static_cast<size_t>(y * font.width + x)];
            // This has to stop the test as well, because a code of -1 would index outside ink.
            ASSERT_GE(code, 0) << "ink outside every glyph at " << x << "," << y;
            ink[static_cast<size_t>(code)]++;
        }
    for (int code = 0; code < kDebugFontGlyphCount; code++) {
        // Codes 33 to 126 must have ink. The space (32), the control codes below it and 127
        // onwards must be blank, though their rectangles still need a width.
        const bool printable = code > 32 && code < 127;
        EXPECT_EQ(ink[static_cast<size_t>(code)] > 0, printable) << code;
    }
}

TEST_F(EmbeddedImages, RegisterReadsAnyTable) {
    // Two images of 3 and 2 bytes after the 20-byte header.
    const uint8_t table[] = {2, 0, 0, 0, 3, 0, 0, 0, 20, 0, 0, 0, 2, 0, 0, 0, 23, 0, 0, 0, 'a', 'b', 'c', 'd', 'e'};
    // The count comes from the registered data, not from kEmbeddedImageCount. Entry 1 gives size 2
    // at offset 23, which is "de".
    EmbeddedImages_Register(table);
    EXPECT_EQ(EmbeddedImages_Count(), 2);
    EXPECT_EQ(EmbeddedImages_TotalSize(), 5);
    const uint8_t* data = nullptr;
    int32_t size = 0;
    ASSERT_TRUE(EmbeddedImages_Get(1, &data, &size));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), static_cast<size_t>(size)), "de");
    EXPECT_FALSE(EmbeddedImages_Get(2, &data, &size));
    // Registering null leaves no table, so the count falls to 0 and Get fails even for index 0.
    EmbeddedImages_Register(nullptr);
    EXPECT_EQ(EmbeddedImages_Count(), 0);
    EXPECT_FALSE(EmbeddedImages_Get(0, &data, &size));
}

TEST_F(EmbeddedImages, EachImageDrawnAloneHoldsTheTablesBytes) {
    const uint8_t* table = EmbeddedImages_Table();
    // With no table registered, Get would fail, but Find must still supply each of the program's
    // images. The table pointer taken above serves for the comparison.
    EmbeddedImages_Register(nullptr);
    const uint8_t* data = nullptr;
    int32_t size = 0;
    for (int32_t i = 0; i < kEmbeddedImageCount; i++) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(EmbeddedImages_Find(i, &data, &size));
        const std::string alone(reinterpret_cast<const char*>(data), static_cast<size_t>(size));
        const std::string inTable(reinterpret_cast<const char*>(table + ReadLE32(table + 8 + 8 * i)),
                                  ReadLE32(table + 4 + 8 * i));
        EXPECT_TRUE(alone == inTable);
    }
    for (int32_t outside : {-1, kEmbeddedImageCount}) EXPECT_FALSE(EmbeddedImages_Find(outside, &data, &size));
    // A registered table answers in place of the program's own images.
    const uint8_t small[] = {1, 0, 0, 0, 2, 0, 0, 0, 12, 0, 0, 0, 'h', 'i'};
    // One image of 2 bytes follows a 12-byte header (4 + 8 * 1). Find(1) must fail although the
    // program has an image 1, so a registered table is not topped up from the program's own
    // images.
    EmbeddedImages_Register(small);
    ASSERT_TRUE(EmbeddedImages_Find(0, &data, &size));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), static_cast<size_t>(size)), "hi");
    EXPECT_FALSE(EmbeddedImages_Find(1, &data, &size));
    EmbeddedImages_Register(nullptr);
}

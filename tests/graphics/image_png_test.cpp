// PNG decoding: every colour type and depth of the PNG suite against an outside reading, the held
// decoder record, and damaged files that must fail cleanly.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <zlib.h>

#include "graphics/image_png.h"
#include "graphics/image_reference.h"
#include "platform/console.h"
#include "support/capture_console.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

// Tests the PNG decoder with a folder of suite images, with small files assembled chunk by chunk
// and with damaged ones. MakePng joins chunks from Chunk, which adds length and CRC, and
// compresses the rows with Deflate. The decoder holds one decoded image between calls and hands it
// back whatever bytes are passed next, until it is freed. For this reason the fixture's Decode
// copies the pixels and frees at once, and TearDown frees whatever a test leaves held.
class PngDecode : public ::testing::Test {
protected:
    void TearDown() override { PNG_FreeDecoded(); }

    // Our decoding of the bytes, freed again.
    static imgref::Image Decode(const std::string& bytes) {
        imgref::Image image;
        const uint8_t* pixels =
            PNG_DecodeFromMemory(bytes.data(), static_cast<int32_t>(bytes.size()), &image.width, &image.height, true);
        if (pixels)
            image.pixels.assign(reinterpret_cast<const char*>(pixels),
                                static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4);
        // Called even after a failed decode, so the next call reads its own bytes instead of
        // returning a held image.
        PNG_FreeDecoded();
        return image;
    }

    cltest::DebugConsoleCapture log;
};

// PNG stores its numbers with the high byte first: 300 becomes 00 00 01 2C.
std::string Be32(uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                       static_cast<char>(v)};
}

// The length counts the body alone, while the CRC covers the four-letter type and the body. An
// empty body, as in IEND, is allowed.
std::string Chunk(const std::string& kind, const std::string& body) {
    std::string typed = kind + body;
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()));
    return Be32(static_cast<uint32_t>(body.size())) + typed + Be32(static_cast<uint32_t>(crc));
}

std::string Deflate(const std::string& raw) {
    // compressBound gives the largest size the result can have. compress then sets size to the
    // real length, and the string is cut to it.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::string out(size, '\0');
    compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
             static_cast<uLong>(raw.size()));
    out.resize(size);
    return out;
}

const std::string kSignature("\x89PNG\r\n\x1a\n", 8);

// A PNG built chunk by chunk: IHDR, optional PLTE and tRNS, IDAT of the filtered rows, IEND.
std::string MakePng(uint32_t width, uint32_t height, int depth, int colourType, const std::string& rows,
                    const std::string& plte = "", const std::string& trns = "") {
    // The 13-byte body is width, height, depth and colour type, then zeros for compression, filter
    // and interlace.
    std::string ihdr =
        Be32(width) + Be32(height) + std::string{static_cast<char>(depth), static_cast<char>(colourType), 0, 0, 0};
    // The rows must already carry a filter byte in front of each row. Nothing compares them with
    // the width and height, which lets tests build files with too little data.
    std::string png = kSignature + Chunk("IHDR", ihdr);
    // PNG requires the palette before tRNS, and both before the image data.
    if (!plte.empty()) png += Chunk("PLTE", plte);
    if (!trns.empty()) png += Chunk("tRNS", trns);
    return png + Chunk("IDAT", Deflate(rows)) + Chunk("IEND", "");
}

std::string Hex(const std::string& bytes) { return cltest::ToHex(bytes.data(), bytes.size()); }

}  // namespace

// Every image of the suite: all colour types, depths 1 to 16, interlaced, and transparency chunks.
TEST_F(PngDecode, SuiteMatchesOutsideReading) {
    const fs::path folder = fs::path(CL_FIXTURES_DIR) / "pngsuite";
    std::vector<std::string> paths;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".png") paths.push_back(entry.path().string());
    // Without this check an empty folder would pass, as the loop below would have nothing to
    // compare.
    ASSERT_GE(paths.size(), 50u) << "PNG suite missing under " << folder;

    const auto reference = imgref::ReadPngs(paths);
    // Every path must have an entry, because the lookup with at() throws for an unknown one.
    ASSERT_EQ(reference.size(), paths.size()) << "the reference reader failed";
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        const imgref::Image ours = Decode(cltest::ReadFile(path));
        const imgref::Image& theirs = reference.at(path);
        // The sizes are asserted first because the mismatch search walks both pixel strings over
        // the length of ours.
        ASSERT_EQ(ours.width, theirs.width);
        ASSERT_EQ(ours.height, theirs.height);
        EXPECT_TRUE(ours.pixels == theirs.pixels)
            << "first difference at byte "
            << std::mismatch(ours.pixels.begin(), ours.pixels.end(), theirs.pixels.begin()).first - ours.pixels.begin();
    }
    EXPECT_EQ(log.text, "");
}

// Small images whose expected bytes are written out: palette with and without tRNS, grey+alpha,
// grey with a transparent key, RGB 16-bit scaled down.
TEST_F(PngDecode, ColourTypesGiveBlueGreenRedAlpha) {
    // The length is given explicitly here and in the rows below, since a zero byte would otherwise
    // end the text. The entries are red, green, blue, so entry 0 must come out as 30 20 10.
    const std::string plte("\x10\x20\x30\xA0\xB0\xC0", 6);
    struct Case {
        const char* name;
        std::string png;
        // The expected bytes in output order. One tRNS byte covers entry 0 alone, so entry 1 stays
        // opaque at ff. The grey key 00 05 clears the pixel of value 05 and not 06. The 16-bit
        // samples FFFF, 8080 and 0080 become ff, 80 and 00.
        const char* hex;
    } cases[] = {
        {"palette without tRNS", MakePng(2, 1, 8, 3, std::string("\0\0\1", 3), plte), "302010ffc0b0a0ff"},
        {"palette with tRNS", MakePng(2, 1, 8, 3, std::string("\0\0\1", 3), plte, std::string("\x40", 1)),
         "30201040c0b0a0ff"},
        {"grey with alpha", MakePng(1, 1, 8, 4, std::string("\0\x80\x33", 3)), "80808033"},
        {"grey with transparent key", MakePng(2, 1, 8, 0, std::string("\0\x05\x06", 3), "", std::string("\0\x05", 2)),
         "05050500060606ff"},
        {"RGB 16-bit", MakePng(1, 1, 16, 2, std::string("\0\xFF\xFF\x80\x80\x00\x80", 7)), "0080ffff"},
        {"RGB 8-bit", MakePng(1, 1, 8, 2, std::string("\0\x01\x02\x03", 4)), "030201ff"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const imgref::Image image = Decode(c.png);
        EXPECT_EQ(Hex(image.pixels), c.hex);
    }
}

TEST_F(PngDecode, HeldImageIsReturnedUntilFreed) {
    const std::string first = MakePng(1, 1, 8, 2, std::string("\0\x01\x02\x03", 4));
    // Two rows, each a filter byte and two grey pixels, make 6 bytes.
    const std::string second = MakePng(2, 2, 8, 0, std::string("\0\0\0\0\0\0", 6));
    int32_t w = 0, h = 0;
    const uint8_t* a = PNG_DecodeFromMemory(first.data(), static_cast<int32_t>(first.size()), &w, &h, false);
    ASSERT_NE(a, nullptr);
    const uint8_t* b = PNG_DecodeFromMemory(second.data(), static_cast<int32_t>(second.size()), &w, &h, false);
    // The second file's bytes are ignored while the first image is held, so both the pointer and
    // the 1 x 1 size belong to the first.
    EXPECT_EQ(a, b);
    EXPECT_EQ(w, 1);
    EXPECT_EQ(h, 1);

    // The size query reports the held image and frees it; the next decode reads afresh.
    EXPECT_TRUE(PNG_GetSize(second.data(), static_cast<int32_t>(second.size()), &w, &h, false));
    EXPECT_EQ(w, 1);
    // Nothing is held any more, so the same call now reads the second file's own header.
    EXPECT_TRUE(PNG_GetSize(second.data(), static_cast<int32_t>(second.size()), &w, &h, false));
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 2);
    ASSERT_NE(PNG_DecodeFromMemory(second.data(), static_cast<int32_t>(second.size()), &w, &h, false), nullptr);
    EXPECT_EQ(w, 2);
}

TEST_F(PngDecode, NotAPngLogsBothMessages) {
    const std::string bytes = "GIF89a not a png at all";
    // The sizes start at 5 so that -1 afterwards shows that the call itself wrote them.
    int32_t w = 5, h = 5;
    EXPECT_FALSE(PNG_GetSize(bytes.data(), static_cast<int32_t>(bytes.size()), &w, &h, false));
    EXPECT_EQ(w, -1);
    EXPECT_EQ(h, -1);
    EXPECT_EQ(log.text, "Not a PNG\nReadPNG :: a PNG error occured\n");
    log.text.clear();
    // Three bytes are fewer than the 8-byte signature, and the result must be the same two
    // messages.
    EXPECT_EQ(PNG_DecodeFromMemory(bytes.data(), 3, &w, &h, false), nullptr);
    EXPECT_EQ(log.text, "Not a PNG\nReadPNG :: a PNG error occured\n");
}

// Damaged files: each fails with -1 x -1 and the error line, and the next good file still decodes.
TEST_F(PngDecode, DamagedFilesFailCleanly) {
    const std::string rows(1 + 4 * 4, '\x7F');
    // The first byte is replaced by filter 0, leaving four pixels whose channels are all 7F.
    // Channel order therefore plays no part in the final comparison.
    const std::string good = MakePng(4, 1, 8, 6, std::string(1, '\0') + rows.substr(1));
    std::string badCrc = good;
    // 8 bytes of signature, 8 of length and type and 13 of body lead to byte 29, the first of the
    // CRC.
    badCrc[kSignature.size() + 8 + 13] ^= 1;  // the IHDR CRC
    std::string badIdat = good;
    // The last 12 bytes are the IEND chunk and the 4 before them the CRC of IDAT, so this hits the
    // second last byte of the IDAT body.
    badIdat[good.size() - 12 - 6] ^= 0x55;  // inside the compressed data or its checksum
    // The row data is complete, 1 filter byte and 100000 pixels, so the width is the only thing
    // out of range.
    const std::string tooWide = MakePng(100000, 1, 8, 0, std::string(100001, '\0'));
    // Each side is far below 100000, but together they make 268435456 pixels, or 1 GiB at four
    // bytes each.
    const std::string tooMany = MakePng(16384, 16384, 8, 0, "");
    const std::string zeroSize = MakePng(0, 1, 8, 0, std::string(1, '\0'));
    const std::string badDepth = MakePng(1, 1, 7, 0, std::string(2, '\0'));
    // Four rows of 1 + 16 bytes would need 68 bytes; the file supplies 5.
    const std::string shortRows = MakePng(4, 4, 8, 6, std::string(5, '\0'));
    const std::string noPalette = MakePng(1, 1, 8, 3, std::string(2, '\0'));
    std::string hugeChunk = kSignature + Chunk("IHDR", Be32(1) + Be32(1) + std::string("\x08\x00\0\0\0", 5));
    // The chunk claims almost 2 GiB of data, and the input ends right after its type.
    hugeChunk += Be32(0x7FFFFFF0) + "IDAT";

    // Cutting 20 bytes removes IEND, the CRC of IDAT and the last 4 bytes of its body.
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"truncated after the signature", good.substr(0, 12)},
        {"truncated inside IDAT", good.substr(0, good.size() - 20)},
        {"IHDR CRC", badCrc},
        {"damaged IDAT", badIdat},
        {"width beyond the limit", tooWide},
        {"too many pixels", tooMany},
        {"zero width", zeroSize},
        {"bit depth 7", badDepth},
        {"too little image data", shortRows},
        {"palette image without PLTE", noPalette},
        {"chunk length past the end", hugeChunk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.text.clear();
        // The sizes start at 0, so the -1 checked below must have been written by the failing
        // call.
        int32_t w = 0, h = 0;
        EXPECT_EQ(PNG_DecodeFromMemory(c.bytes.data(), static_cast<int32_t>(c.bytes.size()), &w, &h, false), nullptr);
        EXPECT_EQ(w, -1);
        EXPECT_EQ(h, -1);
        EXPECT_NE(log.text.find("ReadPNG :: a PNG error occured\n"), std::string::npos);
        // If a case did decode against expectation, its held image would be returned for every
        // later case.
        PNG_FreeDecoded();
    }
    const imgref::Image image = Decode(good);
    EXPECT_EQ(image.width, 4);
    EXPECT_EQ(image.pixels, std::string(16, '\x7F'));
}

TEST_F(PngDecode, SizeQueryReadsOnlyTheHeader) {
    // A header that promises more data than follows still reports its size.
    const std::string png = MakePng(300, 200, 8, 2, std::string(10, '\0'));
    // IHDR takes 25 bytes: length 4, type 4, body 13 and CRC 4. With the signature and the 8 bytes
    // of the IDAT start, 41 bytes remain.
    const std::string header = png.substr(0, kSignature.size() + 25 + 8);  // up to the IDAT length and type
    int32_t w = 0, h = 0;
    EXPECT_TRUE(PNG_GetSize(header.data(), static_cast<int32_t>(header.size()), &w, &h, true));
    EXPECT_EQ(w, 300);
    EXPECT_EQ(h, 200);
}

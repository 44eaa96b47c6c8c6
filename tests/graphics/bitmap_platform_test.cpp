// Platform bitmaps: the block layout and strides, the loader's copies, and BMP files read from
// streams against ImageMagick's reading of the same files.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "graphics/bitmap.h"
#include "platform/console.h"
#include "platform/memory.h"
#include "platform/stream.h"
#include "support/capture_console.h"
#include "support/test_support.h"

using cltest::ReadFile;
using cltest::RunCommand;
using cltest::ShellQuote;
using cltest::WriteFile;

namespace {

// Widening each byte to uint32_t before shifting keeps a top byte of 0x80 or more from overflowing
// a signed int, and the result does not depend on the host's byte order.
uint32_t Load32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// The rows of a bitmap as bytes, through its scanlines.
std::string PlatformRows(TBitmap& bitmap) {
    std::string out;
    for (int32_t y = 0; y < bitmap.GetHeight(); y++) {
        uint8_t* row = nullptr;
        int32_t stride = 0;
        bitmap.GetScanline(y, &row, &stride);
        // A missing row comes back as text, so the comparison fails with a reason instead of
        // reading through a null pointer.
        if (!row) return "row " + std::to_string(y) + " missing";
        out.append(reinterpret_cast<char*>(row), static_cast<size_t>(stride));
    }
    return out;
}

// Returns a bitmap even when the file is refused; callers recognise failure by GetBlock() being
// null. The stream is rewound first because writing leaves it at its end.
std::unique_ptr<TBitmap> Load(const std::string& file) {
    CStream stream(0);
    stream.Write(file.data(), static_cast<int64_t>(file.size()));
    stream.SetPosition(0);
    std::unique_ptr<TBitmap> bitmap(TBitmap_Create());
    bitmap->LoadFromStream(&stream);
    return bitmap;
}

}  // namespace

TEST(TBitmap, ScanlineMakesTheBlockOnce) {
    std::unique_ptr<TBitmap> bitmap(TBitmap_Create());
    EXPECT_EQ(bitmap->GetPixelFormat(), kBitmapFormat32);
    bitmap->SetPixelFormat(kBitmapFormat32);
    bitmap->SetWidth(10);
    bitmap->SetHeight(5);
    EXPECT_EQ(bitmap->GetChangeCount(), 2);
    uint8_t* row = nullptr;
    int32_t stride = 0;
    // Returns the start of the pixels, while the requested row and the stride come back through
    // the pointers. The first call allocates 52 header bytes plus 10 * 5 * 4 pixel bytes, 252 in
    // all.
    uint8_t* pixels = bitmap->GetScanline(2, &row, &stride);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(bitmap->GetBlockSize(), 252);
    EXPECT_EQ(stride, 40);
    // Row 2 starts 2 * 40 bytes into the pixels.
    EXPECT_EQ(row, pixels + 80);
    EXPECT_EQ(pixels, bitmap->GetBlock() + 52);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(pixels), 200), std::string(200, '\0'));
    // The header describes the pixels, so a copy reads back the same image.
    EXPECT_EQ(Load32(bitmap->GetBlock() + 8), 52u);
    EXPECT_EQ(Load32(bitmap->GetBlock() + 16), 10u);
    EXPECT_EQ(Load32(bitmap->GetBlock() + 20), 5u);

    // A new width changes the stride but not the block; rows past the block are not handed out.
    bitmap->SetWidth(20);
    // At the new stride of 80, row 4 would start at byte 320 of only 200, so the row is null
    // although the pixel start is still returned. Row 1 covers bytes 80 to 159 and fits.
    uint8_t* again = bitmap->GetScanline(4, &row, &stride);
    EXPECT_EQ(again, pixels);
    EXPECT_EQ(bitmap->GetBlockSize(), 252);
    EXPECT_EQ(stride, 80);
    EXPECT_EQ(row, nullptr);
    bitmap->GetScanline(1, &row, nullptr);
    EXPECT_EQ(row, pixels + 80);
    bitmap->GetScanline(-1, &row, nullptr);
    EXPECT_EQ(row, nullptr);

    bitmap->FreePixels();
    EXPECT_EQ(bitmap->GetBlock(), nullptr);
    // Two more than before: the count has gone from 2 to 4 over the width change, the scanline
    // calls and the release of the pixels.
    EXPECT_EQ(bitmap->GetChangeCount(), 4);
}

TEST(TBitmap, StridesHaveNoPadding) {
    // The stride is width * bits / 8 with any fraction dropped, so ten 1-bit pixels give 1 and
    // five 4-bit pixels give 2. 15-bit pixels take two bytes each, and a depth without a format of
    // its own, such as 12, becomes 32-bit.
    struct Case {
        int32_t bits, width, format, stride;
    } cases[] = {
        {1, 10, kBitmapFormat1, 1},   {4, 5, kBitmapFormat4, 2},    {8, 3, kBitmapFormat8, 3},
        {15, 3, kBitmapFormat15, 6},  {16, 3, kBitmapFormat16, 6},  {24, 3, kBitmapFormat24, 9},
        {32, 3, kBitmapFormat32, 12}, {12, 3, kBitmapFormat32, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        EXPECT_EQ(Bitmap_FormatOfBits(c.bits), c.format);
        TBitmap bitmap;
        bitmap.SetPixelFormat(c.format);
        bitmap.SetWidth(c.width);
        EXPECT_EQ(bitmap.GetStride(), c.stride);
    }
}

TEST(TBitmap, LoaderHandsOutIndependentCopies) {
    // Starts at 1 rather than 0 because a std::string built from a literal stops at the first zero
    // byte. The 24 bytes are 3 * 2 pixels of 4 bytes.
    const std::string pixels =
        "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C\x0D\x0E\x0F\x10\x11\x12\x13\x14\x15\x16\x17\x18";
    std::unique_ptr<BitmapLoader> loader(BitmapLoader_CreateFromPixels(pixels.data(), 3, 2));
    EXPECT_EQ(loader->GetCount(), 1);
    EXPECT_EQ(loader->GetBitmap(1), nullptr);
    EXPECT_EQ(loader->GetBitmap(-1), nullptr);
    // Each call gives a new bitmap that the caller must delete.
    std::unique_ptr<TBitmap> a(loader->GetBitmap(0)), b(loader->GetBitmap(0));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->GetWidth(), 3);
    EXPECT_EQ(a->GetHeight(), 2);
    EXPECT_EQ(a->GetPixelFormat(), kBitmapFormat32);
    EXPECT_EQ(a->GetStride(), 12);
    EXPECT_EQ(PlatformRows(*a), pixels);
    uint8_t* row = nullptr;
    a->GetScanline(0, &row, nullptr);
    // Changing a byte in one copy must not show in the other, which would happen if they shared a
    // block.
    row[0] = 0xEE;
    EXPECT_EQ(PlatformRows(*b), pixels);

    // Assign copies the block and reads its header; the change counter moves.
    TBitmap c;
    c.Assign(a.get());
    EXPECT_EQ(c.GetWidth(), 3);
    EXPECT_EQ(c.GetChangeCount(), 0);
    EXPECT_EQ(PlatformRows(c), PlatformRows(*a));
    EXPECT_NE(c.GetBlock(), a->GetBlock());

    // The buffer holds just 24 bytes, so a size such as 20000 x 1 has to be refused before any
    // pixel is copied.
    for (auto [w, h] : {std::pair{0, 1}, std::pair{1, -1}, std::pair{20000, 1}}) {
        std::unique_ptr<BitmapLoader> none(BitmapLoader_CreateFromPixels(pixels.data(), w, h));
        EXPECT_EQ(none->GetCount(), 0);
        EXPECT_EQ(none->GetBitmap(0), nullptr);
    }
}

TEST(TBitmap, AttachRefusesBlocksThatDoNotHoldTheirPixels) {
    // A header claiming 4 x 4 pixels over a block with room for 2 x 2.
    const int32_t size = 52 + 16;
    auto* block = static_cast<uint8_t*>(CL_CALLOC(size));
    // The block starts zeroed and its fields are little-endian, so setting the low byte is enough:
    // pixel start at 8, header size at 12, width at 16, height at 20 and bits per pixel at 26.
    block[8] = 52;
    block[12] = 40;
    block[16] = 4;
    block[20] = 4;
    block[26] = 32;
    TBitmap bitmap;
    bitmap.Attach(block, size);
    EXPECT_EQ(bitmap.GetBlock(), nullptr);
    uint8_t* row = reinterpret_cast<uint8_t*>(1);
    bitmap.GetScanline(3, &row, nullptr);  // makes a fresh block of the header's size
    EXPECT_NE(row, nullptr);
    // The width, height and depth of the refused header were kept even though its block was not,
    // so the new block has room for all 4 x 4 pixels.
    EXPECT_EQ(bitmap.GetBlockSize(), 52 + 64);
}

// Gives each test its own temporary directory holding a fresh source image, and captures the
// console so that the loader's messages can be checked.
class BmpFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // 19 x 7 with alpha and 40-odd colours, so the palette writer needs 8 bits.
        std::string pam = "P7\nWIDTH 19\nHEIGHT 7\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
        // No channel overflows a byte: red peaks at 250, green and blue at 240, and alpha falls
        // from 255 to 21. Red and blue together identify the column, so the 19 * 7 = 133 pixels
        // all differ in colour, too many for a 4-bit palette and few enough for an 8-bit one.
        for (int y = 0; y < 7; y++)
            for (int x = 0; x < 19; x++)
                pam += {static_cast<char>((x % 6) * 50), static_cast<char>(y * 40), static_cast<char>((x / 6) * 80),
                        static_cast<char>(255 - x * 13)};
        WriteFile(dir / "in.pam", pam);
    }

    // options end with the output format's prefix ("BMP3:"), which is joined to the file name.
    std::string Convert(const std::string& options, const std::string& name) {
        // Run-length coding is switched off because the loader refuses compressed files.
        int status = -1;
        RunCommand("convert " + ShellQuote(dir / "in.pam") + " -compress none " + options + ShellQuote(dir / name),
                   &status);
        EXPECT_EQ(status, 0);
        return ReadFile(dir / name);
    }

    // ImageMagick's reading as bytes blue, green, red (and alpha when asked).
    std::string Reference(const std::string& name, bool alpha) {
        int status = -1;
        // rgba:- writes bare pixels to standard output with no header or row padding, four bytes
        // each, so the loop only has to reorder them.
        std::string rgba = RunCommand("convert " + ShellQuote(dir / name) + " -depth 8 rgba:-", &status);
        EXPECT_EQ(status, 0);
        std::string out;
        for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
            out += {rgba[i + 2], rgba[i + 1], rgba[i]};
            if (alpha) out += rgba[i + 3];
        }
        return out;
    }

    cltest::TempDir dir;
    cltest::DebugConsoleCapture log;
};

TEST_F(BmpFiles, ReadLikeImageMagick) {
    // bits is the depth expected in the file and format the one expected after loading; they
    // differ for palette images, which are widened to 32 bits.
    struct Case {
        const char* name;
        const char* options;
        int bits;
        int32_t format;
        bool alpha;
    } cases[] = {
        {"24-bit, padded rows", "-alpha off BMP3:", 24, kBitmapFormat24, false},
        {"32-bit bit fields with alpha", "BMP:", 32, kBitmapFormat32, true},
        {"8-bit palette", "-alpha off -type Palette BMP3:", 8, kBitmapFormat32, false},
        {"4-bit palette", "-alpha off -colors 12 -type Palette BMP3:", 4, kBitmapFormat32, false},
        {"1-bit palette", "-alpha off -monochrome BMP3:", 1, kBitmapFormat32, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = "f" + std::to_string(n++) + ".bmp";
        const std::string file = Convert(c.options, name);
        ASSERT_GT(file.size(), 30u);
        // Byte 28 of a BMP file holds the low byte of its bit depth. Checking it stops a case from
        // passing on a file of another kind than the one it names.
        ASSERT_EQ(file[28], c.bits) << "ImageMagick wrote another depth";
        std::unique_ptr<TBitmap> bitmap = Load(file);
        ASSERT_NE(bitmap->GetBlock(), nullptr) << log.text;
        EXPECT_EQ(bitmap->GetWidth(), 19);
        EXPECT_EQ(bitmap->GetHeight(), 7);
        EXPECT_EQ(bitmap->GetPixelFormat(), c.format);
        std::string expected = Reference(name, c.alpha);
        if (c.format == kBitmapFormat32 && !c.alpha) {  // palette images come out opaque
            std::string widened;
            // The reference has three bytes per pixel here, so an opaque alpha is added after each
            // triple to match the loaded rows.
            for (size_t i = 0; i + 2 < expected.size(); i += 3) widened += expected.substr(i, 3) + "\xFF";
            expected = widened;
        }
        // Compared inside EXPECT_TRUE so that a failure does not print two long binary strings.
        EXPECT_TRUE(PlatformRows(*bitmap) == expected);
    }
}

TEST_F(BmpFiles, SavedInAStreamAsACompressedSection) {
    const std::string file = Convert("-alpha off BMP3:", "a.bmp");
    const std::string expected = PlatformRows(*Load(file));
    CStream bmp(0);
    bmp.Write(file.data(), static_cast<int64_t>(file.size()));

    CStream saved(0);
    // Each entry is a flag, followed by a compressed section when the flag is 1. The reads below
    // take the entries in this order, so each read must leave the stream exactly at the next flag.
    saved.WriteInteger(0);  // no bitmap
    saved.WriteInteger(1);
    // bmp is not rewound after being written, so this relies on Compress taking the stream from
    // its beginning.
    saved.Compress(&bmp);
    saved.WriteInteger(1);  // a flag followed by a damaged section
    // A section length of 4, then four bytes that are no complete zlib stream.
    saved.WriteInteger(4);
    saved.WriteInteger(0x12345678);
    saved.SetPosition(0);

    EXPECT_EQ(CStream_ReadBitmap(&saved), nullptr);
    TBitmap* bitmap = CStream_ReadBitmap(&saved);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->GetWidth(), 19);
    EXPECT_EQ(bitmap->GetHeight(), 7);
    EXPECT_TRUE(PlatformRows(*bitmap) == expected);
    // The caller owns the bitmap it gets from the stream.
    delete bitmap;
    EXPECT_EQ(CStream_ReadBitmap(&saved), nullptr);
}

TEST_F(BmpFiles, TopDownRowsAndStreamPosition) {
    std::string file = Convert("-alpha off BMP3:", "a.bmp");
    const std::string bottomUp = PlatformRows(*Load(file));
    // Negate the height and reverse the padded rows: the same picture stored top-down.
    const uint32_t offset = Load32(reinterpret_cast<const uint8_t*>(file.data()) + 10);
    // Rows in the file are padded to a multiple of 4 bytes: 19 * 3 = 57 becomes 60, while the
    // loaded rows stay at 57.
    const size_t rowBytes = (19 * 3 + 3) / 4 * 4;
    std::string topDown = file.substr(0, offset);
    for (int y = 6; y >= 0; y--) topDown += file.substr(offset + rowBytes * static_cast<size_t>(y), rowBytes);
    const int32_t negative = -7;
    // The height is a signed number at offset 22, and a negative value marks rows stored from the
    // top down.
    memcpy(topDown.data() + 22, &negative, 4);
    EXPECT_TRUE(PlatformRows(*Load(topDown)) == bottomUp);

    // The file is read from the stream's position, which then stands at its end.
    CStream stream(0);
    // The pixel offset inside the file counts from the start of the BMP, not of the stream, so
    // with three bytes in front the loader must add its starting position.
    const std::string prefixed = "xyz" + file;
    stream.Write(prefixed.data(), static_cast<int64_t>(prefixed.size()));
    stream.SetPosition(3);
    TBitmap bitmap;
    bitmap.LoadFromStream(&stream);
    EXPECT_TRUE(PlatformRows(bitmap) == bottomUp);
    EXPECT_EQ(stream.GetPosition(), static_cast<int64_t>(prefixed.size()));
}

TEST_F(BmpFiles, DamagedFilesLeaveTheBitmapEmpty) {
    const std::string good = Convert("-alpha off BMP3:", "a.bmp");
    // Overwrites four bytes in a copy and leaves good intact for the next case. At offset 28 this
    // also covers the low half of the compression field, which is already 0 in an uncompressed
    // file.
    auto patched = [&](size_t at, uint32_t value) {
        std::string out = good;
        memcpy(out.data() + at, &value, 4);
        return out;
    };
    // Data that does not begin with BM is passed over silently; once the signature matches, a
    // refusal has to log a message. The extreme values aim at the arithmetic: INT32_MIN has no
    // positive counterpart, a width of 0x7FFFFFFF overflows the row size, and a header size of
    // 0xFFFFFFFF plus the 14 bytes before it wraps to 13 in 32 bits.
    struct Case {
        const char* name;
        std::string file;
        bool logged;
    } cases[] = {
        {"not BM", "PK" + good.substr(2), false},
        {"one byte", "B", false},
        {"header cut short", good.substr(0, 40), true},
        {"pixels cut short", good.substr(0, good.size() - 10), true},
        {"pixel offset past the end", patched(10, 0x7FFFFFF0), true},
        {"pixel offset inside the header", patched(10, 20), true},
        {"huge width", patched(18, 0x7FFFFFFF), true},
        {"zero width", patched(18, 0), true},
        {"height INT32_MIN", patched(22, 0x80000000u), true},
        {"run-length compression", patched(30, 1), true},
        {"bits per pixel 7", patched(28, 7), true},
        {"header size 0xFFFFFFFF", patched(14, 0xFFFFFFFFu), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, or a message from an earlier one would satisfy the check below.
        log.text.clear();
        std::unique_ptr<TBitmap> bitmap = Load(c.file);
        EXPECT_EQ(bitmap->GetBlock(), nullptr);
        EXPECT_EQ(log.text.find("TBitmap::LoadFromStream :: ") != std::string::npos, c.logged) << log.text;
    }
}

// JPEG decoding against djpeg's reading of files made by cjpeg (the same library, so the pixels
// must match exactly), and damaged files that must fail without ending the process.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>

#include "graphics/image_jpeg.h"
#include "platform/console.h"
#include "platform/memory.h"
#include "support/capture_console.h"
#include "support/test_support.h"

using cltest::ReadFile;
using cltest::RunCommand;
using cltest::ShellQuote;
using cltest::TempDir;
using cltest::WriteFile;

namespace {

// Compares JPEG_Decode with djpeg on files that cjpeg makes from generated pictures. MakePnm draws
// the picture, the fixture's Encode turns it into a JPEG on disk and returns its bytes, and
// PnmToBGRA brings djpeg's output into the decoder's byte order. JPEG loses detail, so the
// expected pixels come from djpeg's reading and not from the original picture. The damage test
// alters header bytes of one good file and checks the logged reason for each failure.
struct DecodedJpeg {
    int32_t width = -1, height = -1;
    std::string pixels;  // blue, green, red, alpha
    bool ok = false;
};

// The pixels are copied and the decoder's buffer is released with CL_FREE. On a null result ok
// stays false, and the sizes are whatever the decoder left, starting from -1.
DecodedJpeg DecodeJpeg(const std::string& bytes) {
    DecodedJpeg out;
    uint8_t* pixels = JPEG_Decode(bytes.data(), static_cast<int32_t>(bytes.size()), &out.width, &out.height);
    if (pixels) {
        out.ok = true;
        out.pixels.assign(reinterpret_cast<char*>(pixels), static_cast<size_t>(out.width) * out.height * 4);
        CL_FREE(pixels);
    }
    return out;
}

// A binary PNM (P5 grey or P6 colour) with a smooth pattern and some edges, so the coder has work.
std::string MakePnm(int width, int height, bool grey) {
    std::string out =
        std::string(grey ? "P5" : "P6") + "\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            // Red rises from left to right and green from top to bottom, while blue alternates
            // between 20 and 220 in 8 x 8 squares. The divisions need a width and height of at
            // least 2.
            const int r = (x * 255) / (width - 1), g = (y * 255) / (height - 1), b = ((x / 8 + y / 8) % 2) * 200 + 20;
            // The mean is at most (255 + 255 + 220) / 3 = 243, so it fits in one byte.
            if (grey) out += static_cast<char>((r + g + b) / 3);
            else out += {static_cast<char>(r), static_cast<char>(g), static_cast<char>(b)};
        }
    return out;
}

// The pixel bytes of a binary PNM that djpeg wrote, widened to blue, green, red, alpha.
std::string PnmToBGRA(const std::string& pnm, int* width, int* height) {
    size_t at = 0;
    // Returns the next run of characters without white space and leaves the position just after
    // it. The calls must follow the header's order: magic, width, height, maximum value.
    auto token = [&]() {
        while (at < pnm.size() && isspace(static_cast<unsigned char>(pnm[at]))) at++;
        size_t start = at;
        while (at < pnm.size() && !isspace(static_cast<unsigned char>(pnm[at]))) at++;
        return pnm.substr(start, at - start);
    };
    const std::string magic = token();
    *width = std::stoi(token());
    *height = std::stoi(token());
    token();  // maximum value
    // Exactly one white-space byte separates the header from the pixels. Skipping more could
    // swallow pixel bytes, since a sample of 0x20 looks like a space.
    at++;
    std::string out;
    const bool grey = magic == "P5";
    // A grey sample is repeated three times; a colour triple is reversed, so 10 20 30 becomes 30
    // 20 10 FF.
    for (size_t i = at; i < pnm.size(); i += grey ? 1 : 3) {
        if (grey) out += {pnm[i], pnm[i], pnm[i], '\xFF'};
        else out += {pnm[i + 2], pnm[i + 1], pnm[i], '\xFF'};
    }
    return out;
}

class JpegDecode : public ::testing::Test {
protected:
    // Encodes a PNM with cjpeg and the given options; returns the JPEG bytes.
    std::string Encode(const std::string& pnm, const std::string& options) {
        // The file names are fixed, so each call replaces the previous pair. A test that needs
        // out.jpg must read it before encoding again.
        WriteFile(dir / "in.pnm", pnm);
        int status = -1;
        RunCommand("cjpeg " + options + " -outfile " + ShellQuote(dir / "out.jpg") + " " + ShellQuote(dir / "in.pnm"),
                   &status);
        EXPECT_EQ(status, 0);
        return ReadFile(dir / "out.jpg");
    }

    TempDir dir;
    cltest::DebugConsoleCapture log;
};

}  // namespace

TEST_F(JpegDecode, MatchesDjpegExactly) {
    // The options select different decoding paths: full-resolution colour with 1x1 sampling,
    // progressive scans, restart markers and optimised Huffman tables. Sizes such as 37 x 13 are
    // not multiples of 8, so blocks at the edges are only partly used.
    struct Case {
        const char* name;
        bool grey;
        int width, height;
        const char* options;
    } cases[] = {
        {"colour baseline", false, 64, 29, "-quality 90"},
        {"colour 4:4:4 low quality", false, 64, 29, "-quality 30 -sample 1x1"},
        {"colour progressive", false, 64, 29, "-progressive"},
        {"colour with restart markers", false, 64, 29, "-restart 2"},
        {"colour optimised, odd size", false, 37, 13, "-optimize"},
        {"grey", true, 37, 29, "-grayscale"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string jpeg = Encode(MakePnm(c.width, c.height, c.grey), c.options);
        ASSERT_FALSE(jpeg.empty());
        int status = -1;
        // Reads the file that Encode has just left in the directory, so both decoders see the same
        // bytes.
        const std::string pnm = RunCommand("djpeg -pnm " + ShellQuote(dir / "out.jpg"), &status);
        ASSERT_EQ(status, 0);
        int w = 0, h = 0;
        const std::string expected = PnmToBGRA(pnm, &w, &h);

        const DecodedJpeg ours = DecodeJpeg(jpeg);
        ASSERT_TRUE(ours.ok);
        EXPECT_EQ(ours.width, w);
        EXPECT_EQ(ours.height, h);
        EXPECT_TRUE(ours.pixels == expected);
    }
    // Good files must not log anything; the text gathers over all cases.
    EXPECT_EQ(log.text, "");
}

TEST_F(JpegDecode, GreyPixelBecomesOpaqueGrey) {
    // One 8 x 8 block of the middle grey 0x80. JPEG subtracts 128 from each sample before its
    // transform, so the whole block becomes zero and decodes exactly.
    const std::string jpeg = Encode("P5\n8 8\n255\n" + std::string(64, '\x80'), "-grayscale -quality 100");
    const DecodedJpeg ours = DecodeJpeg(jpeg);
    ASSERT_TRUE(ours.ok);
    EXPECT_EQ(cltest::ToHex(ours.pixels.data(), 4), "808080ff");
}

// Damaged data: each fails with -1 x -1 and a logged reason; the process goes on.
TEST_F(JpegDecode, DamagedFilesFailCleanly) {
    const std::string good = Encode(MakePnm(64, 29, false), "-quality 75");
    // Makes sure the encoder produced a real file before it is cut and patched at offsets.
    ASSERT_GT(good.size(), 200u);

    // The frame header (SOF0, FF C0): length, precision, height, width.
    const size_t sof = good.find("\xFF\xC0");
    ASSERT_NE(sof, std::string::npos);
    std::string huge = good;
    huge[sof + 5] = '\x4E', huge[sof + 6] = '\x20';  // height 20000
    huge[sof + 7] = '\x4E', huge[sof + 8] = '\x20';  // width 20000
    std::string zeroWidth = good;
    zeroWidth[sof + 7] = 0, zeroWidth[sof + 8] = 0;
    std::string badComponents = good;
    badComponents[sof + 9] = 0;
    std::string badHuffman = good;
    const size_t dht = good.find("\xFF\xC4");
    ASSERT_NE(dht, std::string::npos);
    // This is the high byte of the length, so the segment claims at least 32512 bytes.
    badHuffman[dht + 2] = '\x7F';  // a table length far past the segment

    struct Case {
        const char* name;
        std::string bytes;
        // Text that the log must contain. The empty string is found in every log, so empty input
        // needs no message.
        const char* reason;
    } cases[] = {
        {"empty", "", ""},
        {"not a JPEG", "GIF89a............", "Not a JPEG file"},
        {"only the start marker", good.substr(0, 2), "Premature end"},
        {"truncated in the header", good.substr(0, sof + 4), "Premature end"},
        {"truncated in the scan", good.substr(0, good.size() / 2), "Premature end"},
        {"dimensions beyond the limit", huge, "20000 x 20000 is too large"},
        {"zero width", zeroWidth, "Empty JPEG image"},
        {"no components", badComponents, "Empty JPEG image"},
        {"Huffman table length", badHuffman, "Huffman table"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared each time so that a reason logged by an earlier case cannot satisfy this one.
        log.text.clear();
        const DecodedJpeg ours = DecodeJpeg(c.bytes);
        EXPECT_FALSE(ours.ok);
        EXPECT_EQ(ours.width, -1);
        EXPECT_EQ(ours.height, -1);
        EXPECT_NE(log.text.find(c.reason), std::string::npos) << log.text;
    }
    // Decoding the good file last shows that the failures did not upset later decoding.
    EXPECT_TRUE(DecodeJpeg(good).ok);
}

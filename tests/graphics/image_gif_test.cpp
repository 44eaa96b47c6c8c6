// GIF decoding: files written by an independent writer (tests/graphics/image_reference.h), with
// transparency, interlacing, local colour maps, frames that do not match the screen, and damage.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "graphics/image_gif.h"
#include "graphics/image_reference.h"
#include "platform/console.h"
#include "platform/memory.h"
#include "support/capture_console.h"
#include "support/test_support.h"

namespace {

using Colours = std::vector<std::vector<int>>;

// Tests GIF_Decode with files built from descriptions. A GifSpec holds the screen, colour maps,
// extension blocks and frame; its ToJson text goes to the Python writer, and WriteAll reads the
// finished files back as bytes. Decode runs those bytes through the decoder, and Expected works
// out the same picture directly from the GifSpec, so the two can be compared pixel by pixel. The
// damage tests start from one good file and change or cut bytes at offsets that follow from the
// GIF layout.
std::string Json(const std::vector<int>& values) {
    std::string out = "[";
    for (size_t i = 0; i < values.size(); i++) out += (i ? "," : "") + std::to_string(values[i]);
    return out + "]";
}

// Each colour becomes an inner list, so two colours give text like [[1,2,3],[4,5,6]].
std::string Json(const Colours& colours) {
    std::string out = "[";
    for (size_t i = 0; i < colours.size(); i++) out += (i ? "," : "") + Json(colours[i]);
    return out + "]";
}

// The frame's place on the screen and one colour index for each of its pixels, row by row. The
// frame may reach past the screen, and an empty local map means that the global one applies.
struct Frame {
    int left = 0, top = 0, width = 0, height = 0;
    std::vector<int> pixels;
    Colours local;
    bool interlace = false;

    // An empty local map is written as null rather than as an empty list, so the writer sees no
    // map at all.
    std::string ToJson() const {
        return "{\"left\":" + std::to_string(left) + ",\"top\":" + std::to_string(top) +
               ",\"width\":" + std::to_string(width) + ",\"height\":" + std::to_string(height) +
               ",\"pixels\":" + Json(pixels) + ",\"local\":" + (local.empty() ? "null" : Json(local)) +
               ",\"interlace\":" + (interlace ? "true" : "false") + "}";
    }
};

Frame Img(int left, int top, int width, int height, std::vector<int> pixels, Colours local = {},
          bool interlace = false) {
    Frame f;
    f.left = left, f.top = top, f.width = width, f.height = height;
    f.pixels = std::move(pixels);
    f.local = std::move(local);
    f.interlace = interlace;
    return f;
}

// Graphic control block with the transparent flag and index.
std::string Gcb(bool flag, int index) {
    // Gcb(true, 5) gives [249,[1,0,0,5]]. 249 is the label of a GIF graphic control extension; its
    // body is the flags byte, two delay bytes and the transparent index.
    return "[249,[" + std::to_string(flag ? 1 : 0) + ",0,0," + std::to_string(index) + "]]";
}

// The extensions are ready-made JSON text, as Gcb returns it. The second frame is held by pointer
// and not owned, so it must outlive every use of ToJson.
struct GifSpec {
    int screenWidth = 0, screenHeight = 0;
    Colours global;
    std::vector<std::string> extensions;
    Frame image;
    const Frame* more = nullptr;

    std::string ToJson() const {
        std::string ext = "[";
        // The entries are joined as they are, without quotes, because each is already a JSON list.
        for (size_t i = 0; i < extensions.size(); i++) ext += (i ? "," : "") + extensions[i];
        ext += "]";
        return "{\"screen\":[" + std::to_string(screenWidth) + "," + std::to_string(screenHeight) +
               "],\"global\":" + (global.empty() ? "null" : Json(global)) + ",\"extensions\":" + ext +
               ",\"image\":" + image.ToJson() + ",\"more\":" + (more ? more->ToJson() : "null") + "}";
    }
    std::string Write(const cltest::TempDir& dir) const;
};

// The bytes of each file, written by one run of the reference writer.
std::vector<std::string> WriteAll(const cltest::TempDir& dir, const std::vector<const GifSpec*>& specs) {
    // Arguments go in pairs, path then JSON, so the path of file i is args[2 * i] when the files
    // are read back.
    std::vector<std::string> args;
    for (size_t i = 0; i < specs.size(); i++) {
        args.push_back(dir / ("t" + std::to_string(i) + ".gif"));
        args.push_back(specs[i]->ToJson());
    }
    int status = -1;
    cltest::RunPython(imgref::kGifWriterPy, args, &status);
    EXPECT_EQ(status, 0);
    std::vector<std::string> files;
    for (size_t i = 0; i < specs.size(); i++) files.push_back(cltest::ReadFile(args[2 * i]));
    return files;
}

// Each call writes t0.gif, so a second call with the same directory replaces the file. The bytes
// returned earlier are copies and stay as they were.
std::string GifSpec::Write(const cltest::TempDir& dir) const { return WriteAll(dir, {this})[0]; }

GifSpec Gif(int width, int height, Colours global, std::vector<std::string> extensions, Frame image,
            const Frame* more = nullptr) {
    GifSpec g;
    g.screenWidth = width, g.screenHeight = height;
    g.global = std::move(global);
    g.extensions = std::move(extensions);
    g.image = std::move(image);
    g.more = more;
    return g;
}

// The sizes start at -1, the value the damage test expects after a failure, and ok records whether
// the decoder returned a buffer.
struct Decoded {
    int32_t width = -1, height = -1;
    std::vector<uint32_t> pixels;  // each pixel read as bytes blue, green, red, alpha into 0xAARRGGBB
    bool ok = false;
};

Decoded Decode(const std::string& bytes) {
    Decoded out;
    uint8_t* p = GIF_Decode(bytes.data(), static_cast<int32_t>(bytes.size()), &out.width, &out.height);
    if (!p) return out;
    out.ok = true;
    for (int32_t i = 0; i < out.width * out.height; i++)
        out.pixels.push_back(uint32_t{p[i * 4 + 3]} << 24 | uint32_t{p[i * 4 + 2]} << 16 | uint32_t{p[i * 4 + 1]} << 8 |
                             p[i * 4]);
    // The caller owns the decoder's buffer and must release it with CL_FREE once the pixels are
    // copied.
    CL_FREE(p);
    return out;
}

// Builds the same layout as Decoded::pixels: colour 1, 2, 3 with alpha 255 gives 0xFF010203.
uint32_t Argb(const std::vector<int>& rgb, int alpha) {
    return static_cast<uint32_t>(alpha) << 24 | static_cast<uint32_t>(rgb[0]) << 16 |
           static_cast<uint32_t>(rgb[1]) << 8 | static_cast<uint32_t>(rgb[2]);
}

// Colours are repeatable and depend on the seed in red and green: entry 1 with seed 1 is 38, 94,
// 60. Different seeds make a local map tell itself apart from the global one.
Colours Palette(int n, int seed) {
    Colours out;
    for (int i = 0; i < n; i++) out.push_back({(i * 37 + seed) % 256, (i * 91 + seed * 3) % 256, (i * 53 + 7) % 256});
    return out;
}

// The image a frame gives on its screen, with the pixels it does not cover left 0.
std::vector<uint32_t> Expected(const GifSpec& layout, int transparent) {
    const Colours& map = layout.image.local.empty() ? layout.global : layout.image.local;
    std::vector<uint32_t> out(static_cast<size_t>(layout.screenWidth * layout.screenHeight), 0);
    for (int row = 0; row < layout.image.height; row++)
        for (int column = 0; column < layout.image.width; column++) {
            const int x = layout.image.left + column, y = layout.image.top + row;
            // Pixels past the right or bottom edge are dropped. A 5 x 4 frame at 4, 3 on a 6 x 5
            // screen leaves just 2 x 2 pixels visible.
            if (x >= layout.screenWidth || y >= layout.screenHeight) continue;
            const int index = layout.image.pixels[static_cast<size_t>(row * layout.image.width + column)];
            const std::vector<int> black = {0, 0, 0};
            // An index beyond the map gives black, which is still opaque unless it is the
            // transparent index.
            const std::vector<int>& rgb =
                index < static_cast<int>(map.size()) ? map[static_cast<size_t>(index)] : black;
            // A transparent pixel keeps its colour and loses only its alpha, so it can differ from
            // an uncovered pixel, which is 0 throughout. Passing -1 matches no index.
            out[static_cast<size_t>(y * layout.screenWidth + x)] = Argb(rgb, index == transparent ? 0 : 255);
        }
    return out;
}

// The values form short runs with breaks that change from row to row, so swapped or shifted rows
// show up. With 8 colours, x 4, y 2 gives (7 + 4 + 3) % 8 = 6.
std::vector<int> Pattern(int width, int height, int colours) {
    std::vector<int> out;
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) out.push_back(((x / 3) * 7 + y * y + (x * y) % 5) % colours);
    return out;
}

// Each test gets its own directory for the written files and its own capture of the debug console.
class GifDecode : public ::testing::Test {
protected:
    cltest::TempDir dir;
    cltest::DebugConsoleCapture log;
};

}  // namespace

TEST_F(GifDecode, FirstImageWithItsTransparentIndex) {
    // Covers the whole 4 x 4 screen with index 1, so reading it would change the picture. The last
    // case keeps its address, hence it is declared before the table.
    const Frame second = Img(0, 0, 4, 4, std::vector<int>(16, 1));
    struct Case {
        const char* name;
        GifSpec layout;
        // The index whose pixels should have alpha 0, or -1 when nothing is transparent.
        int transparent;
    } cases[] = {
        {"index 5 transparent", Gif(9, 7, Palette(8, 1), {Gcb(true, 5)}, Img(0, 0, 9, 7, Pattern(9, 7, 8))), 5},
        {"flag clear: nothing transparent",
         Gif(9, 7, Palette(8, 1), {Gcb(false, 5)}, Img(0, 0, 9, 7, Pattern(9, 7, 8))), -1},
        {"last control block wins",
         Gif(9, 7, Palette(8, 1), {Gcb(true, 5), Gcb(true, 2)}, Img(0, 0, 9, 7, Pattern(9, 7, 8))), 2},
        {"interlaced, long LZW stream",
         Gif(173, 97, Palette(256, 2), {}, Img(0, 0, 173, 97, Pattern(173, 97, 256), {}, true)), -1},
        {"two colours", Gif(5, 3, Palette(2, 3), {Gcb(true, 0)}, Img(0, 0, 5, 3, Pattern(5, 3, 2))), 0},
        {"local colour map wins", Gif(6, 6, Palette(4, 4), {}, Img(0, 0, 6, 6, Pattern(6, 6, 4), Palette(4, 9))), -1},
        {"frame smaller than the screen", Gif(10, 8, Palette(4, 5), {}, Img(3, 2, 4, 5, Pattern(4, 5, 4))), -1},
        {"frame past the screen edge is clipped", Gif(6, 5, Palette(4, 6), {}, Img(4, 3, 5, 4, Pattern(5, 4, 4))), -1},
        {"index past the colour map is black", Gif(6, 2, Palette(2, 7), {}, Img(0, 0, 6, 2, Pattern(6, 2, 4))), -1},
        {"later images are not read", Gif(4, 4, Palette(4, 8), {}, Img(0, 0, 4, 4, Pattern(4, 4, 4)), &second), -1},
    };
    std::vector<const GifSpec*> specs;
    // The pointers refer to elements of the cases array, which stays in place until the files are
    // written.
    for (const Case& c : cases) specs.push_back(&c.layout);
    const std::vector<std::string> files = WriteAll(dir, specs);  // one writer run for the table
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const Decoded ours = Decode(files[i]);
        // A failed decode would leave the sizes at -1 and no pixels, so the test stops here and
        // shows the captured console text.
        ASSERT_TRUE(ours.ok) << log.text;
        EXPECT_EQ(ours.width, c.layout.screenWidth);
        EXPECT_EQ(ours.height, c.layout.screenHeight);
        EXPECT_EQ(ours.pixels, Expected(c.layout, c.transparent));
    }
}

TEST_F(GifDecode, DamagedFilesFailCleanly) {
    const GifSpec plain = Gif(16, 8, Palette(4, 1), {}, Img(0, 0, 16, 8, Pattern(16, 8, 4)));
    const std::string good = plain.Write(dir);
    GifSpec noMap = plain;
    // The frame has no local map either, so no colours remain anywhere in this file.
    noMap.global.clear();
    const std::string withoutMap = noMap.Write(dir);
    GifSpec zeroFrame = plain;
    zeroFrame.image.width = 0;
    // The pixel list is emptied with the width so that the description stays consistent for the
    // writer.
    zeroFrame.image.pixels.clear();
    const std::string emptyFrame = zeroFrame.Write(dir);
    std::string hugeScreen = good;
    // After the 6-byte signature come the screen width and height, low byte first: 20 4E is
    // 0x4E20.
    hugeScreen[6] = '\x20', hugeScreen[7] = '\x4E', hugeScreen[8] = '\x20', hugeScreen[9] = '\x4E';  // 20000 x 20000
    std::string zeroScreen = good;
    zeroScreen[6] = 0, zeroScreen[7] = 0;
    // Header, screen descriptor and the 4-entry colour map, then the trailer at once.
    const std::string noImage = good.substr(0, 13 + 12) + ";";
    // The LZW stream's code size byte follows the 10-byte image descriptor.
    std::string badCodeSize = good;
    // Byte 35 is the right place because this file has neither extensions nor a local map before
    // the raster. GIF codes have at most 12 bits, so 13 is out of range.
    badCodeSize[13 + 12 + 10] = 13;

    // The cuts land in chosen places: 16 bytes leave one of the four colours, and dropping the
    // last 8 bytes removes the trailer and the end of the raster.
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"not a GIF", "\x89PNG\r\n\x1a\n0000000000000"},
        {"header only", good.substr(0, 6)},
        {"truncated in the colour map", good.substr(0, 16)},
        {"truncated in the raster", good.substr(0, good.size() - 8)},
        {"no colour map", withoutMap},
        {"zero-width frame", emptyFrame},
        {"screen beyond the limit", hugeScreen},
        {"zero-width screen", zeroScreen},
        {"trailer before any image", noImage},
        {"LZW code size 13", badCodeSize},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.text.clear();
        const Decoded ours = Decode(c.bytes);
        EXPECT_FALSE(ours.ok);
        EXPECT_EQ(ours.width, -1);
        EXPECT_EQ(ours.height, -1);
        // Empty input must fail too, but no message is required for it.
        if (!c.bytes.empty()) {
            EXPECT_NE(log.text.find("GIF_Decode :: "), std::string::npos);
        }
    }
    // Decoding the good file last shows that the failures above left nothing behind that disturbs
    // a later call.
    EXPECT_TRUE(Decode(good).ok);
}

// Vector sprites on a real device: solid squares, a ring with a hole, gradients, bitmap fills and
// clipping masks drawn and read back; the reader's box, size and masks; damaged blocks refused.
#include <array>
#include <filesystem>
#include <functional>

#include "assets/sprite_runtime.h"
#include "assets/vector_sprite.h"
#include "graphics/batch.h"
#include "graphics/device_state.h"
#include "graphics/draw_colour.h"
#include "graphics/graphics_state.h"
#include "graphics/save_folders.h"
#include "support/test_shader.h"
#include "support/test_support.h"
#include "sprite_draw_fixture.h"
#include "vector_block.h"

namespace {

using vecblock::AddRect;
using vecblock::Block;
using vecblock::Entry;
using vecblock::RGBA;
using vecblock::Shape;
using vecblock::StrokedSquare;
using vecblock::Subshape;

// One shape filled with a solid colour over the given rectangles (twips), shown by one entry.
Shape SolidShape(uint32_t id, uint32_t rgba, const std::vector<std::array<float, 4>>& rects) {
    Shape s;
    s.id = id;
    s.fills = {vecblock::Solid(rgba)};
    Subshape sub;
    for (const auto& r : rects) AddRect(sub, r[0], r[1], r[2], r[3]);
    s.subshapes = {sub};
    return s;
}

vecblock::Entry At(uint32_t item, int32_t depth, int32_t clipDepth = 0) {
    vecblock::Entry e;
    e.item = item;
    e.depth = depth;
    e.clipDepth = clipDepth;
    return e;
}

class VectorSprite : public SpriteDrawTest {
protected:
    // A sprite made from the block as a file loaded at run time would be.
    CSprite* Load(const Block& block, int32_t xorig = 0, int32_t yorig = 0) {
        bytes = block.Write();
        const int32_t index = Sprite_AddEmpty();
        CSprite* s = Sprite_Get(index);
        if (!s->LoadVector(bytes.data(), bytes.size(), xorig, yorig)) return nullptr;
        s->kind = SPRITE_VECTOR;
        return s;
    }
    // The picture drawn with the sprite placed at (x, y).
    Picture DrawAt(CSprite* s, int32_t frame, float x, float y, float xscale = 1, float yscale = 1) {
        ClearTarget();
        s->Draw(frame, x, y, xscale, yscale, 0, 0xFFFFFF, 1);
        return ReadBack();
    }
    // Colour channels red, green, blue within the tolerance.
    static bool Near(uint32_t got, uint32_t want, int tolerance = 3) {
        for (int shift = 0; shift <= 16; shift += 8) {
            const int d = static_cast<int>((got >> shift) & 0xFF) - static_cast<int>((want >> shift) & 0xFF);
            if (std::abs(d) > tolerance) return false;
        }
        return true;
    }
    // Every pixel whose centre is inside the rectangle shows `inside`, every other one `outside`
    // (pixels on the edges are not checked).
    static std::string Expect(const Picture& p, const std::function<int(int, int)>& region,
                              const std::vector<uint32_t>& colours) {
        std::string out;
        int count = 0;
        for (int32_t y = 0; y < kH; ++y) {
            for (int32_t x = 0; x < kW; ++x) {
                const int r = region(x, y);
                if (r < 0) continue;
                if (!Near(p.at(x, y), colours[static_cast<size_t>(r)]) && ++count <= 5) {
                    char line[96];
                    snprintf(line, sizeof line, "(%d,%d) expected %06X got %06X\n", x, y,
                             colours[static_cast<size_t>(r)] & 0xFFFFFF, p.at(x, y) & 0xFFFFFF);
                    out += line;
                }
            }
        }
        return count ? std::to_string(count) + " pixels differ\n" + out : "";
    }
    // Region index of a pixel for a rectangle of pixels [x1, x2) x [y1, y2): 1 inside, 0 outside,
    // -1 on its border.
    static std::function<int(int, int)> Rect(int x1, int y1, int x2, int y2) {
        return [=](int x, int y) {
            const bool in = x > x1 && x < x2 - 1 && y > y1 && y < y2 - 1;
            const bool out = x < x1 - 1 || x > x2 || y < y1 - 1 || y > y2;
            return in ? 1 : out ? 0 : -1;
        };
    }

    std::vector<uint8_t> bytes;
};

// White at alpha 1 shows channel c as (c * 255) div 256, blended with that alpha over black.
constexpr uint32_t kShownRed = 0xFD0000, kShownGreen = 0x00FD00, kShownBlue = 0x0000FD;

struct Placement {
    const char* what;
    int32_t frame;
    float x, y, xscale, yscale;
    int32_t xorig, yorig;
    int x1, y1, x2, y2;  // the pixels covered
    uint32_t colour;
};

TEST_F(VectorSprite, SolidSquaresLandWhereTheyArePlaced) {
    // Three frames, each a 10 x 10 pixel square of its own colour.
    Block b;
    b.version = 4;
    b.shapes = {SolidShape(1, RGBA(255, 0, 0), {{0, 0, 200, 200}}), SolidShape(2, RGBA(0, 255, 0), {{0, 0, 200, 200}}),
                SolidShape(3, RGBA(0, 0, 255), {{0, 0, 200, 200}})};
    b.frames = {{At(0, 1)}, {At(1, 1)}, {At(2, 1)}};
    CSprite* s = Load(b, 5, 5);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->frameCount, 3);
    EXPECT_EQ(s->width, 10);
    EXPECT_EQ(s->height, 10);
    EXPECT_EQ((std::vector<int32_t>{s->bboxLeft, s->bboxTop, s->bboxRight, s->bboxBottom}),
              (std::vector<int32_t>{0, 0, 10, 10}));
    EXPECT_FALSE(s->precise);
    EXPECT_EQ(s->cullRadius, 7);  // trunc(sqrt(50))

    const Placement cases[] = {
        {"plain, origin at the centre", 0, 40, 50, 1, 1, 5, 5, 35, 45, 45, 55, kShownRed},
        {"frame 4 wraps to 1", 4, 40, 50, 1, 1, 5, 5, 35, 45, 45, 55, kShownGreen},
        {"frame -1 is the last", -1, 40, 50, 1, 1, 5, 5, 35, 45, 45, 55, kShownBlue},
        {"scaled 3 x 2", 0, 60, 60, 3, 2, 5, 5, 45, 50, 75, 70, kShownRed},
        {"mirrored", 0, 60, 60, -1, 1, 5, 5, 55, 55, 65, 65, kShownRed},
    };
    for (const Placement& c : cases) {
        SCOPED_TRACE(c.what);
        s->originX = c.xorig;
        s->originY = c.yorig;
        const Picture p = DrawAt(s, c.frame, c.x, c.y, c.xscale, c.yscale);
        EXPECT_EQ(Expect(p, Rect(c.x1, c.y1, c.x2, c.y2), {0, c.colour}), "");
    }
}

TEST_F(VectorSprite, PlainDrawingIsOpaqueWhateverTheDrawAlpha) {
    Block b;
    b.version = 4;
    b.shapes = {SolidShape(1, RGBA(255, 0, 0), {{0, 0, 200, 200}})};
    b.frames = {{At(0, 1)}};
    CSprite* s = Load(b, 5, 5);
    ASSERT_NE(s, nullptr);
    Draw_SetAlpha(0.5);
    ClearTarget();
    s->DrawSimple(0, 40, 50);
    const Picture p = ReadBack();
    Draw_SetAlpha(1.0);
    EXPECT_EQ(Expect(p, Rect(35, 45, 45, 55), {0, kShownRed}), "");
}

TEST_F(VectorSprite, TiledCopiesLineUpWithTheAnchorAndStayPutWhereNotTiled) {
    // A 10 x 10 tile, red in its top-left and bottom-right quarters, origin at its centre.
    Block b;
    b.version = 4;
    b.shapes = {SolidShape(1, RGBA(255, 0, 0), {{0, 0, 100, 100}, {100, 100, 200, 200}})};
    b.frames = {{At(0, 1)}};
    CSprite* s = Load(b, 5, 5);
    ASSERT_NE(s, nullptr);
    struct Case {
        const char* what;
        float xscale, yscale;
        bool htiled, vtiled;
        int left, top, size;  // a tile's box lines up with (left, top) and has this size
        bool mirrored;
    };
    const Case cases[] = {
        {"both ways", 1, 1, true, true, 38, 42, 10, false},
        {"across only: one row at the anchor", 1, 1, true, false, 38, 42, 10, false},
        {"down only: one column at the anchor", 1, 1, false, true, 38, 42, 10, false},
        {"scaled 2", 2, 2, true, true, 33, 37, 20, false},
        {"mirrored", -1, 1, true, true, 38, 42, 10, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClearTarget();
        s->DrawTiled(0, 43, 47, c.xscale, c.yscale, c.htiled, c.vtiled, 0, 0, kW, kH, 0xFFFFFF, 1);
        const Picture p = ReadBack();
        const int half = c.size / 2;
        auto region = [&](int x, int y) {
            const int dx = x - c.left, dy = y - c.top;
            if (!c.htiled && (dx < -1 || dx > c.size)) return 0;
            if (!c.vtiled && (dy < -1 || dy > c.size)) return 0;
            const int u = ((dx % c.size) + c.size) % c.size, v = ((dy % c.size) + c.size) % c.size;
            const auto edge = [&](int k) { return k == 0 || k == half - 1 || k == half || k == c.size - 1; };
            if (edge(u) || edge(v) || (!c.htiled && (dx < 0 || dx >= c.size)) || (!c.vtiled && (dy < 0 || dy >= c.size)))
                return -1;
            const bool leftHalf = (u < half) != c.mirrored;
            return leftHalf == (v < half) ? 1 : 0;
        };
        EXPECT_EQ(Expect(p, region, {0, kShownRed}), "");
    }
}

TEST_F(VectorSprite, UnderAShaderSolidFillsAndStrokesDrawWithTheWhiteTexture) {
    // A 10 x 10 pixel square drawn by its fill, or by a stroke of the same triangles in the line colour.
    Block fill;
    fill.shapes = {SolidShape(1, RGBA(255, 0, 0), {{0, 0, 200, 200}})};
    Block stroke;
    stroke.shapes = {StrokedSquare(RGBA(255, 0, 0))};
    const struct {
        const char* what;
        Block* block;
    } cases[] = {{"a solid fill", &fill}, {"a stroke", &stroke}};
    ASSERT_NE(Graphics_GetWhiteTexture(), nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.block->frames = {{At(0, 1)}};
        CSprite* s = Load(*c.block);
        ASSERT_NE(s, nullptr);
        cltest::ApplyPassThroughShader();
        ClearTarget();
        s->Draw(0, 40, 50, 1, 1, 0, 0xFFFFFF, 1);
        EXPECT_EQ(g_Graphics.batch.texture, Graphics_GetWhiteTexture());
        EXPECT_EQ(g_Graphics.batch.layout, kLayoutTextured);
        Graphics_FlushBatch();
        const Picture p = ReadBack();
        cltest::RemoveShader();
        EXPECT_EQ(Expect(p, Rect(40, 50, 50, 60), {0, kShownRed}), "");
    }
}


TEST_F(VectorSprite, ARingLeavesItsHoleEmpty) {
    // A 20 x 20 pixel ring, 5 pixels wide, as four rectangles around a 10 x 10 hole.
    Block b;
    b.shapes = {SolidShape(1, RGBA(0, 255, 0),
                           {{0, 0, 400, 100}, {0, 300, 400, 400}, {0, 100, 100, 300}, {300, 100, 400, 300}})};
    b.box[1] = b.box[3] = 400;
    b.frames = {{At(0, 1)}};
    CSprite* s = Load(b);
    ASSERT_NE(s, nullptr);
    const Picture p = DrawAt(s, 0, 30, 30);
    const auto outer = Rect(30, 30, 50, 50), hole = Rect(35, 35, 45, 45);
    EXPECT_EQ(Expect(p,
                     [&](int x, int y) {
                         const int h = hole(x, y), o = outer(x, y);
                         if (h < 0 || o < 0) return -1;
                         return h == 1 ? 0 : o;
                     },
                     {0, kShownGreen}),
              "");
}

TEST_F(VectorSprite, ALinearGradientRampsAcrossTheShape) {
    // Shape x 0..640 twips (32 pixels) maps onto gradient space -16384..16384: black to white.
    const float m[6] = {32768.0f / 640.0f, 0, -16384, 0, 1, 0};
    Block b;
    Shape shape;
    shape.fills = {vecblock::Gradient(0, m, {{0, RGBA(0, 0, 0)}, {255, RGBA(255, 255, 255)}})};
    Subshape sub;
    AddRect(sub, 0, 0, 640, 100);
    shape.subshapes = {sub};
    b.shapes = {shape};
    b.box[1] = 640;
    b.box[3] = 100;
    b.frames = {{At(0, 1)}};
    CSprite* s = Load(b);
    ASSERT_NE(s, nullptr);
    ASSERT_GE(s->vector->items[0].groups[0].fills[0].texture, 0);
    const Picture p = DrawAt(s, 0, 10, 10);
    int previous = -1;
    for (int x = 10; x < 42; ++x) {
        const uint32_t px = p.at(x, 12);
        const int red = static_cast<int>((px >> 16) & 0xFF);
        // The texel under the pixel's centre, shown through the white tint.
        const int want = std::min(255, static_cast<int>((x - 10 + 0.5) / 32.0 * 256.0)) * 255 / 256;
        EXPECT_NEAR(red, want, 12) << "column " << x;
        EXPECT_EQ(red, static_cast<int>(px & 0xFF)) << "grey at column " << x;
        EXPECT_GE(red, previous) << "column " << x;
        previous = red;
    }
    EXPECT_EQ(p.at(9, 12) & 0xFFFFFF, 0u);
    EXPECT_EQ(p.at(42, 12) & 0xFFFFFF, 0u);
}

TEST_F(VectorSprite, ABitmapFillShowsItsPixelsAndDoesNotRepeatWhenClamped) {
    // A 2 x 2 bitmap (red, green / blue, white), each of its pixels 4 screen pixels wide.
    Block b;
    vecblock::BitmapItem bitmap;
    bitmap.id = 7;
    bitmap.width = bitmap.height = 2;
    bitmap.data = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    b.bitmaps = {bitmap};
    const float m[6] = {1.0f / 80, 0, 0, 0, 1.0f / 80, 0};
    Shape clamp;
    clamp.id = 8;
    clamp.fills = {vecblock::Bitmap(1, 7, m)};
    Subshape sub;
    AddRect(sub, 0, 0, 320, 160);  // twice the bitmap's width
    clamp.subshapes = {sub};
    b.shapes = {clamp};
    b.frames = {{At(1, 1)}};
    CSprite* s = Load(b);
    ASSERT_NE(s, nullptr);
    ASSERT_GE(s->vector->items[0].texture, 0);
    EXPECT_EQ(s->vector->items[1].groups[0].fills[0].bitmapItem, 0);
    const Picture p = DrawAt(s, 0, 20, 20);
    EXPECT_TRUE(Near(p.at(21, 21), kShownRed)) << std::hex << p.at(21, 21);
    EXPECT_TRUE(Near(p.at(26, 21), kShownGreen)) << std::hex << p.at(26, 21);
    EXPECT_TRUE(Near(p.at(21, 26), kShownBlue)) << std::hex << p.at(21, 26);
    EXPECT_TRUE(Near(p.at(26, 26), 0xFDFDFD)) << std::hex << p.at(26, 26);
    // Beyond the bitmap's right edge the edge column is stretched, not the bitmap repeated.
    EXPECT_TRUE(Near(p.at(34, 21), kShownGreen)) << std::hex << p.at(34, 21);
    EXPECT_TRUE(Near(p.at(34, 26), 0xFDFDFD)) << std::hex << p.at(34, 26);
}

// The 2 x 2 bitmap red, green / blue, white as a PNG written by Python's zlib and struct.
std::vector<uint8_t> QuarterPng() {
    const std::string png = cltest::RunPython(R"(
import struct, sys, zlib
def chunk(tag, data):
    return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)
rows = b"\x00" + bytes([255, 0, 0, 255, 0, 255, 0, 255]) + b"\x00" + bytes([0, 0, 255, 255, 255, 255, 255, 255])
png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 2, 2, 8, 6, 0, 0, 0)) + \
      chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")
sys.stdout.write(png.hex())
)");
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < png.size(); i += 2) bytes.push_back(static_cast<uint8_t>(std::stoi(png.substr(i, 2), nullptr, 16)));
    return bytes;
}

TEST_F(VectorSprite, BitmapItemsOfEveryPixelLayoutShowTheSamePixels) {
    struct Case {
        const char* what;
        uint32_t format;
        std::vector<uint8_t> data;
        uint32_t fillKind;  // 0 repeats the bitmap beyond its edge, 1 stretches the edge
    };
    // Palette indices, each row padded to four bytes, then four palette entries R, G, B, A.
    const std::vector<uint8_t> indexed = {2, 0, 9, 9, 1, 3, 9, 9, 0, 255, 0, 255, 0, 0, 255, 255, 255, 0, 0, 255,
                                          255, 255, 255, 255};
    const std::vector<uint8_t> raw = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    const Case cases[] = {
        {"a PNG", 3, QuarterPng(), 1},
        {"palette indices in padded rows", 5, indexed, 1},
        {"palette indices, the other palette kind", 8, indexed, 0},
        {"raw pixels", 7, raw, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.data.empty());
        Block b;
        vecblock::BitmapItem bitmap;
        bitmap.id = 7;
        bitmap.format = c.format;
        bitmap.width = bitmap.height = 2;
        bitmap.data = c.data;
        if (c.format == 5 || c.format == 8) {
            // The palette is the item's third block: the writer joins the data and the alpha plane only.
            bitmap.data.assign(indexed.begin(), indexed.begin() + 8);
        }
        b.bitmaps = {bitmap};
        const float m[6] = {1.0f / 80, 0, 0, 0, 1.0f / 80, 0};
        Shape fill;
        fill.id = 8;
        fill.fills = {vecblock::Bitmap(c.fillKind, 7, m)};
        Subshape sub;
        AddRect(sub, 0, 0, 320, 160);  // twice the bitmap's width
        fill.subshapes = {sub};
        b.shapes = {fill};
        b.frames = {{At(1, 1)}};
        std::vector<uint8_t> block = b.Write();
        if (c.format == 5 || c.format == 8) {
            // Length 3 (the palette) goes in the item's header, the palette after the indices.
            const size_t lengths = 4 * 3 + 4 * 2 + 4 * 3;  // head, count, type, id, format, width, height
            block[lengths + 8] = 16;
            block.insert(block.begin() + static_cast<std::ptrdiff_t>(lengths + 12 + 8), indexed.begin() + 8,
                         indexed.end());
        }
        bytes = block;
        const int32_t index = Sprite_AddEmpty();
        CSprite* s = Sprite_Get(index);
        ASSERT_TRUE(s->LoadVector(bytes.data(), bytes.size(), 0, 0));
        s->kind = SPRITE_VECTOR;
        ASSERT_GE(s->vector->items[0].texture, 0);
        const Picture p = DrawAt(s, 0, 20, 20);
        EXPECT_TRUE(Near(p.at(21, 21), kShownRed)) << std::hex << p.at(21, 21);
        EXPECT_TRUE(Near(p.at(26, 21), kShownGreen)) << std::hex << p.at(26, 21);
        EXPECT_TRUE(Near(p.at(21, 26), kShownBlue)) << std::hex << p.at(21, 26);
        EXPECT_TRUE(Near(p.at(26, 26), 0xFDFDFD)) << std::hex << p.at(26, 26);
        // Past the bitmap's right edge: the first column again when repeating, else the edge column.
        const bool repeats = c.fillKind == 0;
        EXPECT_TRUE(Near(p.at(30, 21), repeats ? kShownRed : kShownGreen)) << std::hex << p.at(30, 21);
        EXPECT_TRUE(Near(p.at(30, 26), repeats ? kShownBlue : 0xFDFDFD)) << std::hex << p.at(30, 26);
    }
}

// A 2 x 2 JPEG bitmap of one colour, made by cjpeg, with its alpha plane compressed by Python's zlib.
struct JpegWithAlpha {
    std::vector<uint8_t> jpeg, plane;
};

JpegWithAlpha MakeJpegWithAlpha(const std::string& alphaBytes) {
    cltest::TempDir dir;
    cltest::WriteFile(dir / "in.ppm", std::string("P6\n2 2\n255\n") + std::string("\x20\x40\xF0", 3) +
                                          std::string("\x20\x40\xF0", 3) + std::string("\x20\x40\xF0", 3) +
                                          std::string("\x20\x40\xF0", 3));
    int status = -1;
    cltest::RunCommand("cjpeg -quality 100 -outfile " + cltest::ShellQuote(dir / "in.jpg") + " " +
                           cltest::ShellQuote(dir / "in.ppm"),
                       &status);
    EXPECT_EQ(status, 0);
    cltest::WriteFile(dir / "alpha.raw", alphaBytes);
    cltest::RunPython("import sys, zlib\nopen(sys.argv[2], 'wb').write(zlib.compress(open(sys.argv[1], 'rb').read()))",
                      {dir / "alpha.raw", dir / "alpha.z"});
    const std::string jpeg = cltest::ReadFile(dir / "in.jpg"), plane = cltest::ReadFile(dir / "alpha.z");
    return {std::vector<uint8_t>(jpeg.begin(), jpeg.end()), std::vector<uint8_t>(plane.begin(), plane.end())};
}

TEST_F(VectorSprite, AJpegBitmapTakesItsAlphaFromTheCompressedPlane) {
    // Transparent, opaque / opaque, transparent: over the black target the transparent quarters stay black.
    const JpegWithAlpha image = MakeJpegWithAlpha(std::string("\x00\xFF\xFF\x00", 4));
    ASSERT_FALSE(image.jpeg.empty());
    struct Case {
        const char* what;
        std::vector<uint8_t> plane;
        bool decodes;
    };
    std::vector<uint8_t> garbage(image.plane.size(), 0xA5);
    std::vector<uint8_t> shortPlane = MakeJpegWithAlpha(std::string("\x00\xFF", 2)).plane;
    const Case cases[] = {{"a plane for every pixel", image.plane, true},
                          {"a plane that does not inflate", garbage, false},
                          {"a plane for half the pixels", shortPlane, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Block b;
        vecblock::BitmapItem bitmap;
        bitmap.id = 7;
        bitmap.format = 2;
        bitmap.width = bitmap.height = 2;
        bitmap.data = image.jpeg;
        bitmap.alpha = c.plane;
        b.bitmaps = {bitmap};
        const float m[6] = {1.0f / 80, 0, 0, 0, 1.0f / 80, 0};
        Shape fill;
        fill.id = 8;
        fill.fills = {vecblock::Bitmap(1, 7, m)};
        Subshape sub;
        AddRect(sub, 0, 0, 160, 160);
        fill.subshapes = {sub};
        b.shapes = {fill};
        b.frames = {{At(1, 1)}};
        CSprite* s = Load(b);
        ASSERT_NE(s, nullptr) << "a bitmap that does not decode leaves an item that draws nothing";
        EXPECT_EQ(s->vector->items[0].texture >= 0, c.decodes);
        const Picture p = DrawAt(s, 0, 20, 20);
        const uint32_t shown = c.decodes ? 0x1F3FEF : 0;  // each channel c shown as (c * 255) div 256
        EXPECT_TRUE(Near(p.at(21, 21), 0, 6)) << std::hex << p.at(21, 21);
        EXPECT_TRUE(Near(p.at(26, 21), shown, 6)) << std::hex << p.at(26, 21);
        EXPECT_TRUE(Near(p.at(21, 26), shown, 6)) << std::hex << p.at(21, 26);
        EXPECT_TRUE(Near(p.at(26, 26), 0, 6)) << std::hex << p.at(26, 26);
    }
}

TEST_F(VectorSprite, ClippingMasksLimitTheEntriesAboveThem) {
    // On a 20 x 20 pixel square: mask A (depth 1, clips to 10) covers the left half, mask B (depth 2,
    // clips to 5) the top half; red at depth 3 covers everything, green at depth 7 the bottom half.
    Block b;
    b.box[1] = b.box[3] = 400;
    b.shapes = {SolidShape(1, RGBA(255, 255, 255), {{0, 0, 200, 400}}),
                SolidShape(2, RGBA(255, 255, 255), {{0, 0, 400, 200}}), SolidShape(3, RGBA(255, 0, 0), {{0, 0, 400, 400}}),
                SolidShape(4, RGBA(0, 255, 0), {{0, 200, 400, 400}})};
    b.frames = {{At(0, 1, 10), At(1, 2, 5), At(2, 3), At(3, 7)}};
    CSprite* s = Load(b);
    ASSERT_NE(s, nullptr);
    Picture p = DrawAt(s, 0, 40, 40);
    const auto quadrant = [](int x, int y) {
        if (x < 39 || x > 60 || y < 39 || y > 60) return 0;
        if (x == 39 || x == 40 || x == 49 || x == 50 || x == 59 || x == 60 || y == 39 || y == 40 || y == 49 ||
            y == 50 || y == 59 || y == 60)
            return -1;
        if (x < 50) return y < 50 ? 1 : 2;  // both masks: red; mask A only: green
        return 0;                            // outside mask A: nothing
    };
    EXPECT_EQ(Expect(p, quadrant, {0, kShownRed, kShownGreen}), "");

    // The masks leave the stencil as they found it: an ordinary sprite drawn next is not clipped.
    Block plain;
    plain.shapes = {SolidShape(1, RGBA(0, 0, 255), {{0, 0, 200, 200}})};
    plain.frames = {{At(0, 1)}};
    CSprite* square = Load(plain);
    ASSERT_NE(square, nullptr);
    ClearTarget();
    s->Draw(0, 40, 40, 1, 1, 0, 0xFFFFFF, 1);
    square->Draw(0, 70, 40, 1, 1, 0, 0xFFFFFF, 1);
    p = ReadBack();
    EXPECT_EQ(Expect(p, Rect(70, 40, 80, 50), {0, kShownBlue}).find("expected 0000FD"), std::string::npos);
    EXPECT_EQ(RenderState_Get(rs_id::kStencilEnable), 0);
    EXPECT_EQ(RenderState_Get(rs_id::kColourWriteEnable), 15);
}

TEST_F(VectorSprite, AntiAliasingAddsAFringeThatFadesOut) {
    // A 10 x 10 pixel square whose corners carry outward fringe vectors along its four edges.
    Block b;
    b.version = 5;
    Shape shape = SolidShape(1, RGBA(255, 0, 0), {{0, 0, 200, 200}});
    shape.subshapes[0].fringes = {0, 1, 1, 2, 2, 3, 3, 0};
    shape.subshapes[0].vectors = {-1, -1, 1, -1, 1, 1, -1, 1};
    b.shapes = {shape};
    b.frames = {{At(0, 1)}};
    CSprite* s = Load(b);
    ASSERT_NE(s, nullptr);
    const bool savedSwitch = g_Graphics.displaySwitches.vectorAntiAlias;
    const struct {
        bool on;
        int lowest, highest;  // the red of the pixel just right of the square
    } cases[] = {{false, 0, 0}, {true, 80, 180}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.on);
        g_Graphics.displaySwitches.vectorAntiAlias = c.on;
        const Picture p = DrawAt(s, 0, 20, 20);
        const int red = static_cast<int>((p.at(30, 25) >> 16) & 0xFF);
        EXPECT_GE(red, c.lowest);
        EXPECT_LE(red, c.highest);
        EXPECT_TRUE(Near(p.at(25, 25), kShownRed)) << "the inside stays solid";
        EXPECT_EQ(p.at(33, 25) & 0xFFFFFF, 0u) << "the fringe is about one pixel wide";
    }
    g_Graphics.displaySwitches.vectorAntiAlias = savedSwitch;
}

TEST_F(VectorSprite, GradientColoursBetweenStops) {
    VectorFill fill;
    EXPECT_EQ(VectorGradient_ColourAt(fill, 10), 0u) << "no stops";
    fill.stops = {{64, 0xFF000000u}, {128, 0xFFFF0000u}, {128, 0xFF00FF00u}, {192, 0x00000000u}};
    const struct {
        int32_t ratio;
        uint32_t want;
    } cases[] = {
        {-5, 0xFF000000u},  {0, 0xFF000000u},   {64, 0xFF000000u}, {96, 0xFE7F0000u},
        {128, 0xFFFF0000u}, {160, 0x7F007F00u}, {192, 0u},         {300, 0u},
    };
    for (const auto& c : cases) EXPECT_EQ(VectorGradient_ColourAt(fill, c.ratio), c.want) << c.ratio;
}

TEST_F(VectorSprite, MaskRunsGiveASizeAndPreciseMasks) {
    Block b;
    b.shapes = {SolidShape(1, RGBA(255, 0, 0), {{0, 0, 200, 200}})};
    b.frames = {{At(0, 1)}};
    b.maskWidth = 3;
    b.maskHeight = 2;
    // Two solid, one empty, then a run longer than what is left: it is cut at the mask's end.
    b.masks = {{0x81, 0x00, 0xFF}};
    CSprite* s = Load(b, 1, 1);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->width, 3);
    EXPECT_EQ(s->height, 2);
    EXPECT_TRUE(s->precise);
    ASSERT_TRUE(s->masksExist);
    ASSERT_EQ(s->masks.size(), 1u);
    EXPECT_EQ(s->masks[0].data, (std::vector<uint8_t>{1, 1, 0, 1, 1, 1}));
}

TEST_F(VectorSprite, EdgePairsAreReadButNeverCheckedNorDrawn) {
    // A stroked 10 x 10 pixel square whose subshape has no fill points, only edge pairs over its stroke.
    const struct {
        const char* what;
        std::vector<uint32_t> edges;
    } cases[] = {
        {"no edges", {}},
        {"edges over the stroke points", {0, 1, 1, 2, 2, 3, 3, 0}},
        {"edges naming no point at all", {0xFFFF, 70000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Block b;
        b.shapes = {StrokedSquare(RGBA(0, 255, 0), c.edges)};
        b.frames = {{At(0, 1)}};
        CSprite* s = Load(b);
        ASSERT_NE(s, nullptr);
        const Picture p = DrawAt(s, 0, 40, 50);
        EXPECT_EQ(Expect(p, Rect(40, 50, 50, 60), {0, kShownGreen}), "");
    }
}

// ---- Damaged blocks ----

Block GoodBlock() {
    Block b;
    b.shapes = {SolidShape(1, RGBA(255, 0, 0), {{0, 0, 200, 200}})};
    b.frames = {{At(0, 1)}, {At(0, 2)}};
    b.maskWidth = 2;
    b.maskHeight = 2;
    b.masks = {{0x83}};
    return b;
}

TEST_F(VectorSprite, EveryCutShortBlockIsRefused) {
    const std::vector<uint8_t> whole = GoodBlock().Write();
    CSprite sprite;
    ASSERT_TRUE(sprite.LoadVector(whole.data(), whole.size(), 0, 0));
    for (size_t n = 0; n < whole.size(); ++n) {
        // A copy of exactly n bytes, so reading past it is caught by the sanitizer build too.
        std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
        CSprite s;
        EXPECT_FALSE(s.LoadVector(cut.data(), cut.size(), 0, 0)) << n << " bytes";
        EXPECT_EQ(s.vector, nullptr);
    }
    EXPECT_FALSE(sprite.LoadVector(nullptr, 0, 0, 0));
}

TEST_F(VectorSprite, DamagedCountsAndIndicesAreRefused) {
    struct Case {
        const char* what;
        std::function<void(Block&)> damage;
        std::function<void(std::vector<uint8_t>&)> patch;
    };
    auto word = [](std::vector<uint8_t>& b, size_t at, uint32_t w) {
        for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(w >> (8 * i));
    };
    const Case cases[] = {
        {"a triangle index past the points", [](Block& b) { b.shapes[0].subshapes[0].triangles[4] = 4; }, nullptr},
        {"a huge item count", nullptr, [&](std::vector<uint8_t>& b) { word(b, 8, 0x7FFFFFFF); }},
        {"a table block longer than the data", nullptr, [&](std::vector<uint8_t>& b) { word(b, 0, 0x8FFFFFFF); }},
        {"a huge style group count", nullptr, [&](std::vector<uint8_t>& b) { word(b, 36, 0xFFFFFFF0); }},
        {"a huge fill point count", nullptr, [&](std::vector<uint8_t>& b) { word(b, 40 + 12 + 8 + 12, 0x10000000); }},
        {"a huge frame count", [](Block& b) { b.frames.clear(); },
         [&](std::vector<uint8_t>& b) { word(b, b.size() - 40, 0x40000000); }},
        {"a huge mask", [](Block& b) { b.maskWidth = 100000; b.maskHeight = 100000; }, nullptr},
        {"a mask larger than any image", [](Block& b) { b.maskWidth = 16384; b.maskHeight = 16384; }, nullptr},
        {"a mask longer than the block", nullptr, [&](std::vector<uint8_t>& b) { word(b, b.size() - 8, 9); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Block b = GoodBlock();
        if (c.damage) c.damage(b);
        std::vector<uint8_t> bytes = b.Write();
        if (c.patch) c.patch(bytes);
        CSprite s;
        EXPECT_FALSE(s.LoadVector(bytes.data(), bytes.size(), 0, 0));
        EXPECT_EQ(s.vector, nullptr);
    }
}

// ---- Files loaded at run time ----

class VectorFile : public VectorSprite, public SaveFolders {};

TEST_F(VectorFile, KxsFilesLoadAsVectorSpritesAndDamagedOnesAreRefused) {
    Block b = GoodBlock();
    b.box[0] = -40;
    b.box[2] = -60;
    const std::vector<uint8_t> good = b.Write();
    cltest::WriteFile(game + "shape.kxs", std::string(good.begin(), good.end()));
    cltest::WriteFile(game + "broken.KXS", std::string(good.begin(), good.begin() + 20));
    const int32_t before = Sprite_Count();
    EXPECT_EQ(Sprite_AddFromFile("broken.KXS", 1, true, false, false, true, 0, 0), -1);
    EXPECT_EQ(Sprite_Count(), before);
    const int32_t index = Sprite_AddFromFile("shape.kxs", 1, true, false, false, true, 3, 4);
    ASSERT_GE(index, 0);
    CSprite* s = Sprite_Get(index);
    EXPECT_EQ(s->kind, SPRITE_VECTOR);
    EXPECT_EQ(s->frameCount, 2);
    EXPECT_EQ(s->originX, 3);
    EXPECT_EQ(s->originY, 4);
    // The frame block's box: left -2, top -3 pixels.
    EXPECT_EQ((std::vector<int32_t>{s->bboxLeft, s->bboxTop, s->bboxRight, s->bboxBottom}),
              (std::vector<int32_t>{-2, -3, 10, 10}));
    const Picture p = DrawAt(s, 0, 40, 40);
    EXPECT_EQ(Expect(p, Rect(37, 36, 47, 46), {0, kShownRed}), "");
    EXPECT_FALSE(Sprite_Replace(index, "broken.KXS", 1, true, false, false, true, 0, 0));
    EXPECT_TRUE(Sprite_Replace(index, "shape.kxs", 1, true, false, false, true, 0, 0));
    EXPECT_EQ(Sprite_Get(index)->kind, SPRITE_VECTOR);
}

}  // namespace

// 32-bit bitmaps: builders, gradients, background removal and edge smoothing, bounds, scaling,
// conversions to and from platform bitmaps, and the serialised forms (made with Python's zlib).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "graphics/bitmap.h"
#include "graphics/bitmap32.h"
#include "platform/stream.h"
#include "support/test_support.h"

namespace {

using Bitmap = std::unique_ptr<CBitmap32>;

// A bitmap with the given pixel words, row by row.
Bitmap Make(int32_t width, int32_t height, const std::vector<uint32_t>& words) {
    // The list must hold exactly width * height words: the copy length comes from the list, and
    // the expectation records a mismatch without stopping the copy.
    Bitmap bitmap(CBitmap32::CreateFilled(width, height, 0));
    int32_t size = 0;
    uint8_t* pixels = bitmap->GetPixelData(&size);
    EXPECT_EQ(static_cast<size_t>(size), words.size() * 4);
    memcpy(pixels, words.data(), words.size() * 4);
    return bitmap;
}

// Reads pixels in the order Make takes them, so index i of the result is pixel (i % width, i /
// width) and the two can be compared directly.
std::vector<uint32_t> Words(const CBitmap32& bitmap) {
    std::vector<uint32_t> out;
    for (int32_t y = 0; y < bitmap.GetHeight(); y++)
        for (int32_t x = 0; x < bitmap.GetWidth(); x++) out.push_back(bitmap.Pixel(x, y));
    return out;
}

// All four edges are inclusive, so a single pixel at (2, 3) is {2, 3, 2, 3}.
bool Equal(const Bitmap32Bounds& a, const Bitmap32Bounds& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Joins the scanlines from row 0 down, taking stride bytes from each; asking for a scanline also
// creates the pixel block if there is none yet.
std::string Rows(TBitmap& bitmap) {
    std::string out;
    for (int32_t y = 0; y < bitmap.GetHeight(); y++) {
        uint8_t* row = nullptr;
        int32_t stride = 0;
        bitmap.GetScanline(y, &row, &stride);
        out.append(reinterpret_cast<char*>(row), static_cast<size_t>(stride));
    }
    return out;
}

// Colour values are laid out 0xBBGGRR while pixel words are 0xAARRGGBB, so red is 0x0000FF as a
// colour but 0xFFFF0000 as a pixel. Mixing the two kinds swaps red and blue.
constexpr uint32_t kRedColour = 0x0000FF, kMagentaColour = 0xFF00FF;
constexpr uint32_t kRed = 0xFFFF0000, kBlue = 0xFF0000FF, kMagenta = 0xFFFF00FF, kGreen = 0xFF00FF00;

}  // namespace

TEST(Bitmap32, BuildersAndValidity) {
    // Sizes below 1 are raised to 1 rather than refused, so 0 x -3 gives one opaque pixel.
    Bitmap filled(CBitmap32::CreateFilled(0, -3, kRedColour));
    ASSERT_TRUE(filled->IsValid());
    EXPECT_EQ(filled->GetWidth(), 1);
    EXPECT_EQ(filled->GetHeight(), 1);
    EXPECT_EQ(Words(*filled), std::vector<uint32_t>{kRed}) << "colour values carry red in the low byte";

    Bitmap source = Make(3, 2, {1, 2, 3, 4, 5, 6});
    Bitmap whole(CBitmap32::CreateSubImage(source.get(), 0, 0, 3, 2));
    EXPECT_EQ(Words(*whole), Words(*source));
    Bitmap part(CBitmap32::CreateSubImage(source.get(), 1, 1, 2, 1));
    EXPECT_EQ(Words(*part), (std::vector<uint32_t>{5, 6}));
    // In turn: one column too wide, one row too tall, a negative start, a right edge at 4 of 3, an
    // empty width, and a width where x + w overflows int32_t. A bounds check that simply added the
    // last pair would wrap to a negative number and let it through.
    struct Rect {
        int32_t x, y, w, h;
    } refused[] = {{0, 0, 4, 2}, {0, 0, 3, 3}, {-1, 0, 1, 1}, {2, 0, 2, 1}, {0, 0, 0, 1}, {1, 1, 0x7FFFFFFF, 1}};
    for (const Rect& r : refused) {
        // A refused rectangle still gives an object, marked invalid and without pixels, so callers
        // test IsValid() and not the pointer.
        Bitmap sub(CBitmap32::CreateSubImage(source.get(), r.x, r.y, r.w, r.h));
        EXPECT_FALSE(sub->IsValid()) << r.x << "," << r.y << " " << r.w << "x" << r.h;
        EXPECT_EQ(sub->GetPixelData(nullptr), nullptr);
    }

    Bitmap invalid(CBitmap32::CreateSubImage(source.get(), 0, 0, 9, 9));
    Bitmap copyOfInvalid(CBitmap32::CreateCopy(invalid.get()));
    EXPECT_FALSE(copyOfInvalid->IsValid());
    Bitmap copy(CBitmap32::CreateCopy(source.get()));
    EXPECT_EQ(Words(*copy), Words(*source));
    // A copy has its own pixel memory, so writing to one bitmap cannot change the other.
    EXPECT_NE(copy->GetPixelData(nullptr), source->GetPixelData(nullptr));
    // Assigning an invalid bitmap drops the pixels the target held; it does not keep the old
    // image.
    copy->Assign(invalid.get());
    EXPECT_FALSE(copy->IsValid());

    // 100000 * 100000 pixels need 40,000,000,000 bytes, far more than the int32_t byte count can
    // express.
    Bitmap huge(CBitmap32::CreateFilled(100000, 100000, 0));
    EXPECT_FALSE(huge->IsValid());
}

TEST(Bitmap32, GradientBlendsRoundHalfToEven) {
    // The blend position is x / width, not x / (width - 1), so two pixels sit at 0 and 0.5: 255 *
    // 0.5 = 127.5 rounds to 128, which is 0x80. The last pixel stops short of the second colour.
    Bitmap two(CBitmap32::CreateGradient(2, 1, 0x000000, 0xFFFFFF, kGradientHorizontal));
    EXPECT_EQ(Words(*two), (std::vector<uint32_t>{0xFF000000, 0xFF808080}));
    Bitmap vertical(CBitmap32::CreateGradient(1, 4, kRedColour, 0xFF0000, kGradientVertical));
    // t = 0, 0.25, 0.5, 0.75 from red to blue: 255 * 0.75 = 191.25, 127.5 -> 128, 63.75.
    EXPECT_EQ(Words(*vertical), (std::vector<uint32_t>{0xFFFF0000, 0xFFBF0040, 0xFF800080, 0xFF4000BF}));
    // The position is the distance to the nearest edge over half the side, here 2.5. Pixel (0, 3)
    // touches the left edge and gets 0; (1, 1) gets 0.4 * 255 = 102 = 0x66; (2, 2) gets 0.8 * 255
    // = 204 = 0xCC.
    Bitmap rectangle(CBitmap32::CreateGradient(5, 5, 0x000000, 0xFFFFFF, kGradientRectangle));
    EXPECT_EQ(rectangle->Pixel(0, 3), 0xFF000000u);
    EXPECT_EQ(rectangle->Pixel(1, 1), 0xFF666666u);  // 1 / 2.5 of the way
    EXPECT_EQ(rectangle->Pixel(2, 2), 0xFFCCCCCCu);  // 2 / 2.5
    // Both colours are white, so the opaque black result cannot have come from blending: a kind
    // that is not known paints black.
    Bitmap unknown(CBitmap32::CreateGradient(2, 2, 0xFFFFFF, 0xFFFFFF, 9));
    EXPECT_EQ(Words(*unknown), std::vector<uint32_t>(4, 0xFF000000));

    // One-pixel-wide images never divide by zero: the far colour is never reached.
    for (int32_t kind = 0; kind <= 5; kind++) {
        for (auto [w, h] : {std::pair{1, 7}, std::pair{7, 1}, std::pair{1, 1}}) {
            Bitmap g(CBitmap32::CreateGradient(w, h, 0x102030, 0xF0E0D0, kind));
            for (uint32_t word : Words(*g)) {
                // Red is the low byte of a colour value, so the blend runs from 0x30 towards 0xD0.
                // The upper limit is strict because the position stays below 1, and a kind that
                // fell back to black would give 0 and fail the lower limit.
                const uint32_t red = word >> 16 & 0xFF;
                EXPECT_TRUE(red >= 0x30 && red < 0xD0) << "kind " << kind << " " << w << "x" << h;
            }
        }
    }
}

// The ellipse gradient paints shrinking ellipses one after another; compare with painting them.
TEST(Bitmap32, EllipseGradientMatchesPaintingEveryStep) {
    for (auto [w, h] :
         {std::pair{1, 1}, std::pair{5, 3}, std::pair{8, 8}, std::pair{9, 14}, std::pair{17, 6}, std::pair{32, 31}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        const uint32_t c1 = 0x204060, c2 = 0xE0C0A0;
        // Positions start at 0, so corner pixels that no ellipse covers keep the first colour.
        std::vector<double> t(static_cast<size_t>(w * h), 0.0);
        const double half = std::min(w, h) / 2.0;
        // Comparing i with the fractional half keeps both radii above zero: a smaller side of 3
        // gives half = 1.5 and steps 0 and 1, the last with a radius of 0.5.
        for (int i = 0; i < half; i++) {
            const double a = (w - 2.0 * i) / 2.0, b = (h - 2.0 * i) / 2.0;
            for (int y = i; y < h - i; y++)
                for (int x = i; x < w - i; x++) {
                    const double dx = x - w / 2.0, dy = y - h / 2.0;
                    // Pixels are measured by their top-left corner, not their centre. Later,
                    // smaller ellipses overwrite earlier ones, so a pixel ends with the position
                    // of the innermost ellipse that contains it.
                    if (dx * dx / (a * a) + dy * dy / (b * b) <= 1.0) t[static_cast<size_t>(y * w + x)] = i / half;
                }
        }
        Bitmap g(CBitmap32::CreateGradient(w, h, c1, c2, kGradientEllipse));
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                const double k = t[static_cast<size_t>(y * w + x)];
                uint32_t expected = 0xFF000000;
                for (int shift : {0, 8, 16}) {
                    const double v = ((c1 >> shift) & 0xFF) * (1 - k) + ((c2 >> shift) & 0xFF) * k;
                    // Moves each channel from colour order to pixel order: shift 0 (red) goes to
                    // bit 16, 8 stays, and 16 (blue) goes to bit 0. nearbyint rounds halves to
                    // even in the default rounding mode, as the gradient must.
                    expected |= static_cast<uint32_t>(std::nearbyint(v)) << (16 - shift);
                }
                ASSERT_EQ(g->Pixel(x, y), expected) << x << "," << y;
            }
    }
}

TEST(Bitmap32, RemovingMagentaLeavesNoMagentaFringe) {
    const uint32_t M = kMagenta;
    Bitmap bitmap = Make(5, 4, {M, M,      M,     M, M,  //
                                M, kRed,   kBlue, M, M,  //
                                M, kGreen, M,     M, M,  //
                                M, M,      M,     M, M});
    bitmap->RemoveBackground();
    const std::vector<uint32_t> words = Words(*bitmap);
    for (size_t i = 0; i < words.size(); i++) {
        // Indexes are y * 5 + x, so 6, 7 and 11 are the red, blue and green pixels; the rest must
        // become transparent.
        const bool object = i == 6 || i == 7 || i == 11;
        EXPECT_EQ(words[i] >> 24, object ? 0xFFu : 0u) << i;
    }
    // Neighbours are tried left, right, above, below; filled pixels never serve as sources.
    EXPECT_EQ(words[1], kRed & 0xFFFFFF) << "below";
    EXPECT_EQ(words[5], kRed & 0xFFFFFF) << "right";
    EXPECT_EQ(words[8], kBlue & 0xFFFFFF) << "left";
    // Pixel (2, 2) has green on its left and blue above it, which settles the order between those
    // two.
    EXPECT_EQ(words[12], kGreen & 0xFFFFFF) << "left before above";
    EXPECT_EQ(words[16], kGreen & 0xFFFFFF) << "above";
    // Both direct neighbours of the corner, 1 and 5, were background too. They now carry red, but
    // using them as sources would spread colours further with each step.
    EXPECT_EQ(words[0], M & 0xFFFFFF) << "no opaque neighbour: colour kept";

    // Through the platform-bitmap path too, with the key taken from the bottom-left pixel.
    Bitmap keyed = Make(2, 2, {kBlue, kRed, kMagenta, kRed});
    std::unique_ptr<TBitmap> platform(keyed->ToBitmap24());
    Bitmap loaded(CBitmap32::CreateFromBitmap(platform.get(), true, false));
    EXPECT_EQ(Words(*loaded), (std::vector<uint32_t>{kBlue, kRed, kRed & 0xFFFFFF, kRed}));
}

TEST(Bitmap32, SmoothingTakesAlphaAroundTransparentPixels) {
    const uint32_t O = 0xFF808080, T = 0x00808080;
    // Each transparent neighbour costs a pixel 32 of its alpha, diagonals included: (1, 0) touches
    // one and gets 255 - 32 = 223, the centre touches both corners and gets 255 - 64 = 191, and
    // (2, 0) touches none.
    Bitmap bitmap = Make(3, 3,
                         {T, O, O,  //
                          O, O, O,  //
                          O, O, T});
    bitmap->SmoothEdges();
    EXPECT_EQ(bitmap->Pixel(1, 0) >> 24, 223u);
    EXPECT_EQ(bitmap->Pixel(1, 1) >> 24, 191u) << "two transparent neighbours";
    EXPECT_EQ(bitmap->Pixel(2, 0) >> 24, 255u);

    // A pixel that reaches 0 during the pass counts as transparent when the scan reaches it.
    Bitmap chain = Make(3, 1, {T, 0x20808080, 0x40808080});
    chain->SmoothEdges();
    EXPECT_EQ(Words(*chain), (std::vector<uint32_t>{T, T, 0x20808080}));
    Bitmap weak = Make(2, 1, {T, 0x1F808080});
    weak->SmoothEdges();
    EXPECT_EQ(weak->Pixel(1, 0), 0x1F808080u) << "alpha below 32 is left";
}

TEST(Bitmap32, OpaqueBounds) {
    Bitmap clear(CBitmap32::CreateFilled(10, 10, 0));
    int32_t size = 0;
    uint8_t* pixels = clear->GetPixelData(&size);
    // CreateFilled makes opaque pixels even for colour 0, so the alpha has to be cleared by hand.
    memset(pixels, 0, static_cast<size_t>(size));
    // With no visible pixel the result is inverted, left 9 beyond right 0, and that is how a
    // caller can tell an empty image.
    EXPECT_TRUE(Equal(clear->GetOpaqueBounds(), {9, 9, 0, 0}));
    Bitmap one = Make(4, 5, std::vector<uint32_t>(20, 0x00FFFFFF));
    int32_t bytes = 0;
    // Word 4 * 3 + 2 is pixel (2, 3). An alpha of 1 is enough to count, while the white of the
    // other pixels is ignored because their alpha is 0.
    reinterpret_cast<uint32_t*>(one->GetPixelData(&bytes))[4 * 3 + 2] = 0x01000000;
    EXPECT_TRUE(Equal(one->GetOpaqueBounds(), {2, 3, 2, 3}));
    Bitmap invalid(CBitmap32::CreateSubImage(one.get(), 3, 0, 2, 1));
    // An invalid bitmap gives the same bounds as one visible pixel at (0, 0), so validity has to
    // be checked separately.
    EXPECT_TRUE(Equal(invalid->GetOpaqueBounds(), {0, 0, 0, 0}));
}

TEST(Bitmap32, ResizeTakesNearestSourcePixels) {
    std::vector<uint32_t> words;
    for (uint32_t i = 0; i < 16; i++) words.push_back(i);
    Bitmap bitmap = Make(4, 4, words);
    // The source column is x * oldWidth / newWidth rounded down, and rows work alike: 2 x 2 picks
    // columns and rows 0 and 2, giving 0, 2, 8 and 10.
    bitmap->Resize(2, 2);
    EXPECT_EQ(Words(*bitmap), (std::vector<uint32_t>{0, 2, 8, 10}));
    // Works on the 2 x 2 result, not the original: columns 0, 1 and 2 map to 0 * 2 / 3, 1 * 2 / 3
    // and 2 * 2 / 3, which are 0, 0 and 1.
    bitmap->Resize(3, 1);
    EXPECT_EQ(Words(*bitmap), (std::vector<uint32_t>{0, 0, 2}));
    int32_t size = 0;
    bitmap->GetPixelData(&size);
    EXPECT_EQ(size, 12);
    // Sizes that cannot be used leave the bitmap at its earlier size instead of making it invalid.
    for (auto [w, h] : {std::pair{0, 1}, std::pair{1, -1}, std::pair{100000, 100000}}) {
        bitmap->Resize(w, h);
        EXPECT_EQ(bitmap->GetWidth(), 3);
    }
}

TEST(Bitmap32, AlphaFromAnotherBitmapOverTheCommonArea) {
    Bitmap bitmap = Make(3, 1, {0xFF112233, 0x40112233, 0xFF112233});
    Bitmap mask = Make(2, 2, {0xFF030609, 0xFFFFFFFF, 0, 0});
    // The first mask pixel averages 3, 6 and 9 to an alpha of 6. White leaves the second pixel at
    // 0x40 rather than raising it to 255, and the third lies beyond the mask's width of 2 and is
    // left alone.
    bitmap->SetAlphaFromBitmap(mask.get());
    EXPECT_EQ(Words(*bitmap), (std::vector<uint32_t>{0x06112233, 0x40112233, 0xFF112233}));
    bitmap->SetAlphaFromBitmap(nullptr);
    EXPECT_EQ(bitmap->Pixel(0, 0), 0x06112233u);
}

TEST(Bitmap32, PlatformBitmapConversions) {
    Bitmap bitmap = Make(2, 1, {0x80112233, 0xFF445566});
    // The 24-bit form drops alpha and stores blue, green, red; the 32-bit form stores red, green,
    // blue, alpha.
    std::unique_ptr<TBitmap> b24(bitmap->ToBitmap24()), b32(bitmap->ToBitmap32());
    EXPECT_EQ(b24->GetPixelFormat(), kBitmapFormat24);
    EXPECT_EQ(cltest::ToHex(Rows(*b24).data(), 6), "332211665544");
    EXPECT_EQ(b32->GetPixelFormat(), kBitmapFormat32);
    EXPECT_EQ(cltest::ToHex(Rows(*b32).data(), 8), "11223380445566ff") << "PNG row order";

    // From platform bitmaps: opaque reading replaces alpha, RGBA reading keeps it.
    std::unique_ptr<TBitmap> bgra(TBitmap_Create());
    bgra->SetWidth(2);
    bgra->SetHeight(1);
    uint8_t* row = nullptr;
    // Asking for the scanline allocates the block, so the width and height must be set first.
    bgra->GetScanline(0, &row, nullptr);
    // The bytes are blue, green, red, alpha. The second pixel has alpha 0, so the two readings
    // must differ: one forces 0xFF, the other keeps 0x00.
    memcpy(row, "\x33\x22\x11\x80\x66\x55\x44\x00", 8);
    Bitmap opaque(CBitmap32::CreateFromBitmap(bgra.get(), false, false));
    EXPECT_EQ(Words(*opaque), (std::vector<uint32_t>{0xFF112233, 0xFF445566}));
    Bitmap keep(CBitmap32::CreateFromBitmapEx(bgra.get(), false, false, true));
    EXPECT_EQ(Words(*keep), (std::vector<uint32_t>{0x80112233, 0x00445566}));
    Bitmap from24(CBitmap32::CreateFromBitmap(b24.get(), false, false));
    EXPECT_EQ(Words(*from24), (std::vector<uint32_t>{0xFF112233, 0xFF445566}));

    // The RGBA reading needs an alpha channel, so a 24-bit source is refused.
    Bitmap refusedRGBA(CBitmap32::CreateFromBitmapRGBA(b24.get(), false, false));
    EXPECT_FALSE(refusedRGBA->IsValid());
    std::unique_ptr<TBitmap> b16(TBitmap_Create());
    b16->SetPixelFormat(kBitmapFormat16);
    b16->SetWidth(2);
    b16->SetHeight(2);
    Bitmap refused16(CBitmap32::CreateFromBitmap(b16.get(), false, false));
    EXPECT_FALSE(refused16->IsValid());
    Bitmap fromNothing(CBitmap32::CreateFromBitmap(nullptr, true, true));
    EXPECT_FALSE(fromNothing->IsValid());
}

TEST(Bitmap32, SerialisedForms) {
    // Streams written with Python's struct and zlib: version 540 compressed, 800 plain.
    const std::string program = R"PY(
import struct, zlib, sys
pixels = bytes(range(24))
z = zlib.compress(pixels)
forms = [
    struct.pack('<iiii', 540, 1, 3, 2) + struct.pack('<i', len(z)) + z,
    struct.pack('<ii', 540, 0),
    struct.pack('<iii', 800, 3, 2) + struct.pack('<i', 24) + pixels,
    struct.pack('<iii', 800, 3, 2) + struct.pack('<i', 10) + pixels[:10],
    struct.pack('<iiii', 540, 1, 3, 2) + struct.pack('<i', len(z)) + z[:len(z) // 2],
    struct.pack('<iiii', 540, 1, 30000, 30000) + struct.pack('<i', len(z)) + z + struct.pack('<i', 77),
    struct.pack('<iii', 800, 0, 2) + struct.pack('<i', 0),
    struct.pack('<i', 541) + pixels,
    b'',
]
for f in forms: print(f.hex())
)PY";
    int status = -1;
    const std::string out = cltest::RunPython(program, {}, &status);
    ASSERT_EQ(status, 0);
    std::vector<std::string> forms;
    // An empty form prints a bare newline, which gives an empty string here, so the empty stream
    // still counts as the ninth form.
    for (size_t at = 0, end; (end = out.find('\n', at)) != std::string::npos; at = end + 1) {
        std::string bytes;
        for (size_t i = at; i + 1 < end; i += 2) bytes += static_cast<char>(std::stoi(out.substr(i, 2), nullptr, 16));
        forms.push_back(bytes);
    }
    ASSERT_EQ(forms.size(), 9u);

    std::vector<uint32_t> expected;
    // Pixel words are little-endian in the stream: bytes 0, 1, 2, 3 make 0x03020100.
    for (uint32_t i = 0; i < 24; i += 4) expected.push_back(i | (i + 1) << 8 | (i + 2) << 16 | (i + 3) << 24);
    // Ten bytes fill two words and half of a third, 08 09 giving 0x0908; pixels the data does not
    // reach are fully zero.
    std::vector<uint32_t> partial = {expected[0], expected[1], 0x0908, 0, 0, 0};
    // Paired with the Python list by index, so an entry added to one needs its partner at the same
    // place in the other.
    struct Case {
        const char* name;
        bool valid;
        std::vector<uint32_t> words;
    } cases[] = {
        {"540 compressed", true, expected}, {"540 marked invalid", false, {}},
        {"800 plain", true, expected},      {"800 with fewer bytes than pixels", true, partial},
        {"540 damaged section", false, {}}, {"540 size beyond the limit", false, {}},
        {"800 zero width", false, {}},      {"unknown version", false, {}},
        {"empty stream", false, {}},
    };
    for (size_t i = 0; i < forms.size(); i++) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        CStream stream(0);
        stream.Write(forms[i].data(), static_cast<int64_t>(forms[i].size()));
        // Writing leaves the position at the end, so the stream is rewound before reading.
        stream.SetPosition(0);
        Bitmap bitmap(CBitmap32::CreateFromStream(&stream));
        EXPECT_EQ(bitmap->IsValid(), c.valid);
        if (c.valid) {
            EXPECT_EQ(Words(*bitmap), c.words);
        }
        // Form 5 is the 30000 x 30000 one, with 77 written after its section. Reading 77 shows
        // that a refusal still moves the stream past the data, which keeps whatever follows
        // readable.
        if (i == 5) {
            EXPECT_EQ(stream.ReadInteger(), 77) << "the refused section is skipped whole";
        }
    }
}

// Colour conversions: the fixed cases, hue/saturation/value against Python's colorsys, and blends
// against exact arithmetic in Python (single-precision 1 - amount, ties to even).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "graphics/colour.h"
#include "support/test_support.h"

namespace {

// Checks conversions between packed colours and hue, saturation and value bytes, and the blending
// of two colours. Small tables pin the edge cases; then two Python programs with fixed seeds print
// 3000 random cases each, which are parsed line by line and run through the same functions. The
// hue tests allow a difference of one byte, while blends must match exactly.
ColourHSVBytes HSVOf(uint32_t colour) {
    ColourHSVBytes hsv;
    Colour_ToHSVBytes(&hsv, colour);
    return hsv;
}

uint32_t ColourOfHSV(int h, int s, int v) {
    ColourHSVBytes hsv;
    Colour_MakeHSVBytes(&hsv, h, s, v);
    return Colour_HSVBytesToColour(&hsv);
}

}  // namespace

TEST(Colour, FixedCases) {
    // Packed colours hold red in the low byte. Hue spreads the full circle over 0 to 255, so 330
    // degrees is 330 / 360 x 255 = 233.75, stored as 234. Greys have no hue or saturation and give
    // 0 for both.
    struct HSVCase {
        uint32_t colour;
        int hue, saturation, value;
    } toHSV[] = {
        {0x0000FF, 0, 255, 255},    // red
        {0xFF0000, 170, 255, 255},  // blue: 240 / 360 x 255
        {0x00FF00, 85, 255, 255},   // green
        {0x000000, 0, 0, 0},       {0xFFFFFF, 0, 0, 255},
        {0x808080, 0, 0, 128},     {0x7F00FF, 234, 255, 255},  // red and blue: 330 degrees
        {0x12FFFFFF, 0, 0, 255},                               // the top byte is ignored
    };
    for (const HSVCase& c : toHSV) {
        SCOPED_TRACE(c.colour);
        const ColourHSVBytes hsv = HSVOf(c.colour);
        EXPECT_EQ(hsv.hue, c.hue);
        EXPECT_EQ(hsv.saturation, c.saturation);
        EXPECT_EQ(hsv.value, c.value);
    }
    EXPECT_EQ(ColourOfHSV(0, 0, 128), 0x808080u);
    EXPECT_EQ(ColourOfHSV(0, 255, 255), 0x0000FFu);
    EXPECT_EQ(ColourOfHSV(255, 255, 255), 0x0000FFu) << "hue 255 is 360 degrees, which is 0";
    EXPECT_EQ(ColourOfHSV(170, 255, 255), 0xFF0000u);

    ColourRGBBytes rgb;
    // A component above 255 keeps its low byte, so 0x133 becomes 0x33; packing then puts blue on
    // top and red at the bottom.
    Colour_MakeRGBBytes(&rgb, 0x11, 0x22, 0x133);
    EXPECT_EQ(rgb.blue, 0x33);
    EXPECT_EQ(Colour_RGBBytesToColour(&rgb), 0x332211u);
}

TEST(Colour, MergeRoundsHalvesToEvenAndWraps) {
    // Each channel is a x (1 - amount) + b x amount, rounded and cut to its low byte, so amounts
    // outside 0 to 1 wrap instead of clamping: 510 is 0x1FE and leaves 0xFE. The top byte of the
    // inputs does not reach the result.
    struct Case {
        uint32_t a, b;
        float amount;
        uint32_t expected;
    } cases[] = {
        {0x000000, 0x0000FF, 0.5f, 0x000080},   // 127.5 -> 128
        {0x000000, 0x0000FF, 2.0f, 0x0000FE},   // 510 keeps its low byte
        {0x000000, 0x000001, 0.5f, 0x000000},   // 0.5 -> 0
        {0x000000, 0x000003, 0.5f, 0x000002},   // 1.5 -> 2
        {0x0000FF, 0x000000, -1.0f, 0x0000FE},  // 255 x 2
        {0xFF000000, 0x00FFFFFF, 0.0f, 0x000000}, {0x102030, 0x405060, 1.0f, 0x405060},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.amount);
        EXPECT_EQ(Colour_Merge(c.a, c.b, c.amount), c.expected);
    }
    EXPECT_EQ(Colour_MergeDouble(0x000000, 0xFFFFFF, 0.5), 0x808080u);
}

// Python's colorsys works in doubles; the single-precision steps may land one byte apart.
TEST(Colour, HueSaturationValueAgreeWithColorsys) {
    const std::string program = R"PY(
import colorsys, random
random.seed(7)
for _ in range(3000):
    r, g, b = (random.randrange(256) for _ in range(3))
    h, s, v = colorsys.rgb_to_hsv(r / 255, g / 255, b / 255)
    H, S, V = (random.randrange(256) for _ in range(3))
    rr, gg, bb = colorsys.hsv_to_rgb((H / 255) % 1.0, S / 255, V / 255)
    print(r, g, b, int(h * 255 + 0.5), int(s * 255 + 0.5), int(v * 255 + 0.5),
          H, S, V, int(rr * 255 + 0.5), int(gg * 255 + 0.5), int(bb * 255 + 0.5))
)PY";
    int status = -1;
    std::istringstream lines(cltest::RunPython(program, {}, &status));
    ASSERT_EQ(status, 0);
    int count = 0;
    int r, g, b, h, s, v, H, S, V, rr, gg, bb;
    // The order of reading must follow the order of the print call in the program. Reading stops
    // at the first incomplete line, and the count after the loop catches output that ended early.
    while (lines >> r >> g >> b >> h >> s >> v >> H >> S >> V >> rr >> gg >> bb) {
        count++;
        const ColourHSVBytes hsv = HSVOf(static_cast<uint32_t>(b << 16 | g << 8 | r));
        // Hue is a circle on which 255 and 0 are the same, so the gap is taken the shorter way
        // round: 254 against 0 differs by 254 one way but only 1 the other.
        const int hueGap = std::abs(hsv.hue - h);
        EXPECT_TRUE(std::min(hueGap, 255 - hueGap) <= 1 && std::abs(hsv.saturation - s) <= 1 &&
                    std::abs(hsv.value - v) <= 1)
            << r << " " << g << " " << b << " gave " << +hsv.hue << " " << +hsv.saturation << " " << +hsv.value;
        const uint32_t colour = ColourOfHSV(H, S, V);
        const int cr = colour & 0xFF, cg = colour >> 8 & 0xFF, cb = colour >> 16 & 0xFF;
        EXPECT_TRUE(std::abs(cr - rr) <= 1 && std::abs(cg - gg) <= 1 && std::abs(cb - bb) <= 1)
            << H << " " << S << " " << V << " gave " << cr << " " << cg << " " << cb;
    }
    EXPECT_EQ(count, 3000);
}

TEST(Colour, MergeMatchesExactArithmetic) {
    // The amount is rounded to single precision before use and printed as the hex of its four
    // bytes, so no decimal conversion can change it on the way. Python's round takes ties to even,
    // and masking with 255 wraps negative sums as well.
    const std::string program = R"PY(
import random, struct
random.seed(11)
f32 = lambda x: struct.unpack('<f', struct.pack('<f', x))[0]
for _ in range(3000):
    a, b = random.randrange(1 << 24), random.randrange(1 << 24)
    t = f32(random.choice([random.random(), random.uniform(-2, 3), random.randrange(9) / 8]))
    keep = f32(1.0 - t)
    out = 0
    for shift in (0, 8, 16):
        out |= (round((a >> shift & 255) * keep + (b >> shift & 255) * t) & 255) << shift
    print(a, b, struct.pack('<f', t).hex(), out)
)PY";
    int status = -1;
    std::istringstream lines(cltest::RunPython(program, {}, &status));
    ASSERT_EQ(status, 0);
    int count = 0;
    uint32_t a, b, expected;
    std::string bits;
    while (lines >> a >> b >> bits >> expected) {
        count++;
        uint32_t word = 0;
        // The bytes are printed lowest first, so the word is built from the last pair back: 0.5
        // arrives as "0000003f" and becomes 0x3F000000.
        for (int i = 3; i >= 0; i--)
            word = word << 8 | static_cast<uint32_t>(std::stoi(bits.substr(i * 2, 2), nullptr, 16));
        float t;
        // Copies the bits into the float; a cast would convert the integer's value instead.
        memcpy(&t, &word, 4);
        ASSERT_EQ(Colour_Merge(a, b, t), expected) << a << " " << b << " " << t;
    }
    EXPECT_EQ(count, 3000);
}

// Colour arithmetic: hue, saturation and value conversions and blends.
#include "graphics/colour.h"

#include <algorithm>

#include "platform/crt.h"

namespace {

// Converts colours between packed 32-bit values, RGB bytes and HSV bytes, and blends two packed
// colours channel by channel. The conversions work on floats from 0 to 1 and come back to bytes
// through one clamping helper, with 0.5 added first so that its truncation rounds to nearest.
// Blends share one path in double precision and wrap instead of clamping. Nothing here keeps
// state.
uint8_t ByteOf(float scaled) {
    // Truncation of a clamped value: NaN and negatives give 0.
    if (!(scaled > 0.0f)) return 0;
    // Full intensity arrives as 255.5 once the half is added. The cap also keeps the cast in
    // range, as converting a larger float to a byte is undefined.
    if (scaled >= 255.0f) return 255;
    return static_cast<uint8_t>(scaled);
}

uint32_t Channel(uint32_t colour, int shift) { return (colour >> shift) & 0xFF; }

uint32_t BlendChannel(uint32_t a, uint32_t b, double keep, double take) {
    // Products of an 8-bit channel and a float or double amount are exact in double precision.
    double mixed = static_cast<double>(a) * keep + static_cast<double>(b) * take;
    // The mask stops a channel from spilling into its neighbour. With channels 200 and 250 and
    // amount 2, the mix is -200 + 500 = 300, which is kept as 44.
    return static_cast<uint32_t>(Crt_RoundToInt64(mixed)) & 0xFF;
}

uint32_t Blend(uint32_t a, uint32_t b, double keep, double take) {
    return BlendChannel(Channel(a, 0), Channel(b, 0), keep, take) |
           BlendChannel(Channel(a, 8), Channel(b, 8), keep, take) << 8 |
           BlendChannel(Channel(a, 16), Channel(b, 16), keep, take) << 16;
}

}  // namespace

void Colour_MakeRGBBytes(ColourRGBBytes* record, int32_t red, int32_t green, int32_t blue) {
    record->blue = static_cast<uint8_t>(blue);
    record->green = static_cast<uint8_t>(green);
    record->red = static_cast<uint8_t>(red);
}

void Colour_MakeHSVBytes(ColourHSVBytes* record, int32_t hue, int32_t saturation, int32_t value) {
    record->hue = static_cast<uint8_t>(hue);
    record->saturation = static_cast<uint8_t>(saturation);
    record->value = static_cast<uint8_t>(value);
}

uint32_t Colour_RGBBytesToColour(const ColourRGBBytes* record) {
    return static_cast<uint32_t>(record->blue) << 16 | static_cast<uint32_t>(record->green) << 8 | record->red;
}

// Red 255, green 128, blue 0 gives a hue of about 30.1 degrees, stored as 21, with saturation and
// value both 255.
void Colour_RGBToHSV(ColourHSVBytes* out, const ColourRGBBytes* in) {
    const float r = in->red / 255.0f, g = in->green / 255.0f, b = in->blue / 255.0f;
    const float max = std::max({r, g, b}), min = std::min({r, g, b});
    const float delta = max - min;
    float hue = 0.0f, saturation = 0.0f;
    // Black skips the division by max, and greys skip the division by delta below; both keep hue
    // 0.
    if (max != 0.0f) {
        saturation = delta / max;
        if (saturation != 0.0f) {
            if (r == max) hue = 60.0f * (g - b) / delta;
            else if (g == max) hue = 60.0f * (b - r) / delta + 120.0f;
            else hue = 60.0f * (r - g) / delta + 240.0f;
            // Only the red case can go negative, when blue exceeds green: 255, 0, 128 gives about
            // -30.1, which becomes 329.9 and is stored as 234.
            if (hue < 0.0f) hue += 360.0f;
        }
    }
    out->value = ByteOf(max * 255.0f + 0.5f);
    out->saturation = ByteOf(saturation * 255.0f + 0.5f);
    out->hue = ByteOf(hue * 255.0f / 360.0f + 0.5f);
}

void Colour_ToHSVBytes(ColourHSVBytes* out, uint32_t colour) {
    ColourRGBBytes rgb;
    Colour_MakeRGBBytes(&rgb, static_cast<int32_t>(Channel(colour, 0)), static_cast<int32_t>(Channel(colour, 8)),
                        static_cast<int32_t>(Channel(colour, 16)));
    Colour_RGBToHSV(out, &rgb);
}

// Byte hues are coarse, so a round trip can shift a colour: hue 21 at full saturation and value
// gives 255, 126, 0, not the 255, 128, 0 it came from.
void Colour_HSVToRGB(ColourRGBBytes* out, const ColourHSVBytes* in) {
    const float s = in->saturation / 255.0f, v = in->value / 255.0f;
    float red = v, green = v, blue = v;
    if (s != 0.0f) {
        float h = in->hue * 360.0f / 255.0f;
        // Hue byte 255 is exactly 360 degrees and must give the red of hue 0. Left alone it would
        // be sector 6, and the default case would turn it magenta.
        if (h == 360.0f) h = 0.0f;
        h = h / 60.0f;
        const int sector = static_cast<int>(h);
        const float f = h - static_cast<float>(sector);
        const float p = (1.0f - s) * v, q = (1.0f - f * s) * v, t = (1.0f - (1.0f - f) * s) * v;
        switch (sector) {
            case 0: red = v, green = t, blue = p; break;
            case 1: red = q, green = v, blue = p; break;
            case 2: red = p, green = v, blue = t; break;
            case 3: red = p, green = q, blue = v; break;
            case 4: red = t, green = p, blue = v; break;
            default: red = v, green = p, blue = q; break;
        }
    }
    out->red = ByteOf(red * 255.0f + 0.5f);
    out->green = ByteOf(green * 255.0f + 0.5f);
    out->blue = ByteOf(blue * 255.0f + 0.5f);
}

uint32_t Colour_HSVBytesToColour(const ColourHSVBytes* record) {
    ColourRGBBytes rgb;
    Colour_HSVToRGB(&rgb, record);
    return Colour_RGBBytesToColour(&rgb);
}

// Channels 100 and 200 with amount 0.25 give 75 + 50 = 125. Bits 24-31 of the result are 0, even
// when amount is 0.
uint32_t Colour_Merge(uint32_t a, uint32_t b, float amount) {
    const float keep = 1.0f - amount;
    return Blend(a, b, keep, amount);
}

uint32_t Colour_MergeDouble(uint32_t a, uint32_t b, double amount) { return Blend(a, b, 1.0 - amount, amount); }

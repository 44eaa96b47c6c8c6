// Colour arithmetic shared by the colour built-ins, 32-bit bitmaps, the primitive builder,
// particles and text: colour values to and from hue, saturation and value, and blends.
#pragma once
#include <cstdint>

// Colour values carry red in bits 0-7, green in 8-15 and blue in 16-23; bits 24-31 are ignored here.

// Three bytes in the order blue, green, red.
struct ColourRGBBytes {
    uint8_t blue, green, red;
};

// Three bytes hue, saturation, value, each 0..255 (hue 255 stands for 360 degrees).
struct ColourHSVBytes {
    uint8_t hue, saturation, value;
};

// Each channel keeps its low 8 bits.
void Colour_MakeRGBBytes(ColourRGBBytes* record, int32_t red, int32_t green, int32_t blue);
void Colour_MakeHSVBytes(ColourHSVBytes* record, int32_t hue, int32_t saturation, int32_t value);

uint32_t Colour_RGBBytesToColour(const ColourRGBBytes* record);
void Colour_RGBToHSV(ColourHSVBytes* out, const ColourRGBBytes* in);
void Colour_ToHSVBytes(ColourHSVBytes* out, uint32_t colour);
void Colour_HSVToRGB(ColourRGBBytes* out, const ColourHSVBytes* in);
uint32_t Colour_HSVBytesToColour(const ColourHSVBytes* record);

// Per channel a x (1 - amount) + b x amount with 1 - amount in single precision, rounded to nearest
// (ties to even); only the low 8 bits of each channel are kept, so amounts outside 0..1 wrap.
uint32_t Colour_Merge(uint32_t a, uint32_t b, float amount);
// The same blend with amount and 1 - amount in double precision (gradients, health bars).
uint32_t Colour_MergeDouble(uint32_t a, uint32_t b, double amount);

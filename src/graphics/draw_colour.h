// The draw colour state that untextured 2-D drawing takes (colour, alpha, circle precision) and
// the conversions from the runtime's colour values (red in the low byte) to device colours.
#pragma once
#include <cstdint>

struct DrawColourState {
    uint32_t colour = 0xFF000000u;  // device colour: alpha, red, green, blue from the top byte down
    int32_t alphaByte = 255;
    int32_t circlePrecision = 24;
    float cosine[65] = {};
    float sine[65] = {};
};

// The offset added to the positions of the shapes that take it ("+o").
constexpr float kPrimitiveOffset = 1.0f;

// alpha << 24 | red << 16 | green << 8 | blue of a colour value; its top byte is ignored.
uint32_t Colour_PackARGB(uint32_t colour, int32_t alphaByte);
// 255 above 1, 0 below 0, else alpha x 255 truncated.
int32_t Colour_AlphaToByte(double alpha);
// A colour value with an alpha in 0..1 as a device colour (alpha truncated, clamped).
uint32_t Colour_ToARGB(uint32_t colour, double alpha);
uint32_t Colour_FromRGB(int32_t red, int32_t green, int32_t blue);

void Draw_SetColor(uint32_t colour);
// The alpha byte: Colour_AlphaToByte of the single-precision alpha.
void Draw_SetAlpha(float alpha);
// The current colour with red and blue back in colour-value order; the alpha byte stays on top.
uint32_t Draw_GetColor();
float Draw_GetAlpha();
void Draw_SetCirclePrecision(int32_t precision);
// Start values: opaque black, alpha 1, precision 24.
void Draw_InitCirclePrecision();
void Draw_ResetColourState();

// The draw colour state and colour packing.
#include "graphics/draw_colour.h"

#include <cmath>

#include "graphics/graphics_state.h"
#include "platform/pi.h"

// Converts between runtime colour values and device colours by swapping the red and blue bytes,
// and keeps the shared draw colour state in g_Graphics. The colour and alpha setters each rebuild
// the packed colour while keeping the other's part, so they work in either order. The circle
// tables are filled here for the curved shapes to read.
uint32_t Colour_PackARGB(uint32_t colour, int32_t alphaByte) {
    return static_cast<uint32_t>(alphaByte & 0xFF) << 24 | (colour & 0xFF) << 16 | (colour & 0xFF00) |
           ((colour >> 16) & 0xFF);
}

int32_t Colour_AlphaToByte(double alpha) {
    if (alpha > 1.0) return 255;
    if (alpha < 0.0) return 0;
    // Truncation makes an alpha of 0.5 give 127, not 128.
    return static_cast<int32_t>(alpha * 255.0);
}

uint32_t Colour_ToARGB(uint32_t colour, double alpha) { return Colour_PackARGB(colour, Colour_AlphaToByte(alpha)); }

uint32_t Colour_FromRGB(int32_t red, int32_t green, int32_t blue) {
    return static_cast<uint32_t>(red & 0xFF) | static_cast<uint32_t>(green & 0xFF) << 8 |
           static_cast<uint32_t>(blue & 0xFF) << 16;
}

void Draw_SetColor(uint32_t colour) { g_Graphics.drawColour.colour = Colour_PackARGB(colour, g_Graphics.drawColour.alphaByte); }

void Draw_SetAlpha(float alpha) {
    g_Graphics.drawColour.alphaByte = Colour_AlphaToByte(alpha);
    g_Graphics.drawColour.colour = (g_Graphics.drawColour.colour & 0xFFFFFFu) | static_cast<uint32_t>(g_Graphics.drawColour.alphaByte) << 24;
}

uint32_t Draw_GetColor() {
    uint32_t c = g_Graphics.drawColour.colour;
    return (c & 0xFF00FF00u) | (c & 0xFF) << 16 | ((c >> 16) & 0xFF);
}

float Draw_GetAlpha() { return static_cast<float>(g_Graphics.drawColour.alphaByte) / 255.0f; }

void Draw_SetCirclePrecision(int32_t precision) {
    if (precision < 4) precision = 4;
    if (precision > 64) precision = 64;
    // Rounds down to a multiple of 4, so 30 becomes 28; the rounded rectangle relies on this to
    // give each corner a quarter of the table.
    int32_t n = (precision / 4) * 4;
    g_Graphics.drawColour.circlePrecision = n;
    // Fills n + 1 entries, the last one a full turn on from the first so that outlines close. The
    // 65-entry tables are just large enough for n = 64.
    for (int32_t i = 0; i <= n; ++i) {
        auto angle = static_cast<float>(2.0f * kPiFloat * static_cast<float>(i) / static_cast<float>(n));
        g_Graphics.drawColour.cosine[i] = static_cast<float>(std::cos(static_cast<double>(angle)));
        g_Graphics.drawColour.sine[i] = static_cast<float>(std::sin(static_cast<double>(angle)));
    }
}

void Draw_InitCirclePrecision() { Draw_SetCirclePrecision(24); }

void Draw_ResetColourState() {
    // The fresh state has zeroed tables, so they must be refilled straight after.
    g_Graphics.drawColour = DrawColourState{};
    Draw_InitCirclePrecision();
}

/*
 * Draws and measures text with the current font, alignment and drawing colour, which live in the
 * shared g_Assets.text state and the drawing state. The text calls select a font, split the text
 * into lines with that font's metrics, then place each line by its alignment and hand it to one
 * glyph routine. The string calls skip selection, splitting and alignment and give their codes
 * straight to that routine. Colours travel as a small record holding either one colour or a
 * gradient, whose width must be filled in before drawing. When no valid font is set, a default
 * font is built on first need and kept until the state is shut down or forgotten.
 */
#include "assets/text.h"

#include <cmath>

#include "assets/assets_state.h"
#include "assets/font.h"
#include "assets/sprite.h"
#include "assets/sprite_list.h"
#include "graphics/colour.h"
#include "graphics/draw_colour.h"
#include "graphics/draw_textures.h"
#include "graphics/embedded_images.h"
#include "graphics/graphics_state.h"
#include "graphics/overlay.h"
#include "graphics/texture_table.h"
#include "graphics/tpage.h"
#include "platform/pi.h"

namespace {

AssetsTextState& State() { return g_Assets.text; }

// Adapter that lets TextMetrics measure through an untyped font pointer, so the line splitter does
// not depend on CFontCL. The pointer must be one that Text_FontMetrics stored.
int32_t Advance(const void* font, uint16_t code) {
    return const_cast<CFontCL*>(static_cast<const CFontCL*>(font))->GlyphAdvance(code);
}

// Builds the fallback font on the first call and returns the same one afterwards. The state owns
// it, so callers must not delete it.
CFontCL* DefaultFont() {
    AssetsTextState& s = State();
    if (s.defaultFont) return s.defaultFont;
    // The debug overlay's image: without a device the font still measures, and draws nothing.
    const uint8_t* data = nullptr;
    int32_t size = 0;
    // Stays -1 when the image is not found, and Text_Shutdown uses that to tell that there is no
    // texture to free.
    int32_t texture = -1;
    if (EmbeddedImages_Find(kEmbeddedDebugFont, &data, &size)) {
        texture = Texture_CreateFromFileData(const_cast<uint8_t*>(data), size);
    }
    s.defaultFontTexture = texture;
    s.defaultFont = new CFontCL();
    constexpr int32_t kFirst = 32;
    // The table holds four values for each code, so the start is moved by 32 * 4 = 128 values to
    // the entry of code 32, the space.
    s.defaultFont->CreateDebugFont(EmbeddedImages_DebugFontGlyphs() + kFirst * 4, kFirst, kDebugFontGlyphCount - 1,
                                   texture);
    return s.defaultFont;
}

// Writes the corner number 0 to 3 into bits 0 and 16 of the colour, clearing both first so old
// bits cannot mix in. 0xFFFFFFFF with id 2 becomes 0xFFFFFFFE; each affected channel changes by at
// most one step.
uint32_t MarkCorner(uint32_t colour, int id) {
    colour &= ~0x00010001u;
    if (id & 1) colour |= 0x1;
    if (id & 2) colour |= 0x10000;
    return colour;
}

// The colours of one string: one colour, or a horizontal gradient over the string's width.
struct StringColours {
    bool gradient = false;
    // In a gradient c1 and c2 are the upper left and right ends, c3 and c4 the lower right and
    // left. Without one only c1 is used.
    uint32_t c1 = 0, c2 = 0, c3 = 0, c4 = 0;
    float alpha = 1;
    int64_t width = 0;  // the whole string's advance, for the gradient
};

// The four corner colours (BGR) of a glyph that starts t pixels into the string and advances by shift.
void CornerColours(const StringColours& sc, int64_t t, int32_t shift, uint32_t out[4]) {
    if (!sc.gradient) {
        out[0] = out[1] = out[2] = out[3] = sc.c1;
        return;
    }
    // A string without width has nowhere to run a gradient: it starts at the left colours.
    float a = sc.width != 0 ? static_cast<float>(static_cast<double>(t) / static_cast<double>(sc.width)) : 0.0f;
    // With a width of 100, a glyph at t = 25 that advances by 10 runs from 0.25 to 0.35. The next
    // glyph starts at 35, so its left edge has the colours of this right edge and the gradient
    // shows no seams.
    float b = sc.width != 0 ? static_cast<float>(static_cast<double>(t + shift) / static_cast<double>(sc.width)) : 0.0f;
    out[0] = Colour_Merge(sc.c1, sc.c2, a);
    out[1] = Colour_Merge(sc.c1, sc.c2, b);
    // The lower edge runs from c4 to c3, and the results go clockwise from the upper left, the
    // order in which DrawGlyphs lists its corners.
    out[2] = Colour_Merge(sc.c4, sc.c3, b);
    out[3] = Colour_Merge(sc.c4, sc.c3, a);
}

// Draws the codes from the pen (x, y) along the angle, each glyph scaled by (xscale, yscale).
void DrawGlyphs(CFontCL* font, float x, float y, const uint16_t* codes, int32_t count, float xscale, float yscale,
                float angle, const StringColours& sc) {
    if (!font || !codes) return;
    float s = 0, c = 1;
    // Nearly zero angles skip the trigonometry and keep exactly 0 and 1, so unrotated text stays
    // exactly level.
    if (std::fabs(angle) >= 0.001f) {
        float theta = angle * kDegToRadFloat;
        s = std::sin(theta);
        c = std::cos(theta);
    }
    // Screen y grows downwards, hence the minus sign: at 90 degrees with scale 1 the pen step is
    // (0, -1), so the text climbs, and the height direction below is (1, 0).
    const float ax = c * xscale, ay = -s * xscale;  // pen step per pixel of advance
    const float dx = s * yscale, dy = c * yscale;   // per pixel of height
    float penX = x, penY = y;
    // Counts the advance without scale, the same unit as sc.width, so scaling the text does not
    // shift its gradient.
    int64_t t = 0;

    // A font made from a sprite draws each glyph as a sprite frame and returns before the texture
    // path. Its glyphs carry the frame number in the width field.
    if (font->sprite >= 0) {
        CSprite* sprite = Sprite_Get(font->sprite);
        if (!sprite) return;
        for (int32_t i = 0; i < count; ++i) {
            if (codes[i] == 0) continue;
            FontGlyph* g = font->FindGlyph(codes[i]);
            if (!g) continue;
            // A space is not drawn but still moves the pen below.
            if (codes[i] != 32) {
                float px = penX + g->offset * ax, py = penY + g->offset * ay;
                if (sc.gradient) {
                    uint32_t col[4];
                    CornerColours(sc, t, g->shift, col);
                    sprite->DrawGeneral(g->width, 0, 0, static_cast<float>(sprite->width),
                                        static_cast<float>(sprite->height), px, py, xscale, yscale, angle, col[0],
                                        col[1], col[2], col[3], sc.alpha);
                } else {
                    sprite->Draw(g->width, px, py, xscale, yscale, angle, sc.c1, sc.alpha);
                }
            }
            t += g->shift;
            penX += g->shift * ax;
            penY += g->shift * ay;
        }
        return;
    }

    // The glyphs lie either on a texture of the font's own, given by id, or on part of a shared
    // page. In the second case the entry supplies the texture and the offset of the font's area in
    // it.
    int32_t id = -1;
    TPageEntry* entry = font->GetTexture(&id);
    float pageX = 0, pageY = 0;
    if (entry) {
        id = entry->texture;
        pageX = entry->sourceX;
        pageY = entry->sourceY;
    }
    TextureEntry* tex = Texture_GetEntry(id);
    // Without a texture nothing is drawn, though the font can still be measured.
    if (!tex) return;
    for (int32_t i = 0; i < count; ++i) {
        if (codes[i] == 0) continue;
        FontGlyph* g = font->FindGlyph(codes[i]);
        if (!g) continue;
        uint32_t col[4];
        CornerColours(sc, t, g->shift, col);
        for (int k = 0; k < 4; ++k) {
            col[k] = Colour_ToARGB(col[k], sc.alpha);
            // Marked after the conversion to ARGB, so that the bits land in the final vertex
            // colour.
            if (g_Graphics.drawCornerIds) col[k] = MarkCorner(col[k], k);
        }
        // The corners run clockwise from the upper left: width is added along the pen direction
        // and height along (dx, dy), so rotation and scale need no separate step.
        float x0 = penX + g->offset * ax, y0 = penY + g->offset * ay;
        float x1 = x0 + g->width * ax, y1 = y0 + g->width * ay;
        float x2 = x1 + g->height * dx, y2 = y1 + g->height * dy;
        float x3 = x0 + g->height * dx, y3 = y0 + g->height * dy;
        // The page offset is added before the change from pixels to texture coordinates: a pageX
        // of 64 and a glyph x of 32 with a texel width of 1/256 give 96 / 256 = 0.375.
        float u0 = (pageX + g->x) * tex->texelWidth, v0 = (pageY + g->y) * tex->texelHeight;
        float u1 = (pageX + g->x + g->width) * tex->texelWidth, v1 = (pageY + g->y + g->height) * tex->texelHeight;
        Texture_EmitQuad(tex->texture, x0, y0, x1, y1, x2, y2, x3, y3, u0, v0, u1, v1, col[0], col[1], col[2], col[3]);
        t += g->shift;
        penX += g->shift * ax;
        penY += g->shift * ay;
    }
}

int64_t CodesAdvance(CFontCL* font, const uint16_t* codes, int32_t count) {
    int64_t sum = 0;
    for (int32_t i = 0; i < count; ++i) {
        // Zero codes are skipped as in DrawGlyphs, so they do not widen the gradient.
        if (codes[i] != 0) sum += font->GlyphAdvance(codes[i]);
    }
    return sum;
}

// Shared walk of Text_Draw and Text_DrawColour.
void DrawLines(float x, float y, const char* text, int32_t separation, int32_t width, const StringColours& sc) {
    CFontCL* font = Text_SelectFont();
    TextMetrics metrics = Text_FontMetrics(font);
    TextLines lines;
    Text_Split(text, width, metrics, &lines);
    // Only a negative separation asks for the font's line height; zero is taken as given and puts
    // the lines on top of each other.
    if (separation < 0) separation = metrics.lineHeight;
    int64_t total = static_cast<int64_t>(separation) * static_cast<int64_t>(lines.lines.size());
    // The halving is done on integers, so the block moves by whole pixels: 3 lines of 15 are 45
    // high and move up by 22.
    if (State().valign == 1) y -= static_cast<float>(total / 2);
    else if (State().valign == 2) y -= static_cast<float>(total);
    for (const TextLine& line : lines.lines) {
        if (line.length > 0) {
            int32_t w = Text_CodesWidth(lines.Text(line), line.length, metrics);
            int32_t offset = State().halign == 1 ? -(w / 2) : State().halign == 2 ? -w : 0;
            // Each line gets its own copy with its own width, so a gradient runs in full across
            // short and long lines alike.
            StringColours lineColours = sc;
            lineColours.width = w;
            DrawGlyphs(font, x + static_cast<float>(offset), y, lines.Text(line), line.length, font->scaleX,
                       font->scaleY, 0, lineColours);
        }
        // Empty lines draw nothing but still take up their height.
        y += static_cast<float>(separation);
    }
}

void DrawLinesTransformed(float x, float y, const char* text, int32_t separation, int32_t width, float xscale,
                          float yscale, float angle, const StringColours& sc) {
    CFontCL* font = Text_SelectFont();
    TextMetrics metrics = Text_FontMetrics(font);
    TextLines lines;
    Text_Split(text, width, metrics, &lines);
    float theta = angle * kPiFloat / 180.0f;
    float s = std::sin(theta), c = std::cos(theta);
    if (separation < 0) separation = metrics.lineHeight;
    // The step from one line to the next follows the rotated downward direction. At 90 degrees
    // with yscale 1 and separation 20 it is about (20, 0), so further lines appear to the right.
    float dx = s * yscale * static_cast<float>(separation), dy = c * yscale * static_cast<float>(separation);
    auto n = static_cast<float>(lines.lines.size());
    if (State().valign == 1) {
        // Vertical alignment moves back along the line step and not straight up. This is done in
        // floats, so 3 lines of 15 move by 22.5.
        x -= n * dx * 0.5f;
        y -= n * dy * 0.5f;
    } else if (State().valign == 2) {
        x -= n * dx;
        y -= n * dy;
    }
    for (const TextLine& line : lines.lines) {
        if (line.length > 0) {
            int32_t w = Text_CodesWidth(lines.Text(line), line.length, metrics);
            float b = State().halign == 1 ? -(static_cast<float>(w) * xscale * 0.5f)
                    : State().halign == 2 ? -(static_cast<float>(w) * xscale)
                                          : 0.0f;
            StringColours lineColours = sc;
            lineColours.width = w;
            DrawGlyphs(font, x + b * c, y - b * s, lines.Text(line), line.length, xscale, yscale, angle, lineColours);
        }
        x += dx;
        y += dy;
    }
}

StringColours DrawColour() {
    StringColours sc;
    // Only the 24 colour bits are kept; alpha travels separately and is joined to the colour when
    // the glyphs are drawn.
    sc.c1 = Draw_GetColor() & 0xFFFFFF;
    sc.alpha = Draw_GetAlpha();
    return sc;
}

// The width is left at 0, which would paint the left colours throughout. The line walkers or the
// string calls must set it before drawing.
StringColours Gradient(uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha) {
    StringColours sc;
    sc.gradient = true;
    sc.c1 = c1, sc.c2 = c2, sc.c3 = c3, sc.c4 = c4;
    sc.alpha = alpha;
    return sc;
}

}  // namespace

void Text_SetFont(int32_t font) {
    if (Font_Exists(font)) {
        State().currentFont = font;
        return;
    }
    // An unknown font selects the default one and builds it at once, not at the first drawing.
    DefaultFont();
    State().currentFont = -1;
}

// 0 is left, 1 centre and 2 right; other values fall back to 0. The vertical setting works alike
// for top, middle and bottom.
void Text_SetHAlign(int32_t value) { State().halign = value >= 0 && value <= 2 ? value : 0; }
void Text_SetVAlign(int32_t value) { State().valign = value >= 0 && value <= 2 ? value : 0; }

CFontCL* Text_SelectFont() {
    AssetsTextState& s = State();
    // The font is checked at each use because it may have been deleted since it was set. The
    // fallback also covers a font that exists but has no data.
    CFontCL* font = Font_Exists(s.currentFont) ? Font_Data(s.currentFont) : nullptr;
    s.drawingFont = font ? font : DefaultFont();
    return s.drawingFont;
}

void Text_ResetState() {
    AssetsTextState& s = State();
    // -1 makes Text_SelectFont fall back to the default font, without building it here. The reset
    // also covers the shared drawing colour and alpha, which become black and opaque.
    s.currentFont = -1;
    s.halign = 0;
    s.valign = 0;
    Draw_SetColor(0);
    Draw_SetAlpha(1.0);
}

void Text_Shutdown() {
    AssetsTextState& s = State();
    delete s.defaultFont;
    s.defaultFont = nullptr;
    // This may point at the default font just deleted, so it is cleared as well.
    s.drawingFont = nullptr;
    if (s.defaultFontTexture >= 0) Texture_Free(s.defaultFontTexture);
    // With the pointer and the texture number reset, a second call frees nothing twice, and a
    // later Text_SelectFont can build the font again.
    s.defaultFontTexture = -1;
    Text_ResetState();
}

// Unlike Text_Shutdown, this makes no call to the texture or drawing functions: it deletes the
// font object and puts the text state back to its initial values.
void Text_ForgetState() {
    AssetsTextState& s = State();
    delete s.defaultFont;
    s = AssetsTextState{};
}

// The metrics hold a plain pointer to the font, so they are valid only while the font lives. A
// null font gives a height of 0.
TextMetrics Text_FontMetrics(CFontCL* font) { return TextMetrics{font, Advance, font ? font->GetHeight() : 0}; }

int32_t Text_Width(const char* text, int32_t width) {
    CFontCL* font = Text_SelectFont();
    TextMetrics metrics = Text_FontMetrics(font);
    TextLines lines;
    // Splits with the same font, metrics and width as the drawing calls, so the measured lines are
    // those that would be drawn.
    Text_Split(text, width, metrics, &lines);
    return Text_LinesWidth(lines, metrics);
}

int32_t Text_Height(const char* text, int32_t separation, int32_t width) {
    CFontCL* font = Text_SelectFont();
    TextMetrics metrics = Text_FontMetrics(font);
    TextLines lines;
    Text_Split(text, width, metrics, &lines);
    return Text_LinesHeight(lines, separation, metrics);
}

// The plain drawers time themselves under the overlay's "Text" marker.
constexpr uint32_t kTextMarkerColour = 0xFFFF00;

void Text_Draw(float x, float y, const char* text, int32_t separation, int32_t width) {
    // The marker has to be popped on the way out, so an early return added between the two calls
    // would leave it open.
    Overlay_PushMarker(kTextMarkerColour, "Text");
    DrawLines(x, y, text, separation, width, DrawColour());
    Overlay_PopMarker();
}

void Text_DrawColour(float x, float y, const char* text, int32_t separation, int32_t width, uint32_t c1, uint32_t c2,
                     uint32_t c3, uint32_t c4, float alpha) {
    DrawLines(x, y, text, separation, width, Gradient(c1, c2, c3, c4, alpha));
}

void Text_DrawTransformed(float x, float y, const char* text, int32_t separation, int32_t width, float xscale,
                          float yscale, float angle) {
    Overlay_PushMarker(kTextMarkerColour, "Text");
    DrawLinesTransformed(x, y, text, separation, width, xscale, yscale, angle, DrawColour());
    Overlay_PopMarker();
}

void Text_DrawTransformedColour(float x, float y, const char* text, int32_t separation, int32_t width, float xscale,
                                float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                                float alpha) {
    DrawLinesTransformed(x, y, text, separation, width, xscale, yscale, angle, Gradient(c1, c2, c3, c4, alpha));
}

void Text_DrawString(CFontCL* font, float x, float y, const uint16_t* codes, int32_t count, uint32_t colour,
                     float alpha) {
    // Checked here and not left to DrawGlyphs, because the font's own scale is read in the call
    // below.
    if (!font) return;
    StringColours sc;
    sc.c1 = colour;
    sc.alpha = alpha;
    DrawGlyphs(font, x, y, codes, count, font->scaleX, font->scaleY, 0, sc);
}

// Takes the scale from the caller, so the font is not read here and DrawGlyphs does the null
// checks.
void Text_DrawStringExt(CFontCL* font, float x, float y, const uint16_t* codes, int32_t count, float xscale,
                        float yscale, float angle, uint32_t colour, float alpha) {
    StringColours sc;
    sc.c1 = colour;
    sc.alpha = alpha;
    DrawGlyphs(font, x, y, codes, count, xscale, yscale, angle, sc);
}

void Text_DrawStringColour(CFontCL* font, float x, float y, const uint16_t* codes, int32_t count, uint32_t c1,
                           uint32_t c2, uint32_t c3, uint32_t c4, float alpha) {
    if (!font || !codes) return;
    StringColours sc = Gradient(c1, c2, c3, c4, alpha);
    // The gradient needs the full advance before the first glyph is drawn. The null checks come
    // before this because the codes are already read here.
    sc.width = CodesAdvance(font, codes, count);
    DrawGlyphs(font, x, y, codes, count, font->scaleX, font->scaleY, 0, sc);
}

void Text_DrawStringExtColour(CFontCL* font, float x, float y, const uint16_t* codes, int32_t count, float xscale,
                              float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                              float alpha) {
    if (!font || !codes) return;
    StringColours sc = Gradient(c1, c2, c3, c4, alpha);
    // Measured without xscale, to match the unscaled position that DrawGlyphs counts.
    sc.width = CodesAdvance(font, codes, count);
    DrawGlyphs(font, x, y, codes, count, xscale, yscale, angle, sc);
}

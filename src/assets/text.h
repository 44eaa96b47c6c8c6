// Drawing and measuring text: the current font and alignment, and the drawing of laid-out lines with a
// font's glyphs as textured quads, glyph-cache cells or sprite frames. Texts are UTF-8 ('#' breaks a
// line, "\#" is a plain '#'); colours are BGR words, alpha 0..1, angles degrees counter-clockwise.
#pragma once
#include <cstdint>

#include "assets/text_layout.h"

class CFontCL;

// Stores the font when it exists; otherwise -1, the built-in font (made now when missing).
void Text_SetFont(int32_t font);
// 0, 1 or 2; any other value stores 0.
void Text_SetHAlign(int32_t value);
void Text_SetVAlign(int32_t value);
// The font of the operation in progress: the current font when it exists, else the built-in one.
CFontCL* Text_SelectFont();
// Current font -1, alignments 0, draw colour black with alpha 1 (end of a game).
void Text_ResetState();
// Deletes the built-in font and its texture, then Text_ResetState.
void Text_Shutdown();
// Forgets the built-in font without touching the device (state reset after shut-down).
void Text_ForgetState();

// The metrics of a font for the layout.
TextMetrics Text_FontMetrics(CFontCL* font);

int32_t Text_Width(const char* text, int32_t width);
int32_t Text_Height(const char* text, int32_t separation, int32_t width);
void Text_Draw(float x, float y, const char* text, int32_t separation, int32_t width);
void Text_DrawTransformed(float x, float y, const char* text, int32_t separation, int32_t width, float xscale,
                          float yscale, float angle);
void Text_DrawColour(float x, float y, const char* text, int32_t separation, int32_t width, uint32_t c1, uint32_t c2,
                     uint32_t c3, uint32_t c4, float alpha);
void Text_DrawTransformedColour(float x, float y, const char* text, int32_t separation, int32_t width, float xscale,
                                float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                                float alpha);

// One line of codes (count of them; code 0 is skipped) with a font. A character without a glyph draws
// nothing and does not advance. The plain forms use the font's own scale.
void Text_DrawString(CFontCL* font, float x, float y, const uint16_t* codes, int32_t count, uint32_t colour,
                     float alpha);
void Text_DrawStringExt(CFontCL* font, float x, float y, const uint16_t* codes, int32_t count, float xscale,
                        float yscale, float angle, uint32_t colour, float alpha);
// A horizontal gradient over the string: c1 top-left, c2 top-right, c3 bottom-right, c4 bottom-left.
void Text_DrawStringColour(CFontCL* font, float x, float y, const uint16_t* codes, int32_t count, uint32_t c1,
                           uint32_t c2, uint32_t c3, uint32_t c4, float alpha);
void Text_DrawStringExtColour(CFontCL* font, float x, float y, const uint16_t* codes, int32_t count, float xscale,
                              float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                              float alpha);

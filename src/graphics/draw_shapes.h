// The 2-D shapes of the scripting API, each a fixed list of vertices in the primitive batch, and
// clearing the render target. Colours are colour values (red in the low byte); the plain variants
// draw in the current draw colour, the colour variants pack each colour with the current alpha.
#pragma once
#include <cstdint>

void Draw_Clear(uint32_t colour);  // colour value with an alpha byte on top
void Draw_ClearAlpha(uint32_t colour, float alpha);
void Draw_Point(float x, float y);
void Draw_PointColor(float x, float y, uint32_t colour);
void Draw_Line(float x1, float y1, float x2, float y2);
void Draw_LineColor(float x1, float y1, float x2, float y2, uint32_t colour1, uint32_t colour2);
void Draw_LineWidth(float x1, float y1, float x2, float y2, float width);
void Draw_LineWidthColor(float x1, float y1, float x2, float y2, float width, uint32_t colour1, uint32_t colour2);
void Draw_Rectangle(float x1, float y1, float x2, float y2, bool outline);
void Draw_RectangleColor(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                         bool outline);
void Draw_RoundRect(float x1, float y1, float x2, float y2, float cornerWidth, float cornerHeight, bool outline);
void Draw_RoundRectColor(float x1, float y1, float x2, float y2, float cornerWidth, float cornerHeight,
                         uint32_t centre, uint32_t edge, bool outline);
// Device colours already packed.
void Draw_RoundRectARGB(float x1, float y1, float x2, float y2, float cornerWidth, float cornerHeight,
                        uint32_t centre, uint32_t edge, bool outline);
void Draw_Triangle(float x1, float y1, float x2, float y2, float x3, float y3, bool outline);
void Draw_TriangleColor(float x1, float y1, float x2, float y2, float x3, float y3, uint32_t c1, uint32_t c2,
                        uint32_t c3, bool outline);
void Draw_Circle(float x, float y, float r, bool outline);
void Draw_CircleColor(float x, float y, float r, uint32_t centre, uint32_t edge, bool outline);
void Draw_Ellipse(float x1, float y1, float x2, float y2, bool outline);
void Draw_EllipseColor(float x1, float y1, float x2, float y2, uint32_t centre, uint32_t edge, bool outline);
void Draw_EllipseARGB(float x1, float y1, float x2, float y2, uint32_t centre, uint32_t edge, bool outline);
void Draw_Arrow(float x1, float y1, float x2, float y2, float size);
void Draw_Button(float x1, float y1, float x2, float y2, bool up);
void Draw_Healthbar(float x1, float y1, float x2, float y2, float amount, uint32_t back, uint32_t minColour,
                    uint32_t midColour, uint32_t maxColour, int32_t direction, bool showBack, bool showBorder);

// 2-D shapes written straight into the primitive batch.
#include "graphics/draw_shapes.h"

#include <cmath>
#include <utility>

#include "graphics/batch.h"
#include "graphics/colour.h"
#include "graphics/device_ops.h"
#include "graphics/draw_colour.h"
#include "graphics/draw_textures.h"
#include "graphics/graphics_state.h"
#include "graphics/slots.h"

namespace {

// Turns points, lines, rectangles, ellipses, arrows, buttons and health bars into vertices written
// directly into batch memory. The public calls first settle colours as device colours, through
// Current() or Pack(), and then pass them to the ARGB helpers, which must not pack them again.
// Depth, current colour, alpha byte and circle tables all come from the shared g_Graphics state at
// the moment of the call. When the batch gives no memory, that piece of the shape is skipped
// without an error.
struct ColourVertex {
    float x, y, z;
    uint32_t colour;
};
// The vertices are written straight into memory allocated for kLayoutColour, so padding or an
// extra field here would shift every vertex after the first.
static_assert(sizeof(ColourVertex) == 16);

constexpr float o = kPrimitiveOffset;

// The kind says how the vertices join: the shapes here use 1 for points, 2 for lines, 3 for a line
// strip, 4 for separate triangles and 6 for a fan. The caller must fill all the vertices it asks
// for and check for null.
ColourVertex* Alloc16(int32_t kind, int32_t count) {
    return static_cast<ColourVertex*>(Graphics_AllocVerts(kind, nullptr, kLayoutColour, count));
}

TexVertex* Alloc24(int32_t kind, int32_t count) {
    return static_cast<TexVertex*>(Graphics_AllocVerts(kind, nullptr, kLayoutTextured, count));
}

float Z() { return g_Graphics.view3D.depth2D; }
// Already in device order with its alpha on top; packing it again would swap red and blue.
uint32_t Current() { return g_Graphics.drawColour.colour; }
// Takes the alpha of the draw state but not its colour, so a colour variant still fades with
// Draw_SetAlpha.
uint32_t Pack(uint32_t colour) { return Colour_PackARGB(colour, g_Graphics.drawColour.alphaByte); }

// Untextured shapes can use the textured layout too: the texture is null and both texture
// coordinates stay 0.
TexVertex T(float x, float y, uint32_t colour) { return {x, y, Z(), colour, 0, 0}; }
ColourVertex C(float x, float y, uint32_t colour) { return {x, y, Z(), colour}; }

void EnsureCircleTables() {
    // Entry 0 is the cosine of angle 0, which is 1 once the tables are filled, so a 0 there means
    // they have never been built.
    if (g_Graphics.drawColour.cosine[0] == 0.0f) Draw_InitCirclePrecision();
}

void PointARGB(float x, float y, uint32_t argb) {
    if (ColourVertex* v = Alloc16(1, 1)) v[0] = C(x + o, y + o, argb);
}

void LineARGB(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2) {
    if (ColourVertex* v = Alloc16(2, 2)) {
        v[0] = C(x1 + o, y1 + o, c1);
        v[1] = C(x2 + o, y2 + o, c2);
    }
}

void LineWidthARGB(float x1, float y1, float x2, float y2, float width, uint32_t c1, uint32_t c2) {
    float dx = x2 - x1, dy = y2 - y1;
    float length = std::sqrt(dx * dx + dy * dy);
    // A line without length has no direction, and the division below would be by zero.
    if (length == 0) return;
    float X1 = x1 + o, Y1 = y1 + o, X2 = x2 + o, Y2 = y2 + o;
    // (t, u) is the line's direction scaled to half the width; using it as (-t, +u) and (+t, -u)
    // steps to either side at right angles. A line from (0, 0) to (10, 0) of width 4 gives t = 0
    // and u = 2, so after the offset its corners are (1, 3), (11, 3), (11, -1) and (1, -1).
    float t = (Y2 - Y1) * (width / 2) / length, u = (X2 - X1) * (width / 2) / length;
    if (ColourVertex* v = Alloc16(6, 4)) {
        v[0] = C(X1 - t, Y1 + u, c1);
        v[1] = C(X2 - t, Y2 + u, c2);
        v[2] = C(X2 + t, Y2 - u, c2);
        v[3] = C(X1 + t, Y1 - u, c1);
    }
}

// The filled rectangle covering x1..x2 and y1..y2 inclusive (corners already ordered).
void FilledRect(float x1, float y1, float x2, float y2, uint32_t argb) {
    if (TexVertex* v = Alloc24(4, 6)) {
        v[0] = T(x1, y1, argb);
        // Only the right and bottom edges take the offset, which makes the range inclusive: 10 to
        // 12 is drawn from 10 to 13, three units wide.
        v[1] = T(x2 + o, y1, argb);
        v[2] = T(x2 + o, y2 + o, argb);
        v[3] = T(x2 + o, y2 + o, argb);
        v[4] = T(x1, y2 + o, argb);
        v[5] = T(x1, y1, argb);
    }
}

void RectARGB(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
              bool outline) {
    float X2 = x2 + o, Y2 = y2 + o;
    // Swaps positions but not colours, so c1 stays with the smaller x and y whichever way round
    // the caller gave the corners.
    if (x1 > X2) std::swap(x1, X2);
    if (y1 > Y2) std::swap(y1, Y2);
    // Nudges a far edge off an exact whole coordinate: x2 = 9 becomes 10 with the offset and then
    // 10.01.
    if (X2 == std::floor(X2)) X2 += 0.01f;
    if (Y2 == std::floor(Y2)) Y2 += 0.01f;
    // The same five vertices serve both forms: the repeated first corner closes the line strip,
    // and also ends the fan where it began.
    if (TexVertex* v = Alloc24(outline ? 3 : 6, 5)) {
        v[0] = T(x1, y1, c1);
        v[1] = T(X2, y1, c2);
        v[2] = T(X2, Y2, c3);
        v[3] = T(x1, Y2, c4);
        v[4] = T(x1, y1, c1);
    }
}

void OrderCorners(float& x1, float& y1, float& x2, float& y2) {
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
}

void TriangleARGB(float x1, float y1, float x2, float y2, float x3, float y3, uint32_t c1, uint32_t c2, uint32_t c3,
                  bool outline) {
    if (outline) {
        // The strip needs a fourth vertex, back at the first corner, to draw the third side.
        if (TexVertex* v = Alloc24(3, 4)) {
            v[0] = T(x1, y1, c1);
            v[1] = T(x2, y2, c2);
            v[2] = T(x3, y3, c3);
            v[3] = T(x1, y1, c1);
        }
    } else if (TexVertex* v = Alloc24(4, 3)) {
        v[0] = T(x1, y1, c1);
        v[1] = T(x2, y2, c2);
        v[2] = T(x3, y3, c3);
    }
}

}  // namespace

void Draw_Clear(uint32_t colour) {
    // Shapes still waiting in the batch were drawn before the clear, so they have to go out first
    // or they would land on top of it.
    Graphics_FlushBatch();
    Graphics_Clear(colour, 1.0f, 0, 7);
}

void Draw_ClearAlpha(uint32_t colour, float alpha) {
    // Replaces whatever was in the top byte of the colour with the alpha, so 0.5 over 0x0000FF
    // gives 0x7F0000FF. Red and blue are not swapped here.
    Draw_Clear((colour & 0xFFFFFFu) | static_cast<uint32_t>(Colour_AlphaToByte(alpha)) << 24);
}

void Draw_Point(float x, float y) { PointARGB(x, y, Current()); }
void Draw_PointColor(float x, float y, uint32_t colour) { PointARGB(x, y, Pack(colour)); }

void Draw_Line(float x1, float y1, float x2, float y2) { LineARGB(x1, y1, x2, y2, Current(), Current()); }
void Draw_LineColor(float x1, float y1, float x2, float y2, uint32_t colour1, uint32_t colour2) {
    LineARGB(x1, y1, x2, y2, Pack(colour1), Pack(colour2));
}

void Draw_LineWidth(float x1, float y1, float x2, float y2, float width) {
    LineWidthARGB(x1, y1, x2, y2, width, Current(), Current());
}
void Draw_LineWidthColor(float x1, float y1, float x2, float y2, float width, uint32_t colour1, uint32_t colour2) {
    LineWidthARGB(x1, y1, x2, y2, width, Pack(colour1), Pack(colour2));
}

void Draw_Rectangle(float x1, float y1, float x2, float y2, bool outline) {
    // FilledRect adds its offset to the second corner, which therefore has to be the larger one
    // already.
    OrderCorners(x1, y1, x2, y2);
    uint32_t c = Current();
    if (!outline) {
        FilledRect(x1, y1, x2, y2, c);
        return;
    }
    if (TexVertex* v = Alloc24(3, 5)) {
        v[0] = T(x1 + o, y1 + o, c);
        v[1] = T(x2 + o, y1 + o, c);
        v[2] = T(x2 + o, y2 + o, c);
        v[3] = T(x1 + o, y2 + o, c);
        v[4] = T(x1 + o, y1 + o, c);
    }
    // A line strip leaves out its last pixel: the corners go in again as points.
    if (TexVertex* v = Alloc24(1, 4)) {
        v[0] = T(x1 + o, y1 + o, c);
        v[1] = T(x2 + o, y1 + o, c);
        v[2] = T(x2 + o, y2 + o, c);
        v[3] = T(x1 + o, y2 + o, c);
    }
}

void Draw_RectangleColor(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                         bool outline) {
    RectARGB(x1, y1, x2, y2, Pack(c1), Pack(c2), Pack(c3), Pack(c4), outline);
}

void Draw_RoundRect(float x1, float y1, float x2, float y2, float cornerWidth, float cornerHeight, bool outline) {
    OrderCorners(x1, y1, x2, y2);
    // The nudge must follow the ordering, so that it is applied to the right and bottom edges and
    // not to whichever corner came second.
    if (x2 == std::floor(x2)) x2 += 0.01f;
    if (y2 == std::floor(y2)) y2 += 0.01f;
    Draw_RoundRectARGB(x1, y1, x2, y2, cornerWidth, cornerHeight, Current(), Current(), outline);
}

void Draw_RoundRectColor(float x1, float y1, float x2, float y2, float cornerWidth, float cornerHeight,
                         uint32_t centre, uint32_t edge, bool outline) {
    OrderCorners(x1, y1, x2, y2);
    if (x2 == std::floor(x2)) x2 += 0.01f;
    if (y2 == std::floor(y2)) y2 += 0.01f;
    Draw_RoundRectARGB(x1, y1, x2, y2, cornerWidth, cornerHeight, Pack(centre), Pack(edge), outline);
}

void Draw_RoundRectARGB(float x1, float y1, float x2, float y2, float cornerWidth, float cornerHeight,
                        uint32_t centre, uint32_t edge, bool outline) {
    EnsureCircleTables();
    float X1 = x1 + o, X2 = x2 + o, Y1 = y1 + o, Y2 = y2 + o;
    float w = std::fabs(X2 - X1), h = std::fabs(Y2 - Y1);
    // The corner sizes are full widths and heights of the corner ellipse, halved when the arcs are
    // drawn. Limiting them to the rectangle's own size keeps hx and hy from going negative.
    float rw = cornerWidth > w ? w : cornerWidth, rh = cornerHeight > h ? h : cornerHeight;
    float cx = (X1 + X2) / 2, cy = (Y1 + Y2) / 2;
    float hx = w / 2 - rw / 2, hy = h / 2 - rh / 2;
    const int32_t n = g_Graphics.drawColour.circlePrecision;
    // One centre, four arcs of n / 4 + 1 points and one closing point make n + 6; with n = 24 that
    // is 1 + 28 + 1 = 30.
    TexVertex* v = Alloc24(outline ? 3 : 6, n + 6);
    if (!v) return;
    int32_t at = 0;
    v[at++] = T(cx, cy, centre);
    // The arc centres follow the order of the table's angles, with y growing downwards: bottom
    // right, bottom left, top left, top right.
    const float arcX[4] = {cx + hx, cx - hx, cx - hx, cx + hx};
    const float arcY[4] = {cy + hy, cy + hy, cy - hy, cy - hy};
    for (int32_t q = 0; q < 4; ++q) {
        // Both ends of a quarter are included, so the table entry between two corners is used
        // twice, once about each arc centre. The step between those two points forms the straight
        // side.
        for (int32_t i = q * n / 4; i <= (q + 1) * n / 4; ++i) {
            v[at++] = T(arcX[q] + g_Graphics.drawColour.cosine[i] * rw / 2, arcY[q] + g_Graphics.drawColour.sine[i] * rh / 2, edge);
        }
    }
    v[at] = v[1];
    // An outline has no use for the centre: overwriting it with the first rim point keeps the
    // strip from starting with a line out of the middle.
    if (outline) v[0] = v[1];
}

void Draw_Triangle(float x1, float y1, float x2, float y2, float x3, float y3, bool outline) {
    TriangleARGB(x1, y1, x2, y2, x3, y3, Current(), Current(), Current(), outline);
}

void Draw_TriangleColor(float x1, float y1, float x2, float y2, float x3, float y3, uint32_t c1, uint32_t c2,
                        uint32_t c3, bool outline) {
    TriangleARGB(x1, y1, x2, y2, x3, y3, Pack(c1), Pack(c2), Pack(c3), outline);
}

void Draw_Circle(float x, float y, float r, bool outline) {
    Draw_EllipseARGB(x - r, y - r, x + r, y + r, Current(), Current(), outline);
}

void Draw_CircleColor(float x, float y, float r, uint32_t centre, uint32_t edge, bool outline) {
    Draw_EllipseARGB(x - r, y - r, x + r, y + r, Pack(centre), Pack(edge), outline);
}

void Draw_Ellipse(float x1, float y1, float x2, float y2, bool outline) {
    Draw_EllipseARGB(x1, y1, x2, y2, Current(), Current(), outline);
}

void Draw_EllipseColor(float x1, float y1, float x2, float y2, uint32_t centre, uint32_t edge, bool outline) {
    Draw_EllipseARGB(x1, y1, x2, y2, Pack(centre), Pack(edge), outline);
}

void Draw_EllipseARGB(float x1, float y1, float x2, float y2, uint32_t centre, uint32_t edge, bool outline) {
    EnsureCircleTables();
    float X1 = x1 + o, X2 = x2 + o, Y1 = y1 + o, Y2 = y2 + o;
    float cx = (X1 + X2) / 2, cy = (Y1 + Y2) / 2;
    // The absolute values let the caller give the corners of the box in any order.
    float rx = std::fabs(X1 - X2) / 2, ry = std::fabs(Y1 - Y2) / 2;
    const int32_t n = g_Graphics.drawColour.circlePrecision;
    auto px = [&](int32_t i) { return cx + g_Graphics.drawColour.cosine[i] * rx; };
    auto py = [&](int32_t i) { return cy + g_Graphics.drawColour.sine[i] * ry; };
    if (outline) {
        ColourVertex* v = Alloc16(3, n + 1);
        if (!v) return;
        for (int32_t i = 0; i <= n; ++i) v[i] = C(px(i), py(i), edge);
        return;
    }
    // The filled form is n separate triangles, 72 vertices at precision 24, each reaching to table
    // entry i + 1; the last one uses the extra entry n.
    ColourVertex* v = Alloc16(4, 3 * n);
    if (!v) return;
    for (int32_t i = 0; i < n; ++i) {
        v[3 * i] = C(cx, cy, centre);
        v[3 * i + 1] = C(px(i), py(i), edge);
        v[3 * i + 2] = C(px(i + 1), py(i + 1), edge);
    }
}

void Draw_Arrow(float x1, float y1, float x2, float y2, float size) {
    float dx = x2 - x1, dy = y2 - y1;
    float length = std::sqrt(dx * dx + dy * dy);
    if (length == 0) return;
    // The head can't be longer than the arrow, or its base would fall behind the start point.
    if (size > length) size = length;
    uint32_t c = Current();
    LineARGB(x1, y1, x2, y2, c, c);
    // (ux, uy) runs back along the line by the head's length, and a third of it turned sideways
    // gives each half of the base. From (0, 0) to (10, 0) with size 6, the base centre is (4, 0)
    // and the head is (4, 2), (10, 0), (4, -2).
    float ux = size * dx / length, uy = size * dy / length;
    float bx = x2 - ux, by = y2 - uy;
    if (TexVertex* v = Alloc24(4, 3)) {
        v[0] = T(bx - uy / 3, by + ux / 3, c);
        v[1] = T(x2, y2, c);
        v[2] = T(bx + uy / 3, by - ux / 3, c);
    }
}

void Draw_Button(float x1, float y1, float x2, float y2, bool up) {
    uint32_t white = Pack(0xFFFFFF), grey = Pack(0x808080);
    // The two triangles split the button along a diagonal into a top left and a bottom right half.
    // The face drawn over them leaves a two-unit edge showing, light above and dark below when up,
    // and the reverse when pressed.
    TriangleARGB(x1, y1, x2, y1, x1, y2, up ? white : grey, up ? white : grey, up ? white : grey, false);
    TriangleARGB(x1, y2, x2, y1, x2, y2, up ? grey : white, up ? grey : white, up ? grey : white, false);
    float fx1 = x1 + 2, fy1 = y1 + 2, fx2 = x2 - 2, fy2 = y2 - 2;
    // Insetting a button less than four units across crosses its corners over, for example 0 to 3
    // becomes 2 to 1, so they are ordered again.
    OrderCorners(fx1, fy1, fx2, fy2);
    FilledRect(fx1, fy1, fx2, fy2, Current());
}

void Draw_Healthbar(float x1, float y1, float x2, float y2, float amount, uint32_t back, uint32_t minColour,
                    uint32_t midColour, uint32_t maxColour, int32_t direction, bool showBack, bool showBorder) {
    const uint32_t black = Pack(0);
    if (showBack) {
        uint32_t b = Pack(back);
        RectARGB(x1, y1, x2, y2, b, b, b, b, false);
        if (showBorder) RectARGB(x1, y1, x2, y2, black, black, black, black, true);
    }
    if (amount < 0) amount = 0;
    if (amount > 100) amount = 100;
    // An empty bar still shows its background and border, which are drawn by now.
    if (amount == 0) return;
    float f = amount / 100;
    switch (direction) {
        // Each direction moves one edge and keeps the opposite one fixed: 1 grows from the right,
        // 2 from the top, 3 from the bottom and the rest from the left. From 0 to 100 at amount
        // 30, direction 1 moves x1 to 70.
        case 1: x1 = x2 - (x2 - x1) * f; break;
        case 2: y2 = y1 + (y2 - y1) * f; break;
        case 3: y1 = y2 - (y2 - y1) * f; break;
        default: x2 = x1 + (x2 - x1) * f; break;
    }
    // Two blends meet at the middle colour: amount 25 is halfway from minColour to midColour, and
    // 75 is halfway from midColour to maxColour. The blend works on colour values, so packing
    // comes afterwards.
    uint32_t bar = amount <= 50 ? Colour_Merge(minColour, midColour, amount / 50)
                                : Colour_Merge(midColour, maxColour, (amount - 50) / 50);
    uint32_t c = Pack(bar);
    RectARGB(x1, y1, x2, y2, c, c, c, c, false);
    if (showBorder) RectARGB(x1, y1, x2, y2, black, black, black, black, true);
}

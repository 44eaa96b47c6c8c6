// Built-ins of the draw colour state, the colour arithmetic, the 2-D shapes, blend and alpha-test
// states and the primitive builder.
#include <cstddef>

#include "graphics/builtins_graphics.h"
#include "graphics/colour.h"
#include "graphics/device_state.h"
#include "graphics/draw_colour.h"
#include "graphics/draw_shapes.h"
#include "graphics/graphics_state.h"
#include "graphics/primitive_builder.h"
#include "graphics/render_state.h"
#include "script/function_table.h"
#include "script/value.h"

namespace {

#define BUILTIN(name) void name(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)

float F(RValue* a, int i) { return KXGetFloat(a, i); }
int32_t I(RValue* a, int i) { return KXGetInt32(a, i); }
uint32_t Col(RValue* a, int i) { return static_cast<uint32_t>(KXGetInt32(a, i)); }
bool B(RValue* a, int i) { return KXGetBool(a, i); }
void Real(RValue& result, double d) { RValue_InitReal(&result, d); }

BUILTIN(F_DrawClear) { (void)result; Draw_Clear((Col(args, 0) & 0xFFFFFFu) | 0xFF000000u); }
BUILTIN(F_DrawClearAlpha) { (void)result; Draw_ClearAlpha(Col(args, 0), KXGetReal(args, 1)); }
BUILTIN(F_DrawPoint) { (void)result; Draw_Point(F(args, 0), F(args, 1)); }
BUILTIN(F_DrawPointColour) { (void)result; Draw_PointColor(F(args, 0), F(args, 1), Col(args, 2)); }
BUILTIN(F_DrawLine) { (void)result; Draw_Line(F(args, 0), F(args, 1), F(args, 2), F(args, 3)); }
BUILTIN(F_DrawLineColour) {
    (void)result;
    Draw_LineColor(F(args, 0), F(args, 1), F(args, 2), F(args, 3), Col(args, 4), Col(args, 5));
}
BUILTIN(F_DrawLineWidth) { (void)result; Draw_LineWidth(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4)); }
BUILTIN(F_DrawLineWidthColour) {
    (void)result;
    Draw_LineWidthColor(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), Col(args, 5), Col(args, 6));
}
BUILTIN(F_DrawRectangle) { (void)result; Draw_Rectangle(F(args, 0), F(args, 1), F(args, 2), F(args, 3), B(args, 4)); }
BUILTIN(F_DrawRectangleColour) {
    (void)result;
    Draw_RectangleColor(F(args, 0), F(args, 1), F(args, 2), F(args, 3), Col(args, 4), Col(args, 5), Col(args, 6),
                        Col(args, 7), B(args, 8));
}
BUILTIN(F_DrawRoundRect) {
    (void)result;
    Draw_RoundRect(F(args, 0), F(args, 1), F(args, 2), F(args, 3), 10, 10, B(args, 4));
}
BUILTIN(F_DrawRoundRectExt) {
    (void)result;
    Draw_RoundRect(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6) > 0);
}
BUILTIN(F_DrawRoundRectColour) {
    (void)result;
    Draw_RoundRectColor(F(args, 0), F(args, 1), F(args, 2), F(args, 3), 10, 10, Col(args, 4), Col(args, 5), B(args, 6));
}
BUILTIN(F_DrawRoundRectColourExt) {
    (void)result;
    Draw_RoundRectColor(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), Col(args, 6),
                        Col(args, 7), B(args, 8));
}
BUILTIN(F_DrawTriangle) {
    (void)result;
    Draw_Triangle(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6) > 0);
}
BUILTIN(F_DrawTriangleColour) {
    (void)result;
    Draw_TriangleColor(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), Col(args, 6),
                       Col(args, 7), Col(args, 8), B(args, 9));
}
BUILTIN(F_DrawCircle) { (void)result; Draw_Circle(F(args, 0), F(args, 1), F(args, 2), B(args, 3)); }
BUILTIN(F_DrawCircleColour) {
    (void)result;
    Draw_CircleColor(F(args, 0), F(args, 1), F(args, 2), Col(args, 3), Col(args, 4), B(args, 5));
}
BUILTIN(F_DrawEllipse) { (void)result; Draw_Ellipse(F(args, 0), F(args, 1), F(args, 2), F(args, 3), B(args, 4)); }
BUILTIN(F_DrawEllipseColour) {
    (void)result;
    Draw_EllipseColor(F(args, 0), F(args, 1), F(args, 2), F(args, 3), Col(args, 4), Col(args, 5), B(args, 6));
}
BUILTIN(F_DrawArrow) { (void)result; Draw_Arrow(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4)); }
BUILTIN(F_DrawButton) { (void)result; Draw_Button(F(args, 0), F(args, 1), F(args, 2), F(args, 3), B(args, 4)); }
BUILTIN(F_DrawHealthbar) {
    (void)result;
    uint32_t minColour = Col(args, 6), maxColour = Col(args, 7);
    Draw_Healthbar(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), Col(args, 5), minColour,
                   Colour_Merge(minColour, maxColour, 0.5f), maxColour, I(args, 8), B(args, 9), B(args, 10));
}
BUILTIN(F_DrawSetCirclePrecision) { (void)result; Draw_SetCirclePrecision(I(args, 0)); }

BUILTIN(F_DrawSetColour) { (void)result; Draw_SetColor(Col(args, 0)); }
BUILTIN(F_DrawSetAlpha) { (void)result; Draw_SetAlpha(KXGetReal(args, 0)); }
BUILTIN(F_DrawGetColour) { Real(result, Draw_GetColor() & 0xFFFFFFu); (void)args; }
BUILTIN(F_DrawGetAlpha) { Real(result, Draw_GetAlpha()); (void)args; }
BUILTIN(F_MakeColourRGB) {
    // The parts are not masked: make_colour_rgb(300, 0, 0) carries into green.
    Real(result, static_cast<int32_t>(static_cast<uint32_t>(I(args, 0)) + static_cast<uint32_t>(I(args, 1)) * 256u +
                                      static_cast<uint32_t>(I(args, 2)) * 65536u));
}
BUILTIN(F_MakeColourHSV) {
    ColourHSVBytes hsv;
    Colour_MakeHSVBytes(&hsv, I(args, 0), I(args, 1), I(args, 2));
    Real(result, Colour_HSVBytesToColour(&hsv));
}
BUILTIN(F_ColourGetRed) { Real(result, I(args, 0) % 256); }
BUILTIN(F_ColourGetGreen) { Real(result, (I(args, 0) / 256) % 256); }
BUILTIN(F_ColourGetBlue) { Real(result, (I(args, 0) / 65536) % 256); }
BUILTIN(F_ColourGetHue) {
    ColourHSVBytes hsv;
    Colour_ToHSVBytes(&hsv, Col(args, 0));
    Real(result, hsv.hue);
}
BUILTIN(F_ColourGetSaturation) {
    ColourHSVBytes hsv;
    Colour_ToHSVBytes(&hsv, Col(args, 0));
    Real(result, hsv.saturation);
}
BUILTIN(F_ColourGetValue) {
    ColourHSVBytes hsv;
    Colour_ToHSVBytes(&hsv, Col(args, 0));
    Real(result, hsv.value);
}
BUILTIN(F_MergeColour) { Real(result, Colour_Merge(Col(args, 0), Col(args, 1), F(args, 2))); }

BUILTIN(F_DrawSetBlendMode) { (void)result; Graphics_SetBlendMode(I(args, 0)); }
BUILTIN(F_DrawSetBlendModeExt) { (void)result; Graphics_SetBlendModeExt(I(args, 0), I(args, 1)); }
BUILTIN(F_DrawSetColourWriteEnable) {
    (void)result;
    Graphics_SetColourWriteEnable(B(args, 0), B(args, 1), B(args, 2), B(args, 3));
}
BUILTIN(F_DrawSetAlphaTest) {
    (void)result;
    if (g_Graphics.device.device) Graphics_SetAlphaTest(B(args, 0) ? 1 : 0);
}
BUILTIN(F_DrawGetAlphaTest) { Real(result, Graphics_GetAlphaTest() ? 1 : 0); (void)args; }
BUILTIN(F_DrawSetAlphaTestRef) { (void)result; Graphics_SetAlphaTestRef(I(args, 0)); }
BUILTIN(F_DrawGetAlphaTestRef) { Real(result, Graphics_GetAlphaTestRef()); (void)args; }

BUILTIN(F_DrawPrimitiveBegin) { (void)result; Draw_PrimitiveBegin(I(args, 0), -1); }
BUILTIN(F_DrawPrimitiveBeginTexture) {
    (void)result;
    Draw_PrimitiveBegin(I(args, 0), static_cast<int64_t>(KXGetPtrOrInt(args, 1)));
}
BUILTIN(F_DrawVertex) { (void)result; Draw_Vertex(F(args, 0), F(args, 1)); }
BUILTIN(F_DrawVertexColour) { (void)result; Draw_VertexColor(F(args, 0), F(args, 1), Col(args, 2), F(args, 3)); }
BUILTIN(F_DrawVertexTexture) { (void)result; Draw_VertexTexture(F(args, 0), F(args, 1), F(args, 2), F(args, 3)); }
BUILTIN(F_DrawVertexTextureColour) {
    (void)result;
    Draw_VertexTextureColor(F(args, 0), F(args, 1), F(args, 2), F(args, 3), Col(args, 4), F(args, 5));
}
BUILTIN(F_DrawPrimitiveEnd) { (void)result; (void)args; Draw_PrimitiveEnd(); }

#undef BUILTIN

struct Entry {
    const char* name;
    BuiltinRoutine routine;
    int32_t args;
    uint8_t flag;
};

const Entry kColourEntries[] = {
    {"draw_set_color", F_DrawSetColour, 1, 0},
    {"draw_set_colour", F_DrawSetColour, 1, 0},
    {"draw_set_alpha", F_DrawSetAlpha, 1, 0},
    {"draw_get_color", F_DrawGetColour, 0, 0},
    {"draw_get_colour", F_DrawGetColour, 0, 0},
    {"draw_get_alpha", F_DrawGetAlpha, 0, 0},
    {"make_color", F_MakeColourRGB, 3, 0},
    {"make_colour", F_MakeColourRGB, 3, 0},
    {"make_color_rgb", F_MakeColourRGB, 3, 0},
    {"make_colour_rgb", F_MakeColourRGB, 3, 0},
    {"make_color_hsv", F_MakeColourHSV, 3, 0},
    {"make_colour_hsv", F_MakeColourHSV, 3, 0},
    {"color_get_red", F_ColourGetRed, 1, 0},
    {"colour_get_red", F_ColourGetRed, 1, 0},
    {"color_get_green", F_ColourGetGreen, 1, 0},
    {"colour_get_green", F_ColourGetGreen, 1, 0},
    {"color_get_blue", F_ColourGetBlue, 1, 0},
    {"colour_get_blue", F_ColourGetBlue, 1, 0},
    {"color_get_hue", F_ColourGetHue, 1, 0},
    {"colour_get_hue", F_ColourGetHue, 1, 0},
    {"color_get_saturation", F_ColourGetSaturation, 1, 0},
    {"colour_get_saturation", F_ColourGetSaturation, 1, 0},
    {"color_get_value", F_ColourGetValue, 1, 0},
    {"colour_get_value", F_ColourGetValue, 1, 0},
    {"merge_color", F_MergeColour, 3, 0},
    {"merge_colour", F_MergeColour, 3, 0},
    {"draw_set_blend_mode", F_DrawSetBlendMode, 1, 1},
    {"draw_set_blend_mode_ext", F_DrawSetBlendModeExt, 2, 1},
    {"draw_set_color_write_enable", F_DrawSetColourWriteEnable, 4, 1},
    {"draw_set_colour_write_enable", F_DrawSetColourWriteEnable, 4, 1},
    {"draw_set_alpha_test", F_DrawSetAlphaTest, 1, 0},
    {"draw_set_alpha_test_ref_value", F_DrawSetAlphaTestRef, 1, 0},
    {"draw_get_alpha_test", F_DrawGetAlphaTest, 0, 0},
    {"draw_get_alpha_test_ref_value", F_DrawGetAlphaTestRef, 0, 0},
};

const Entry kShapeEntries[] = {
    {"draw_clear", F_DrawClear, 1, 0},
    {"draw_clear_alpha", F_DrawClearAlpha, 2, 0},
    {"draw_point", F_DrawPoint, 2, 0},
    {"draw_line", F_DrawLine, 4, 0},
    {"draw_line_width", F_DrawLineWidth, 5, 0},
    {"draw_rectangle", F_DrawRectangle, 5, 0},
    {"draw_roundrect", F_DrawRoundRect, 5, 0},
    {"draw_roundrect_ext", F_DrawRoundRectExt, 7, 0},
    {"draw_triangle", F_DrawTriangle, 7, 0},
    {"draw_circle", F_DrawCircle, 4, 0},
    {"draw_ellipse", F_DrawEllipse, 5, 0},
    {"draw_arrow", F_DrawArrow, 5, 0},
    {"draw_button", F_DrawButton, 5, 0},
    {"draw_healthbar", F_DrawHealthbar, 11, 0},
};

const Entry kShapeColourEntries[] = {
    {"draw_point_color", F_DrawPointColour, 3, 1},
    {"draw_point_colour", F_DrawPointColour, 3, 1},
    {"draw_line_color", F_DrawLineColour, 6, 1},
    {"draw_line_colour", F_DrawLineColour, 6, 1},
    {"draw_line_width_color", F_DrawLineWidthColour, 7, 1},
    {"draw_line_width_colour", F_DrawLineWidthColour, 7, 1},
    {"draw_rectangle_color", F_DrawRectangleColour, 9, 1},
    {"draw_rectangle_colour", F_DrawRectangleColour, 9, 1},
    {"draw_roundrect_color", F_DrawRoundRectColour, 7, 1},
    {"draw_roundrect_colour", F_DrawRoundRectColour, 7, 1},
    {"draw_roundrect_color_ext", F_DrawRoundRectColourExt, 9, 1},
    {"draw_roundrect_colour_ext", F_DrawRoundRectColourExt, 9, 1},
    {"draw_triangle_color", F_DrawTriangleColour, 10, 1},
    {"draw_triangle_colour", F_DrawTriangleColour, 10, 1},
    {"draw_circle_color", F_DrawCircleColour, 6, 1},
    {"draw_circle_colour", F_DrawCircleColour, 6, 1},
    {"draw_ellipse_color", F_DrawEllipseColour, 7, 1},
    {"draw_ellipse_colour", F_DrawEllipseColour, 7, 1},
    {"draw_set_circle_precision", F_DrawSetCirclePrecision, 1, 1},
};

const Entry kPrimitiveEntries[] = {
    {"draw_primitive_begin", F_DrawPrimitiveBegin, 1, 1},
    {"draw_primitive_begin_texture", F_DrawPrimitiveBeginTexture, 2, 1},
    {"draw_primitive_end", F_DrawPrimitiveEnd, 0, 1},
    {"draw_vertex", F_DrawVertex, 2, 1},
    {"draw_vertex_color", F_DrawVertexColour, 4, 1},
    {"draw_vertex_colour", F_DrawVertexColour, 4, 1},
    {"draw_vertex_texture", F_DrawVertexTexture, 4, 1},
    {"draw_vertex_texture_color", F_DrawVertexTextureColour, 6, 1},
    {"draw_vertex_texture_colour", F_DrawVertexTextureColour, 6, 1},
};

template <size_t N>
void Register(const Entry (&entries)[N]) {
    for (const Entry& e : entries) Code_Function_Add(e.name, e.routine, e.args, e.flag);
}

}  // namespace

void Function_DrawColour_Init() { Register(kColourEntries); }
void Function_DrawShapes_Init() { Register(kShapeEntries); }
void Function_DrawShapesColour_Init() { Register(kShapeColourEntries); }
void Function_DrawPrimitive_Init() { Register(kPrimitiveEntries); }

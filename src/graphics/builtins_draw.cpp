// Built-ins of the draw colour state, the colour arithmetic, the 2-D shapes, blend and alpha-test
// states and the primitive builder.
#include <cstddef>

#include "graphics/builtins_graphics.h"
#include "graphics/colour.h"
#include "graphics/device_state.h"
#include "graphics/draw_colour.h"
#include "graphics/draw_shapes.h"
#include "graphics/primitive_builder.h"
#include "graphics/render_state.h"
#include "script/builtin.h"
#include "script/value.h"
#include "graphics/graphics_state.h"

static float F(RValue* a, int i) { return KXGetFloat(a, i); }
static int32_t I(RValue* a, int i) { return KXGetInt32(a, i); }
static uint32_t Col(RValue* a, int i) { return static_cast<uint32_t>(KXGetInt32(a, i)); }
static bool B(RValue* a, int i) { return KXGetBool(a, i); }
CL_BUILTIN(F_DrawClear) { Draw_Clear((Col(args, 0) & 0xFFFFFFu) | 0xFF000000u); }
CL_BUILTIN(F_DrawClearAlpha) { Draw_ClearAlpha(Col(args, 0), KXGetReal(args, 1)); }
CL_BUILTIN(F_DrawPoint) { Draw_Point(F(args, 0), F(args, 1)); }
CL_BUILTIN(F_DrawPointColour) { Draw_PointColor(F(args, 0), F(args, 1), Col(args, 2)); }
CL_BUILTIN(F_DrawLine) { Draw_Line(F(args, 0), F(args, 1), F(args, 2), F(args, 3)); }
CL_BUILTIN(F_DrawLineColour) {
    Draw_LineColor(F(args, 0), F(args, 1), F(args, 2), F(args, 3), Col(args, 4), Col(args, 5));
}
CL_BUILTIN(F_DrawLineWidth) { Draw_LineWidth(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4)); }
CL_BUILTIN(F_DrawLineWidthColour) {
    Draw_LineWidthColor(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), Col(args, 5), Col(args, 6));
}
CL_BUILTIN(F_DrawRectangle) { Draw_Rectangle(F(args, 0), F(args, 1), F(args, 2), F(args, 3), B(args, 4)); }
CL_BUILTIN(F_DrawRectangleColour) {
    Draw_RectangleColor(F(args, 0), F(args, 1), F(args, 2), F(args, 3), Col(args, 4), Col(args, 5), Col(args, 6),
                        Col(args, 7), B(args, 8));
}
CL_BUILTIN(F_DrawRoundRect) {
    Draw_RoundRect(F(args, 0), F(args, 1), F(args, 2), F(args, 3), 10, 10, B(args, 4));
}
CL_BUILTIN(F_DrawRoundRectExt) {
    Draw_RoundRect(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6) > 0);
}
CL_BUILTIN(F_DrawRoundRectColour) {
    Draw_RoundRectColor(F(args, 0), F(args, 1), F(args, 2), F(args, 3), 10, 10, Col(args, 4), Col(args, 5), B(args, 6));
}
CL_BUILTIN(F_DrawRoundRectColourExt) {
    Draw_RoundRectColor(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), Col(args, 6),
                        Col(args, 7), B(args, 8));
}
CL_BUILTIN(F_DrawTriangle) {
    Draw_Triangle(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6) > 0);
}
CL_BUILTIN(F_DrawTriangleColour) {
    Draw_TriangleColor(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), Col(args, 6),
                       Col(args, 7), Col(args, 8), B(args, 9));
}
CL_BUILTIN(F_DrawCircle) { Draw_Circle(F(args, 0), F(args, 1), F(args, 2), B(args, 3)); }
CL_BUILTIN(F_DrawCircleColour) {
    Draw_CircleColor(F(args, 0), F(args, 1), F(args, 2), Col(args, 3), Col(args, 4), B(args, 5));
}
CL_BUILTIN(F_DrawEllipse) { Draw_Ellipse(F(args, 0), F(args, 1), F(args, 2), F(args, 3), B(args, 4)); }
CL_BUILTIN(F_DrawEllipseColour) {
    Draw_EllipseColor(F(args, 0), F(args, 1), F(args, 2), F(args, 3), Col(args, 4), Col(args, 5), B(args, 6));
}
CL_BUILTIN(F_DrawArrow) { Draw_Arrow(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4)); }
CL_BUILTIN(F_DrawButton) { Draw_Button(F(args, 0), F(args, 1), F(args, 2), F(args, 3), B(args, 4)); }
CL_BUILTIN(F_DrawHealthbar) {
    uint32_t minColour = Col(args, 6), maxColour = Col(args, 7);
    Draw_Healthbar(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), Col(args, 5), minColour,
                   Colour_Merge(minColour, maxColour, 0.5f), maxColour, I(args, 8), B(args, 9), B(args, 10));
}
CL_BUILTIN(F_DrawSetCirclePrecision) { Draw_SetCirclePrecision(I(args, 0)); }

CL_BUILTIN(F_DrawSetColour) { Draw_SetColor(Col(args, 0)); }
CL_BUILTIN(F_DrawSetAlpha) { Draw_SetAlpha(KXGetReal(args, 0)); }
CL_BUILTIN(F_DrawGetColour) { Result_Real(result, Draw_GetColor() & 0xFFFFFFu); }
CL_BUILTIN(F_DrawGetAlpha) { Result_Real(result, Draw_GetAlpha()); }
CL_BUILTIN(F_MakeColourRGB) {
    // The parts are not masked: make_colour_rgb(300, 0, 0) carries into green.
    Result_Real(result, static_cast<int32_t>(static_cast<uint32_t>(I(args, 0)) + static_cast<uint32_t>(I(args, 1)) * 256u +
                                      static_cast<uint32_t>(I(args, 2)) * 65536u));
}
CL_BUILTIN(F_MakeColourHSV) {
    ColourHSVBytes hsv;
    Colour_MakeHSVBytes(&hsv, I(args, 0), I(args, 1), I(args, 2));
    Result_Real(result, Colour_HSVBytesToColour(&hsv));
}
CL_BUILTIN(F_ColourGetRed) { Result_Real(result, I(args, 0) % 256); }
CL_BUILTIN(F_ColourGetGreen) { Result_Real(result, (I(args, 0) / 256) % 256); }
CL_BUILTIN(F_ColourGetBlue) { Result_Real(result, (I(args, 0) / 65536) % 256); }
CL_BUILTIN(F_ColourGetHue) {
    ColourHSVBytes hsv;
    Colour_ToHSVBytes(&hsv, Col(args, 0));
    Result_Real(result, hsv.hue);
}
CL_BUILTIN(F_ColourGetSaturation) {
    ColourHSVBytes hsv;
    Colour_ToHSVBytes(&hsv, Col(args, 0));
    Result_Real(result, hsv.saturation);
}
CL_BUILTIN(F_ColourGetValue) {
    ColourHSVBytes hsv;
    Colour_ToHSVBytes(&hsv, Col(args, 0));
    Result_Real(result, hsv.value);
}
CL_BUILTIN(F_MergeColour) { Result_Real(result, Colour_Merge(Col(args, 0), Col(args, 1), F(args, 2))); }

CL_BUILTIN(F_DrawSetBlendMode) { Graphics_SetBlendMode(I(args, 0)); }
CL_BUILTIN(F_DrawSetBlendModeExt) { Graphics_SetBlendModeExt(I(args, 0), I(args, 1)); }
CL_BUILTIN(F_DrawSetColourWriteEnable) {
    Graphics_SetColourWriteEnable(B(args, 0), B(args, 1), B(args, 2), B(args, 3));
}
CL_BUILTIN(F_DrawSetAlphaTest) {
    if (g_Graphics.device.device) Graphics_SetAlphaTest(B(args, 0) ? 1 : 0);
}
CL_BUILTIN(F_DrawGetAlphaTest) { Result_Real(result, Graphics_GetAlphaTest() ? 1 : 0); }
CL_BUILTIN(F_DrawSetAlphaTestRef) { Graphics_SetAlphaTestRef(I(args, 0)); }
CL_BUILTIN(F_DrawGetAlphaTestRef) { Result_Real(result, Graphics_GetAlphaTestRef()); }

CL_BUILTIN(F_DrawPrimitiveBegin) { Draw_PrimitiveBegin(I(args, 0), -1); }
CL_BUILTIN(F_DrawPrimitiveBeginTexture) {
    Draw_PrimitiveBegin(I(args, 0), static_cast<int64_t>(KXGetPtrOrInt(args, 1)));
}
CL_BUILTIN(F_DrawVertex) { Draw_Vertex(F(args, 0), F(args, 1)); }
CL_BUILTIN(F_DrawVertexColour) { Draw_VertexColor(F(args, 0), F(args, 1), Col(args, 2), F(args, 3)); }
CL_BUILTIN(F_DrawVertexTexture) { Draw_VertexTexture(F(args, 0), F(args, 1), F(args, 2), F(args, 3)); }
CL_BUILTIN(F_DrawVertexTextureColour) {
    Draw_VertexTextureColor(F(args, 0), F(args, 1), F(args, 2), F(args, 3), Col(args, 4), F(args, 5));
}
CL_BUILTIN(F_DrawPrimitiveEnd) { Draw_PrimitiveEnd(); }

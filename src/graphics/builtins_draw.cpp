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

// Script-callable wrappers for 2-D drawing, each of which reads its arguments by position with the
// four short readers below and forwards them to the drawing layer, or writes a value to the
// result. The wrappers hold no state of their own: colour, alpha, blend and alpha-test settings
// live behind the functions they call, so a setter affects later draws through that shared state.
// Colours travel as 32-bit numbers with red in the low byte, then green, then blue. Primitives are
// built by a sequence of calls: a begin, the vertices, then the end.
static float F(int32_t argc, RValue* a, int i) { return Arg_Float(argc, a, i); }
static int32_t I(int32_t argc, RValue* a, int i) { return Arg_Int32(argc, a, i); }
// The argument is read as a signed integer and its bits are kept, so a script value of -1 arrives
// as 0xFFFFFFFF. Nothing is masked here; a caller that needs 24 bits has to mask for itself.
static uint32_t Col(int32_t argc, RValue* a, int i) { return static_cast<uint32_t>(Arg_Int32(argc, a, i)); }
static bool B(int32_t argc, RValue* a, int i) { return Arg_Bool(argc, a, i); }
// The top byte of the script's colour is dropped and replaced by 255, so the clear is opaque
// whatever was passed: 0x000000FF becomes 0xFF0000FF. The variant below takes the alpha as an
// argument of its own.
CL_BUILTIN(F_DrawClear) { Draw_Clear((Col(argc, args, 0) & 0xFFFFFFu) | 0xFF000000u); }
CL_BUILTIN(F_DrawClearAlpha) { Draw_ClearAlpha(Col(argc, args, 0), F(argc, args, 1)); }
CL_BUILTIN(F_DrawPoint) { Draw_Point(F(argc, args, 0), F(argc, args, 1)); }
CL_BUILTIN(F_DrawPointColour) { Draw_PointColor(F(argc, args, 0), F(argc, args, 1), Col(argc, args, 2)); }
CL_BUILTIN(F_DrawLine) { Draw_Line(F(argc, args, 0), F(argc, args, 1), F(argc, args, 2), F(argc, args, 3)); }
CL_BUILTIN(F_DrawLineColour) {
    Draw_LineColor(F(argc, args, 0), F(argc, args, 1), F(argc, args, 2), F(argc, args, 3), Col(argc, args, 4), Col(argc, args, 5));
}
CL_BUILTIN(F_DrawLineWidth) { Draw_LineWidth(F(argc, args, 0), F(argc, args, 1), F(argc, args, 2), F(argc, args, 3), F(argc, args, 4)); }
CL_BUILTIN(F_DrawLineWidthColour) {
    Draw_LineWidthColor(F(argc, args, 0), F(argc, args, 1), F(argc, args, 2), F(argc, args, 3), F(argc, args, 4), Col(argc, args, 5), Col(argc, args, 6));
}
CL_BUILTIN(F_DrawRectangle) { Draw_Rectangle(F(argc, args, 0), F(argc, args, 1), F(argc, args, 2), F(argc, args, 3), B(argc, args, 4)); }
CL_BUILTIN(F_DrawRectangleColour) {
    Draw_RectangleColor(F(argc, args, 0), F(argc, args, 1), F(argc, args, 2), F(argc, args, 3), Col(argc, args, 4), Col(argc, args, 5), Col(argc, args, 6),
                        Col(argc, args, 7), B(argc, args, 8));
}
CL_BUILTIN(F_DrawRoundRect) {
    // The two tens fill the places that the Ext form takes from arguments 4 and 5, which is why
    // the flag is argument 4 here and argument 6 there.
    Draw_RoundRect(F(argc, args, 0), F(argc, args, 1), F(argc, args, 2), F(argc, args, 3), 10, 10, B(argc, args, 4));
}
CL_BUILTIN(F_DrawRoundRectExt) {
    // The last argument is read as a number and tested against zero, so 0.25 counts as set and -1
    // does not. The other rounded-rectangle wrappers leave that decision to Arg_Bool.
    Draw_RoundRect(F(argc, args, 0), F(argc, args, 1), F(argc, args, 2), F(argc, args, 3), F(argc, args, 4), F(argc, args, 5), F(argc, args, 6) > 0);
}
CL_BUILTIN(F_DrawRoundRectColour) {
    Draw_RoundRectColor(F(argc, args, 0), F(argc, args, 1), F(argc, args, 2), F(argc, args, 3), 10, 10, Col(argc, args, 4), Col(argc, args, 5), B(argc, args, 6));
}
CL_BUILTIN(F_DrawRoundRectColourExt) {
    Draw_RoundRectColor(F(argc, args, 0), F(argc, args, 1), F(argc, args, 2), F(argc, args, 3), F(argc, args, 4), F(argc, args, 5), Col(argc, args, 6),
                        Col(argc, args, 7), B(argc, args, 8));
}
CL_BUILTIN(F_DrawTriangle) {
    // The flag follows the same above-zero test as in F_DrawRoundRectExt, while the coloured
    // triangle below reads its flag with Arg_Bool.
    Draw_Triangle(F(argc, args, 0), F(argc, args, 1), F(argc, args, 2), F(argc, args, 3), F(argc, args, 4), F(argc, args, 5), F(argc, args, 6) > 0);
}
CL_BUILTIN(F_DrawTriangleColour) {
    Draw_TriangleColor(F(argc, args, 0), F(argc, args, 1), F(argc, args, 2), F(argc, args, 3), F(argc, args, 4), F(argc, args, 5), Col(argc, args, 6),
                       Col(argc, args, 7), Col(argc, args, 8), B(argc, args, 9));
}
CL_BUILTIN(F_DrawCircle) { Draw_Circle(F(argc, args, 0), F(argc, args, 1), F(argc, args, 2), B(argc, args, 3)); }
CL_BUILTIN(F_DrawCircleColour) {
    Draw_CircleColor(F(argc, args, 0), F(argc, args, 1), F(argc, args, 2), Col(argc, args, 3), Col(argc, args, 4), B(argc, args, 5));
}
CL_BUILTIN(F_DrawEllipse) { Draw_Ellipse(F(argc, args, 0), F(argc, args, 1), F(argc, args, 2), F(argc, args, 3), B(argc, args, 4)); }
CL_BUILTIN(F_DrawEllipseColour) {
    Draw_EllipseColor(F(argc, args, 0), F(argc, args, 1), F(argc, args, 2), F(argc, args, 3), Col(argc, args, 4), Col(argc, args, 5), B(argc, args, 6));
}
CL_BUILTIN(F_DrawArrow) { Draw_Arrow(F(argc, args, 0), F(argc, args, 1), F(argc, args, 2), F(argc, args, 3), F(argc, args, 4)); }
CL_BUILTIN(F_DrawButton) { Draw_Button(F(argc, args, 0), F(argc, args, 1), F(argc, args, 2), F(argc, args, 3), B(argc, args, 4)); }
CL_BUILTIN(F_DrawHealthbar) {
    // The script gives only the two end colours, but Draw_Healthbar takes three. Both are read
    // first so that the middle one can be made from them by Colour_Merge at 0.5.
    uint32_t minColour = Col(argc, args, 6), maxColour = Col(argc, args, 7);
    Draw_Healthbar(F(argc, args, 0), F(argc, args, 1), F(argc, args, 2), F(argc, args, 3), F(argc, args, 4), Col(argc, args, 5), minColour,
                   Colour_Merge(minColour, maxColour, 0.5f), maxColour, I(argc, args, 8), B(argc, args, 9), B(argc, args, 10));
}
CL_BUILTIN(F_DrawSetCirclePrecision) { Draw_SetCirclePrecision(I(argc, args, 0)); }

CL_BUILTIN(F_DrawSetColour) { Draw_SetColor(Col(argc, args, 0)); }
CL_BUILTIN(F_DrawSetAlpha) { Draw_SetAlpha(Arg_Float(argc, args, 0)); }
// The mask limits the result to 24 bits, so bits that F_DrawSetColour let through in the top byte
// do not reach the script.
CL_BUILTIN(F_DrawGetColour) { Result_Real(result, Draw_GetColor() & 0xFFFFFFu); }
CL_BUILTIN(F_DrawGetAlpha) { Result_Real(result, Draw_GetAlpha()); }
// The sum is built in unsigned arithmetic because large parts would overflow a signed
// multiplication, which is undefined, whereas unsigned values wrap. With 255, 128 and 0 the result
// is 255 + 128 * 256 = 33023.
CL_BUILTIN(F_MakeColourRGB) {
    // The parts are not masked: make_colour_rgb(300, 0, 0) carries into green.
    Result_Real(result, static_cast<int32_t>(static_cast<uint32_t>(I(argc, args, 0)) + static_cast<uint32_t>(I(argc, args, 1)) * 256u +
                                      static_cast<uint32_t>(I(argc, args, 2)) * 65536u));
}
CL_BUILTIN(F_MakeColourHSV) {
    ColourHSVBytes hsv;
    Colour_MakeHSVBytes(&hsv, I(argc, args, 0), I(argc, args, 1), I(argc, args, 2));
    Result_Real(result, Colour_HSVBytesToColour(&hsv));
}
// These three take the colour apart with division and remainder on a signed number. For 33023, red
// is 33023 % 256 = 255, green is 129 - 1 = 128 after the division by 256, and blue is 0. Shifts
// and masks would give other results for negative input: -1 % 256 is -1, not 255.
CL_BUILTIN(F_ColourGetRed) { Result_Real(result, I(argc, args, 0) % 256); }
CL_BUILTIN(F_ColourGetGreen) { Result_Real(result, (I(argc, args, 0) / 256) % 256); }
CL_BUILTIN(F_ColourGetBlue) { Result_Real(result, (I(argc, args, 0) / 65536) % 256); }
// Hue, saturation and value each run the full conversion and pick one field, so a script that asks
// for all three converts the colour three times.
CL_BUILTIN(F_ColourGetHue) {
    ColourHSVBytes hsv;
    Colour_ToHSVBytes(&hsv, Col(argc, args, 0));
    Result_Real(result, hsv.hue);
}
CL_BUILTIN(F_ColourGetSaturation) {
    ColourHSVBytes hsv;
    Colour_ToHSVBytes(&hsv, Col(argc, args, 0));
    Result_Real(result, hsv.saturation);
}
CL_BUILTIN(F_ColourGetValue) {
    ColourHSVBytes hsv;
    Colour_ToHSVBytes(&hsv, Col(argc, args, 0));
    Result_Real(result, hsv.value);
}
// The amount is handed on as given; any limit on it is up to Colour_Merge.
CL_BUILTIN(F_MergeColour) { Result_Real(result, Colour_Merge(Col(argc, args, 0), Col(argc, args, 1), F(argc, args, 2))); }

CL_BUILTIN(F_DrawSetBlendMode) { Graphics_SetBlendMode(I(argc, args, 0)); }
CL_BUILTIN(F_DrawSetBlendModeExt) { Graphics_SetBlendModeExt(I(argc, args, 0), I(argc, args, 1)); }
CL_BUILTIN(F_DrawSetColourWriteEnable) {
    Graphics_SetColourWriteEnable(B(argc, args, 0), B(argc, args, 1), B(argc, args, 2), B(argc, args, 3));
}
CL_BUILTIN(F_DrawSetAlphaTest) {
    // Without a device the call does nothing and reports no error. The getter below has no such
    // check and asks for the state either way.
    if (g_Graphics.device.device) Graphics_SetAlphaTest(B(argc, args, 0) ? 1 : 0);
}
CL_BUILTIN(F_DrawGetAlphaTest) { Result_Real(result, Graphics_GetAlphaTest() ? 1 : 0); }
CL_BUILTIN(F_DrawSetAlphaTestRef) { Graphics_SetAlphaTestRef(I(argc, args, 0)); }
CL_BUILTIN(F_DrawGetAlphaTestRef) { Result_Real(result, Graphics_GetAlphaTestRef()); }

// The -1 takes the place of the texture argument, so this form shares one routine with the
// textured one.
CL_BUILTIN(F_DrawPrimitiveBegin) { Draw_PrimitiveBegin(I(argc, args, 0), -1); }
CL_BUILTIN(F_DrawPrimitiveBeginTexture) {
    // The texture may come as a pointer-kind value or as a number. It is widened to 64 bits so
    // that a pointer is not cut short on the way to the builder.
    Draw_PrimitiveBegin(I(argc, args, 0), static_cast<int64_t>(Arg_PtrOrInt(argc, args, 1)));
}
CL_BUILTIN(F_DrawVertex) { Draw_Vertex(F(argc, args, 0), F(argc, args, 1)); }
// Colour comes before alpha after the position, and the textured form below keeps that order after
// its texture coordinates. The plain forms pass neither, which leaves both to the builder.
CL_BUILTIN(F_DrawVertexColour) { Draw_VertexColor(F(argc, args, 0), F(argc, args, 1), Col(argc, args, 2), F(argc, args, 3)); }
CL_BUILTIN(F_DrawVertexTexture) { Draw_VertexTexture(F(argc, args, 0), F(argc, args, 1), F(argc, args, 2), F(argc, args, 3)); }
CL_BUILTIN(F_DrawVertexTextureColour) {
    Draw_VertexTextureColor(F(argc, args, 0), F(argc, args, 1), F(argc, args, 2), F(argc, args, 3), Col(argc, args, 4), F(argc, args, 5));
}
CL_BUILTIN(F_DrawPrimitiveEnd) { Draw_PrimitiveEnd(); }

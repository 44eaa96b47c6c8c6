// The screen read-back built-ins: saving what is on the screen as a PNG and reading one drawn pixel.
#include "graphics/builtins_display.h"
#include "graphics/builtins_graphics.h"
#include "graphics/image_readback.h"
#include "graphics/window_mapping.h"
#include "script/value.h"

namespace {

using namespace display_args;

int32_t NoViewSource() { return 0; }
ViewCurrentSource g_ViewSource = NoViewSource;

float Float(int32_t argc, const RValue* args, int32_t i) { return i < argc ? KXGetFloat(args, i) : 0.0f; }

// A name that is not text has nothing to be saved under: the screen is not read at all.
void F_ScreenSave(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (const char* name = String(argc, args, 0)) Screen_Save(name);
}

void F_ScreenSavePart(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args) {
    const char* name = String(argc, args, 0);
    int32_t x = Int32(argc, args, 1), y = Int32(argc, args, 2);
    int32_t width = Int32(argc, args, 3), height = Int32(argc, args, 4);
    if (name) Screen_SavePart(name, x, y, width, height);
}

// The pixel under a room position of the view being drawn, alpha in the top byte and red in the
// low one. A position left or above the target reads as a failed read, not as the edge pixel.
uint32_t PixelAt(int32_t argc, RValue* args) {
    int32_t portX = 0, portY = 0;
    Window_MapToPort(g_ViewSource(), Float(argc, args, 0), Float(argc, args, 1), portX, portY);
    if (portX < 0 || portY < 0) return 0;
    return Screen_ReadPixel(portX, portY);
}

void F_DrawGetPixelExt(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    RValue_InitReal(&result, PixelAt(argc, args));
}

void F_DrawGetPixel(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    RValue_InitReal(&result, PixelAt(argc, args) & 0xFFFFFFu);
}

}  // namespace

void ScreenRead_SetViewSource(ViewCurrentSource source) { g_ViewSource = source ? source : NoViewSource; }

void Function_ScreenRead_Init() {
    Code_Function_Add("screen_save", F_ScreenSave, 1, 0);
    Code_Function_Add("screen_save_part", F_ScreenSavePart, 5, 0);
    Code_Function_Add("draw_getpixel", F_DrawGetPixel, 2, 0);
    Code_Function_Add("draw_getpixel_ext", F_DrawGetPixelExt, 2, 0);
}

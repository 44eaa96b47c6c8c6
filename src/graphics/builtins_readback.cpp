// The screen read-back built-ins: saving what is on the screen as a PNG and reading one drawn pixel.
#include "graphics/builtins_display.h"
#include "graphics/builtins_graphics.h"
#include "graphics/image_readback.h"
#include "graphics/slots.h"
#include "graphics/window_mapping.h"
#include "script/builtin.h"
#include "script/value.h"

// A name that is not text has nothing to be saved under: the screen is not read at all.
CL_BUILTIN(F_ScreenSave) {
    if (const char* name = Arg_StringOrNull(argc, args, 0)) Screen_Save(name);
}

CL_BUILTIN(F_ScreenSavePart) {
    const char* name = Arg_StringOrNull(argc, args, 0);
    int32_t x = Arg_Int32(argc, args, 1), y = Arg_Int32(argc, args, 2);
    int32_t width = Arg_Int32(argc, args, 3), height = Arg_Int32(argc, args, 4);
    if (name) Screen_SavePart(name, x, y, width, height);
}

// The pixel under a room position of the view being drawn, alpha in the top byte and red in the
// low one. A position left of or above the target reads the edge pixel, as the read-back clamps.
static uint32_t PixelAt(int32_t argc, RValue* args) {
    int32_t portX = 0, portY = 0;
    Window_MapToPort(g_GraphicsSlots.room.viewCurrent(), Arg_Float(argc, args, 0), Arg_Float(argc, args, 1), portX, portY);
    return Screen_ReadPixel(portX, portY);
}

CL_BUILTIN(F_DrawGetPixelExt) {
    Result_Real(result, PixelAt(argc, args));
}

CL_BUILTIN(F_DrawGetPixel) {
    Result_Real(result, PixelAt(argc, args) & 0xFFFFFFu);
}

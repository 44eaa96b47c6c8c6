// The display built-ins: the screen's mode, mode changes with the device reset that shows them, the
// pointer on the screen, the vertex-buffer method, the alternate sync and the drawing switches.
#include "graphics/builtins_display.h"

#include "graphics/batch.h"
#include "graphics/device_state.h"
#include "graphics/display.h"
#include "graphics/frame.h"
#include "graphics/window_mapping.h"
#include "script/builtin.h"
#include "script/value.h"
#include "graphics/graphics_state.h"


// A mode change shows only after the device is rebuilt for it, whether or not the change took.
static void ResetAfterModeChange(RValue& result, bool changed) {
    Result_Real(result, changed ? 1.0 : 0.0);
    Graphics_ResetDevice();
}

CL_BUILTIN(F_DisplayGetWidth) {
    Result_Real(result, Display_GetWidth());
}

CL_BUILTIN(F_DisplayGetHeight) {
    Result_Real(result, Display_GetHeight());
}

CL_BUILTIN(F_DisplayGetColourDepth) {
    Result_Real(result, Display_GetColourDepth());
}

CL_BUILTIN(F_DisplayGetFrequency) {
    Result_Real(result, Display_GetFrequency());
}

CL_BUILTIN(F_DisplayGetOrientation) { Result_Real(result, 0.0); }

CL_BUILTIN(F_DisplaySetSize) {
    int32_t width = Arg_Int32(argc, args, 0), height = Arg_Int32(argc, args, 1);
    ResetAfterModeChange(result, Display_SetSize(width, height));
}

CL_BUILTIN(F_DisplaySetColourDepth) {
    ResetAfterModeChange(result, Display_SetColourDepth(Arg_Int32(argc, args, 0)));
}

CL_BUILTIN(F_DisplaySetFrequency) {
    ResetAfterModeChange(result, Display_SetFrequency(Arg_Int32(argc, args, 0)));
}

CL_BUILTIN(F_DisplaySetAll) {
    int32_t width = Arg_Int32(argc, args, 0), height = Arg_Int32(argc, args, 1);
    int32_t frequency = Arg_Int32(argc, args, 2), bits = Arg_Int32(argc, args, 3);
    ResetAfterModeChange(result, Display_SetMode(width, height, frequency, bits));
}

CL_BUILTIN(F_DisplayTestAll) {
    int32_t width = Arg_Int32(argc, args, 0), height = Arg_Int32(argc, args, 1);
    int32_t frequency = Arg_Int32(argc, args, 2), bits = Arg_Int32(argc, args, 3);
    Result_Real(result, Display_TestMode(width, height, frequency, bits) ? 1.0 : 0.0);
}

// Multisampling and vertical sync are device creation settings: they apply at the reset the next
// frame begins with.
CL_BUILTIN(F_DisplayReset) {
    Graphics_SetMultisample(Arg_Int32(argc, args, 0) & 0xFF);
    Graphics_SetVSync(Arg_Bool(argc, args, 1));
    g_Graphics.window.displayResetCountdown = 1;
}

CL_BUILTIN(F_DisplayMouseGetX) {
    Result_Real(result, Display_GetMouseX());
}

CL_BUILTIN(F_DisplayMouseGetY) {
    Result_Real(result, Display_GetMouseY());
}

CL_BUILTIN(F_DisplayMouseSet) {
    int32_t x = Arg_Int32(argc, args, 0), y = Arg_Int32(argc, args, 1);
    Display_SetMousePosition(x, y);
}

CL_BUILTIN(F_DrawEnableDrawEvent) {
    g_Graphics.displaySwitches.drawEvent = Arg_Bool(argc, args, 0);
}

CL_BUILTIN(F_DisplayGetVertexBufferMethod) {
    Result_Real(result, g_Graphics.vbSingle ? 0.0 : g_Graphics.vbNone ? 2.0 : 1.0);
}

CL_BUILTIN(F_DisplayGetAlternateSync) {
    Result_Real(result, g_Graphics.device.alternateSync ? 1.0 : 0.0);
}

// The open batch was written for the old method: it is drawn before the switches change.
CL_BUILTIN(F_DisplaySetVertexBufferMethod) {
    int32_t method = Arg_Int32(argc, args, 0);
    Graphics_FlushBatch();
    switch (method) {
        case 0: g_Graphics.vbSingle = true; g_Graphics.vbNone = false; break;
        case 1: g_Graphics.vbSingle = false; g_Graphics.vbNone = false; break;
        case 2: g_Graphics.vbSingle = false; g_Graphics.vbNone = true; break;
        default: break;
    }
    Result_Real(result, 0.0);
}

CL_BUILTIN(F_DisplaySetAlternateSync) {
    g_Graphics.device.alternateSync = Arg_Bool(argc, args, 0);
    g_Graphics.window.displayResetCountdown = 1;
    Result_Real(result, 0.0);
}

// Marks the corners of textured quads in their vertex colours for shaders.
CL_BUILTIN(F_ShaderEnableCornerId) { g_Graphics.drawCornerIds = Arg_Bool(argc, args, 0); }

CL_BUILTIN(F_DrawEnableSwfAA) {
    g_Graphics.displaySwitches.vectorAntiAlias = Arg_Bool(argc, args, 0);
}

CL_BUILTIN(F_DrawSetSwfAALevel) {
    double level = Arg_Real(argc, args, 0);
    if (!(level > 0.0)) level = 0.0;  // NaN from a text too
    if (level > 1.0) level = 1.0;
    g_Graphics.displaySwitches.vectorAntiAliasLevel = static_cast<float>(level);
}

CL_BUILTIN(F_DrawGetSwfAALevel) {
    Result_Real(result, g_Graphics.displaySwitches.vectorAntiAliasLevel);
}

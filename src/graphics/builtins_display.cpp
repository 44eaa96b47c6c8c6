// The display built-ins: the screen's mode, mode changes with the device reset that shows them, the
// pointer on the screen, the vertex-buffer method, the alternate sync and the drawing switches.
#include "graphics/builtins_display.h"

#include "graphics/batch.h"
#include "graphics/device_state.h"
#include "graphics/display.h"
#include "graphics/frame.h"
#include "graphics/graphics_state.h"
#include "graphics/window_mapping.h"
#include "script/value.h"

namespace {

using namespace display_args;

void SetReal(RValue& result, double value) { RValue_InitReal(&result, value); }

// A mode change shows only after the device is rebuilt for it, whether or not the change took.
void ResetAfterModeChange(RValue& result, bool changed) {
    SetReal(result, changed ? 1.0 : 0.0);
    Graphics_ResetDevice();
}

void F_DisplayGetWidth(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    SetReal(result, Display_GetWidth());
}

void F_DisplayGetHeight(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    SetReal(result, Display_GetHeight());
}

void F_DisplayGetColourDepth(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    SetReal(result, Display_GetColourDepth());
}

void F_DisplayGetFrequency(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    SetReal(result, Display_GetFrequency());
}

void F_DisplayGetOrientation(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { SetReal(result, 0.0); }

void F_DisplaySetSize(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    int32_t width = Int32(argc, args, 0), height = Int32(argc, args, 1);
    ResetAfterModeChange(result, Display_SetSize(width, height));
}

void F_DisplaySetColourDepth(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    ResetAfterModeChange(result, Display_SetColourDepth(Int32(argc, args, 0)));
}

void F_DisplaySetFrequency(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    ResetAfterModeChange(result, Display_SetFrequency(Int32(argc, args, 0)));
}

void F_DisplaySetAll(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    int32_t width = Int32(argc, args, 0), height = Int32(argc, args, 1);
    int32_t frequency = Int32(argc, args, 2), bits = Int32(argc, args, 3);
    ResetAfterModeChange(result, Display_SetMode(width, height, frequency, bits));
}

void F_DisplayTestAll(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    int32_t width = Int32(argc, args, 0), height = Int32(argc, args, 1);
    int32_t frequency = Int32(argc, args, 2), bits = Int32(argc, args, 3);
    SetReal(result, Display_TestMode(width, height, frequency, bits) ? 1.0 : 0.0);
}

// Multisampling and vertical sync are device creation settings: they apply at the reset the next
// frame begins with.
void F_DisplayReset(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args) {
    Graphics_SetMultisample(Int32(argc, args, 0) & 0xFF);
    Graphics_SetVSync(Bool(argc, args, 1));
    g_Graphics.window.displayResetCountdown = 1;
}

void F_DisplayMouseGetX(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    SetReal(result, Display_GetMouseX());
}

void F_DisplayMouseGetY(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    SetReal(result, Display_GetMouseY());
}

void F_DisplayMouseSet(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args) {
    int32_t x = Int32(argc, args, 0), y = Int32(argc, args, 1);
    Display_SetMousePosition(x, y);
}

void F_DrawEnableDrawEvent(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args) {
    g_Graphics.displaySwitches.drawEvent = Bool(argc, args, 0);
}

void F_DisplayGetVertexBufferMethod(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    SetReal(result, g_Graphics.vbSingle ? 0.0 : g_Graphics.vbNone ? 2.0 : 1.0);
}

void F_DisplayGetAlternateSync(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    SetReal(result, g_Graphics.device.alternateSync ? 1.0 : 0.0);
}

// The open batch was written for the old method: it is drawn before the switches change.
void F_DisplaySetVertexBufferMethod(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    int32_t method = Int32(argc, args, 0);
    Graphics_FlushBatch();
    switch (method) {
        case 0: g_Graphics.vbSingle = true; g_Graphics.vbNone = false; break;
        case 1: g_Graphics.vbSingle = false; g_Graphics.vbNone = false; break;
        case 2: g_Graphics.vbSingle = false; g_Graphics.vbNone = true; break;
        default: break;
    }
    SetReal(result, 0.0);
}

void F_DisplaySetAlternateSync(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    g_Graphics.device.alternateSync = Bool(argc, args, 0);
    g_Graphics.window.displayResetCountdown = 1;
    SetReal(result, 0.0);
}

void F_DrawEnableSwfAA(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args) {
    g_Graphics.displaySwitches.vectorAntiAlias = Bool(argc, args, 0);
}

void F_DrawSetSwfAALevel(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args) {
    double level = Real(argc, args, 0);
    if (!(level > 0.0)) level = 0.0;  // NaN from a text too
    if (level > 1.0) level = 1.0;
    g_Graphics.displaySwitches.vectorAntiAliasLevel = static_cast<float>(level);
}

void F_DrawGetSwfAALevel(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    SetReal(result, g_Graphics.displaySwitches.vectorAntiAliasLevel);
}

}  // namespace

void Function_Display_Init() {
    Code_Function_Add("display_get_width", F_DisplayGetWidth, 0, 0);
    Code_Function_Add("display_get_height", F_DisplayGetHeight, 0, 0);
    Code_Function_Add("display_get_colordepth", F_DisplayGetColourDepth, 0, 0);
    Code_Function_Add("display_get_frequency", F_DisplayGetFrequency, 0, 0);
    Code_Function_Add("display_get_orientation", F_DisplayGetOrientation, 0, 0);
    Code_Function_Add("display_set_size", F_DisplaySetSize, 2, 1);
    Code_Function_Add("display_set_colordepth", F_DisplaySetColourDepth, 1, 1);
    Code_Function_Add("display_set_frequency", F_DisplaySetFrequency, 1, 1);
    Code_Function_Add("display_set_all", F_DisplaySetAll, 4, 1);
    Code_Function_Add("display_test_all", F_DisplayTestAll, 4, 1);
    Code_Function_Add("display_reset", F_DisplayReset, 2, 1);
    Code_Function_Add("display_mouse_get_x", F_DisplayMouseGetX, 0, 0);
    Code_Function_Add("display_mouse_get_y", F_DisplayMouseGetY, 0, 0);
    Code_Function_Add("display_mouse_set", F_DisplayMouseSet, 2, 0);
    Code_Function_Add("draw_enable_drawevent", F_DrawEnableDrawEvent, 1, 0);
    Code_Function_Add("display_get_windows_vertex_buffer_method", F_DisplayGetVertexBufferMethod, 0, 0);
    Code_Function_Add("display_get_windows_alternate_sync", F_DisplayGetAlternateSync, 0, 0);
    Code_Function_Add("display_set_windows_vertex_buffer_method", F_DisplaySetVertexBufferMethod, 1, 0);
    Code_Function_Add("display_set_windows_alternate_sync", F_DisplaySetAlternateSync, 1, 0);
}

void Function_VectorAntiAlias_Init() {
    Code_Function_Add("draw_enable_swf_aa", F_DrawEnableSwfAA, 1, 1);
    Code_Function_Add("draw_set_swf_aa_level", F_DrawSetSwfAALevel, 1, 1);
    Code_Function_Add("draw_get_swf_aa_level", F_DrawGetSwfAALevel, 0, 1);
}

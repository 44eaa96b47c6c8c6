// The window built-ins: size, place, colour, caption and cursor of the game window, and the mouse
// in window and view coordinates.
#include <vector>

#include "graphics/builtins_display.h"
#include "graphics/device_state.h"
#include "graphics/window_mapping.h"
#include "script/array.h"
#include "script/builtin.h"
#include "script/value.h"
#include "graphics/graphics_state.h"
#include "port/window.h"

namespace {

// The limits hold for the real window at once: the user cannot drag it past them.
void ApplySizeLimits() {
    const WindowState& w = g_Graphics.window;
    PortWindow_SetSizeLimits(g_Graphics.device.window, w.minWidth, w.minHeight, w.maxWidth, w.maxHeight);
}

}  // namespace

CL_BUILTIN(F_WindowSetVisible) {}

// The game window is always shown.
CL_BUILTIN(F_WindowGetVisible) { Result_Real(result, 1.0); }

CL_BUILTIN(F_WindowSetFullscreen) {
    Window_SetFullscreen(Arg_Bool(argc, args, 0));
}

CL_BUILTIN(F_WindowGetFullscreen) {
    Result_Real(result, Window_GetFullscreen() ? 1.0 : 0.0);
}

// Border, icons, stay-on-top and sizing are the window's creation style: scripts cannot change them.
CL_BUILTIN(F_WindowSetShowBorder) {}
CL_BUILTIN(F_WindowGetShowBorder) { Result_Real(result, 0.0); }
CL_BUILTIN(F_WindowSetShowIcons) {}
CL_BUILTIN(F_WindowGetShowIcons) { Result_Real(result, 0.0); }
CL_BUILTIN(F_WindowSetStayOnTop) {}
CL_BUILTIN(F_WindowGetStayOnTop) { Result_Real(result, 0.0); }
CL_BUILTIN(F_WindowSetSizeable) {}
CL_BUILTIN(F_WindowGetSizeable) { Result_Real(result, 0.0); }

CL_BUILTIN(F_WindowSetCaption) {
    Window_SetCaption(Arg_StringOrNull(argc, args, 0));
}

CL_BUILTIN(F_WindowGetCaption) {
    Result_String(result, g_Graphics.window.hasCaption ? Window_GetCaption().c_str() : nullptr);
}

CL_BUILTIN(F_WindowSetCursor) {
    Window_SetCursor(Arg_Int32(argc, args, 0));
}

CL_BUILTIN(F_WindowGetCursor) {
    Result_Real(result, Window_GetCursor());
}

CL_BUILTIN(F_WindowSetColour) {
    Window_SetColor(static_cast<uint32_t>(Arg_Int32(argc, args, 0)));
}

CL_BUILTIN(F_WindowGetColour) {
    Result_Real(result, Window_GetColor());
}

CL_BUILTIN(F_WindowSetMinWidth) {
    g_Graphics.window.minWidth = Arg_Int32(argc, args, 0);
    ApplySizeLimits();
}

CL_BUILTIN(F_WindowSetMaxWidth) {
    g_Graphics.window.maxWidth = Arg_Int32(argc, args, 0);
    ApplySizeLimits();
}

CL_BUILTIN(F_WindowSetMinHeight) {
    g_Graphics.window.minHeight = Arg_Int32(argc, args, 0);
    ApplySizeLimits();
}

CL_BUILTIN(F_WindowSetMaxHeight) {
    g_Graphics.window.maxHeight = Arg_Int32(argc, args, 0);
    ApplySizeLimits();
}

CL_BUILTIN(F_WindowSetPosition) {
    int32_t x = Arg_Int32(argc, args, 0), y = Arg_Int32(argc, args, 1);
    Window_SetPosition(x, y);
}

CL_BUILTIN(F_WindowSetSize) {
    int32_t width = Arg_Int32(argc, args, 0), height = Arg_Int32(argc, args, 1);
    Window_SetSize(width, height);
}

// The reset that applies the size must not centre the window again over the position just set.
CL_BUILTIN(F_WindowSetRectangle) {
    int32_t x = Arg_Int32(argc, args, 0), y = Arg_Int32(argc, args, 1);
    int32_t width = Arg_Int32(argc, args, 2), height = Arg_Int32(argc, args, 3);
    Window_SetPosition(x, y);
    Window_SetSize(width, height);
    g_Graphics.device.keepPosition = true;
}

CL_BUILTIN(F_WindowCenter) { Window_Center(); }

CL_BUILTIN(F_WindowDefault) {}

CL_BUILTIN(F_WindowGetX) { Result_Real(result, Window_GetX()); }

CL_BUILTIN(F_WindowGetY) { Result_Real(result, Window_GetY()); }

CL_BUILTIN(F_WindowGetWidth) {
    Result_Real(result, Window_GetClientWidth());
}

CL_BUILTIN(F_WindowGetHeight) {
    Result_Real(result, Window_GetClientHeight());
}

CL_BUILTIN(F_WindowGetVisibleRects) {
    double x1 = Arg_Real(argc, args, 0), y1 = Arg_Real(argc, args, 1);
    double x2 = Arg_Real(argc, args, 2), y2 = Arg_Real(argc, args, 3);
    std::vector<double> values = Window_GetVisibleRects(x1, y1, x2, y2);
    // An array even with no adapter: scripts take its length.
    Result_Release(result);
    result.flags = 0;
    result.kind = VALUE_ARRAY;
    result.val.array = Array_Create(&result);
    if (values.empty()) return;
    RValue* last = Array_GetElementForWrite(&result, static_cast<int32_t>(values.size()) - 1);
    RValue* first = last - (values.size() - 1);  // row 0 is one block, grown as reals 0
    for (size_t i = 0; i < values.size(); ++i) RValue_InitReal(&first[i], values[i]);
}

CL_BUILTIN(F_WindowMouseGetX) {
    Result_Real(result, g_Graphics.windowInputs.mouseX[0]);
}

CL_BUILTIN(F_WindowMouseGetY) {
    Result_Real(result, g_Graphics.windowInputs.mouseY[0]);
}

CL_BUILTIN(F_WindowMouseSet) {
    int32_t x = Arg_Int32(argc, args, 0), y = Arg_Int32(argc, args, 1);
    Window_SetMousePosition(x, y);
}

// The mouse through one view's mapping, from inside the letterbox. A view that maps nothing leaves
// both answers at the letterbox's x offset.
static void ViewMouse(int32_t argc, RValue* args, int32_t& roomX, int32_t& roomY) {
    int32_t view = Arg_Int32(argc, args, 0);
    int32_t ox = 0, oy = 0, right = 0, bottom = 0;
    Window_MapMouse(ox, oy, right, bottom);
    roomX = roomY = ox;
    Window_MapToRoom(view, g_Graphics.windowInputs.mouseX[0] - ox, g_Graphics.windowInputs.mouseY[0] - oy, roomX, roomY);
}

CL_BUILTIN(F_WindowViewMouseGetX) {
    int32_t x = 0, y = 0;
    ViewMouse(argc, args, x, y);
    Result_Real(result, x);
}

CL_BUILTIN(F_WindowViewMouseGetY) {
    int32_t x = 0, y = 0;
    ViewMouse(argc, args, x, y);
    Result_Real(result, y);
}

CL_BUILTIN(F_WindowViewMouseSet) {}

CL_BUILTIN(F_WindowViewsMouseGetX) {
    Result_Real(result, Mouse_GetRoomX(0));
}

CL_BUILTIN(F_WindowViewsMouseGetY) {
    Result_Real(result, Mouse_GetRoomY(0));
}

CL_BUILTIN(F_WindowViewsMouseSet) {}

// The window built-ins: size, place, colour, caption and cursor of the game window, and the mouse
// in window and view coordinates.
#include <vector>

#include "graphics/builtins_display.h"
#include "graphics/device_state.h"
#include "graphics/graphics_state.h"
#include "graphics/window_mapping.h"
#include "script/array.h"
#include "script/value.h"

namespace {

using namespace display_args;

void SetReal(RValue& result, double value) { RValue_InitReal(&result, value); }

void F_WindowSetVisible(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}

// The game window is always shown.
void F_WindowGetVisible(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { SetReal(result, 1.0); }

void F_WindowSetFullscreen(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args) {
    Window_SetFullscreen(Bool(argc, args, 0));
}

void F_WindowGetFullscreen(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    SetReal(result, Window_GetFullscreen() ? 1.0 : 0.0);
}

// Border, icons, stay-on-top and sizing are the window's creation style: scripts cannot change them.
void F_WindowSetShowBorder(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}
void F_WindowGetShowBorder(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { SetReal(result, 0.0); }
void F_WindowSetShowIcons(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}
void F_WindowGetShowIcons(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { SetReal(result, 0.0); }
void F_WindowSetStayOnTop(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}
void F_WindowGetStayOnTop(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { SetReal(result, 0.0); }
void F_WindowSetSizeable(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}
void F_WindowGetSizeable(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { SetReal(result, 0.0); }

void F_WindowSetCaption(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args) {
    Window_SetCaption(String(argc, args, 0));
}

void F_WindowGetCaption(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    RValue_SetString(&result, g_Graphics.window.hasCaption ? Window_GetCaption().c_str() : nullptr);
}

void F_WindowSetCursor(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args) {
    Window_SetCursor(Int32(argc, args, 0));
}

void F_WindowGetCursor(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    SetReal(result, Window_GetCursor());
}

void F_WindowSetColour(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args) {
    Window_SetColor(static_cast<uint32_t>(Int32(argc, args, 0)));
}

void F_WindowGetColour(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    SetReal(result, Window_GetColor());
}

void F_WindowSetMinWidth(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args) {
    g_Graphics.window.minWidth = Int32(argc, args, 0);
}

void F_WindowSetMaxWidth(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args) {
    g_Graphics.window.maxWidth = Int32(argc, args, 0);
}

void F_WindowSetMinHeight(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args) {
    g_Graphics.window.minHeight = Int32(argc, args, 0);
}

void F_WindowSetMaxHeight(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args) {
    g_Graphics.window.maxHeight = Int32(argc, args, 0);
}

void F_WindowSetPosition(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args) {
    int32_t x = Int32(argc, args, 0), y = Int32(argc, args, 1);
    Window_SetPosition(x, y);
}

void F_WindowSetSize(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args) {
    int32_t width = Int32(argc, args, 0), height = Int32(argc, args, 1);
    Window_SetSize(width, height);
}

// The reset that applies the size must not centre the window again over the position just set.
void F_WindowSetRectangle(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args) {
    int32_t x = Int32(argc, args, 0), y = Int32(argc, args, 1);
    int32_t width = Int32(argc, args, 2), height = Int32(argc, args, 3);
    Window_SetPosition(x, y);
    Window_SetSize(width, height);
    g_Graphics.device.keepPosition = true;
}

void F_WindowCenter(RValue&, CInstance*, CInstance*, int32_t, RValue*) { Window_Center(); }

void F_WindowDefault(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}

void F_WindowGetX(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { SetReal(result, Window_GetX()); }

void F_WindowGetY(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { SetReal(result, Window_GetY()); }

void F_WindowGetWidth(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    SetReal(result, Window_GetClientWidth());
}

void F_WindowGetHeight(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    SetReal(result, Window_GetClientHeight());
}

void F_WindowGetVisibleRects(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    double x1 = Real(argc, args, 0), y1 = Real(argc, args, 1);
    double x2 = Real(argc, args, 2), y2 = Real(argc, args, 3);
    std::vector<double> values = Window_GetVisibleRects(x1, y1, x2, y2);
    // An array even with no adapter: scripts take its length.
    RValue_Free(&result);
    result.flags = 0;
    result.kind = VALUE_ARRAY;
    result.val.array = Array_Create(&result);
    if (values.empty()) return;
    RValue* last = Array_GetElementForWrite(&result, static_cast<int32_t>(values.size()) - 1);
    RValue* first = last - (values.size() - 1);  // row 0 is one block, grown as reals 0
    for (size_t i = 0; i < values.size(); ++i) RValue_InitReal(&first[i], values[i]);
}

void F_WindowMouseGetX(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    SetReal(result, g_Graphics.windowInputs.mouseX[0]);
}

void F_WindowMouseGetY(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    SetReal(result, g_Graphics.windowInputs.mouseY[0]);
}

void F_WindowMouseSet(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args) {
    int32_t x = Int32(argc, args, 0), y = Int32(argc, args, 1);
    Window_SetMousePosition(x, y);
}

// The mouse through one view's mapping, from inside the letterbox. A view that maps nothing leaves
// both answers at the letterbox's x offset.
void ViewMouse(int32_t argc, RValue* args, int32_t& roomX, int32_t& roomY) {
    int32_t view = Int32(argc, args, 0);
    int32_t ox = 0, oy = 0, right = 0, bottom = 0;
    Window_MapMouse(ox, oy, right, bottom);
    roomX = roomY = ox;
    Window_MapToRoom(view, g_Graphics.windowInputs.mouseX[0] - ox, g_Graphics.windowInputs.mouseY[0] - oy, roomX, roomY);
}

void F_WindowViewMouseGetX(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    int32_t x = 0, y = 0;
    ViewMouse(argc, args, x, y);
    SetReal(result, x);
}

void F_WindowViewMouseGetY(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    int32_t x = 0, y = 0;
    ViewMouse(argc, args, x, y);
    SetReal(result, y);
}

void F_WindowViewMouseSet(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}

void F_WindowViewsMouseGetX(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    SetReal(result, Mouse_GetRoomX(0));
}

void F_WindowViewsMouseGetY(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    SetReal(result, Mouse_GetRoomY(0));
}

void F_WindowViewsMouseSet(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}

}  // namespace

void Function_Window_Init() {
    Code_Function_Add("window_set_visible", F_WindowSetVisible, 1, 0);
    Code_Function_Add("window_get_visible", F_WindowGetVisible, 0, 0);
    Code_Function_Add("window_set_fullscreen", F_WindowSetFullscreen, 1, 0);
    Code_Function_Add("window_get_fullscreen", F_WindowGetFullscreen, 0, 0);
    Code_Function_Add("window_set_showborder", F_WindowSetShowBorder, 1, 0);
    Code_Function_Add("window_get_showborder", F_WindowGetShowBorder, 0, 0);
    Code_Function_Add("window_set_showicons", F_WindowSetShowIcons, 1, 0);
    Code_Function_Add("window_get_showicons", F_WindowGetShowIcons, 0, 0);
    Code_Function_Add("window_set_stayontop", F_WindowSetStayOnTop, 1, 0);
    Code_Function_Add("window_get_stayontop", F_WindowGetStayOnTop, 0, 0);
    Code_Function_Add("window_set_sizeable", F_WindowSetSizeable, 1, 0);
    Code_Function_Add("window_get_sizeable", F_WindowGetSizeable, 0, 0);
    Code_Function_Add("window_set_caption", F_WindowSetCaption, 1, 0);
    Code_Function_Add("window_get_caption", F_WindowGetCaption, 0, 0);
    Code_Function_Add("window_set_cursor", F_WindowSetCursor, 1, 0);
    Code_Function_Add("window_get_cursor", F_WindowGetCursor, 0, 0);
    Code_Function_Add("window_set_color", F_WindowSetColour, 1, 0);
    Code_Function_Add("window_set_colour", F_WindowSetColour, 1, 0);
    Code_Function_Add("window_get_color", F_WindowGetColour, 0, 0);
    Code_Function_Add("window_get_colour", F_WindowGetColour, 0, 0);
    Code_Function_Add("window_set_min_width", F_WindowSetMinWidth, 1, 0);
    Code_Function_Add("window_set_max_width", F_WindowSetMaxWidth, 1, 0);
    Code_Function_Add("window_set_min_height", F_WindowSetMinHeight, 1, 0);
    Code_Function_Add("window_set_max_height", F_WindowSetMaxHeight, 1, 0);
    Code_Function_Add("window_set_position", F_WindowSetPosition, 2, 0);
    Code_Function_Add("window_set_size", F_WindowSetSize, 2, 0);
    Code_Function_Add("window_set_rectangle", F_WindowSetRectangle, 4, 0);
    Code_Function_Add("window_center", F_WindowCenter, 0, 0);
    Code_Function_Add("window_default", F_WindowDefault, 0, 0);
    Code_Function_Add("window_get_x", F_WindowGetX, 0, 0);
    Code_Function_Add("window_get_y", F_WindowGetY, 0, 0);
    Code_Function_Add("window_get_width", F_WindowGetWidth, 0, 0);
    Code_Function_Add("window_get_height", F_WindowGetHeight, 0, 0);
    Code_Function_Add("window_get_visible_rects", F_WindowGetVisibleRects, 4, 0);
    Code_Function_Add("window_mouse_get_x", F_WindowMouseGetX, 0, 0);
    Code_Function_Add("window_mouse_get_y", F_WindowMouseGetY, 0, 0);
    Code_Function_Add("window_mouse_set", F_WindowMouseSet, 2, 0);
    Code_Function_Add("window_view_mouse_get_x", F_WindowViewMouseGetX, 1, 0);
    Code_Function_Add("window_view_mouse_get_y", F_WindowViewMouseGetY, 1, 0);
    Code_Function_Add("window_view_mouse_set", F_WindowViewMouseSet, 3, 0);
    Code_Function_Add("window_views_mouse_get_x", F_WindowViewsMouseGetX, 0, 0);
    Code_Function_Add("window_views_mouse_get_y", F_WindowViewsMouseGetY, 0, 0);
    Code_Function_Add("window_views_mouse_set", F_WindowViewsMouseSet, 2, 0);
}

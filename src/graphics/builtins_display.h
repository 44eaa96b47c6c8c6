// The display and window built-ins and the "Graphic.." family registration that starts with them.
#pragma once
#include <cstdint>

#include "script/function_table.h"

// Switches the display built-ins set and other parts read.
struct DisplaySwitches {
    bool drawEvent = true;            // false: the step skips drawing the room and what follows it
    bool vectorAntiAlias = false;     // vector sprites drawn anti-aliased
    float vectorAntiAliasLevel = 1.0f;  // 0..1
};
extern DisplaySwitches g_DisplaySwitches;

// The "Graphic.." family: every graphics built-in in its fixed order. Each graphics family adds its
// registration call here, at its place in the order.
void Function_Graphics_Init();
// display_get_width .. display_set_windows_alternate_sync (the first 19 entries).
void Function_Display_Init();
// window_set_visible .. window_views_mouse_set (the next 43 entries).
void Function_Window_Init();
// draw_enable_swf_aa, draw_set_swf_aa_level, draw_get_swf_aa_level (the family's last three).
void Function_VectorAntiAlias_Init();

// Argument readers of these families: the compiled code does not check argument counts, so an
// argument beyond the count the routine was given reads as 0, false or no text.
namespace display_args {
inline int32_t Int32(int32_t argc, const RValue* args, int32_t i) { return i < argc ? KXGetInt32(args, i) : 0; }
inline double Real(int32_t argc, const RValue* args, int32_t i) { return i < argc ? KXGetReal(args, i) : 0.0; }
inline bool Bool(int32_t argc, const RValue* args, int32_t i) { return i < argc && KXGetBool(args, i); }
inline const char* String(int32_t argc, const RValue* args, int32_t i) {
    return i < argc ? KXGetString(args, i) : nullptr;
}
}  // namespace display_args

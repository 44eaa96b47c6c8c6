// The display and window built-ins: the switches they set and their argument readers.
#pragma once
#include <cstdint>

#include "graphics/builtins_graphics.h"
#include "script/function_table.h"

// Switches the display built-ins set and other parts read.
struct DisplaySwitches {
    bool drawEvent = true;            // false: the step skips drawing the room and what follows it
    bool vectorAntiAlias = false;     // vector sprites drawn anti-aliased
    float vectorAntiAliasLevel = 1.0f;  // 0..1
};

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

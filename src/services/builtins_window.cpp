// Window, priority and clipboard built-ins of the platform services.
#include "services/builtins_window.h"

#include <string>

#include "graphics/device_state.h"
#include "graphics/window_mapping.h"
#include "platform/crt.h"
#include "port/clipboard.h"
#include "port/priority.h"
#include "script/value.h"
#include "graphics/graphics_state.h"

namespace {

// Lets scripts read the window and device pointers, set the process priority and the window
// caption, and exchange text with the clipboard. The built-ins keep no state of their own:
// pointers are read from g_Graphics on each call, and the rest is handed to the Process, Window
// and Clipboard functions. A caption or clipboard argument that is missing or not a string changes
// nothing.
const char* StringArgument(int32_t argc, const RValue* args) {
    if (argc < 1 || RValue_Kind(Arg_Value(argc, args, 0)) != VALUE_STRING) return nullptr;
    return RValue_GetCString(Arg_Value(argc, args, 0));
}

}  // namespace

CL_BUILTIN(F_WindowHandle) { Result_Pointer(result, g_Graphics.device.window); }

CL_BUILTIN(F_WindowDevice) { Result_Pointer(result, g_Graphics.device.device); }

CL_BUILTIN(F_SetProgramPriority) {
    // The payload is read as a real whatever the kind, as the level always was.
    Process_SetPriority(argc >= 1 ? Crt_RoundToInt32(Arg_Value(argc, args, 0)->val.real) : 0);
}

CL_BUILTIN(F_SetApplicationTitle) {
    if (argc >= 1 && RValue_Kind(Arg_Value(argc, args, 0)) == VALUE_STRING) {
        const char* text = RValue_GetCString(Arg_Value(argc, args, 0));
        // A string value that yields no text still sets the caption, to an empty one;
        // F_ClipboardSetText skips such a value instead.
        Window_SetCaption(text ? text : "");
    }
}

CL_BUILTIN(F_ClipboardHasText) {
    Result_Real(result, Clipboard_HasText() ? 1.0 : 0.0);
}

CL_BUILTIN(F_ClipboardSetText) {
    if (const char* text = StringArgument(argc, args)) Clipboard_SetText(text);
}

CL_BUILTIN(F_ClipboardGetText) {
    std::string text;
    if (Clipboard_GetText(&text)) Result_String(result, text.c_str());
    else Result_String(result, nullptr);
}

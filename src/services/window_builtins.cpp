// Window, priority and clipboard built-ins of the platform services.
#include "services/window_builtins.h"

#include <string>

#include "graphics/device_state.h"
#include "graphics/graphics_state.h"
#include "graphics/window_mapping.h"
#include "platform/crt.h"
#include "port/clipboard.h"
#include "port/priority.h"
#include "script/value.h"

namespace {

// The old value is freed before the result is overwritten, since afterwards nothing here would
// still refer to what it held.
void SetPointer(RValue& result, void* pointer) {
    RValue_Free(&result);
    RValue_SetUndefined(&result);
    RValue_InitPointer(&result, pointer);
}

// Null stands both for a missing argument and for one that is not a string, so callers need a
// single test.
const char* StringArgument(int32_t argc, const RValue* args) {
    if (argc < 1 || RValue_Kind(&args[0]) != VALUE_STRING) return nullptr;
    return RValue_GetCString(&args[0]);
}

}  // namespace

void F_WindowHandle(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { SetPointer(result, g_Graphics.device.window); }

void F_WindowDevice(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { SetPointer(result, g_Graphics.device.device); }

// Without an argument the level is 0; the call still goes through.
void F_SetProgramPriority(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args) {
    // The payload is read as a real whatever the kind, as the level always was.
    Process_SetPriority(argc >= 1 ? Crt_RoundToInt32(args[0].val.real) : 0);
}

void F_SetApplicationTitle(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc >= 1 && RValue_Kind(&args[0]) == VALUE_STRING) {
        const char* text = RValue_GetCString(&args[0]);
        // A string value without a text sets an empty caption, whereas F_ClipboardSetText does
        // nothing in that case.
        Window_SetCaption(text ? text : "");
    }
}

void F_ClipboardHasText(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    // Only the number is written, not the kind, so the result must arrive already marked as a
    // real.
    result.val.real = Clipboard_HasText() ? 1.0 : 0.0;
}

void F_ClipboardSetText(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args) {
    // The test is for null, not for length, so "" is still passed on.
    if (const char* text = StringArgument(argc, args)) Clipboard_SetText(text);
}

void F_ClipboardGetText(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    std::string text;
    if (Clipboard_GetText(&text)) RValue_SetString(&result, text.c_str());
    else RValue_SetString(&result, nullptr);
}

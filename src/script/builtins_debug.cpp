// The debug-output built-ins of the miscellaneous family.
#include "script/builtins_debug.h"

#include "platform/console.h"
#include "platform/overlay_switches.h"
#include "platform/state_setters.h"
#include "script/value.h"
#include "script/value_convert.h"
#include "platform/platform_state.h"

// Prints a script value as one console line, and switches the debug overlay on or off; strings go
// out directly, other kinds through a temporary text buffer.
CL_BUILTIN(F_ShowDebugMessage) {
    const RValue* value = Arg_Value(argc, args, 0);
    if (RValue_Kind(value) == VALUE_STRING) {
        const char* text = RValue_GetCString(value);
        OutputConsole->Output("%s\n", text ? text : "");
        return;
    }
    // Starts zeroed, so a base left null prints as an empty line.
    TextBuffer buffer{};
    RValue_ToString(&buffer, value);
    OutputConsole->Output("%s\n", buffer.base ? buffer.base : "");
    // Freed only after Output has read the text.
    TextBuffer_Free(&buffer);
}

CL_BUILTIN(F_ShowDebugOverlay) {
    if (Arg_Bool(argc, args, 0)) Platform_AddOverlaySwitches(kOverlayShowDebug);
    else Platform_RemoveOverlaySwitches(kOverlayShowDebug);
}

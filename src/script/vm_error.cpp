// The interpreter's error exits: a report through the runtime-error path, then the end of the process,
// of the game (a game started by another game's change) or only of the code (a debugger watch).
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "platform/crt.h"
#include "script/runtime_error.h"
#include "script/vm_handlers.h"
#include "shell/switches.h"

void Game_End();

// Ends the process without running destructors over half-freed state; the logs go out first.
[[noreturn]] static void VM_FatalExit(int code) {
    fflush(stdout);
    fflush(stderr);
    _Exit(code);
}

void VMError(VMExecContext* context, const char* format, ...) {
    if (VMWatchActive) {
        if (context) {
            context->pc = context->codeSize;
            context->callDepth = 0;
        }
        VMErrorFlag = true;
        return;
    }
    char message[1024];
    va_list args;
    va_start(args, format);
    Crt_Vsnprintf(message, sizeof message, format, args);
    va_end(args);
    Code_RuntimeError(message, true);
    if (g_Switches.relaunched) {
        Game_End();
        return;
    }
    VM_FatalExit(-1);
}

void KXError(const char* format, ...) {
    if (VMWatchActive) {
        VMErrorFlag = true;
        return;
    }
    char message[1024];
    va_list args;
    va_start(args, format);
    Crt_Vsnprintf(message, sizeof message, format, args);
    va_end(args);
    Code_RuntimeError(message, true);
    if (g_Switches.relaunched) {
        Game_End();
        return;
    }
    VM_FatalExit(1);
}

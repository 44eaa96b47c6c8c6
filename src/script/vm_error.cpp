// The interpreter's error exits: a report through the runtime-error path, then the end of the process,
// of the game (a game started by another game's change) or only of the code (a debugger watch).
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "platform/crt.h"
#include "script/runtime_error.h"
#include "script/vm_handlers.h"
#include "script/pending_links.h"
#include "shell/switches.h"


void VMError(VMExecContext* context, const char* format, ...) {
    if (Debugger_EvaluatingWatch()) {
        if (context) {
            context->pc = context->codeSize;
            context->callDepth = 0;
        }
        g_VMErrorFlag = true;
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
    Runtime_ExitProcess(-1);
}


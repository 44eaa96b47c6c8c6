// The interpreter's error exits: a report through the runtime-error path, then the end of the process,
// of the game (a game started by another game's change) or only of the code (a debugger watch).
#include <cstdarg>

#include "script/slots.h"
#include "script/runtime_error.h"
#include "script/variable_names.h"
#include "script/vm.h"
#include "script/vm_handlers.h"

void VMError(VMExecContext* context, const char* format, ...) {
    if (g_ScriptSlots.debuggerEvaluatingWatch()) {
        if (context) {
            context->pc = context->codeSize;
            context->callDepth = 0;
        }
        g_Script.errors.vmErrorFlag = true;
        return;
    }
    va_list args;
    va_start(args, format);
    bool exit = Runtime_ReportFatal(format, args);
    va_end(args);
    if (exit) Runtime_FatalExit(-1);
}


// Consoles (provisional: standard output only).
#include "platform/console.h"

#include <cstdarg>
#include <cstdio>

void TConsole::Output(const char* format, ...) {
    if (!format) return;
    va_list args;
    va_start(args, format);
    vprintf(format, args);
    va_end(args);
    fflush(stdout);
}

static TConsole s_debugConsole(true);
static TConsole s_outputConsole(false);
tagIConsole* DebugConsole = &s_debugConsole;
tagIConsole* OutputConsole = &s_outputConsole;

int ShowMessageBox(const char* text) {
    fprintf(stderr, "%s\n", text ? text : "");
    return 1;
}

void Console_Shutdown() {}

// Runtime errors (provisional: the report is the message alone, written to the output console and to
// standard error; the error dialog, call stack and debugger watch mode come with the interpreter).
#include "script/runtime_error.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "platform/crt.h"

void Code_RuntimeError(const char* message, bool fatal) {
    const char* prefix = fatal ? "FATAL " : "";
    OutputConsole->Output("%s%s\n", prefix, message ? message : "");
    fprintf(stderr, "%s%s\n", prefix, message ? message : "");
    fflush(stderr);
}

void KXError(const char* format, ...) {
    char message[1024];
    va_list args;
    va_start(args, format);
    Crt_Vsnprintf(message, sizeof message, format, args);
    va_end(args);
    Code_RuntimeError(message, true);
    fflush(stdout);
    _Exit(1);
}

const char* CurrentBuiltin_Name() { return ""; }

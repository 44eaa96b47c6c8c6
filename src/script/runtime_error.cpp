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

// KXError lives with the interpreter's other error exit (vm_error.cpp).

const char* CurrentBuiltin_Name() { return ""; }

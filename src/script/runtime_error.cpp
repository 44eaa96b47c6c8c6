// The runtime error report, the error dialog and its stand-ins, kept error texts, the fatal exits and the message
// pump of running code, which ends a run a stop signal could not end in order.
#include "script/runtime_error.h"

#include <signal.h>

#include <initializer_list>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/crt.h"
#include "platform/slots.h"
#include "platform/temp_folder.h"
#include "platform/timing.h"
#include "port/error_dialog.h"
#include "port/stop_signals.h"
#include "script/code.h"
#include "script/disasm.h"
#include "script/function_table.h"
#include "script/slots.h"
#include "script/value.h"
#include "platform/switches.h"
#include "script/variable_names.h"
#include "script/vm.h"
#include "script/vm_coverage.h"
#include "platform/platform_state.h"

namespace {

const char* const kHashLine =
    "############################################################################################";
const char* const kDashLine =
    "--------------------------------------------------------------------------------------------";
const char* const kUnderscoreLine = "___________________________________________";

constexpr size_t kHeaderSize = 32768;  // at most 32767 characters and the terminator

// Turns a null string into an empty one, so that std::string and the %s formats below never
// receive a null pointer.
const char* Text(const char* text) { return text ? text : ""; }

// A code name of an object's event ends with the event's action number.
void TakeActionNumber(const char* name, int32_t* action) {
    // The length 10 covers just the prefix, and a null name or a name with another prefix leaves
    // the action number as it was. For "csl_Object_Door_Step_0_12" the walk back from the end
    // stops at the last underscore, so the action becomes 12.
    if (!name || strncmp(name, "csl_Object", 10) != 0) return;
    const char* end = name + strlen(name);
    const char* digits = end;
    while (digits > name && digits[-1] >= '0' && digits[-1] <= '9') --digits;
    *action = Crt_Atoi(digits);
}

// The source line of a position: its number, the source's name (the "#line" marker's, else the
// code's) and the line's text.
struct SourcePlace {
    // Stays -1 when the code has no line table; the "stack frame is" line of the report then
    // prints "line -1".
    int32_t line = -1;
    std::string name;
    std::string text;
};

// The position must have a line table. The entry found for the position serves twice, for the line
// number and for the line's text.
SourcePlace PlaceOf(const VMCodePosition& position) {
    SourcePlace place;
    const VMLineEntry* entry = Code_FindLineEntry(position.lineTable, position.position);
    char* marker = nullptr;
    // The marker is handed over through the pointer and belongs to this function: it is copied
    // into the name and then freed. It stays null when there is no marker, and free accepts that.
    place.line = Code_LineFromPC(entry, position.source, &marker);
    place.name = marker ? marker : Text(position.codeName);
    free(marker);
    place.text = Code_SourceLineText(entry, position.source);
    return place;
}

// The old record is released before the new one is made, so the text must not point into the
// record it replaces.
void ReplaceRecord(RValueString** kept, const char* text) {
    if (*kept) RValueString_Release(*kept);
    *kept = new RValueString(text);
}

}  // namespace

// Works in two streams because of the action number: the call stack is written first, since each
// code name in it may change the number, then the header that prints the number, and last the two
// are joined with the header in front.
char* Code_BuildErrorReport(const char* message, bool fatal, const VMCodePosition* running, int32_t callDepth,
                            const VMCodePosition* callers, int32_t callerCount) {
    const char* prefix = fatal ? "FATAL " : "";
    // Only the starting value; it is printed when no code name of the running position or its
    // callers carries the csl_Object prefix.
    int32_t action = g_Script.run.eventAction + 1;

    SourcePlace here;
    if (running) {
        here.name = Text(running->codeName);
        if (running->lineTable) {
            here = PlaceOf(*running);
            TakeActionNumber(here.name.c_str(), &action);
        }
    }

    // Collected apart from the report, because its text comes last while its walk must be over
    // before the header is formatted.
    TErrStreamConsole stack;
    if (running && callDepth > 0) {
        stack.Output("%s\n", kDashLine);
        stack.Output("stack frame is\n%s (line %d)\n", here.name.c_str(), here.line);
        // Needed for running code without a line table, whose name was not looked at above; with a
        // line table it merely gives the same number again.
        TakeActionNumber(here.name.c_str(), &action);
        // Callers come innermost first and each match overwrites the number, so the outermost
        // object event decides. With a running script called from an event whose name ends in _3,
        // the header says action number 3.
        for (int32_t i = 0; i < callerCount; ++i) {
            const VMCodePosition& caller = callers[i];
            if (caller.lineTable) {
                SourcePlace place = PlaceOf(caller);
                stack.Output("called from - %s (line %d) - %s\n", place.name.c_str(), place.line, place.text.c_str());
                TakeActionNumber(place.name.c_str(), &action);
            } else {
                stack.Output("%s\n", Text(caller.codeName));
                TakeActionNumber(caller.codeName, &action);
            }
        }
    }

    // A message too long for the buffer is cut by snprintf, which still ends it with a terminator.
    // The buffer is released once it has been copied into the report.
    char* header = static_cast<char*>(KXAlloc(kHeaderSize));
    // The same event fields mean different things by type. For -1 the header names the shader
    // instead of an action, and it says FATAL whatever the flag passed in.
    if (g_Script.run.eventType == -1) {
        const char* stage = g_Script.errors.shaderFragment ? "FATAL ERROR in Fragment Shader compilation\n\nShaderName: "
                                                  : "FATAL ERROR in Vertex Shader compilation\n\nShaderName: ";
        snprintf(header, kHeaderSize, "%s%s\n\n\n%s\n", stage, Text(g_Script.errors.shaderName), Text(message));
    } else if (g_Script.run.eventType == 100000) {
        // For a time line the event number is the time step and the event object is the time
        // line's index.
        snprintf(header, kHeaderSize, "%sERROR in\naction number %d\nat time step%d\nof time line %s:\n\n\n%s", prefix,
                 action, g_Script.run.eventNumber, Text(g_ScriptSlots.timeLineName(g_Script.run.eventObject)), Text(message));
    } else {
        snprintf(header, kHeaderSize, "%sERROR in\naction number %d\nof %s\nfor object %s:\n\n\n%s", prefix, action,
                 Text(g_ScriptSlots.eventName(g_Script.run.eventType, g_Script.run.eventNumber)),
                 Text(g_ScriptSlots.objectName(g_Script.run.eventObject)), Text(message));
    }

    TErrStreamConsole report;
    report.Output("%s\n", kHashLine);
    // Passed as an argument and not as the format, so a percent sign in the message or in a source
    // line is printed as it stands.
    report.Output("%s\n", header);
    if (running) {
        if (running->lineTable) {
            report.Output(" at %s (line %d) - %s\n", here.name.c_str(), here.line, here.text.c_str());
        } else {
            report.Output("at %s\n", Text(running->codeName));
        }
    }
    report.Output("%s\n", kHashLine);
    report.Output("%s", stack.Text());
    KXFree(header);
    // The stream's text goes away with the stream, so the caller gets its own copy and releases it
    // with KXFree.
    return KXStrDup(report.Text());
}

void Code_RuntimeError(const char* message, bool fatal) {
    VMCodePosition running;
    int32_t callDepth = 0;
    bool isRunning = VM_GetRunningPosition(&running, &callDepth);
    std::vector<VMCodePosition> callers;
    if (isRunning && callDepth > 0) {
        VMCodePosition caller;
        // Asks for caller 0, 1, 2 and so on until the interpreter has no more; this gives the
        // innermost-first order the report relies on.
        for (int32_t n = 0; VM_GetCallerPosition(n, &caller); ++n) callers.push_back(caller);
    }
    char* report = Code_BuildErrorReport(message, fatal, isRunning ? &running : nullptr, callDepth, callers.data(),
                                         static_cast<int32_t>(callers.size()));
    if (!g_Script.errors.errorsFinal) Code_ShowError(report, fatal);
    KXFree(report);
}

void Code_ShowError(const char* text, bool fatal) {
    // After one fatal error or Abort, later errors are neither shown nor recorded, so the kept
    // text remains that of the error that stopped the game.
    if (g_Script.errors.errorsFinal) return;
    // Must come before the dialog, which offers Ignore only for an error that is not fatal.
    if (g_Script.loaded.game.allErrorsFatal) fatal = true;
    bool abort = false;
    if (!g_Platform.switches.headless) {
        g_PlatformSlots.leaveFullscreenForDialog();
        if (!g_Platform.switches.noErrors) {
            bool chosenAbort = ErrorDialog_Show(text, !fatal);
            // The answer counts only for an ordinary error. With the dialog switched off, abort
            // stays false and the game goes on after such an error.
            if (!fatal) abort = chosenAbort;
        }
    } else if (!g_ScriptSlots.debuggerEvaluatingWatch()) {
        // A headless run shows no dialog and echoes nothing: whoever started it reads the report here.
        fprintf(stderr, "%s\n", Text(text));
        fflush(stderr);
    }
    g_ScriptSlots.ioClear();
    ReplaceRecord(&g_Script.errors.Code_ErrorLast, text);
    // While a watch is evaluated the console line is left out, but the text is still kept and the
    // error flag still set.
    if (!g_ScriptSlots.debuggerEvaluatingWatch()) OutputConsole->Output("ERROR!!! :: %s\n", Text(text));
    g_Script.errors.errorOccurred = true;
    // Nothing ends here: the stop command and the posted quit take effect later, and the function
    // returns to its caller, so code after the call still runs.
    if (fatal || abort) {
        g_Script.errors.errorsFinal = true;
        g_Script.run.PendingRoom = -400;
        g_ScriptSlots.postQuitToMainWindow();
    }
}

void Code_SetLastVMError(const char* text) { ReplaceRecord(&g_Script.errors.Code_LastVMError, text); }

void Code_ClearErrors() {
    // The pointers are set to null after the release, so that a later ReplaceRecord does not
    // release the same record again.
    for (RValueString** kept : {&g_Script.errors.Code_ErrorLast, &g_Script.errors.Code_LastVMError}) {
        if (*kept) RValueString_Release(*kept);
        *kept = nullptr;
    }
    KXFree(g_Script.errors.ErrorDialogText.text);
    g_Script.errors.ErrorDialogText = {nullptr, 0};
}

void KXError(const char* format, ...) {
    // Tested before any formatting: a watch expression that fails only raises the flag, and the
    // game being debugged is neither reported on nor ended.
    if (g_ScriptSlots.debuggerEvaluatingWatch()) {
        g_Script.errors.vmErrorFlag = true;
        return;
    }
    va_list args;
    va_start(args, format);
    // The answer is held in a variable so that va_end runs before the exit, which does not return.
    bool exit = Runtime_ReportFatal(format, args);
    va_end(args);
    if (exit) Runtime_FatalExit(1);
}

bool Runtime_ReportFatal(const char* format, va_list args) {
    char message[1024];
    Crt_Vsnprintf(message, sizeof message, format, args);
    // Reported as fatal, so the stop command is already set when this returns; the result only
    // tells the caller whether the process must end as well.
    Code_RuntimeError(message, true);
    if (!g_Platform.switches.relaunched) return true;
    Script_RequestGameEnd();
    return false;
}

const char* CurrentBuiltin_Name() { return g_Script.builtins.CurrentBuiltin ? g_Script.builtins.CurrentBuiltin->name : ""; }

void Runtime_ExitProcess(int32_t code) {
    // Once a stop signal asked the runner to stop, the process ends with the code a shell gives a program
    // that signal ended, whatever error ends it meanwhile (the error dialog a signal closed among them).
    if (const int stop = PortSignals_Received()) code = 128 + stop;
    // The run's temporary folder goes with it however the run ends, not only through the shut-down.
    TempDirectory_Delete();
#if CL_VM_COVERAGE
    // Called by hand, because _Exit below runs no exit handlers or destructors that could write
    // it.
    VMCover_Report();
#endif
    // _Exit need not flush the standard streams, so text still buffered could be lost without
    // these two calls.
    fflush(stdout);
    fflush(stderr);
    _Exit(code);
}

void Runtime_FatalExit(int32_t code) {
    // A headless run has written the report to standard error already, where it was shown.
    bool noDialog = !g_Platform.switches.headless && g_Platform.switches.noErrors;
    if (noDialog && g_Script.errors.Code_ErrorLast && g_Script.errors.Code_ErrorLast->text) fprintf(stderr, "%s\n", g_Script.errors.Code_ErrorLast->text);
    Runtime_ExitProcess(code);
}

void Runtime_PumpMessagesFromCode() {
    ProcessMessages();
    const int stop = PortSignals_Received();
    if (stop == 0) [[likely]] return;
    // The pump has asked the run to end; the code is given a second to return to the frame loop, which ends
    // the run in order. A loop that never ends would otherwise hold the process until a second signal.
    ScriptVMState& vm = g_Script.vm;
    const int64_t now = Timing_Microseconds();
    // The first pump that sees the signal only notes the time. The second is therefore counted
    // from that pump and not from the signal's arrival.
    if (!vm.stopSeen) {
        vm.stopSeen = true;
        vm.stopSeenAt = now;
        return;
    }
    // Times are in microseconds. With the signal first seen at 5000000, a pump at 5900000 still
    // returns, and one at 6000000 or later ends the process.
    if (now - vm.stopSeenAt < 1000000) return;
    const char* name = stop == SIGINT    ? "SIGINT"
                       : stop == SIGTERM ? "SIGTERM"
                       : stop == SIGHUP  ? "SIGHUP"
                                         : "a stop signal";
    Console_Tell("craftloom: %s came while the game's code ran, and a second later it still runs (a loop that does "
                 "not end?): the game ends at once, without its end events, with exit code %d\n",
                 name, 128 + stop);
    Runtime_ExitProcess(128 + stop);
}

// ---- The dialog ---------------------------------------------------------------------------------------------
char* ErrorDialog_BoxText(const char* text) {
    std::string boxed = std::string("\r\n") + kUnderscoreLine + "\r\n";
    std::string line;
    for (const char* at = Text(text); *at; ++at) {
        char c = *at;
        if (c == '\t') {
            line += "       ";
        } else if (c == '\n' || c == '\r') {
            boxed += line;
            boxed += "\r\n";
            line.clear();
            if (at[1] == '\r' || at[1] == '\n') ++at;
        } else {
            line += c;
        }
    }
    // The last line has no line break to push it out of the loop, so it is added here, without a
    // break after it.
    boxed += line;
    return KXStrDup(boxed.c_str());
}

bool ErrorDialog_Show(const char* text, bool ignoreAllowed) {
    g_PlatformSlots.leaveFullscreenForDialog();
    KXFree(g_Script.errors.ErrorDialogText.text);
    g_Script.errors.ErrorDialogText.text = ErrorDialog_BoxText(text);
    g_Script.errors.ErrorDialogText.ignoreAllowed = ignoreAllowed ? 1 : 0;
    // With a debugger connected no dialog opens: the boxed text stays in its error slot during the
    // pause and is then cleared. The result is false, so an ordinary error never aborts the game
    // this way.
    if (Debugger_IsConnected()) {
        g_ScriptSlots.debuggerSetErrorText(g_Script.errors.ErrorDialogText.text);
        g_ScriptSlots.debuggerWaitWhilePaused();
        g_ScriptSlots.debuggerSetErrorText(nullptr);
        return false;
    }
    return ErrorDialog_Run() == 1;
}

int32_t ErrorDialog_Run() {
    // A pending resize or focus change is handled before the dialog takes over the thread.
    for (int i = 0; i < 2; ++i) {
        Timing_Sleep(100000);
        ProcessMessages();
    }
    return ErrorDialog_Present(g_Script.errors.ErrorDialogText.text, g_Script.errors.ErrorDialogText.ignoreAllowed != 0);
}

// ---- Compile errors -----------------------------------------------------------------------------------------
void Code_FormatCompileError(const CCode* code, int32_t position, const char* message) {
    // The first error wins: while one is pending, later ones leave the kept text alone. This
    // function sets the flag but does not clear it.
    if (g_Script.errors.compileErrorPending || !code) return;
    g_Script.errors.compileErrorPending = true;
    const char* source = Text(code->source);
    int32_t length = static_cast<int32_t>(strlen(source));
    // Keeps the position within 0 to the source's length, so the scan below cannot run past the
    // terminator.
    if (position > length) position = length;
    if (position < 0) position = 0;
    int32_t line = 1, column = 0;
    const char* lineStart = source;
    for (int32_t i = 0; i < position; ++i) {
        char c = source[i];
        if (c == '\n') {
            ++line;
            column = 0;
            lineStart = source + i + 1;
        } else if (c != '\r' && (static_cast<uint8_t>(c) & 0xC0) != 0x80) {
            ++column;
        }
    }
    const char* lineEnd = lineStart;
    while (*lineEnd && *lineEnd != '\n' && *lineEnd != '\r') ++lineEnd;
    std::string lineText(lineStart, lineEnd);
    char text[4096];
    if (code->kind == kCodeKindBytecode) {
        snprintf(text, sizeof text, "Error in code at line %d:\n   %s\n\nat position %d: %s", line, lineText.c_str(),
                 column + 1, Text(message));
    } else {
        // An expression is shown with its whole source and no line number, and the position still
        // counts from the start of the line the error is on.
        snprintf(text, sizeof text, "Error in expression: %s\n position %d: %s", source, column + 1, Text(message));
    }
    Code_SetLastVMError(text);
}

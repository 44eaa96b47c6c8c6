// Runtime errors: the report around a message (where it happened, the script call stack), the error
// dialog or its stand-ins, the kept error texts and flags, and the fatal exits.
//
// A fatal error (or any error, under the game option that makes every error fatal) clears the input, sets the
// stop command and posts a quit that the next message pump takes, so no further frame runs events.
#pragma once
#include <cstdarg>
#include <cstdint>

#include "platform/console.h"  // CL_PRINTF
#include "script/script_state.h"

struct RValueString;
struct VMCodePosition;
class CCode;

// Builds the runtime error report around message and shows it (Code_ShowError); fatal ends the game
// after the report. Returns to the caller either way.
void Code_RuntimeError(const char* message, bool fatal);
// Shows an error text without the report's framing: the dialog (or the debugger), the output console,
// error_last and error_occurred; a fatal error or Abort stops the game (pending run command -400).
void Code_ShowError(const char* text, bool fatal);
// Formats a message and reports it as a fatal runtime error, which ends the process with exit code 1;
// returns only while a debugger watch is evaluated (the error flag is then set) and in a game started
// by another game's change (which is ended instead).
void KXError(const char* format, ...) CL_PRINTF(1, 2);
// The shared body of the fatal errors once no debugger watch is evaluated: formats and reports the message;
// false when the game was started by another game's change and has been ended, true when the caller
// is to end the process.
bool Runtime_ReportFatal(const char* format, va_list args);
// Name of the built-in being called ("" before the first call).
const char* CurrentBuiltin_Name();

// Ends the process at once after flushing standard output and standard error; no destructors run. After a
// stop signal (SIGINT, SIGTERM, SIGHUP) the exit code is 128 plus its number, whatever `code` says.
[[noreturn]] void Runtime_ExitProcess(int32_t code);
// The message pump of running code, on every 4096th branch. After a stop signal the run is asked to end in
// order, which it does once the code returns; code still running a second after the pump first saw the signal
// (a loop that never ends) ends the process here with 128 plus the signal's number, said on standard error.
void Runtime_PumpMessagesFromCode();
// The end of the process after a fatal error: when no dialog could show the report (-headless,
// -noerrors), the last error report goes to standard error first, so the exit code never comes alone.
[[noreturn]] void Runtime_FatalExit(int32_t code);

// The report text for a running position (null: no code runs) with its calling frames, innermost first.
// Reads the running event's state and the shader compile state. A new memory-manager text.
char* Code_BuildErrorReport(const char* message, bool fatal, const VMCodePosition* running, int32_t callDepth,
                            const VMCodePosition* callers, int32_t callerCount);

// The error dialog: boxes the text and shows it (or hands it to a connected debugger); true when the
// game is to abort.
bool ErrorDialog_Show(const char* text, bool ignoreAllowed);
// Shows the dialog of ErrorDialogText; 1 Abort, 0 Ignore.
int32_t ErrorDialog_Run();
// The boxed form the dialog shows: a line of underscores, then the text with tabs as seven blanks and
// each CR, LF, CR LF or LF CR as one CR LF. A new memory-manager text.
char* ErrorDialog_BoxText(const char* text);

void Code_SetLastVMError(const char* text);
// Drops the kept texts of the last error and the last interpreter error, and the error dialog's text
// (shut-down).
void Code_ClearErrors();

// Marks a compile error of a code at a position of its source and keeps its text as the last VM error,
// unless one is pending already.
void Code_FormatCompileError(const CCode* code, int32_t position, const char* message);

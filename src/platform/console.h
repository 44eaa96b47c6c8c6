// The two logging consoles and the blocking message box.
#pragma once

#define CL_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))

// The console interface; every caller writes through Output.
struct tagIConsole {
    virtual ~tagIConsole() = default;
    // Kept for the interface's layout; nothing calls it.
    virtual bool Slot1(int a, int b) = 0;
    // printf-style output of one message; callers end their lines with "\n" themselves.
    virtual void Output(const char* format, ...) CL_PRINTF(2, 3) = 0;
};

// Each message goes whole to standard output (unless -headless), and at most 4095 bytes of it to the
// debugger (while the debug server runs) and to this console's log file (-debugoutput or -output).
// Messages of different threads never interleave. Output never fails towards its caller.
class TConsole : public tagIConsole {
public:
    constexpr explicit TConsole(bool debugOutputFile) : m_debugOutputFile(debugOutputFile) {}
    bool Slot1(int, int) override { return true; }
    void Output(const char* format, ...) override CL_PRINTF(2, 3);

private:
    bool m_debugOutputFile;  // true: copy to the -debugoutput file, false: to the -output file
};

// Size of the formatted copy given to the debugger and the log file, terminator included.
constexpr int kConsoleFormatBufferSize = 4096;

// The runtime's own log, and the game's messages and runtime errors. Both exist before any code runs
// and are never destroyed, so worker threads may log until the process ends.
extern tagIConsole* DebugConsole;
extern tagIConsole* OutputConsole;

// A line the player must see: on the runtime's log (DebugConsole) and on standard error, so that it reaches a
// terminal also when the log goes only to a file or the run is headless (a file that could not be written, a
// library that did not load). Callers end the line with "\n".
void Console_Tell(const char* format, ...) CL_PRINTF(1, 2);

// Blocking, top-most box (as far as the desktop allows) with one OK button; the caption is the current
// window caption. Leaves full screen first. Returns the box's result code (kMessageBoxOk).
// Callers decide whether a box is wanted at all (-headless).
int ShowMessageBox(const char* text);

// Shut-down hook of the runner; the consoles hold nothing to release.
void Console_Shutdown();

// Consoles: standard output, the debugger's copy and the per-console log file.
#include "platform/console.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "port/message_box.h"
#include "port/window_caption.h"
#include "platform/slots.h"
#include "platform/switches.h"
#include "platform/platform_state.h"

namespace {

// One lock around each whole message: lines of worker threads never interleave, and standard output,
// the debugger and the log file see the messages in the same order.
std::mutex s_outputLock;

// Holds a console that is built at compile time and never destroyed.
union ConsoleStorage {
    constexpr explicit ConsoleStorage(bool debugOutputFile) : console(debugOutputFile) {}
    constexpr ~ConsoleStorage() {}
    TConsole console;
};

// Per log file (-output, -debugoutput): the last message could not be added to it. A log file that cannot
// be opened is named once on standard error and the run goes on without it. Written under s_outputLock.
bool s_logFileFailing[2] = {false, false};

constinit ConsoleStorage s_debugConsole(true);
constinit ConsoleStorage s_outputConsole(false);

bool AppendToLogFile(const char* path, const char* text) {
    // Opened and closed for every message so the log survives a crash and can be read meanwhile.
    FILE* file = fopen(path, "a+");
    if (!file) return false;
    fwrite(text, 1, strlen(text), file);
    fclose(file);
    return true;
}

}  // namespace

constinit tagIConsole* DebugConsole = &s_debugConsole.console;
constinit tagIConsole* OutputConsole = &s_outputConsole.console;

void TConsole::Output(const char* format, ...) {
    if (!format) return;
    va_list args;
    va_start(args, format);

    char text[kConsoleFormatBufferSize];
    va_list copy;
    va_copy(copy, args);
    int fullLength = vsnprintf(text, sizeof text, format, copy);
    va_end(copy);
    if (fullLength < 0) text[0] = '\0';

    const char* logFile = nullptr;
    if (m_debugOutputFile ? g_Platform.switches.debugOutputGiven : g_Platform.switches.outputGiven) {
        logFile = m_debugOutputFile ? g_Platform.switches.debugOutputFile : g_Platform.switches.outputFile;
    }

    {
        std::lock_guard<std::mutex> hold(s_outputLock);
        if (!g_Platform.switches.headless) {
            // The buffer already holds a short message whole; only a longer one is formatted again.
            if (fullLength >= 0 && fullLength < kConsoleFormatBufferSize) {
                fwrite(text, 1, static_cast<size_t>(fullLength), stdout);
            } else {
                vfprintf(stdout, format, args);
            }
        }
        if (g_Platform.switches.debugServerRunning) g_PlatformSlots.appendDebuggerOutput(text);
        if (logFile && *logFile) {
            bool& failing = s_logFileFailing[m_debugOutputFile ? 1 : 0];
            if (AppendToLogFile(logFile, text)) {
                failing = false;
            } else if (!failing) {
                // The run goes on without its log; the user hears of it once, not for every message.
                const int error = errno;
                failing = true;
                fprintf(stderr, "craftloom: cannot open the %s file %s (%s); its messages are not kept\n",
                        m_debugOutputFile ? "-debugoutput" : "-output", logFile, strerror(error));
                fflush(stderr);
            }
        }
        fflush(stdout);
    }
    va_end(args);
}

void Console_Tell(const char* format, ...) {
    if (!format) return;
    char text[kConsoleFormatBufferSize];
    va_list args;
    va_start(args, format);
    const int length = vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (length < 0) return;
    DebugConsole->Output("%s", text);
    std::lock_guard<std::mutex> hold(s_outputLock);
    fputs(text, stderr);
    fflush(stderr);
}

int ShowMessageBox(const char* text) {
    g_PlatformSlots.leaveFullscreenForDialog();
    std::string caption = WindowCaption_Get();
    return MessageBox_ShowOk(caption.c_str(), text);
}

void Console_Shutdown() {}

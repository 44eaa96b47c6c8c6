// Consoles that collect what the runtime logs, for tests that check log lines.
#pragma once
#include <cstdarg>
#include <cstdio>
#include <string>

#include "platform/console.h"

namespace cltest {

class CaptureConsole : public tagIConsole {
public:
    bool Slot1(int, int) override { return true; }
    void Output(const char* format, ...) override CL_PRINTF(2, 3) {
        char buffer[4096];
        va_list args;
        va_start(args, format);
        vsnprintf(buffer, sizeof buffer, format, args);
        va_end(args);
        text += buffer;
    }
    std::string text;
};

// A CaptureConsole that stands in for the engine's debug console while it lives.
class DebugConsoleCapture : public CaptureConsole {
public:
    DebugConsoleCapture() : m_saved(DebugConsole) { DebugConsole = this; }
    ~DebugConsoleCapture() override { DebugConsole = m_saved; }
    DebugConsoleCapture(const DebugConsoleCapture&) = delete;
    DebugConsoleCapture& operator=(const DebugConsoleCapture&) = delete;

private:
    tagIConsole* m_saved;
};

}  // namespace cltest

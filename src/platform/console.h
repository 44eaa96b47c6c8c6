// The two logging consoles and the blocking message box.
#pragma once

#define CL_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))

struct tagIConsole {
    virtual ~tagIConsole() = default;
    virtual bool Slot1(int a, int b) = 0;
    virtual void Output(const char* format, ...) CL_PRINTF(2, 3) = 0;
};

class TConsole : public tagIConsole {
public:
    explicit TConsole(bool debugOutputFile) : m_debugOutputFile(debugOutputFile) {}
    bool Slot1(int, int) override { return true; }
    void Output(const char* format, ...) override CL_PRINTF(2, 3);

private:
    bool m_debugOutputFile;  // true: copy to the -debugoutput file, false: to the -output file
};

// The runtime's own log, and the game's messages and runtime errors.
extern tagIConsole* DebugConsole;
extern tagIConsole* OutputConsole;

// Blocking, top-most box with one OK button; returns the box's result code.
int ShowMessageBox(const char* text);
void Console_Shutdown();

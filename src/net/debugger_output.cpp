// The debugger's console-text buffer. Worker threads log through the consoles too, so every access
// holds the buffer's lock.
#include "net/debugger_output.h"

#include <cstring>
#include <mutex>

#include "net/net_state.h"
#include "platform/memory.h"

// Collects console text in one shared block until it is taken. The first append allocates the
// block, taking copies the text out and empties the block for reuse, and freeing gives it back,
// after which another append allocates a new one.
void Debugger_AppendConsoleOutput(const char* text) {
    if (!text) return;
    size_t length = strlen(text);
    std::lock_guard<std::mutex> hold(g_Net.debuggerOutput.lock);
    if (!g_Net.debuggerOutput.block) {
        g_Net.debuggerOutput.block = static_cast<char*>(CL_CALLOC(kDebuggerOutputBlockSize));
        g_Net.debuggerOutput.length = 0;
    }
    // Text that does not fit is dropped whole, not cut. The length may reach the limit exactly, so
    // the block must be at least one byte larger to hold the terminator.
    if (length > static_cast<size_t>(kDebuggerOutputLimit - g_Net.debuggerOutput.length)) return;
    memcpy(g_Net.debuggerOutput.block + g_Net.debuggerOutput.length, text, length);
    g_Net.debuggerOutput.length += static_cast<int32_t>(length);
    g_Net.debuggerOutput.block[g_Net.debuggerOutput.length] = '\0';
}

std::string Debugger_TakeConsoleOutput() {
    std::lock_guard<std::mutex> hold(g_Net.debuggerOutput.lock);
    if (!g_Net.debuggerOutput.block) return std::string();
    std::string text(g_Net.debuggerOutput.block, static_cast<size_t>(g_Net.debuggerOutput.length));
    g_Net.debuggerOutput.length = 0;
    g_Net.debuggerOutput.block[0] = '\0';
    return text;
}

void Debugger_FreeConsoleOutput() {
    std::lock_guard<std::mutex> hold(g_Net.debuggerOutput.lock);
    CL_FREE(g_Net.debuggerOutput.block);
    g_Net.debuggerOutput.block = nullptr;
    g_Net.debuggerOutput.length = 0;
}

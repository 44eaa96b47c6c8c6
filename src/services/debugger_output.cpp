// The debugger's console-text buffer. Worker threads log through the consoles too, so every access
// holds the buffer's lock.
#include "services/debugger_output.h"

#include <cstring>
#include <mutex>

#include "services/services_state.h"
#include "platform/memory.h"

// Keeps console text until the debugger collects it. Debugger_AppendConsoleOutput adds to one
// fixed block, made when first needed, and Debugger_TakeConsoleOutput copies the text out and
// empties the block without freeing it. The functions share the block, its length and the lock in
// g_Services.debuggerOutput, and the held text stays terminated at that length.
void Debugger_AppendConsoleOutput(const char* text) {
    if (!text) return;
    size_t length = strlen(text);
    std::lock_guard<std::mutex> hold(g_Services.debuggerOutput.lock);
    if (!g_Services.debuggerOutput.block) {
        g_Services.debuggerOutput.block = static_cast<char*>(CL_CALLOC(kDebuggerOutputBlockSize));
        g_Services.debuggerOutput.length = 0;
    }
    // With 32,760 bytes held, a text of 6 still fits and one of 7 is dropped. At the limit the
    // terminator lands at offset 32,766, inside the block.
    if (length > static_cast<size_t>(kDebuggerOutputLimit - g_Services.debuggerOutput.length)) return;
    memcpy(g_Services.debuggerOutput.block + g_Services.debuggerOutput.length, text, length);
    g_Services.debuggerOutput.length += static_cast<int32_t>(length);
    g_Services.debuggerOutput.block[g_Services.debuggerOutput.length] = '\0';
}

std::string Debugger_TakeConsoleOutput() {
    std::lock_guard<std::mutex> hold(g_Services.debuggerOutput.lock);
    if (!g_Services.debuggerOutput.block) return std::string();
    std::string text(g_Services.debuggerOutput.block, static_cast<size_t>(g_Services.debuggerOutput.length));
    g_Services.debuggerOutput.length = 0;
    g_Services.debuggerOutput.block[0] = '\0';
    return text;
}

void Debugger_FreeConsoleOutput() {
    std::lock_guard<std::mutex> hold(g_Services.debuggerOutput.lock);
    CL_FREE(g_Services.debuggerOutput.block);
    g_Services.debuggerOutput.block = nullptr;
    g_Services.debuggerOutput.length = 0;
}

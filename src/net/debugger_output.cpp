// The debugger's console-text buffer. Worker threads log through the consoles too, so every access
// holds the buffer's lock.
#include "net/debugger_output.h"

#include <cstring>
#include <mutex>

#include "platform/memory.h"

namespace {

std::mutex s_lock;
char* s_block = nullptr;  // made on the first append
int32_t s_length = 0;

}  // namespace

void Debugger_AppendConsoleOutput(const char* text) {
    if (!text) return;
    size_t length = strlen(text);
    std::lock_guard<std::mutex> hold(s_lock);
    if (!s_block) {
        s_block = static_cast<char*>(CL_CALLOC(kDebuggerOutputBlockSize));
        s_length = 0;
    }
    if (length > static_cast<size_t>(kDebuggerOutputLimit - s_length)) return;
    memcpy(s_block + s_length, text, length);
    s_length += static_cast<int32_t>(length);
    s_block[s_length] = '\0';
}

std::string Debugger_TakeConsoleOutput() {
    std::lock_guard<std::mutex> hold(s_lock);
    if (!s_block) return std::string();
    std::string text(s_block, static_cast<size_t>(s_length));
    s_length = 0;
    s_block[0] = '\0';
    return text;
}

void Debugger_FreeConsoleOutput() {
    std::lock_guard<std::mutex> hold(s_lock);
    CL_FREE(s_block);
    s_block = nullptr;
    s_length = 0;
}

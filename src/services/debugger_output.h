// Console text held for the remote debugger until the next status answer carries it out.
#pragma once
#include <cstdint>
#include <string>

// Size of the held block and the most text it keeps (the rest is its terminator and a spare byte).
constexpr int32_t kDebuggerOutputBlockSize = 32768;
constexpr int32_t kDebuggerOutputLimit = 32766;

// Appends a NUL-terminated text; a text that would take the held text past kDebuggerOutputLimit bytes
// is dropped whole. Null is ignored. Safe from any thread.
void Debugger_AppendConsoleOutput(const char* text);
// The held text (empty when there is none); the buffer is emptied.
std::string Debugger_TakeConsoleOutput();
// Frees the block at shut-down; a later append makes a new one.
void Debugger_FreeConsoleOutput();

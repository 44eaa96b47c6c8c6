// The main window's caption as UTF-8: set by the window module, read by the message box.
#pragma once
#include <string>

// Keeps a copy of the text; null clears it. Safe from any thread.
void WindowCaption_Set(const char* text);
// A copy of the current caption; empty before any is set.
std::string WindowCaption_Get();

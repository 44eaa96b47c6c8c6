// A blocking message box with one OK button, in place of the Windows message box.
#pragma once

// The result code of a box closed with its OK button (also given when no box could be shown).
constexpr int kMessageBoxOk = 1;

// Shows caption and text (UTF-8) in a box without an owner window and waits until it is closed.
// Without a display, or when SDL cannot show a box, both are written to standard error instead.
// Main thread only (SDL's video subsystem may be started for it).
int MessageBox_ShowOk(const char* caption, const char* text);

// True when DISPLAY or WAYLAND_DISPLAY names a display.
bool MessageBox_DisplayAvailable();

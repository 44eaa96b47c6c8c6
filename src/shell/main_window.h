// The game's main window: made from the general header's size and flags (clamped to the screen), its
// caption, cursor and size limits; and the keyboard hook procedure, which exists but is not installed.
#pragma once
#include <cstdint>

struct PortWindow;

// Creates the window at the client size asked for, clamped to the first display (less the frame's
// height unless the header asks for a borderless window): full screen, borderless or sizeable by the
// header's flags. The caption is the game's display name; the arrow cursor shows when the header's
// cursor bit and the show-cursor option are both set. Null (and "Failed to create mainwindow" on the
// output console) when no window can be made. The window is g_Shell.window.mainWindow.
PortWindow* MainWindow_Create(int32_t width, int32_t height);
// Shows the window, brings it to the front and gives it the focus; nothing while there is none.
void MainWindow_BringToFront();
void MainWindow_Destroy();
// The window gained or lost the keyboard focus.
void MainWindow_SetFocus(bool focused);

// Key messages the hook looks at.
constexpr uint32_t kHookKeyDown = 0x100, kHookKeyUp = 0x101, kHookSysKeyDown = 0x104, kHookSysKeyUp = 0x105;
constexpr uint32_t kHookAltDown = 0x20;
// A low-level keyboard hook: while the window has the focus it eats the Windows keys in exclusive full
// screen and turns Alt+F4 into the end of the run. 1: the key is eaten; 0: passed on.
int32_t KeyboardHook_Proc(int32_t code, uint32_t message, uint32_t virtualKey, uint32_t flags);

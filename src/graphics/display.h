// The display as the desktop sees it: screen size, colour depth, refresh rate, mode tests and
// changes, the pointer in screen coordinates, and an adapter's video memory.
#pragma once
#include <cstdint>

int32_t Display_GetWidth();
int32_t Display_GetHeight();
// -1 when the display cannot be read.
int32_t Display_GetFrequency();
int32_t Display_GetColourDepth();
// A value of 0 or less leaves that setting as it is.
bool Display_TestMode(int32_t width, int32_t height, int32_t frequency, int32_t bits);
bool Display_SetMode(int32_t width, int32_t height, int32_t frequency, int32_t bits);
bool Display_SetSize(int32_t width, int32_t height);
bool Display_SetFrequency(int32_t frequency);
bool Display_SetColourDepth(int32_t bits);
int32_t Display_GetMouseX();
int32_t Display_GetMouseY();
// Moves the pointer only while the game window has the focus.
void Display_SetMousePosition(int32_t x, int32_t y);
// Video memory of the adapter behind a monitor: 0 with the bytes, or kVideoMemoryFail.
constexpr int32_t kVideoMemoryFail = static_cast<int32_t>(0x80004005u);
int32_t Graphics_QueryVideoMemory(int32_t monitor, uint64_t& bytes);

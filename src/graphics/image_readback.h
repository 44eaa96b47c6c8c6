// Screen files and pixel read-back: the work of screen_save, screen_save_part and draw_getpixel,
// over the device's read-back of the current render target.
#pragma once
#include <cstdint>

// Clips a rectangle to the client area: a negative x adds x to the width and becomes 0 (likewise
// y); a rectangle past the right or bottom edge is cut there. False when nothing is left.
bool Screen_ClipToClient(int32_t clientWidth, int32_t clientHeight, int32_t* x, int32_t* y, int32_t* width,
                         int32_t* height);

// Reads the whole client area (or a clipped part of it) of the current render target, makes every
// pixel opaque and saves it as a PNG in the save area. False when nothing was read or saved; a
// failed read (no device, lost device) is silent.
bool Screen_Save(const char* name);
bool Screen_SavePart(const char* name, int32_t x, int32_t y, int32_t width, int32_t height);

// The rectangle of the current render target (clipped to the client area) as a new 32-bit platform
// bitmap, which the caller deletes; null when nothing of it lies on the target. A failed read gives
// a blank bitmap.
class TBitmap;
TBitmap* Graphics_ReadScreenToBitmap(int32_t x, int32_t y, int32_t width, int32_t height);

// The pixel at a port position: alpha << 24 | blue << 16 | green << 8 | red, 0 when it cannot be
// read (draw_getpixel_ext after its view mapping).
uint32_t Screen_ReadPixel(int32_t x, int32_t y);

// Screen files and pixel read-back: the work of screen_save, screen_save_part and draw_getpixel,
// over the read-back operations that the device layer registers.
#pragma once
#include <cstdint>

// What the device layer offers for reading back what has been drawn.
class IScreenReadback {
public:
    virtual ~IScreenReadback();
    // The window's client size.
    virtual void GetClientSize(int32_t* width, int32_t* height) = 0;
    // A rectangle of the current render target, within limitWidth x limitHeight, as a new
    // memory-manager block of *width x *height pixels (bytes blue, green, red, alpha) that the
    // caller frees; the device may narrow *width and *height. Null on failure (no device, lost).
    virtual uint8_t* ReadScreenPixels(int32_t limitWidth, int32_t limitHeight, int32_t x, int32_t y, int32_t* width,
                                      int32_t* height) = 0;
    // One pixel as alpha << 24 | blue << 16 | green << 8 | red; 0 on failure.
    virtual uint32_t ReadPixel(int32_t x, int32_t y) = 0;
};

// The device layer registers itself when it opens and passes null when it closes.
void Screen_SetReadback(IScreenReadback* device);

// Clips a rectangle to the client area: a negative x adds x to the width and becomes 0 (likewise
// y); a rectangle past the right or bottom edge is cut there. False when nothing is left.
bool Screen_ClipToClient(int32_t clientWidth, int32_t clientHeight, int32_t* x, int32_t* y, int32_t* width,
                         int32_t* height);

// Reads the whole client area (or a clipped part of it), makes every pixel opaque and saves it as
// a PNG in the save area. False when nothing was read or saved; a failed read is silent.
bool Screen_Save(const char* name);
bool Screen_SavePart(const char* name, int32_t x, int32_t y, int32_t width, int32_t height);

// The pixel at a port position: alpha << 24 | blue << 16 | green << 8 | red, 0 when it cannot be read.
uint32_t Screen_ReadPixel(int32_t x, int32_t y);

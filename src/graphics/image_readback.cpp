// Screen files and pixel read-back over the device's read-back operations.
#include "graphics/image_readback.h"

#include <algorithm>

#include "graphics/bitmap.h"
#include "graphics/device_ops.h"
#include "graphics/device_state.h"
#include "graphics/graphics_state.h"
#include "graphics/image_pixels.h"
#include "graphics/image_png_writer.h"
#include "platform/memory.h"

namespace {

// Reads rectangles of the current render target back into memory and turns them into PNG files or
// platform bitmaps. Screen_Save and Screen_SavePart both end in SaveRect, which expects a
// rectangle already inside the client area and frees the pixels it was given.
// Graphics_ReadScreenToBitmap does its own limiting and copies the rows into a new bitmap instead.
bool SaveRect(const char* name, int32_t x, int32_t y, int32_t width, int32_t height) {
    uint8_t* pixels = Graphics_ReadScreenPixels(g_Graphics.device.clientWidth, g_Graphics.device.clientHeight, x, y, width, height);
    if (!pixels) return false;
    // The PNG writer takes red first, so the channels are exchanged before saving.
    Pixels_SwapRedBlue(pixels, width, height);
    // Without this, alpha left in the render target would become transparency in the file.
    Pixels_SetOpaque(pixels, width, height);
    const bool saved = Image_SavePNG(name, pixels, width, height);
    CL_FREE(pixels);
    return saved;
}

}  // namespace

bool Screen_ClipToClient(int32_t clientWidth, int32_t clientHeight, int32_t* x, int32_t* y, int32_t* width,
                         int32_t* height) {
    // In 64 bits, so that extreme arguments cannot overflow.
    int64_t left = *x, top = *y, w = *width, h = *height;
    if (left < 0) w += left, left = 0;
    if (top < 0) h += top, top = 0;
    // A rectangle wholly outside ends up with a negative size: left 700 in a 640 wide area gives
    // -60, which the test below refuses.
    if (left + w > clientWidth) w = clientWidth - left;
    if (top + h > clientHeight) h = clientHeight - top;
    // The caller's values are written only on success and stay as they were on failure.
    if (w <= 0 || h <= 0) return false;
    *x = static_cast<int32_t>(left);
    *y = static_cast<int32_t>(top);
    *width = static_cast<int32_t>(w);
    *height = static_cast<int32_t>(h);
    return true;
}

bool Screen_Save(const char* name) {
    if (!g_Graphics.device.device) return false;
    return SaveRect(name, 0, 0, g_Graphics.device.clientWidth, g_Graphics.device.clientHeight);
}

bool Screen_SavePart(const char* name, int32_t x, int32_t y, int32_t width, int32_t height) {
    if (!g_Graphics.device.device) return false;
    if (!Screen_ClipToClient(g_Graphics.device.clientWidth, g_Graphics.device.clientHeight, &x, &y, &width, &height)) return false;
    return SaveRect(name, x, y, width, height);
}

TBitmap* Graphics_ReadScreenToBitmap(int32_t x, int32_t y, int32_t width, int32_t height) {
    // Only the corner moves here and the size is kept, unlike in Screen_ClipToClient: x -10 with
    // width 50 reads columns 0 to 49.
    x = std::max(x, 0);
    y = std::max(y, 0);
    const int32_t limitW = g_Graphics.device.clientWidth, limitH = g_Graphics.device.clientHeight;
    width = static_cast<int32_t>(std::min<int64_t>(width, static_cast<int64_t>(limitW) - x));
    height = static_cast<int32_t>(std::min<int64_t>(height, static_cast<int64_t>(limitH) - y));
    if (width < 1 || height < 1) return nullptr;
    int32_t readW = width, readH = height;
    uint8_t* pixels = Graphics_ReadScreenPixels(limitW, limitH, x, y, readW, readH);
    TBitmap* bitmap = Bitmap_FromPixelRows(nullptr, width, height);
    if (pixels && bitmap) {
        uint8_t* rows = bitmap->GetScanline(0, nullptr, nullptr);
        // Source rows lie readW pixels apart and bitmap rows width pixels apart, so each offset
        // uses its own stride.
        for (int32_t row = 0; row < readH; ++row)
            std::copy_n(pixels + static_cast<size_t>(row) * static_cast<size_t>(readW) * 4,
                        static_cast<size_t>(readW) * 4, rows + static_cast<size_t>(row) * static_cast<size_t>(width) * 4);
    }
    // The pixels are freed whether or not a bitmap was made to receive them.
    if (pixels) CL_FREE(pixels);
    return bitmap;
}

uint32_t Screen_ReadPixel(int32_t x, int32_t y) { return Graphics_ReadPixel(x, y); }

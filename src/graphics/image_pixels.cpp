// In-place conversions of 32-bit pixel blocks.
#include "graphics/image_pixels.h"

#include <cstddef>
#include <utility>

namespace {

// An empty or negative size gives 0, so the loops below do nothing. Both sides are widened before
// multiplying, so the product is not computed in 32-bit int.
size_t PixelCount(int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) return 0;
    return static_cast<size_t>(width) * static_cast<size_t>(height);
}

}  // namespace

// Being a plain swap, it converts in either direction, and a second call restores the block.
void Pixels_SwapRedBlue(uint8_t* block, int32_t width, int32_t height) {
    if (!block) return;
    const size_t n = PixelCount(width, height);
    for (size_t i = 0; i < n; i++) std::swap(block[i * 4], block[i * 4 + 2]);
}

void Pixels_SetOpaque(uint8_t* block, int32_t width, int32_t height) {
    if (!block) return;
    const size_t n = PixelCount(width, height);
    for (size_t i = 0; i < n; i++) block[i * 4 + 3] = 255;
}

// In-place conversions of 32-bit pixel blocks (width x height pixels of 4 bytes, rows packed from
// the top): device blocks are blue, green, red, alpha; PNG rows are red, green, blue, alpha.
#pragma once
#include <cstdint>

// Swaps the first and third byte of every pixel.
void Pixels_SwapRedBlue(uint8_t* block, int32_t width, int32_t height);
// Sets the fourth byte (alpha) of every pixel to 255.
void Pixels_SetOpaque(uint8_t* block, int32_t width, int32_t height);

// Encoded images inside texture data (PNG, JPEG, GIF): their size and their pixels.
#pragma once
#include <cstdint>

// True for data that begins with the PNG signature.
bool TextureImage_IsPNG(const uint8_t* data, int32_t size);
// Decoded pixels (B, G, R, A, rows from the top) in a new memory-manager block that the caller
// frees, or null when the data is no image the runtime reads.
uint8_t* TextureImage_Decode(const uint8_t* data, int32_t size, int32_t* width, int32_t* height);
// The size from the header alone; false when it cannot be read.
bool TextureImage_ReadSize(const uint8_t* data, int32_t size, int32_t* width, int32_t* height);

// GIF decoding from memory: the first image, as 32-bit pixels (bytes blue, green, red, alpha; rows
// from the top) of the logical screen's size.
#pragma once
#include <cstdint>

// A new memory-manager block of width x height pixels that the caller frees, or null (width and
// height -1) when the data is not a readable GIF, is truncated or too large. The transparent
// index of the first image's graphic control block gives alpha 0 (its colour is kept); screen
// pixels the first image does not cover are 0.
uint8_t* GIF_Decode(const void* data, int32_t size, int32_t* width, int32_t* height);

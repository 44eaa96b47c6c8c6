// JPEG decoding from memory into 32-bit pixels (bytes blue, green, red, alpha; rows from the top).
#pragma once
#include <cstdint>

// A new memory-manager block of width x height pixels that the caller frees, or null (width and
// height -1) when the data is damaged, truncated or too large; the reason is logged on the engine
// console. Grey pixels become opaque grey, RGB opaque colour; a four-component image gives its
// fourth component as alpha.
uint8_t* JPEG_Decode(const void* data, int32_t size, int32_t* width, int32_t* height);

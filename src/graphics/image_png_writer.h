// PNG encoding of 32-bit pixel blocks whose bytes are red, green, blue, alpha (colour type 6,
// 8 bits per channel), and saving them into the game's save area.
#pragma once
#include <cstdint>

// An encoded PNG in a memory-manager block; free it with CL_FREE.
struct EncodedPNG {
    uint8_t* data;
    int32_t size;
};

// libpng's default compression and filter choice, or a quicker, larger encoding.
enum PNGSpeed { kPNGDefault, kPNGFast };

// Encodes width x height pixels (rows from the top, no padding). False (and an empty result) when
// libpng fails or the sizes are not positive; the failing step is logged on the engine console.
bool Image_EncodePNG(const uint8_t* pixels, int32_t width, int32_t height, PNGSpeed speed, EncodedPNG* out);

// Resolves the name for writing through the file sandbox, creates the missing folders and replaces
// the file whole with the encoded image (a crash never leaves half a file). True on success.
bool Image_SavePNG(const char* name, const uint8_t* pixels, int32_t width, int32_t height);

// Encoded images inside texture data, through the image decoders.
#include "graphics/texture_image.h"

#include <cstring>

#include "graphics/image_gif.h"
#include "graphics/image_jpeg.h"
#include "graphics/image_png.h"
#include "platform/memory.h"

namespace {

// The two-byte FF D8 marker alone selects the JPEG path; whether the rest is readable is left to
// JPEG_Decode.
bool IsJPEG(const uint8_t* data, int32_t size) { return size >= 3 && data[0] == 0xFF && data[1] == 0xD8; }
// Four characters are compared, so GIF87a and GIF89a data both match; the six-byte minimum is the
// length of that full signature.
bool IsGIF(const uint8_t* data, int32_t size) { return size >= 6 && memcmp(data, "GIF8", 4) == 0; }

}  // namespace

bool TextureImage_IsPNG(const uint8_t* data, int32_t size) {
    return data && size >= 4 && data[0] == 0x89 && data[1] == 0x50 && data[2] == 0x4E && data[3] == 0x47;
}

uint8_t* TextureImage_Decode(const uint8_t* data, int32_t size, int32_t* width, int32_t* height) {
    *width = *height = -1;
    if (!data || size <= 0) return nullptr;
    if (TextureImage_IsPNG(data, size)) {
        // The decoder holds one image: make sure it is this one, and copy it out.
        PNG_FreeDecoded();
        int32_t w = 0, h = 0;
        // These pixels belong to the decoder and go away with PNG_FreeDecoded below, so they are
        // never handed to the caller.
        uint8_t* pixels = PNG_DecodeFromMemory(data, size, &w, &h, false);
        uint8_t* copy = nullptr;
        if (pixels && w > 0 && h > 0) {
            size_t bytes = static_cast<size_t>(w) * static_cast<size_t>(h) * 4;
            copy = static_cast<uint8_t*>(CL_ALLOC(bytes));
            if (copy) {
                memcpy(copy, pixels, bytes);
                *width = w;
                *height = h;
            }
        }
        // Reached after a failed decode or allocation too: the decoder ends up empty, copy is null
        // and both sizes are still -1.
        PNG_FreeDecoded();
        return copy;
    }
    if (IsJPEG(data, size)) return JPEG_Decode(data, size, width, height);
    if (IsGIF(data, size)) return GIF_Decode(data, size, width, height);
    return nullptr;
}

bool TextureImage_ReadSize(const uint8_t* data, int32_t size, int32_t* width, int32_t* height) {
    *width = *height = -1;
    if (!data || size <= 0) return false;
    if (TextureImage_IsPNG(data, size)) {
        PNG_FreeDecoded();
        return PNG_GetSize(data, size, width, height, false);
    }
    // JPEG and GIF take the long way: the whole image is decoded just to learn its size, so this
    // costs far more than the PNG branch.
    uint8_t* pixels = TextureImage_Decode(data, size, width, height);
    CL_FREE(pixels);
    // The block is already freed; the pointer only serves as the success flag and must not be read
    // through.
    return pixels != nullptr;
}

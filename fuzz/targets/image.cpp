// Image decoders: the first byte picks PNG, JPEG, GIF, a BMP image (without its "BM") or the texture
// decoder that tells the formats apart itself.
#include <cstring>

#include "fuzz_target.h"
#include "graphics/bitmap.h"
#include "graphics/bitmap32.h"
#include "graphics/image_gif.h"
#include "graphics/image_jpeg.h"
#include "graphics/image_png.h"
#include "graphics/texture_image.h"
#include "platform/memory.h"
#include "platform/stream.h"

// The byte that picks the decoder also carries a flag in its top bit, for the PNG decode and the
// 32-bit bitmap conversion. The two mix freely because the pick is a remainder: 0x00 and 0x82
// (130) both reach PNG, without and with the flag.
CL_FUZZ_TARGET(image) {
    Fuzz_Start();
    if (size < 1) return 0;
    const uint8_t* rest = data + 1;
    const int32_t length = static_cast<int32_t>(size - 1);
    int32_t width = 0, height = 0;
    switch (data[0] % 5) {
        case 0:
            // The decoded PNG is held by the decoder rather than returned, so it is dropped before
            // and after, and no input sees the last one's pixels.
            PNG_FreeDecoded();
            PNG_GetSize(rest, length, &width, &height, false);
            PNG_DecodeFromMemory(rest, length, &width, &height, (data[0] & 0x80) != 0);
            PNG_FreeDecoded();
            break;
        case 1:
            CL_FREE(JPEG_Decode(rest, length, &width, &height));
            break;
        case 2:
            CL_FREE(GIF_Decode(rest, length, &width, &height));
            break;
        case 3: {
            CStream stream;
            // With only the picking byte, nothing is attached and the bitmap loader meets an empty
            // stream.
            if (length) {
                void* copy = CL_ALLOC(static_cast<size_t>(length));
                memcpy(copy, rest, static_cast<size_t>(length));
                stream.Attach(copy, length);
            }
            TBitmap* bitmap = TBitmap_Create();
            bitmap->LoadFromStream(&stream);
            delete CBitmap32::CreateFromBitmap(bitmap, (data[0] & 0x80) != 0, false);
            delete bitmap;
            break;
        }
        default:
            TextureImage_ReadSize(rest, length, &width, &height);
            CL_FREE(TextureImage_Decode(rest, length, &width, &height));
            break;
    }
    return 0;
}

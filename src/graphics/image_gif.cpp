// GIF decoding over giflib's record reader: only the first image is decompressed, and its frame is
// checked against the logical screen before anything is allocated for it.
#include "graphics/image_gif.h"

#include <cstring>

#include <gif_lib.h>

#include "graphics/image_limits.h"
#include "platform/console.h"
#include "platform/memory.h"

namespace {

// Read position over the caller's bytes, which it does not own; at stays within 0..size because
// each read is cut to what is left.
struct GIFCursor {
    const uint8_t* data;
    int32_t size;
    int32_t at;
};

// giflib's read callback. Near the end it returns fewer bytes than asked, which giflib takes as a
// read error: with size 100 and at 95, a request for 10 yields 5.
int ReadFromMemory(GifFileType* gif, GifByteType* out, int length) {
    auto* cursor = static_cast<GIFCursor*>(gif->UserData);
    if (length <= 0) return 0;
    const int32_t count = length < cursor->size - cursor->at ? length : cursor->size - cursor->at;
    memcpy(out, cursor->data + cursor->at, static_cast<size_t>(count));
    cursor->at += count;
    return count;
}

// Graphic control block: 4 data bytes, bit 0 of the first marks the fourth as transparent index.
void ReadExtension(int code, const GifByteType* block, int* transparent) {
    // block[0] is the length byte, so the flags are in block[1] and the index in block[4]. Without
    // the flag an earlier index stays in force.
    if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] == 4 && (block[1] & 1)) *transparent = block[4];
}

// Decodes the first image's rows into the screen-sized result, clipped to the screen.
bool ReadImage(GifFileType* gif, int transparent, uint8_t* pixels) {
    const GifImageDesc& desc = gif->Image;
    // The image's own colour map takes precedence over the screen's.
    const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
    if (!map || !map->Colors || desc.Width <= 0 || desc.Height <= 0 || desc.Width > kImageMaxSide ||
        desc.Height > kImageMaxSide) {
        return false;
    }
    auto* line = static_cast<GifPixelType*>(CL_ALLOC(static_cast<size_t>(desc.Width)));
    // Interlaced images arrive in four passes of rows.
    static const int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
    // For a height of 10 the passes deliver rows 0 8, then 4, then 2 6, then 1 3 5 7 9.
    const int passes = desc.Interlace ? 4 : 1;
    bool ok = true;
    for (int pass = 0; pass < passes && ok; pass++) {
        const int start = desc.Interlace ? kStart[pass] : 0, step = desc.Interlace ? kStep[pass] : 1;
        for (int row = start; row < desc.Height; row += step) {
            // Each row is read even if it falls outside the screen, because the compressed data
            // can only be decoded in order.
            if (DGifGetLine(gif, line, desc.Width) != GIF_OK) {
                ok = false;
                break;
            }
            const int y = desc.Top + row;
            if (y < 0 || y >= gif->SHeight) continue;
            for (int column = 0; column < desc.Width; column++) {
                const int x = desc.Left + column;
                if (x < 0 || x >= gif->SWidth) continue;
                const int index = line[column];
                uint8_t* out =
                    pixels + (static_cast<size_t>(y) * static_cast<size_t>(gif->SWidth) + static_cast<size_t>(x)) * 4;
                // An index past the end of the map leaves the colour at the block's initial 0, but
                // alpha is still written.
                if (index < map->ColorCount) {
                    const GifColorType& colour = map->Colors[index];
                    out[0] = colour.Blue;
                    out[1] = colour.Green;
                    out[2] = colour.Red;
                }
                // Without a transparent index the value is -1, which no pixel matches, so every
                // pixel drawn is opaque.
                out[3] = index == transparent ? 0 : 0xFF;
            }
        }
    }
    CL_FREE(line);
    return ok;
}

// giflib has no text for some codes, including 0 when the refusal came from the checks here, such
// as a screen that is too large.
const char* ErrorText(int error) {
    const char* text = GifErrorString(error);
    return text ? text : "unreadable image";
}

// Walks the records up to the first image and returns its pixels, which the caller then owns, or
// null. The last usable graphic control block before the image decides the transparent index.
uint8_t* Decode(GifFileType* gif) {
    if (!Image_SizeAllowed(gif->SWidth, gif->SHeight)) return nullptr;
    int transparent = -1;
    for (;;) {
        GifRecordType type;
        if (DGifGetRecordType(gif, &type) != GIF_OK) return nullptr;
        if (type == EXTENSION_RECORD_TYPE) {
            int code;
            GifByteType* block;
            if (DGifGetExtension(gif, &code, &block) != GIF_OK) return nullptr;
            ReadExtension(code, block, &transparent);
            // The remaining sub-blocks must be read through to the null that ends them, or the
            // next record type would be taken from the middle of the extension.
            while (block) {
                if (DGifGetExtensionNext(gif, &block) != GIF_OK) return nullptr;
            }
        } else if (type == IMAGE_DESC_RECORD_TYPE) {
            if (DGifGetImageDesc(gif) != GIF_OK) return nullptr;
            const size_t bytes = static_cast<size_t>(gif->SWidth) * static_cast<size_t>(gif->SHeight) * 4;
            // Zeroed because ReadImage writes only the pixels the image covers.
            auto* pixels = static_cast<uint8_t*>(CL_CALLOC(bytes));
            if (ReadImage(gif, transparent, pixels)) return pixels;
            CL_FREE(pixels);
            return nullptr;
        } else {
            return nullptr;  // the end of the file before any image
        }
    }
}

}  // namespace

uint8_t* GIF_Decode(const void* data, int32_t size, int32_t* width, int32_t* height) {
    *width = -1;
    *height = -1;
    if (!data || size <= 0) return nullptr;
    // The cursor can live on the stack, since the GIF handle that points to it is closed before
    // this function returns.
    GIFCursor cursor = {static_cast<const uint8_t*>(data), size, 0};
    int error = 0;
    GifFileType* gif = DGifOpen(&cursor, ReadFromMemory, &error);
    if (!gif) {
        DebugConsole->Output("GIF_Decode :: %s\n", ErrorText(error));
        return nullptr;
    }
    uint8_t* pixels = Decode(gif);
    if (pixels) {
        *width = gif->SWidth;
        *height = gif->SHeight;
    } else {
        // The error code is read before DGifCloseFile, which frees the handle.
        DebugConsole->Output("GIF_Decode :: %s\n", ErrorText(gif->Error));
    }
    DGifCloseFile(gif, &error);
    return pixels;
}

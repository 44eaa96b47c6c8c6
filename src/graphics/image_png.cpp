// PNG decoding over libpng. Every colour type and depth comes out as 8-bit blue, green, red,
// alpha: 16-bit channels are scaled down, grey below 8 bits is widened, a tRNS chunk becomes
// alpha, and interlaced images are assembled by libpng.
#include "graphics/image_png.h"

#include <csetjmp>
#include <cstring>

#include <png.h>

#include "graphics/graphics_state.h"
#include "graphics/image_limits.h"
#include "platform/console.h"
#include "platform/memory.h"

struct PNGDecoder {
    bool error;
    const uint8_t* data;
    int32_t size;
    int32_t cursor;
    int32_t width, height;
    png_structp png;
    png_infop info;
    png_infop endInfo;
    uint8_t* pixels;
    png_bytep* rows;
};

namespace {

// The texture scale factor of this runtime: reported sizes are not divided.
constexpr int32_t kTextureScale = 1;

void ReadFromMemory(png_structp png, png_bytep out, size_t length) {
    auto* decoder = static_cast<PNGDecoder*>(png_get_io_ptr(png));
    const size_t left = static_cast<size_t>(decoder->size - decoder->cursor);
    if (length > left) png_error(png, "PNG data ends early");
    memcpy(out, decoder->data + decoder->cursor, length);
    decoder->cursor += static_cast<int32_t>(length);
}

// libpng's own words go nowhere: a failure is told once as the decoder's own message (and, for a texture page
// too large to read, by the page's reader), and warnings change nothing that is read.
[[noreturn]] void OnLibraryError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void OnLibraryWarning(png_structp, png_const_charp) {}

void DestroyStructs(PNGDecoder* decoder) {
    if (decoder->png) png_destroy_read_struct(&decoder->png, &decoder->info, &decoder->endInfo);
    decoder->png = nullptr;
    decoder->info = nullptr;
    decoder->endInfo = nullptr;
}

void DeleteDecoder(PNGDecoder* decoder) {
    if (!decoder) return;
    DestroyStructs(decoder);
    CL_FREE(decoder->pixels);
    CL_FREE(decoder->rows);
    CL_FREE(decoder);
}

// Sets the transformations that turn every kind of PNG into 8-bit blue, green, red, alpha.
void AskForBGRA(png_structp png, png_infop info) {
    const int colourType = png_get_color_type(png, info);
    const int depth = png_get_bit_depth(png, info);
    const bool hasTRNS = png_get_valid(png, info, PNG_INFO_tRNS) != 0;

    if (depth == 16) png_set_scale_16(png);
    if (colourType == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);  // tRNS entries become alpha
    else if (hasTRNS) png_set_tRNS_to_alpha(png);
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    if ((colourType & PNG_COLOR_MASK_ALPHA) == 0 && !hasTRNS) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_bgr(png);
    png_set_interlace_handling(png);
}

// The shared read step: header (and pixels when asked) into the decoder. Locals are kept
// trivially destructible, since libpng leaves through longjmp.
bool ReadPNG(PNGDecoder* decoder, bool withPixels) {
    if (decoder->size < 8 || png_sig_cmp(decoder->data, 0, 8) != 0) {
        DebugConsole->Output("Not a PNG\n");
        decoder->error = true;
        DebugConsole->Output("ReadPNG :: a PNG error occured\n");
        return false;
    }
    decoder->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnLibraryError, OnLibraryWarning);
    if (decoder->png) {
        decoder->info = png_create_info_struct(decoder->png);
        decoder->endInfo = png_create_info_struct(decoder->png);
    }
    if (!decoder->png || !decoder->info || !decoder->endInfo || setjmp(png_jmpbuf(decoder->png))) {
        DestroyStructs(decoder);
        decoder->error = true;
        DebugConsole->Output("ReadPNG :: a PNG error occured\n");
        return false;
    }

    png_set_user_limits(decoder->png, kImageMaxSide, kImageMaxSide);
    decoder->cursor = 8;
    png_set_read_fn(decoder->png, decoder, ReadFromMemory);
    png_set_sig_bytes(decoder->png, 8);
    png_read_info(decoder->png, decoder->info);

    const png_uint_32 width = png_get_image_width(decoder->png, decoder->info);
    const png_uint_32 height = png_get_image_height(decoder->png, decoder->info);
    if (!Image_SizeAllowed(width, height)) png_error(decoder->png, "PNG image too large");
    decoder->width = static_cast<int32_t>(width);
    decoder->height = static_cast<int32_t>(height);

    AskForBGRA(decoder->png, decoder->info);
    png_read_update_info(decoder->png, decoder->info);
    if (!withPixels) return true;

    const size_t rowBytes = png_get_rowbytes(decoder->png, decoder->info);
    if (rowBytes != static_cast<size_t>(width) * 4) png_error(decoder->png, "unexpected PNG row size");
    if (!decoder->pixels) decoder->pixels = static_cast<uint8_t*>(CL_ALLOC(rowBytes * height));
    CL_FREE(decoder->rows);
    decoder->rows = static_cast<png_bytep*>(CL_ALLOC(sizeof(png_bytep) * height));
    for (png_uint_32 y = 0; y < height; y++) decoder->rows[y] = decoder->pixels + rowBytes * y;
    png_read_image(decoder->png, decoder->rows);
    return true;
}

PNGDecoder* NewDecoder(const void* data, int32_t size) {
    auto* decoder = static_cast<PNGDecoder*>(CL_CALLOC(sizeof(PNGDecoder)));
    decoder->data = static_cast<const uint8_t*>(data);
    decoder->size = data && size > 0 ? size : 0;
    return decoder;
}

}  // namespace

uint8_t* PNG_DecodeFromMemory(const void* data, int32_t size, int32_t* width, int32_t* height, bool scaled) {
    if (!g_Graphics.pngDecoder) {
        g_Graphics.pngDecoder = NewDecoder(data, size);
        if (!ReadPNG(g_Graphics.pngDecoder, true)) {
            DeleteDecoder(g_Graphics.pngDecoder);
            g_Graphics.pngDecoder = nullptr;
            *width = -1;
            *height = -1;
            return nullptr;
        }
    }
    *width = scaled ? g_Graphics.pngDecoder->width / kTextureScale : g_Graphics.pngDecoder->width;
    *height = scaled ? g_Graphics.pngDecoder->height / kTextureScale : g_Graphics.pngDecoder->height;
    return g_Graphics.pngDecoder->pixels;
}

void PNG_FreeDecoded() {
    DeleteDecoder(g_Graphics.pngDecoder);
    g_Graphics.pngDecoder = nullptr;
}

bool PNG_GetSize(const void* data, int32_t size, int32_t* width, int32_t* height, bool scaled) {
    PNGDecoder* decoder = g_Graphics.pngDecoder ? g_Graphics.pngDecoder : NewDecoder(data, size);
    g_Graphics.pngDecoder = nullptr;
    const bool held = decoder->pixels != nullptr;
    const bool ok = held || ReadPNG(decoder, false);
    *width = ok ? (scaled ? decoder->width / kTextureScale : decoder->width) : -1;
    *height = ok ? (scaled ? decoder->height / kTextureScale : decoder->height) : -1;
    DeleteDecoder(decoder);
    return ok;
}

bool PNG_ReadHeaderSize(const void* data, int32_t size, uint32_t* width, uint32_t* height) {
    *width = *height = 0;
    // The signature, then the IHDR chunk: its length word (13), its tag, width and height (big-endian).
    static const uint8_t kStart[16] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    const auto* p = static_cast<const uint8_t*>(data);
    if (!p || size < 24 || memcmp(p, kStart, sizeof kStart) != 0) return false;
    const auto word = [p](int at) {
        return static_cast<uint32_t>(p[at]) << 24 | static_cast<uint32_t>(p[at + 1]) << 16 |
               static_cast<uint32_t>(p[at + 2]) << 8 | p[at + 3];
    };
    *width = word(16);
    *height = word(20);
    return true;
}

// PNG writing over libpng into memory, then a safe replacement of the file in the save area.
#include "graphics/image_png_writer.h"

#include <climits>
#include <csetjmp>
#include <cstring>

#include <png.h>

#include "platform/console.h"
#include "platform/memory.h"
#include "platform/sandbox.h"

namespace {

// Encodes 32-bit pixel rows as a PNG held in memory and, for saving, passes the finished block to
// the save-area writer. Image_EncodePNG checks the sizes and owns the growing buffer, while Encode
// drives libpng, which hands each piece of output to WriteToMemory. A libpng failure jumps back to
// the setjmp in Encode, which releases libpng's records and the row table but leaves the partly
// filled buffer for Image_EncodePNG to free.
struct PNGOutput {
    uint8_t* data;
    size_t size;
    size_t capacity;
};

// Grows the block by doubling from 4096: with 4000 bytes held and 5000 arriving, 9000 are needed
// and the capacity goes 4096, 8192, 16384.
void WriteToMemory(png_structp png, png_bytep bytes, size_t length) {
    auto* out = static_cast<PNGOutput*>(png_get_io_ptr(png));
    // Written as a subtraction so that the test cannot wrap. It keeps the total within int32_t,
    // which the cast in Image_EncodePNG relies on; png_error does not return.
    if (length > static_cast<size_t>(INT32_MAX) - out->size) png_error(png, "PNG too large");
    if (out->size + length > out->capacity) {
        size_t capacity = out->capacity ? out->capacity : 4096;
        while (capacity < out->size + length) capacity *= 2;
        // Doubling can reach 2^31, one past the limit; the clamped capacity still suffices because
        // the check above bounds the total.
        if (capacity > static_cast<size_t>(INT32_MAX)) capacity = INT32_MAX;
        out->data = static_cast<uint8_t*>(CL_REALLOC(out->data, capacity));
        out->capacity = capacity;
    }
    memcpy(out->data + out->size, bytes, length);
    out->size += length;
}

// With a null flush callback libpng would use its own stdio flush on the PNGOutput pointer.
void FlushNothing(png_structp) {}

// The steps of a write, each with the message logged when libpng fails inside it.
enum WriteStep { kStepInitIO, kStepHeader, kStepBytes, kStepEnd };

const char* StepMessage(int step) {
    switch (step) {
        case kStepInitIO: return "[write_png_file] Error during init_io\n";
        case kStepHeader: return "[write_png_file] Error during writing header\n";
        case kStepBytes: return "[write_png_file] Error during writing bytes\n";
        default: return "[write_png_file] Error during end of write\n";
    }
}

// Locals that live across setjmp are heap records or volatile, since libpng leaves through longjmp.
bool Encode(const uint8_t* pixels, int32_t width, int32_t height, PNGSpeed speed, PNGOutput* out) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) {
        DebugConsole->Output("[write_png_file] png_create_write_struct failed\n");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        DebugConsole->Output("[write_png_file] png_create_info_struct failed\n");
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // The pointer itself is volatile, not the row entries. It starts null because a failure can
    // come before the table is allocated.
    png_bytep* volatile rows = nullptr;
    volatile int step = kStepInitIO;
    // Returns 0 when first reached and non-zero after a libpng error, so the libpng calls that
    // write must come after it.
    if (setjmp(png_jmpbuf(png))) {
        DebugConsole->Output("%s", StepMessage(step));
        CL_FREE(rows);
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, out, WriteToMemory, FlushNothing);

    step = kStepHeader;
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (speed == kPNGFast) {
        // One filter for every row and light compression: several times quicker on large images.
        png_set_compression_level(png, 3);
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    }
    png_write_info(png, info);

    step = kStepBytes;
    rows = static_cast<png_bytep*>(CL_ALLOC(sizeof(png_bytep) * static_cast<size_t>(height)));
    const size_t stride = static_cast<size_t>(width) * 4;
    // The table points into the caller's pixels and copies nothing; at width 3 the stride is 12
    // and row 2 starts at byte 24.
    for (int32_t y = 0; y < height; y++) rows[y] = const_cast<uint8_t*>(pixels) + stride * static_cast<size_t>(y);
    png_write_image(png, rows);

    step = kStepEnd;
    png_write_end(png, nullptr);

    CL_FREE(rows);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool Image_EncodePNG(const uint8_t* pixels, int32_t width, int32_t height, PNGSpeed speed, EncodedPNG* out) {
    out->data = nullptr;
    out->size = 0;
    // The 64-bit product keeps the pixel bytes within int32_t: 32768 x 16384 is 536870912, one
    // above the limit, and is refused.
    if (!pixels || width <= 0 || height <= 0 || static_cast<int64_t>(width) * height > INT32_MAX / 4) return false;
    PNGOutput buffer = {nullptr, 0, 0};
    if (!Encode(pixels, width, height, speed, &buffer)) {
        CL_FREE(buffer.data);
        return false;
    }
    out->data = buffer.data;
    out->size = static_cast<int32_t>(buffer.size);
    return true;
}

bool Image_SavePNG(const char* name, const uint8_t* pixels, int32_t width, int32_t height) {
    EncodedPNG png;
    if (!Image_EncodePNG(pixels, width, height, kPNGDefault, &png)) return false;
    // Reached only with a complete encoding, so a failed encode does not touch an existing file.
    const bool saved = LoadSave_WriteWholeFileOrLog("WARNING: Image save failed, ", name, png.data, png.size);
    CL_FREE(png.data);
    return saved;
}

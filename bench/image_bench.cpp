// Image decoding and encoding throughput on a 512 x 512 picture, and the gradient and resize work
// of 32-bit bitmaps.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

#include "graphics/bitmap32.h"
#include "graphics/image_jpeg.h"
#include "graphics/image_png.h"
#include "graphics/image_png_writer.h"
#include "platform/memory.h"

namespace {

// Times the PNG and JPEG codecs and the bitmap routines on one 512 x 512 size. The codec runs
// share a synthetic picture, built before timing starts; the decoders get it already compressed,
// by the program's own PNG encoder or by libjpeg called directly. The bitmap runs make their
// bitmaps inside the timed loop, so creation and deletion count too. Every run but the resize
// reports pixels as items, 262144 per iteration, which makes the item rate pixels per second.
constexpr int32_t kSize = 512;

// A smooth picture with some detail, red, green, blue, alpha.
std::vector<uint8_t> Picture() {
    std::vector<uint8_t> out(static_cast<size_t>(kSize) * kSize * 4);
    for (int32_t y = 0; y < kSize; y++)
        for (int32_t x = 0; x < kSize; x++) {
            uint8_t* p = &out[(static_cast<size_t>(y) * kSize + x) * 4];
            p[0] = static_cast<uint8_t>(x / 2);
            p[1] = static_cast<uint8_t>(y / 2);
            // The product of sine and cosine stays within -1 and 1, so blue stays between 28 and
            // 228 and the cast to a byte cannot overflow.
            p[2] = static_cast<uint8_t>(128 + 100 * std::sin(x * 0.05) * std::cos(y * 0.07));
            // Alpha runs from 192 to 255: at x = 5, y = 3 the xor is 6 and alpha is 249.
            p[3] = static_cast<uint8_t>(255 - (x ^ y) % 64);
        }
    return out;
}

std::vector<uint8_t> EncodeJpeg(const std::vector<uint8_t>& rgba) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr errors;
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;  // libjpeg's type
    // With a null buffer and size 0 libjpeg allocates the output itself and grows it as needed;
    // the caller must free it.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = kSize;
    cinfo.image_height = kSize;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 85, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<uint8_t> row(kSize * 3);
    // jpeg_write_scanlines advances next_scanline, so the loop needs no counter of its own.
    while (cinfo.next_scanline < kSize) {
        // Packs one row from four bytes a pixel to three, dropping alpha.
        for (int32_t x = 0; x < kSize; x++)
            for (int c = 0; c < 3; c++) row[x * 3 + c] = rgba[(cinfo.next_scanline * kSize + x) * 4 + c];
        JSAMPROW pointer = row.data();
        jpeg_write_scanlines(&cinfo, &pointer, 1);
    }
    // Finishing flushes the last data and sets the final buffer and size, so the copy must come
    // after it.
    jpeg_finish_compress(&cinfo);
    std::vector<uint8_t> out(buffer, buffer + size);
    jpeg_destroy_compress(&cinfo);
    free(buffer);
    return out;
}

void BM_PNG_Decode(benchmark::State& state) {
    const std::vector<uint8_t> picture = Picture();
    EncodedPNG png;
    Image_EncodePNG(picture.data(), kSize, kSize, kPNGDefault, &png);
    for (auto _ : state) {
        int32_t w, h;
        if (!PNG_DecodeFromMemory(png.data, png.size, &w, &h, false)) {
            state.SkipWithError("PNG did not decode");
            break;
        }
        // Releases each decoded picture before the next pass, so memory does not pile up over the
        // iterations.
        PNG_FreeDecoded();
    }
    state.SetItemsProcessed(state.iterations() * kSize * kSize);
    CL_FREE(png.data);
}

void BM_PNG_Encode(benchmark::State& state) {
    const std::vector<uint8_t> picture = Picture();
    const PNGSpeed speed = state.range(0) ? kPNGFast : kPNGDefault;
    for (auto _ : state) {
        EncodedPNG png;
        Image_EncodePNG(picture.data(), kSize, kSize, speed, &png);
        CL_FREE(png.data);
    }
    state.SetItemsProcessed(state.iterations() * kSize * kSize);
}

void BM_JPEG_Decode(benchmark::State& state) {
    const std::vector<uint8_t> jpeg = EncodeJpeg(Picture());
    for (auto _ : state) {
        int32_t w, h;
        uint8_t* pixels = JPEG_Decode(jpeg.data(), static_cast<int32_t>(jpeg.size()), &w, &h);
        if (!pixels) {
            state.SkipWithError("JPEG did not decode");
            break;
        }
        benchmark::DoNotOptimize(pixels);
        CL_FREE(pixels);
    }
    state.SetItemsProcessed(state.iterations() * kSize * kSize);
}

void BM_Bitmap32_Gradient(benchmark::State& state) {
    const auto kind = static_cast<int32_t>(state.range(0));
    for (auto _ : state) delete CBitmap32::CreateGradient(kSize, kSize, 0x102030, 0xF0E0D0, kind);
    state.SetItemsProcessed(state.iterations() * kSize * kSize);
}

void BM_Bitmap32_Resize(benchmark::State& state) {
    for (auto _ : state) {
        CBitmap32* bitmap = CBitmap32::CreateFilled(kSize, kSize, 0x336699);
        // The new size is 1021 x 263, so one call enlarges the width and shrinks the height,
        // neither by a whole ratio.
        bitmap->Resize(kSize * 2 - 3, kSize / 2 + 7);
        delete bitmap;
    }
}

}  // namespace

BENCHMARK(BM_PNG_Decode);
BENCHMARK(BM_PNG_Encode)->Arg(0)->Arg(1);
BENCHMARK(BM_JPEG_Decode);
BENCHMARK(BM_Bitmap32_Gradient)->Arg(kGradientHorizontal)->Arg(kGradientEllipse);
BENCHMARK(BM_Bitmap32_Resize);

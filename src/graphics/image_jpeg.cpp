// JPEG decoding over libjpeg with a memory source and an error manager that returns failures to
// the caller instead of ending the process: images arrive from files and from the network.
#include "graphics/image_jpeg.h"

#include <csetjmp>
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>
#include <jerror.h>

#include "graphics/image_limits.h"
#include "platform/console.h"
#include "platform/memory.h"

namespace {

// Progressive files may hold any number of scans; a few hundred is far beyond real encoders.
constexpr int kMaxScans = 500;

struct JPEGErrors {
    jpeg_error_mgr standard;
    jmp_buf escape;
};

[[noreturn]] void LeaveOnError(j_common_ptr cinfo) {
    auto* errors = reinterpret_cast<JPEGErrors*>(cinfo->err);
    (*cinfo->err->output_message)(cinfo);
    longjmp(errors->escape, 1);
}

void LogMessage(j_common_ptr cinfo) {
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    DebugConsole->Output("JPEG_Decode :: %s\n", text);
}

void LimitScans(j_common_ptr cinfo) {
    auto* dinfo = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (dinfo->input_scan_number > kMaxScans) {
        DebugConsole->Output("JPEG_Decode :: too many scans\n");
        longjmp(reinterpret_cast<JPEGErrors*>(cinfo->err)->escape, 1);
    }
}

// The source hands libjpeg the whole buffer at once; asking for more means the file is truncated.
void InitSource(j_decompress_ptr) {}
void TermSource(j_decompress_ptr) {}

boolean FillInput(j_decompress_ptr cinfo) {
    cinfo->err->msg_code = JERR_INPUT_EOF;
    (*cinfo->err->error_exit)(reinterpret_cast<j_common_ptr>(cinfo));
    return FALSE;
}

void SkipInput(j_decompress_ptr cinfo, long count) {  // libjpeg's signature
    jpeg_source_mgr* source = cinfo->src;
    if (count <= 0) return;
    if (static_cast<size_t>(count) > source->bytes_in_buffer) {
        source->next_input_byte += source->bytes_in_buffer;
        source->bytes_in_buffer = 0;
        return;
    }
    source->next_input_byte += count;
    source->bytes_in_buffer -= static_cast<size_t>(count);
}

// Pixel words alpha << 24 | red << 16 | green << 8 | blue, stored little-endian: the bytes in
// memory are blue, green, red, alpha. Component counts other than 1, 3 and 4 leave the pixels 0.
void ConvertRow(const JSAMPLE* in, int components, JDIMENSION width, uint8_t* out) {
    for (JDIMENSION x = 0; x < width; x++, in += components, out += 4) {
        uint32_t word;
        switch (components) {
            case 1: word = 0xFF000000u | in[0] * 0x010101u; break;
            case 3: word = 0xFF000000u | uint32_t{in[0]} << 16 | uint32_t{in[1]} << 8 | in[2]; break;
            case 4: word = uint32_t{in[3]} << 24 | uint32_t{in[0]} << 16 | uint32_t{in[1]} << 8 | in[2]; break;
            default: continue;
        }
        out[0] = static_cast<uint8_t>(word);
        out[1] = static_cast<uint8_t>(word >> 8);
        out[2] = static_cast<uint8_t>(word >> 16);
        out[3] = static_cast<uint8_t>(word >> 24);
    }
}

}  // namespace

uint8_t* JPEG_Decode(const void* data, int32_t size, int32_t* width, int32_t* height) {
    *width = -1;
    *height = -1;
    if (!data || size <= 0) return nullptr;

    jpeg_decompress_struct cinfo;
    JPEGErrors errors;
    jpeg_source_mgr source;
    jpeg_progress_mgr progress;
    // Blocks that must be freed whatever way libjpeg leaves.
    JSAMPLE* volatile scanline = nullptr;
    uint8_t* volatile result = nullptr;

    cinfo.err = jpeg_std_error(&errors.standard);
    errors.standard.error_exit = LeaveOnError;
    errors.standard.output_message = LogMessage;
    if (setjmp(errors.escape)) {
        jpeg_destroy_decompress(&cinfo);
        CL_FREE(scanline);
        CL_FREE(result);
        return nullptr;
    }
    jpeg_create_decompress(&cinfo);

    source.next_input_byte = static_cast<const JOCTET*>(data);
    source.bytes_in_buffer = static_cast<size_t>(size);
    source.init_source = InitSource;
    source.fill_input_buffer = FillInput;
    source.skip_input_data = SkipInput;
    source.resync_to_restart = jpeg_resync_to_restart;
    source.term_source = TermSource;
    cinfo.src = &source;
    progress.progress_monitor = LimitScans;
    cinfo.progress = &progress;

    int header;
    while ((header = jpeg_read_header(&cinfo, FALSE)) == JPEG_HEADER_TABLES_ONLY) {
    }
    if (header != JPEG_HEADER_OK) {
        DebugConsole->Output("JPEG_Decode :: no image in the data\n");
        jpeg_destroy_decompress(&cinfo);
        return nullptr;
    }
    if (!Image_SizeAllowed(cinfo.image_width, cinfo.image_height)) {
        DebugConsole->Output("JPEG_Decode :: image of %u x %u is too large\n", cinfo.image_width, cinfo.image_height);
        jpeg_destroy_decompress(&cinfo);
        return nullptr;
    }

    jpeg_start_decompress(&cinfo);
    const JDIMENSION w = cinfo.output_width, h = cinfo.output_height;
    const int components = cinfo.output_components;
    scanline = static_cast<JSAMPLE*>(CL_ALLOC(static_cast<size_t>(w) * static_cast<size_t>(components)));
    result = static_cast<uint8_t*>(CL_CALLOC(static_cast<size_t>(w) * h * 4));
    while (cinfo.output_scanline < h) {
        JSAMPROW row = scanline;
        const JDIMENSION y = cinfo.output_scanline;
        if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) break;
        ConvertRow(scanline, components, w, result + static_cast<size_t>(y) * w * 4);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    CL_FREE(scanline);
    uint8_t* pixels = result;
    *width = static_cast<int32_t>(w);
    *height = static_cast<int32_t>(h);
    return pixels;
}

// libjpeg, opened on first use (see lazy_library.h): loaded with the first JPEG decoded.
#include <cstdio>

#include <jpeglib.h>

#include "port/lazy_library.h"

namespace {
// Defines the libjpeg decompression calls as forwards that share one library record, so decoding
// code can use jpeglib.h in the ordinary way.
LazyLibrary g_Jpeg{"libjpeg.so.62", {}, nullptr};
}  // namespace

// The header's jpeg_create_decompress is a macro that calls this function with the header's
// version and struct size. libjpeg checks both, so the header built against must match the library
// named above.
CL_LAZY_FORWARD(g_Jpeg, void, jpeg_CreateDecompress, (j_decompress_ptr cinfo, int version, size_t structsize), (cinfo, version, structsize))
CL_LAZY_FORWARD(g_Jpeg, void, jpeg_destroy_decompress, (j_decompress_ptr cinfo), (cinfo))
CL_LAZY_FORWARD(g_Jpeg, boolean, jpeg_finish_decompress, (j_decompress_ptr cinfo), (cinfo))
CL_LAZY_FORWARD(g_Jpeg, int, jpeg_read_header, (j_decompress_ptr cinfo, boolean require_image), (cinfo, require_image))
CL_LAZY_FORWARD(g_Jpeg, JDIMENSION, jpeg_read_scanlines, (j_decompress_ptr cinfo, JSAMPARRAY scanlines, JDIMENSION max_lines), (cinfo, scanlines, max_lines))
CL_LAZY_FORWARD(g_Jpeg, boolean, jpeg_resync_to_restart, (j_decompress_ptr cinfo, int desired), (cinfo, desired))
CL_LAZY_FORWARD(g_Jpeg, boolean, jpeg_start_decompress, (j_decompress_ptr cinfo), (cinfo))
CL_LAZY_FORWARD(g_Jpeg, struct jpeg_error_mgr *, jpeg_std_error, (struct jpeg_error_mgr *err), (err))

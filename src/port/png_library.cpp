// libpng, opened on first use (see lazy_library.h): loaded with the first PNG read or written.
#include <png.h>

#include "port/lazy_library.h"

namespace {
// Lets the PNG reader and writer call libpng by its usual names while the library is opened only
// at the first such call. Most functions are plain forwarders made by the macro; png_error and
// png_longjmp are written out at the end because they do not return to their caller. All of them
// share this record, so a read and a write use the same loaded library, and the structs one call
// creates are understood by the next.
LazyLibrary g_Png{"libpng16.so.16", {}, nullptr};
}  // namespace

// An error inside libpng may leave by longjmp, straight across the forwarder that made the call.
// That works because a forwarder holds no object with a destructor, and because its static address
// is complete before the library is entered, so a jump cannot leave that initialisation half done.
// Keep both properties when changing the macro. The png_jmpbuf macro of png.h goes through
// png_set_longjmp_fn, which only returns the buffer's address; setjmp itself still runs in the
// caller's own frame, which must be alive when the jump comes.
CL_LAZY_FORWARD(g_Png, png_infop, png_create_info_struct, (png_const_structrp png_ptr), (png_ptr))
CL_LAZY_FORWARD(g_Png, png_structp, png_create_read_struct, (png_const_charp user_png_ver, png_voidp error_ptr, png_error_ptr error_fn, png_error_ptr warn_fn), (user_png_ver, error_ptr, error_fn, warn_fn))
CL_LAZY_FORWARD(g_Png, png_structp, png_create_write_struct, (png_const_charp user_png_ver, png_voidp error_ptr, png_error_ptr error_fn, png_error_ptr warn_fn), (user_png_ver, error_ptr, error_fn, warn_fn))
CL_LAZY_FORWARD(g_Png, void, png_destroy_read_struct, (png_structpp png_ptr_ptr, png_infopp info_ptr_ptr, png_infopp end_info_ptr_ptr), (png_ptr_ptr, info_ptr_ptr, end_info_ptr_ptr))
CL_LAZY_FORWARD(g_Png, void, png_destroy_write_struct, (png_structpp png_ptr_ptr, png_infopp info_ptr_ptr), (png_ptr_ptr, info_ptr_ptr))
CL_LAZY_FORWARD(g_Png, png_byte, png_get_bit_depth, (png_const_structrp png_ptr, png_const_inforp info_ptr), (png_ptr, info_ptr))
CL_LAZY_FORWARD(g_Png, png_byte, png_get_color_type, (png_const_structrp png_ptr, png_const_inforp info_ptr), (png_ptr, info_ptr))
CL_LAZY_FORWARD(g_Png, png_uint_32, png_get_image_height, (png_const_structrp png_ptr, png_const_inforp info_ptr), (png_ptr, info_ptr))
CL_LAZY_FORWARD(g_Png, png_uint_32, png_get_image_width, (png_const_structrp png_ptr, png_const_inforp info_ptr), (png_ptr, info_ptr))
CL_LAZY_FORWARD(g_Png, png_voidp, png_get_io_ptr, (png_const_structrp png_ptr), (png_ptr))
CL_LAZY_FORWARD(g_Png, size_t, png_get_rowbytes, (png_const_structrp png_ptr, png_const_inforp info_ptr), (png_ptr, info_ptr))
CL_LAZY_FORWARD(g_Png, png_uint_32, png_get_valid, (png_const_structrp png_ptr, png_const_inforp info_ptr, png_uint_32 flag), (png_ptr, info_ptr, flag))
CL_LAZY_FORWARD(g_Png, void, png_read_image, (png_structrp png_ptr, png_bytepp image), (png_ptr, image))
CL_LAZY_FORWARD(g_Png, void, png_read_info, (png_structrp png_ptr, png_inforp info_ptr), (png_ptr, info_ptr))
CL_LAZY_FORWARD(g_Png, void, png_read_update_info, (png_structrp png_ptr, png_inforp info_ptr), (png_ptr, info_ptr))
CL_LAZY_FORWARD(g_Png, void, png_set_IHDR, (png_const_structrp png_ptr, png_inforp info_ptr, png_uint_32 width, png_uint_32 height, int bit_depth, int color_type, int interlace_method, int compression_method, int filter_method), (png_ptr, info_ptr, width, height, bit_depth, color_type, interlace_method, compression_method, filter_method))
CL_LAZY_FORWARD(g_Png, void, png_set_bgr, (png_structrp png_ptr), (png_ptr))
CL_LAZY_FORWARD(g_Png, void, png_set_compression_level, (png_structrp png_ptr, int level), (png_ptr, level))
CL_LAZY_FORWARD(g_Png, void, png_set_expand_gray_1_2_4_to_8, (png_structrp png_ptr), (png_ptr))
CL_LAZY_FORWARD(g_Png, void, png_set_filler, (png_structrp png_ptr, png_uint_32 filler, int flags), (png_ptr, filler, flags))
CL_LAZY_FORWARD(g_Png, void, png_set_filter, (png_structrp png_ptr, int method, int filters), (png_ptr, method, filters))
CL_LAZY_FORWARD(g_Png, void, png_set_gray_to_rgb, (png_structrp png_ptr), (png_ptr))
CL_LAZY_FORWARD(g_Png, int, png_set_interlace_handling, (png_structrp png_ptr), (png_ptr))
CL_LAZY_FORWARD(g_Png, jmp_buf*, png_set_longjmp_fn, (png_structrp png_ptr, png_longjmp_ptr longjmp_fn, size_t jmp_buf_size), (png_ptr, longjmp_fn, jmp_buf_size))
CL_LAZY_FORWARD(g_Png, void, png_set_palette_to_rgb, (png_structrp png_ptr), (png_ptr))
CL_LAZY_FORWARD(g_Png, void, png_set_read_fn, (png_structrp png_ptr, png_voidp io_ptr, png_rw_ptr read_data_fn), (png_ptr, io_ptr, read_data_fn))
CL_LAZY_FORWARD(g_Png, void, png_set_scale_16, (png_structrp png_ptr), (png_ptr))
CL_LAZY_FORWARD(g_Png, void, png_set_sig_bytes, (png_structrp png_ptr, int num_bytes), (png_ptr, num_bytes))
CL_LAZY_FORWARD(g_Png, void, png_set_tRNS_to_alpha, (png_structrp png_ptr), (png_ptr))
CL_LAZY_FORWARD(g_Png, void, png_set_user_limits, (png_structrp png_ptr, png_uint_32 user_width_max, png_uint_32 user_height_max), (png_ptr, user_width_max, user_height_max))
CL_LAZY_FORWARD(g_Png, void, png_set_write_fn, (png_structrp png_ptr, png_voidp io_ptr, png_rw_ptr write_data_fn, png_flush_ptr output_flush_fn), (png_ptr, io_ptr, write_data_fn, output_flush_fn))
CL_LAZY_FORWARD(g_Png, int, png_sig_cmp, (png_const_bytep sig, size_t start, size_t num_to_check), (sig, start, num_to_check))
CL_LAZY_FORWARD(g_Png, void, png_write_end, (png_structrp png_ptr, png_inforp info_ptr), (png_ptr, info_ptr))
CL_LAZY_FORWARD(g_Png, void, png_write_image, (png_structrp png_ptr, png_bytepp image), (png_ptr, image))
CL_LAZY_FORWARD(g_Png, void, png_write_info, (png_structrp png_ptr, png_const_inforp info_ptr), (png_ptr, info_ptr))

// png_error never returns: it hands over to the reader's or writer's error routine, which jumps out.
extern "C" void png_error(png_const_structrp png_ptr, png_const_charp error_message) {
    // The pointer type is written out as an ordinary function type, which does not tell the
    // compiler that the call never comes back; the statement after the call does that.
    static const auto real = reinterpret_cast<void (*)(png_const_structrp, png_const_charp)>(
        LazyLibrary_Symbol(g_Png, "png_error"));
    // The lookup has finished by now, so the jump out of this call leaves no lock of the static
    // behind, and a later error finds the address ready.
    real(png_ptr, error_message);
    // png.h declares this function as not returning, so its end must not be reached. libpng keeps
    // to that even when the caller's error routine returns: its default handling then jumps or
    // aborts.
    __builtin_unreachable();
}

// png_longjmp never returns either: the reader's own error routine leaves through it.
extern "C" void png_longjmp(png_const_structrp png_ptr, int val) {
    // Same pattern as png_error, with its own static: the first error in a run may be what looks
    // this address up.
    static const auto real = reinterpret_cast<void (*)(png_const_structrp, int)>(
        LazyLibrary_Symbol(g_Png, "png_longjmp"));
    // val comes out as the result of the setjmp the jump lands on; longjmp turns a 0 into 1, so
    // the landing can be told from the first pass.
    real(png_ptr, val);
    // Reached only if the library returned, which it does not: without a jump buffer set, libpng
    // aborts.
    __builtin_unreachable();
}

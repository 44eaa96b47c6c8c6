// libmpg123, opened on first use (see lazy_library.h): loaded with the first mp3 music decoded.
#include <mpg123.h>

#include "port/lazy_library.h"

namespace {
// These forwarders define libmpg123's functions under the library's own names, so the decoder's
// calls link here and not against the library. They share this one record: whichever function is
// called first opens the library through it, and each then looks up its own address once and calls
// straight through it afterwards. The record is initialised from constants alone, so it is ready
// even for a call made while other files' globals are still being constructed.
LazyLibrary g_Mpg123{"libmpg123.so.0", {}, nullptr};
}  // namespace

// Return type and parameters must match mpg123.h: the header's declaration is in view, so a
// forwarder that differs from it does not compile.
CL_LAZY_FORWARD(g_Mpg123, int, mpg123_close, (mpg123_handle *mh), (mh))
CL_LAZY_FORWARD(g_Mpg123, void, mpg123_delete, (mpg123_handle *mh), (mh))
CL_LAZY_FORWARD(g_Mpg123, int, mpg123_format, (mpg123_handle *mh, long rate, int channels, int encodings), (mh, rate, channels, encodings))
CL_LAZY_FORWARD(g_Mpg123, int, mpg123_format_none, (mpg123_handle *mh), (mh))
CL_LAZY_FORWARD(g_Mpg123, int, mpg123_getformat, (mpg123_handle *mh, long *rate, int *channels, int *encoding), (mh, rate, channels, encoding))
CL_LAZY_FORWARD(g_Mpg123, mpg123_handle *, mpg123_new, (const char* decoder, int *error), (decoder, error))
CL_LAZY_FORWARD(g_Mpg123, int, mpg123_open_handle, (mpg123_handle *mh, void *iohandle), (mh, iohandle))
CL_LAZY_FORWARD(g_Mpg123, int, mpg123_param2, (mpg123_handle *mh, int type, long value, double fvalue), (mh, type, value, fvalue))
CL_LAZY_FORWARD(g_Mpg123, const char*, mpg123_plain_strerror, (int errcode), (errcode))
CL_LAZY_FORWARD(g_Mpg123, void, mpg123_rates, (const long **list, size_t *number), (list, number))
CL_LAZY_FORWARD(g_Mpg123, int, mpg123_read, (mpg123_handle *mh, void *outmemory, size_t outmemsize, size_t *done), (mh, outmemory, outmemsize, done))
CL_LAZY_FORWARD(g_Mpg123, int, mpg123_replace_reader_handle, (mpg123_handle *mh, mpg123_ssize_t (*r_read) (void *, void *, size_t), off_t (*r_lseek)(void *, off_t, int), void (*cleanup)(void*)), (mh, r_read, r_lseek, cleanup))
CL_LAZY_FORWARD(g_Mpg123, off_t, mpg123_seek, (mpg123_handle *mh, off_t sampleoff, int whence), (mh, sampleoff, whence))
CL_LAZY_FORWARD(g_Mpg123, const char*, mpg123_strerror, (mpg123_handle *mh), (mh))

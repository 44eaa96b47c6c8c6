// giflib, opened on first use (see lazy_library.h): loaded with the first GIF decoded.
#include <gif_lib.h>

#include "port/lazy_library.h"

namespace {
// Names giflib by its soname and holds the one handle that the forwarders below share. The 7 is
// the library's binary interface, so the gif_lib.h compiled against must describe that same
// interface.
LazyLibrary g_Gif{"libgif.so.7", {}, nullptr};
}  // namespace

// The two bracketed lists must agree: the first repeats the parameters gif_lib.h declares, the
// second passes those names on in order.
CL_LAZY_FORWARD(g_Gif, int, DGifCloseFile, (GifFileType * GifFile, int *ErrorCode), (GifFile, ErrorCode))
CL_LAZY_FORWARD(g_Gif, int, DGifGetExtension, (GifFileType *GifFile, int *GifExtCode, GifByteType **GifExtension), (GifFile, GifExtCode, GifExtension))
CL_LAZY_FORWARD(g_Gif, int, DGifGetExtensionNext, (GifFileType *GifFile, GifByteType **GifExtension), (GifFile, GifExtension))
CL_LAZY_FORWARD(g_Gif, int, DGifGetImageDesc, (GifFileType *GifFile), (GifFile))
CL_LAZY_FORWARD(g_Gif, int, DGifGetLine, (GifFileType *GifFile, GifPixelType *GifLine, int GifLineLen), (GifFile, GifLine, GifLineLen))
CL_LAZY_FORWARD(g_Gif, int, DGifGetRecordType, (GifFileType *GifFile, GifRecordType *GifType), (GifFile, GifType))
CL_LAZY_FORWARD(g_Gif, GifFileType *, DGifOpen, (void *userPtr, InputFunc readFunc, int *Error), (userPtr, readFunc, Error))
CL_LAZY_FORWARD(g_Gif, const char *, GifErrorString, (int ErrorCode), (ErrorCode))

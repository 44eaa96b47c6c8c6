// utf8proc, opened on first use (see lazy_library.h): loaded with the first case mapping or character class
// asked for.
#include <utf8proc.h>

#include "port/lazy_library.h"

namespace {
LazyLibrary g_Utf8proc{"libutf8proc.so.2", {}, nullptr};
}  // namespace

CL_LAZY_FORWARD(g_Utf8proc, utf8proc_category_t, utf8proc_category, (utf8proc_int32_t codepoint), (codepoint))
CL_LAZY_FORWARD(g_Utf8proc, utf8proc_bool, utf8proc_codepoint_valid, (utf8proc_int32_t codepoint), (codepoint))
CL_LAZY_FORWARD(g_Utf8proc, utf8proc_int32_t, utf8proc_tolower, (utf8proc_int32_t c), (c))
CL_LAZY_FORWARD(g_Utf8proc, utf8proc_int32_t, utf8proc_toupper, (utf8proc_int32_t c), (c))

// libcurl, opened on first use (see lazy_library.h): it pulls in the TLS and crypto libraries, which a
// game that makes no HTTP request never needs. The two functions with variable arguments are forwarded by
// the kind of their one value.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

#include <cstdarg>

#include "port/lazy_library.h"

namespace {
LazyLibrary g_Curl{"libcurl.so.4", {}, nullptr};
}  // namespace

CL_LAZY_FORWARD(g_Curl, CURLcode, curl_global_init, (long flags), (flags))
CL_LAZY_FORWARD(g_Curl, CURL*, curl_easy_init, (void), ())
CL_LAZY_FORWARD(g_Curl, void, curl_easy_cleanup, (CURL* handle), (handle))
CL_LAZY_FORWARD(g_Curl, CURLcode, curl_easy_perform, (CURL* handle), (handle))
CL_LAZY_FORWARD(g_Curl, const char*, curl_easy_strerror, (CURLcode code), (code))
CL_LAZY_FORWARD(g_Curl, curl_slist*, curl_slist_append, (curl_slist* list, const char* text), (list, text))
CL_LAZY_FORWARD(g_Curl, void, curl_slist_free_all, (curl_slist* list), (list))
CL_LAZY_FORWARD(g_Curl, CURLU*, curl_url, (void), ())
CL_LAZY_FORWARD(g_Curl, void, curl_url_cleanup, (CURLU* handle), (handle))
CL_LAZY_FORWARD(g_Curl, CURLUcode, curl_url_set, (CURLU* handle, CURLUPart what, const char* part, unsigned int flags),
                (handle, what, part, flags))
CL_LAZY_FORWARD(g_Curl, CURLUcode, curl_url_get, (CURLU* handle, CURLUPart what, char** part, unsigned int flags),
                (handle, what, part, flags))
CL_LAZY_FORWARD(g_Curl, const char*, curl_url_strerror, (CURLUcode code), (code))
CL_LAZY_FORWARD(g_Curl, void, curl_free, (void* block), (block))

// The two variadic entry points keep the library's own signatures, whose last named parameter is an enum;
// clang notes that such a parameter is promoted, which the x86-64 calling convention makes harmless.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wvarargs"
#endif
extern "C" CURLcode curl_easy_setopt(CURL* handle, CURLoption option, ...) {
    static const auto real = reinterpret_cast<CURLcode (*)(CURL*, CURLoption, ...)>(
        LazyLibrary_Symbol(g_Curl, "curl_easy_setopt"));
    va_list args;
    va_start(args, option);
    CURLcode code;
    // The option's number tells the kind of its value.
    if (option < CURLOPTTYPE_OBJECTPOINT) code = real(handle, option, va_arg(args, long));
    else if (option >= CURLOPTTYPE_OFF_T && option < CURLOPTTYPE_BLOB) code = real(handle, option, va_arg(args, curl_off_t));
    else code = real(handle, option, va_arg(args, void*));
    va_end(args);
    return code;
}

extern "C" CURLcode curl_easy_getinfo(CURL* handle, CURLINFO info, ...) {
    static const auto real = reinterpret_cast<CURLcode (*)(CURL*, CURLINFO, ...)>(
        LazyLibrary_Symbol(g_Curl, "curl_easy_getinfo"));
    va_list args;
    va_start(args, info);
    // Every query writes through one pointer.
    const CURLcode code = real(handle, info, va_arg(args, void*));
    va_end(args);
    return code;
}
#if defined(__clang__)
#pragma clang diagnostic pop
#endif

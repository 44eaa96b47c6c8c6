// The HTTP transfer layer over libcurl (opened on first use through curl_library.cpp).
#include "port/http_transfer.h"

#include <curl/curl.h>

#include <cstring>

namespace {

// Runs one HTTP request through a libcurl easy handle, blocking until it ends. The address is
// first rewritten by Canonical, then the options are set, and during curl_easy_perform the static
// callbacks pass headers, body pieces and stop checks to the caller's handlers. Call is the
// pointer libcurl carries to those callbacks; it lives on the stack of HttpTransfer_Run, which is
// enough because the transfer ends before that function returns.
struct Call {
    const HttpTransferHandlers* handlers;
};

// libcurl takes a return value other than the full length as an error, so a header handler has no
// way to end the transfer.
size_t OnHeader(char* bytes, size_t size, size_t count, void* user) {
    const HttpTransferHandlers* h = static_cast<Call*>(user)->handlers;
    const size_t length = size * count;
    if (h->header) h->header(h->user, bytes, length);
    return length;
}

size_t OnData(char* bytes, size_t size, size_t count, void* user) {
    const HttpTransferHandlers* h = static_cast<Call*>(user)->handlers;
    const size_t n = size * count;
    // For an empty piece 0 is the full count, so this is success, and the data handler is not
    // called.
    if (n == 0) return 0;
    if (h->data && !h->data(h->user, bytes, n)) return 0;  // ends the transfer with a write error
    return n;
}

// A nonzero result makes libcurl abort the transfer, which then ends as kFailed.
int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const HttpTransferHandlers* h = static_cast<Call*>(user)->handlers;
    return h->stop && h->stop(h->user) ? 1 : 0;
}

// The address as the library will use it; false when it cannot be read, with the library's reason.
bool Canonical(const char* url, std::string* text, std::string* reason) {
    CURLU* address = curl_url();
    if (!address) {
        *reason = "out of memory";
        return false;
    }
    CURLUcode code = curl_url_set(address, CURLUPART_URL, url, CURLU_ALLOW_SPACE);
    if (code == CURLUE_OK) {
        char* scheme = nullptr;
        char* port = nullptr;
        curl_url_get(address, CURLUPART_SCHEME, &scheme, 0);
        curl_url_get(address, CURLUPART_PORT, &port, 0);
        // The port is present only when the address spells it out, so http with :443 becomes https
        // while http without a port stays as it is.
        if (scheme && port && strcmp(scheme, "http") == 0 && strcmp(port, "443") == 0)
            curl_url_set(address, CURLUPART_SCHEME, "https", 0);
        curl_free(scheme);
        curl_free(port);
        char* whole = nullptr;
        code = curl_url_get(address, CURLUPART_URL, &whole, 0);
        if (code == CURLUE_OK && whole) *text = whole;
        curl_free(whole);
    }
    if (code != CURLUE_OK) *reason = curl_url_strerror(code);
    curl_url_cleanup(address);
    return code == CURLUE_OK && !text->empty();
}

}  // namespace

bool HttpTransfer_SetUp() { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }

HttpTransferOutcome HttpTransfer_Run(const HttpTransferRequest& request, const HttpTransferHandlers& handlers) {
    HttpTransferOutcome outcome;
    CURL* easy = curl_easy_init();
    if (!easy) {
        outcome.end = HttpTransferEnd::kNoTransfer;
        return outcome;
    }
    std::string address;
    if (!Canonical(request.url ? request.url : "", &address, &outcome.reason)) {
        curl_easy_cleanup(easy);
        outcome.end = HttpTransferEnd::kBadAddress;
        return outcome;
    }
    Call call{&handlers};
    // libcurl writes its detailed message here during the transfer. It starts zeroed, so an empty
    // first byte means no detail was given and the general text for the code is used.
    char reason[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(easy, CURLOPT_URL, address.c_str());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, reason);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, request.userAgent);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, request.maxRedirects);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (request.caFile && *request.caFile) curl_easy_setopt(easy, CURLOPT_CAINFO, request.caFile);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &call);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnData);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &call);
    // Progress calls are off by default; without this line OnProgress, and with it the stop
    // handler, would not run.
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &call);
    if (request.hasBody) {
        // The body's bytes are the caller's and outlive the transfer.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.bodyLength));
        // A null pointer would make libcurl fetch the body through its read callback, so an empty
        // body is given as an empty string.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS,
                         request.bodyLength > 0 ? reinterpret_cast<const char*>(request.body) : "");
    }
    // HEAD takes precedence over a custom method. The custom method replaces just the verb, so
    // "PUT" with hasBody still sends the body set above.
    if (request.headOnly) curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    else if (request.method) curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method);
    else if (request.emptyPost) curl_easy_setopt(easy, CURLOPT_POSTFIELDS, "");
    curl_slist* headers = nullptr;
    for (const std::string& line : request.headerLines) headers = curl_slist_append(headers, line.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    if (handlers.sending) handlers.sending(handlers.user);

    const CURLcode code = curl_easy_perform(easy);
    // The status is read after a failure too: a connection lost midway through a 200 answer gives
    // kFailed with status 200.
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    outcome.status = static_cast<int32_t>(status);
    if (code == CURLE_OK) {
        outcome.end = HttpTransferEnd::kDone;
    } else {
        outcome.end = HttpTransferEnd::kFailed;
        outcome.reason = reason[0] ? reason : curl_easy_strerror(code);
    }
    // libcurl uses the header list without copying it, so it can be freed only once the transfer
    // is over.
    curl_slist_free_all(headers);
    curl_easy_cleanup(easy);
    return outcome;
}

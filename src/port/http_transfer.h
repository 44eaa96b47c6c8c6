// One HTTP transfer over libcurl, worked to its end on the calling thread: the address read and made
// canonical, the request sent with its header lines and body, and the answer handed on as it arrives.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Sets up the transfer library once for the process; false when it cannot be.
bool HttpTransfer_SetUp();

// What arrives, handed to the caller on the transferring thread.
struct HttpTransferHandlers {
    void* user = nullptr;
    // One header line as received (its line break included), the status line of each response too.
    void (*header)(void* user, const char* bytes, size_t length) = nullptr;
    // A piece of the answer's body; false ends the transfer with a write error.
    bool (*data)(void* user, const char* bytes, size_t length) = nullptr;
    // Called once the request is made, just before it is sent.
    void (*sending)(void* user) = nullptr;
    // Asked at least once a second, also while the transfer waits: true ends it.
    bool (*stop)(void* user) = nullptr;
};

struct HttpTransferRequest {
    const char* url = "";
    const char* userAgent = "";
    const char* caFile = nullptr;  // a file of trusted certificates; null or empty: the system store
    long maxRedirects = 0;
    // Header lines ("Name: value"); "Name:" alone removes a header the library would add.
    std::vector<std::string> headerLines;
    bool hasBody = false;  // the body goes out (bodyLength bytes, none when 0) and makes the request a POST
    const uint8_t* body = nullptr;
    int32_t bodyLength = 0;
    bool headOnly = false;           // HEAD: no body is asked for
    const char* method = nullptr;    // a method sent in place of the library's own, or null
    bool emptyPost = false;          // a POST with an empty body
};

enum class HttpTransferEnd : uint8_t {
    kDone,        // an answer came in full
    kNoTransfer,  // the library could not start a transfer
    kBadAddress,  // the address cannot be read as one; reason says why (empty when the library gave none)
    kFailed,      // the transfer failed or was ended by a handler; reason says why
};

struct HttpTransferOutcome {
    HttpTransferEnd end = HttpTransferEnd::kNoTransfer;
    int32_t status = 0;  // the last response's status code, 0 when none came
    std::string reason;
};

// The address with its spaces encoded and plain http to port 443 sent over TLS; only http and https are
// followed, certificates are checked, and no signal is raised.
HttpTransferOutcome HttpTransfer_Run(const HttpTransferRequest& request, const HttpTransferHandlers& handlers);

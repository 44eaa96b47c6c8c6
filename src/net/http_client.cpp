// The HTTP client: transfers on worker threads, the worker table and its poll.
#include "net/http_client.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "data/ds_services.h"
#include "net/net_state.h"
#include "platform/console.h"
#include "platform/memory.h"
#include "port/http_transfer.h"
#include "script/value.h"

// The worker's side of a request. The main thread fills the inputs before the thread starts and reads the
// outputs after it has joined it; while the thread runs only the atomics are shared.
struct HttpTransfer {
    // Inputs.
    std::string url;
    std::string caFile;
    HttpRoutine routine = HttpRoutine::kGet;
    std::string method;
    std::string headers;
    const uint8_t* body = nullptr;  // the context's copy; it outlives the thread
    int32_t bodyLength = 0;
    bool hasBody = false;
    int32_t sendingPhase = kHttpStateSent;  // the phase shown once the request goes out
    HttpAnswerSink sink;  // the context's; it outlives the thread

    // Shared with the main thread while the thread runs.
    std::thread thread;
    std::atomic<bool> finished{false};
    std::atomic<bool> abort{false};
    std::atomic<int32_t> phase{kAsyncStateCreated};
    std::atomic<int32_t> received{0};
    std::atomic<int32_t> contentLength{-1};

    // Outputs, the thread's own until it ends.
    uint8_t* data = nullptr;  // the context's result block, handed over for the transfer
    int32_t dataSize = 0;
    int32_t dataLength = 0;
    int32_t httpStatus = 0;
    int32_t statusOfHeaders = 0;  // status of the response whose header lines are kept
    bool answered = false;        // a status line arrived
    bool tooLarge = false;
    bool outOfMemory = false;
    std::string headerText;  // the header lines of the last response, as received
    std::string error;  // "label: reason\n", empty when the transfer went well
};

namespace {

constexpr const char* kUserAgent = "Craftloom HTTP";
constexpr long kMaxRedirects = 10;
// The answer and its terminating zero must fit the 32-bit sizes of the context.
constexpr int64_t kLargestAnswer = INT32_MAX - 1;
// The most an announced length may reserve at once: a server may announce far more than it sends.
constexpr int64_t kLargestReservation = int64_t{64} << 20;
// Answer blocks from this size on are kept for the next large answer when their request ends. Fresh pages
// cost a fault each on first touch, which for a large answer costs more than receiving it; smaller blocks
// come back from the C heap already touched.
constexpr size_t kSpareBlockSize = size_t{8} << 20;

bool IsRedirect(int32_t status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool StartsWithNoCase(const std::string& text, const char* prefix) {
    return strncasecmp(text.c_str(), prefix, strlen(prefix)) == 0;
}

bool IsLineBreak(char c) { return c == '\r' || c == '\n'; }

// ---- worker thread ----

void OnHeader(void* user, const char* bytes, size_t length) {
    HttpTransfer* t = static_cast<HttpTransfer*>(user);
    if (length >= 5 && memcmp(bytes, "HTTP/", 5) == 0) {
        // A new response (after an interim one or a redirect): only the last one's headers are kept.
        t->headerText.clear();
        t->answered = true;
        const std::string line(bytes, length);
        const char* code = strchr(line.c_str(), ' ');
        t->statusOfHeaders = code ? static_cast<int32_t>(strtol(code + 1, nullptr, 10)) : 0;
        t->contentLength.store(-1, std::memory_order_relaxed);
        return;
    }
    if (length == 0 || bytes[0] == '\r' || bytes[0] == '\n') {
        // End of a response's headers: the answer's body follows unless it is an interim or redirect.
        const int32_t s = t->statusOfHeaders;
        if (s >= 200 && !IsRedirect(s)) t->phase.store(kAsyncStateTransfer, std::memory_order_relaxed);
        return;
    }
    // Also sizes the result block as it grows (OnData), trusted only up to kLargestReservation.
    const int32_t declared = Http_ContentLengthOf(bytes, length);
    if (declared >= 0) t->contentLength.store(declared, std::memory_order_relaxed);
    t->headerText.append(bytes, length);
}

// A larger block than the transfer has, from the spare a finished request left, with the bytes so far.
void TakeSpareBlock(HttpTransfer* t) {
    uint8_t* spare = g_Net.http.spareBlock.exchange(nullptr, std::memory_order_acq_rel);
    if (!spare) return;
    const size_t size = std::min<size_t>(MemoryManager::GetSize(spare), static_cast<size_t>(kLargestAnswer) + 1);
    if (size <= static_cast<size_t>(t->dataSize)) {
        CL_FREE(spare);
        return;
    }
    if (t->dataLength > 0) memcpy(spare, t->data, static_cast<size_t>(t->dataLength));
    CL_FREE(t->data);
    t->data = spare;
    t->dataSize = static_cast<int32_t>(size);
}

bool OnData(void* user, const char* bytes, size_t n) {
    HttpTransfer* t = static_cast<HttpTransfer*>(user);
    const int64_t needed = static_cast<int64_t>(t->dataLength) + static_cast<int64_t>(n);
    if (needed > kLargestAnswer) {
        t->tooLarge = true;
        return false;
    }
    if (t->sink.piece) {
        t->sink.piece(t->sink.user, reinterpret_cast<const uint8_t*>(bytes), n);
        t->dataLength = static_cast<int32_t>(needed);
        t->received.store(t->dataLength, std::memory_order_relaxed);
        return true;
    }
    if (needed > t->dataSize) TakeSpareBlock(t);
    if (needed > t->dataSize) {
        int64_t grown = static_cast<int64_t>(t->dataSize) * 3 / 2;
        if (grown < needed) grown = needed;
        // Room for the whole announced answer at once, up to the reservation cap; beyond it the block grows
        // by half again each time, as without an announced length.
        const int64_t announced =
            std::min<int64_t>(t->contentLength.load(std::memory_order_relaxed), kLargestReservation);
        if (grown < announced) grown = announced;
        if (grown > kLargestAnswer + 1) grown = kLargestAnswer + 1;
        // A large answer lies in memory of its own backed by huge pages: it is filled once, and a fault for
        // every small page would cost more than receiving it.
        void* block = CL_REALLOC_LARGE(t->data, static_cast<size_t>(grown));
        if (!block) {
            t->outOfMemory = true;
            return false;
        }
        t->data = static_cast<uint8_t*>(block);
        t->dataSize = static_cast<int32_t>(grown);
    }
    memcpy(t->data + t->dataLength, bytes, n);
    t->dataLength = static_cast<int32_t>(needed);
    t->received.store(t->dataLength, std::memory_order_relaxed);
    return true;
}

// A transfer told to give up ends, also while it waits.
bool OnStop(void* user) { return static_cast<HttpTransfer*>(user)->abort.load(std::memory_order_relaxed); }

void SetError(HttpTransfer* t, const char* label, const char* reason) {
    t->error = std::string(label) + ": " + reason + "\n";
}

// The caller's header lines, except a body length: the library states the length of what it sends.
std::vector<std::string> HeaderLines(HttpTransfer* t) {
    std::vector<std::string> lines;
    bool hasContentType = false, hasAccept = false;
    size_t start = 0;
    const std::string& text = t->headers;
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (line.empty() || StartsWithNoCase(line, "Content-Length:")) continue;
        if (StartsWithNoCase(line, "Content-Type:")) hasContentType = true;
        if (StartsWithNoCase(line, "Accept:")) hasAccept = true;
        lines.push_back(std::move(line));
    }
    if (t->routine == HttpRoutine::kPost) {
        lines.emplace_back("Content-Type: application/x-www-form-urlencoded");
        hasContentType = true;
    }
    // Only what the caller asked for: no form type of the library's own, no "100-continue" round trip.
    if (!hasContentType) lines.emplace_back("Content-Type:");
    lines.emplace_back("Expect:");
    // A GET names no accepted types, so it carries no Accept line unless the caller gave one; other
    // methods accept anything, the library's own line.
    const bool get = t->routine == HttpRoutine::kGet || (t->routine == HttpRoutine::kOther && t->method == "GET");
    if (get && !hasAccept) lines.emplace_back("Accept:");
    return lines;
}

void RunTransfer(HttpTransfer* t) {
    HttpTransferRequest request;
    request.url = t->url.c_str();
    request.userAgent = kUserAgent;
    request.caFile = t->caFile.c_str();
    request.maxRedirects = kMaxRedirects;
    // The body's bytes stay with the context until the thread has ended.
    request.hasBody = t->hasBody;
    request.body = t->body;
    request.bodyLength = t->bodyLength;
    int32_t phase = kHttpStateSent;
    if (t->routine == HttpRoutine::kOther) {
        if (t->method == "POST") phase = kHttpStateUploading;
        else if (t->method != "GET") phase = kAsyncStateCreated;
        if (t->method == "HEAD") request.headOnly = true;
        // POST and GET keep the library's own handling (a POST becomes a GET on a 303 redirect).
        else if (t->method != "GET" && t->method != "POST") request.method = t->method.c_str();
        else if (t->method == "GET" && t->hasBody) request.method = "GET";
        else if (t->method == "POST" && !t->hasBody) request.emptyPost = true;
    }
    request.headerLines = HeaderLines(t);
    t->sendingPhase = phase;
    HttpTransferHandlers handlers;
    handlers.user = t;
    handlers.header = OnHeader;
    handlers.data = OnData;
    handlers.sending = [](void* user) {
        HttpTransfer* self = static_cast<HttpTransfer*>(user);
        self->phase.store(self->sendingPhase, std::memory_order_relaxed);
    };
    handlers.stop = OnStop;

    const HttpTransferOutcome outcome = HttpTransfer_Run(request, handlers);
    switch (outcome.end) {
    case HttpTransferEnd::kNoTransfer:
        SetError(t, "InternetOpen", "the transfer library could not start a transfer");
        break;
    case HttpTransferEnd::kBadAddress:
        if (!outcome.reason.empty()) SetError(t, "InternetCanonicalizeUrl", outcome.reason.c_str());
        break;
    case HttpTransferEnd::kDone:
    case HttpTransferEnd::kFailed: {
        t->httpStatus = outcome.status;
        if (outcome.end == HttpTransferEnd::kDone) {
            if (t->sink.whole) t->sink.whole(t->sink.user);
            break;
        }
        const char* label = t->answered ? "InternetReadFile" : "HttpSendRequest";
        if (t->tooLarge) SetError(t, label, "the answer is larger than 2 GB");
        else if (t->outOfMemory) SetError(t, label, "out of memory");
        else if (t->abort.load(std::memory_order_relaxed)) SetError(t, label, "the transfer was stopped");
        else SetError(t, label, outcome.reason.c_str());
        break;
    }
    }
    t->finished.store(true, std::memory_order_release);
}

// ---- main thread ----

NetHttpState& State() { return g_Net.http; }

void Fail(HTTP_REQ_CONTEXT_WIN32* context, const char* label, const char* reason) {
    CL_FREE(context->errorText);
    const std::string text = std::string(label) + ": " + reason + "\n";
    context->errorText = KXStrDup(text.c_str());
    DebugConsole->Output("HttpError:%s\n", context->errorText);
    context->httpStatus = 0;
    context->state = kAsyncStateComplete;
}

// Takes the answer of a transfer whose thread has ended into its context.
void TakeAnswer(HTTP_REQ_CONTEXT_WIN32* context) {
    HttpTransfer* t = context->transfer;
    if (t->thread.joinable()) t->thread.join();
    CL_FREE(context->data);
    context->data = t->data;
    context->dataSize = t->dataSize;
    context->dataLength = t->dataLength;
    t->data = nullptr;
    context->contentLength = t->contentLength.load(std::memory_order_relaxed);
    context->httpStatus = t->httpStatus;
    // Built here rather than on the worker: the container pools are the main thread's.
    if (t->answered && context->headersMap == -1)
        context->headersMap = Http_ParseResponseHeaders(t->headerText.data(), t->headerText.size());
    if (!t->error.empty()) {
        CL_FREE(context->errorText);
        context->errorText = KXStrDup(t->error.c_str());
        DebugConsole->Output("HttpError:%s\n", context->errorText);
    }
    delete t;
    context->transfer = nullptr;
    context->state = kAsyncStateComplete;
}

void LeaveWorkerTable(HTTP_REQ_CONTEXT_WIN32* context) {
    NetHttpState& s = State();
    for (int32_t i = 0; i < s.count; ++i) {
        if (s.workers[i] != context) continue;
        s.workers[i] = s.workers[s.count - 1];
        s.workers[--s.count] = nullptr;
        return;
    }
}

int32_t WaitingState(HttpRoutine routine) {
    switch (routine) {
    case HttpRoutine::kPost: return kHttpStateWaitPost;
    case HttpRoutine::kOther: return kHttpStateWaitOther;
    default: return kHttpStateWaitGet;
    }
}

// Hands the request to a new worker thread; false when every worker is busy.
bool StartThread(HTTP_REQ_CONTEXT_WIN32* context) {
    NetHttpState& s = State();
    if (s.count >= kHttpWorkerLimit) return false;
    context->state = kAsyncStateCreated;
    if (!s.libraryReady) {
        if (!HttpTransfer_SetUp()) {
            Fail(context, "InternetOpen", "the transfer library could not be set up");
            return true;
        }
        s.libraryReady = true;
    }
    auto* t = new HttpTransfer;
    t->url = context->url ? context->url : "";
    // Read here, on the main thread: the environment is not read while other threads may change it.
    if (const char* caFile = getenv(kHttpCaFileVariable)) t->caFile = caFile;
    t->routine = context->routine;
    if (auto* full = dynamic_cast<HTTP_REQ_CONTEXT_FULL*>(context)) {
        t->method = full->method ? full->method : "";
        t->headers = full->headers ? full->headers : "";
    }
    t->hasBody = context->routine == HttpRoutine::kPost || context->body != nullptr;
    t->body = context->body;
    t->bodyLength = context->uploadLength;
    // The answer goes to the sink when it can take it; else into the block.
    if (context->sink.piece && (!context->sink.start || context->sink.start(context->sink.user)))
        t->sink = context->sink;
    // The result block goes with the transfer and comes back with the answer.
    t->data = context->data;
    t->dataSize = context->dataSize;
    context->data = nullptr;
    context->dataSize = 0;
    context->transfer = t;
    try {
        t->thread = std::thread(RunTransfer, t);
    } catch (const std::system_error& e) {
        context->data = t->data;
        context->dataSize = t->dataSize;
        delete t;
        context->transfer = nullptr;
        Fail(context, "Create Http Thread", e.what());
        return true;
    }
    s.workers[s.count++] = context;
    return true;
}

void Start(HTTP_REQ_CONTEXT_WIN32* context) {
    if (!StartThread(context)) context->state = WaitingState(context->routine);
}

void CopyBody(HTTP_REQ_CONTEXT_WIN32* context, const void* body, int32_t length) {
    context->uploadLength = length;
    if (length > 0) {
        context->body = static_cast<uint8_t*>(CL_ALLOC(static_cast<size_t>(length)));
        memcpy(context->body, body, static_cast<size_t>(length));
    } else {
        context->body = static_cast<uint8_t*>(CL_ALLOC(1));
    }
}

// The bytes adapter: the user's callbacks ride in the context's user data.
struct BytesRequest {
    HttpBytesDone done;
    HttpBytesCleanup cleanup;
    void* userData;
};

int BytesProcess(HTTP_REQ_CONTEXT* context, void* userData, int* asyncLoad) {
    auto* request = static_cast<BytesRequest*>(userData);
    const HTTP_REQ_CONTEXT_WIN32* http = Http_AsRequest(context);
    const bool failed = !http || http->errorText;
    const uint8_t* data = failed || context->dataLength <= 0 ? nullptr : context->data;
    return request->done(request->userData, context->url, context->httpStatus, data,
                         data ? context->dataLength : 0, asyncLoad);
}

void BytesCleanup(HTTP_REQ_CONTEXT* context) {
    auto* request = static_cast<BytesRequest*>(context->userData);
    if (!request) return;
    if (request->cleanup) request->cleanup(request->userData);
    delete request;
    context->userData = nullptr;
}

}  // namespace

HTTP_REQ_CONTEXT_WIN32::HTTP_REQ_CONTEXT_WIN32(const char* urlText, AsyncProcessFn processFn,
                                               AsyncCleanupFn cleanupFn, void* user)
    : HTTP_REQ_CONTEXT(urlText, kHttpInitialBuffer, processFn, cleanupFn, user, false) {}

HTTP_REQ_CONTEXT_WIN32::~HTTP_REQ_CONTEXT_WIN32() {
    // A large answer's block, already touched, serves the next large answer; one is kept at a time. Not
    // after a reset (the library is not set up then): nothing would poll to let it go.
    if (data && State().libraryReady && MemoryManager::GetSize(data) >= kSpareBlockSize) {
        CL_FREE(State().spareBlock.exchange(data, std::memory_order_acq_rel));
        data = nullptr;
        dataSize = 0;
        dataLength = 0;
    }
    if (transfer) {
        transfer->abort.store(true, std::memory_order_relaxed);
        if (transfer->thread.joinable()) transfer->thread.join();
        CL_FREE(transfer->data);
        delete transfer;
        transfer = nullptr;
    }
    LeaveWorkerTable(this);
    if (sink.close) sink.close(sink.user);
    CL_FREE(body);
    CL_FREE(errorText);
}

HTTP_REQ_CONTEXT_FULL::~HTTP_REQ_CONTEXT_FULL() {
    CL_FREE(method);
    CL_FREE(headers);
}

int32_t Http_ContentLengthOf(const char* line, size_t length) {
    constexpr size_t kName = 15;  // "Content-Length:"
    if (length <= kName || strncasecmp(line, "Content-Length:", kName) != 0) return -1;
    size_t at = kName;
    while (at < length && (line[at] == ' ' || line[at] == '\t')) ++at;
    int64_t value = 0;
    size_t digits = 0;
    for (; at < length && line[at] >= '0' && line[at] <= '9'; ++at, ++digits) {
        value = value * 10 + (line[at] - '0');
        if (value > INT32_MAX) return -1;
    }
    while (at < length && (line[at] == ' ' || line[at] == '\t' || IsLineBreak(line[at]))) ++at;
    return digits > 0 && at == length ? static_cast<int32_t>(value) : -1;
}

int32_t Http_ParseResponseHeaders(const char* text, size_t length) {
    const int32_t map = DsMap_Create();
    size_t at = 0;
    while (at < length) {
        while (at < length && IsLineBreak(text[at])) ++at;
        size_t end = at;
        while (end < length && !IsLineBreak(text[end])) ++end;
        if (end == at) break;
        const std::string line(text + at, end - at);
        at = end;
        const size_t colon = line.find(": ");
        if (colon == std::string::npos) continue;
        // A name the answer repeats keeps its first value; a zero byte ends the texts, as in any string.
        DsMap_AddStringDirect(map, line.substr(0, colon).c_str(), line.c_str() + colon + 2);
    }
    return map;
}

HTTP_REQ_CONTEXT_WIN32* Http_AsRequest(HTTP_REQ_CONTEXT* context) {
    return dynamic_cast<HTTP_REQ_CONTEXT_WIN32*>(context);
}

void Http_Get(const char* url, AsyncProcessFn process, AsyncCleanupFn cleanup, void* userData) {
    auto* context = new HTTP_REQ_CONTEXT_WIN32(url, process, cleanup, userData);
    context->routine = HttpRoutine::kGet;
    Start(context);
}

void Http_GetInto(const char* url, const HttpAnswerSink& sink, AsyncProcessFn process, AsyncCleanupFn cleanup,
                  void* userData) {
    auto* context = new HTTP_REQ_CONTEXT_WIN32(url, process, cleanup, userData);
    context->routine = HttpRoutine::kGet;
    context->sink = sink;
    Start(context);
}

void Http_Post(const char* url, const char* body, AsyncProcessFn process, AsyncCleanupFn cleanup, void* userData) {
    auto* context = new HTTP_REQ_CONTEXT_WIN32(url, process, cleanup, userData);
    context->routine = HttpRoutine::kPost;
    const size_t length = body ? strlen(body) : 0;
    CopyBody(context, body, length > INT32_MAX ? INT32_MAX : static_cast<int32_t>(length));
    Start(context);
}

void Http_Request(const char* url, const char* method, const char* headers, const void* body, AsyncProcessFn process,
                  AsyncCleanupFn cleanup, void* userData, int32_t bodyLength) {
    auto* context = new HTTP_REQ_CONTEXT_FULL(url, process, cleanup, userData);
    context->routine = HttpRoutine::kOther;
    context->method = KXStrDup(method ? method : "");
    context->headers = KXStrDup(headers ? headers : "");
    if (body) {
        size_t length = bodyLength >= 0 ? static_cast<size_t>(bodyLength) : strlen(static_cast<const char*>(body));
        CopyBody(context, body, length > INT32_MAX ? INT32_MAX : static_cast<int32_t>(length));
    }
    // A method that is not one token would rewrite the request line.
    const char* m = context->method;
    bool token = m[0] != '\0';
    for (const char* c = m; *c; ++c) {
        if (*c <= ' ' || *c >= 127 || strchr("()<>@,;:\\\"/[]?={}", *c)) token = false;
    }
    if (!token) {
        Fail(context, "HttpOpenRequest", "the method is not a single word");
        return;
    }
    Start(context);
}

bool Http_GetBytes(const char* url, HttpBytesDone done, HttpBytesCleanup cleanup, void* userData) {
    Http_Get(url, BytesProcess, BytesCleanup, new BytesRequest{done, cleanup, userData});
    return true;
}

void Http_PollThreads() {
    NetHttpState& s = State();
    for (int32_t i = 0; i < s.count;) {
        HTTP_REQ_CONTEXT_WIN32* context = s.workers[i];
        HttpTransfer* t = context->transfer;
        if (!t->finished.load(std::memory_order_acquire)) {
            context->state = t->phase.load(std::memory_order_relaxed);
            context->dataLength = t->received.load(std::memory_order_relaxed);
            context->contentLength = t->contentLength.load(std::memory_order_relaxed);
            ++i;
            continue;
        }
        TakeAnswer(context);
        // The last slot moves into this one; it is looked at in the next poll.
        s.workers[i] = s.workers[s.count - 1];
        s.workers[--s.count] = nullptr;
        // The table was full: the oldest waiting request starts in the slot just freed at the end.
        if (s.count == kHttpWorkerLimit - 1) Http_StartWaitingRequest();
        ++i;
    }
    while (s.count < kHttpWorkerLimit && Http_StartWaitingRequest()) {}
    // With no transfer running, the spare block is let go: it is kept only for a request started right
    // after another ended.
    if (s.count == 0) CL_FREE(s.spareBlock.exchange(nullptr, std::memory_order_acq_rel));
}

bool Http_WorkerEnded(int32_t slot) {
    const NetHttpState& s = State();
    if (slot < 0 || slot >= s.count) return false;
    return s.workers[slot]->transfer->finished.load(std::memory_order_acquire);
}

bool Http_StartWaitingRequest() {
    if (State().count >= kHttpWorkerLimit) return false;
    // The list holds requests newest first: the last waiting one is the oldest.
    HTTP_REQ_CONTEXT_WIN32* oldest = nullptr;
    for (HTTP_REQ_CONTEXT* c = Async_ListHead(); c; c = c->next) {
        if (!c->active || c->state < kHttpStateWaitPost || c->state > kHttpStateWaitOther) continue;
        if (HTTP_REQ_CONTEXT_WIN32* request = Http_AsRequest(c)) oldest = request;
    }
    if (!oldest) return false;
    StartThread(oldest);
    return true;
}

void Http_StopAll() {
    NetHttpState& s = State();
    for (int32_t i = 0; i < s.count; ++i) s.workers[i]->transfer->abort.store(true, std::memory_order_relaxed);
    for (int32_t i = 0; i < s.count; ++i) TakeAnswer(s.workers[i]);
    for (int32_t i = 0; i < s.count; ++i) s.workers[i] = nullptr;
    s.count = 0;
    CL_FREE(s.spareBlock.exchange(nullptr, std::memory_order_acq_rel));
}

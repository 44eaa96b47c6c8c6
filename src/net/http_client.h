// The HTTP client: transfers (port/http_transfer.h), each worked to the end by a worker thread (at most
// eight at a time), reported to the game through the pending-request list.
#pragma once
#include <cstddef>
#include <cstdint>

#include "data/async_requests.h"

// Request states besides those of the pending-request list.
constexpr int32_t kHttpStateSent = 5;        // request being sent
constexpr int32_t kHttpStateUploading = 6;   // a POST body being written
constexpr int32_t kHttpStateWaitPost = 8;    // waiting for a free worker
constexpr int32_t kHttpStateWaitGet = 9;
constexpr int32_t kHttpStateWaitOther = 10;

constexpr int32_t kHttpWorkerLimit = 8;
// Every request starts with a result block of this size; it grows by half as the answer arrives.
constexpr int32_t kHttpInitialBuffer = 131072;
// The settings variable naming a file of trusted certificates; unset, the system store is used.
constexpr const char* kHttpCaFileVariable = "CL_HTTP_CA_FILE";

struct HttpTransfer;  // the worker's side of a request (http_client.cpp)

enum class HttpRoutine : uint8_t { kGet, kPost, kOther };

// Where an answer goes as it arrives in place of the result block (a download bound for a file). When the
// transfer starts, on the main thread, start says whether the sink takes the answer (no start: it does);
// if it does not, the answer is gathered in the block as for any request. A sink that takes it gets each
// piece in order on the worker thread, then whole once the answer has come in full; the request's block
// stays as it was, its dataLength counting the bytes handed on. The request calls close once its thread
// has ended (after the completion's process and cleanup), whatever became of the transfer.
struct HttpAnswerSink {
    void* user = nullptr;
    bool (*start)(void* user) = nullptr;
    void (*piece)(void* user, const uint8_t* bytes, size_t length) = nullptr;
    void (*whole)(void* user) = nullptr;
    void (*close)(void* user) = nullptr;
};

// A request worked by a worker thread. While the thread runs it owns the transfer; the main thread
// copies the progress into the base fields in every poll and takes the answer (data, status, headers)
// once the thread has ended.
struct HTTP_REQ_CONTEXT_WIN32 : HTTP_REQ_CONTEXT {
    HTTP_REQ_CONTEXT_WIN32(const char* url, AsyncProcessFn process, AsyncCleanupFn cleanup, void* userData);
    // Stops a transfer still running (the thread is told to give up and is joined) and leaves the worker
    // table; frees the error text.
    ~HTTP_REQ_CONTEXT_WIN32() override;

    HttpRoutine routine = HttpRoutine::kGet;
    HttpTransfer* transfer = nullptr;
    uint8_t* body = nullptr;  // memory-manager copy of the request body, or null
    int32_t uploadLength = 0;
    char* errorText = nullptr;  // the failure text ("label: reason\n"), or null when the transfer went well
    HttpAnswerSink sink;        // no piece function: the answer goes into the result block
};

// A request with its own method and header lines ("Name: value\r\n" each).
struct HTTP_REQ_CONTEXT_FULL : HTTP_REQ_CONTEXT_WIN32 {
    using HTTP_REQ_CONTEXT_WIN32::HTTP_REQ_CONTEXT_WIN32;
    ~HTTP_REQ_CONTEXT_FULL() override;

    char* method = nullptr;   // memory-manager copies
    char* headers = nullptr;
};

// Each starts a request, pushed at the head of the pending-request list, on a free worker or waiting for
// one. A request that cannot start completes at once as a failure, so its event still fires. The body
// is copied; a null body sends none (Http_Post: an empty one); bodyLength below 0 takes strlen(body).
void Http_Get(const char* url, AsyncProcessFn process, AsyncCleanupFn cleanup, void* userData);
// Http_Get with the answer handed to the sink as it arrives.
void Http_GetInto(const char* url, const HttpAnswerSink& sink, AsyncProcessFn process, AsyncCleanupFn cleanup,
                  void* userData);
void Http_Post(const char* url, const char* body, AsyncProcessFn process, AsyncCleanupFn cleanup, void* userData);
void Http_Request(const char* url, const char* method, const char* headers, const void* body, AsyncProcessFn process,
                  AsyncCleanupFn cleanup, void* userData, int32_t bodyLength);

// A GET whose finished answer is handed to a callback as bytes (images added from an address). The
// callback gets null bytes when the transfer failed. Always true: the request reports through its event.
using HttpBytesDone = int32_t (*)(void* userData, const char* url, int32_t httpStatus, const uint8_t* data,
                                  int32_t size, int32_t* asyncLoad);
using HttpBytesCleanup = void (*)(void* userData);
bool Http_GetBytes(const char* url, HttpBytesDone done, HttpBytesCleanup cleanup, void* userData);

// Main thread, before the pass over the pending-request list: copies the running transfers' progress
// into their contexts, completes (state 7) each whose thread has ended, logging its failure text as
// "HttpError:...", and starts waiting requests on the freed workers. Each worker that ends in a full table
// frees a worker for the oldest waiting request at once: it takes the last slot, which the next ended worker
// of the same poll moves forward, so it is looked at in the next poll.
void Http_PollThreads();
// Whether the worker in `slot` (0 up to the running count) has ended its transfer: the next poll reaps it.
bool Http_WorkerEnded(int32_t slot);
// Starts the oldest waiting request when a worker is free; false when none started.
bool Http_StartWaitingRequest();
// Tells every running transfer to give up and joins its thread (shut-down); the contexts stay in the
// list, complete, for whoever empties it.
void Http_StopAll();

// The length a "Content-Length" header line declares (the name in any case; the line may end in CR LF), or
// -1 for any other line and for values outside 0..2^31-1.
int32_t Http_ContentLengthOf(const char* line, size_t length);
// A new ds_map of a response's header lines (split at runs of CR and LF): each line with ": " gives the
// name before the first ": " and the value after it, untrimmed; a repeated name keeps its first value.
// Lines without ": " (the status line) are passed over.
int32_t Http_ParseResponseHeaders(const char* text, size_t length);

// Whether the HTTP context is a request of this client (and not another producer's context).
HTTP_REQ_CONTEXT_WIN32* Http_AsRequest(HTTP_REQ_CONTEXT* context);

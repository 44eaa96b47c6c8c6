// http_get, http_get_file, http_post_string and http_request, and the maps of their HTTP events.
#include "net/builtins_http.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "data/buffer.h"
#include "data/buffer_registry.h"
#include "data/ds_map.h"
#include "data/ds_pool.h"
#include "data/ds_services.h"
#include "net/http_client.h"
#include "platform/file_paths.h"
#include "platform/memory.h"
#include "platform/sandbox.h"
#include "script/value.h"
#include "script/value_convert.h"

namespace {

constexpr int kHttpSubtype = 62;
constexpr const char* kNoText = nullptr;
// From this length on an answer's block may become the record of the text it is read as.
constexpr int32_t kAdoptedText = 1 << 20;

bool IsAddress(const char* url) {
    return url && (strncmp(url, "http://", 7) == 0 || strncmp(url, "https://", 8) == 0);
}

// A transfer that failed part-way reports failure even when some bytes arrived: they are not the answer.
bool Failed(HTTP_REQ_CONTEXT* context) {
    const HTTP_REQ_CONTEXT_WIN32* request = Http_AsRequest(context);
    return !request || request->errorText != nullptr;
}

double Status(HTTP_REQ_CONTEXT* context) { return !Failed(context) && context->dataLength > 0 ? 0.0 : -1.0; }

const char* Url(const HTTP_REQ_CONTEXT* context) { return context->url ? context->url : ""; }

// The text of a header map's key or value; numbers as the string built-ins show them.
std::string EntryText(const RValue* value) {
    if (RValue_Kind(value) == VALUE_STRING) {
        const char* text = RValue_GetCString(value);
        return text ? text : "";
    }
    TextBuffer buffer{};
    RValue_ToString(&buffer, value);
    std::string text = buffer.base ? std::string(buffer.base, static_cast<size_t>(buffer.cursor - buffer.base)) : "";
    TextBuffer_Free(&buffer);
    return text;
}

// Where http_get_file puts the answer: the name as the game gave it and the path it resolves to, and the
// unnamed file the answer goes into as it arrives, opened when the transfer starts (null: the answer is
// gathered in the result block and written whole at the end). The request holds it as its sink and frees
// it once its thread has ended.
struct FileDownload {
    char* name;
    char* path;
    LoadSave_Spool* spool;
};

bool DownloadStart(void* user) {
    auto* download = static_cast<FileDownload*>(user);
    // A refused name takes no spool: the write at the end fails and says why, as for any save.
    if (download->path[0] && !download->spool) download->spool = LoadSave_OpenSpool();
    return download->spool != nullptr;
}

void DownloadPiece(void* user, const uint8_t* bytes, size_t length) {
    LoadSave_SpoolWrite(static_cast<FileDownload*>(user)->spool, bytes, length);
}

void DownloadWhole(void* user) { LoadSave_SpoolSync(static_cast<FileDownload*>(user)->spool); }

void FreeFileDownload(void* user) {
    auto* download = static_cast<FileDownload*>(user);
    LoadSave_CloseSpool(download->spool);
    CL_FREE(download->name);
    CL_FREE(download->path);
    CL_FREE(download);
}

}  // namespace

int Http_GetComplete(HTTP_REQ_CONTEXT* context, void*, int* asyncLoad) {
    const int32_t length = context->data ? context->dataLength : 0;
    // The answer is read as text where it lies, its block grown by the terminating zero when it is full
    // (in place, as a rule).
    const char* text = "";
    if (length > 0) {
        if (length >= context->dataSize) {
            context->data = static_cast<uint8_t*>(CL_REALLOC_UNCLEARED(context->data, static_cast<size_t>(length) + 1));
            context->dataSize = length + 1;
        }
        context->data[length] = '\0';
        text = reinterpret_cast<const char*>(context->data);
    }
    // A large answer's block becomes the text's record as it is, unless it is much larger than the answer:
    // a copy would fill as much fresh memory again, page by page. A smaller one is copied into the map.
    const bool adopt = length >= kAdoptedText && context->dataSize / 2 <= length;
    const double status = Status(context);
    *asyncLoad = DsMap_CreateFromPairs(6, "id", static_cast<double>(context->id), kNoText, "url", 0.0, Url(context),
                                       "result", 0.0, adopt ? "" : text, "http_status",
                                       static_cast<double>(context->httpStatus), kNoText, "response_headers",
                                       static_cast<double>(context->headersMap), kNoText, "status", status, kNoText);
    if (adopt) {
        RValue whole;
        RValue_MakeStringAdopting(&whole, reinterpret_cast<char*>(context->data));
        context->data = nullptr;
        context->dataSize = 0;
        DsMap_ReplaceDirect(*asyncLoad, "result", &whole);
        RValue_Free(&whole);
    }
    return kHttpSubtype;
}

int Http_GetFileComplete(HTTP_REQ_CONTEXT* context, void* userData, int* asyncLoad) {
    const auto* download = static_cast<const FileDownload*>(userData);
    // A failed transfer leaves whatever file was there: its bytes are not the answer.
    bool written = false;
    if (download && !Failed(context)) {
        const int32_t length = context->data ? context->dataLength : 0;
        written = download->spool ? LoadSave_SpoolReplaceOrLog(download->spool, "WARNING: ", download->name)
                                  : LoadSave_WriteWholeFile(download->name, context->data, length);
    }
    *asyncLoad = DsMap_CreateFromPairs(6, "id", static_cast<double>(context->id), kNoText, "url", 0.0, Url(context),
                                       "result", 0.0, download ? download->path : "", "http_status",
                                       static_cast<double>(context->httpStatus), kNoText, "response_headers",
                                       static_cast<double>(context->headersMap), kNoText, "status",
                                       written ? 0.0 : -1.0, kNoText);
    return kHttpSubtype;
}

namespace {

// From this length on an answer's block may become the storage of the buffer it is bound for.
constexpr int32_t kAdoptedAnswer = 4 << 20;

// A large answer bound for the start of a growing buffer smaller than it becomes the buffer's storage as it
// is: a copy would fill as much fresh memory again, page by page. The buffer ends as the copy would leave it
// (the answer's bytes, its size and used size the answer's length); false, nothing changed, when the copy
// must be made (the answer goes elsewhere in the buffer or beside bytes it keeps, or the block is not
// aligned as the buffer asks).
bool AdoptAnswer(IBuffer* buffer, HTTP_REQ_CONTEXT* context) {
    const int32_t length = context->dataLength;
    const bool grows = buffer->type == buffer_grow || buffer->size == 0;
    if (!grows || buffer->position != 0 || length < kAdoptedAnswer || length <= buffer->size ||
        length > kBufferMaxSize)
        return false;
    if (reinterpret_cast<uintptr_t>(context->data) % static_cast<uintptr_t>(buffer->alignment) != 0) return false;
    if (buffer->ownsStorage) CL_FREE(buffer->rawStorage);
    buffer->rawStorage = context->data;
    buffer->allocatedBytes = context->dataSize;
    buffer->data = context->data;
    buffer->ownsStorage = true;
    buffer->size = length;
    buffer->usedSize = length;
    context->data = nullptr;
    context->dataSize = 0;
    return true;
}

}  // namespace

int Http_GetBufferComplete(HTTP_REQ_CONTEXT* context, void* userData, int* asyncLoad) {
    // The buffer is looked up by index now: the game may have deleted it meanwhile.
    IBuffer* buffer = Buffer_Get(static_cast<int32_t>(reinterpret_cast<intptr_t>(userData)));
    const bool failed = Failed(context);
    if (buffer && !failed && context->data && context->dataLength > 0) {
        const int32_t end =
            AdoptAnswer(buffer, context)
                ? context->dataLength
                : Buffer_CopyFromMemory(buffer, context->data, context->dataLength, 0, context->dataLength,
                                        buffer->position, buffer->type == buffer_grow || buffer->size == 0,
                                        buffer->type == buffer_wrap, false);
        if (end >= 0) buffer->Seek(0, end);
    }
    const double length = static_cast<double>(context->dataLength);
    const double status = buffer && !failed && context->dataLength > 0 ? 0.0 : -1.0;
    *asyncLoad = DsMap_CreateFromPairs(8, "id", static_cast<double>(context->id), kNoText, "url", 0.0, Url(context),
                                       "result", buffer ? static_cast<double>(buffer->position) : -1.0, kNoText,
                                       "http_status", static_cast<double>(context->httpStatus), kNoText,
                                       "response_headers", static_cast<double>(context->headersMap), kNoText,
                                       "contentLength", length, kNoText, "sizeDownloaded", length, kNoText, "status",
                                       status, kNoText);
    return kHttpSubtype;
}

char* Http_BuildHeaderText(int32_t mapIndex, int32_t* contentLength) {
    std::string text;
    if (CDS_Map* map = DsMap_FromIndex(mapIndex)) {
        CDS_MapIterator entries(map);
        while (const SDsMapEntry* entry = entries.Next()) {
            const std::string key = EntryText(&entry->key);
            const std::string value = EntryText(&entry->value);
            // A line break inside a name or value would start another header line.
            if (key.empty() || key.find_first_of("\r\n") != std::string::npos ||
                value.find_first_of("\r\n") != std::string::npos)
                continue;
            if (contentLength && key == "Content-Length") *contentLength = atoi(value.c_str());
            text += key + ": " + value + "\r\n";
        }
    }
    return KXStrDup(text.c_str());
}

CL_BUILTIN(F_HttpGet) {
    Result_Real(result, -1.0);
    const char* url = Arg_StringOrNull(argc, args, 0);
    if (!IsAddress(url)) return;
    const int32_t id = Async_NextRequestId();
    Http_Get(url, Http_GetComplete, nullptr, nullptr);
    Result_Real(result, id);
}

CL_BUILTIN(F_HttpGetFile) {
    Result_Real(result, -1.0);
    const char* url = Arg_StringOrNull(argc, args, 0);
    if (!IsAddress(url)) return;
    const char* name = Arg_String(argc, args, 1);
    char path[1024];
    LoadSave_ResolveWritePath(path, sizeof path, name);
    // The folders the file goes into are made now, whatever becomes of the transfer.
    if (path[0]) File_CreatePathDirectories(path);
    auto* download = static_cast<FileDownload*>(CL_ALLOC(sizeof(FileDownload)));
    *download = {KXStrDup(name), KXStrDup(path), nullptr};
    const int32_t id = Async_NextRequestId();
    HttpAnswerSink sink;
    sink.user = download;
    sink.start = DownloadStart;
    sink.piece = DownloadPiece;
    sink.whole = DownloadWhole;
    sink.close = FreeFileDownload;
    Http_GetInto(url, sink, Http_GetFileComplete, nullptr, download);
    Result_Real(result, id);
}

CL_BUILTIN(F_HttpPostString) {
    Result_Real(result, -1.0);
    const char* url = Arg_StringOrNull(argc, args, 0);
    if (!IsAddress(url)) return;
    const int32_t id = Async_NextRequestId();
    Http_Post(url, Arg_String(argc, args, 1), Http_GetComplete, nullptr, nullptr);
    Result_Real(result, id);
}

CL_BUILTIN(F_HttpRequest) {
    Result_Real(result, -1.0);
    const char* url = Arg_StringOrNull(argc, args, 0);
    if (!IsAddress(url)) return;
    const char* method = Arg_String(argc, args, 1);
    int32_t contentLength = -1;
    char* headers = Http_BuildHeaderText(Arg_Int32(argc, args, 2), &contentLength);
    const int32_t id = Async_NextRequestId();
    const RValue* bodyArg = Arg_Value(argc, args, 3);
    const char* bodyText = RValue_Kind(bodyArg) == VALUE_STRING ? RValue_GetCString(bodyArg) : nullptr;
    if (bodyText) {
        // Any text is the body, the empty one too (no body bytes): it is never read as a buffer index, so the
        // answer comes back as text whatever buffers the game holds.
        Http_Request(url, method, headers, bodyText[0] ? bodyText : nullptr, Http_GetComplete, nullptr, nullptr, -1);
    } else {
        const int32_t bufferIndex = Arg_Int32(argc, args, 3);
        IBuffer* buffer = Buffer_Get(bufferIndex);
        if (buffer && buffer->position > 0 && buffer->data && buffer->size > 0) {
            // The body never runs past the buffer's data, whatever length the headers claim.
            const int32_t size = buffer->size;
            int32_t length = contentLength >= 0
                                 ? contentLength
                                 : static_cast<int32_t>(strnlen(reinterpret_cast<const char*>(buffer->data),
                                                                static_cast<size_t>(size)));
            if (length > size) length = size;
            Http_Request(url, method, headers, buffer->data, Http_GetComplete, nullptr, nullptr, length);
        } else if (buffer) {
            Http_Request(url, method, headers, nullptr, Http_GetBufferComplete, nullptr,
                         reinterpret_cast<void*>(static_cast<intptr_t>(bufferIndex)), -1);
        } else {
            // No buffer to write the answer into: it comes as text, as for http_get.
            Http_Request(url, method, headers, nullptr, Http_GetComplete, nullptr, nullptr, -1);
        }
    }
    CL_FREE(headers);
    Result_Real(result, id);
}

std::span<const BuiltinEntry> Http_BuiltinRows() {
    static constexpr BuiltinEntry rows[] = {
        {"http_post_string", F_HttpPostString, 2, 0},
        {"http_get", F_HttpGet, 1, 0},
        {"http_get_file", F_HttpGetFile, 2, 0},
        {"http_request", F_HttpRequest, 4, 0},
    };
    return rows;
}

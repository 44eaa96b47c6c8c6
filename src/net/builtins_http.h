// The HTTP built-ins of the file family, their completion maps and the request header text.
#pragma once
#include <cstdint>
#include <span>

#include "data/async_requests.h"
#include "script/builtin.h"

CL_BUILTIN(F_HttpGet);
CL_BUILTIN(F_HttpGetFile);
CL_BUILTIN(F_HttpPostString);
CL_BUILTIN(F_HttpRequest);
// http_post_string, http_get, http_get_file and http_request in their family's order.
std::span<const BuiltinEntry> Http_BuiltinRows();

// Completion maps of subtype 62. "status" is 0 when the answer (at least one byte) arrived whole, or
// the file was written; -1 otherwise.
int Http_GetComplete(HTTP_REQ_CONTEXT* context, void* userData, int* asyncLoad);
int Http_GetFileComplete(HTTP_REQ_CONTEXT* context, void* userData, int* asyncLoad);
// userData is the index of the buffer the answer is written into at its position.
int Http_GetBufferComplete(HTTP_REQ_CONTEXT* context, void* userData, int* asyncLoad);

// "Name: value\r\n" for each entry of the map in its order (a memory-manager text the caller frees; the
// empty text for an empty or unknown map). An entry named exactly "Content-Length" stores its value in
// contentLength (when given). Entries with a line break in the name or value are left out.
char* Http_BuildHeaderText(int32_t mapIndex, int32_t* contentLength);

// Response header text as a server sends it: every line read as a declared length, then the whole text
// split into the header map, whose names and values must be pieces of single lines of the text.
#include <cstdlib>
#include <cstring>
#include <string>

#include "data/ds_map.h"
#include "data/ds_pool.h"
#include "data/ds_services.h"
#include "fuzz_target.h"
#include "net/http_client.h"

CL_FUZZ_TARGET(http_headers) {
    Fuzz_Start();
    const char* text = reinterpret_cast<const char*>(data);
    size_t start = 0;
    for (size_t i = 0; i <= size; ++i) {
        if (i < size && text[i] != '\n') continue;
        const int32_t declared = Http_ContentLengthOf(text + start, i - start);
        if (declared < -1) abort();
        start = i + 1;
    }
    const int32_t map = Http_ParseResponseHeaders(text, size);
    CDS_MapIterator entries(DsMap_FromIndex(map));
    const std::string whole(text, size);
    while (const SDsMapEntry* entry = entries.Next()) {
        const char* key = RValue_GetCString(&entry->key);
        const char* value = RValue_GetCString(&entry->value);
        if (!key || !value || strpbrk(key, "\r\n") || strpbrk(value, "\r\n")) abort();
        if (whole.find(key) == std::string::npos || whole.find(value) == std::string::npos) abort();
    }
    Ds_FreeAll();
    return 0;
}

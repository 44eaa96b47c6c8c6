// The system loader's cache of libraries, read as the loader reads it.
#include <vector>

#include "fuzz_target.h"
#include "platform/loader_cache.h"

CL_FUZZ_TARGET(loader_cache) {
    std::vector<LoaderCacheEntry> entries;
    LoaderCache_Parse(data, size, &entries);
    return 0;
}

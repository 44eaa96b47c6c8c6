// The system loader's cache of libraries ("/etc/ld.so.cache", made by the system's ldconfig): which file the
// loader takes for a bare name after the run paths and LD_LIBRARY_PATH, and so which folders hold the system's
// own libraries besides the loader's defaults.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct LoaderCacheEntry {
    std::string name;   // the name a library is asked for by ("libz.so.1")
    std::string path;   // the file the loader takes for it
    bool ownKind;       // a library of this machine's kind (64-bit, this system's C library)
    bool anyProcessor;  // not one of the variants kept for particular processors (glibc-hwcaps)
};

// The entries of a cache in memory, in the cache's order; false (and nothing) for bytes that are no cache the
// loader would read. Every name and path lies within the bytes.
bool LoaderCache_Parse(const uint8_t* data, size_t size, std::vector<LoaderCacheEntry>* entries);

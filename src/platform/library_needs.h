// What a shared object asks of the system loader beyond itself: every name the loader maps for it (its
// DT_NEEDED, DT_AUXILIARY and DT_FILTER names), the folders it names for finding them (its DT_RPATH and
// DT_RUNPATH entries), its own name (DT_SONAME) and whether it keeps the loader out of the system's folders
// (DF_1_NODEFLIB), read from its dynamic section as the loader reads it (through the addresses of its loaded
// segments).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct LibraryNeeds {
    std::vector<std::string> needed;
    // Filter objects: an auxiliary one is loaded when it is found, a filter one must be.
    std::vector<std::string> auxiliary;
    std::vector<std::string> filters;
    // The run paths' entries in order, split at ':'; an empty entry (which the loader takes as the working
    // folder) is kept as "". The loader reads DT_RPATH only of an object without DT_RUNPATH.
    std::vector<std::string> rpath;
    std::vector<std::string> runPath;
    bool hasRunPath = false;
    std::string soname;  // "" for none
    bool noDefaultFolders = false;
};

enum class LibraryNeedsRead {
    Read,     // *needs holds them (nothing, for an object without a dynamic section)
    Foreign,  // not a 64-bit object of this machine's byte order: the loader gives its own reason
    Damaged,  // an object whose dynamic section or names cannot be read
};

// From bytes in memory.
LibraryNeedsRead LibraryNeeds_FromMemory(const uint8_t* data, size_t size, LibraryNeeds* needs);
// From an open file (read with pread: the file's position is not moved).
LibraryNeedsRead LibraryNeeds_FromFile(int fd, LibraryNeeds* needs);

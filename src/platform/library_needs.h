// What a shared object asks of the system loader beyond itself: the libraries it needs (its DT_NEEDED names)
// and the folders it names for finding them (every entry of its DT_RPATH and DT_RUNPATH), read from its
// dynamic section as the loader reads it (through the addresses of its loaded segments).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct LibraryNeeds {
    std::vector<std::string> needed;
    // The run paths' entries in order, split at ':'; an empty entry (which the loader takes as the working
    // folder) is kept as "".
    std::vector<std::string> runPaths;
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

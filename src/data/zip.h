// Zip extraction into the save area through libzip.
//
// Entries that climb out, differ from an earlier one only in case, are encrypted or damaged, or declare more
// than 1 GiB (4 GiB per archive) are skipped.
#pragma once
#include <cstdint>

// The largest entry extracted (declared size, checked before anything is allocated) and the most
// bytes one archive may extract in all: archives that declare more are zip bombs.
constexpr uint64_t kZipMaxEntrySize = uint64_t(1) << 30;
constexpr uint64_t kZipMaxTotalSize = uint64_t(4) << 30;

// Extracts the archive (a game name: the save area first, then the game folder) into the folder
// (a path already resolved for writing). Returns the archive's entry count, or 0 when it cannot be
// opened. Entries are written through the sandbox with their folders made as needed; an entry whose
// name climbs out ("..", an absolute name, a drive) or differs from an earlier one only in letter
// case, that is encrypted, damaged or too large is logged and skipped, and the rest are still extracted.
// Folder entries and empty files are made. An empty folder (a destination the sandbox refused) writes
// nothing: each entry is logged as not written and the count is still returned.
int32_t Command_Unzip(const char* archiveName, const char* folder);

// Zip extraction into the save area through libzip.
//
// Entries that climb out, are encrypted or damaged, or declare more than 1 GiB (4 GiB per archive) are
// skipped.
#pragma once
#include <cstdint>

// The largest entry extracted (declared size, checked before anything is allocated) and the most
// bytes one archive may extract in all: archives that declare more are zip bombs.
constexpr uint64_t kZipMaxEntrySize = uint64_t(1) << 30;
constexpr uint64_t kZipMaxTotalSize = uint64_t(4) << 30;

// Extracts the archive (a game name: the save area first, then the game folder) into the folder
// (a path already resolved for writing). Returns the archive's entry count, or 0 when it cannot be
// opened. Entries are written through the sandbox with their folders made as needed, so an entry whose
// name differs from an earlier one only in letter case lands on the earlier one's file, as the sandbox
// matches names. An entry whose name climbs out ("..", an absolute name, a drive), that is encrypted,
// damaged or too large is skipped, and the rest are still extracted. Each entry not written gets a line
// naming it and why, then "UNZIP: Failed to write compressed file entry :o" with no line end.
// Folder entries and empty files are made. An empty folder (a destination the sandbox refused) writes
// nothing: each entry is logged as not written and the count is still returned. An entry refused because it
// could not carry the written-file mark makes the answer 0, as for an archive that cannot be opened.
int32_t Command_Unzip(const char* archiveName, const char* folder);

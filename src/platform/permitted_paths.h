// The two allow-lists of full paths that the user picked in file dialogs (and folders that the
// runtime itself opens up, such as workshop items). The file sandbox consults them for paths that
// lie outside the game and save folders.
#pragma once
#include <atomic>
#include <cstdint>

struct PermittedPath {
    PermittedPath* next;
    char* path;      // full path, normalised, without a trailing separator (memory-manager text)
    uint8_t folder;  // 1: matches the folder and everything below it; 0: matches this one file
};

// Entries are pushed at the head and never removed while the game runs, so readers on other
// threads can walk a list without a lock while the main thread adds to it.
struct PermittedPathList {
    std::atomic<PermittedPath*> head{nullptr};
};

// True when a file entry equals the path or a folder entry is the path or one of its parent
// folders. Names compare byte for byte (on Linux names that differ by case are different files).
bool FileWhitelist_Contains(const PermittedPathList& list, const char* fullPath);
// The newest entry that covers the path, or null.
const PermittedPath* FileWhitelist_Find(const PermittedPathList& list, const char* fullPath);
// The same over folder entries only.
bool FileWhitelist_ContainsFolder(const PermittedPathList& list, const char* path);
inline bool FileWhitelist_CoversFolder(const PermittedPathList& list, const char* path) {
    return FileWhitelist_ContainsFolder(list, path);
}
// Pushes a new entry; the path is made full against the working folder first. Empty or null
// paths are ignored.
void FileWhitelist_Add(PermittedPathList& list, const char* path, bool folder);

// Frees both lists (shut-down and tests); no reader may be walking them.
void PermittedPaths_Reset();

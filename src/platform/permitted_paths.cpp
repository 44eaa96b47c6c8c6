// Allow-lists of user-picked paths.
#include "platform/permitted_paths.h"

#include <cstring>
#include <string>

#include "platform/memory.h"
#include "platform/platform_state.h"
#include "platform/sandbox.h"

namespace {

// Both sides are compared in the sandbox's normal form, without a trailing separator.
bool Normalise(std::string& out, const char* path) {
    // Fails for a null or empty path, or when a relative one has no readable working folder to
    // start from.
    if (!Path_MakeFull(out, path)) return false;
    // The root "/" keeps its only character, while "/a/b/" becomes "/a/b".
    if (out.size() > 1 && out.back() == '/') out.pop_back();
    return true;
}

bool Matches(const PermittedPath* entry, const std::string& path) {
    size_t length = strlen(entry->path);
    if (path.compare(0, std::string::npos, entry->path, length) == 0) return true;  // same path
    // From here on the path is longer than the entry, which keeps path[length] below in range. A
    // folder entry "/" has length 1 and covers "/x", where path[1] is 'x' and not a separator,
    // hence the extra case for the root.
    if (!entry->folder || path.size() <= length || path.compare(0, length, entry->path) != 0) return false;
    // Below the folder only at a separator, so "/a/b" does not cover "/a/bc".
    return path[length] == '/' || (length == 1 && entry->path[0] == '/');
}

const PermittedPath* Walk(const PermittedPathList& list, const char* path, bool foldersOnly) {
    // Pairs with the release in FileWhitelist_Add: a reader that sees an entry also sees its path,
    // folder flag and next.
    const PermittedPath* entry = list.head.load(std::memory_order_acquire);
    if (!entry) return nullptr;
    std::string full;
    if (!Normalise(full, path)) return nullptr;
    for (; entry; entry = entry->next) {
        if (foldersOnly && !entry->folder) continue;
        if (Matches(entry, full)) return entry;
    }
    return nullptr;
}

void FreeList(PermittedPathList& list) {
    PermittedPath* entry = list.head.exchange(nullptr);
    while (entry) {
        // Read before the entry that holds it is freed.
        PermittedPath* next = entry->next;
        CL_FREE(entry->path);
        CL_FREE(entry);
        entry = next;
    }
}

}  // namespace

const PermittedPath* FileWhitelist_Find(const PermittedPathList& list, const char* fullPath) {
    return Walk(list, fullPath, false);
}

bool FileWhitelist_Contains(const PermittedPathList& list, const char* fullPath) {
    return Walk(list, fullPath, false) != nullptr;
}

bool FileWhitelist_ContainsFolder(const PermittedPathList& list, const char* path) {
    return Walk(list, path, true) != nullptr;
}

// Duplicates are not looked for: adding a path twice leaves two entries, and lookups meet the
// newer one first.
void FileWhitelist_Add(PermittedPathList& list, const char* path, bool folder) {
    std::string full;
    if (!Normalise(full, path)) return;
    auto* entry = static_cast<PermittedPath*>(CL_CALLOC(sizeof(PermittedPath)));
    entry->path = static_cast<char*>(CL_ALLOC(full.size() + 1));
    memcpy(entry->path, full.c_str(), full.size() + 1);
    entry->folder = folder ? 1 : 0;
    // Readers may walk the list meanwhile: publish the entry only once it is complete.
    PermittedPath* head = list.head.load(std::memory_order_relaxed);
    // A failed exchange loads the current head into `head`, so next is set anew on each try and no
    // entry pushed meanwhile is lost.
    do {
        entry->next = head;
    } while (!list.head.compare_exchange_weak(head, entry, std::memory_order_release, std::memory_order_relaxed));
}

void PermittedPaths_Reset() {
    FreeList(g_Platform.PermittedReadPaths);
    FreeList(g_Platform.PermittedWritePaths);
}

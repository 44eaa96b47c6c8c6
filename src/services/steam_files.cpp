// Local files the Steam client is given. The client opens what it is handed by name, later and maybe in
// another process, so it is never handed a name inside the game's folders, where a link could be planted
// or swapped in between a check and its use: files are read once through the sandbox's folder handles and
// handed over as private copies in the layer's own temporary folder, and content downloads land there
// first and are moved into the save folder by handle.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/files.h"
#include "platform/memory.h"
#include "platform/sandbox.h"
#include "platform/temp_folder.h"
#include "services/steam_internal.h"

namespace {

// Entries below a copied folder are taken this many levels deep at most.
constexpr int kMaxCopyDepth = 32;

bool WriteAll(int fd, const void* data, size_t length) {
    const char* at = static_cast<const char*>(data);
    while (length > 0) {
        const ssize_t n = write(fd, at, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        at += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

// A new file in a folder of our own: created fresh, never through a link.
bool WriteNewFile(const std::string& path, const void* data, size_t length) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const bool ok = WriteAll(fd, data, length);
    return close(fd) == 0 && ok;
}

// The last part of a game name ('\\' and '/' both separate); "file" when it has none.
std::string Leaf(const char* name) {
    std::string text = name ? name : "";
    const size_t cut = text.find_last_of("/\\");
    if (cut != std::string::npos) text.erase(0, cut + 1);
    if (text.empty() || text == "." || text == "..") text = "file";
    return text;
}

struct Block {
    void* data = nullptr;
    int size = 0;
    Block() = default;
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;
    ~Block() { CL_FREE(data); }
};

bool ReadArea(const char* name, bool saveArea, Block* block) {
    block->data = saveArea ? LoadSave_ReadFileFromSave(name, &block->size) : LoadSave_ReadFileFromBundle(name, &block->size);
    return block->data != nullptr;
}

// Copies the folder that name resolves to in the area into target (made already): regular files and
// folders only, every file read through the sandbox; links are left out.
struct FolderCopy {
    std::string source;
    std::string target;
    bool saveArea;
    int depth;
    bool ok = true;
};

void CopyEntry(const char* entry, int attributes, void* context) {
    FolderCopy& copy = *static_cast<FolderCopy*>(context);
    if (!copy.ok || !strcmp(entry, ".") || !strcmp(entry, "..") || strchr(entry, '\\')) return;
    const std::string from = copy.source + "/" + entry;
    const std::string to = copy.target + "/" + entry;
    if (attributes & 16) {
        if (copy.depth >= kMaxCopyDepth) return;
        if (mkdir(to.c_str(), 0700) != 0) {
            copy.ok = false;
            return;
        }
        FolderCopy inner{from, to, copy.saveArea, copy.depth + 1};
        copy.ok = LoadSave_ListMatching((from + "/*").c_str(), copy.saveArea, CopyEntry, &inner) && inner.ok;
        return;
    }
    Block block;
    // An entry swapped for a link after the listing is refused by the read, and the folder with it: the
    // client never gets a copy that differs from what the folder held.
    if (!ReadArea(from.c_str(), copy.saveArea, &block) ||
        !WriteNewFile(to, block.data, static_cast<size_t>(block.size)))
        copy.ok = false;
}

}  // namespace

const char* Steam_PrivateFolder() {
    SteamState& s = Steam();
    if (!s.privateFolder.empty()) return s.privateFolder.c_str();
    // A fresh folder that only this user can enter: no one else can plant a link in it.
    std::string name = TempDirectory_MakePrivate("cl_steam_");
    if (name.empty()) return nullptr;
    s.privateFolder = name;
    return s.privateFolder.c_str();
}

void Steam_RemovePrivateFolder() {
    SteamState& s = Steam();
    if (!s.privateFolder.empty()) Directory_DeleteRecursive(s.privateFolder.c_str());
    s.privateFolder.clear();
}

bool Steam_NewPrivateSlot(std::string* folder) {
    const char* root = Steam_PrivateFolder();
    if (!root) return false;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        char name[32];
        snprintf(name, sizeof name, "/%u", ++Steam().privateCount);
        const std::string path = std::string(root) + name;
        if (mkdir(path.c_str(), 0700) == 0) {
            *folder = path;
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

SteamLocalRead Steam_ReadLocalFile(const char* name, std::string* bytes, std::string* path) {
    if (!name || !name[0]) return SteamLocalRead::kMissing;
    char resolved[kLoadSavePathSize] = {};
    for (bool saveArea : {true, false}) {
        Block block;
        if (ReadArea(name, saveArea, &block)) {
            bytes->assign(static_cast<const char*>(block.data), static_cast<size_t>(block.size));
            if (saveArea) LoadSave_ResolveWritePath(resolved, sizeof resolved, name);
            else LoadSave_ResolveReadPath(resolved, sizeof resolved, name);
            *path = resolved;
            return SteamLocalRead::kRead;
        }
        if (saveArea ? LoadSave_SaveFileExists(name) : LoadSave_FileExists(name)) {
            if (saveArea) LoadSave_ResolveWritePath(resolved, sizeof resolved, name);
            else LoadSave_ResolveReadPath(resolved, sizeof resolved, name);
            *path = resolved;
            return SteamLocalRead::kUnreadable;
        }
    }
    return SteamLocalRead::kMissing;
}

SteamLocalRead Steam_PrivateCopyOfFile(const char* name, std::string* copy, std::string* path) {
    std::string bytes;
    const SteamLocalRead read = Steam_ReadLocalFile(name, &bytes, path);
    if (read != SteamLocalRead::kRead) return read;
    std::string folder;
    if (!Steam_NewPrivateSlot(&folder)) return SteamLocalRead::kUnreadable;
    *copy = folder + "/" + Leaf(name);
    return WriteNewFile(*copy, bytes.data(), bytes.size()) ? SteamLocalRead::kRead : SteamLocalRead::kUnreadable;
}

SteamLocalRead Steam_PrivateCopyOfFolder(const char* name, std::string* copy, std::string* path) {
    if (!name || !name[0]) return SteamLocalRead::kMissing;
    char resolved[kLoadSavePathSize] = {};
    bool saveArea = true;
    if (LoadSave_FolderExists(name, true)) {
        LoadSave_ResolveWritePath(resolved, sizeof resolved, name);
    } else if (LoadSave_FolderExists(name, false)) {
        saveArea = false;
        LoadSave_ResolveReadPath(resolved, sizeof resolved, name);
    } else {
        return SteamLocalRead::kMissing;
    }
    *path = resolved;
    std::string folder;
    if (!Steam_NewPrivateSlot(&folder)) return SteamLocalRead::kUnreadable;
    std::string source = name;
    while (source.size() > 1 && (source.back() == '/' || source.back() == '\\')) source.pop_back();
    FolderCopy top{source, folder + "/" + Leaf(source.c_str()), saveArea, 0};
    if (mkdir(top.target.c_str(), 0700) != 0) return SteamLocalRead::kUnreadable;
    if (!LoadSave_ListMatching((source + "/*").c_str(), saveArea, CopyEntry, &top) || !top.ok)
        return SteamLocalRead::kUnreadable;
    *copy = top.target;
    return SteamLocalRead::kRead;
}

bool Steam_PlaceDownload(const std::string& download, const char* destName) {
    const int fd = open(download.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    std::string bytes;
    char piece[64 * 1024];
    bool ok = true;
    for (;;) {
        const ssize_t n = read(fd, piece, sizeof piece);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        bytes.append(piece, static_cast<size_t>(n));
        if (bytes.size() > static_cast<size_t>(INT32_MAX - 1)) {
            ok = false;
            break;
        }
    }
    close(fd);
    unlink(download.c_str());
    // Folders are made and the file replaced through the save folder's handles, never through a link.
    return ok && LoadSave_WriteWholeFile(destName, bytes.data(), static_cast<int>(bytes.size()));
}

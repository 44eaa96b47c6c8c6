// File sandbox over POSIX paths: the read and write rules, the case-blind fallback lookup, the
// symbolic-link containment check and the whole-file helpers.
#include "platform/sandbox.h"

#include <dirent.h>
#include <fnmatch.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <sys/random.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/console.h"
#include "platform/file_paths.h"
#include "platform/files.h"
#include "platform/game_paths.h"
#include "platform/memory.h"
#include "platform/permitted_paths.h"
#include "platform/platform_state.h"
#include "platform/written_files.h"

namespace {

// Largest file the whole-file helpers handle: sizes travel as int, and the memory manager
// refuses blocks of 2 GiB.
constexpr off_t kMaxWholeFile = INT32_MAX - 1;

bool WorkingFolder(std::string& out) {
    char stackBuffer[1024];
    if (getcwd(stackBuffer, sizeof stackBuffer)) {
        out = stackBuffer;
        return out[0] == '/';
    }
    if (errno != ERANGE) return false;
    for (size_t size = 4096; size <= (1u << 20); size *= 2) {
        std::string buffer(size, '\0');
        if (getcwd(buffer.data(), size)) {
            out = buffer.c_str();
            return out[0] == '/';
        }
        if (errno != ERANGE) return false;
    }
    return false;
}

// A folder text with exactly one trailing '/'.
std::string AsFolder(std::string text) {
    if (text.empty() || text.back() != '/') text += '/';
    return text;
}

// True when the full path is the folder itself or lies below it; *rest gets the offset of the
// part after the folder (the path's length for the folder itself). The folder ends with '/', so
// "/a/b/" never matches "/a/bc".
bool Under(const std::string& full, const std::string& folder, size_t* rest) {
    if (folder.empty()) return false;
    if (full.compare(0, folder.size(), folder) == 0) {
        *rest = folder.size();
        return true;
    }
    if (full.size() + 1 == folder.size() && folder.compare(0, full.size(), full) == 0) {
        *rest = full.size();
        return true;
    }
    return false;
}

// The order of two names without regard to ASCII case, each letter taken as its capital (so "_" comes after
// the letters): below 0, 0 or above 0.
int CompareFoldingAsciiCase(const std::string& a, const std::string& b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; i++) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 32);
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

bool EqualNoCase(const char* a, const std::string& b) { return CompareFoldingAsciiCase(a, b) == 0; }

// The entry of the folder whose name equals the component without regard to ASCII case; of
// several, the first in byte order, so the choice does not depend on the listing order. The folder
// is listed through its handle: nothing outside the folder the walk reached is ever listed.
bool FindNoCase(int folder, const std::string& component, std::string& match) {
    int listing = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) return false;
    DIR* dir = fdopendir(listing);
    if (!dir) {
        close(listing);
        return false;
    }
    bool found = false;
    while (const dirent* entry = readdir(dir)) {
        if (!strcmp(entry->d_name, ".") || !strcmp(entry->d_name, "..")) continue;
        if (!EqualNoCase(entry->d_name, component)) continue;
        if (!found || strcmp(entry->d_name, match.c_str()) < 0) match = entry->d_name;
        found = true;
    }
    closedir(dir);
    return found;
}

// A handle that closes itself.
struct Fd {
    int fd = -1;
    Fd() = default;
    explicit Fd(int value) : fd(value) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd(Fd&& other) noexcept : fd(other.Release()) {}
    Fd& operator=(Fd&& other) noexcept {
        Reset(other.Release());
        return *this;
    }
    ~Fd() {
        if (fd >= 0) close(fd);
    }
    void Reset(int value) {
        if (fd >= 0) close(fd);
        fd = value;
    }
    int Release() {
        int value = fd;
        fd = -1;
        return value;
    }
};

// The next folder of a walk, never through a link.
int OpenFolderNoFollow(int folder, const char* component) {
    return openat(folder, component, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Games written for Windows name their files without caring about case. When the path does not
// exist, each component below the root that misses is looked up again without regard to case;
// the components from the first one that matches nothing, or that is a link, on are kept as
// written. The walk goes from folder handle to folder handle and never through a link.
void MatchCase(std::string& path, size_t rootLength) {
    if (path.size() <= rootLength) return;
    struct stat st;
    if (lstat(path.c_str(), &st) == 0 || errno != ENOENT) return;
    Fd folder(open(path.substr(0, rootLength).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (folder.fd < 0) return;
    std::string current = path.substr(0, rootLength);  // ends with '/'
    size_t at = rootLength;
    while (at < path.size()) {
        size_t end = path.find('/', at);
        if (end == std::string::npos) end = path.size();
        std::string component = path.substr(at, end - at);
        std::string match;
        if (fstatat(folder.fd, component.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            match = component;
        } else if (errno != ENOENT || !FindNoCase(folder.fd, component, match)) {
            path = current + path.substr(at);
            return;
        }
        current += match;
        if (end < path.size()) {
            Fd next(OpenFolderNoFollow(folder.fd, match.c_str()));
            if (next.fd < 0) {
                path = current + path.substr(end);
                return;
            }
            folder.Reset(next.Release());
            current += '/';
        }
        at = end + 1;
    }
    path = current;
}

// The path with every symbolic link of its existing part resolved; the part that does not exist
// yet is appended as written. False when a link dangles or loops, or a folder cannot be searched.
bool Canonical(std::string path, std::string& out) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    std::string missing;
    struct stat st;
    while (lstat(path.c_str(), &st) != 0) {
        if ((errno != ENOENT && errno != ENOTDIR) || path == "/") return false;
        size_t slash = path.rfind('/');
        missing.insert(0, path, slash, std::string::npos);
        path.erase(slash == 0 ? 1 : slash);
    }
    char* real = realpath(path.c_str(), nullptr);
    if (!real) return false;
    out = real;
    free(real);
    if (out == "/" && !missing.empty()) out.clear();
    out += missing;
    return true;
}

// Canonical for a path or folder text: a trailing '/' is kept. False (out empty) when it cannot be told.
bool RealFolderText(const std::string& path, std::string& out) {
    out.clear();
    if (path.empty() || !Canonical(path, out) || out.empty()) {
        out.clear();
        return false;
    }
    if (path.back() == '/' && out.back() != '/') out += '/';
    return true;
}

// Where a name resolved to: the folder it was rooted in and the part below it, both with every
// link resolved, for the handle-based helpers, and the path as the caller named it.
struct Resolution {
    std::string text;          // the resolved path as written (case-matched)
    std::string realRoot;      // the folder, link-free and without a trailing '/'
    std::string realRelative;  // below it, link-free, no leading '/'; empty for the folder itself
    bool inSaveFolder = false;  // rooted in the save folder (not a picked path)
    Fd root;  // a picked path's folder as it was opened and judged (-1: the game or save folder, opened by text)
};

// The folder a handle holds, by the kernel's name for it: full, without a trailing '/' (but "/").
bool FolderOfHandle(int fd, std::string& out) {
    char self[64];
    snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    char path[PATH_MAX];
    const ssize_t length = readlink(self, path, sizeof path - 1);
    if (length <= 0 || path[0] != '/') return false;
    out.assign(path, static_cast<size_t>(length));
    // A folder removed meanwhile has no place to judge.
    struct stat st;
    return fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_nlink > 0;
}

// A resolved path must stay inside the folder it was re-rooted into once symbolic links are
// followed: a link in the game or save folder that points elsewhere does not open a way out.
bool StaysInside(const std::string& path, const std::string& root, Resolution& where) {
    std::string realPath, realRoot;
    if (!Canonical(path, realPath) || !Canonical(root, realRoot)) return false;
    if (realRoot == "/") realRoot.clear();
    if (realPath == realRoot) {
        where.realRelative.clear();
    } else if (realPath.compare(0, realRoot.size(), realRoot) == 0 && realPath[realRoot.size()] == '/') {
        where.realRelative = realPath.substr(realRoot.size() + 1);
    } else {
        return false;
    }
    where.realRoot = realRoot.empty() ? "/" : realRoot;
    return true;
}

// Case fallback then containment for a path inside root (a folder text ending in '/').
bool SettleInside(std::string& path, const std::string& root, Resolution& where) {
    MatchCase(path, root.size());
    if (!StaysInside(path, root, where)) return false;
    where.text = path;
    return true;
}

// A picked file or folder from an allow-list: the same containment beneath the folder it lies in
// (a picked folder for names below it, the file's own folder for a picked file). That folder is opened once,
// following the links of the player's spelling, and kept in where.root: where it lies is told from the handle,
// and the file is used beneath the handle, so a folder swapped for a link after the check changes nothing.
bool SettlePicked(const std::string& full, const PermittedPath* entry, Resolution& where) {
    std::string root = entry->path;
    if (!entry->folder || root.size() == full.size()) {
        size_t slash = root.rfind('/');
        root.erase(slash == std::string::npos ? 0 : slash + 1);
    }
    root = AsFolder(root);
    if (full.compare(0, root.size(), root) != 0 && full + "/" != root) return false;
    Fd folder(open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    std::string realRoot;
    if (folder.fd < 0 || !FolderOfHandle(folder.fd, realRoot)) return false;
    // The part below the folder, its links followed, must stay in it; it is opened beneath the handle without
    // following any link, so a link swapped in later fails the use.
    const std::string base = realRoot == "/" ? "" : realRoot;
    const std::string rest = full.size() > root.size() ? full.substr(root.size()) : "";
    std::string realPath;
    if (!Canonical(base + "/" + rest, realPath)) return false;
    if (realPath == realRoot) {
        where.realRelative.clear();
    } else if (realPath.compare(0, base.size(), base) == 0 && realPath.size() > base.size() + 1 &&
               realPath[base.size()] == '/') {
        where.realRelative = realPath.substr(base.size() + 1);
    } else {
        return false;
    }
    where.realRoot = realRoot;
    where.root = std::move(folder);
    where.text = full;
    return true;
}

// ---- Beneath a folder handle -------------------------------------------------------------------

// Opens a link-free relative path beneath the folder: no link is followed on the way, so a folder
// swapped for a link after the name was checked fails the open instead of leading outside.
int OpenBeneath(int root, const std::string& relative, int flags, mode_t mode = 0) {
    const char* name = relative.empty() ? "." : relative.c_str();
    open_how how = {};
    how.flags = static_cast<uint64_t>(flags | O_CLOEXEC);
    how.mode = (flags & O_CREAT) ? mode : 0;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    long fd = syscall(SYS_openat2, root, name, &how, sizeof how);
    if (fd >= 0 || errno != ENOSYS) return static_cast<int>(fd);
    // Kernels before 5.6: the same walk one folder handle at a time.
    Fd folder(dup(root));
    size_t at = 0;
    for (;;) {
        size_t end = relative.find('/', at);
        if (end == std::string::npos) break;
        std::string component = relative.substr(at, end - at);
        if (component == "..") {
            errno = EXDEV;
            return -1;
        }
        Fd next(OpenFolderNoFollow(folder.fd, component.c_str()));
        if (next.fd < 0) return -1;
        folder.Reset(next.Release());
        at = end + 1;
    }
    std::string leaf = relative.substr(at);
    if (leaf == "..") {
        errno = EXDEV;
        return -1;
    }
    return openat(folder.fd, leaf.empty() ? "." : leaf.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
}

// The folder a resolution is rooted in: the picked folder's handle as judged, else the game or save folder.
int OpenRoot(const Resolution& where) {
    if (where.root.fd >= 0) return fcntl(where.root.fd, F_DUPFD_CLOEXEC, 0);
    return open(where.realRoot.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// The folder of a resolution's file, opened beneath its root; with `create` the missing folders
// are made on the way, each by handle. *leaf gets the file's name inside it.
int OpenParentBeneath(const Resolution& where, bool create, std::string* leaf) {
    size_t slash = where.realRelative.rfind('/');
    *leaf = slash == std::string::npos ? where.realRelative : where.realRelative.substr(slash + 1);
    if (leaf->empty()) return -1;
    Fd root(OpenRoot(where));
    if (root.fd < 0) return -1;
    if (slash == std::string::npos) return root.Release();
    const std::string folders = where.realRelative.substr(0, slash);
    int existing = OpenBeneath(root.fd, folders, O_PATH | O_DIRECTORY);
    if (existing >= 0 || !create) return existing;
    Fd folder(dup(root.fd));
    size_t at = 0;
    while (at <= folders.size()) {
        size_t end = folders.find('/', at);
        if (end == std::string::npos) end = folders.size();
        std::string component = folders.substr(at, end - at);
        if (component == "..") return -1;
        int next = OpenFolderNoFollow(folder.fd, component.c_str());
        if (next < 0 && errno == ENOENT && (mkdirat(folder.fd, component.c_str(), 0777) == 0 || errno == EEXIST))
            next = OpenFolderNoFollow(folder.fd, component.c_str());
        if (next < 0) return -1;
        folder.Reset(next);
        at = end + 1;
    }
    return folder.Release();
}

// Opens a resolution's file for reading as a regular file; -1 otherwise.
int OpenResolvedRegular(const Resolution& where, struct stat* st) {
    if (where.realRelative.empty()) return -1;
    Fd root(OpenRoot(where));
    if (root.fd < 0) return -1;
    Fd fd(OpenBeneath(root.fd, where.realRelative, O_RDONLY | O_NONBLOCK));
    if (fd.fd < 0 || fstat(fd.fd, st) != 0 || !S_ISREG(st->st_mode)) return -1;
    return fd.Release();
}

bool Deliver(char* output, size_t size, const std::string& result) {
    if (result.size() >= size) {
        output[0] = '\0';
        return false;
    }
    memcpy(output, result.c_str(), result.size() + 1);
    return true;
}

// Opens a path for reading as a regular file (not a folder, device or pipe); -1 otherwise.
int OpenRegular(const char* path, struct stat* st) {
    if (!path || !path[0]) return -1;
    int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return -1;
    if (fstat(fd, st) != 0 || !S_ISREG(st->st_mode)) {
        close(fd);
        return -1;
    }
    return fd;
}

bool WriteAll(int fd, const uint8_t* data, size_t length) {
    while (length > 0) {
        ssize_t n = write(fd, data, length);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

// Reads an open regular file whole into a zero-filled memory-manager block (1 byte for an empty
// file); null when it is 2 GiB or more or a read fails.
void* ReadOpenFile(int fd, const struct stat& st, int* size) {
    if (st.st_size > kMaxWholeFile) return nullptr;
    size_t length = static_cast<size_t>(st.st_size);
    auto* block = static_cast<uint8_t*>(CL_CALLOC(length ? length : 1));
    size_t got = 0;
    while (got < length) {
        ssize_t n = read(fd, block + got, length - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            CL_FREE(block);
            return nullptr;
        }
        if (n == 0) break;  // the file shrank meanwhile
        got += static_cast<size_t>(n);
    }
    if (size) *size = static_cast<int>(got);
    return block;
}

void RandomSuffix(char* out, size_t digits) {
    uint8_t bytes[16] = {};
    size_t need = (digits + 1) / 2;
    if (getrandom(bytes, need, GRND_NONBLOCK) != static_cast<ssize_t>(need)) {
        // No entropy yet (early boot): the name still has to be fresh, O_EXCL makes it safe.
        static std::atomic<uint64_t> counter{0};
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        uint64_t mix = static_cast<uint64_t>(now.tv_nsec) ^ (static_cast<uint64_t>(now.tv_sec) << 30) ^
                       (static_cast<uint64_t>(getpid()) << 40) ^ counter.fetch_add(0x9E3779B97F4A7C15u);
        for (size_t i = 0; i < need; i++) bytes[i] = static_cast<uint8_t>(mix >> (8 * (i % 8)));
    }
    static const char hex[] = "0123456789abcdef";
    for (size_t i = 0; i < digits; i++) out[i] = hex[(bytes[i / 2] >> ((i & 1) * 4)) & 15];
    out[digits] = '\0';
}

}  // namespace

bool Path_MakeFull(std::string& out, const char* name) {
    if (!name || !name[0]) return false;
    std::string input(name);
    for (char& c : input)
        if (c == '\\') c = '/';
    std::string base;
    if (input[0] != '/' && !WorkingFolder(base)) return false;

    out.clear();
    out.reserve(base.size() + input.size() + 1);
    auto append = [&out](const std::string& text) {
        size_t at = 0;
        while (at <= text.size()) {
            size_t end = text.find('/', at);
            if (end == std::string::npos) end = text.size();
            size_t length = end - at;
            if (length == 0 || (length == 1 && text[at] == '.')) {
                // empty or "." component
            } else if (length == 2 && text[at] == '.' && text[at + 1] == '.') {
                size_t slash = out.rfind('/');
                out.erase(slash == std::string::npos ? 0 : slash);
            } else {
                out += '/';
                out.append(text, at, length);
            }
            at = end + 1;
        }
    };
    append(base);
    append(input);
    if (out.empty()) out = "/";
    else if (input.back() == '/') out += '/';
    return true;
}

namespace {

// What both resolve rules start from: the name made full, the start folder and, when there is one, the
// working folder as a folder text. Clears the output; false when there is none or the name has no full form.
bool BeginResolve(const char* name, std::string& full, std::string& startFolder, std::string& working,
                  bool& haveWorking) {
    if (!Path_MakeFull(full, name)) return false;
    const char* start = GamePaths_GetStartFolder();
    startFolder = start ? start : "";
    haveWorking = WorkingFolder(working);
    if (haveWorking) working = AsFolder(working);
    return true;
}

}  // namespace

namespace {

// The read rule: a name under the working or start folder, or a full path into the game folder, is
// rooted in the game folder; a picked path is taken beneath its own folder.
bool ResolveRead(const char* name, Resolution& where) {
    std::string full, startFolder, working;
    bool haveWorking;
    if (!BeginResolve(name, full, startFolder, working, haveWorking)) return false;
    const std::string game = GetGameDirectory();

    std::string result;
    std::string root;
    size_t rest = 0;
    if (haveWorking && Under(full, working, &rest)) {
        if (game.empty()) {
            result = full;
            root = working;
        } else {
            size_t inGame = 0;
            result = Under(full, game, &inGame) ? game + full.substr(inGame) : game + full.substr(rest);
            root = game;
        }
    } else if (Under(full, startFolder, &rest)) {
        result = game.empty() ? full : game + full.substr(rest);
        root = game.empty() ? startFolder : game;
    } else if (Under(full, game, &rest)) {
        result = game + full.substr(rest);
        root = game;
    } else if (const PermittedPath* entry = FileWhitelist_Find(g_Platform.PermittedReadPaths, full.c_str())) {
        return SettlePicked(full, entry, where);
    } else {
        return false;
    }
    return SettleInside(result, root, where);
}

// The record of written files, or a folder that holds it, however it is reached: never a game's to write,
// delete or rename, whatever its data home.
bool GuardedTarget(const Resolution& where) {
    std::string real = where.realRoot;
    if (!where.realRelative.empty()) real += (real == "/" ? "" : "/") + where.realRelative;
    return WrittenFiles_GuardsPath(real);
}

// The write rule: names go into the save folder; a picked path beneath its own folder. A refused
// name is logged.
bool ResolveWrite(const char* name, Resolution& where) {
    std::string full, startFolder, working;
    bool haveWorking;
    if (!BeginResolve(name, full, startFolder, working, haveWorking)) return false;
    const std::string save = GetSavePrePend();

    std::string result;
    std::string root;
    // Without a save folder every name is refused: never rooted at the working or start folder.
    const bool noSave = save.empty();
    // The working or start folder itself names the save folder itself: a folder to list, make files
    // in or unzip into, never a file (writing a file there fails as for any folder).
    auto reroot = [&](const std::string& path, const std::string& saveFolder, const std::string& workingFolder,
                      const std::string& start) {
        size_t rest = 0;
        if (Under(path, saveFolder, &rest)) {
            // A path already in the save folder stays there, also when the save folder lies inside the
            // working or start folder (a run from the home folder): re-rooting it would double it.
            result = saveFolder == save ? path : save + path.substr(rest);
        } else if ((haveWorking && Under(path, workingFolder, &rest)) || Under(path, start, &rest)) {
            result = save + path.substr(rest);
        } else {
            return false;
        }
        root = save;
        return true;
    };
    bool rerooted = !noSave && reroot(full, save, working, startFolder);
    const PermittedPath* entry = noSave ? nullptr : FileWhitelist_Find(g_Platform.PermittedWritePaths, full.c_str());
    // A picked path spelled through a link (a folder that is a link to the game folder) is judged by where
    // it leads: a file that really lies in one of these folders is re-rooted as its plain spelling is, so a
    // picked name never writes into the game folder. The longest part that exists is followed; then the
    // picked file's folder is opened once and judged again by where that handle lies, and the file is made
    // beneath that same handle.
    if (!rerooted && entry) {
        std::string realSave, realWorking, realStart;
        RealFolderText(save, realSave);
        if (haveWorking) RealFolderText(working, realWorking);
        if (!startFolder.empty()) RealFolderText(startFolder, realStart);
        std::string real;
        if (RealFolderText(full, real) && real != full) rerooted = reroot(real, realSave, realWorking, realStart);
        Resolution picked;
        if (!rerooted && SettlePicked(full, entry, picked)) {
            real = picked.realRoot;
            if (!picked.realRelative.empty()) real += (real == "/" ? "" : "/") + picked.realRelative;
            rerooted = reroot(real, realSave, realWorking, realStart);
            if (!rerooted && !GuardedTarget(picked)) {
                where = std::move(picked);
                return true;
            }
        }
    }
    if (rerooted) {
        where.inSaveFolder = true;
        if (SettleInside(result, root, where) && !GuardedTarget(where)) {
            if (entry) DebugConsole->Output("Warning! Save location - redirected to: '%s'\n", where.text.c_str());
            return true;
        }
    }
    DebugConsole->Output("Error! not allowing save with filename '%s'\n", full.c_str());
    return false;
}

bool ReadResolved(const Resolution& where, int* size, void** block) {
    struct stat st;
    Fd fd(OpenResolvedRegular(where, &st));
    if (fd.fd < 0) return false;
    *block = ReadOpenFile(fd.fd, st, size);
    return *block != nullptr;
}

int SizeResolved(const Resolution& where) {
    struct stat st;
    Fd fd(OpenResolvedRegular(where, &st));
    if (fd.fd < 0) return -1;
    return st.st_size > kMaxWholeFile ? -1 : static_cast<int>(st.st_size);
}

// Copies the whole of an open file into another from its start; false, errno set, when a read or write fails.
bool CopyAll(int from, int to) {
    off_t at = 0;
    for (;;) {
        ssize_t n = sendfile(to, from, &at, size_t{1} << 30);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EINVAL || errno == ENOSYS)) break;  // no kernel copy between these two
        if (n <= 0) return n == 0;
    }
    uint8_t piece[65536];
    for (;;) {
        ssize_t n = pread(from, piece, sizeof piece, at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n == 0;
        if (!WriteAll(to, piece, static_cast<size_t>(n))) return false;
        at += n;
    }
}

// Gives the file a fresh temporary name in the folder: a new file made there (*fd set) or, with
// existing at 0 or above, that unnamed file linked in. False, errno set, when no name can be had.
bool TemporaryIn(int folder, const std::string& leaf, int existing, Fd& fd, std::string& temporary) {
    std::string base = leaf.size() > 200 ? leaf.substr(0, 200) : leaf;  // keep within NAME_MAX
    char self[64];
    snprintf(self, sizeof self, "/proc/self/fd/%d", existing);
    for (int attempt = 0; attempt < 32; attempt++) {
        char suffix[17];
        RandomSuffix(suffix, 16);
        temporary = "." + base + "." + suffix + ".tmp";
        if (existing >= 0) {
            if (linkat(AT_FDCWD, self, folder, temporary.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
        } else {
            fd.Reset(openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
            if (fd.fd >= 0) return true;
        }
        if (errno != EEXIST) return false;
    }
    errno = EEXIST;
    return false;
}

// Replaces the leaf in the folder with a whole file: the bytes go to a fresh temporary name in the folder
// (fill writes them to its handle; or the unnamed file `existing` is linked in under it when it can be),
// which takes the old file's permissions, is synced, and is renamed over the leaf, all by the folder's
// handle: a crash never leaves half a file, and nothing walks the path text again. A file that cannot carry the
// written-file mark never takes the name (*unmarked gets the reason): the old file stays as it was. With
// `onlyNew` a file already under the name is kept and the write fails with EEXIST.
bool ReplaceInFolder(int folder, const std::string& leaf, int existing, bool (*fill)(int fd, const void* user),
                     const void* user, std::string* unmarked, bool onlyNew = false) {
    if (leaf.empty() || leaf == "." || leaf == "..") return false;
    Fd fd;
    std::string temporary;
    bool linked = existing >= 0 && TemporaryIn(folder, leaf, existing, fd, temporary);
    if (!linked && !TemporaryIn(folder, leaf, -1, fd, temporary)) return false;
    const int target = linked ? existing : fd.fd;
    bool ok = linked || fill(fd.fd, user);
    int error = ok ? 0 : errno;
    // Every file written for a game carries the mark before it takes its name: native code never loads from it.
    if (ok && !WrittenFiles_Mark(target, unmarked)) ok = false, error = EPERM;
    struct stat old;
    Fd previous;  // the file the name held, to tell whether the replace was the end of it
    if (ok && fstatat(folder, leaf.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.st_mode)) {
        fchmod(target, old.st_mode & 07777);
        if (!onlyNew) previous.Reset(openat(folder, leaf.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    }
    if (ok && fdatasync(target) != 0 && errno != EINVAL) ok = false, error = errno;
    if (!linked && close(fd.Release()) != 0 && ok) ok = false, error = errno;
    if (ok && !onlyNew && renameat(folder, temporary.c_str(), folder, leaf.c_str()) != 0) ok = false, error = errno;
    if (ok && onlyNew && renameat2(folder, temporary.c_str(), folder, leaf.c_str(), RENAME_NOREPLACE) != 0) {
        error = errno;
        // A file system without the no-replace rename: a second link takes the name only while it is free.
        if (error == EINVAL || error == ENOSYS) {
            if (linkat(folder, temporary.c_str(), folder, leaf.c_str(), 0) == 0) unlinkat(folder, temporary.c_str(), 0);
            else ok = false, error = errno;
        } else {
            ok = false;
        }
    }
    if (!ok) {
        unlinkat(folder, temporary.c_str(), 0);
        errno = error;  // the reason of the failed step, not of the clean-up
    } else if (previous.fd >= 0) {
        WrittenFiles_ForgetIfGone(previous.fd);
    }
    return ok;
}

struct Bytes {
    const void* data;
    int length;
};

bool WriteBytes(int fd, const void* user) {
    const auto* bytes = static_cast<const Bytes*>(user);
    return WriteAll(fd, static_cast<const uint8_t*>(bytes->data), static_cast<size_t>(bytes->length));
}

bool CopySpool(int fd, const void* user) { return CopyAll(*static_cast<const int*>(user), fd); }

// Why a whole-file write failed: refused by the rules, the save folder could not be made (the system's
// reason for that), the file could not be marked as written (the mark's own reason), or the system's reason
// for the file.
enum class WriteFailure { None, Refused, BadData, NoSaveFolder, Unmarked, System };

// Adds the bytes to the end of the regular file `leaf` of the folder in one write with O_APPEND, so that what
// other writers add meanwhile stays. The file carries the written-file mark before the write and again after it
// (the record form of the mark holds the file's time, which the write changes). 1 when the bytes were added, -1
// when there is no file of that name (nothing done), 0 when the file could not take them (errno set, or
// *unmarked the mark's reason).
int AppendInFolder(int folder, const std::string& leaf, const uint8_t* data, size_t length, std::string* unmarked) {
    Fd fd(openat(folder, leaf.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (fd.fd < 0) return errno == ENOENT ? -1 : 0;
    struct stat st;
    if (fstat(fd.fd, &st) != 0) return 0;
    if (!S_ISREG(st.st_mode)) {
        errno = EINVAL;
        return 0;
    }
    if (st.st_size + static_cast<off_t>(length) > kMaxWholeFile) {
        errno = EFBIG;
        return 0;
    }
    if (!WrittenFiles_Mark(fd.fd, unmarked)) return 0;
    if (!WriteAll(fd.fd, data, length)) return 0;
    if (fdatasync(fd.fd) != 0 && errno != EINVAL) return 0;
    if (!WrittenFiles_Mark(fd.fd, unmarked)) return 0;
    WrittenFiles_ForgetOldTime(fd.fd, st);
    const int fdToClose = fd.Release();
    return close(fdToClose) == 0 ? 1 : 0;
}

// Resolves the name for writing, makes its missing folders and opens the folder the file lies in (*leaf its
// name there): -1 when that fails, with the reason in *failure and *error.
int OpenWriteFolder(const char* name, Resolution& where, std::string* leaf, WriteFailure* failure, int* error) {
    *error = 0;
    if (!ResolveWrite(name, where)) {
        *failure = WriteFailure::Refused;
        return -1;
    }
    // The save folder itself is the runtime's own; below it every folder is made by handle.
    const std::string save = GetSavePrePend();
    errno = 0;
    const bool saveMissing = !save.empty() && !Directory_CreateRecursive(save.c_str());
    const int saveError = errno ? errno : EIO;
    errno = 0;
    const int folder = OpenParentBeneath(where, true, leaf);
    *failure = WriteFailure::None;
    if (folder >= 0) return folder;
    // A file of the save folder that is missing because the folder could not be made: that is the reason.
    if (saveMissing && where.inSaveFolder) {
        *error = saveError;
        *failure = WriteFailure::NoSaveFolder;
    } else {
        *error = errno ? errno : EIO;
        *failure = WriteFailure::System;
    }
    return -1;
}

// Resolves the name for writing, makes its missing folders and replaces the file by ReplaceInFolder. *unmarked
// gets the reason of a mark that could not be made.
WriteFailure ReplaceNamed(const char* name, Resolution& where, int* error, int existing,
                          bool (*fill)(int fd, const void* user), const void* user, std::string* unmarked) {
    unmarked->clear();
    std::string leaf;
    WriteFailure failure;
    Fd folder(OpenWriteFolder(name, where, &leaf, &failure, error));
    if (folder.fd < 0) return failure;
    errno = 0;
    if (ReplaceInFolder(folder.fd, leaf, existing, fill, user, unmarked)) return WriteFailure::None;
    if (!unmarked->empty()) return WriteFailure::Unmarked;
    *error = errno ? errno : EIO;
    return WriteFailure::System;
}

// Adds the bytes from `tailStart` on to the end of the file the name resolves to for writing. Where that file is
// not there, it is made whole from all the bytes, unless another writer makes it first: then the tail goes to
// the end of that one.
WriteFailure AppendNamed(const char* name, Resolution& where, int* error, const Bytes& whole, int tailStart,
                         std::string* unmarked) {
    unmarked->clear();
    if (whole.length < 0 || (!whole.data && whole.length > 0) || tailStart < 0 || tailStart > whole.length) {
        *error = 0;
        return ResolveWrite(name, where) ? WriteFailure::BadData : WriteFailure::Refused;
    }
    std::string leaf;
    WriteFailure failure;
    Fd folder(OpenWriteFolder(name, where, &leaf, &failure, error));
    if (folder.fd < 0) return failure;
    const uint8_t* tail = static_cast<const uint8_t*>(whole.data) + tailStart;
    const size_t tailLength = static_cast<size_t>(whole.length - tailStart);
    errno = 0;
    // Between two writers that find no file, the second appends to the file the first made.
    for (int attempt = 0; attempt < 3; attempt++) {
        const int appended = AppendInFolder(folder.fd, leaf, tail, tailLength, unmarked);
        if (appended > 0) return WriteFailure::None;
        if (appended == 0) break;
        if (ReplaceInFolder(folder.fd, leaf, -1, WriteBytes, &whole, unmarked, true)) return WriteFailure::None;
        if (errno != EEXIST) break;
    }
    if (!unmarked->empty()) return WriteFailure::Unmarked;
    *error = errno ? errno : EIO;
    return WriteFailure::System;
}

WriteFailure WriteWhole(const char* name, const void* data, int length, Resolution& where, int* error,
                        std::string* unmarked) {
    if (length < 0 || (!data && length > 0)) {
        *error = 0;
        return ResolveWrite(name, where) ? WriteFailure::BadData : WriteFailure::Refused;
    }
    const Bytes bytes{data, length};
    return ReplaceNamed(name, where, error, -1, WriteBytes, &bytes, unmarked);
}

// One line on the runtime's log and on standard error: a player running the game from a terminal sees
// which file was lost and why, also when the log goes only to a file.
void ReportWriteFailure(const char* what, const char* name, const Resolution& where, WriteFailure failure,
                        int error, const std::string& unmarked = std::string()) {
    // A refused name is shown as the game gave it.
    const std::string path = !where.text.empty() ? where.text : name ? name : "";
    const std::string save = GetSavePrePend();
    std::string reason;
    switch (failure) {
        case WriteFailure::Refused:
            reason = save.empty() ? "the name is not allowed, and the game has no save folder to write in"
                                  : "the name is not allowed: a game writes only in its save folder " + save;
            break;
        case WriteFailure::BadData: reason = "there is nothing to write"; break;
        case WriteFailure::Unmarked: reason = unmarked; break;
        case WriteFailure::NoSaveFolder:
            reason = "the save folder " + save + " could not be made: " + strerror(error);
            break;
        default: reason = strerror(error); break;
    }
    Console_Tell("%s%s could not be written: %s\n", what, path.c_str(), reason.c_str());
}

// The line for a read that neither rule takes, beside the one for a refused write.
bool ReportReadRefusal(const char* what, const char* name) {
    if (!name || !name[0]) return false;
    Resolution read, write;
    if (ResolveRead(name, read) || ResolveWrite(name, write)) return false;
    const std::string game = GetGameDirectory();
    const std::string save = GetSavePrePend();
    std::string reason = "the name is not allowed: a game reads only from its folder " + game;
    reason += save.empty() ? std::string(" and files the player picked") : ", its save folder " + save +
                                                                             " and files the player picked";
    DebugConsole->Output("%s%s could not be read: %s\n", what, name, reason.c_str());
    fprintf(stderr, "%s%s could not be read: %s\n", what, name, reason.c_str());
    fflush(stderr);
    return true;
}

}  // namespace

void LoadSave_ResolveReadPath(char* output, size_t size, const char* name) {
    if (!output || size == 0) return;
    output[0] = '\0';
    Resolution where;
    if (ResolveRead(name, where)) Deliver(output, size, where.text);
}

void LoadSave_ResolveWritePath(char* output, size_t size, const char* name) {
    if (!output || size == 0) return;
    output[0] = '\0';
    Resolution where;
    if (ResolveWrite(name, where) && !Deliver(output, size, where.text))
        DebugConsole->Output("Error! not allowing save with filename '%s'\n", where.text.c_str());
}

void* LoadSave_ReadFileFromBundle(const char* name, int* size) {
    if (size) *size = 0;
    Resolution where;
    void* block = nullptr;
    if (ResolveRead(name, where)) ReadResolved(where, size, &block);
    else ReportReadRefusal("WARNING: ", name);
    return block;
}

void* LoadSave_ReadFileFromSave(const char* name, int* size) {
    if (size) *size = 0;
    Resolution where;
    void* block = nullptr;
    if (ResolveWrite(name, where)) ReadResolved(where, size, &block);
    return block;
}

void LoadSave_ReportRefusedWrite(const char* what, const char* name) {
    ReportWriteFailure(what ? what : "", name, Resolution(), WriteFailure::Refused, 0);
}

bool LoadSave_ReportRefusedRead(const char* what, const char* name) { return ReportReadRefusal(what ? what : "", name); }

bool LoadSave_WriteWholeFile(const char* name, const void* data, int length, bool* unmarked) {
    return LoadSave_WriteWholeFileOrLog("WARNING: ", name, data, length, unmarked);
}

bool LoadSave_WriteWholeFileOrLog(const char* what, const char* name, const void* data, int length,
                                  bool* wasUnmarked) {
    Resolution where;
    int error = 0;
    std::string unmarked;
    const WriteFailure failure = WriteWhole(name, data, length, where, &error, &unmarked);
    if (wasUnmarked) *wasUnmarked = failure == WriteFailure::Unmarked;
    if (failure == WriteFailure::None) return true;
    ReportWriteFailure(what ? what : "", name, where, failure, error, unmarked);
    return false;
}

bool LoadSave_AppendToFile(const char* name, const void* data, int length, int tailStart, bool* wasUnmarked) {
    Resolution where;
    int error = 0;
    std::string unmarked;
    const WriteFailure failure = AppendNamed(name, where, &error, Bytes{data, length}, tailStart, &unmarked);
    if (wasUnmarked) *wasUnmarked = failure == WriteFailure::Unmarked;
    if (failure == WriteFailure::None) return true;
    ReportWriteFailure("WARNING: ", name, where, failure, error, unmarked);
    return false;
}

struct LoadSave_Spool {
    int fd = -1;
    int error = 0;  // the reason of the first write that failed; 0 while every write went through
};

LoadSave_Spool* LoadSave_OpenSpool() {
    // The unnamed file lies in the save folder, or the nearest folder above it that exists (nothing is made
    // before the replace), so that it can as a rule be linked in where it goes instead of copied.
    std::string folder = GetSavePrePend();
    while (!folder.empty() && folder != "/") {
        if (folder.back() == '/') folder.pop_back();
        const int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
        if (fd >= 0) return new LoadSave_Spool{fd, 0};
        if (errno != ENOENT) return nullptr;  // the file system has no unnamed files, or the folder is shut
        const size_t slash = folder.rfind('/');
        folder.erase(slash == std::string::npos ? 0 : slash);
    }
    return nullptr;
}

void LoadSave_SpoolWrite(LoadSave_Spool* spool, const void* data, size_t length) {
    if (!spool || spool->error) return;
    if (!WriteAll(spool->fd, static_cast<const uint8_t*>(data), length)) spool->error = errno ? errno : EIO;
}

void LoadSave_SpoolSync(LoadSave_Spool* spool) {
    if (spool && !spool->error && fdatasync(spool->fd) != 0 && errno != EINVAL) spool->error = errno;
}

bool LoadSave_SpoolReplaceOrLog(LoadSave_Spool* spool, const char* what, const char* name) {
    Resolution where;
    int error = 0;
    std::string unmarked;
    WriteFailure failure;
    if (!spool) {
        failure = ResolveWrite(name, where) ? WriteFailure::BadData : WriteFailure::Refused;
    } else if (spool->error) {
        // The bytes never all reached the disk: the failed write's reason, once the name is known to be allowed.
        failure = ResolveWrite(name, where) ? WriteFailure::System : WriteFailure::Refused;
        error = spool->error;
    } else {
        failure = ReplaceNamed(name, where, &error, spool->fd, CopySpool, &spool->fd, &unmarked);
    }
    if (failure == WriteFailure::None) return true;
    ReportWriteFailure(what ? what : "", name, where, failure, error, unmarked);
    return false;
}

void LoadSave_CloseSpool(LoadSave_Spool* spool) {
    if (!spool) return;
    if (spool->fd >= 0) close(spool->fd);
    delete spool;
}

bool LoadSave_PathOpens(const char* path) {
    struct stat st;
    int fd = OpenRegular(path, &st);
    if (fd < 0) return false;
    close(fd);
    return true;
}

bool LoadSave_FileExists(const char* name) {
    Resolution where;
    return ResolveRead(name, where) && SizeResolved(where) >= 0;
}

bool LoadSave_SaveFileExists(const char* name) {
    Resolution where;
    return ResolveWrite(name, where) && SizeResolved(where) >= 0;
}

int LoadSave_FileSize(const char* path) {
    struct stat st;
    int fd = OpenRegular(path, &st);
    if (fd < 0) return -1;
    close(fd);
    return st.st_size > kMaxWholeFile ? -1 : static_cast<int>(st.st_size);
}

int LoadSave_BundleFileSize(const char* name) {
    Resolution where;
    return ResolveRead(name, where) ? SizeResolved(where) : -1;
}

int LoadSave_SaveFileSize(const char* name) {
    Resolution where;
    return ResolveWrite(name, where) ? SizeResolved(where) : -1;
}

namespace {

bool Resolve(const char* name, bool saveArea, Resolution& where) {
    return saveArea ? ResolveWrite(name, where) : ResolveRead(name, where);
}

int AttributesOf(const struct stat& st, const char* leaf) {
    int bits = 0;
    if ((st.st_mode & 0222) == 0) bits |= 1;
    if (leaf[0] == '.') bits |= 2;
    if (S_ISDIR(st.st_mode)) bits |= 16;
    return bits;
}

}  // namespace

bool LoadSave_MakeParentFolders(const char* name) {
    Resolution where;
    if (!ResolveWrite(name, where)) return false;
    const std::string save = GetSavePrePend();
    if (!save.empty() && !Directory_CreateRecursive(save.c_str())) return false;
    std::string leaf;
    Fd folder(OpenParentBeneath(where, true, &leaf));
    return folder.fd >= 0;
}

bool LoadSave_DeleteSaveFile(const char* name) {
    Resolution where;
    if (!ResolveWrite(name, where)) return false;
    std::string leaf;
    Fd folder(OpenParentBeneath(where, false, &leaf));
    struct stat st;
    if (folder.fd < 0 || fstatat(folder.fd, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
        return false;
    const Fd held(openat(folder.fd, leaf.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (unlinkat(folder.fd, leaf.c_str(), 0) != 0) return false;
    WrittenFiles_ForgetIfGone(held.fd);
    return true;
}

bool LoadSave_RenameSaveFile(const char* oldName, const char* newName) {
    Resolution from, to;
    if (!ResolveWrite(oldName, from) || !ResolveWrite(newName, to)) return false;
    std::string fromLeaf, toLeaf;
    Fd fromFolder(OpenParentBeneath(from, false, &fromLeaf));
    if (fromFolder.fd < 0) return false;
    struct stat st;
    if (fstatat(fromFolder.fd, fromLeaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) return false;
    // A rename makes no folder: into a folder that does not exist it fails and the file stays where it was.
    Fd toFolder(OpenParentBeneath(to, false, &toLeaf));
    if (toFolder.fd < 0) return false;
    // The file a game moved is marked as one it wrote, whoever put it where it came from (a file this process
    // cannot read, it cannot load either). One that cannot be marked is not moved, and that is told.
    Fd file(openat(fromFolder.fd, fromLeaf.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    std::string unmarked;
    if (file.fd >= 0 && !WrittenFiles_Mark(file.fd, &unmarked)) {
        Console_Tell("WARNING: %s could not be renamed to %s: %s\n", from.text.c_str(), to.text.c_str(),
                     unmarked.c_str());
        return false;
    }
    // A file already under the new name is kept and the rename fails, as it does on the games' own
    // platform: a game never loses a file by renaming another onto it.
    // A rename onto the file's own name changes nothing and succeeds.
    if (renameat2(fromFolder.fd, fromLeaf.c_str(), toFolder.fd, toLeaf.c_str(), RENAME_NOREPLACE) == 0) return true;
    const int error = errno;
    struct stat target;
    const bool taken = fstatat(toFolder.fd, toLeaf.c_str(), &target, AT_SYMLINK_NOFOLLOW) == 0;
    if (taken) return target.st_dev == st.st_dev && target.st_ino == st.st_ino;
    // A file system without the no-replace rename: the name was free just now.
    if ((error != EINVAL && error != ENOSYS) || errno != ENOENT) return false;
    return renameat(fromFolder.fd, fromLeaf.c_str(), toFolder.fd, toLeaf.c_str()) == 0;
}

bool LoadSave_FolderExists(const char* name, bool saveArea) {
    Resolution where;
    if (!Resolve(name, saveArea, where)) return false;
    Fd root(OpenRoot(where));
    if (root.fd < 0) return false;
    Fd folder(OpenBeneath(root.fd, where.realRelative, O_PATH | O_DIRECTORY));
    return folder.fd >= 0;
}

int LoadSave_Attributes(const char* name, bool saveArea) {
    Resolution where;
    if (!Resolve(name, saveArea, where)) return -1;
    std::string leaf;
    Fd folder(OpenParentBeneath(where, false, &leaf));
    struct stat st;
    if (folder.fd < 0 || fstatat(folder.fd, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return -1;
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return -1;
    return AttributesOf(st, leaf.c_str());
}

bool LoadSave_ListMatching(const char* mask, bool saveArea, LoadSave_ListVisit visit, void* context) {
    if (!mask || !mask[0] || !visit) return false;
    std::string text = mask;
    for (char& c : text)
        if (c == '\\') c = '/';
    size_t slash = text.rfind('/');
    std::string pattern = slash == std::string::npos ? text : text.substr(slash + 1);
    std::string folderName = slash == std::string::npos ? "" : text.substr(0, slash);
    if (pattern.empty()) return false;
    // Names written for Windows: "*.*" also matches names without a dot.
    if (pattern == "*.*") pattern = "*";
    Resolution where;
    Fd folder;
    if (folderName.empty()) {
        // The area's own folder: a placeholder leaf resolves into it.
        if (!Resolve("__listing__", saveArea, where)) return false;
        std::string leaf;
        folder.Reset(OpenParentBeneath(where, false, &leaf));
    } else {
        if (!Resolve(folderName.c_str(), saveArea, where)) return false;
        Fd root(OpenRoot(where));
        if (root.fd < 0) return false;
        folder.Reset(OpenBeneath(root.fd, where.realRelative, O_RDONLY | O_DIRECTORY));
    }
    if (folder.fd < 0) return false;
    Fd listing(openat(folder.fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (listing.fd < 0) return false;
    DIR* dir = fdopendir(listing.fd);
    if (!dir) return false;
    listing.Release();
    std::vector<std::pair<std::string, int>> found;
    while (struct dirent* entry = readdir(dir)) {
        if (fnmatch(pattern.c_str(), entry->d_name, FNM_CASEFOLD) != 0) continue;
        struct stat st;
        if (fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) continue;
        found.emplace_back(entry->d_name, AttributesOf(st, entry->d_name));
    }
    closedir(dir);
    // In name order, A-Z and a-z alike, as the games' own platform lists a folder (the folder's own order
    // here is whatever the file system keeps).
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        const int folded = CompareFoldingAsciiCase(a.first, b.first);
        return folded != 0 ? folded < 0 : a.first < b.first;
    });
    for (const auto& [name, attributes] : found) visit(name.c_str(), attributes, context);
    return true;
}

int LoadSave_ReadFileInPieces(const char* name, bool saveArea, LoadSave_PieceVisit visit, void* context) {
    Resolution where;
    if (!Resolve(name, saveArea, where)) return -1;
    struct stat st;
    Fd fd(OpenResolvedRegular(where, &st));
    if (fd.fd < 0) return -1;
    // A piece small enough to stay in the cache while it is visited.
    std::vector<uint8_t> piece(64 * 1024);
    for (;;) {
        ssize_t n = read(fd.fd, piece.data(), piece.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return 0;
        if (n == 0) return 1;
        visit(piece.data(), static_cast<size_t>(n), context);
    }
}

void LoadSave_OnGameLoad() {}
void LoadSave_OnGameLoad(IniFile*) {}

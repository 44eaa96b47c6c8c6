// File sandbox over POSIX paths: the read and write rules, the case-blind fallback lookup, the
// symbolic-link containment check and the whole-file helpers.
#include "platform/sandbox.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/console.h"
#include "platform/file_paths.h"
#include "platform/game_paths.h"
#include "platform/memory.h"
#include "platform/permitted_paths.h"
#include "platform/platform_state.h"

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

bool StrictlyUnder(const std::string& full, const std::string& folder, size_t* rest) {
    return Under(full, folder, rest) && *rest < full.size();
}

bool EqualNoCase(const char* a, const std::string& b) {
    size_t i = 0;
    for (; a[i] && i < b.size(); i++) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
        if (x != y) return false;
    }
    return a[i] == '\0' && i == b.size();
}

// The entry of the folder whose name equals the component without regard to ASCII case; of
// several, the first in byte order, so the choice does not depend on the listing order.
bool FindNoCase(const std::string& folder, const std::string& component, std::string& match) {
    DIR* dir = opendir(folder.c_str());
    if (!dir) return false;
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

// Games written for Windows name their files without caring about case. When the path does not
// exist, each component below the root that misses is looked up again without regard to case;
// the components from the first one that matches nothing on are kept as written.
void MatchCase(std::string& path, size_t rootLength) {
    if (path.size() <= rootLength) return;
    struct stat st;
    if (lstat(path.c_str(), &st) == 0 || errno != ENOENT) return;
    std::string current = path.substr(0, rootLength);  // ends with '/'
    size_t at = rootLength;
    while (at < path.size()) {
        size_t end = path.find('/', at);
        if (end == std::string::npos) end = path.size();
        std::string component = path.substr(at, end - at);
        std::string candidate = current + component;
        std::string match;
        if (lstat(candidate.c_str(), &st) == 0) {
            current = candidate;
        } else if (errno == ENOENT && FindNoCase(current, component, match)) {
            current += match;
        } else {
            current += path.substr(at);
            path = current;
            return;
        }
        if (end < path.size()) current += '/';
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

// A resolved path must stay inside the folder it was re-rooted into once symbolic links are
// followed: a link in the game or save folder that points elsewhere does not open a way out.
bool StaysInside(const std::string& path, const std::string& root) {
    std::string realPath, realRoot;
    if (!Canonical(path, realPath) || !Canonical(root, realRoot)) return false;
    if (realRoot == "/") return true;
    return realPath == realRoot ||
           (realPath.compare(0, realRoot.size(), realRoot) == 0 && realPath[realRoot.size()] == '/');
}

// Case fallback then containment for a path inside root (a folder text ending in '/').
bool SettleInside(std::string& path, const std::string& root) {
    MatchCase(path, root.size());
    return StaysInside(path, root);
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
bool BeginResolve(char* output, size_t size, const char* name, std::string& full, std::string& startFolder,
                  std::string& working, bool& haveWorking) {
    if (!output || size == 0) return false;
    output[0] = '\0';
    if (!Path_MakeFull(full, name)) return false;
    const char* start = GamePaths_GetStartFolder();
    startFolder = start ? start : "";
    haveWorking = WorkingFolder(working);
    if (haveWorking) working = AsFolder(working);
    return true;
}

}  // namespace

void LoadSave_ResolveReadPath(char* output, size_t size, const char* name) {
    std::string full, startFolder, working;
    bool haveWorking;
    if (!BeginResolve(output, size, name, full, startFolder, working, haveWorking)) return;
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
    } else if (FileWhitelist_Contains(g_Platform.PermittedReadPaths, full.c_str())) {
        Deliver(output, size, full);
        return;
    } else {
        return;
    }
    if (!SettleInside(result, root)) return;
    Deliver(output, size, result);
}

void LoadSave_ResolveWritePath(char* output, size_t size, const char* name) {
    std::string full, startFolder, working;
    bool haveWorking;
    if (!BeginResolve(output, size, name, full, startFolder, working, haveWorking)) return;
    const std::string save = GetSavePrePend();

    std::string result;
    std::string root;
    size_t rest = 0;
    bool rerooted = true;
    bool workingItself = false;
    // Without a save folder every name is refused: never rooted at the working or start folder.
    const bool noSave = save.empty();
    if (noSave) {
        rerooted = false;
    } else if (haveWorking && Under(full, working, &rest)) {
        // The working folder itself is never a file to write.
        workingItself = rest == full.size();
        rerooted = !workingItself;
        result = save + full.substr(rest);
        root = save;
    } else if (StrictlyUnder(full, startFolder, &rest)) {
        result = save + full.substr(rest);
        root = save;
    } else if (StrictlyUnder(full, save, &rest)) {
        result = full;
        root = save;
    } else {
        rerooted = false;
    }

    bool listed = !noSave && !workingItself && FileWhitelist_Contains(g_Platform.PermittedWritePaths, full.c_str());
    if (rerooted) {
        if (SettleInside(result, root) && Deliver(output, size, result)) {
            if (listed) DebugConsole->Output("Warning! Save location - redirected to: '%s'\n", output);
            return;
        }
    } else if (listed) {
        if (Deliver(output, size, full)) return;
    }
    output[0] = '\0';
    DebugConsole->Output("Error! not allowing save with filename '%s'\n", full.c_str());
}

void* LoadSave_ReadWholeFile(const char* path, int* size) {
    if (size) *size = 0;
    struct stat st;
    int fd = OpenRegular(path, &st);
    if (fd < 0) return nullptr;
    if (st.st_size > kMaxWholeFile) {
        close(fd);
        return nullptr;
    }
    size_t length = static_cast<size_t>(st.st_size);
    auto* block = static_cast<uint8_t*>(CL_CALLOC(length ? length : 1));
    size_t got = 0;
    while (got < length) {
        ssize_t n = read(fd, block + got, length - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            close(fd);
            CL_FREE(block);
            return nullptr;
        }
        if (n == 0) break;  // the file shrank meanwhile
        got += static_cast<size_t>(n);
    }
    close(fd);
    if (size) *size = static_cast<int>(got);
    return block;
}

void* LoadSave_ReadFileFromBundle(const char* name, int* size) {
    char path[kLoadSavePathSize];
    LoadSave_ResolveReadPath(path, sizeof path, name);
    return LoadSave_ReadWholeFile(path, size);
}

void* LoadSave_ReadFileFromSave(const char* name, int* size) {
    char path[kLoadSavePathSize];
    LoadSave_ResolveWritePath(path, sizeof path, name);
    return LoadSave_ReadWholeFile(path, size);
}

bool LoadSave_ReplaceFile(const char* path, const void* data, int length) {
    if (!path || !path[0] || length < 0 || (!data && length > 0)) return false;
    const char* slash = strrchr(path, '/');
    std::string folder = slash ? std::string(path, static_cast<size_t>(slash - path)) : ".";
    std::string base = slash ? slash + 1 : path;
    if (base.empty()) return false;
    if (slash == path) folder = "/";
    if (base.size() > 200) base.resize(200);  // keep the temporary name within NAME_MAX

    int fd = -1;
    std::string temporary;
    for (int attempt = 0; attempt < 32 && fd < 0; attempt++) {
        char suffix[17];
        RandomSuffix(suffix, 16);
        temporary = folder + (folder.back() == '/' ? "." : "/.") + base + "." + suffix + ".tmp";
        fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) return false;
    }
    if (fd < 0) return false;

    bool ok = WriteAll(fd, static_cast<const uint8_t*>(data), static_cast<size_t>(length));
    struct stat old;
    if (ok && stat(path, &old) == 0 && S_ISREG(old.st_mode)) fchmod(fd, old.st_mode & 07777);
    if (ok) ok = fdatasync(fd) == 0 || errno == EINVAL;
    if (close(fd) != 0) ok = false;
    if (ok) ok = rename(temporary.c_str(), path) == 0;
    if (!ok) unlink(temporary.c_str());
    return ok;
}

bool LoadSave_WriteWholeFile(const char* name, const void* data, int length) {
    char path[kLoadSavePathSize];
    LoadSave_ResolveWritePath(path, sizeof path, name);
    if (!path[0]) return false;
    File_CreatePathDirectories(path);
    return LoadSave_ReplaceFile(path, data, length);
}

bool LoadSave_PathOpens(const char* path) {
    struct stat st;
    int fd = OpenRegular(path, &st);
    if (fd < 0) return false;
    close(fd);
    return true;
}

bool LoadSave_FileExists(const char* name) {
    char path[kLoadSavePathSize];
    LoadSave_ResolveReadPath(path, sizeof path, name);
    return LoadSave_PathOpens(path);
}

bool LoadSave_SaveFileExists(const char* name) {
    char path[kLoadSavePathSize];
    LoadSave_ResolveWritePath(path, sizeof path, name);
    return LoadSave_PathOpens(path);
}

int LoadSave_FileSize(const char* path) {
    struct stat st;
    int fd = OpenRegular(path, &st);
    if (fd < 0) return -1;
    close(fd);
    return st.st_size > kMaxWholeFile ? -1 : static_cast<int>(st.st_size);
}

int LoadSave_BundleFileSize(const char* name) {
    char path[kLoadSavePathSize];
    LoadSave_ResolveReadPath(path, sizeof path, name);
    return LoadSave_FileSize(path);
}

int LoadSave_SaveFileSize(const char* name) {
    char path[kLoadSavePathSize];
    LoadSave_ResolveWritePath(path, sizeof path, name);
    return LoadSave_FileSize(path);
}

void LoadSave_OnGameLoad() {}
void LoadSave_OnGameLoad(IniFile*) {}

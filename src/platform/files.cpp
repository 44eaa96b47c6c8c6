// Folder and file tests, recursive folder creation and deletion, path splitting, environment variables,
// display-text line breaks and two platform constants.
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <vector>

#include "platform/console.h"
#include "platform/game_paths.h"
#include "platform/memory.h"
#include "platform/written_files.h"

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Games name folders with '\'; the disk wants '/'.
std::string NativePath(const char* path) {
    std::string native(path);
    for (char& c : native) {
        if (c == '\\') c = '/';
    }
    return native;
}

char* NewText(const char* begin, size_t length) {
    char* text = static_cast<char*>(CL_ALLOC(length + 1));
    memcpy(text, begin, length);
    text[length] = '\0';
    return text;
}

// Position of the last '\', or with none of the last '/'; -1 when there is neither. Both are ASCII and never
// occur inside a multi-byte UTF-8 sequence, so a byte search finds the same place as a walk by characters.
ptrdiff_t LastSeparator(const char* path) {
    const char* found = strrchr(path, '\\');
    if (!found) found = strrchr(path, '/');
    return found ? found - path : -1;
}

bool IsDrive(const std::string& text) {
    return text.size() == 2 && ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z')) &&
           text[1] == ':';
}

// Opens a folder for reading without following a link in its last component. An unreadable folder is
// made readable through a handle to the folder itself (never through a name that could be swapped for a link).
int OpenFolderNoFollow(int parent, const char* name) {
    int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0 || errno != EACCES) return fd;
    int handle = openat(parent, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (handle < 0) return -1;
    struct stat st;
    char proc[64];
    snprintf(proc, sizeof proc, "/proc/self/fd/%d", handle);
    if (fstat(handle, &st) == 0 && chmod(proc, (st.st_mode & 07777) | S_IRWXU) == 0) {
        fd = openat(handle, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    close(handle);
    return fd;
}

bool DeleteFolderContents(int folder);

// Removes one entry of an open folder; a write-protected folder is given write access when needed. A file
// removed for good lets its written-file record go.
bool RemoveEntry(int folder, const char* name, int flags, bool* madeWritable) {
    const int held = flags == 0 ? openat(folder, name, O_PATH | O_NOFOLLOW | O_CLOEXEC) : -1;
    bool removed = unlinkat(folder, name, flags) == 0;
    if (!removed && (errno == EACCES || errno == EPERM) && !*madeWritable) {
        *madeWritable = true;
        struct stat st;
        removed = fstat(folder, &st) == 0 && fchmod(folder, (st.st_mode & 07777) | S_IRWXU) == 0 &&
                  unlinkat(folder, name, flags) == 0;
    }
    if (held >= 0) {
        if (removed) WrittenFiles_ForgetIfGone(held);
        close(held);
    }
    return removed;
}

bool DeleteFolderContents(int folder) {
    DIR* dir = fdopendir(folder);
    if (!dir) {
        close(folder);
        return false;
    }
    int fd = dirfd(dir);
    bool madeWritable = false;
    bool ok = true;
    while (ok) {
        errno = 0;
        dirent* entry = readdir(dir);
        if (!entry) {
            ok = errno == 0;
            break;
        }
        const char* name = entry->d_name;
        if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) continue;
        bool isFolder = entry->d_type == DT_DIR;
        if (entry->d_type == DT_UNKNOWN) {
            struct stat st;
            if (fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                ok = false;
                break;
            }
            isFolder = S_ISDIR(st.st_mode);
        }
        if (isFolder) {
            int child = OpenFolderNoFollow(fd, name);
            ok = child >= 0 && DeleteFolderContents(child) && RemoveEntry(fd, name, AT_REMOVEDIR, &madeWritable);
        } else {
            ok = RemoveEntry(fd, name, 0, &madeWritable);
        }
    }
    closedir(dir);
    return ok;
}

// Where a link-free walk starts: the save or game folder the path lies in (their own texts are
// trusted and opened as they are), else the root for a full path or the current folder. *parts gets
// the components below the start; false when one of them is "." or ".." (a name that resolves to a
// folder already walked, or above the start).
struct WalkStart {
    std::string root;                // the trusted folder text, "" when none
    std::string startText;           // what is opened as the start
    std::vector<std::string> parts;  // components below it
};

bool SplitForWalk(const std::string& native, WalkStart& out) {
    out.root = native[0] == '/' ? GamePaths_RootOf(native) : "";
    size_t at;
    if (!out.root.empty()) {
        out.startText = out.root;
        at = out.root.size();
    } else if (native[0] == '/') {
        out.startText = "/";
        at = 1;
    } else {
        out.startText = ".";
        at = 0;
    }
    out.parts.clear();
    while (at < native.size()) {
        size_t end = native.find('/', at);
        if (end == std::string::npos) end = native.size();
        std::string part = native.substr(at, end - at);
        if (part == "." || part == "..") return false;
        if (!part.empty()) out.parts.push_back(part);
        at = end + 1;
    }
    return true;
}

// Opens one folder below a handle without following a link: a handle for further *at calls.
int StepInto(int folder, const char* name) {
    int fd = openat(folder, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode)) {
        close(fd);
        return -1;
    }
    return fd;
}

// Walks the first `count` parts below the start; -1 when one is missing, no folder or a link.
int WalkTo(const WalkStart& start, size_t count) {
    int fd = open(start.startText.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    for (size_t i = 0; fd >= 0 && i < count; i++) {
        int next = StepInto(fd, start.parts[i].c_str());
        close(fd);
        fd = next;
    }
    return fd;
}

// mkdir -p for a trusted folder text (the save folder is made on its first write).
bool MakeTrustedFolder(const std::string& folder) {
    for (size_t at = folder.find('/', 1);; at = folder.find('/', at + 1)) {
        std::string part = folder.substr(0, at);
        if (!part.empty() && mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return false;
        if (at == std::string::npos || at + 1 >= folder.size()) break;
    }
    struct stat st;
    return stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

bool File_Exists(const char* name) {
    struct stat st;
    return name && *name && stat(NativePath(name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool Directory_Exists(const char* name) {
    struct stat st;
    return name && *name && stat(NativePath(name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

char* Directory_GetCurrent() {
    char* current = getcwd(nullptr, 0);
    char* text = NewText(current ? current : "", current ? strlen(current) : 0);
    free(current);
    return text;
}

bool Directory_Create(const char* name) { return name && *name && mkdir(NativePath(name).c_str(), 0777) == 0; }

// Windows treats texts shorter than 3 characters as a drive and reports them present. Here "/" exists anyway,
// only a real drive text ("C:") keeps that answer (so a Windows path fails below it rather than making a
// folder named "C:"), and short relative names are made like any other. Each folder is made and entered
// relative to its parent's handle, never through a link at any depth; "." and ".." components are refused.
bool Directory_CreateRecursive(const char* path) {
    if (!path || !*path) return false;
    std::string native = NativePath(path);
    if (native.size() >= 2 && native.back() == '/') native.pop_back();
    if (IsDrive(native)) return true;
    if (native.size() > 2 && IsDrive(native.substr(0, 2)) && native[2] == '/') return false;
    WalkStart start;
    if (!SplitForWalk(native, start)) return false;
    if (!start.root.empty() && !MakeTrustedFolder(start.root)) return false;
    int fd = WalkTo(start, 0);
    for (size_t i = 0; fd >= 0 && i < start.parts.size(); i++) {
        const char* name = start.parts[i].c_str();
        // Another process may make the same folder at the same moment.
        if (mkdirat(fd, name, 0777) != 0 && errno != EEXIST) {
            close(fd);
            return false;
        }
        int next = StepInto(fd, name);
        close(fd);
        fd = next;
    }
    if (fd < 0) return false;
    close(fd);
    return true;
}

bool Directory_DeleteRecursive(const char* path) {
    if (!path || !*path) return false;
    std::string native = NativePath(path);
    WalkStart start;
    // Refused: ".", "..", the file system root, the save or game folder itself.
    if (!SplitForWalk(native, start) || start.parts.empty()) return false;
    int parent = WalkTo(start, start.parts.size() - 1);
    if (parent < 0) return false;
    const char* name = start.parts.back().c_str();
    int folder = OpenFolderNoFollow(parent, name);
    bool ok = folder >= 0 && DeleteFolderContents(folder) && unlinkat(parent, name, AT_REMOVEDIR) == 0;
    close(parent);
    return ok;
}

char* Path_GetDirectory(const char* path) {
    if (!path) return nullptr;
    ptrdiff_t last = LastSeparator(path);
    return NewText(path, last > 0 ? static_cast<size_t>(last) : 0);
}

char* Path_GetName(const char* path) {
    if (!path) return nullptr;
    const char* name = path + LastSeparator(path) + 1;
    return NewText(name, strlen(name));
}

char* Path_GetDrive(const char* path) {
    if (!path) return nullptr;
    return path[0] && path[1] == ':' ? NewText(path, 2) : NewText("", 0);
}

char* Path_GetExtension(const char* path) {
    if (!path) return nullptr;
    const char* component = path;
    for (const char* c = path; *c; ++c) {
        if (IsSeparator(*c)) component = c + 1;
    }
    const char* dot = strrchr(component, '.');
    return dot ? NewText(dot, strlen(dot)) : NewText("", 0);
}

bool Path_IsSeparatorAt(const char* text, int32_t position) {
    if (!text || position < 1) return false;
    size_t length = strlen(text);
    return static_cast<size_t>(position) < length && IsSeparator(text[position]);
}

void Path_RemoveTrailingSeparator(char* text) {
    if (!text) return;
    int32_t last = static_cast<int32_t>(strlen(text)) - 1;
    if (Path_IsSeparatorAt(text, last)) text[last] = '\0';
}

char* Environment_GetVariable(const char* name) {
    const char* value = name ? getenv(name) : nullptr;
    return value ? NewText(value, strlen(value)) : nullptr;
}

int32_t Text_HashToNewline(char* text) {
    if (!text) return 0;
    const unsigned char* in = reinterpret_cast<const unsigned char*>(text);
    unsigned char* out = reinterpret_cast<unsigned char*>(text);
    int32_t count = 0;
    bool afterBackslash = false;
    while (*in) {
        unsigned char first = *in;
        if (first == '#') {
            // "\#" is an escaped '#': it overwrites the backslash already written and counts once.
            if (afterBackslash) out[-1] = '#';
            else {
                *out++ = 13;
                ++count;
            }
            afterBackslash = false;
            ++in;
            continue;
        }
        // A sequence's length comes from its first byte; a sequence cut short by the end stops there.
        int length = first < 0x80 ? 1 : (first & 0x20) ? 3 : 2;
        for (int i = 0; i < length && *in; ++i) *out++ = *in++;
        afterBackslash = first == '\\';
        ++count;
    }
    *out = '\0';
    return count;
}

bool Platform_IsBigEndian() { return std::endian::native == std::endian::big; }

void StringToFont() { ShowMessageBox("StringToFont() not implemented yet"); }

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

#include "platform/console.h"
#include "platform/memory.h"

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

// Removes one entry of an open folder; a write-protected folder is given write access when needed.
bool RemoveEntry(int folder, const char* name, int flags, bool* madeWritable) {
    if (unlinkat(folder, name, flags) == 0) return true;
    if ((errno != EACCES && errno != EPERM) || *madeWritable) return false;
    *madeWritable = true;
    struct stat st;
    if (fstat(folder, &st) != 0 || fchmod(folder, (st.st_mode & 07777) | S_IRWXU) != 0) return false;
    return unlinkat(folder, name, flags) == 0;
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
// folder named "C:"), and short relative names are made like any other. A path with nothing before its last
// separator has the root or the current folder as parent, which always exists.
bool Directory_CreateRecursive(const char* path) {
    if (!path || !*path) return false;
    std::string native = NativePath(path);
    if (native.size() >= 2 && native.back() == '/') native.pop_back();
    if (IsDrive(native) || Directory_Exists(native.c_str())) return true;
    char* parent = Path_GetDirectory(native.c_str());
    bool same = native == parent;
    bool parentReady = same || !*parent || Directory_CreateRecursive(parent);
    CL_FREE(parent);
    if (same) return true;
    if (!parentReady) return false;
    // Another process may make the same folder at the same moment.
    return mkdir(native.c_str(), 0777) == 0 || (errno == EEXIST && Directory_Exists(native.c_str()));
}

bool Directory_DeleteRecursive(const char* path) {
    if (!path || !*path) return false;
    std::string native = NativePath(path);
    // Trailing separators would make the last component follow a link.
    while (native.size() > 1 && native.back() == '/') native.pop_back();
    if (native == "/") return false;
    int folder = OpenFolderNoFollow(AT_FDCWD, native.c_str());
    if (folder < 0 || !DeleteFolderContents(folder)) return false;
    return rmdir(native.c_str()) == 0;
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
    std::string start(path, strnlen(path, 2));
    return IsDrive(start) ? NewText(path, 2) : NewText("", 0);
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

// The '@' unflattening pass, done with folder handles so that no link and no ".." leads out.
#include "shell/at_named_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/console.h"

namespace {

constexpr size_t kMaxName = 2047;

std::vector<std::string> Parts(const std::string& name) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t at = name.find('@', start);
        parts.push_back(name.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) return parts;
        start = at + 1;
    }
}

bool Acceptable(const std::string& part) { return !part.empty() && part != "." && part != ".."; }

// Moves one file; false when it stays.
bool MoveOne(int folder, const std::string& name) {
    std::vector<std::string> parts = Parts(name);
    for (const std::string& part : parts) {
        if (!Acceptable(part)) return false;
    }
    int at = dup(folder);
    if (at < 0) return false;
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        if (mkdirat(at, parts[i].c_str(), 0777) != 0 && errno != EEXIST) {
            close(at);
            return false;
        }
        int next = openat(at, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        close(at);
        if (next < 0) return false;  // a link or a file in the way
        at = next;
    }
    // Never over an existing entry.
    struct stat existing;
    bool moved = fstatat(at, parts.back().c_str(), &existing, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT &&
                 renameat(folder, name.c_str(), at, parts.back().c_str()) == 0;
    close(at);
    return moved;
}

}  // namespace

int MoveAtNamedFiles(const char* folder) {
    int handle = open(folder && folder[0] ? folder : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle < 0) return 0;
    std::vector<std::string> names;
    int listed = dup(handle);
    DIR* listing = listed >= 0 ? fdopendir(listed) : nullptr;
    if (!listing && listed >= 0) close(listed);
    if (listing) {
        while (dirent* entry = readdir(listing)) {
            std::string name = entry->d_name;
            if (name.size() > kMaxName || name.find('@') == std::string::npos || name[0] == '.') continue;
            struct stat info;
            if (fstatat(handle, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
            if (!S_ISREG(info.st_mode) || (info.st_mode & S_IWUSR) == 0) continue;
            names.push_back(name);
        }
        closedir(listing);
    }
    int moved = 0;
    for (const std::string& name : names) {
        if (MoveOne(handle, name)) ++moved;
        else DebugConsole->Output("The file %s stays where it is\n", name.c_str());
    }
    close(handle);
    return moved;
}

// The '@' unflattening pass, done with folder handles so that no link and no ".." leads out.
#include "shell/at_named_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

namespace {

// Splits a name at its '@' signs; false when a part could leave the folder or name nothing.
bool SplitAtName(const std::string& name, std::vector<std::string>& parts) {
    parts.clear();
    size_t start = 0;
    for (size_t at; (at = name.find('@', start)) != std::string::npos; start = at + 1) parts.push_back(name.substr(start, at - start));
    parts.push_back(name.substr(start));
    for (const std::string& part : parts) {
        if (part.empty() || part == "." || part == "..") return false;
    }
    return parts.size() > 1;
}

// Moves one file to the folders its parts name, beneath the folder handle; never through a link.
bool MoveAtNamedFile(int folder, const std::string& name, const std::vector<std::string>& parts) {
    int current = dup(folder);
    if (current < 0) return false;
    bool moved = false;
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        const char* part = parts[i].c_str();
        if (mkdirat(current, part, 0755) != 0 && errno != EEXIST) break;
        int next = openat(current, part, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        close(current);
        current = next;
        if (current < 0) return false;
        if (i + 2 == parts.size()) {
            // An existing file of the target name is kept: the flattened one stays beside it.
            moved = renameat2(folder, name.c_str(), current, parts.back().c_str(), RENAME_NOREPLACE) == 0;
        }
    }
    close(current);
    return moved;
}

}  // namespace

int32_t MoveAtNamedFiles(const char* folder, const char* keep) {
    int handle = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle < 0) return 0;
    std::vector<std::string> names;
    if (DIR* listing = fdopendir(dup(handle))) {
        while (dirent* entry = readdir(listing)) {
            std::string name = entry->d_name;
            if (name.empty() || name[0] == '.' || name.size() > 2047 || name.find('@') == std::string::npos) continue;
            if (keep && name == keep) continue;
            struct stat info;
            if (fstatat(handle, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
            if (!S_ISREG(info.st_mode) || (info.st_mode & S_IWUSR) == 0) continue;
            names.push_back(name);
        }
        closedir(listing);
    }
    int32_t moved = 0;
    std::vector<std::string> parts;
    for (const std::string& name : names) {
        if (SplitAtName(name, parts) && MoveAtNamedFile(handle, name, parts)) ++moved;
    }
    close(handle);
    return moved;
}

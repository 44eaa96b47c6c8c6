// Folder creation for file paths.
#include "platform/file_paths.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>

namespace {

bool IsFolder(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// mkdir -p: walks down from the first component, making each missing folder.
bool CreateRecursive(const std::string& folder) {
    if (folder.empty() || IsFolder(folder)) return true;
    for (size_t at = folder.find('/', 1);; at = folder.find('/', at + 1)) {
        std::string part = folder.substr(0, at);
        if (!part.empty() && mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return false;
        if (at == std::string::npos) break;
    }
    return IsFolder(folder);
}

}  // namespace

bool File_CreatePathDirectories(const char* path) {
    if (!path) return false;
    std::string folder(path);
    for (char& c : folder)
        if (c == '\\') c = '/';
    size_t slash = folder.rfind('/');
    if (slash == std::string::npos) return false;
    folder.erase(slash);
    return CreateRecursive(folder);
}

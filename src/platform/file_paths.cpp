// Folder creation for file paths.
#include "platform/file_paths.h"

#include <string>

#include "platform/files.h"

bool File_CreatePathDirectories(const char* path) {
    if (!path) return false;
    std::string folder(path);
    for (char& c : folder)
        if (c == '\\') c = '/';
    size_t slash = folder.rfind('/');
    if (slash == std::string::npos) return false;
    folder.erase(slash);
    // The same link-free walk as every folder creation.
    return Directory_CreateRecursive(folder.empty() ? "/" : folder.c_str());
}

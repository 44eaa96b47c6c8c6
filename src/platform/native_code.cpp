// Native code loaded from judged open files through a private folder of names.
#include "platform/native_code.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/game_paths.h"
#include "platform/temp_folder.h"
#include "port/shared_library.h"

namespace {

// Shared objects beside a library that are offered to it, at most.
constexpr size_t kMaxNeighbours = 64;

std::string DescriptorName(int fd) {
    char name[64];
    snprintf(name, sizeof name, "/proc/self/fd/%d", fd);
    return name;
}

// A name the loader may be asked for: "lib.so", "lib.so.1" and the like.
bool LooksShared(const char* name) {
    const char* at = strstr(name, ".so");
    return at && (at[3] == '\0' || at[3] == '.');
}

}  // namespace

void* NativeCode_Load(const char* path, bool insideGameFolder, std::string* why, bool* refused) {
    std::string reason;
    const int fd = GamePaths_OpenNativeCode(path, insideGameFolder, &reason);
    if (refused) *refused = fd < 0;
    if (fd < 0) {
        if (why) *why = reason;
        return nullptr;
    }
    // Where the opened file lies, and its name there.
    char real[PATH_MAX];
    const ssize_t length = readlink(DescriptorName(fd).c_str(), real, sizeof real - 1);
    const std::string file = length > 0 ? std::string(real, static_cast<size_t>(length)) : std::string();
    const size_t slash = file.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : file.substr(0, slash);
    const std::string leaf = slash == std::string::npos ? std::string() : file.substr(slash + 1);
    const std::string names = leaf.empty() ? std::string() : TempDirectory_MakePrivate("cl_lib_");
    if (names.empty()) {
        // No private folder: the open file alone (its $ORIGIN is not its folder).
        void* library = SharedLibrary_OpenFile(fd, path);
        if (!library && why) *why = SharedLibrary_LastError();
        return library;
    }
    std::vector<int> held = {fd};
    std::vector<std::string> made;
    auto offer = [&](const std::string& name, int descriptor) {
        const std::string link = names + "/" + name;
        if (symlink(DescriptorName(descriptor).c_str(), link.c_str()) == 0) made.push_back(link);
    };
    offer(leaf, fd);
    if (DIR* listing = opendir(folder.empty() ? "/" : folder.c_str())) {
        while (const dirent* entry = readdir(listing)) {
            if (made.size() > kMaxNeighbours) break;
            if (entry->d_name == leaf || !LooksShared(entry->d_name)) continue;
            std::string ignored;
            const int neighbour = GamePaths_OpenNativeCode((folder + "/" + entry->d_name).c_str(), insideGameFolder, &ignored);
            if (neighbour < 0) continue;
            held.push_back(neighbour);
            offer(entry->d_name, neighbour);
        }
        closedir(listing);
    }
    const std::string name = names + "/" + leaf;
    void* library = made.empty() ? nullptr : SharedLibrary_Open(name.c_str());
    std::string error = made.empty() ? "no name could be made for it" : SharedLibrary_LastError();
    // The loader names the file by its private name: the reason names it as the caller knows it.
    for (size_t at; (at = error.find(name)) != std::string::npos;) error.replace(at, name.size(), path);
    for (const std::string& link : made) unlink(link.c_str());
    rmdir(names.c_str());
    for (int descriptor : held) close(descriptor);
    if (!library && why) *why = error;
    return library;
}

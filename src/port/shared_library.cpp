// Shared objects through dlopen.
#include "port/shared_library.h"

#include <dlfcn.h>
#include <link.h>
#include <limits.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <mutex>
#include <utility>
#include <vector>

namespace {
thread_local std::string t_lastError;

void KeepError() {
    const char* text = dlerror();
    t_lastError = text ? text : "";
}
}  // namespace

void* SharedLibrary_Open(const char* fullPath) {
    t_lastError.clear();
    // A name without a folder would make dlopen search the system paths: only full paths are taken.
    if (!fullPath || fullPath[0] != '/') {
        t_lastError = "not a full path";
        return nullptr;
    }
    void* library = dlopen(fullPath, RTLD_NOW | RTLD_LOCAL);
    if (!library) KeepError();
    return library;
}

namespace {

// The objects loaded from open files and their descriptors. The loader knows such an object by the name
// "/proc/self/fd/N" and hands it back for that name as long as it stays loaded: the descriptor is kept open
// until then, so that its number never names another file. Loaded objects are the process's, not a run's:
// the list is kept for the process, outside the state records.
struct LoadedFromFile {
    void* library;
    int fd;
};
std::mutex s_fromFileLock;
std::vector<LoadedFromFile>& FromFile() {
    static std::vector<LoadedFromFile>* list = new std::vector<LoadedFromFile>();  // lives until the process ends
    return *list;
}

std::string FdName(int fd) {
    char name[64];
    snprintf(name, sizeof name, "/proc/self/fd/%d", fd);
    return name;
}

}  // namespace

void* SharedLibrary_OpenFile(int fd, const char* shownAs) {
    t_lastError.clear();
    if (fd < 0) {
        t_lastError = "no file";
        return nullptr;
    }
    const std::string name = FdName(fd);
    std::lock_guard<std::mutex> hold(s_fromFileLock);
    void* library = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        KeepError();
        // The loader names the file by the descriptor: the reason names it as the caller knows it.
        if (shownAs && t_lastError.compare(0, name.size(), name) == 0) t_lastError.replace(0, name.size(), shownAs);
        close(fd);
        return nullptr;
    }
    FromFile().push_back({library, fd});
    return library;
}

void* SharedLibrary_Symbol(void* library, const char* name) {
    if (!library || !name) return nullptr;
    dlerror();
    void* symbol = dlsym(library, name);
    if (!symbol) KeepError();
    return symbol;
}

void SharedLibrary_Close(void* library) {
    if (!library) return;
    std::lock_guard<std::mutex> hold(s_fromFileLock);
    dlclose(library);
    // A descriptor is closed only once no object is loaded by its name or as its file any more.
    std::vector<LoadedFromFile>& list = FromFile();
    for (size_t i = list.size(); i-- > 0;) {
        if (list[i].library != library) continue;
        if (void* still = dlopen(FdName(list[i].fd).c_str(), RTLD_LAZY | RTLD_NOLOAD)) {
            dlclose(still);
            continue;
        }
        close(list[i].fd);
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

std::string SharedLibrary_LastError() { return t_lastError; }

std::vector<std::string> SharedLibrary_ProgramSearchFolders() {
    std::vector<std::string> folders;
    void* program = dlopen(nullptr, RTLD_LAZY | RTLD_NOLOAD);
    if (!program) return folders;
    Dl_serinfo size;
    if (dlinfo(program, RTLD_DI_SERINFOSIZE, &size) == 0 && size.dls_size >= sizeof(Dl_serinfo)) {
        std::vector<max_align_t> room(size.dls_size / sizeof(max_align_t) + 1);
        auto* info = reinterpret_cast<Dl_serinfo*>(room.data());
        info->dls_size = size.dls_size;
        info->dls_cnt = size.dls_cnt;
        if (dlinfo(program, RTLD_DI_SERINFO, info) == 0)
            for (unsigned i = 0; i < info->dls_cnt; i++) folders.emplace_back(info->dls_serpath[i].dls_name);
    }
    dlclose(program);
    return folders;
}

std::vector<std::string> SharedLibrary_LoadedNames() {
    std::vector<std::string> names;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* out) {
            static_cast<std::vector<std::string>*>(out)->emplace_back(info->dlpi_name ? info->dlpi_name : "");
            return 0;
        },
        &names);
    return names;
}

std::string Process_ExecutableFolder() {
    char path[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return {};
    path[length] = '\0';
    std::string text(path);
    size_t slash = text.rfind('/');
    return slash == std::string::npos ? std::string() : text.substr(0, slash);
}

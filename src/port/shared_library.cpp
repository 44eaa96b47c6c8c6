// Shared objects through dlopen.
#include "port/shared_library.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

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

void* SharedLibrary_Symbol(void* library, const char* name) {
    if (!library || !name) return nullptr;
    dlerror();
    void* symbol = dlsym(library, name);
    if (!symbol) KeepError();
    return symbol;
}

void SharedLibrary_Close(void* library) {
    if (library) dlclose(library);
}

std::string SharedLibrary_LastError() { return t_lastError; }

std::string Process_ExecutableFolder() {
    char path[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return {};
    path[length] = '\0';
    std::string text(path);
    size_t slash = text.rfind('/');
    return slash == std::string::npos ? std::string() : text.substr(0, slash);
}

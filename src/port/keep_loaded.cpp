#include "port/keep_loaded.h"

#include <dlfcn.h>
#include <link.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The OpenGL and EGL dispatch libraries and their vendor halves (libEGL, libEGL_mesa, libGLX, libGLdispatch,
// libOpenGL ...). libEGL takes a thread key of the process each time it is loaded and never gives it back.
bool IsGlLibrary(const char* path) {
    const char* slash = strrchr(path, '/');
    const char* name = slash ? slash + 1 : path;
    return strncmp(name, "libEGL", 6) == 0 || strncmp(name, "libGL", 5) == 0 || strncmp(name, "libOpenGL", 9) == 0;
}

}  // namespace

void Port_KeepLoadedLibraries() {
    std::vector<std::string> names;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            if (info->dlpi_name && info->dlpi_name[0]) static_cast<std::vector<std::string>*>(data)->emplace_back(info->dlpi_name);
            return 0;
        },
        &names);
    // The sanitizer build keeps every library, so what each kept is still named when the leak check runs.
    constexpr bool kKeepEvery =
#if defined(CL_SANITIZE)
        true;
#else
        false;
#endif
    if (!kKeepEvery) std::erase_if(names, [](const std::string& name) { return !IsGlLibrary(name.c_str()); });
    // The handle is kept on purpose: with RTLD_NODELETE the library outlives every later dlclose.
    for (const std::string& name : names) dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

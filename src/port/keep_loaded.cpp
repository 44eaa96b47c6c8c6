#include "port/keep_loaded.h"

#if defined(CL_SANITIZE)
#include <dlfcn.h>
#include <link.h>

#include <string>
#include <vector>
#endif

void Port_KeepLoadedLibraries() {
#if defined(CL_SANITIZE)
    std::vector<std::string> names;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            if (info->dlpi_name && info->dlpi_name[0]) static_cast<std::vector<std::string>*>(data)->emplace_back(info->dlpi_name);
            return 0;
        },
        &names);
    // The handle is kept on purpose: with RTLD_NODELETE the library outlives every later dlclose.
    for (const std::string& name : names) dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
#endif
}

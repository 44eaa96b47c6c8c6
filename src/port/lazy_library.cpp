#include "port/lazy_library.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

void* LazyLibrary_Symbol(LazyLibrary& library, const char* symbol) {
    std::call_once(library.opened, [&library] {
        // Global, as a library named at link time would be: what it loads in turn may look its symbols up.
        library.handle = dlopen(library.soname, RTLD_NOW | RTLD_GLOBAL);
        if (!library.handle) {
            fprintf(stderr, "Cannot load %s: %s\n", library.soname, dlerror());
            abort();
        }
    });
    // Looked up through the handle: the library's own definition, never the forwarder of the same name.
    void* address = dlsym(library.handle, symbol);
    if (!address) {
        fprintf(stderr, "%s has no %s\n", library.soname, symbol);
        abort();
    }
    return address;
}

bool LazyLibrary_Present(const char* soname) {
    void* handle = dlopen(soname, RTLD_LAZY | RTLD_NOLOAD);
    if (!handle) return false;
    dlclose(handle);
    return true;
}

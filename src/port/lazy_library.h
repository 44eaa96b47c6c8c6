// Shared libraries opened the first time one of their functions is called. A run that never calls into such
// a library (most games never extract a zip) never pays for loading it and everything it pulls in. The
// library's functions are defined in port/ under their own names, so callers include the library's headers
// and call it as before; a function not defined there fails to link.
#pragma once

#include <mutex>

struct LazyLibrary {
    const char* soname;
    std::once_flag opened;
    void* handle;
};

// The library's own definition of `symbol`, opening the library on first use. A library or symbol that
// cannot be had ends the process with a message, as a missing library at start-up would.
void* LazyLibrary_Symbol(LazyLibrary& library, const char* symbol);

// Whether the library is in the process: opened here or loaded by anything else.
bool LazyLibrary_Present(const char* soname);

// Defines `ret name params`, calling the library's `name` with `args`; the address is looked up once.
#define CL_LAZY_FORWARD(library, ret, name, params, args)                                               \
    extern "C" ret name params {                                                                        \
        static const auto real = reinterpret_cast<decltype(&name)>(LazyLibrary_Symbol(library, #name)); \
        return real args;                                                                               \
    }

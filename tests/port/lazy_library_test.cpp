// Libraries opened on first use: a real library's own definitions are found, and a library or function that
// cannot be had ends the process with a message naming it, as a missing library at start-up would.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <zlib.h>

#include <cstring>

#include "port/lazy_library.h"

namespace {

TEST(LazyLibrary, FindsTheLibrarysOwnDefinitionAndOpensItOnce) {
    static LazyLibrary zlib{"libz.so.1", {}, nullptr};
    auto version = reinterpret_cast<const char* (*)()>(LazyLibrary_Symbol(zlib, "zlibVersion"));
    ASSERT_NE(version, nullptr);
    EXPECT_STREQ(version(), zlibVersion());
    void* handle = zlib.handle;
    EXPECT_NE(LazyLibrary_Symbol(zlib, "crc32"), nullptr);
    EXPECT_EQ(zlib.handle, handle) << "the second look-up reuses the open library";
    EXPECT_TRUE(LazyLibrary_Present("libz.so.1"));
    EXPECT_FALSE(LazyLibrary_Present("libcl-no-such-library.so.9"));
}

TEST(LazyLibrary, WhatCannotBeHadEndsTheProcessNamingIt) {
    struct LazyCase {
        const char* soname;
        const char* symbol;
        const char* message;
    };
    const LazyCase cases[] = {
        {"libcl-no-such-library.so.9", "anything", "Cannot load libcl-no-such-library.so.9"},
        {"libz.so.1", "cl_no_such_function", "libz.so.1 has no cl_no_such_function"},
    };
    for (const LazyCase& c : cases) {
        SCOPED_TRACE(c.soname);
        const auto lookUp = [&c] {
            LazyLibrary library{c.soname, {}, nullptr};
            LazyLibrary_Symbol(library, c.symbol);
        };
        EXPECT_DEATH(lookUp(), c.message);
    }
}

}  // namespace

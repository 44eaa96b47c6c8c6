// The system loader's cache, read from the system's own file (made by its ldconfig) and from damaged copies.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/loader_cache.h"

namespace {

std::string ReadSystemCache() {
    std::ifstream in("/etc/ld.so.cache", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The C library this program runs on is in the cache, as a file that exists, of this machine's kind.
TEST(LoaderCache, TheSystemsCacheNamesItsCLibraryAsAFileThatExists) {
    const std::string bytes = ReadSystemCache();
    if (bytes.empty()) GTEST_SKIP() << "this system keeps no loader cache";
    std::vector<LoaderCacheEntry> entries;
    ASSERT_TRUE(LoaderCache_Parse(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &entries));
    bool found = false;
    for (const LoaderCacheEntry& entry : entries) {
        if (entry.name != "libc.so.6" || !entry.ownKind) continue;
        struct stat st;
        EXPECT_EQ(stat(entry.path.c_str(), &st), 0) << entry.path;
        found = true;
    }
    EXPECT_TRUE(found);
}

// Cut anywhere, or with a count that runs past the end, a cache gives nothing rather than names from outside it.
TEST(LoaderCache, ACutOrOvercountedCacheGivesNothing) {
    const std::string bytes = ReadSystemCache();
    if (bytes.size() < 64) GTEST_SKIP() << "this system keeps no loader cache";
    std::vector<LoaderCacheEntry> entries;
    for (size_t cut : {size_t{0}, size_t{20}, size_t{47}, size_t{48} + 23, size_t{48} + 24 * 10 + 5, bytes.size() / 2}) {
        SCOPED_TRACE(cut);
        const bool read = LoaderCache_Parse(reinterpret_cast<const uint8_t*>(bytes.data()), cut, &entries);
        EXPECT_FALSE(read);
        EXPECT_TRUE(entries.empty());
    }
    std::string overcounted = bytes;
    overcounted[20] = '\xff';
    overcounted[21] = '\xff';
    EXPECT_FALSE(LoaderCache_Parse(reinterpret_cast<const uint8_t*>(overcounted.data()), overcounted.size(), &entries));
}

}  // namespace

// The system loader's cache of libraries, read as the loader reads its current form: a header
// "glibc-ld.so.cache1.1", then entries of 24 bytes whose names and paths are offsets into the same bytes. An
// older form ("ld.so-1.7.0" and its entries) may come first.
#include "platform/loader_cache.h"

#include <cstring>

namespace {

constexpr char kOldMagic[] = "ld.so-1.7.0";
constexpr char kNewMagic[] = "glibc-ld.so.cache1.1";
constexpr size_t kOldHeader = 16;  // magic (11 bytes, padded to 12) and the count of entries
constexpr size_t kOldEntry = 12;
constexpr size_t kNewHeader = 48;
constexpr size_t kNewEntry = 24;
// The kind of a library of this machine: the system's C library, 64-bit x86.
constexpr int32_t kOwnKind = 0x0303;
// Bounds no real cache comes near.
constexpr uint32_t kMaxEntries = 1u << 20;

uint32_t Word(const uint8_t* at) {
    uint32_t value;
    memcpy(&value, at, sizeof value);
    return value;
}

// The text at the offset, ended by a zero byte within the bytes.
bool TextAt(const uint8_t* base, size_t size, uint32_t offset, std::string* text) {
    if (offset >= size) return false;
    const void* end = memchr(base + offset, '\0', size - offset);
    if (!end) return false;
    text->assign(reinterpret_cast<const char*>(base + offset), static_cast<const uint8_t*>(end) - (base + offset));
    return true;
}

}  // namespace

bool LoaderCache_Parse(const uint8_t* data, size_t size, std::vector<LoaderCacheEntry>* entries) {
    entries->clear();
    if (!data) return false;
    size_t start = 0;
    if (size >= kOldHeader && memcmp(data, kOldMagic, sizeof kOldMagic - 1) == 0) {
        const uint32_t count = Word(data + 12);
        if (count > kMaxEntries) return false;
        start = kOldHeader + static_cast<size_t>(count) * kOldEntry;
        start = (start + 7) & ~static_cast<size_t>(7);  // the current form follows, aligned to 8 bytes
    }
    if (start > size || size - start < kNewHeader || memcmp(data + start, kNewMagic, sizeof kNewMagic - 1) != 0)
        return false;
    const uint8_t* base = data + start;
    const size_t room = size - start;
    const uint32_t count = Word(base + 20);
    if (count > kMaxEntries || static_cast<size_t>(count) > (room - kNewHeader) / kNewEntry) return false;
    entries->reserve(count);
    for (uint32_t i = 0; i < count; i++) {
        const uint8_t* at = base + kNewHeader + static_cast<size_t>(i) * kNewEntry;
        int32_t flags;
        memcpy(&flags, at, sizeof flags);
        uint64_t processors;
        memcpy(&processors, at + 16, sizeof processors);
        LoaderCacheEntry entry;
        // Offsets count from the start of the current form.
        if (!TextAt(base, room, Word(at + 4), &entry.name) || !TextAt(base, room, Word(at + 8), &entry.path)) {
            entries->clear();
            return false;
        }
        entry.ownKind = flags == kOwnKind;
        entry.anyProcessor = processors == 0;
        entries->push_back(std::move(entry));
    }
    return true;
}

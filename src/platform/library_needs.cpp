// The dynamic section of a 64-bit ELF shared object: the names it has the loader map, its run paths and its own name.
#include "platform/library_needs.h"

#include <elf.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace {

// Bounds that no real object comes near: a damaged header cannot make the reader take much memory or time.
constexpr size_t kMaxSegments = 4096;
constexpr size_t kMaxDynamicEntries = 1 << 16;
constexpr size_t kMaxName = 4096;
constexpr size_t kMaxNames = 4096;

// Reads exactly size bytes at offset; false past the end or on a failed read.
struct NeedsSource {
    const uint8_t* data = nullptr;
    size_t size = 0;
    int fd = -1;

    bool Read(uint64_t offset, void* out, size_t length) const {
        if (fd < 0) {
            if (offset > size || length > size - offset) return false;
            memcpy(out, data + offset, length);
            return true;
        }
        auto* at = static_cast<uint8_t*>(out);
        while (length > 0) {
            if (offset > static_cast<uint64_t>(INT64_MAX)) return false;
            const ssize_t n = pread(fd, at, length, static_cast<off_t>(offset));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            at += n;
            offset += static_cast<uint64_t>(n);
            length -= static_cast<size_t>(n);
        }
        return true;
    }
};

// Where an address of the object lies in the file: the loaded segment whose file bytes hold it, and how many
// of those bytes follow it there.
bool FileOffsetOf(const std::vector<Elf64_Phdr>& loads, uint64_t address, uint64_t* offset, uint64_t* room) {
    for (const Elf64_Phdr& load : loads) {
        if (address < load.p_vaddr || address - load.p_vaddr >= load.p_filesz) continue;
        const uint64_t into = address - load.p_vaddr;
        if (load.p_offset > UINT64_MAX - into) return false;
        *offset = load.p_offset + into;
        *room = load.p_filesz - into;
        return true;
    }
    return false;
}

// A name of the string table, ended by its zero byte within the table and within the segment that holds it.
bool ReadName(const NeedsSource& source, uint64_t table, uint64_t tableRoom, uint64_t at, std::string* name) {
    if (at >= tableRoom) return false;
    const uint64_t room = tableRoom - at;
    char piece[kMaxName];
    const size_t length = static_cast<size_t>(room < sizeof piece ? room : sizeof piece);
    // A name near the end of the file: read what there is, up to its end.
    size_t got = length;
    while (got > 0 && !source.Read(table + at, piece, got)) got = got > 64 ? got / 2 : got - 1;
    const void* end = got ? memchr(piece, '\0', got) : nullptr;
    if (!end) return false;
    name->assign(piece, static_cast<size_t>(static_cast<const char*>(end) - piece));
    return true;
}

LibraryNeedsRead ReadNeeds(const NeedsSource& source, LibraryNeeds* needs) {
    *needs = LibraryNeeds();
    Elf64_Ehdr header;
    if (!source.Read(0, &header, sizeof header) || memcmp(header.e_ident, ELFMAG, SELFMAG) != 0)
        return LibraryNeedsRead::Foreign;
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    constexpr unsigned char kOwnOrder = ELFDATA2LSB;
#else
    constexpr unsigned char kOwnOrder = ELFDATA2MSB;
#endif
    if (header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_ident[EI_DATA] != kOwnOrder) return LibraryNeedsRead::Foreign;
    if (header.e_phnum == 0) return LibraryNeedsRead::Read;
    if (header.e_phentsize != sizeof(Elf64_Phdr) || header.e_phnum >= PN_XNUM || header.e_phnum > kMaxSegments)
        return LibraryNeedsRead::Damaged;
    std::vector<Elf64_Phdr> segments(header.e_phnum);
    if (!source.Read(header.e_phoff, segments.data(), segments.size() * sizeof(Elf64_Phdr)))
        return LibraryNeedsRead::Damaged;
    std::vector<Elf64_Phdr> loads;
    const Elf64_Phdr* dynamic = nullptr;
    for (const Elf64_Phdr& segment : segments) {
        if (segment.p_type == PT_LOAD) loads.push_back(segment);
        if (segment.p_type == PT_DYNAMIC && !dynamic) dynamic = &segment;
    }
    if (!dynamic) return LibraryNeedsRead::Read;
    // The loader reads the section where it is loaded: through the loaded segments, not its own file offset.
    uint64_t offset = 0, room = 0;
    if (!FileOffsetOf(loads, dynamic->p_vaddr, &offset, &room)) return LibraryNeedsRead::Damaged;
    const uint64_t count = (room < dynamic->p_memsz ? room : dynamic->p_memsz) / sizeof(Elf64_Dyn);
    // Each name's place in the string table, by the list it goes to.
    std::vector<std::pair<uint64_t, std::vector<std::string>*>> names;
    std::vector<std::pair<uint64_t, std::vector<std::string>*>> paths;
    uint64_t strtab = 0, strsz = 0, sonameAt = 0;
    bool haveStrtab = false, haveStrsz = false, haveSoname = false;
    for (uint64_t i = 0; i < count && i < kMaxDynamicEntries; i++) {
        Elf64_Dyn entry;
        if (!source.Read(offset + i * sizeof entry, &entry, sizeof entry)) return LibraryNeedsRead::Damaged;
        if (entry.d_tag == DT_NULL) break;
        switch (entry.d_tag) {
            case DT_NEEDED: names.emplace_back(entry.d_un.d_val, &needs->needed); break;
            case DT_AUXILIARY: names.emplace_back(entry.d_un.d_val, &needs->auxiliary); break;
            case DT_FILTER: names.emplace_back(entry.d_un.d_val, &needs->filters); break;
            case DT_RPATH: paths.emplace_back(entry.d_un.d_val, &needs->rpath); break;
            case DT_RUNPATH:
                paths.emplace_back(entry.d_un.d_val, &needs->runPath);
                needs->hasRunPath = true;
                break;
            // The loader takes the first of these, as it keeps one of each.
            case DT_SONAME:
                if (!haveSoname) sonameAt = entry.d_un.d_val, haveSoname = true;
                break;
            case DT_FLAGS_1: needs->noDefaultFolders = (entry.d_un.d_val & DF_1_NODEFLIB) != 0; break;
            case DT_STRTAB: strtab = entry.d_un.d_ptr, haveStrtab = true; break;
            case DT_STRSZ: strsz = entry.d_un.d_val, haveStrsz = true; break;
            default: break;
        }
        if (names.size() + paths.size() > kMaxNames) return LibraryNeedsRead::Damaged;
    }
    if (names.empty() && paths.empty() && !haveSoname) return LibraryNeedsRead::Read;
    uint64_t table = 0, tableRoom = 0;
    if (!haveStrtab || !FileOffsetOf(loads, strtab, &table, &tableRoom)) return LibraryNeedsRead::Damaged;
    if (haveStrsz && strsz < tableRoom) tableRoom = strsz;
    std::string name;
    for (const auto& [at, list] : names) {
        if (!ReadName(source, table, tableRoom, at, &name)) return LibraryNeedsRead::Damaged;
        list->push_back(name);
    }
    if (haveSoname && !ReadName(source, table, tableRoom, sonameAt, &needs->soname)) return LibraryNeedsRead::Damaged;
    for (const auto& [at, list] : paths) {
        if (!ReadName(source, table, tableRoom, at, &name)) return LibraryNeedsRead::Damaged;
        // A run path of nothing names no folder; within one, an empty entry is the working folder.
        if (name.empty()) continue;
        for (size_t start = 0;;) {
            const size_t colon = name.find(':', start);
            list->push_back(name.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
            if (colon == std::string::npos) break;
            start = colon + 1;
        }
    }
    // The loader reads no DT_RPATH of an object that has a DT_RUNPATH.
    if (needs->hasRunPath) needs->rpath.clear();
    return LibraryNeedsRead::Read;
}

}  // namespace

LibraryNeedsRead LibraryNeeds_FromMemory(const uint8_t* data, size_t size, LibraryNeeds* needs) {
    NeedsSource source;
    source.data = data;
    source.size = data ? size : 0;
    return ReadNeeds(source, needs);
}

LibraryNeedsRead LibraryNeeds_FromFile(int fd, LibraryNeeds* needs) {
    NeedsSource source;
    source.fd = fd;
    if (fd < 0) return LibraryNeedsRead::Foreign;
    return ReadNeeds(source, needs);
}

// Zip extraction over libzip, reading the archive through the sandbox.
#include "data/zip.h"

#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/console.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "platform/sandbox.h"

namespace {

// Longest output name; longer ones are refused, never cut.
constexpr size_t kMaxOutputName = 1023;

// Whether a member's name, taken below the destination folder, stays inside it: ".." may step back out of
// the member's own folders but never above the destination. Both separators count, and a name that begins
// with a drive ("C:") names no place below the destination. A leading separator only doubles the one that
// joins the name to the folder, so "/a.txt" lands in the destination as "a.txt" does. An empty name names
// no file.
bool NameStaysInside(const std::string& name) {
    if (name.empty()) return false;
    if (name.size() >= 2 && name[1] == ':') return false;
    int64_t depth = 0;
    size_t at = 0;
    while (at <= name.size()) {
        size_t end = name.find_first_of("/\\", at);
        if (end == std::string::npos) end = name.size();
        if (end - at == 2 && name.compare(at, 2, "..") == 0) {
            if (--depth < 0) return false;
        } else if (end > at && !(end - at == 1 && name[at] == '.')) {
            depth++;
        }
        at = end + 1;
    }
    return true;
}

// An entry that was not written: first a line of its own naming the entry and why, then the failure
// line, which ends without a line end. `unended` says whether the last thing this extraction wrote was
// such an unended line, so the next reason starts a line of its own.
void Failed(const char* why, const std::string& name, bool& unended) {
    DebugConsole->Output("%sUNZIP: %s: %s\n", unended ? "\n" : "", name.c_str(), why);
    DebugConsole->Output("UNZIP: Failed to write compressed file entry :o");
    unended = true;
}

// Reads exactly `size` bytes of the entry into a new block (*block, which the caller frees); false when the
// data is short, damaged or encrypted. The block grows with the bytes that arrive, so an entry that only
// declares a large size costs no more memory than the data it really holds.
bool ReadEntry(zip_t* archive, zip_uint64_t index, uint8_t** block, zip_uint64_t size) {
    constexpr zip_uint64_t kFirstBlock = 65536;
    zip_uint64_t capacity = std::min(size, kFirstBlock);
    *block = static_cast<uint8_t*>(CL_ALLOC(capacity > 0 ? static_cast<size_t>(capacity) : 1));
    zip_file_t* file = zip_fopen_index(archive, index, 0);
    if (!file) return false;
    zip_uint64_t done = 0;
    bool ok = true;
    while (done < size) {
        if (done == capacity) {
            capacity = std::min(size, capacity * 2);
            *block = static_cast<uint8_t*>(CL_REALLOC(*block, static_cast<size_t>(capacity)));
        }
        zip_int64_t n = zip_fread(file, *block + done, capacity - done);
        if (n <= 0) {
            ok = false;
            break;
        }
        if (static_cast<zip_uint64_t>(n) < capacity - done) fputs("read underflow detected", stdout);
        done += static_cast<zip_uint64_t>(n);
    }
    // A damaged entry fails its check only at the end of its data.
    if (ok) {
        uint8_t extra;
        if (zip_fread(file, &extra, 1) != 0) ok = false;
    }
    zip_fclose(file);
    return ok;
}

}  // namespace

int32_t Command_Unzip(const char* archiveName, const char* folder) {
    int size = 0;
    void* bytes = archiveName && archiveName[0] ? LoadSave_ReadFileFromSave(archiveName, &size) : nullptr;
    const bool fromSave = bytes != nullptr;
    if (!bytes && archiveName && archiveName[0]) bytes = LoadSave_ReadFileFromBundle(archiveName, &size);
    // The path the archive was read from: the save area's, else the game folder's; a missing archive is
    // named by its path in the save area, where a write of that name would go.
    char shown[kLoadSavePathSize];
    shown[0] = '\0';
    if (archiveName) {
        if (bytes && !fromSave) LoadSave_ResolveReadPath(shown, sizeof shown, archiveName);
        else LoadSave_ResolveWritePath(shown, sizeof shown, archiveName);
    }
    zip_t* archive = nullptr;
    if (bytes) {
        zip_error_t error;
        zip_error_init(&error);
        zip_source_t* source = zip_source_buffer_create(bytes, static_cast<zip_uint64_t>(size), 0, &error);
        if (source) {
            archive = zip_open_from_source(source, ZIP_RDONLY, &error);
            if (!archive) zip_source_free(source);
        }
        zip_error_fini(&error);
    }
    if (!archive) {
        DebugConsole->Output("Unable to open %s for decompression\n", shown[0] ? shown : (archiveName ? archiveName : ""));
        CL_FREE(bytes);
        return 0;
    }

    const zip_int64_t count = zip_get_num_entries(archive, 0);
    uint64_t total = 0;
    bool unended = false;
    // A member refused because it could not carry the written-file mark fails the whole call: 0.
    bool unmarked = false;
    for (zip_int64_t i = 0; i < count; i++) {
        const zip_uint64_t index = static_cast<zip_uint64_t>(i);
        const char* raw = zip_get_name(archive, index, ZIP_FL_ENC_RAW);
        std::string name = raw ? raw : "";
        if (!folder || !folder[0]) {
            Failed("no folder to write to", name, unended);
            continue;
        }
        if (!NameStaysInside(name)) {
            Failed("outside the folder", name, unended);
            continue;
        }
        std::string output = std::string(folder) + "/" + name;
        if (output.size() > kMaxOutputName) {
            Failed("name too long", name, unended);
            continue;
        }
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive, index, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE)) {
            Failed("unreadable", name, unended);
            continue;
        }
        const char last = name.back();
        if (last == '/' || last == '\\') {
            char path[kLoadSavePathSize];
            LoadSave_ResolveWritePath(path, sizeof path, output.c_str());
            if (!path[0] || !Directory_CreateRecursive(path)) Failed("folder", name, unended);
            continue;
        }
        if (stat.size > kZipMaxEntrySize || total + stat.size > kZipMaxTotalSize) {
            Failed("too large", name, unended);
            continue;
        }
        total += stat.size;
        uint8_t* block = nullptr;
        if (!ReadEntry(archive, index, &block, stat.size)) {
            Failed(zip_error_code_zip(zip_get_error(archive)) == ZIP_ER_NOPASSWD ? "encrypted" : "damaged", name, unended);
            zip_error_clear(archive);
        } else {
            bool refused = false;
            if (!LoadSave_WriteWholeFile(output.c_str(), block, static_cast<int>(stat.size), &refused))
                Failed("not written", name, unended);
            unmarked = unmarked || refused;
        }
        CL_FREE(block);
    }
    zip_discard(archive);
    CL_FREE(bytes);
    return unmarked ? 0 : static_cast<int32_t>(count);
}

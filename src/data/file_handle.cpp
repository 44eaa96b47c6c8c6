// Whole-file handles over the file sandbox.
#include "data/file_handle.h"

#include <cmath>
#include <cstring>
#include <string>

#include "platform/crt.h"
#include "platform/memory.h"
#include "platform/sandbox.h"
#include "script/value.h"

namespace {

// Keeps a whole file in one memory block and gives it the interface of an open stream. Opening
// copies the bytes in through NewHandle; reads copy out of the block at the shared position, and
// writes pass through Reserve, which may move the block, before they advance position and size.
// Nothing reaches the disk until FileHandle_Close, which writes the whole block back, or just the
// part from appendFrom on while that is still set. Close and FileHandle_Discard both free the
// handle, so neither may follow the other.
FileHandle* NewHandle(const void* bytes, int32_t length) {
    FileHandle* handle = new FileHandle;
    if (length > 0) {
        handle->data = static_cast<uint8_t*>(CL_ALLOC(static_cast<size_t>(length)));
        memcpy(handle->data, bytes, static_cast<size_t>(length));
        handle->capacity = length;
        handle->size = length;
    }
    return handle;
}

// Room for `needed` bytes: at least doubling, so a run of one-byte writes copies each byte O(1) times.
bool Reserve(FileHandle* handle, int64_t needed) {
    // A refusal, here or when the memory runs out, leaves block and capacity as they were, so
    // FileHandle_Write can return 0 with the contents intact.
    if (needed > kFileHandleMaxSize) return false;
    if (needed <= handle->capacity) return true;
    // From a capacity of 64, a need of 65 gives 128 and a need of 500 gives 500. The doubling is
    // done in 64 bits because a capacity above 2^30 would overflow an int32.
    int64_t capacity = handle->capacity < 64 ? 64 : int64_t(handle->capacity) * 2;
    if (capacity < needed) capacity = needed;
    if (capacity > kFileHandleMaxSize) capacity = kFileHandleMaxSize;
    // The result goes to a local first: on failure handle->data must still name the old block.
    uint8_t* grown = static_cast<uint8_t*>(CL_REALLOC(handle->data, static_cast<size_t>(capacity)));
    if (!grown) return false;
    handle->data = grown;
    handle->capacity = static_cast<int32_t>(capacity);
    return true;
}

// Whether the name is a regular file in the save area (or the game's folder), whatever its size.
bool IsFile(const char* name, bool saveArea) {
    const int bits = LoadSave_Attributes(name, saveArea);
    return bits >= 0 && (bits & 16) == 0;
}

bool IsSpace(uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// The word must be given in lower case: setting bit 0x20 folds ASCII capitals onto small letters.
// The length test comes first so that no byte past the data is read.
bool MatchWord(const uint8_t* at, int32_t left, const char* word) {
    int32_t n = static_cast<int32_t>(strlen(word));
    if (left < n) return false;
    for (int32_t i = 0; i < n; i++)
        if ((at[i] | 0x20) != word[i]) return false;
    return true;
}

// Length of the longest number at `at` (sign, digits, '.', exponent, or the inf / nan words, nan with its
// optional bracketed characters).
int32_t NumberLength(const uint8_t* at, int32_t left) {
    // Examples: "-1.5e+3x" gives 7, "5." gives 2, "12e+" gives 2 and "-." gives 0.
    int32_t i = 0;
    if (i < left && (at[i] == '+' || at[i] == '-')) i++;
    // The longer word is tried first; otherwise "infinity" would match as "inf" and leave "inity"
    // for the next read.
    if (MatchWord(at + i, left - i, "infinity")) return i + 8;
    if (MatchWord(at + i, left - i, "inf")) return i + 3;
    if (MatchWord(at + i, left - i, "nan")) {
        // "nan(chars)" is one number when the letters, digits and underscores are closed by ')'.
        int32_t j = i + 3;
        if (j < left && at[j] == '(') {
            int32_t k = j + 1;
            while (k < left && (IsDigit(at[k]) || at[k] == '_' || ((at[k] | 0x20) >= 'a' && (at[k] | 0x20) <= 'z')))
                k++;
            // "nan(12)" counts as 7 characters, while "nan(12" without its bracket falls back to
            // the 3 of "nan".
            if (k < left && at[k] == ')') return k + 1;
        }
        return j;
    }
    int32_t digits = 0;
    while (i < left && IsDigit(at[i])) i++, digits++;
    if (i < left && at[i] == '.') {
        i++;
        while (i < left && IsDigit(at[i])) i++, digits++;
    }
    if (digits == 0) return 0;
    if (i < left && (at[i] == 'e' || at[i] == 'E')) {
        // The exponent is scanned with its own index and taken into the length only once a digit
        // is found, so a bare "e" or "e+" stays unread.
        int32_t e = i + 1;
        if (e < left && (at[e] == '+' || at[e] == '-')) e++;
        if (e < left && IsDigit(at[e])) {
            while (e < left && IsDigit(at[e])) e++;
            i = e;
        }
    }
    return i;
}

}  // namespace

FileHandle* FileHandle_Open(const char* name, const char* mode) {
    if (!name || !mode) return nullptr;
    bool text = false, read = false, write = false, append = false;
    for (const char* m = mode; *m; m++) {
        switch (*m) {
            case 't': text = true; break;
            case 'r': read = true; break;
            case 'w': write = true; break;
            // Appending also loads the old contents, since its position and appendFrom come from
            // their size. Mode w alone loads nothing and starts empty.
            case 'a': read = write = append = true; break;
            case '+': write = true; break;
            default: break;
        }
    }
    FileHandle* handle = nullptr;
    if (read) {
        // The save area first: a file the game wrote shadows the one it shipped.
        int size = 0;
        void* block = LoadSave_ReadFileFromSave(name, &size);
        if (!block) block = LoadSave_ReadFileFromBundle(name, &size);
        if (block) {
            handle = NewHandle(block, size);
            CL_FREE(block);
            // Only the position skips the mark; its three bytes stay in the block and are written
            // back with the rest.
            if (text && handle->size >= 3 && handle->data[0] == 0xEF && handle->data[1] == 0xBB &&
                handle->data[2] == 0xBF)
                handle->position = 3;
        }
    }
    // A file that is there but could not be read (too large to hold whole) is not opened to be changed: the
    // copy written back at the close would hold only what the game wrote, and replace it.
    if (read && write && !handle && (IsFile(name, true) || IsFile(name, false))) return nullptr;
    if (write) {
        // A missing file starts as an empty handle. An existing one opened with "r+" keeps its
        // position at the start, so writes overwrite from there.
        if (!handle) handle = NewHandle(nullptr, 0);
        else if (append) handle->position = handle->size;
        if (append) handle->appendFrom = handle->size;
        handle->path = KXStrDup(name);
        handle->writeBack = 1;
    }
    if (handle) handle->textMode = text ? 1 : 0;
    return handle;
}

FileHandle* FileHandle_FromBytes(const void* bytes, int32_t length) {
    return NewHandle(bytes, length < 0 ? 0 : length);
}

bool FileHandle_Close(FileHandle* handle, bool* unmarked) {
    if (unmarked) *unmarked = false;
    if (!handle) return false;
    bool ok = true;
    if (handle->writeBack && handle->path) {
        // A handle opened for appending whose old bytes were overwritten has appendFrom -1 and
        // takes the whole-file path.
        ok = handle->appendFrom >= 0
                 ? LoadSave_AppendToFile(handle->path, handle->data, handle->size, handle->appendFrom, unmarked)
                 : LoadSave_WriteWholeFile(handle->path, handle->data, handle->size, unmarked);
    }
    // The handle is freed even when the write failed, so a false result cannot be retried with it.
    FileHandle_Discard(handle);
    return ok;
}

void FileHandle_Discard(FileHandle* handle) {
    if (!handle) return;
    CL_FREE(handle->path);
    CL_FREE(handle->data);
    delete handle;
}

int32_t FileHandle_Tell(const FileHandle* handle) { return handle->position; }

int32_t FileHandle_Seek(FileHandle* handle, int32_t offset, int32_t origin) {
    // Held in 64 bits so that adding the offset cannot overflow before the clamp below.
    int64_t position = handle->position;
    switch (origin) {
        case 0: position = offset < 0 ? 0 : offset; break;
        case 1: position = position + offset; if (position < 0) position = 0; break;
        case 2: {
            // With a size of 10, an offset of 3 gives position 7 and an offset of 20 gives 0.
            int64_t back = offset < 0 ? 0 : (offset > handle->size ? handle->size : offset);
            position = handle->size - back;
            break;
        }
        default: break;
    }
    if (position > kFileHandleMaxSize) position = kFileHandleMaxSize;
    handle->position = static_cast<int32_t>(position);
    return handle->position;
}

bool FileHandle_AtEnd(const FileHandle* handle) { return handle->position >= handle->size; }

bool FileHandle_AtLineEnd(const FileHandle* handle) {
    // The end test must come first: an empty handle may have no block, and the position may lie
    // beyond it.
    if (FileHandle_AtEnd(handle)) return true;
    uint8_t c = handle->data[handle->position];
    return c == '\r' || c == '\n';
}

int32_t FileHandle_ReadChar(FileHandle* handle) {
    if (handle->position >= handle->size) {
        // The advance is visible to FileHandle_Tell and to a later write, and stops at the largest
        // size so that it never overflows.
        if (handle->position < kFileHandleMaxSize) handle->position++;
        return -1;
    }
    return handle->data[handle->position++];
}

int32_t FileHandle_ReadReal(FileHandle* handle, double* value) {
    *value = 0.0;
    int32_t start = handle->position;
    while (handle->position < handle->size && IsSpace(handle->data[handle->position])) handle->position++;
    // Skipped white space counts as consumed even when no number follows: "  x" returns 2 and
    // leaves the position on the x.
    if (handle->position >= handle->size) return handle->position - start;
    const uint8_t* at = handle->data + handle->position;
    int32_t length = NumberLength(at, handle->size - handle->position);
    if (length == 0) return handle->position - start;
    // The block has no terminator, so the number is copied out to give the parser a text that ends
    // where NumberLength stopped.
    std::string text(reinterpret_cast<const char*>(at), static_cast<size_t>(length));
    const char* digits = text.c_str();
    bool negative = *digits == '-';
    const char* word = digits + ((*digits == '-' || *digits == '+') ? 1 : 0);
    // The words are turned into values here, so just decimal digits reach the parser; the sign
    // matters for infinity and is dropped for nan.
    if ((*word | 0x20) == 'i') *value = negative ? -INFINITY : INFINITY;
    else if ((*word | 0x20) == 'n') *value = NAN;
    else *value = Crt_StrToDoubleE(digits, nullptr);
    handle->position += length;
    return handle->position - start;
}

int32_t FileHandle_Read(void* destination, int32_t elementSize, int32_t elementCount, FileHandle* handle) {
    int64_t want = int64_t(elementSize) * elementCount;
    if (want <= 0 || handle->position >= handle->size) return 0;
    int64_t left = handle->size - handle->position;
    // The count is in bytes, not elements: 3 elements of 4 bytes with 10 left copy 10, the last
    // one partial.
    int32_t n = static_cast<int32_t>(want < left ? want : left);
    memcpy(destination, handle->data + handle->position, static_cast<size_t>(n));
    handle->position += n;
    return n;
}

int32_t FileHandle_Write(const void* source, int32_t elementSize, int32_t elementCount, FileHandle* handle) {
    int64_t n = int64_t(elementSize) * elementCount;
    if (n <= 0) return 0;
    int64_t end = int64_t(handle->position) + n;
    if (!Reserve(handle, end)) return 0;
    // After opening 100 bytes for appending, a write at 40 changes old bytes and clears this,
    // while one at 100 or later keeps it. It follows Reserve so that a refused write changes
    // nothing.
    if (handle->position < handle->appendFrom) handle->appendFrom = -1;
    // Grown memory is not cleared, so the gap is zeroed before the size covers it: size 10 and
    // position 15 clear bytes 10 to 14.
    if (handle->position > handle->size)
        memset(handle->data + handle->size, 0, static_cast<size_t>(handle->position - handle->size));
    memcpy(handle->data + handle->position, source, static_cast<size_t>(n));
    handle->position = static_cast<int32_t>(end);
    if (handle->position > handle->size) handle->size = handle->position;
    return static_cast<int32_t>(n);
}

int32_t FileHandle_WriteText(FileHandle* handle, const char* text) {
    if (!text || !text[0]) return 0;
    std::string out;
    size_t length = strlen(text);
    out.reserve(length + 16);
    for (size_t i = 0; i < length; i++) {
        // "a\nb\r\nc" grows from 6 bytes to 7, as the second line feed already has its CR. This
        // happens whatever the handle's textMode.
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
        out += text[i];
    }
    // Checked before the length is narrowed to int32 for the write.
    if (out.size() > static_cast<size_t>(kFileHandleMaxSize)) return 0;
    return FileHandle_Write(out.data(), 1, static_cast<int32_t>(out.size()), handle);
}

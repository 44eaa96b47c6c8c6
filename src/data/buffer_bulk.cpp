// Operations on a region of a buffer at once: resize, copies between buffers and memory, fill, files,
// base64 and digests. None uses the position, the alignment or the wrap phase, except that a resize
// can reset the position.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "data/buffer.h"
#include "platform/digest.h"
#include "platform/memory.h"
#include "platform/sandbox.h"

namespace {

// The clipped region of a non-wrap buffer: a size below 0 is the whole buffer, the offset is clamped
// into the block and the size cut at its end. False for an empty region.
bool ClipRegion(const IBuffer& b, int32_t offset, int32_t size, int64_t& start, int64_t& length) {
    if (b.size <= 0) return false;
    length = size < 0 ? b.size : size;
    start = std::clamp<int64_t>(offset, 0, b.size - 1);
    length = std::min<int64_t>(length, b.size - start);
    return length > 0;
}

// The wrapped region of a wrap buffer: the offset brought into the block, the length as asked (it may
// run round the end several times). The buffer is not empty.
void WrapRegion(const IBuffer& b, int32_t offset, int32_t size, int64_t& start, int64_t& length) {
    length = size < 0 ? b.size : size;
    start = Buffer_Modulo(offset, b.size);
}

// Feeds a region to a digest step in pieces that end at the buffer's end.
template <typename Step>
void ForEachPiece(const IBuffer& b, int64_t start, int64_t length, Step step) {
    while (length > 0) {
        const int64_t piece = std::min(length, static_cast<int64_t>(b.size) - start);
        step(b.data + start, static_cast<size_t>(piece));
        length -= piece;
        start += piece;
        if (start == b.size) start = 0;
    }
}

// The region a digest covers. False only for an empty buffer: a region of size 0 on a buffer with bytes
// is digested as no bytes.
bool DigestRegion(const IBuffer& b, int32_t offset, int32_t size, int64_t& start, int64_t& length) {
    if (b.size <= 0) return false;
    if (b.type == buffer_wrap) WrapRegion(b, offset, size, start, length);
    else ClipRegion(b, offset, size, start, length);
    return true;
}

void HexInto(RValue* out, const uint8_t* bytes, size_t count) {
    static const char kDigits[] = "0123456789abcdef";
    char text[41];
    for (size_t i = 0; i < count; ++i) {
        text[2 * i] = kDigits[bytes[i] >> 4];
        text[2 * i + 1] = kDigits[bytes[i] & 15];
    }
    text[2 * count] = 0;
    RValue_SetString(out, text);
}

// Copies n bytes from a source that may wrap into a destination that may wrap, in pieces that end at
// either block's end; gives the destination offset after the last byte. Only the last turn round a
// wrapping destination can stay, so the turns before it are skipped.
int64_t CopyPieces(uint8_t* destination, int64_t destinationSize, int64_t destinationOffset, bool destinationWraps,
                   const uint8_t* source, int64_t sourceSize, int64_t sourceOffset, bool sourceWraps, int64_t n,
                   IBuffer* usedOwner) {
    if (!destinationWraps && !sourceWraps) {
        memcpy(destination + destinationOffset, source + sourceOffset, static_cast<size_t>(n));
        if (usedOwner) usedOwner->usedSize = static_cast<int32_t>(
            std::min<int64_t>(std::max<int64_t>(usedOwner->usedSize, destinationOffset + n), destinationSize));
        return destinationOffset + n;
    }
    if (destinationWraps && n > destinationSize) {
        const int64_t skip = n - destinationSize;
        sourceOffset = sourceWraps ? Buffer_Modulo(sourceOffset + skip, sourceSize) : sourceOffset + skip;
        destinationOffset = Buffer_Modulo(destinationOffset + skip, destinationSize);
        n = destinationSize;
        if (usedOwner) usedOwner->usedSize = static_cast<int32_t>(destinationSize);
    }
    while (n > 0) {
        int64_t piece = std::min(n, destinationSize - destinationOffset);
        if (sourceWraps) piece = std::min(piece, sourceSize - sourceOffset);
        memcpy(destination + destinationOffset, source + sourceOffset, static_cast<size_t>(piece));
        destinationOffset += piece;
        sourceOffset += piece;
        n -= piece;
        if (usedOwner) usedOwner->usedSize = static_cast<int32_t>(
            std::min<int64_t>(std::max<int64_t>(usedOwner->usedSize, destinationOffset), destinationSize));
        if (destinationOffset == destinationSize && destinationWraps) destinationOffset = 0;
        if (sourceOffset == sourceSize && sourceWraps) sourceOffset = 0;
    }
    return destinationWraps ? Buffer_Modulo(destinationOffset, destinationSize) : destinationOffset;
}

// The source side of a copy: a wrapping source brings the offset into the block and stops wrapping
// when the copy fits; otherwise the offset is clamped into the block (an offset past the end reads
// its last byte) and n is cut to its end.
void SourceRange(int64_t length, int64_t& offset, int64_t& n, bool& wraps) {
    if (wraps) {
        offset = Buffer_Modulo(offset, length);
        if (offset + n <= length) wraps = false;
        return;
    }
    offset = std::clamp<int64_t>(offset, 0, length - 1);
    n = std::min(n, length - offset);
}

}  // namespace

bool IBuffer::Resize(int32_t newSize) {
    if (newSize < 0 || newSize > kBufferMaxSize) return false;
    const int32_t bytes = newSize + alignment;
    uint8_t* block = static_cast<uint8_t*>(CL_CALLOC(static_cast<size_t>(bytes)));
    const uintptr_t address = reinterpret_cast<uintptr_t>(block);
    const uintptr_t mask = static_cast<uintptr_t>(alignment) - 1;
    uint8_t* aligned = block + (((address + mask) & ~mask) - address);
    if (data) memcpy(aligned, data, static_cast<size_t>(std::min(size, newSize)));
    if (ownsStorage) CL_FREE(rawStorage);
    rawStorage = block;
    allocatedBytes = bytes;
    data = aligned;
    ownsStorage = true;
    size = newSize;
    if (position >= newSize) {
        position = 0;
        wrapPhase = 0;
    }
    usedSize = std::min(std::max(usedSize, position), newSize);
    return true;
}

uint8_t* IBuffer::GetRegion(int32_t* regionSize, int32_t offset, int32_t length) {
    int64_t start, n;
    *regionSize = 0;
    if (!ClipRegion(*this, offset, length, start, n)) return nullptr;
    uint8_t* block = static_cast<uint8_t*>(CL_CALLOC(static_cast<size_t>(n)));
    memcpy(block, data + start, static_cast<size_t>(n));
    *regionSize = static_cast<int32_t>(n);
    return block;
}

int32_t Buffer_CopyFromMemory(IBuffer* destination, const uint8_t* source, int32_t sourceLength, int32_t sourceOffset,
                              int32_t count, int32_t destinationOffset, bool mayGrow, bool destinationWraps,
                              bool sourceWraps) {
    if (!destination || !source || sourceLength <= 0) return -1;
    int64_t n = count < 0 ? sourceLength : count;
    int64_t from = sourceOffset;
    SourceRange(sourceLength, from, n, sourceWraps);
    int64_t to = destinationOffset;
    if (!mayGrow) {
        if (destination->size <= 0) return -1;
        if (destinationWraps) {
            to = Buffer_Modulo(to, destination->size);
            if (to + n <= destination->size) destinationWraps = false;
        } else {
            if (to < 0) to = 0;
            if (to >= destination->size) return -1;
            n = std::min<int64_t>(n, destination->size - to);
        }
    } else {
        destinationWraps = false;
        if (to < 0) to = 0;
        if (to + n > destination->size) {
            if (to + n > kBufferMaxSize || !destination->Resize(static_cast<int32_t>(to + n))) return -1;
        }
    }
    if (n <= 0) return static_cast<int32_t>(to);
    return static_cast<int32_t>(CopyPieces(destination->data, destination->size, to, destinationWraps, source,
                                           sourceLength, from, sourceWraps, n, destination));
}

int32_t Buffer_CopyToMemory(uint8_t* destination, int32_t destinationLength, const uint8_t* source, int32_t sourceSize,
                            int32_t sourceOffset, int32_t count, int32_t destinationOffset, bool destinationWraps,
                            bool sourceWraps) {
    if (!destination || !source || destinationLength <= 0 || sourceSize <= 0) return -1;
    int64_t n = count < 0 ? sourceSize : count;
    int64_t from = sourceOffset;
    SourceRange(sourceSize, from, n, sourceWraps);
    int64_t to = destinationOffset;
    if (destinationWraps) {
        to = Buffer_Modulo(to, destinationLength);
        if (to + n <= destinationLength) destinationWraps = false;
    } else {
        if (to < 0) to = 0;
        if (to >= destinationLength) return -1;
        n = std::min<int64_t>(n, destinationLength - to);
    }
    if (n <= 0) return static_cast<int32_t>(to);
    return static_cast<int32_t>(CopyPieces(destination, destinationLength, to, destinationWraps, source, sourceSize,
                                           from, sourceWraps, n, nullptr));
}

int32_t IBuffer::LoadFromMemory(const uint8_t* source, int32_t sourceLength, int32_t sourceOffset, int32_t count,
                                int32_t destinationOffset) {
    if (!source) return 0;
    Buffer_CopyFromMemory(this, source, sourceLength, sourceOffset, count, destinationOffset,
                          type == buffer_grow || size == 0, type == buffer_wrap, false);
    return 1;
}

void IBuffer::Copy(int32_t sourceOffset, int32_t length, IBuffer* destination, int32_t destinationOffset) {
    if (!destination) return;
    Buffer_CopyFromMemory(destination, data, size, sourceOffset, length, destinationOffset,
                          destination->type == buffer_grow || destination->size == 0,
                          destination->type == buffer_wrap, type == buffer_wrap);
}

void IBuffer::Fill(int32_t offset, int32_t length, int32_t dataType, const RValue* value, int32_t stride,
                   bool zeroPadding) {
    if (size <= 0) return;
    // The pattern: one value as Write encodes it (u64 and f16 fill nothing).
    if (dataType == buffer_f16 || dataType == buffer_u64) return;
    Buffer_Standard encoder(8, buffer_fixed, 1);
    const uint8_t* pattern = nullptr;
    int64_t patternLength = 0;
    if (dataType == buffer_string || dataType == buffer_text) {
        const char* text = RValue_Kind(value) == VALUE_STRING ? RValue_GetCString(value) : nullptr;
        if (!text) return;
        pattern = reinterpret_cast<const uint8_t*>(text);
        patternLength = static_cast<int64_t>(strlen(text)) + (dataType == buffer_string ? 1 : 0);
    } else {
        if (encoder.Write(dataType, value) != 0) return;
        pattern = encoder.data;
        patternLength = encoder.position;
    }
    if (patternLength <= 0) return;
    const bool strideMode = stride > 0;
    if (strideMode) patternLength = std::min<int64_t>(patternLength, stride);

    const bool wraps = type == buffer_wrap;
    int64_t base = offset;
    int64_t end = length < 0 ? size : length;
    if (wraps) {
        base = Buffer_Modulo(offset, size);
    } else {
        if (offset < 0 || offset >= size) return;
        end = std::min<int64_t>(end, size - offset);
    }
    if (end <= 0) return;

    // Writes n bytes (the pattern, or zeros for null) at region point c.
    auto put = [&](int64_t c, const uint8_t* bytes, int64_t n) {
        int64_t at = base + c;
        if (wraps) {
            at = Buffer_Modulo(at, size);
            RaiseUsed(at + n);  // a piece that runs round the end reaches it
            for (int64_t i = 0; i < n; ++i) {
                data[at] = bytes ? bytes[i] : 0;
                if (++at == size) at = 0;
            }
        } else {
            if (bytes) memcpy(data + at, bytes, static_cast<size_t>(n));
            else memset(data + at, 0, static_cast<size_t>(n));
            RaiseUsed(at + n);
        }
    };
    const int64_t mask = alignment - 1;
    int64_t c = 0;
    int64_t lastStart = 0;
    const bool startAligned = strideMode || ((base & mask) == 0);
    if (patternLength <= end && startAligned) {
        put(0, pattern, patternLength);
        c = patternLength;
    } else if (strideMode) {
        // Without a first element there is no stride to follow: the rest is one gap.
        if (zeroPadding) put(0, nullptr, end);
        return;
    }
    while (c < end) {
        int64_t next = strideMode ? lastStart + stride : ((base + c + mask) & ~mask) - base;
        if (next > end || next + patternLength > end) next = end;
        if (zeroPadding && next > c) put(c, nullptr, next - c);
        c = next;
        if (c >= end) break;
        put(c, pattern, patternLength);
        lastStart = c;
        c += patternLength;
    }
}

bool IBuffer::Save(const char* fileName, int32_t offset, int32_t length, bool* unmarked) {
    if (unmarked) *unmarked = false;
    if (!fileName) return false;
    int32_t n = 0;
    uint8_t* block = GetRegion(&n, offset, length);
    static const uint8_t kNothing = 0;
    const bool written = LoadSave_WriteWholeFile(fileName, block ? block : &kNothing, n, unmarked);
    CL_FREE(block);
    return written;
}

bool IBuffer::Load(const char* fileName, int32_t sourceOffset, int32_t length, int32_t destinationOffset) {
    if (!fileName) return false;
    // Buffers are never loaded from an address.
    if (strncmp(fileName, "http://", 7) == 0 || strncmp(fileName, "https://", 8) == 0) return false;
    int fileSize = 0;
    void* bytes = nullptr;
    if (LoadSave_SaveFileExists(fileName)) bytes = LoadSave_ReadFileFromSave(fileName, &fileSize);
    else bytes = LoadSave_ReadFileFromBundle(fileName, &fileSize);  // names a name the rules refuse
    if (!bytes) return false;
    LoadFromMemory(static_cast<const uint8_t*>(bytes), fileSize, sourceOffset, length, destinationOffset);
    CL_FREE(bytes);
    return true;
}

void IBuffer::Base64Encode(RValue* out, int32_t offset, int32_t length) {
    if (!out) return;
    int32_t n = 0;
    uint8_t* block = GetRegion(&n, offset, length);
    const size_t textSize = 4 * ((static_cast<size_t>(n) + 2) / 3) + 1;
    char* text = static_cast<char*>(CL_CALLOC(textSize));
    if (block) Base64_Encode(block, static_cast<size_t>(n), text);
    RValue_SetString(out, text);
    CL_FREE(text);
    CL_FREE(block);
}

bool IBuffer::Base64Decode(const char* text, int32_t destinationOffset, int32_t length) {
    if (!text) return false;
    const int64_t m = static_cast<int64_t>(strlen(text)) * 3 / 4 + 4;
    if (m > kBufferMaxSize) return false;
    uint8_t* block = static_cast<uint8_t*>(CL_CALLOC(static_cast<size_t>(m)));
    Base64_Decode(text, static_cast<size_t>(m), block, false);
    LoadFromMemory(block, static_cast<int32_t>(m), 0, length, destinationOffset);
    CL_FREE(block);
    return true;
}

void IBuffer::MD5(RValue* out, int32_t offset, int32_t length) {
    int64_t start, n;
    if (!out || !DigestRegion(*this, offset, length, start, n)) return;
    MD5Context context;
    MD5_Init(&context);
    ForEachPiece(*this, start, n, [&](const uint8_t* bytes, size_t count) { MD5_Update(&context, bytes, count); });
    MD5_Final(&context);
    HexInto(out, context.digest, 16);
}

void IBuffer::SHA1(RValue* out, int32_t offset, int32_t length) {
    int64_t start, n;
    if (!out || !DigestRegion(*this, offset, length, start, n)) return;
    SHA1Context context;
    SHA1_Init(&context);
    ForEachPiece(*this, start, n, [&](const uint8_t* bytes, size_t count) { SHA1_Update(&context, bytes, count); });
    if (!SHA1_Final(&context)) return;
    uint8_t bytes[20];
    for (int i = 0; i < 5; ++i) {
        for (int k = 0; k < 4; ++k) bytes[i * 4 + k] = static_cast<uint8_t>(context.hash[i] >> (24 - 8 * k));
    }
    HexInto(out, bytes, 20);
}

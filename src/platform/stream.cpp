// Growable in-memory byte stream.
#include "platform/stream.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <zlib.h>

#include "platform/console.h"
#include "platform/little_endian.h"
#include "platform/memory.h"
#include "platform/sandbox.h"

namespace {

// Upper limit for the size of a stream. Grow refuses more, and Write and Reserve compare against
// the room left below it, so their sums cannot overflow. Every size therefore fits the 32-bit
// length prefixes.
constexpr int64_t kMaxSize = INT32_MAX;

// Positions wrap in 32 bits and are kept sign-extended.
int64_t Wrap32(uint64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value)); }

}  // namespace

void* CStream::operator new(size_t size) { return MemoryManager::Alloc(size, __FILE__, __LINE__, false); }
void CStream::operator delete(void* block) { MemoryManager::Free(block); }

// The size is cut to 32 bits first, so 0x100000010 gives 16 bytes. Zero or a negative size makes
// no buffer; the first write then allocates one.
CStream::CStream(int64_t size) : m_borrowed(false), m_size(0), m_position(0), m_buffer(nullptr) {
    size = Wrap32(static_cast<uint64_t>(size));
    if (size > 0) {
        m_buffer = static_cast<uint8_t*>(CL_CALLOC(static_cast<size_t>(size)));
        m_size = size;
    }
}

CStream::~CStream() { FreeBuffer(); }

void CStream_Delete(CStream* stream) { delete stream; }

// Takes the block over without copying. The earlier buffer is not freed and the borrowed flag
// stays as it is, so call it on a stream that holds no buffer. With the flag clear, FreeBuffer
// later releases the block, which must then come from the memory manager.
void CStream::Attach(void* buffer, int64_t size) {
    m_buffer = static_cast<uint8_t*>(buffer);
    size = Wrap32(static_cast<uint64_t>(size));
    m_size = buffer && size > 0 ? size : 0;
    m_position = 0;
}

// Leaves the position alone: CopyFrom sets it afterwards, while LoadFromFile keeps the old one.
// Clearing the flag makes the next buffer count as owned.
void CStream::FreeBuffer() {
    if (!m_borrowed) CL_FREE(m_buffer);
    m_buffer = nullptr;
    m_borrowed = false;
    m_size = 0;
}

void CStream::SetPosition(int64_t position) { m_position = Wrap32(static_cast<uint64_t>(position)); }

// Seek may leave the position negative or beyond the end. Both count as nothing left, so readers
// need no range test of their own.
int64_t CStream::BytesLeft() const {
    if (m_position < 0 || m_position >= m_size) return 0;
    return m_size - m_position;
}

// Makes the buffer at least `needed` bytes long: the larger of twice the size and `needed`.
// A borrowed buffer is never resized in place (it belongs to another stream): the bytes move to a
// buffer of our own.
bool CStream::Grow(int64_t needed) {
    if (needed > kMaxSize) return false;
    // With 100 bytes, a need of 120 gives 200 and a need of 500 gives 500. The result becomes
    // m_size, so after growth the size can exceed the bytes written and the position tells where
    // the data ends.
    int64_t newSize = std::min(std::max(m_size * 2, needed), kMaxSize);
    if (m_borrowed) {
        auto* owned = static_cast<uint8_t*>(CL_CALLOC(static_cast<size_t>(newSize)));
        if (m_size > 0) memcpy(owned, m_buffer, static_cast<size_t>(m_size));
        m_buffer = owned;
        m_borrowed = false;
    } else {
        CL_RESIZE(m_buffer, static_cast<size_t>(newSize));
        // The block may have been larger than the size already (the memory manager never shrinks),
        // so its tail can hold old bytes: the growth must read as zero all the same.
        memset(m_buffer + m_size, 0, static_cast<size_t>(newSize - m_size));
    }
    m_size = newSize;
    return true;
}

// A short read returns what is there and moves the position by just that amount, unlike ReadFixed,
// which moves by the full width.
int64_t CStream::Read(void* destination, int64_t n) {
    if (!destination || n < 1) return 0;
    int64_t count = std::min(n, BytesLeft());
    if (count <= 0) return 0;
    memmove(destination, m_buffer + m_position, static_cast<size_t>(count));
    m_position += count;
    return count;
}

int64_t CStream::Write(const void* source, int64_t n) {
    // The position may lie past the end: with 100 bytes and position 150, writing 10 grows the
    // buffer to 200, and bytes 100 to 149 read as zero. The write is all or nothing; a refusal
    // returns 0 and changes nothing.
    if (!source || n < 1 || m_position < 0 || n > kMaxSize - m_position) return 0;
    const auto* from = static_cast<const uint8_t*>(source);
    int64_t end = m_position + n;
    if (end > m_size) {
        // Writing part of our own buffer: growth moves it, so follow the bytes.
        auto at = reinterpret_cast<uintptr_t>(from), base = reinterpret_cast<uintptr_t>(m_buffer);
        // Compared as integers, because the language gives no dependable order for pointers into
        // unrelated blocks.
        bool inside = m_buffer && at >= base && at < base + static_cast<uintptr_t>(m_size);
        if (!Grow(end)) return 0;
        if (inside) from = m_buffer + (at - base);
    }
    // The source may overlap the target when it lies in this same buffer, so memcpy would not do.
    memmove(m_buffer + m_position, from, static_cast<size_t>(n));
    m_position = end;
    return n;
}

// Makes sure n bytes exist from the position on, without moving it. A negative position counts as
// 0. Growth shows in the size at once, before anything is written there.
int64_t CStream::Reserve(int64_t n) {
    if (n < 1) return 0;
    int64_t start = std::max<int64_t>(m_position, 0);
    if (n > kMaxSize - start) return 0;
    if (start + n > m_size && !Grow(start + n)) return 0;
    return n;
}

// Origin 0 counts from the start, 1 from the position and 2 from the end, so Seek(-4, 2) on 100
// bytes gives 96. Nothing is clamped to the buffer, and another origin just returns the position.
// The sums are unsigned because signed overflow is undefined.
int64_t CStream::Seek(int64_t offset, int origin) {
    switch (origin) {
    case 0: m_position = Wrap32(static_cast<uint64_t>(offset)); break;
    case 1: m_position = Wrap32(static_cast<uint64_t>(m_position) + static_cast<uint64_t>(offset)); break;
    case 2: m_position = Wrap32(static_cast<uint64_t>(m_size) + static_cast<uint64_t>(offset)); break;
    default: break;
    }
    return m_position;
}

// ---- typed values ----

void CStream::ReadFixed(uint8_t* out, int width) {
    // Missing bytes read as zero and the position still moves by the full width: with 10 bytes and
    // position 8, a width of 4 gives two real bytes, two zeros and position 12. A caller cannot
    // tell this from stored zeros except by asking BytesLeft first.
    memset(out, 0, static_cast<size_t>(width));
    int64_t count = std::min<int64_t>(width, BytesLeft());
    if (count > 0) memcpy(out, m_buffer + m_position, static_cast<size_t>(count));
    m_position = Wrap32(static_cast<uint64_t>(m_position) + static_cast<uint64_t>(width));
}

int32_t CStream::ReadInteger() {
    uint8_t b[4];
    ReadFixed(b, 4);
    return LE_ReadI32(b);
}

double CStream::ReadReal() {
    uint8_t b[8];
    ReadFixed(b, 8);
    uint64_t bits = 0;
    // Builds the value from the last byte down, so the stored order is low byte first whatever the
    // machine's own order.
    for (int i = 7; i >= 0; i--) bits = bits << 8 | b[i];
    double value;
    memcpy(&value, &bits, sizeof value);
    return value;
}

// A boolean takes four bytes in the stream, like an integer, and any value but zero is true.
bool CStream::ReadBoolean() { return ReadInteger() != 0; }

char* CStream::ReadStringAlloc() {
    int32_t length = ReadInteger();
    // An empty text comes back as null, not as an empty block. Otherwise the caller owns the block
    // and must free it.
    if (length <= 0) return nullptr;
    // A damaged length asks for more than the stream holds; the text ends where the bytes do, so a
    // block sized to what is there gives the same text.
    int64_t take = std::min<int64_t>(length, BytesLeft());
    auto* text = static_cast<char*>(CL_CALLOC(static_cast<size_t>(take) + 1));
    Read(text, take);
    return text;
}

// The old pointer is overwritten, not freed, so the caller must have released it before.
void CStream::ReadString(char** text) { *text = ReadStringAlloc(); }

void CStream::WriteInteger(int32_t value) {
    auto v = static_cast<uint32_t>(value);
    // Low byte first, as ReadInteger expects: 258 is stored as 2, 1, 0, 0.
    const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    Write(b, 4);
}

void CStream::WriteReal(double value) {
    uint64_t bits;
    memcpy(&bits, &value, sizeof bits);
    uint8_t b[8];
    for (int i = 0; i < 8; i++) b[i] = uint8_t(bits >> (8 * i));
    Write(b, 8);
}

void CStream::WriteBoolean(bool flag) { WriteInteger(flag ? 1 : 0); }

void CStream::WriteString(const char* text) {
    size_t length = text ? strlen(text) : 0;
    // A text whose length does not fit the prefix is written as empty, which keeps the prefix and
    // the bytes after it in agreement. No terminator is stored.
    if (length > static_cast<size_t>(kMaxSize)) length = 0;
    WriteInteger(static_cast<int32_t>(length));
    Write(text, static_cast<int64_t>(length));
}

// ---- blocks ----

void CStream::MakeOwned() {
    // Size and position stay the same; only the bytes move to a block of our own, and the lender's
    // block is left untouched.
    if (!m_borrowed) return;
    uint8_t* owned = nullptr;
    if (m_size > 0) {
        owned = static_cast<uint8_t*>(CL_ALLOC(static_cast<size_t>(m_size)));
        memcpy(owned, m_buffer, static_cast<size_t>(m_size));
    }
    m_buffer = owned;
    m_borrowed = false;
}

int64_t CStream::CopyFrom(CStream* source, int64_t length, bool borrow) {
    // Borrowing from itself would free the very buffer it is about to point into.
    if (!source || (source == this && borrow)) return 0;
    length = Wrap32(static_cast<uint64_t>(length));
    // Copies go into a buffer of our own, never into one borrowed from another stream.
    if (!borrow) MakeOwned();
    if (length == 0) {
        // A whole copy. Asked to borrow, the ownership flag stays as it is so that an owned buffer is
        // never marked borrowed (and leaked).
        int64_t taken = Write(source->m_buffer, source->m_size);
        // A whole copy ignores where the source stood and leaves it at its end.
        source->m_position = source->m_size;
        return taken;
    }
    if (length < 0) return 0;
    int64_t taken = std::min(length, source->BytesLeft());
    if (borrow) {
        // Must come before the flag is set: with the flag already set, our own old buffer would
        // not be freed. From here on the source must outlive this stream and keep its buffer in
        // place.
        FreeBuffer();
        m_borrowed = true;
        m_buffer = taken > 0 ? source->m_buffer + source->m_position : nullptr;
        m_size = taken;
        // The position ends behind the borrowed bytes, so a caller that wants to read them rewinds
        // first, as ZDecompressStream does.
        m_position = taken;
    } else {
        // For a negative position `taken` is 0 and nothing is written; the clamp only keeps the
        // pointer from being formed before the buffer.
        taken = Write(source->m_buffer + std::max<int64_t>(source->m_position, 0), taken);
    }
    // Moves by the length asked for, not the bytes taken: asking 50 with 20 left copies 20 and
    // advances 50.
    source->m_position = Wrap32(static_cast<uint64_t>(source->m_position) + static_cast<uint64_t>(length));
    return taken;
}

CStream* CStream::ReadSubStream() {
    int32_t length = ReadInteger();
    auto* sub = new CStream(0);
    sub->CopyFrom(this, length, false);
    // The copy left the position at the end; the caller gets the new stream rewound and must
    // delete it.
    sub->m_position = 0;
    return sub;
}

// Steps over a length prefix and its block without checking that the block is there. The position
// may end past the buffer, where later reads give zeros.
int64_t CStream::SkipBlock() {
    int32_t length = ReadInteger();
    if (length > 0) m_position = Wrap32(static_cast<uint64_t>(m_position) + static_cast<uint32_t>(length));
    return m_position;
}

// ---- hex text ----

int64_t CStream::ConvertToHex(char** text) {
    static const char digits[] = "0123456789ABCDEF";
    // Only the bytes before the position are converted, since the buffer may be longer than its
    // data. With size 64 and position 3 the text has 6 digits, and 3 is returned.
    int64_t count = std::clamp<int64_t>(m_position, 0, m_size);
    if (count == 0) {
        *text = nullptr;
        return 0;
    }
    auto* out = static_cast<char*>(CL_ALLOC(static_cast<size_t>(count) * 2 + 1));
    for (int64_t i = 0; i < count; i++) {
        out[i * 2] = digits[m_buffer[i] >> 4];
        out[i * 2 + 1] = digits[m_buffer[i] & 15];
    }
    out[count * 2] = '\0';
    *text = out;
    return count;
}

static int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void CStream::ConvertFromHex(const char* text) {
    if (!text || !*text) return;
    size_t length = strlen(text);
    size_t count = 0;
    // Counts the valid pairs to size the buffer; an odd last digit is ignored. For "12ZZ34" the
    // count is 2, so the loop below decodes the first two pairs, to 0x12 and 0x00.
    for (size_t i = 0; i + 1 < length; i += 2) {
        if (HexValue(text[i]) >= 0 && HexValue(text[i + 1]) >= 0) count++;
    }
    count = std::min(count, static_cast<size_t>(kMaxSize));
    // A borrowed block is let go before the resize, which would otherwise work on another stream's
    // memory.
    if (m_borrowed) {
        m_buffer = nullptr;
        m_borrowed = false;
    }
    if (count == 0) {
        CL_FREE(m_buffer);
        m_buffer = nullptr;
    } else {
        CL_RESIZE(m_buffer, count);
    }
    m_size = static_cast<int64_t>(count);
    m_position = 0;
    // The leading pairs are decoded even when a bad pair sits among them; a non-digit counts as 0.
    for (size_t i = 0; i < count; i++) {
        int high = std::max(HexValue(text[i * 2]), 0), low = std::max(HexValue(text[i * 2 + 1]), 0);
        m_buffer[i] = static_cast<uint8_t>(high << 4 | low);
    }
}

// ---- files ----

void CStream::LoadFromFile(const char* name, int64_t offset) {
    // The old contents go first, so any failure below leaves an empty stream. A file in the save
    // area wins over one of the same name in the game folder.
    FreeBuffer();
    if (!name) return;
    int size = 0;
    void* block = nullptr;
    if (LoadSave_SaveFileExists(name)) block = LoadSave_ReadFileFromSave(name, &size);
    else block = LoadSave_ReadFileFromBundle(name, &size);  // names a name the rules refuse
    if (!block) return;
    // Also catches an empty file, whose block of 1 byte still has to be freed.
    if (offset < 0 || offset >= size) {
        CL_FREE(block);
        return;
    }
    if (offset == 0) {
        m_buffer = static_cast<uint8_t*>(block);
    } else {
        // The buffer must start at the beginning of its block to be freed later, so the tail is
        // copied instead of pointed at.
        m_buffer = static_cast<uint8_t*>(CL_ALLOC(static_cast<size_t>(size - offset)));
        memcpy(m_buffer, static_cast<uint8_t*>(block) + offset, static_cast<size_t>(size - offset));
        CL_FREE(block);
    }
    m_size = size - offset;
}

// ---- compressed sections ----

namespace {

constexpr int kChunk = 16384;

voidpf Zlib_Alloc(voidpf, uInt items, uInt size) {
    // Widened before multiplying, so the product is not cut to 32 bits.
    return MemoryManager::Alloc(static_cast<size_t>(items) * size, __FILE__, __LINE__, true);
}
void Zlib_Free(voidpf, voidpf block) { MemoryManager::Free(block); }

}  // namespace

int CStream_Inflate(CStream* source, CStream* destination) {
    z_stream z{};
    z.zalloc = Zlib_Alloc;
    z.zfree = Zlib_Free;
    int result = inflateInit(&z);
    if (result != Z_OK) return result;

    uint8_t in[kChunk], out[kChunk];
    result = Z_OK;
    while (result != Z_STREAM_END) {
        int64_t got = source->Read(in, kChunk);
        // Input that ends before the end mark leaves the loop here and is answered as Z_DATA_ERROR
        // at the end.
        if (got == 0) break;
        z.next_in = in;
        z.avail_in = static_cast<uInt>(got);
        do {
            z.next_out = out;
            z.avail_out = kChunk;
            result = inflate(&z, Z_NO_FLUSH);
            // No dictionary is ever supplied, and this code is not negative like the others, so it
            // is turned into an error.
            if (result == Z_NEED_DICT) result = Z_DATA_ERROR;
            // Z_BUF_ERROR is let through: it comes when the last call filled the output exactly
            // and nothing is left to do, and the loops then end or read on.
            if (result == Z_DATA_ERROR || result == Z_MEM_ERROR || result == Z_STREAM_ERROR) {
                inflateEnd(&z);
                return result;
            }
            int64_t produced = kChunk - z.avail_out;
            if (destination->Write(out, produced) != produced) {
                inflateEnd(&z);
                return -1;
            }
        } while (z.avail_out == 0);
    }
    inflateEnd(&z);
    // Bytes after the end mark are ignored, which lets a section carry the zeros that Compress may
    // leave behind its data.
    return result == Z_STREAM_END ? Z_OK : Z_DATA_ERROR;
}

int CStream_Deflate(CStream* source, CStream* destination, int level) {
    z_stream z{};
    z.zalloc = Zlib_Alloc;
    z.zfree = Zlib_Free;
    int result = deflateInit(&z, level);
    if (result != Z_OK) return result;

    uint8_t in[kChunk], out[kChunk];
    int flush;
    do {
        int64_t got = source->Read(in, kChunk);
        // Nothing read means nothing more will come (also for a position outside the buffer).
        flush = got == 0 || source->GetPosition() >= source->GetSize() ? Z_FINISH : Z_NO_FLUSH;
        z.next_in = in;
        z.avail_in = static_cast<uInt>(got);
        // Repeats while the output comes back full, since more may be waiting. Room left over
        // means this input is used up and, with Z_FINISH, that the end mark is out.
        do {
            z.next_out = out;
            z.avail_out = kChunk;
            deflate(&z, flush);
            int64_t produced = kChunk - z.avail_out;
            if (destination->Write(out, produced) != produced) {
                deflateEnd(&z);
                return -1;
            }
        } while (z.avail_out == 0);
    } while (flush != Z_FINISH);
    deflateEnd(&z);
    return Z_OK;
}

void CStream::Compress(CStream* source) {
    if (!source) return;
    int64_t saved = source->m_position;
    // The whole source is packed wherever it stands, and its position is put back afterwards.
    source->m_position = 0;
    CStream packed(0);
    CStream_Deflate(source, &packed, Z_DEFAULT_COMPRESSION);
    source->m_position = saved;
    // The length is the packed buffer's size, so zeros may follow the compressed data in the section.
    WriteInteger(static_cast<int32_t>(packed.m_size));
    // If 100 packed bytes were followed by 50 more, the buffer would have doubled to 200, and 200
    // bytes go out, the last 50 of them zero.
    Write(packed.m_buffer, packed.m_size);
}

CStream* ZDecompressStream(CStream* stream) {
    if (!stream) return nullptr;
    int32_t length = stream->ReadInteger();
    DebugConsole->Output("ZDecompressStream %d\n", length);
    int64_t left = stream->BytesLeft();
    if (length <= 0 || length > left) {
        // Damaged or cut short: the length is not trusted for anything but skipping the section.
        if (length > 0) stream->Seek(length, 1);
        return nullptr;
    }
    CStream packed(0);
    // Borrowed to save a copy, which works because `packed` ends with this call. It also moves the
    // stream past the section now, so a failed inflate still leaves it at what follows.
    packed.CopyFrom(stream, length, true);
    packed.SetPosition(0);
    auto* unpacked = new CStream(0);
    int result = CStream_Inflate(&packed, unpacked);
    DebugConsole->Output("Done ZDecompressStream\n");
    if (result != Z_OK) {
        delete unpacked;
        return nullptr;
    }
    // The size is what was inflated, not the length the buffer grew to.
    unpacked->m_size = unpacked->m_position;
    // Rewound only after the size was taken from the position. The caller owns the result.
    unpacked->m_position = 0;
    return unpacked;
}

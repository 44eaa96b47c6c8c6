// Buffer construction and typed access: alignment, the wrap phase, encoding and decoding of values.
#include "data/buffer.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "platform/crt.h"
#include "platform/memory.h"

namespace {

// Moves typed values between script values and a block of bytes, with one position shared by reads
// and writes. Write aligns the position, encodes the value into a small record and copies it in,
// growing or wrapping by buffer type; Read does the reverse through Decode. Peek and Poke work at
// a given offset and leave the position alone, while WriteBytes and ReadBytes move raw bytes
// without aligning. wrapPhase remembers how far wrapping has shifted the alignment, and usedSize
// marks how far data reaches. Buffer_Fast replaces the typed access with plain single-byte steps.
void SetOutReal(RValue* out, double value) {
    const uint32_t kind = RValue_Kind(out);
    // The old payload is released before it is overwritten, since its pointer would be lost
    // afterwards.
    if (kind == VALUE_STRING || kind == VALUE_ARRAY || kind == VALUE_PTR) RValue_Free(out);
    out->val.real = value;
    out->flags = 0;
    out->kind = VALUE_REAL;
}

// The number a value carries for the integer and float encodings.
double NumberOf(const RValue* value) {
    // Strings, undefined and other kinds count as 0. An int64 passes through double, so beyond
    // 2^53 its low digits can be rounded.
    switch (RValue_Kind(value)) {
    case VALUE_REAL:
    case VALUE_BOOL: return value->val.real;
    case VALUE_INT32: return value->val.int32;
    case VALUE_INT64: return static_cast<double>(value->val.int64);
    default: return 0.0;
    }
}

// A value encoded by its data type: at most 8 bytes, or the value's text for the string types.
struct Encoded {
    uint8_t bytes[8];
    // Points at bytes or at the value's own text, so the record must not be copied, nor outlive
    // the value.
    const uint8_t* source = nullptr;
    int64_t length = 0;
};

void PutLE(uint8_t* out, uint64_t v, int n) {
    for (int i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint64_t GetLE(const uint8_t* in, int n) {
    uint64_t v = 0;
    for (int i = 0; i < n; ++i) v |= static_cast<uint64_t>(in[i]) << (8 * i);
    return v;
}

// False for f16, an unknown type, or a string type whose value has no text.
bool Encode(int32_t type, const RValue* value, Encoded& e) {
    e.source = e.bytes;
    switch (type) {
    case buffer_u8:
    // Keeps the low byte for both signs: 300 is stored as 44, and -1 as 255, which s8 reads back
    // as -1.
    case buffer_s8: e.bytes[0] = static_cast<uint8_t>(Crt_DoubleToInt32(NumberOf(value))); e.length = 1; return true;
    case buffer_u16:
    case buffer_s16: PutLE(e.bytes, static_cast<uint32_t>(Crt_DoubleToInt32(NumberOf(value))), 2); e.length = 2; return true;
    // Goes through 64 bits because values up to 4294967295 do not fit an int32; PutLE then keeps
    // the low four bytes.
    case buffer_u32: PutLE(e.bytes, static_cast<uint64_t>(Crt_DoubleToInt64(NumberOf(value))), 4); e.length = 4; return true;
    case buffer_s32: PutLE(e.bytes, static_cast<uint32_t>(Crt_DoubleToInt32(NumberOf(value))), 4); e.length = 4; return true;
    case buffer_f32: {
        float f = static_cast<float>(NumberOf(value));
        memcpy(e.bytes, &f, 4);
        e.length = 4;
        return true;
    }
    case buffer_f64: {
        double d = NumberOf(value);
        memcpy(e.bytes, &d, 8);
        e.length = 8;
        return true;
    }
    case buffer_bool: e.bytes[0] = NumberOf(value) > 0.5 ? 1 : 0; e.length = 1; return true;
    // Copies the payload bits without conversion: a real 1.0 is stored as its double pattern, not
    // as the integer 1.
    case buffer_u64: memcpy(e.bytes, &value->val, 8); e.length = 8; return true;
    case buffer_string:
    case buffer_text: {
        const char* text = RValue_Kind(value) == VALUE_STRING ? RValue_GetCString(value) : nullptr;
        if (!text) return false;
        e.source = reinterpret_cast<const uint8_t*>(text);
        // "ab" takes three bytes as buffer_string and two as buffer_text.
        e.length = static_cast<int64_t>(strlen(text)) + (type == buffer_string ? 1 : 0);
        return true;
    }
    default: return false;
    }
}

// Decodes n bytes of a fixed-size type into out; false (out untouched) for the types without a decoding.
bool Decode(int32_t type, const uint8_t* b, RValue* out) {
    double v;
    switch (type) {
    case buffer_u8:
    case buffer_bool: v = b[0]; break;
    case buffer_s8: v = static_cast<int8_t>(b[0]); break;
    case buffer_u16: v = static_cast<uint16_t>(GetLE(b, 2)); break;
    // The narrowing cast restores the sign: bytes FF FF give -1 here and 65535 as u16.
    case buffer_s16: v = static_cast<int16_t>(GetLE(b, 2)); break;
    case buffer_u32: v = static_cast<uint32_t>(GetLE(b, 4)); break;
    case buffer_s32: v = static_cast<int32_t>(static_cast<uint32_t>(GetLE(b, 4))); break;
    case buffer_f32: {
        float f;
        memcpy(&f, b, 4);
        v = f;
        break;
    }
    case buffer_f64: memcpy(&v, b, 8); break;
    case buffer_u64: {
        // Sets the kind to real first, then replaces the payload with the raw bytes; the other
        // order would overwrite them with 0.
        SetOutReal(out, 0.0);
        memcpy(&out->val, b, 8);
        return true;
    }
    default: return false;
    }
    SetOutReal(out, v);
    return true;
}

}  // namespace

// f16 counts two bytes although Encode and Decode refuse it, so Read steps over such a value and
// then returns -1.
int32_t Buffer_SizeOf(int32_t type) {
    switch (type) {
    case buffer_u8:
    case buffer_s8:
    case buffer_bool: return 1;
    case buffer_u16:
    case buffer_s16:
    case buffer_f16: return 2;
    case buffer_u32:
    case buffer_s32:
    case buffer_f32: return 4;
    case buffer_f64:
    case buffer_u64: return 8;
    default: return 0;
    }
}

// 5 gives 8, and 5000 stops at 1024. The masks in the constructor and in AlignPosition work only
// with a power of two.
int32_t Buffer_RoundAlignment(int32_t alignment) {
    int32_t a = 1;
    while (a < alignment && a < kBufferMaxAlignment) a <<= 1;
    return a;
}

IBuffer::IBuffer(int32_t bytes, int32_t bufferType, int32_t requestedAlignment)
    : alignment(Buffer_RoundAlignment(requestedAlignment)), type(bufferType) {
    // scratch needs a valid kind from the start, because Read tests it and the destructor frees
    // it.
    RValue_InitReal(&scratch, 0.0);
    scratch.flags = 0;
    // The upper limit keeps bytes + alignment within an int32.
    bytes = std::clamp(bytes, 0, kBufferMaxSize);
    allocatedBytes = bytes + alignment;
    rawStorage = static_cast<uint8_t*>(CL_CALLOC(static_cast<size_t>(allocatedBytes)));
    const uintptr_t address = reinterpret_cast<uintptr_t>(rawStorage);
    const uintptr_t mask = static_cast<uintptr_t>(alignment) - 1;
    // The extra alignment bytes leave room for this shift, at most alignment - 1: with alignment
    // 16 and a block at 0x1008, data starts 8 bytes in.
    data = rawStorage + (((address + mask) & ~mask) - address);
    size = bytes;
    usedSize = bytes;
}

IBuffer::IBuffer() {
    RValue_InitReal(&scratch, 0.0);
    scratch.flags = 0;
}

// usedSize is initialised from size, which relies on size being declared before it in the class.
IBuffer::IBuffer(uint8_t* memory, int32_t bytes, int32_t bufferType, int32_t requestedAlignment, bool owns)
    : rawStorage(memory),
      allocatedBytes(bytes),
      data(memory),
      size(memory ? std::max(bytes, 0) : 0),
      alignment(Buffer_RoundAlignment(requestedAlignment)),
      type(bufferType),
      usedSize(size),
      ownsStorage(owns) {
    RValue_InitReal(&scratch, 0.0);
    scratch.flags = 0;
}

IBuffer::~IBuffer() {
    // Frees rawStorage rather than data, which may point some bytes into the block.
    if (ownsStorage) CL_FREE(rawStorage);
    rawStorage = nullptr;
    data = nullptr;
    RValue_Free(&scratch);
}

// Callers may pass an end beyond the block, as a wrapped Poke does; the mark then stops at size.
void IBuffer::RaiseUsed(int64_t end) {
    usedSize = static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(usedSize, end), size));
}

void IBuffer::WrapPosition() {
    // Whole turns at once, so a position far past the end costs one step.
    if (type != buffer_wrap || size <= 0 || (position >= 0 && position < size)) return;
    const int64_t turns = (static_cast<int64_t>(position) - Buffer_Modulo(position, size)) / size;
    position = static_cast<int32_t>(Buffer_Modulo(position, size));
    // Adds the bytes left behind by the whole turns, modulo the alignment. With size 10 and
    // alignment 4, position 10 becomes 0 and the phase 2, so the next aligned position is 2, byte
    // 12 of the stream.
    wrapPhase = static_cast<int32_t>(Buffer_Modulo(wrapPhase + Buffer_Modulo(turns * size, alignment), alignment));
}

// Rounds position plus phase, then takes the phase off again: alignment 4, phase 0 and position 5
// give 8. A wrap buffer may land on its end here and is turned back at once.
void IBuffer::AlignPosition() {
    const int64_t mask = alignment - 1;
    const int64_t logical = static_cast<int64_t>(position) + wrapPhase;
    const int64_t aligned = ((logical + mask) & ~mask) - wrapPhase;
    position = static_cast<int32_t>(std::min<int64_t>(aligned, INT32_MAX));
    WrapPosition();
}

// The position is aligned before anything is checked, so even a refused write can leave it moved
// up to the next aligned place.
int32_t IBuffer::Write(int32_t dataType, const RValue* value) {
    AlignPosition();
    // Also turns away a wrap buffer of size 0, whose copy loop below would have no byte to write
    // to.
    if (position >= size && type != buffer_grow) return kBufferNoRoom;
    Encoded e;
    if (!Encode(dataType, value, e)) return kBufferUnsupported;
    const int64_t end = static_cast<int64_t>(position) + e.length;
    if (end > size) {
        if (type == buffer_grow) {
            if (end > kBufferMaxSize) return kBufferNoRoom;
            int64_t grown = size;
            // An empty buffer takes the exact end, since doubling 0 would not finish. Otherwise
            // size 10 with end 45 goes 20, 40, 80; the cap below cannot fall under end, which was
            // checked against it.
            if (grown == 0) grown = end;
            else do grown *= 2; while (grown < end);
            if (!Resize(static_cast<int32_t>(std::min<int64_t>(grown, kBufferMaxSize)))) return kBufferNoRoom;
        } else if (type != buffer_wrap) {
            return kBufferNoRoom;
        }
    }
    if (type == buffer_wrap) {
        const bool singleByte = dataType == buffer_u8 || dataType == buffer_s8;
        for (int64_t i = 0; i < e.length; ++i) {
            data[position++] = e.source[i];
            // A u32 at position 6 of an 8-byte block fills 6, 7, 0, 1 and ends at 2. A u8 or s8 in
            // the last byte leaves the position at size, and the next AlignPosition wraps it.
            if (position >= size && !singleByte) WrapPosition();
        }
    } else {
        memcpy(data + position, e.source, static_cast<size_t>(e.length));
        position += static_cast<int32_t>(e.length);
    }
    RaiseUsed(position);
    return 0;
}

int32_t IBuffer::Read(int32_t dataType, RValue* out) {
    SetOutReal(out, 0.0);
    AlignPosition();
    if (position >= size) {
        SetOutReal(out, kBufferOutside);
        return -1;
    }
    if (dataType == buffer_string || dataType == buffer_text) {
        // Text ends at the first NUL or at the used mark, whichever comes first; it does not
        // continue round a wrap buffer.
        const int32_t limit = std::min(usedSize, size);
        int32_t length = 0;
        if (position < limit) {
            const void* nul = memchr(data + position, 0, static_cast<size_t>(limit - position));
            length = nul ? static_cast<int32_t>(static_cast<const uint8_t*>(nul) - (data + position)) : limit - position;
        }
        // The stored text may lack a NUL, so a terminated copy is made for RValue_SetString.
        char* text = static_cast<char*>(CL_ALLOC(static_cast<size_t>(length) + 1));
        memcpy(text, data + position, static_cast<size_t>(length));
        text[length] = 0;
        RValue_SetString(out, text);
        CL_FREE(text);
        // Steps over one byte beyond the text, for both string types. "ab" with its NUL at 0
        // leaves position 3; four bytes without a NUL leave position 5.
        position = static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(position) + length + 1, INT32_MAX));
        return 0;
    }
    const int32_t n = Buffer_SizeOf(dataType);
    if (n == 0) return -1;
    // A value that fits only in part is not consumed: a u32 at position 6 of a fixed 8-byte buffer
    // gives -3 and the position stays at 6.
    if (static_cast<int64_t>(position) + n > size && type != buffer_wrap) {
        SetOutReal(out, kBufferOutside);
        return -1;
    }
    uint8_t bytes[8];
    if (type == buffer_wrap) {
        for (int32_t i = 0; i < n; ++i) {
            bytes[i] = data[position++];
            if (position >= size) WrapPosition();
        }
    } else {
        memcpy(bytes, data + position, static_cast<size_t>(n));
        position += n;
    }
    return Decode(dataType, bytes, out) ? 0 : -1;
}

// Refusals leave 0 in out, not the kBufferOutside that Read gives. String types are refused as
// well, because their size is 0.
void IBuffer::Peek(int32_t offset, int32_t dataType, RValue* out) {
    SetOutReal(out, 0.0);
    const int32_t n = Buffer_SizeOf(dataType);
    if (offset < 0 || n == 0 || size <= 0) return;
    if (dataType == buffer_f16 || dataType == buffer_u64) return;
    uint8_t bytes[8];
    if (type == buffer_wrap) {
        // Offset 9 in an 8-byte block starts at byte 1, and each later byte wraps by itself.
        int64_t at = Buffer_Modulo(offset, size);
        for (int32_t i = 0; i < n; ++i) {
            bytes[i] = data[at];
            if (++at == size) at = 0;
        }
    } else {
        if (static_cast<int64_t>(offset) + n > size) return;
        memcpy(bytes, data + offset, static_cast<size_t>(n));
    }
    Decode(dataType, bytes, out);
}

// Unlike Peek it accepts the string types, as Encode supplies their length. It does not grow the
// buffer: a value that would pass the end of a non-wrapping one is dropped whole.
void IBuffer::Poke(int32_t offset, int32_t dataType, const RValue* value) {
    if (offset < 0 || size <= 0 || dataType == buffer_f16 || dataType == buffer_u64) return;
    Encoded e;
    if (!Encode(dataType, value, e)) return;
    int64_t end;
    if (type == buffer_wrap) {
        int64_t at = Buffer_Modulo(offset, size);
        end = at + e.length;
        for (int64_t i = 0; i < e.length; ++i) {
            data[at] = e.source[i];
            if (++at == size) at = 0;
        }
    } else {
        end = static_cast<int64_t>(offset) + e.length;
        if (end > size) return;
        memcpy(data + offset, e.source, static_cast<size_t>(e.length));
    }
    RaiseUsed(end);
}

int32_t IBuffer::Seek(int32_t origin, int32_t offset) {
    switch (origin) {
    case 0:
        position = std::max(offset, 0);
        // An absolute seek counts alignment from the start of the block again, so the shift from
        // earlier turns is dropped.
        wrapPhase = 0;
        break;
    case 1: {
        const int64_t target = static_cast<int64_t>(position) + offset;
        if (type == buffer_wrap) {
            if (size <= 0) break;
            // Turns can be negative: size 10, alignment 4, position 2 and offset -5 give target
            // -3, position 7, one turn back and a phase 2 higher, modulo 4.
            const int64_t turns = (target - Buffer_Modulo(target, size)) / size;
            position = static_cast<int32_t>(Buffer_Modulo(target, size));
            wrapPhase = static_cast<int32_t>(Buffer_Modulo(wrapPhase + Buffer_Modulo(turns * size, alignment), alignment));
        } else {
            position = static_cast<int32_t>(std::clamp<int64_t>(target, 0, INT32_MAX));
        }
        break;
    }
    case 2:
        // The offset counts back from the end and is held within 0..size: 3 in a 10-byte buffer
        // gives 7.
        position = size - std::min(std::max(offset, 0), size);
        wrapPhase = 0;
        break;
    default: break;
    }
    return position;
}

int32_t IBuffer::WriteBytes(const void* source, int32_t elementSize, int32_t count) {
    const int64_t total = static_cast<int64_t>(elementSize) * count;
    if (!source || total <= 0) return 0;
    const uint8_t* from = static_cast<const uint8_t*>(source);
    if (type == buffer_wrap) {
        if (size <= 0) return 0;
        int64_t at = Buffer_Modulo(position, size);
        int64_t left = total;
        // Only the last turn round the block stays.
        if (left > size) {
            from += left - size;
            // Skips what later bytes would overwrite. Size 8, position 3 and 20 bytes drop the
            // first 12 and start at 7; the copy also ends at 7, where writing all 20 would have
            // ended.
            at = Buffer_Modulo(at + (left - size), size);
            left = size;
        }
        const int64_t start = at;
        while (left > 0) {
            const int64_t piece = std::min(left, size - at);
            memcpy(data + at, from, static_cast<size_t>(piece));
            from += piece;
            left -= piece;
            at += piece;
            if (at == size) at = 0;
        }
        RaiseUsed(total >= size ? size : start + std::min<int64_t>(total, size));
        position = static_cast<int32_t>(at);
        // Counts the bytes taken from the source, including those skipped above, so the example
        // returns 20.
        return static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX));
    }
    if (position < 0) position = 0;
    int64_t n = total;
    if (type == buffer_grow) {
        const int64_t end = static_cast<int64_t>(position) + n;
        if (end > kBufferMaxSize) return 0;
        // Grows to exactly the end needed, without the doubling of Write; when that fails nothing
        // is written.
        if (end > size && !Resize(static_cast<int32_t>(end))) return 0;
    } else {
        if (position >= size) return 0;
        // A block that does not fit is cut short rather than refused: 5 bytes at position 8 of 10
        // write 2 and return 2.
        n = std::min<int64_t>(n, size - position);
    }
    memcpy(data + position, from, static_cast<size_t>(n));
    position += static_cast<int32_t>(n);
    RaiseUsed(position);
    return static_cast<int32_t>(n);
}

int32_t IBuffer::ReadBytes(void* destination, int32_t elementSize, int32_t count) {
    const int64_t total = static_cast<int64_t>(elementSize) * count;
    if (!destination || total <= 0) return 0;
    uint8_t* to = static_cast<uint8_t*>(destination);
    if (type == buffer_wrap) {
        if (size <= 0) return 0;
        int64_t at = Buffer_Modulo(position, size);
        // Capped because the count is returned as an int32. The loop may go round more than once:
        // 6 bytes from position 3 of a 4-byte block read 3, 0, 1, 2, 3, 0 and end at 1.
        int64_t left = std::min<int64_t>(total, INT32_MAX);
        const int64_t n = left;
        while (left > 0) {
            const int64_t piece = std::min(left, size - at);
            memcpy(to, data + at, static_cast<size_t>(piece));
            to += piece;
            left -= piece;
            at += piece;
            if (at == size) at = 0;
        }
        position = static_cast<int32_t>(at);
        return static_cast<int32_t>(n);
    }
    if (position < 0) position = 0;
    if (position >= size) return 0;
    // The limit is size, not usedSize, so bytes above the used mark are read too.
    const int64_t n = std::min<int64_t>(total, size - position);
    memcpy(to, data + position, static_cast<size_t>(n));
    position += static_cast<int32_t>(n);
    return static_cast<int32_t>(n);
}

int32_t IBuffer::WriteString(const char* text) {
    static const char kNullText[] = "\x04";
    RValue_SetString(&scratch, text ? text : kNullText);
    const int32_t result = Write(buffer_string, &scratch);
    RValue_Free(&scratch);
    // Marks scratch as holding nothing, so that a later free does not release the same text again.
    RValue_SetUndefined(&scratch);
    return result;
}

char* IBuffer::ReadString() {
    Read(buffer_string, &scratch);
    // A read outside the buffer leaves a real in scratch, and so does a Buffer_Fast, which refuses
    // strings; both end as null.
    const char* text = RValue_Kind(&scratch) == VALUE_STRING ? RValue_GetCString(&scratch) : nullptr;
    // Copied before scratch, which holds the text, is released.
    char* copy = text ? KXStrDup(text) : nullptr;
    RValue_Free(&scratch);
    RValue_SetUndefined(&scratch);
    return copy;
}

// ---- Buffer_Fast ----

int32_t Buffer_Fast::Write(int32_t dataType, const RValue* value) {
    if (dataType != buffer_u8) return kBufferFastWrongType;
    // Seek can put the position beyond the end and nothing here aligns or wraps it, so both bounds
    // are tested on each access.
    if (position < 0 || position >= size) return kBufferNoRoom;
    data[position++] = static_cast<uint8_t>(Crt_DoubleToInt32(NumberOf(value)));
    return 0;
}

int32_t Buffer_Fast::Read(int32_t dataType, RValue* out) {
    SetOutReal(out, 0.0);
    if (dataType != buffer_u8) return kBufferFastWrongType;
    // At the end the value stays 0 and the result is kBufferNoRoom, unlike the -1 and
    // kBufferOutside of IBuffer::Read.
    if (position < 0 || position >= size) return kBufferNoRoom;
    SetOutReal(out, data[position++]);
    return 0;
}

void Buffer_Fast::Peek(int32_t offset, int32_t dataType, RValue* out) {
    SetOutReal(out, 0.0);
    if (dataType == buffer_u8 && offset >= 0 && offset < size) SetOutReal(out, data[offset]);
}

// A wrong type or an offset outside the block is ignored without a result to tell the caller.
void Buffer_Fast::Poke(int32_t offset, int32_t dataType, const RValue* value) {
    if (dataType == buffer_u8 && offset >= 0 && offset < size)
        data[offset] = static_cast<uint8_t>(Crt_DoubleToInt32(NumberOf(value)));
}

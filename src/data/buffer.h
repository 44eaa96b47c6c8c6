// Binary buffers: a block of bytes with a read/write position, a type that decides what happens at the
// end of the block (fail, grow or wrap round) and an alignment that typed reads and writes keep. Values
// are written and read little-endian as one of the data types below. The bulk operations (resize,
// copies, fill, files, base64, digests) live in buffer_bulk.cpp.
//
// Positions, wrap phases and growth are worked out in 64 bits with Euclidean modulo. A size-0 grow buffer takes
// exactly what its first write needs, and a wrap buffer of size 0 refuses every access. Copies and loads whose
// source offset lies past the end copy nothing.
#pragma once
#include <cstdint>

#include "script/value.h"

enum BufferType : int32_t {
    buffer_fixed = 0,
    buffer_grow = 1,
    buffer_wrap = 2,
    buffer_fast = 3,
    buffer_vbuffer = 4,  // behaves as buffer_fixed
};

enum BufferDataType : int32_t {
    buffer_u8 = 1,
    buffer_s8 = 2,
    buffer_u16 = 3,
    buffer_s16 = 4,
    buffer_u32 = 5,
    buffer_s32 = 6,
    buffer_f16 = 7,  // has a size but is neither written nor read
    buffer_f32 = 8,
    buffer_f64 = 9,
    buffer_bool = 10,
    buffer_string = 11,  // text and a NUL
    buffer_u64 = 12,     // the value's 8 payload bytes unchanged
    buffer_text = 13,    // text without a terminator
};

// Results of typed access.
constexpr int32_t kBufferUnsupported = -1;   // unknown data type, or a string type without text
constexpr int32_t kBufferNoRoom = -2;        // a typed write that does not fit (or a fast buffer at its end)
constexpr double kBufferOutside = -3.0;      // the value of a typed read outside the buffer
constexpr int32_t kBufferFastWrongType = -4; // a data type other than u8 on a fast buffer

constexpr int32_t kBufferMaxAlignment = 1024;
// The largest size a buffer may reach: size + alignment must stay below the memory manager's 2 GiB limit.
constexpr int32_t kBufferMaxSize = 0x7FFFFFFF - kBufferMaxAlignment - 64;

// Bytes of one value of a data type; 0 for the string types and unknown types.
int32_t Buffer_SizeOf(int32_t type);
// The requested alignment rounded up to a power of two, 1..1024 (0 and negative values give 1).
int32_t Buffer_RoundAlignment(int32_t alignment);

class IBuffer {
public:
    // A zero-filled block of size bytes (size 0 allowed; a negative size is taken as 0).
    IBuffer(int32_t size, int32_t type, int32_t alignment);
    // No storage: size 0, alignment 1, a grow buffer that the first copy into it sizes.
    IBuffer();
    // Over a given block, not re-aligned; owns tells whether the destructor frees it.
    IBuffer(uint8_t* memory, int32_t size, int32_t type, int32_t alignment, bool owns);
    virtual ~IBuffer();
    IBuffer(const IBuffer&) = delete;
    IBuffer& operator=(const IBuffer&) = delete;

    // Typed access: 0, or kBufferUnsupported / kBufferNoRoom (Write); 0 or -1 with the value
    // kBufferOutside when outside the buffer (Read).
    virtual int32_t Write(int32_t type, const RValue* value);
    virtual int32_t Read(int32_t type, RValue* out);
    // origin 0 start, 1 relative, 2 from the end; returns the new position.
    virtual int32_t Seek(int32_t origin, int32_t offset);
    virtual void Peek(int32_t offset, int32_t type, RValue* out);
    virtual void Poke(int32_t offset, int32_t type, const RValue* value);

    // Bulk operations (buffer_bulk.cpp). A size below 0 means the whole buffer.
    // False when the file was not written; *unmarked (when given) whether it was refused because it could not
    // carry the written-file mark.
    bool Save(const char* fileName, int32_t offset, int32_t size, bool* unmarked = nullptr);
    bool Load(const char* fileName, int32_t sourceOffset, int32_t size, int32_t destinationOffset);
    void Base64Encode(RValue* out, int32_t offset, int32_t size);
    bool Base64Decode(const char* text, int32_t destinationOffset, int32_t size);
    void MD5(RValue* out, int32_t offset, int32_t size);
    void SHA1(RValue* out, int32_t offset, int32_t size);
    // A negative size is refused (nothing changes); false then, or when the block cannot be had.
    bool Resize(int32_t newSize);
    void Copy(int32_t sourceOffset, int32_t size, IBuffer* destination, int32_t destinationOffset);
    // stride 0 or less: values at multiples of the alignment; zeroPadding clears the gaps.
    void Fill(int32_t offset, int32_t size, int32_t type, const RValue* value, int32_t stride, bool zeroPadding);
    // The clipped region as a new zero-filled memory-manager block the caller frees; null for an empty one.
    uint8_t* GetRegion(int32_t* regionSize, int32_t offset, int32_t size);
    // 1, or 0 for a null block. The copy grows a grow buffer (or one of size 0) and wraps in a wrap buffer.
    int32_t LoadFromMemory(const uint8_t* source, int32_t sourceLength, int32_t sourceOffset, int32_t count,
                           int32_t destinationOffset);

    // Raw bytes at the position, no alignment; the bytes written or read.
    int32_t WriteBytes(const void* source, int32_t elementSize, int32_t count);
    int32_t ReadBytes(void* destination, int32_t elementSize, int32_t count);
    // Type 11 through the scratch value; a null text writes the single byte 0x04.
    int32_t WriteString(const char* text);
    // A new memory-manager copy of the text read as type 11, or null; the caller frees it.
    char* ReadString();

    uint8_t* GetData() const { return data; }
    int32_t GetUsedSize() const { return usedSize; }

    uint8_t* rawStorage = nullptr;
    int32_t allocatedBytes = 0;
    uint8_t* data = nullptr;
    int32_t size = 0;
    int32_t alignment = 1;
    int32_t type = buffer_grow;
    int32_t position = 0;
    int32_t usedSize = 0;
    int32_t wrapPhase = 0;  // 0..alignment-1: how far wrap-arounds shifted the position
    int32_t inUseCount = 0; // sounds made from this buffer; buffer_delete refuses while above 0
    RValue scratch;
    bool ownsStorage = true;
    // Set by the registry from a counter when the buffer takes a slot, so a request that remembered a
    // slot can tell its buffer from a later one in the same slot.
    uint64_t registryTag = 0;

protected:
    // Rounds the position up to the alignment of the written stream and wraps it into a wrap buffer.
    void AlignPosition();
    // After the position reached the end of a wrap buffer.
    void WrapPosition();
    void RaiseUsed(int64_t end);
};

class Buffer_Standard : public IBuffer {
public:
    using IBuffer::IBuffer;
    ~Buffer_Standard() override = default;
};

// Byte-at-a-time access with no alignment, wrap or growth: only the u8 type.
class Buffer_Fast : public IBuffer {
public:
    Buffer_Fast(int32_t size, int32_t alignment) : IBuffer(size, buffer_fast, alignment) {}
    ~Buffer_Fast() override = default;
    int32_t Write(int32_t type, const RValue* value) override;
    int32_t Read(int32_t type, RValue* out) override;
    void Peek(int32_t offset, int32_t type, RValue* out) override;
    void Poke(int32_t offset, int32_t type, const RValue* value) override;
};

// The wrapped-region copies the bulk operations share; both give the end offset in the destination, or -1.
int32_t Buffer_CopyFromMemory(IBuffer* destination, const uint8_t* source, int32_t sourceLength, int32_t sourceOffset,
                              int32_t count, int32_t destinationOffset, bool mayGrow, bool destinationWraps,
                              bool sourceWraps);
int32_t Buffer_CopyToMemory(uint8_t* destination, int32_t destinationLength, const uint8_t* source, int32_t sourceSize,
                            int32_t sourceOffset, int32_t count, int32_t destinationOffset, bool destinationWraps,
                            bool sourceWraps);

// x mod m in 0..m-1 for m above 0, whatever the sign of x.
inline int64_t Buffer_Modulo(int64_t x, int64_t m) {
    int64_t r = x % m;
    return r < 0 ? r + m : r;
}

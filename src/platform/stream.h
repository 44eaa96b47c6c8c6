// Growable in-memory byte stream: typed little-endian reads and writes, sub-streams, hex text,
// zlib-compressed sections and loading from the file sandbox.
#pragma once
#include <cstddef>
#include <cstdint>

// Stream formats (all little-endian): integer 4 bytes signed; real 8 bytes IEEE 754; truth value an
// integer (non-zero reads as true); text an integer length n and n bytes, no terminator; block
// (sub-stream, compressed section) an integer length n and n bytes.
//
// Size and position are kept as 64-bit values but only their low 32 bits count (they are always the
// sign extension of the low word). The size is the buffer's length, not the amount written: after
// growth it can exceed the written data (the extra bytes are zero); the written length is the position.
// Nothing ever reads or writes outside the buffer, whatever the position or a stored length says.
class CStream {
public:
    explicit CStream(int64_t size = 0);
    ~CStream();
    CStream(const CStream&) = delete;
    CStream& operator=(const CStream&) = delete;

    // Heap streams live in memory-manager blocks like every other buffer of the runtime.
    static void* operator new(size_t size);
    static void operator delete(void* block);

    // Takes the buffer as this stream's (position 0); the borrowed flag stays as it was and the old
    // buffer is not freed (take it first, or call FreeBuffer).
    void Attach(void* buffer, int64_t size);
    // Frees an owned buffer and empties the stream; a borrowed buffer is only dropped.
    void FreeBuffer();

    uint8_t* GetBuffer() const { return m_buffer; }
    int64_t GetSize() const { return m_size; }
    int64_t GetPosition() const { return m_position; }
    void SetPosition(int64_t position);
    bool IsBorrowed() const { return m_borrowed; }

    // Copies min(n, bytes left) bytes and advances by that count; 0 for a null destination or nothing left.
    int64_t Read(void* destination, int64_t n);
    int64_t ReadData(void* destination, int64_t n) { return Read(destination, n); }
    // Grows when fewer than n bytes remain (to the larger of twice the size and position + n), copies,
    // advances and returns n; 0 for nothing to write, or when the stream cannot hold it.
    int64_t Write(const void* source, int64_t n);
    int64_t WriteData(const void* source, int64_t n) { return Write(source, n); }
    // Room for n more bytes by the same growth rule, nothing written; returns n, or 0 for n below 1.
    int64_t Reserve(int64_t n);
    // Origin 0: from the start, 1: from the position, 2: from the size; other origins leave it.
    // Returns the new position; no clamping.
    int64_t Seek(int64_t offset, int origin);

    // Each advances by the value's width, also when less was left; missing bytes read as zero.
    int32_t ReadInteger();
    double ReadReal();
    bool ReadBoolean();
    // A new zero-terminated memory-manager text, or null for a length of 0 or less. The caller frees
    // it. ReadString stores it in *text without freeing what was there.
    char* ReadStringAlloc();
    void ReadString(char** text);

    void WriteInteger(int32_t value);
    void WriteReal(double value);
    void WriteBoolean(bool flag);
    void WriteString(const char* text);  // null writes length 0

    // Length 0: copies the whole source buffer and leaves the source position at its size (the
    // borrowed flag is kept). Otherwise borrows (this stream's buffer points into the source's; size and
    // position become the length) or copies up to length bytes from the source position; the source
    // position then advances by the length. Returns the bytes taken; a negative length takes nothing.
    int64_t CopyFrom(CStream* source, int64_t length, bool borrow);
    // A new heap stream holding a copy of the next block (fewer bytes when the stream ends), position 0.
    CStream* ReadSubStream();
    // Moves past the next block; returns the new position.
    int64_t SkipBlock();

    // The bytes before the position as upper-case hex text in a new memory-manager block; returns the
    // byte count (null and 0 when there is nothing).
    int64_t ConvertToHex(char** text);
    // Replaces the contents with the bytes of the text's leading hex-digit pairs; position 0.
    // An empty text leaves the stream unchanged.
    void ConvertFromHex(const char* text);

    // Reads the whole file from the save area, else from the game bundle, and keeps the bytes from the
    // offset on. The position is left as it was. Not found, or an offset outside the file: empty.
    void LoadFromFile(const char* name, int64_t offset);

    // Appends the whole source buffer as a compressed section (integer length, zlib data); the source
    // position is kept.
    void Compress(CStream* source);

private:
    friend CStream* ZDecompressStream(CStream* stream);
    bool Grow(int64_t needed);
    void MakeOwned();
    int64_t BytesLeft() const;
    void ReadFixed(uint8_t* out, int width);

    bool m_borrowed;
    int64_t m_size;
    int64_t m_position;
    uint8_t* m_buffer;
};

// Frees the stream's buffer (unless borrowed) and deletes the heap stream; null is ignored.
void CStream_Delete(CStream* stream);

// Reads a compressed section and returns a new heap stream of its inflated bytes at position 0, or
// null when the section is damaged. The caller deletes it.
CStream* ZDecompressStream(CStream* stream);

// zlib inflation from the source position into the destination, 16 KiB at a time. 0 at the end of the
// compressed data; -3 for damaged or incomplete data (or a dictionary request), -4 out of memory,
// -1 when the destination took fewer bytes than produced.
int CStream_Inflate(CStream* source, CStream* destination);
// zlib deflation of the source from its position to its size at the level (-1: default).
// 0, or -1 when the destination took fewer bytes than produced.
int CStream_Deflate(CStream* source, CStream* destination, int level);

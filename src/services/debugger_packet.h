// Checked little-endian reading of a debugger packet and writing of an answer. The reader never reads past
// the packet: a field that does not fit reads as zero and marks the reader failed, and counts are checked
// against the bytes left before anything is sized by them.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

class DebugReader {
public:
    DebugReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    bool Failed() const { return m_failed; }
    size_t Position() const { return m_position; }
    size_t Left() const { return m_size - m_position; }
    void Fail() { m_failed = true; m_position = m_size; }

    uint32_t U32() { return Take<uint32_t>(); }
    int32_t I32() { return static_cast<int32_t>(Take<uint32_t>()); }
    uint64_t U64() { return Take<uint64_t>(); }
    double F64() { return Take<double>(); }
    // A count of records of at least recordBytes each: a count the bytes left cannot hold fails the reader
    // and reads 0.
    uint32_t Count(size_t recordBytes) {
        uint32_t n = U32();
        if (recordBytes && n > Left() / recordBytes) {
            Fail();
            return 0;
        }
        return n;
    }
    // uint32 length and that many bytes; the text ends at its first zero byte or at the length, whichever
    // comes first (the sender need not include the zero).
    std::string Text() {
        uint32_t n = Count(1);
        if (m_failed) return {};
        const char* p = reinterpret_cast<const char*>(m_data + m_position);
        m_position += n;
        return std::string(p, strnlen(p, n));
    }
    // n raw bytes; null (and failed) when they are not there.
    const uint8_t* Bytes(size_t n) {
        if (n > Left()) {
            Fail();
            return nullptr;
        }
        const uint8_t* p = m_data + m_position;
        m_position += n;
        return p;
    }

private:
    template <typename T>
    T Take() {
        T value{};
        if (m_failed || sizeof(T) > Left()) {
            Fail();
            return value;
        }
        memcpy(&value, m_data + m_position, sizeof(T));
        m_position += sizeof(T);
        return value;
    }

    const uint8_t* m_data;
    size_t m_size;
    size_t m_position = 0;
    bool m_failed = false;
};

class DebugWriter {
public:
    std::vector<uint8_t>& Bytes() { return m_bytes; }
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }
    size_t Position() const { return m_bytes.size(); }

    void U32(uint32_t value) { Put(value); }
    void I32(int32_t value) { Put(value); }
    void U64(uint64_t value) { Put(value); }
    void F32(float value) { Put(value); }
    void F64(double value) { Put(value); }
    void U8(uint8_t value) { m_bytes.push_back(value); }
    void Raw(const void* data, size_t n) {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        m_bytes.insert(m_bytes.end(), p, p + n);
    }
    // uint32 length + 1, the text and its zero; null is written as "<null>".
    void String(const char* text) {
        if (!text) text = "<null>";
        size_t n = strlen(text);
        U32(static_cast<uint32_t>(n + 1));
        Raw(text, n + 1);
    }
    // uint32 length, the bytes, then zeros up to a multiple of 4 bytes of data.
    void Blob(const void* data, uint32_t n) {
        U32(n);
        if (n) Raw(data, n);
        m_bytes.resize(m_bytes.size() + (4 - n % 4) % 4, 0);
    }
    // Overwrites a word written earlier (counts written before their entries).
    void PatchU32(size_t at, uint32_t value) { memcpy(m_bytes.data() + at, &value, 4); }

private:
    template <typename T>
    void Put(T value) {
        size_t at = m_bytes.size();
        m_bytes.resize(at + sizeof(T));
        memcpy(m_bytes.data() + at, &value, sizeof(T));
    }

    std::vector<uint8_t> m_bytes;
};

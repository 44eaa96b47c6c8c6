// Typed fields of saved-game records over the byte streams of saved values (IByteSink, IByteSource):
// every field little-endian, one at a time, so saves move between builds and machines.
#pragma once
#include <cstddef>
#include <cstdint>

#include "script/value_convert.h"

class SaveWriter {
public:
    explicit SaveWriter(IByteSink* sink) : m_sink(sink) {}

    void WriteS32(int32_t value);
    void WriteU32(uint32_t value);
    void WriteF32(float value);
    // The text's bytes and a NUL; null is written as an empty text.
    void WriteString(const char* text);
    void WriteValue(const RValue* value) { RValue_Serialise(value, m_sink); }

private:
    IByteSink* m_sink;
};

// A read that finds the data ending early fails, leaves its output zero (or null) and marks the reader
// failed; the record is then damaged.
class SaveReader {
public:
    explicit SaveReader(IByteSource* source) : m_source(source) {}

    bool ReadS32(int32_t* value);
    bool ReadU32(uint32_t* value);
    bool ReadF32(float* value);
    // A new memory-manager copy of the next NUL-terminated text; null when the data ends first.
    char* ReadString();
    // Reads over the value's old content; the value is undefined after a failure.
    bool ReadValue(RValue* value);

    bool Failed() const { return m_failed; }

private:
    bool Fail();

    IByteSource* m_source;
    bool m_failed = false;
};

// Values read from a record before any is stored, so a damaged record changes nothing; freed with the run.
struct ValueRun {
    RValue* values = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;

    ValueRun() = default;
    ValueRun(const ValueRun&) = delete;
    ValueRun& operator=(const ValueRun&) = delete;
    ~ValueRun();
    // A new undefined value at the end of the run.
    RValue* Add();
};

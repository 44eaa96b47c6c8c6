// Little-endian fields of saved-game records.
#include "script/save_record.h"

#include <cstring>

#include "platform/little_endian.h"
#include "platform/memory.h"

// Shifts pick the bytes out, so the host's own byte order plays no part: 0x01020304 goes out as 04
// 03 02 01.
void SaveWriter::WriteU32(uint32_t value) {
    uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                        static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    m_sink->WriteBytes(bytes, 4);
}

void SaveWriter::WriteS32(int32_t value) { WriteU32(static_cast<uint32_t>(value)); }

void SaveWriter::WriteF32(float value) {
    uint32_t bits;
    memcpy(&bits, &value, 4);
    WriteU32(bits);
}

void SaveWriter::WriteString(const char* text) {
    if (!text) text = "";
    m_sink->WriteBytes(text, strlen(text) + 1);
}

bool SaveReader::Fail() {
    m_failed = true;
    return false;
}

bool SaveReader::ReadU32(uint32_t* value) {
    uint8_t bytes[4];
    *value = 0;
    if (m_source->ReadBytes(bytes, 4) != 4) return Fail();
    *value = LE_ReadU32(bytes);
    return true;
}

bool SaveReader::ReadS32(int32_t* value) {
    uint32_t bits;
    bool ok = ReadU32(&bits);
    *value = static_cast<int32_t>(bits);
    return ok;
}

bool SaveReader::ReadF32(float* value) {
    uint32_t bits;
    bool ok = ReadU32(&bits);
    memcpy(value, &bits, 4);
    return ok;
}

char* SaveReader::ReadString() {
    size_t length = 0;
    size_t capacity = 32;
    auto* text = static_cast<char*>(CL_ALLOC(capacity));
    for (;;) {
        char c;
        // Taking one byte at a time leaves the source just past the NUL, where the next field
        // begins.
        if (m_source->ReadBytes(&c, 1) != 1) {
            CL_FREE(text);
            Fail();
            return nullptr;
        }
        // Growing comes before the store, so the byte always fits: at length 31 the block goes
        // from 32 to 64.
        if (length + 1 == capacity) {
            capacity *= 2;
            CL_RESIZE(text, capacity);
        }
        text[length++] = c;
        if (c == 0) return text;
    }
}

// The value decoder reads the source directly, so its failure has to be marked on the reader here.
bool SaveReader::ReadValue(RValue* value) { return RValue_Deserialise(value, m_source) || Fail(); }

ValueRun::~ValueRun() {
    for (int32_t i = 0; i < count; i++) RValue_Free(&values[i]);
    CL_FREE(values);
}

// Growth (64, 128, 256) can move the block, so pointers from earlier calls may go stale. Undefined
// is set before counting, so the destructor can release a slot that was never filled.
RValue* ValueRun::Add() {
    if (count == capacity) {
        capacity = capacity ? capacity * 2 : 64;
        CL_RESIZE(values, static_cast<size_t>(capacity) * sizeof(RValue));
    }
    RValue_SetUndefined(&values[count]);
    return &values[count++];
}

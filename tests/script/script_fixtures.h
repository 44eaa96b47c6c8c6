// Small real parts the script-runtime tests share: a console that keeps its text, byte streams over
// memory, texts in blocks of exactly their size (so that the sanitizer sees any read past them), value
// makers and the reading of an error report.
#pragma once
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/console.h"
#include "script/array.h"
#include "script/runtime_error.h"
#include "script/value.h"
#include "script/value_convert.h"
#include "support/capture_console.h"
#include "support/test_support.h"

namespace scripttest {

using StringConsole = cltest::CaptureConsole;

class MemorySink : public IByteSink {
public:
    void WriteBytes(const void* data, size_t size) override {
        bytes.append(static_cast<const char*>(data), size);
    }
    std::string bytes;
};

class MemorySource : public IByteSource {
public:
    explicit MemorySource(std::string data) : m_data(std::move(data)) {}
    size_t ReadBytes(void* data, size_t size) override {
        size_t n = std::min(size, m_data.size() - m_position);
        memcpy(data, m_data.data() + m_position, n);
        m_position += n;
        return n;
    }
    size_t Position() const { return m_position; }

private:
    std::string m_data;
    size_t m_position = 0;
};

// A NUL-terminated copy of bytes in a heap block of exactly their size plus the terminator.
inline std::unique_ptr<char[]> ExactText(const std::string& bytes) {
    std::unique_ptr<char[]> text(new char[bytes.size() + 1]);
    memcpy(text.get(), bytes.data(), bytes.size());
    text[bytes.size()] = 0;
    return text;
}

inline RValue Real(double d) {
    RValue v;
    RValue_SetUndefined(&v);
    RValue_InitReal(&v, d);
    return v;
}
inline RValue Int32(int32_t i) {
    RValue v;
    RValue_SetUndefined(&v);
    RValue_InitInt32(&v, i);
    return v;
}
inline RValue Int64(int64_t i) {
    RValue v;
    RValue_SetUndefined(&v);
    RValue_InitInt64(&v, i);
    return v;
}
inline RValue Bool(bool b) {
    RValue v;
    RValue_SetUndefined(&v);
    RValue_InitBool(&v, b);
    return v;
}
inline RValue Pointer(uintptr_t p) {
    RValue v;
    RValue_SetUndefined(&v);
    RValue_InitPointer(&v, reinterpret_cast<void*>(p));
    return v;
}
inline RValue Kind(uint32_t kind) {
    RValue v;
    RValue_SetUndefined(&v);
    v.kind = kind;
    return v;
}
inline RValue Undefined() { return Kind(VALUE_UNDEFINED); }
// A string value (count 1); the caller releases it.
inline RValue String(const char* text) {
    RValue v;
    RValue_SetUndefined(&v);
    RValue_MakeString(&v, text);
    return v;
}
inline RValue EmptyString() {
    RValue v = Kind(VALUE_STRING);
    v.val.string = nullptr;
    return v;
}

// The text of a value through RValue_ToString.
inline std::string Text(const RValue& v) {
    TextBuffer buffer{};
    RValue_ToString(&buffer, &v);
    std::string text = buffer.base ? buffer.base : "";
    TextBuffer_Free(&buffer);
    return text;
}

// The report of the error a call shows, or "" when it shows none.
inline std::string ErrorOf(const std::function<void()>& call) {
    g_Script.errors.errorsFinal = false;
    if (g_Script.errors.Code_ErrorLast) {
        RValueString_Release(g_Script.errors.Code_ErrorLast);
        g_Script.errors.Code_ErrorLast = nullptr;
    }
    call();
    return cltest::LastErrorText();
}

}  // namespace scripttest

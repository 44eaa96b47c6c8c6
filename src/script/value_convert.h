// Operations over whole values: conversion, equality and hashing (map keys), text, the debug print, and
// the saved binary form.
#pragma once
#include <cstddef>
#include <cstdint>

#include "script/value.h"
#include "script/script_state.h"

struct tagIConsole;

// Conversions behind the built-ins real, ptr and int64. A kind that does not convert is a fatal runtime
// error naming the current built-in, and gives 0.
double RValue_ToReal(const RValue* value);
void* RValue_ToPointer(const RValue* value);
int64_t RValue_ToInt64(const RValue* value);

// Equality of values as map keys: kinds must match; reals within Math_Epsilon; strings by text; arrays
// by record (or by both having no rows); pointers and objects by all eight payload bytes.
bool RValue_Equal(const RValue* a, const RValue* b);
// Equal values hash equally, except reals within epsilon of each other.
int32_t RValue_Hash(const RValue* value);

// A growing text: a memory-manager block (base), where the next text goes (cursor, always on a NUL once
// anything was appended) and the block's size. Start it zeroed; free it with TextBuffer_Free.
struct TextBuffer {
    char* base;
    char* cursor;
    size_t capacity;
};
void TextBuffer_Append(TextBuffer* buffer, const char* text);
void TextBuffer_Free(TextBuffer* buffer);

// Appends the text of a value, as the string built-ins and debug messages show it. Arrays and objects
// that contain themselves are entered once per conversion.
void RValue_ToString(TextBuffer* buffer, const RValue* value);
// Cycle guard of RValue_ToString for a record's visit mark: true when the record was already visited in
// the running top-level conversion, else marks it visited and gives false.
bool ValueText_Visit(uint32_t* mark);

// Writes the debug form of a value to a console.
void RValue_Print(tagIConsole* console, const RValue* value);

// Byte streams the saved form of values goes through; the data subsystem's buffers provide them.
class IByteSink {
public:
    virtual void WriteBytes(const void* data, size_t size) = 0;

protected:
    ~IByteSink() = default;
};
class IByteSource {
public:
    // Copies up to size bytes; fewer only at the end of the data.
    virtual size_t ReadBytes(void* data, size_t size) = 0;

protected:
    ~IByteSource() = default;
};

// The saved form, little-endian: the kind word (s32), then by kind: real f64; string its bytes and a NUL;
// array s32 row count, and per row an s32 length and that many values; int32 s32; int64 s64; bool f64;
// other kinds nothing. An array met again inside itself, or nested deeper than the reader accepts, is
// written without rows.
void RValue_Serialise(const RValue* value, IByteSink* sink);
// Reads one saved value over the value's old content (flags are kept). False for data that ends early
// or is malformed; the value is then undefined.
bool RValue_Deserialise(RValue* value, IByteSource* source);

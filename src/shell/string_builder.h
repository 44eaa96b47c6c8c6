// A growable text buffer: bytes from the process heap, always terminated once anything was added.
#pragma once
#include <cstdarg>
#include <cstddef>

struct StringBuilder {
    char* text;       // malloc'd, owned
    size_t capacity;  // bytes of text
    size_t length;    // bytes in use, without the terminator
};

void StringBuilder_Init(StringBuilder* builder);
void StringBuilder_Free(StringBuilder* builder);
// Length 0; the block stays.
void StringBuilder_Reset(StringBuilder* builder);
// Grows the block to 3/2 of its capacity (of n when empty), or to 3/2 of n + length when that is
// more, and always to at least n + length + 1. False, leaving the builder as it was, when the size
// would not fit in memory.
bool StringBuilder_Reserve(StringBuilder* builder, size_t n);
// Room for n more bytes and a terminator; the write position, or null when it cannot grow.
char* StringBuilder_Ensure(StringBuilder* builder, size_t n);
// Appends a copy of the text; null appends nothing. False when it cannot grow.
bool StringBuilder_Append(StringBuilder* builder, const char* text);
// Appends printf-style output, whole: a result that fills the free space exactly is formatted again
// with room for its terminator. False (nothing appended) for an encoding error or when it cannot grow.
bool StringBuilder_AppendFormat(StringBuilder* builder, const char* format, ...) __attribute__((format(printf, 2, 3)));
bool StringBuilder_AppendFormatV(StringBuilder* builder, const char* format, va_list args);

// The growable text buffer. Every size is checked before it is computed, so no sum or product wraps.
#include "shell/string_builder.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// No block may reach this size: half the address space keeps every 3/2 growth below the limit.
constexpr size_t kMaxCapacity = SIZE_MAX / 4;

size_t Grow(size_t size) { return size / 2 * 3 + (size % 2) * 3 / 2; }  // size * 3 / 2 without the product

}  // namespace

void StringBuilder_Init(StringBuilder* builder) {
    builder->text = nullptr;
    builder->capacity = 0;
    builder->length = 0;
}

void StringBuilder_Free(StringBuilder* builder) {
    free(builder->text);
    StringBuilder_Init(builder);
}

void StringBuilder_Reset(StringBuilder* builder) {
    builder->length = 0;
    if (builder->text) builder->text[0] = '\0';
}

bool StringBuilder_Reserve(StringBuilder* builder, size_t n) {
    if (n >= kMaxCapacity || builder->length >= kMaxCapacity - n) return false;
    size_t needed = n + builder->length;  // both below a quarter of the address space
    size_t capacity = Grow(builder->capacity == 0 ? n : builder->capacity);
    if (capacity < needed) capacity = Grow(needed);
    if (capacity < needed + 1) capacity = needed + 1;
    if (capacity > kMaxCapacity) return false;
    char* text = static_cast<char*>(malloc(capacity));
    if (!text) return false;
    if (builder->text) memcpy(text, builder->text, builder->capacity);
    free(builder->text);
    builder->text = text;
    builder->capacity = capacity;
    return true;
}

char* StringBuilder_Ensure(StringBuilder* builder, size_t n) {
    // Free bytes after the text and its terminator, computed without going below zero.
    size_t free = builder->capacity > builder->length ? builder->capacity - builder->length - 1 : 0;
    if (builder->capacity <= builder->length || free < n) {
        if (!StringBuilder_Reserve(builder, n)) return nullptr;
    }
    return builder->text + builder->length;
}

bool StringBuilder_Append(StringBuilder* builder, const char* text) {
    if (!text) return true;
    size_t length = strlen(text);
    if (length >= kMaxCapacity) return false;
    char* at = StringBuilder_Ensure(builder, length + 1);
    if (!at) return false;
    memcpy(at, text, length + 1);
    builder->length += length;
    return true;
}

bool StringBuilder_AppendFormatV(StringBuilder* builder, const char* format, va_list args) {
    size_t formatLength = strlen(format);
    if (!StringBuilder_Ensure(builder, formatLength > 16 ? formatLength : 16)) return false;
    builder->text[builder->length] = '\0';
    for (;;) {
        // All bytes behind the text, the terminator's included: a result of exactly that many
        // characters did not fit.
        size_t space = builder->capacity - builder->length;
        va_list attempt;
        va_copy(attempt, args);
        int written = vsnprintf(builder->text + builder->length, space, format, attempt);
        va_end(attempt);
        if (written < 0) {
            builder->text[builder->length] = '\0';
            return false;
        }
        size_t result = static_cast<size_t>(written);
        if (result < space) {
            builder->length += result;
            return true;
        }
        size_t step = Grow(formatLength > 32 ? formatLength : 32);
        size_t more = result + 1 > step ? result + 1 : step;
        if (!StringBuilder_Reserve(builder, more)) {
            builder->text[builder->length] = '\0';
            return false;
        }
    }
}

bool StringBuilder_AppendFormat(StringBuilder* builder, const char* format, ...) {
    va_list args;
    va_start(args, format);
    bool appended = StringBuilder_AppendFormatV(builder, format, args);
    va_end(args);
    return appended;
}

// Character work on the runtime's texts: NUL-terminated UTF-8 of 16-bit code points, 1 to 3 bytes per
// character, the length of a sequence taken from its first byte alone. Nothing here reads past a
// text's terminator: a sequence cut short by it decodes as U+FFFD and ends at the terminator.
#pragma once
#include <cstddef>
#include <cstdint>

// Bytes of the sequence at p: 1, 2 or 3 by the first byte, fewer when the terminator cuts it short (what
// UTF8_DecodeChar moves past; 1 at the terminator).
inline int32_t UTF8_SequenceBytes(const unsigned char* p) {
    if (p[0] < 0x80) return 1;
    if (p[1] == 0) return 1;
    if (!(p[0] & 0x20)) return 2;
    return p[2] == 0 ? 2 : 3;
}
// The n bytes at p (n known to lie before the text's terminator) are all below 0x80: then each is a character.
inline bool UTF8_AsciiBytes(const unsigned char* p, size_t n) {
    uint64_t high = 0;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t word;
        __builtin_memcpy(&word, p + i, sizeof word);
        high |= word;
    }
    for (; i < n; i++) high |= p[i];
    return !(high & 0x8080808080808080ull);
}
// The code point at the cursor; the cursor moves past its sequence (past the terminator, which decodes
// as 0).
uint16_t UTF8_DecodeChar(const char** cursor);
inline uint16_t UTF8_DecodeChar(char** cursor) { return UTF8_DecodeChar(const_cast<const char**>(cursor)); }
// Writes the low 16 bits of code as 1 to 3 bytes (no terminator) and moves the cursor past them.
void UTF8_EncodeChar(char** cursor, uint32_t code);
int32_t UTF8_CharBytes(uint32_t code);
// Characters before the terminator.
int32_t UTF8_Length(const char* text);
// Copies every byte of text with its terminator.
void UTF8_Copy(char* destination, const char* text);
// Negative, 0 or positive by the first differing code point; a proper prefix compares below.
int32_t UTF8_Compare(const char* a, const char* b);
// 0 when equal with only A-Z folded to a-z, else non-zero.
int32_t UTF8_CompareNoCase(const char* a, const char* b);
// UTF8_Compare over at most n characters (n <= 0 gives 0).
int32_t UTF8_CompareN(const char* a, const char* b, int32_t n);
// The first character of the first match of sub inside text, or null. An empty sub matches at the start
// of any non-empty text; an empty text never matches.
const char* UTF8_FindString(const char* text, const char* sub);
// New memory-manager text holding only the characters below 0x80; null for a null or empty text.
char* UTF8_ToAscii(const char* text);
// A new memory-manager block of n + 1 bytes (room for the terminator).
char* KXAllocText(size_t n);

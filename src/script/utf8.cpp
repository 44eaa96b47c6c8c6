// UTF-8 text helpers.
#include "script/utf8.h"

#include <cstring>

#include "platform/memory.h"

namespace {

// Walks NUL-terminated texts one character at a time to decode, count, compare, search and filter
// them, and encodes single characters. UTF8_DecodeChar and UTF8_SequenceBytes must agree on how
// far a sequence reaches, since UTF8_FindString and UTF8_ToAscii count with one and read with the
// other. No state is kept between calls.
constexpr uint16_t kReplacement = 0xFFFD;

inline uint16_t FoldAscii(uint16_t c) { return (c >= 'A' && c <= 'Z') ? uint16_t(c + 32) : c; }

}  // namespace

uint16_t UTF8_DecodeChar(const char** cursor) {
    const auto* p = reinterpret_cast<const unsigned char*>(*cursor);
    unsigned b0 = p[0];
    if (b0 < 0x80) {
        *cursor += 1;
        return static_cast<uint16_t>(b0);
    }
    // Each byte is tested for the terminator before the one after it is read, so a cut sequence
    // leaves the cursor on the terminator and a caller's loop still ends.
    if (p[1] == 0) {
        *cursor += 1;
        return kReplacement;
    }
    if (!(b0 & 0x20)) {
        *cursor += 2;
        return static_cast<uint16_t>(((b0 & 0x1F) << 6) | (p[1] & 0x3F));
    }
    if (p[2] == 0) {
        *cursor += 2;
        return kReplacement;
    }
    *cursor += 3;
    // Continuation bytes are masked, not checked. E2 82 AC gives 0x2000 | 0x80 | 0x2C = 0x20AC.
    return static_cast<uint16_t>(((b0 & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F));
}

void UTF8_EncodeChar(char** cursor, uint32_t code) {
    // Higher bits are dropped, so 0x1F600 is written as the three bytes of 0xF600.
    uint32_t v = code & 0xFFFF;
    auto* out = reinterpret_cast<unsigned char*>(*cursor);
    if (v < 0x80) {
        out[0] = static_cast<unsigned char>(v);
        *cursor += 1;
    } else if (v < 0x800) {
        out[0] = static_cast<unsigned char>(0xC0 | ((v >> 6) & 0x1F));
        out[1] = static_cast<unsigned char>(0x80 | (v & 0x3F));
        *cursor += 2;
    } else {
        out[0] = static_cast<unsigned char>(0xE0 | ((v >> 12) & 0x0F));
        out[1] = static_cast<unsigned char>(0x80 | ((v >> 6) & 0x3F));
        out[2] = static_cast<unsigned char>(0x80 | (v & 0x3F));
        *cursor += 3;
    }
}

int32_t UTF8_CharBytes(uint32_t code) {
    uint32_t v = code & 0xFFFF;
    return v < 0x80 ? 1 : (v < 0x800 ? 2 : 3);
}

int32_t UTF8_Length(const char* text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    // An ASCII text, the common one, is as many characters as bytes.
    const size_t bytes = strlen(text);
    if (bytes <= INT32_MAX && UTF8_AsciiBytes(p, bytes)) return static_cast<int32_t>(bytes);
    int32_t count = 0;
    while (*p) {
        p += UTF8_SequenceBytes(p);
        count++;
    }
    return count;
}

void UTF8_Copy(char* destination, const char* text) { memcpy(destination, text, strlen(text) + 1); }

int32_t UTF8_CompareN(const char* a, const char* b, int32_t n) {
    while (n > 0 && *a && *b) {
        const char* startA = a;
        const char* startB = b;
        if (UTF8_DecodeChar(&a) != UTF8_DecodeChar(&b)) {
            // Step back over the differing pair, so that the decoding after the loop reads it
            // again for the result.
            a = startA;
            b = startB;
            break;
        }
        n--;
    }
    if (n <= 0) return 0;
    // A text that has ended decodes as 0 here: "ab" against "abc" gives 0 - 99, below zero.
    int32_t ca = UTF8_DecodeChar(&a);
    int32_t cb = UTF8_DecodeChar(&b);
    return ca - cb;
}

int32_t UTF8_Compare(const char* a, const char* b) { return UTF8_CompareN(a, b, INT32_MAX); }

int32_t UTF8_CompareNoCase(const char* a, const char* b) {
    while (*a && *b) {
        int32_t ca = FoldAscii(UTF8_DecodeChar(&a));
        int32_t cb = FoldAscii(UTF8_DecodeChar(&b));
        if (ca != cb) return ca - cb;
    }
    // At least one text has ended, so the raw bytes are enough for the sign.
    return static_cast<unsigned char>(*a) - static_cast<unsigned char>(*b);
}

const char* UTF8_FindString(const char* text, const char* sub) {
    int32_t characters = UTF8_Length(text);
    int32_t subCharacters = UTF8_Length(sub);
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    // An empty text gives no rounds, hence null; an empty sub compares 0 characters and matches in
    // the first round.
    for (int32_t i = 0; i < characters; i++) {
        if (UTF8_CompareN(reinterpret_cast<const char*>(p), sub, subCharacters) == 0)
            return reinterpret_cast<const char*>(p);
        p += UTF8_SequenceBytes(p);
    }
    return nullptr;
}

char* UTF8_ToAscii(const char* text) {
    if (!text || !*text) return nullptr;
    // One byte per character is enough, as only one-byte characters are kept; a text without any
    // gives an empty block, not null.
    char* result = KXAllocText(static_cast<size_t>(UTF8_Length(text)));
    char* out = result;
    while (*text) {
        uint16_t c = UTF8_DecodeChar(&text);
        if (c < 0x80) *out++ = static_cast<char>(c);
    }
    *out = 0;
    return result;
}

char* KXAllocText(size_t n) { return static_cast<char*>(CL_ALLOC(n + 1)); }

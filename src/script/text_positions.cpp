// Character positions of indexed texts, and the shared texts of one ASCII character.
#include "script/text_positions.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "script/script_state.h"
#include "script/utf8.h"

namespace {

// Positions nearer the start than this, in a text with no entry, are walked to directly; so are searches in
// texts shorter than kDirectBytes.
constexpr int64_t kDirectChars = 64;
constexpr size_t kDirectBytes = 256;
constexpr int64_t kNoLimit = INT64_MAX;

inline bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

inline const unsigned char* Bytes(const char* text) { return reinterpret_cast<const unsigned char*>(text); }

// The character of n bytes at p (n as the decoder takes it) is in its shortest form: two bytes for U+0080 to
// U+07FF, three for U+0800 and up, nothing cut short by the terminator, no continuation byte where a character
// starts. Then every code point has one spelling, and a character starts at every byte that is not a
// continuation byte.
inline bool ShortestForm(const unsigned char* p, int32_t n) {
    const unsigned char b0 = p[0];
    if (n == 2) return b0 >= 0xC2 && b0 <= 0xDF && IsContinuation(p[1]);
    if (n == 3)
        return b0 >= 0xE0 && b0 <= 0xEF && IsContinuation(p[1]) && IsContinuation(p[2]) && (b0 != 0xE0 || p[1] >= 0xA0);
    return b0 < 0x80;
}

// Walks on from the walked part's end until it holds charLimit characters or reaches byteLimit bytes or the
// terminator, noting what the new characters are.
void Extend(TextPositionEntry& e, const char* text, int64_t charLimit, int64_t byteLimit) {
    const unsigned char* base = Bytes(text);
    const unsigned char* p = base + e.walkedBytes;
    int64_t c = e.walkedChars;
    if (e.asciiRun == c) {
        // Within the ASCII run a character is a byte.
        const int64_t room = std::min(charLimit - c, byteLimit - e.walkedBytes);
        int64_t i = 0;
        while (i < room && p[i] && p[i] < 0x80) i++;
        p += i;
        c += i;
        e.asciiRun = c;
        e.regularChars = c;
        e.regularBytes = p - base;
    }
    bool regular = e.regularChars == c;
    while (c < charLimit && p - base < byteLimit && *p) {
        const int32_t n = UTF8_SequenceBytes(p);
        if (regular) {
            regular = ShortestForm(p, n);
            if (regular) {
                e.regularChars = c + 1;
                e.regularBytes = p + n - base;
            }
        }
        p += n;
        c++;
    }
    e.walkedChars = c;
    e.walkedBytes = p - base;
    e.ended = *p == 0;
}

// Bytes from known character position `from` (at byte fromByte) forwards to character k.
int64_t StepForward(const char* text, int64_t from, int64_t fromByte, int64_t k) {
    const unsigned char* p = Bytes(text) + fromByte;
    for (; from < k; from++) p += UTF8_SequenceBytes(p);
    return p - Bytes(text);
}

// The same backwards, within the shortest-form run.
int64_t StepBack(const char* text, int64_t from, int64_t fromByte, int64_t k) {
    const unsigned char* base = Bytes(text);
    for (; from > k; from--) {
        do fromByte--;
        while (IsContinuation(base[fromByte]));
    }
    return fromByte;
}

// Byte offset of character k (k < walkedChars) from the nearest known point.
int64_t Inside(const TextPositionEntry& e, const char* text, int64_t k) {
    if (k < e.asciiRun) return k;
    // Forwards from the end of the ASCII run or the last position, whichever is nearer below k.
    int64_t from = e.asciiRun, fromByte = e.asciiRun;
    if (e.atChar <= k && e.atChar > from) {
        from = e.atChar;
        fromByte = e.atByte;
    }
    // Backwards from the last position or the end of the shortest-form run, whichever is nearer above k.
    int64_t back = kNoLimit, backByte = 0;
    if (k <= e.regularChars) {
        back = e.regularChars;
        backByte = e.regularBytes;
        if (e.atChar >= k && e.atChar < back) {
            back = e.atChar;
            backByte = e.atByte;
        }
    }
    if (back != kNoLimit && back - k < k - from) return StepBack(text, back, backByte, k);
    return StepForward(text, from, fromByte, k);
}

// Byte offset of character k of the entry's text, the terminator's when the text holds no more characters;
// the position found becomes the last one.
int64_t Locate(TextPositionEntry& e, const char* text, int64_t k) {
    if (k >= e.walkedChars && !e.ended) Extend(e, text, k, kNoLimit);
    int64_t byte;
    if (k >= e.walkedChars) {
        k = e.walkedChars;
        byte = e.walkedBytes;
    } else {
        byte = Inside(e, text, k);
    }
    e.atChar = k;
    e.atByte = byte;
    return byte;
}

// Character position of byte offset b, a character's start within the shortest-form run; it becomes the last
// position found.
int64_t CharacterAt(TextPositionEntry& e, const char* text, int64_t b) {
    int64_t k;
    if (b <= e.asciiRun) {
        k = b;
    } else {
        const unsigned char* base = Bytes(text);
        int64_t from = e.asciiRun, fromByte = e.asciiRun;
        if (e.atByte <= b && e.atByte > fromByte) {
            from = e.atChar;
            fromByte = e.atByte;
        }
        int64_t back = e.regularChars, backByte = e.regularBytes;
        if (e.atByte >= b && e.atByte < backByte) {
            back = e.atChar;
            backByte = e.atByte;
        }
        int64_t starts = 0;
        if (backByte - b < b - fromByte) {
            for (int64_t i = b; i < backByte; i++) starts += !IsContinuation(base[i]);
            k = back - starts;
        } else {
            for (int64_t i = fromByte; i < b; i++) starts += !IsContinuation(base[i]);
            k = from + starts;
        }
    }
    e.atChar = k;
    e.atByte = b;
    return k;
}

// The entry made for record's present text, or null.
TextPositionEntry* Lookup(const RValueString* record) {
    TextPositionTable& table = g_Script.values.textPositions;
    if (!record->indexed) return nullptr;
    for (TextPositionEntry& e : table.entries) {
        if (e.record == record) {
            e.lastUse = ++table.clock;
            return &e;
        }
    }
    return nullptr;
}

// A new entry for record's present text, in place of one left for the same address or of the one used
// longest ago.
TextPositionEntry& Claim(RValueString* record) {
    TextPositionTable& table = g_Script.values.textPositions;
    TextPositionEntry* slot = &table.entries[0];
    for (TextPositionEntry& e : table.entries) {
        if (e.record == record) {
            slot = &e;
            break;
        }
        if (e.lastUse < slot->lastUse) slot = &e;
    }
    *slot = TextPositionEntry{};
    slot->record = record;
    slot->lastUse = ++table.clock;
    record->indexed = 1;
    return *slot;
}

// The record holding text when value is a string value whose record holds exactly that text.
RValueString* RecordOf(RValue* value, const char* text) {
    if (!value || RValue_Kind(value) != VALUE_STRING) return nullptr;
    RValueString* record = value->val.string;
    return record && record->text == text ? record : nullptr;
}

// The next m characters at p equal those of sub, compared character by character.
bool MatchesAt(const char* p, const char* sub, int32_t m) { return UTF8_CompareN(p, sub, m) == 0; }

// The search character by character from the start. An ASCII sub in a text that is ASCII up to the first
// match of its bytes (or throughout) matches there first: characters are bytes up to the match's end.
int32_t FindByCharacters(const char* text, const char* sub) {
    const size_t subBytes = strlen(sub);
    if (UTF8_AsciiBytes(Bytes(sub), subBytes)) {
        const char* found = strstr(text, sub);
        const size_t before = found ? static_cast<size_t>(found - text) : strlen(text);
        if (before <= INT32_MAX && UTF8_AsciiBytes(Bytes(text), before)) return found ? static_cast<int32_t>(before) : -1;
    }
    int32_t m = UTF8_Length(sub);
    int32_t index = 0;
    for (const char* p = text; *p; UTF8_DecodeChar(&p), index++)
        if (MatchesAt(p, sub, m)) return index;
    return -1;
}

// sub's characters in their shortest forms; false when one of them decodes as 0 (a match may then run past the
// text's end, which only the search by characters finds).
bool ShortestSpelling(const char* sub, std::string* out) {
    while (*sub) {
        const uint16_t c = UTF8_DecodeChar(&sub);
        if (c == 0) return false;
        char bytes[3];
        char* end = bytes;
        UTF8_EncodeChar(&end, c);
        out->append(bytes, static_cast<size_t>(end - bytes));
    }
    return true;
}

}  // namespace

const char* TextPositions_At(RValue* value, const char* text, int64_t index) {
    if (index < 0) index = 0;
    RValueString* record = RecordOf(value, text);
    if (record) {
        if (TextPositionEntry* e = Lookup(record)) return text + Locate(*e, text, index);
    }
    const unsigned char* p = Bytes(text);
    const int64_t direct = record && index > kDirectChars ? kDirectChars : index;
    int64_t k = 0;
    // Over ASCII bytes at once, else character by character.
    if (strnlen(text, static_cast<size_t>(direct)) == static_cast<size_t>(direct) &&
        UTF8_AsciiBytes(p, static_cast<size_t>(direct))) {
        p += direct;
        k = direct;
    }
    for (; k < direct && *p; k++) p += UTF8_SequenceBytes(p);
    if (k == index || !*p) return reinterpret_cast<const char*>(p);
    return text + Locate(Claim(record), text, index);
}

int32_t TextPositions_Find(RValue* value, const char* text, const char* sub) {
    if (!*sub || !*text) return -1;
    RValueString* record = RecordOf(value, text);
    TextPositionEntry* e = record ? Lookup(record) : nullptr;
    if (!e && (!record || strnlen(text, kDirectBytes) < kDirectBytes)) return FindByCharacters(text, sub);
    // Where every character up to a match is in its shortest form, equal characters are equal bytes: the
    // first match of sub's shortest spelling as bytes is the first match by characters.
    std::string needle;
    if (!ShortestSpelling(sub, &needle)) return FindByCharacters(text, sub);
    if (!e) e = &Claim(record);
    const char* found = strstr(text, needle.c_str());
    const int64_t end = found ? found - text + static_cast<int64_t>(needle.size()) : kNoLimit;
    if (e->regularBytes < end && !e->ended) Extend(*e, text, kNoLimit, end);
    const bool regular = found ? e->regularBytes >= end : e->ended && e->regularChars == e->walkedChars;
    if (!regular) return FindByCharacters(text, sub);
    if (!found) return -1;
    return static_cast<int32_t>(CharacterAt(*e, text, found - text));
}

RValueString* TextPositions_Piece(const char* bytes, size_t n) {
    const unsigned char c = n ? static_cast<unsigned char>(bytes[0]) : 0;
    if (n > 1 || c >= 0x80) return RValueString_Join(bytes, n, nullptr, 0);
    RValueString*& shared = g_Script.values.asciiTexts[c];
    if (!shared) {
        const char one[2] = {static_cast<char>(c), 0};
        shared = new RValueString(one);
    }
    RValueString_AddRef(shared);
    return shared;
}

void TextPositions_Free() {
    for (RValueString*& shared : g_Script.values.asciiTexts) shared = RValueString_ReleaseNull(shared);
    for (TextPositionEntry& e : g_Script.values.textPositions.entries) e = TextPositionEntry{};
}

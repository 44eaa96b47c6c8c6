// Ini file parser, key store and writer.
#include "platform/ini.h"

#include <locale.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/console.h"
#include "platform/memory.h"
#include "platform/platform_state.h"
#include "platform/sandbox.h"
#include "platform/switches.h"

namespace {

// Turns ini text into linked lists of sections and keys, answers lookups on them and writes them
// back as text. Each load goes through Parse, which walks one buffer with the shared cursor
// m_Position, cuts out copies of names and values, then frees the buffer. Lookups and edits work
// on the lists alone; edits set m_Dirty, which Flush needs before it writes the named file. Close
// drops everything and runs before each load and on destruction, so unflushed edits are lost
// there. The text helpers at the end trim, convert and search strings outside any ini object.
char* CopyText(const char* text, size_t length) {
    auto* out = static_cast<char*>(CL_ALLOC(length + 1));
    memcpy(out, text, length);
    out[length] = '\0';
    return out;
}

char* CopyText(const char* text) { return CopyText(text, strlen(text)); }

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }
// White space as the "C" locale's number parsers skip it.
bool IsNumberSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

void FreeKey(IniKey* key) {
    CL_FREE(key->key);
    CL_FREE(key->value);
    CL_FREE(key);
}

void FreeSection(IniSection* section) {
    for (IniKey* key = section->keys; key;) {
        IniKey* next = key->next;
        FreeKey(key);
        key = next;
    }
    CL_FREE(section->name);
    CL_FREE(section);
}

// New keys go to the head of the list, so the first match is the newest of several keys with the
// same name.
IniKey* FindKeyIn(const IniSection* section, const char* key) {
    for (IniKey* k = section->keys; k; k = k->next)
        if (!strcmp(k->key, key)) return k;
    return nullptr;
}

// One "C" locale for every call, made once; the process locale is never touched.
locale_t NumberLocale() {
    static locale_t locale = newlocale(LC_ALL_MASK, "C", nullptr);
    return locale;
}

// atof in the "C" locale, decimal forms only: a hexadecimal prefix reads as the 0 before it.
double ParseReal(const char* text) {
    const char* p = text;
    while (IsNumberSpace(*p)) p++;
    const char* digits = (*p == '+' || *p == '-') ? p + 1 : p;
    // strtod_l would read "0x1F" as 31; here it gives 0, and "-0x1F" gives -0.0.
    if (digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) return *p == '-' ? -0.0 : 0.0;
    return strtod_l(text, nullptr, NumberLocale());
}

// atoi: blanks, optional sign, decimal digits; out-of-range values clamp as strtol does.
int32_t ParseInt(const char* text) {
    const char* p = text;
    while (IsNumberSpace(*p)) p++;
    bool negative = *p == '-';
    if (*p == '+' || *p == '-') p++;
    int64_t value = 0;
    for (; *p >= '0' && *p <= '9'; p++) {
        value = value * 10 + (*p - '0');
        // Stopping here keeps the 64-bit sum from overflowing however many digits follow. The
        // limit is one above INT32_MAX so that "-2147483648" is still read exactly, while
        // "99999999999" stops after ten digits and is clamped to 2147483647.
        if (value > int64_t{INT32_MAX} + 1) break;
    }
    if (negative) value = -value;
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(value);
}

}  // namespace

void IniFile::Open(const char* name, bool log) { Load(name, name && LoadSave_SaveFileExists(name), log, false); }

void IniFile::OpenFromGameFolder(const char* name, bool log) { Load(name, false, log, true); }

void IniFile::Load(const char* name, bool fromSave, bool log, bool readUtf16) {
    // Close frees the old name, so the name passed in must not be the pointer that FileName() of
    // this same object returned.
    Close();
    if (!name) return;
    m_pFileName = CopyText(name);
    int size = 0;
    void* text = fromSave ? LoadSave_ReadFileFromSave(name, &size) : LoadSave_ReadFileFromBundle(name, &size);
    // The name is already stored, so keys written into the empty object can still be flushed to a
    // new file.
    if (!text) return;
    if (size_t length = 0; readUtf16 && size > 0) {
        if (char* converted = Text_FromUtf16(text, static_cast<size_t>(size), &length)) {
            CL_FREE(text);
            // UTF-8 can be longer than its UTF-16 source (two bytes can become three), so a size
            // that fitted an int may no longer fit after conversion. The object then stays empty
            // but named.
            if (length > INT32_MAX - 1) {
                CL_FREE(converted);
                return;
            }
            text = converted;
            size = static_cast<int>(length);
        }
    }
    // Option files may hold secrets: they never go down the debugger's console stream.
    if (log && !g_Platform.switches.debugServerRunning)
        DebugConsole->Output("%s file contents: %.*s\n", name, size, static_cast<const char*>(text));
    Parse(static_cast<char*>(text), size);
}

void IniFile::OpenFromString(const char* text) {
    Close();
    if (!text) return;
    size_t length = strlen(text);
    if (length > INT32_MAX - 1) return;
    Parse(CopyText(text, length), static_cast<int32_t>(length));
}

// Moves the cursor past blanks, line ends and comments. A comment is skipped up to its '\n', which
// the next round then counts. Line ends are counted only here, so m_Line serves to tell whether
// one call crossed a line, not as a true line number.
void IniFile::SkipBlanks() {
    while (m_Position < m_Size) {
        char c = m_pText[m_Position];
        if (IsBlank(c)) {
            if (c == '\n') m_Line++;
            m_Position++;
        } else if (c == '#' || c == ';') {
            while (m_Position < m_Size && m_pText[m_Position] != '\n') m_Position++;
        } else {
            break;
        }
    }
}

// Copies the half-open range from..to, so equal ends give an empty string rather than null.
char* IniFile::Cut(int32_t from, int32_t to) const {
    return CopyText(m_pText + from, static_cast<size_t>(to - from));
}

// Takes ownership of the text block. Stops quietly where the text is damaged, keeping what was read.
void IniFile::Parse(char* text, int32_t size) {
    m_pText = text;
    m_Size = size;
    m_Position = 0;
    m_Line = 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    // A UTF-8 byte-order mark is stepped over so that it is not taken as part of the text.
    if (size >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) m_Position = 3;

    IniSection* section = nullptr;
    for (;;) {
        // Until a first section exists this branch is always taken, so key lines ahead of the
        // first header belong to no section and are skipped.
        if (!section || (m_Position < m_Size && m_pText[m_Position] == '[')) {
            // Section header: anything before the next '[' is skipped.
            SkipBlanks();
            while (m_Position < m_Size && m_pText[m_Position] != '[') m_Position++;
            if (m_Position >= m_Size) break;
            int32_t start = ++m_Position;
            while (m_Position < m_Size && m_pText[m_Position] != ']') m_Position++;
            // A header without its ']' ends the parse before any section is created for it.
            if (m_Position >= m_Size) break;
            // The zeroed block gives the section an empty key list, so a header followed directly
            // by another header still leaves a valid section.
            auto* created = static_cast<IniSection*>(CL_CALLOC(sizeof(IniSection)));
            created->name = Cut(start, m_Position);
            created->next = m_pSections;
            m_pSections = section = created;
            m_Position++;
        }

        // Key line.
        SkipBlanks();
        if (m_Position >= m_Size) break;
        // The section has no more keys; the top of the loop reads the new header.
        if (m_pText[m_Position] == '[') continue;
        int32_t keyStart = m_Position;
        while (m_Position < m_Size && m_pText[m_Position] != '=') m_Position++;
        if (m_Position >= m_Size) break;
        int32_t keyEnd = m_Position;
        // Blanks and comment signs just before the '=' are not part of the key: "speed ;= 5" gives
        // the key "speed".
        while (keyEnd > keyStart && (IsBlank(m_pText[keyEnd - 1]) || m_pText[keyEnd - 1] == '#' ||
                                     m_pText[keyEnd - 1] == ';'))
            keyEnd--;
        m_Position++;

        // Value: one that would start on a later line means the key has none and is dropped.
        int32_t line = m_Line;
        SkipBlanks();
        // SkipBlanks crossed a line end, so "a=" followed by a new line stores nothing, and
        // neither does "a=;note" with a line after it. An "a=" at the very end of the text crosses
        // no line and stores an empty value.
        if (m_Line != line) continue;
        int32_t valueStart = m_Position;
        int32_t valueEnd;
        // Quotes keep '#', ';' and leading blanks in the value. It ends at the same quote
        // character or at the line end, with no escapes, and the rest of the line is ignored.
        // Unquoted, "a = 5 ; note" gives "5". Trailing spaces and tabs are cut in both forms.
        if (m_Position < m_Size && (m_pText[m_Position] == '"' || m_pText[m_Position] == '\'')) {
            char quote = m_pText[m_Position++];
            valueStart = m_Position;
            while (m_Position < m_Size && m_pText[m_Position] != quote && !IsLineEnd(m_pText[m_Position]))
                m_Position++;
            valueEnd = m_Position;
            while (m_Position < m_Size && m_pText[m_Position] != '\n') m_Position++;
        } else {
            while (m_Position < m_Size && !IsLineEnd(m_pText[m_Position]) && m_pText[m_Position] != '#' &&
                   m_pText[m_Position] != ';')
                m_Position++;
            valueEnd = m_Position;
        }
        while (valueEnd > valueStart && (m_pText[valueEnd - 1] == ' ' || m_pText[valueEnd - 1] == '\t')) valueEnd--;

        auto* key = static_cast<IniKey*>(CL_CALLOC(sizeof(IniKey)));
        key->key = Cut(keyStart, keyEnd);
        key->value = Cut(valueStart, valueEnd);
        key->next = section->keys;
        section->keys = key;
    }

    // Names and values are separate copies by now, so nothing points into the raw text any more.
    CL_FREE(m_pText);
    m_pText = nullptr;
}

IniSection* IniFile::FindSection(const char* section) const {
    if (!section) return nullptr;
    for (IniSection* s = m_pSections; s; s = s->next)
        if (!strcmp(s->name, section)) return s;
    return nullptr;
}

// A null section needs no check of its own, as FindSection returns null for it.
IniKey* IniFile::FindKey(const char* section, const char* key) const {
    IniSection* s = FindSection(section);
    return s && key ? FindKeyIn(s, key) : nullptr;
}

const char* IniFile::ReadString(const char* section, const char* key, const char* defaultValue) const {
    IniKey* k = FindKey(section, key);
    return k ? k->value : defaultValue;
}

int32_t IniFile::ReadInt(const char* section, const char* key, int32_t defaultValue) const {
    IniKey* k = FindKey(section, key);
    return k ? ParseInt(k->value) : defaultValue;
}

float IniFile::ReadFloat(const char* section, const char* key, float defaultValue) const {
    IniKey* k = FindKey(section, key);
    return k ? static_cast<float>(ParseReal(k->value)) : defaultValue;
}

bool IniFile::WriteString(const char* section, const char* key, const char* value) {
    // Set before the reserved section is looked at, so that the flush command finds the object
    // dirty and writes a named file even when no key has changed.
    m_Dirty = true;
    if (!section || !key) return false;
    if (!strcmp(section, "SYSTEM_COMMAND")) {
        // Flush hands its text to the caller, and nobody needs it here.
        if (!strcmp(key, "INI_FILE_FLUSH") && value && !strcmp(value, "NOW")) CL_FREE(Flush());
        return true;
    }
    // Copied before the old value is freed, so the value may be the very pointer that ReadString
    // returned for this key.
    char* copy = CopyText(value ? value : "");
    if (IniKey* existing = FindKey(section, key)) {
        CL_FREE(existing->value);
        existing->value = copy;
        return true;
    }
    IniSection* s = FindSection(section);
    if (!s) {
        s = static_cast<IniSection*>(CL_CALLOC(sizeof(IniSection)));
        s->name = CopyText(section);
        s->next = m_pSections;
        m_pSections = s;
    }
    auto* k = static_cast<IniKey*>(CL_CALLOC(sizeof(IniKey)));
    k->key = CopyText(key);
    k->value = copy;
    k->next = s->keys;
    s->keys = k;
    return true;
}

bool IniFile::DeleteKey(const char* section, const char* key) {
    IniSection* s = FindSection(section);
    if (!s || !key) return false;
    // The walk holds the address of the pointer that leads to each key, so the head of the list is
    // unlinked like any other entry. Only the newest of several equal keys goes; an older one then
    // becomes the one that lookups find.
    for (IniKey** link = &s->keys; *link; link = &(*link)->next) {
        if (strcmp((*link)->key, key) != 0) continue;
        IniKey* found = *link;
        *link = found->next;
        FreeKey(found);
        m_Dirty = true;
        return true;
    }
    return false;
}

bool IniFile::DeleteSection(const char* section) {
    if (!section) return false;
    for (IniSection** link = &m_pSections; *link; link = &(*link)->next) {
        if (strcmp((*link)->name, section) != 0) continue;
        IniSection* found = *link;
        *link = found->next;
        FreeSection(found);
        m_Dirty = true;
        return true;
    }
    return false;
}

char* IniFile::Flush(bool* unmarked) {
    if (unmarked) *unmarked = false;
    size_t length = 0;
    for (const IniSection* s = m_pSections; s; s = s->next) {
        // These counts must match what the second pass writes, as put does no bounds check. A
        // section "a" with x set to 1 takes 5 bytes for its header and 7 for its key line, 12 in
        // all; a change to the layout has to change both passes.
        length += strlen(s->name) + 4;  // [name]\r\n
        for (const IniKey* k = s->keys; k; k = k->next) length += strlen(k->key) + strlen(k->value) + 5;  // ="..."\r\n
    }
    auto* text = static_cast<char*>(CL_ALLOC(length + 1));
    char* out = text;
    auto put = [&out](const char* part) {
        size_t n = strlen(part);
        memcpy(out, part, n);
        out += n;
    };
    for (const IniSection* s = m_pSections; s; s = s->next) {
        put("[");
        put(s->name);
        put("]\r\n");
        for (const IniKey* k = s->keys; k; k = k->next) {
            put(k->key);
            put("=\"");
            put(k->value);
            put("\"\r\n");
        }
    }
    *out = '\0';

    // An object parsed from a string has no name, so it writes nothing and stays dirty, but the
    // caller still gets the text.
    if (m_Dirty && m_pFileName) {
        // The file goes to the save area only; its folders are made there, never beside the
        // working folder.
        if (length <= INT32_MAX) LoadSave_WriteWholeFile(m_pFileName, text, static_cast<int>(length), unmarked);
        m_Dirty = false;
    }
    return text;
}

// Leaves the object as newly constructed, so it can be called again or followed by another load.
void IniFile::Close() {
    for (IniSection* s = m_pSections; s;) {
        IniSection* next = s->next;
        FreeSection(s);
        s = next;
    }
    m_pSections = nullptr;
    CL_FREE(m_pFileName);
    m_pFileName = nullptr;
    CL_FREE(m_pText);
    m_pText = nullptr;
    m_Size = 0;
    m_Position = 0;
    m_Line = 0;
    m_Dirty = false;
}

namespace {

template <typename Blank>
void TrimInto(char** variable, const char* text, Blank blank) {
    if (!variable) return;
    // The old text goes before the new one is read, so text must not point into *variable's block.
    CL_FREE(*variable);
    *variable = nullptr;
    if (!text) return;
    // The test for the zero byte is needed beside blank(), because the name variant counts a zero
    // as blank and would run past the end.
    const char* start = text;
    while (*start && blank(*start)) start++;
    const char* end = start + strlen(start);
    while (end > start && blank(end[-1])) end--;
    *variable = CopyText(start, static_cast<size_t>(end - start));
}

}  // namespace

void Text_Trim(char** variable, const char* text) {
    TrimInto(variable, text, [](char c) { return c > 0 && c <= ' '; });
}

void Text_TrimName(char** variable, const char* text) {
    // The cast makes bytes of 0x80 and above negative even where plain char is unsigned. A final
    // "é" (C3 A9) is -61 and -87, so both bytes go.
    TrimInto(variable, text, [](char c) { return static_cast<signed char>(c) <= ' '; });
}

char* Text_FromUtf16(const void* bytes, size_t size, size_t* length) {
    const auto* in = static_cast<const unsigned char*>(bytes);
    if (!in || size < 2) return nullptr;
    bool little;
    if (in[0] == 0xFF && in[1] == 0xFE) little = true;
    else if (in[0] == 0xFE && in[1] == 0xFF) little = false;
    else return nullptr;
    // Rounding down drops an odd last byte. The count includes the byte-order mark, which is why
    // the loop below starts at 1.
    const size_t units = size / 2;
    auto unitAt = [in, little](size_t i) {
        const unsigned char* p = in + 2 * i;
        return static_cast<uint32_t>(little ? p[0] | p[1] << 8 : p[0] << 8 | p[1]);
    };
    // Each unit gives at most three bytes; a pair of them gives four.
    auto* out = static_cast<char*>(CL_ALLOC(units * 3 + 1));
    size_t at = 0;
    auto put = [out, &at](uint32_t c) {
        if (c < 0x80) {
            out[at++] = static_cast<char>(c);
        } else if (c < 0x800) {
            out[at++] = static_cast<char>(0xC0 | c >> 6);
            out[at++] = static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out[at++] = static_cast<char>(0xE0 | c >> 12);
            out[at++] = static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out[at++] = static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out[at++] = static_cast<char>(0xF0 | c >> 18);
            out[at++] = static_cast<char>(0x80 | (c >> 12 & 0x3F));
            out[at++] = static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out[at++] = static_cast<char>(0x80 | (c & 0x3F));
        }
    };
    for (size_t i = 1; i < units; ++i) {
        const uint32_t unit = unitAt(i);
        // The check on i + 1 comes before the next unit is read, so a high surrogate at the very
        // end is treated as a broken pair.
        if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < units && unitAt(i + 1) >= 0xDC00 && unitAt(i + 1) < 0xE000) {
            // Each half carries ten bits. D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600,
            // written as F0 9F 98 80.
            put(0x10000 + ((unit - 0xD800) << 10) + (unitAt(i + 1) - 0xDC00));
            ++i;
        } else {
            // The replacement character takes three bytes, which stays within the space reserved
            // per unit.
            put(unit >= 0xD800 && unit < 0xE000 ? 0xFFFD : unit);
        }
    }
    out[at] = '\0';
    *length = at;
    return out;
}

// Positions count bytes, not characters: "lo" in "hello" gives 4. An empty needle matches at the
// start and gives 1.
int Text_Pos(const char* needle, const char* text) {
    if (!needle || !text) return 0;
    const char* found = strstr(text, needle);
    return found ? static_cast<int>(found - text) + 1 : 0;
}

// Small text parsers: the first byte picks an ini text (UTF-16 with its mark made UTF-8, parsed, every key
// read as text and numbers, printed again), base64, a number text, UTF-8 text (also read by character position
// and searched as the string built-ins do, against a plain walk from the start) or a high-score record.
#include <algorithm>
#include <string>
#include <vector>

#include "fuzz_target.h"
#include "platform/digest.h"
#include "platform/ini.h"
#include "platform/memory.h"
#include "script/text_positions.h"
#include "script/utf8.h"
#include "script/value.h"
#include "script/value_convert.h"
#include "shell/highscore.h"

namespace {

// Bytes with a UTF-16 mark are read as the runtime's options file reads them.
void Ini(const std::string& bytes) {
    size_t length = 0;
    char* converted = Text_FromUtf16(bytes.data(), bytes.size(), &length);
    if (converted && converted[length] != '\0') __builtin_trap();
    IniFile ini;
    ini.OpenFromString(converted ? converted : bytes.c_str());
    CL_FREE(converted);
    for (IniSection* section = ini.Sections(); section; section = section->next) {
        for (IniKey* key = section->keys; key; key = key->next) {
            ini.ReadString(section->name, key->key, "");
            ini.ReadInt(section->name, key->key, 0);
            ini.ReadFloat(section->name, key->key, 0.0f);
        }
    }
    CL_FREE(ini.Flush());
}

void Utf8(const char* text) {
    UTF8_Length(text);
    CL_FREE(UTF8_ToAscii(text));
    UTF8_CompareNoCase(text, "abc");
    for (const char* cursor = text; *cursor;) {
        const char* before = cursor;
        UTF8_DecodeChar(&cursor);
        if (cursor <= before) break;
    }
}

// The first match of sub in text by characters, walked from the start.
int32_t PlainFind(const char* text, const char* sub) {
    if (!*sub || !*text) return -1;
    const int32_t m = UTF8_Length(sub);
    int32_t index = 0;
    for (const char* p = text; *p; UTF8_DecodeChar(&p), index++)
        if (UTF8_CompareN(p, sub, m) == 0) return index;
    return -1;
}

// Positions forwards, backwards and where the text's own bytes point, then searches for pieces of the text, all
// on one record, each against the plain walk; a difference stops the run.
void Positions(const std::string& bytes) {
    RValue value;
    RValue_SetUndefined(&value);
    RValue_MakeString(&value, bytes.c_str());
    const char* text = RValue_GetCString(&value);
    std::vector<const char*> starts;
    const char* p = text;
    for (; *p; UTF8_DecodeChar(&p)) starts.push_back(p);
    starts.push_back(p);
    const int64_t n = static_cast<int64_t>(starts.size()) - 1;
    if (UTF8_Length(text) != n) __builtin_trap();
    const auto check = [&](int64_t k) {
        if (TextPositions_At(&value, text, k) != starts[static_cast<size_t>(std::min(k, n))]) __builtin_trap();
    };
    for (int64_t k = 0; k <= n + 1; k++) check(k);
    for (int64_t k = n + 1; k >= 0; k--) check(k);
    for (unsigned char b : bytes) check(b * (n + 2) / 256);
    for (size_t i = 0; i + 1 < bytes.size() && i < 16; i += 2) {
        const size_t from = static_cast<size_t>(static_cast<unsigned char>(bytes[i])) * bytes.size() / 256;
        const std::string sub = bytes.substr(from, 1 + static_cast<unsigned char>(bytes[i + 1]) % 8);
        if (TextPositions_Find(&value, text, sub.c_str()) != PlainFind(text, sub.c_str())) __builtin_trap();
    }
    RValue_Free(&value);
}

}  // namespace

CL_FUZZ_TARGET(text) {
    Fuzz_Start();
    if (size < 1) return 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 5) {
        case 0:
            Ini(text);
            break;
        case 1: {
            std::vector<uint8_t> out(text.size() + 1);
            Base64_Decode(text.c_str(), out.size(), out.data(), true);
            break;
        }
        case 2: {
            RValue value;
            RValue_SetUndefined(&value);
            RValue_MakeString(&value, text.c_str());
            RValue_ToReal(&value);
            RValue_ToInt64(&value);
            RValue_Free(&value);
            break;
        }
        case 3:
            Utf8(text.c_str());
            Positions(text);
            break;
        default: {
            int32_t score = 0;
            std::string name;
            HighScore_DecodeRecord(static_cast<int32_t>(data[0]), text.c_str(), &score, &name);
            break;
        }
    }
    return 0;
}

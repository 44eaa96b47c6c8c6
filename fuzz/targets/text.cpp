// Small text parsers: the first byte picks an ini text (UTF-16 with its mark made UTF-8, parsed, every key
// read as text and numbers, printed again), base64, a number text, UTF-8 text or a high-score record.
#include <string>
#include <vector>

#include "fuzz_target.h"
#include "platform/digest.h"
#include "platform/ini.h"
#include "platform/memory.h"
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

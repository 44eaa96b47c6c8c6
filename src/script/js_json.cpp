#include "script/argument_helpers.h"
#include "script/js_json.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/crt.h"
#include "script/js_date.h"
#include "script/js_iterator.h"
#include "script/js_numfmt.h"
#include "script/js_object.h"

namespace {

constexpr int kJsonMaxDepth = 32;

double Json_NaN() { return std::bit_cast<double>(0x7FFFFFFFFFFFFFFFull); }

// A strict reader of RFC 8259 texts; `at` stops on the first byte it cannot take.
class JsonReader {
public:
    explicit JsonReader(const char* text) : m_text(text), m_at(0) {}

    // True when one value and nothing but white space after it were read.
    bool ReadDocument(RValue* out) {
        SkipSpace();
        if (!ReadValue(out, 0)) return false;
        SkipSpace();
        return m_text[m_at] == '\0';
    }
    int64_t Offset() const { return static_cast<int64_t>(m_at); }

private:
    void SkipSpace() {
        while (m_text[m_at] == ' ' || m_text[m_at] == '\t' || m_text[m_at] == '\n' || m_text[m_at] == '\r') ++m_at;
    }

    bool ReadLiteral(const char* word) {
        const size_t length = std::strlen(word);
        for (size_t i = 0; i < length; ++i)
            if (m_text[m_at + i] != word[i]) {
                // Stop on the first byte that differs (never past the text's end).
                for (size_t j = 0; j < i; ++j) ++m_at;
                return false;
            }
        m_at += length;
        return true;
    }

    bool ReadValue(RValue* out, int depth) {
        const char c = m_text[m_at];
        switch (c) {
        case '{':
            return ReadObject(out, depth + 1);
        case '[': {
            if (!ReadArray(depth + 1)) return false;
            RValue_InitReal(out, 0);
            out->flags = 0;
            return true;
        }
        case '"': {
            std::string text;
            if (!ReadString(&text)) return false;
            JS_SetUnset(out);
            RValue_SetString(out, text.c_str());
            return true;
        }
        case 't':
        case 'f': {
            const bool value = c == 't';
            if (!ReadLiteral(value ? "true" : "false")) return false;
            RValue_InitReal(out, value ? 1.0 : 0.0);
            out->flags = 0;
            return true;
        }
        case 'n':
            if (!ReadLiteral("null")) return false;
            RValue_InitReal(out, 0);
            out->flags = 0;
            return true;
        default:
            if (c == '-' || (c >= '0' && c <= '9')) return ReadNumber(out);
            return false;
        }
    }

    bool ReadObject(RValue* out, int depth) {
        if (depth > kJsonMaxDepth) return false;
        ++m_at;
        KXObjectBase* object = JS_NewObject();
        JS_MakeObjectValue(out, object);
        SkipSpace();
        if (m_text[m_at] == '}') {
            ++m_at;
            return true;
        }
        for (;;) {
            SkipSpace();
            if (m_text[m_at] != '"') return false;
            std::string name;
            if (!ReadString(&name)) return false;
            SkipSpace();
            if (m_text[m_at] != ':') return false;
            ++m_at;
            SkipSpace();
            RValue member;
            JS_SetUnset(&member);
            if (!ReadValue(&member, depth)) {
                JS_Release(&member);
                return false;
            }
            object->AddValue(name.c_str(), &member, static_cast<int32_t>(kJsAttrAll));
            JS_Release(&member);
            SkipSpace();
            if (m_text[m_at] == ',') {
                ++m_at;
                continue;
            }
            if (m_text[m_at] != '}') return false;
            ++m_at;
            return true;
        }
    }

    // Arrays are read for their syntax; their value is not kept.
    bool ReadArray(int depth) {
        if (depth > kJsonMaxDepth) return false;
        ++m_at;
        SkipSpace();
        if (m_text[m_at] == ']') {
            ++m_at;
            return true;
        }
        for (;;) {
            SkipSpace();
            RValue element;
            JS_SetUnset(&element);
            const bool ok = ReadValue(&element, depth);
            JS_Release(&element);
            if (!ok) return false;
            SkipSpace();
            if (m_text[m_at] == ',') {
                ++m_at;
                continue;
            }
            if (m_text[m_at] != ']') return false;
            ++m_at;
            return true;
        }
    }

    bool ReadDigits() {
        if (m_text[m_at] < '0' || m_text[m_at] > '9') return false;
        while (m_text[m_at] >= '0' && m_text[m_at] <= '9') ++m_at;
        return true;
    }

    bool ReadNumber(RValue* out) {
        const size_t start = m_at;
        if (m_text[m_at] == '-') ++m_at;
        if (m_text[m_at] == '0') {
            ++m_at;
        } else if (!ReadDigits()) {
            return false;
        }
        if (m_text[m_at] == '.') {
            ++m_at;
            if (!ReadDigits()) return false;
        }
        if (m_text[m_at] == 'e' || m_text[m_at] == 'E') {
            ++m_at;
            if (m_text[m_at] == '+' || m_text[m_at] == '-') ++m_at;
            if (!ReadDigits()) return false;
        }
        const std::string number(m_text + start, m_at - start);
        RValue_InitReal(out, Crt_StrToDouble(number.c_str(), nullptr));
        out->flags = 0;
        return true;
    }

    int ReadHex4(uint32_t* unit) {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = m_text[m_at];
            uint32_t digit;
            if (c >= '0' && c <= '9') digit = static_cast<uint32_t>(c - '0');
            else if (c >= 'a' && c <= 'f') digit = static_cast<uint32_t>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') digit = static_cast<uint32_t>(c - 'A' + 10);
            else return false;
            value = value * 16 + digit;
            ++m_at;
        }
        *unit = value;
        return true;
    }

    static void AppendUtf8(std::string* text, uint32_t c) {
        if (c < 0x80) {
            text->push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            text->push_back(static_cast<char>(0xC0 | (c >> 6)));
            text->push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            text->push_back(static_cast<char>(0xE0 | (c >> 12)));
            text->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            text->push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            text->push_back(static_cast<char>(0xF0 | (c >> 18)));
            text->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            text->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            text->push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }

    // A quoted string; escapes decoded, a lone surrogate becomes U+FFFD. Texts end at U+0000, so a
    // \u0000 escape cuts the text there.
    bool ReadString(std::string* text) {
        ++m_at;
        bool cut = false;
        for (;;) {
            const unsigned char c = static_cast<unsigned char>(m_text[m_at]);
            if (c == '\0' || c < 0x20) return false;
            if (c == '"') {
                ++m_at;
                return true;
            }
            if (c != '\\') {
                if (!cut) text->push_back(static_cast<char>(c));
                ++m_at;
                continue;
            }
            ++m_at;
            const char e = m_text[m_at];
            uint32_t code = 0;
            switch (e) {
            case '"': code = '"'; break;
            case '\\': code = '\\'; break;
            case '/': code = '/'; break;
            case 'b': code = '\b'; break;
            case 'f': code = '\f'; break;
            case 'n': code = '\n'; break;
            case 'r': code = '\r'; break;
            case 't': code = '\t'; break;
            case 'u': {
                ++m_at;
                if (!ReadHex4(&code)) return false;
                if (code >= 0xD800 && code <= 0xDBFF && m_text[m_at] == '\\' && m_text[m_at + 1] == 'u') {
                    const size_t back = m_at;
                    m_at += 2;
                    uint32_t low;
                    if (!ReadHex4(&low)) return false;
                    if (low >= 0xDC00 && low <= 0xDFFF) {
                        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                    } else {
                        m_at = back;
                        code = 0xFFFD;
                    }
                } else if (code >= 0xD800 && code <= 0xDFFF) {
                    code = 0xFFFD;
                }
                if (code == 0) cut = true;
                if (!cut) AppendUtf8(text, code);
                continue;
            }
            default:
                return false;
            }
            ++m_at;
            if (!cut) text->push_back(static_cast<char>(code));
        }
    }

    const char* m_text;
    size_t m_at;
};

// JS_ToString of an argument (undefined when missing) into *out; the code of the conversion.
int32_t Json_ArgumentText(int32_t argc, RValue* args, int32_t i, RValue* out) {
    JS_SetUnset(out);
    return JS_ToString(out, Arg_Value(argc, args, i));
}

bool Json_IsBlank(char c) { return c == 9 || c == 10 || c == 12 || c == 13 || c == 32; }

int Json_DigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    return 99;
}

}  // namespace

int64_t JS_JsonParseText(const char* text, RValue* out) {
    JsonReader reader(text ? text : "");
    JS_SetUnset(out);
    if (reader.ReadDocument(out)) return -1;
    JS_Release(out);
    return reader.Offset();
}

bool JS_CreateObjectFromJson(const char* text, RValue* result) {
    RValue value;
    if (JS_JsonParseText(text, &value) >= 0) {
        RValue_SetUndefined(result);
        return false;
    }
    if (JS_IsObjectValue(&value)) {
        *result = value;
        return true;
    }
    // A document that is no object (a number, text, array or null) has no members to take.
    JS_Release(&value);
    JS_MakeObjectValue(result, JS_NewObject());
    return true;
}

CL_BUILTIN(JS_JSON_Parse) {
    RValue text;
    const int32_t code = Json_ArgumentText(argc, args, 0, &text);
    if (code == JS_PENDING) {
        JS_Release(&text);
        return;
    }
    if (code == JS_NO_PRIMITIVE) {
        JS_Release(&text);
        JS_ThrowTypeError("Could not convert JSON.parse argument to string before parsing");
        return;
    }
    const char* source = RValue_GetCString(&text);
    if (source == nullptr) source = "";
    const int64_t length = static_cast<int64_t>(std::strlen(source));
    RValue value;
    const int64_t stop = JS_JsonParseText(source, &value);
    JS_Release(&text);
    if (stop < 0) {
        Result_Release(result);
        result = value;
        return;
    }
    if (stop < length) {
        char message[96];
        std::snprintf(message, sizeof message, "JSON.parse - unexpected non-whitespace character at pos %d of input",
                      static_cast<int>(stop));
        JS_ThrowSyntaxError(message);
        return;
    }
    JS_ThrowSyntaxError("JSON.parse - error parsing input data");
}

namespace {

// The text parseInt and parseFloat read: their first argument's, copied; false once the result is NaN
// (no argument), `typeError` is thrown, or the conversion threw.
bool NumberArgumentText(RValue& result, int32_t argc, RValue* args, const char* typeError, std::string* out) {
    if (argc < 1) {
        Result_Real(result, Json_NaN());
        return false;
    }
    RValue text;
    const int32_t code = Json_ArgumentText(argc, args, 0, &text);
    if (code != JS_DONE) {
        // A toString that threw ends the call before the radix is read; its exception travels on.
        JS_Release(&text);
        if (code == JS_NO_PRIMITIVE) JS_ThrowTypeError(typeError);
        return false;
    }
    const char* s = RValue_GetCString(&text);
    *out = s ? s : "";
    JS_Release(&text);
    return true;
}

}  // namespace

CL_BUILTIN(JS_ParseInt) {
    std::string copy;
    if (!NumberArgumentText(result, argc, args, "parseInt expects a string as the first argument", &copy)) return;
    const char* p = copy.c_str();
    while (Json_IsBlank(*p)) ++p;
    int32_t sign = 1;
    if (*p == '-') {
        sign = -1;
        ++p;
    } else if (*p == '+') {
        ++p;
    }
    int32_t radix = 0;
    if (argc > 1) {
        RValue r;
        JS_SetUnset(&r);
        JS_ToInt32(&r, Arg_Value(argc, args, 1));
        radix = RValue_Kind(&r) == VALUE_INT32 ? r.val.int32 : Crt_DoubleToInt32(KXGetReal(&r, 0));
        JS_Release(&r);
    }
    const bool hexPrefix = p[0] == '0' && (p[1] == 'x' || p[1] == 'X');
    if (radix != 0) {
        if (radix < 2 || radix > 36) {
            Result_Real(result, Json_NaN());
            return;
        }
        if (radix == 16 && hexPrefix) p += 2;
    } else {
        radix = 10;
        if (hexPrefix) {
            radix = 16;
            p += 2;
        }
    }
    if (Json_DigitValue(*p) >= radix) {
        Result_Real(result, Json_NaN());
        return;
    }
    // Wraps as signed 32-bit arithmetic does.
    uint32_t value = 0;
    for (; Json_DigitValue(*p) < radix; ++p)
        value = value * static_cast<uint32_t>(radix) + static_cast<uint32_t>(Json_DigitValue(*p));
    const uint32_t signedValue = sign < 0 ? 0u - value : value;
    Result_Real(result, static_cast<double>(static_cast<int32_t>(signedValue)));
}

CL_BUILTIN(JS_ParseFloat) {
    std::string copy;
    if (!NumberArgumentText(result, argc, args, "parseFloat expects a string as the first argument", &copy)) return;
    const char* p = copy.c_str();
    while (Json_IsBlank(*p)) ++p;
    const char* end = p;
    const double value = Crt_StrToDouble(p, &end);
    Result_Real(result, end == p || std::isinf(value) ? Json_NaN() : value);
}

CL_BUILTIN(JS_Date_ToISOString) {
    KXObjectBase* object = JS_SelfObject(self);
    RValue time;
    JS_SetUnset(&time);
    if (object != nullptr) JS_GetOwnProperty(object, &time, "[[PrimitiveValue]]");
    char buffer[64];
    if (RValue_Kind(&time) != VALUE_REAL || !JS_Date_FormatISO(time.val.real, buffer, sizeof buffer)) {
        JS_ThrowRangeError("NoMessage");
        return;
    }
    Result_String(result, buffer);
}

KXObjectBase* JS_CreateNativeAccessor(BuiltinRoutine getter, BuiltinRoutine setter) {
    KXObjectBase* pair = KXObjectBase_Alloc(2, static_cast<int32_t>(VALUE_UNSET));
    pair->objectKind = OBJECT_KIND_ACCESSOR;
    const BuiltinRoutine routines[2] = {getter, setter};
    for (int32_t i = 0; i < 2; ++i) {
        RValue* slot = pair->GetSlot(i);
        slot->val.object = JS_CreateFunctionObject(routines[i], 0, false);
        slot->flags = 0;
        slot->kind = VALUE_ACCESSOR;
    }
    return pair;
}

namespace {
void Json_AppendString(std::string* out, const char* text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out->push_back('"');
    for (const char* p = text ? text : ""; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        switch (c) {
        case '"': *out += "\\\""; break;
        case '\\': *out += "\\\\"; break;
        case '/': *out += "\\/"; break;
        case '\b': *out += "\\b"; break;
        case '\f': *out += "\\f"; break;
        case '\n': *out += "\\n"; break;
        case '\r': *out += "\\r"; break;
        case '\t': *out += "\\t"; break;
        default:
            if (c < 0x20) {
                *out += "\\u00";
                out->push_back(kHex[c >> 4]);
                out->push_back(kHex[c & 15]);
            } else {
                out->push_back(static_cast<char>(c));
            }
        }
    }
    out->push_back('"');
}

// A property value as JSON: numbers, texts and booleans; anything else (objects included) is null.
void Json_AppendValue(std::string* out, const RValue* value) {
    switch (RValue_Kind(value)) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64: {
        const double x = RValue_Kind(value) == VALUE_REAL ? value->val.real : KXGetReal(value, 0);
        if (!std::isfinite(x)) {
            *out += "null";
            return;
        }
        char buffer[64];
        if (DoubleToShortestString(buffer, &x, 0, sizeof buffer) == nullptr) buffer[0] = '\0';
        *out += std::strcmp(buffer, "-0") == 0 ? "0" : buffer;
        return;
    }
    case VALUE_BOOL:
        *out += value->val.real != 0 ? "true" : "false";
        return;
    case VALUE_STRING:
        Json_AppendString(out, RValue_GetCString(value));
        return;
    default:
        *out += "null";
    }
}
}  // namespace

CL_BUILTIN(JS_ObjectToJsonText) {
    std::string text = "{";
    const RValue* argument = Arg_Value(argc, args, 0);
    bool first = true;
    if (JS_IsObjectValue(argument)) {
        KXObjectBase* object = argument->val.object;
        CPropertyIterator it;
        it.Init(object, 1);
        it.walkPrototypes = 0;
        RValue name;
        JS_SetUnset(&name);
        while (it.Next(&name)) {
            const char* key = RValue_GetCString(&name);
            RValue value;
            JS_GetProperty(object, &value, key ? key : "");
            text += first ? " " : ", ";
            first = false;
            Json_AppendString(&text, key);
            text += ": ";
            Json_AppendValue(&text, &value);
            JS_Release(&value);
            JS_Release(&name);
        }
    }
    text += " }";
    Result_String(result, text.c_str());
}

void JS_InitJSON(KXObjectBase* global) {
    KXObjectBase* json = JS_NewObject();
    JS_AddMethod(json, "parse", JS_JSON_Parse, 0);
    JS_AddMethod(json, "stringify", JS_ObjectToJsonText, 0);
    global->Add("JSON", json, 0);
}

// The skeleton reader's JSON parser. It reads a length-bounded text (files read whole carry no
// terminator) through a terminated copy and never looks past its end.
#include "skeleton/json_tree.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Where the last parse failed: a copy of the text from there, cut to what a reader's message shows.
char s_error[256];

struct Parser {
    const char* p;
    const char* end;
    int32_t depth = 0;
    const char* failedAt = nullptr;

    bool AtEnd() const { return p >= end; }
    void SkipWhitespace() {
        while (p < end && static_cast<unsigned char>(*p) >= 1 && static_cast<unsigned char>(*p) <= 32) ++p;
    }
    bool Fail() {
        if (!failedAt) failedAt = p;
        return false;
    }
    bool Match(const char* word) {
        const size_t n = std::strlen(word);
        if (static_cast<size_t>(end - p) < n || std::memcmp(p, word, n) != 0) return false;
        p += n;
        return true;
    }

    bool Value(Json* node);
    bool Number(Json* node);
    bool String(std::string& out);
    bool Items(Json* node, JsonType type);
};

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The four characters after "\u" (fewer at the end of the text): their value is that of the
// hexadecimal digits they start with, and all four are used up whatever they hold.
uint32_t ReadHex4(const char*& p, const char* end) {
    const char* const stop = end - p < 4 ? end : p + 4;
    uint32_t value = 0;
    for (const char* q = p; q < stop; ++q) {
        const int d = HexDigit(*q);
        if (d < 0) break;
        value = value * 16 + static_cast<uint32_t>(d);
    }
    p = stop;
    return value;
}

void AppendUtf8(std::string& out, uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

bool Parser::String(std::string& out) {
    ++p;  // the opening quote
    while (p < end && *p != '"') {
        if (*p != '\\') {
            out += *p++;
            continue;
        }
        ++p;
        if (p >= end) break;
        const char c = *p++;
        switch (c) {
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                uint32_t code = ReadHex4(p, end);
                if (code == 0 || (code >= 0xDC00 && code <= 0xDFFF)) break;
                if (code >= 0xD800 && code <= 0xDBFF) {
                    if (end - p < 2 || p[0] != '\\' || p[1] != 'u') break;
                    p += 2;
                    const uint32_t low = ReadHex4(p, end);
                    if (low < 0xDC00 || low > 0xDFFF) break;
                    code = 0x10000 + (((code & 0x3FF) << 10) | (low & 0x3FF));
                }
                AppendUtf8(out, code);
                break;
            }
            default: out += c; break;
        }
    }
    if (p < end) ++p;  // the closing quote; a text that ends first ends the string there
    return true;
}

bool Parser::Number(Json* node) {
    // The text is terminated (Json_Create parses a terminated copy), so the conversion reads the whole
    // number however long it is, and every form it accepts, and stops at the end of the text at the latest.
    char* stop = nullptr;
    const double value = std::strtod(p, &stop);
    if (stop == p) return Fail();
    p = stop;
    node->type = kJsonNumber;
    node->valueFloat = static_cast<float>(value);
    const float f = node->valueFloat;
    // Truncation of values outside the int range is undefined: clamp first.
    node->valueInt = f != f ? 0 : f >= 2147483647.0f ? 2147483647 : f <= -2147483648.0f ? INT32_MIN : static_cast<int32_t>(f);
    return true;
}

bool Parser::Items(Json* node, JsonType type) {
    // Arrays and objects share one walk: items up to the closing bracket, separated by commas; an
    // object's items are each named first.
    const bool named = type == kJsonObject;
    const char close = named ? '}' : ']';
    node->type = type;
    ++p;
    SkipWhitespace();
    if (p < end && *p == close) {
        ++p;
        return true;
    }
    Json** tail = &node->child;
    for (;;) {
        SkipWhitespace();
        if (named && (AtEnd() || *p != '"')) return Fail();
        Json* item = new Json;
        *tail = item;
        tail = &item->next;
        ++node->size;
        if (named) {
            String(item->name);
            item->hasName = true;
            SkipWhitespace();
            if (AtEnd() || *p != ':') return Fail();
            ++p;
            SkipWhitespace();
        }
        if (!Value(item)) return false;
        SkipWhitespace();
        if (AtEnd()) return Fail();
        if (*p == ',') {
            ++p;
            continue;
        }
        if (*p == close) {
            ++p;
            return true;
        }
        return Fail();
    }
}

bool Parser::Value(Json* node) {
    if (AtEnd()) return Fail();
    if (Match("null")) {
        node->type = kJsonNull;
        return true;
    }
    if (Match("false")) {
        node->type = kJsonFalse;
        return true;
    }
    if (Match("true")) {
        node->type = kJsonTrue;
        node->valueInt = 1;
        return true;
    }
    const char c = *p;
    if (c == '"') {
        node->type = kJsonString;
        node->hasString = true;
        return String(node->valueString);
    }
    if (c == '-' || (c >= '0' && c <= '9')) return Number(node);
    if (c == '[' || c == '{') {
        if (++depth > kJsonMaxDepth) return Fail();
        const bool ok = Items(node, c == '[' ? kJsonArray : kJsonObject);
        --depth;
        return ok;
    }
    return Fail();
}

bool NamesEqual(const Json* node, const char* name) {
    if (!name) return !node->hasName;
    if (!node->hasName) return false;
    const size_t n = std::strlen(name);
    if (node->name.size() != n) return false;
    for (size_t i = 0; i < n; ++i) {
        char a = node->name[i], b = name[i];
        if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
        if (a != b) return false;
    }
    return true;
}

}  // namespace

Json* Json_Create(const char* text, size_t length) {
    s_error[0] = 0;
    if (!text) return nullptr;
    // Numbers are read by the standard conversion, which needs a terminated text.
    const std::string terminated(text, length);
    Parser parser{terminated.c_str(), terminated.c_str() + length};
    parser.SkipWhitespace();
    Json* root = new Json;
    if (!parser.Value(root)) {
        const char* at = parser.failedAt ? parser.failedAt : parser.p;
        const size_t n = std::min<size_t>(static_cast<size_t>(parser.end - at), sizeof s_error - 1);
        std::memcpy(s_error, at, n);
        s_error[n] = 0;
        Json_Dispose(root);
        return nullptr;
    }
    return root;
}

void Json_Dispose(Json* node) {
    // Iterative over siblings; children recurse no deeper than the parser allowed.
    while (node) {
        Json* next = node->next;
        if (node->child) Json_Dispose(node->child);
        delete node;
        node = next;
    }
}

Json* Json_GetItem(const Json* object, const char* name) {
    if (!object) return nullptr;
    for (Json* c = object->child; c; c = c->next) {
        if (NamesEqual(c, name)) return c;
    }
    return nullptr;
}

const char* Json_GetString(const Json* object, const char* name, const char* defaultValue) {
    const Json* item = Json_GetItem(object, name);
    if (!item) return defaultValue;
    return item->hasString ? item->valueString.c_str() : nullptr;
}

float Json_GetFloat(const Json* object, const char* name, float defaultValue) {
    const Json* item = Json_GetItem(object, name);
    return item ? item->valueFloat : defaultValue;
}

int32_t Json_GetInt(const Json* object, const char* name, int32_t defaultValue) {
    const Json* item = Json_GetItem(object, name);
    return item ? item->valueInt : defaultValue;
}

const char* Json_GetError() { return s_error; }

#include "script/js_string.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "script/js_object.h"
#include "script/js_setup.h"

namespace {

// One character of a UTF-8 text: its code point and the bytes it takes (never past the terminator).
uint32_t Str_Decode(const char* text, size_t* length) {
    const unsigned char c = static_cast<unsigned char>(text[0]);
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    uint32_t code = extra == 3 ? (c & 0x07) : extra == 2 ? (c & 0x0F) : extra == 1 ? (c & 0x1F) : c;
    size_t used = 1;
    for (int i = 0; i < extra && text[used] != '\0'; ++i, ++used) code = (code << 6) | (text[used] & 0x3F);
    *length = used;
    return code;
}

void Str_Encode(std::string* out, uint32_t c) {
    if (c < 0x80) {
        out->push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out->push_back(static_cast<char>(0xC0 | (c >> 6)));
        out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out->push_back(static_cast<char>(0xE0 | (c >> 12)));
        out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x200000) {
        out->push_back(static_cast<char>(0xF0 | (c >> 18)));
        out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

}  // namespace

int32_t JS_String_Utf16Length(const char* text) {
    int32_t units = 0;
    for (const char* p = text ? text : ""; *p;) {
        size_t length;
        units += Str_Decode(p, &length) > 0xFFFF ? 2 : 1;
        p += length;
    }
    return units;
}

CL_BUILTIN(JS_String_Call) {
    if (argc < 1 || JS_IsUnset(&args[0])) {
        Result_String(result, "");
        return;
    }
    RValue text;
    JS_SetUnset(&text);
    if (JS_ToString(&text, &args[0]) == JS_NO_PRIMITIVE) {
        JS_Release(&text);
        JS_ThrowTypeError("NoMessage");
        return;
    }
    Result_Release(result);
    result = text;
}

CL_BUILTIN(JS_String_Construct) {
    std::string text;
    if (argc >= 1) {
        RValue value;
        JS_SetUnset(&value);
        const int32_t code = JS_ToString(&value, &args[0]);
        if (code == JS_PENDING) {
            JS_Release(&value);
            return;
        }
        if (code == JS_NO_PRIMITIVE) {
            JS_Release(&value);
            JS_ThrowTypeError("Could not convert argument to a string in new String");
            return;
        }
        const char* s = RValue_GetCString(&value);
        text = s ? s : "";
        JS_Release(&value);
    }
    KXObjectBase* object = JS_NewObjectWithPrototype(g_Script.js.stringPrototype, "String");
    object->AddText("[[PrimitiveValue]]", text.c_str(), 0);
    const int32_t units = JS_String_Utf16Length(text.c_str());
    RValue undefined;
    RValue_SetUndefined(&undefined);
    for (int32_t i = 0; i < units; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "%d", i);
        object->AddValue(name, &undefined, static_cast<int32_t>(kJsAttrAll));
    }
    object->AddReal("length", units, 0);
    Result_Release(result);
    JS_MakeObjectValue(&result, object);
}

CL_BUILTIN(JS_String_FromCharCode) {
    std::string text;
    uint32_t pendingHigh = 0;
    for (int32_t i = 0; i < argc; ++i) {
        RValue number;
        JS_SetUnset(&number);
        JS_ToNumber(&number, &args[i]);
        const double x = RValue_Kind(&number) == VALUE_REAL ? number.val.real : 0;
        JS_Release(&number);
        const uint32_t unit = std::isfinite(x) ? static_cast<uint32_t>(static_cast<int64_t>(std::fmod(std::trunc(x), 65536.0) + 65536.0)) & 0xFFFF : 0;
        if (unit == 0) break;
        if (pendingHigh != 0) {
            if (unit >= 0xDC00 && unit <= 0xDFFF) {
                Str_Encode(&text, 0x10000 + ((pendingHigh - 0xD800) << 10) + (unit - 0xDC00));
                pendingHigh = 0;
                continue;
            }
            pendingHigh = 0;  // a high surrogate without its low half is dropped
        }
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < argc) {
            pendingHigh = unit;
            continue;
        }
        Str_Encode(&text, unit);
    }
    Result_String(result, text.c_str());
}

CL_BUILTIN(JS_String_ValueOf) {
    KXObjectBase* object = JS_SelfObject(self);
    if (object == nullptr || std::strcmp(JS_GetClass(object), "String") != 0) {
        JS_ThrowTypeError("NoMessage");
        return;
    }
    RValue value;
    JS_GetOwnProperty(object, &value, "[[PrimitiveValue]]");
    const char* s = RValue_Kind(&value) == VALUE_STRING ? RValue_GetCString(&value) : "";
    Result_String(result, s ? s : "");
    JS_Release(&value);
}

const JsStaticEntry kJsStringPrototypeMembers[19] = {
    {"toString", JS_String_ValueOf, 0},      {"valueOf", JS_String_ValueOf, 0},
    {"charAt", JS_Unimplemented, 1},         {"charCodeAt", JS_Unimplemented, 1},
    {"concat", JS_Unimplemented, 1},         {"indexOf", JS_Unimplemented, 1},
    {"lastIndexOf", JS_Unimplemented, 1},    {"localeCompare", JS_Unimplemented, 1},
    {"match", JS_Unimplemented, 1},          {"replace", JS_Unimplemented, 1},
    {"search", JS_Unimplemented, 1},         {"slice", JS_Unimplemented, 2},
    {"split", JS_Unimplemented, 2},          {"substring", JS_Unimplemented, 2},
    {"toLowerCase", JS_Unimplemented, 0},    {"toLocaleLowerCase", JS_Unimplemented, 0},
    {"toUpperCase", JS_Unimplemented, 0},    {"toLocaleUpperCase", JS_Unimplemented, 0},
    {"trim", JS_Unimplemented, 0},
};

#include "script/argument_helpers.h"
#include "script/js_json.h"

#include <json-c/json.h>

#include <bit>
#include <climits>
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

double Json_NaN() { return std::bit_cast<double>(0x7FFFFFFFFFFFFFFFull); }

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

void JS_CreateObjectFromJson(json_object* json, RValue* result) {
    KXObjectBase* object = JS_NewObject();
    JS_MakeObjectValue(result, object);
    // null, and any value that is no object, has no members to take.
    if (json_object_get_type(json) != json_type_object) return;
    json_object_object_foreach(json, name, member) {
        RValue value;
        JS_SetUnset(&value);
        switch (json_object_get_type(member)) {
        case json_type_boolean:
            RValue_InitReal(&value, json_object_get_boolean(member) ? 1.0 : 0.0);
            break;
        case json_type_double:
            RValue_InitReal(&value, json_object_get_double(member));
            break;
        case json_type_int:
            // The whole integer: a member beyond 32 bits keeps its value as far as a double holds it.
            RValue_InitReal(&value, static_cast<double>(json_object_get_int64(member)));
            break;
        case json_type_string:
            RValue_SetString(&value, json_object_get_string(member));
            break;
        case json_type_object:
            JS_CreateObjectFromJson(member, &value);
            break;
        default:
            // null and arrays
            RValue_InitReal(&value, 0);
            break;
        }
        value.flags = 0;
        object->AddValue(name, &value, static_cast<int32_t>(kJsAttrAll));
        JS_Release(&value);
    }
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
    const size_t length = std::strlen(source);
    // The tokener reads its default nesting depth and keeps its own lenient reading (comments, single
    // quotes, a trailing comma); a text too long for its length argument is not JSON it can read.
    json_tokener* tokener = length < static_cast<size_t>(INT_MAX) ? json_tokener_new_ex(JSON_TOKENER_DEFAULT_DEPTH) : nullptr;
    if (tokener == nullptr) {
        JS_Release(&text);
        JS_ThrowSyntaxError("JSON.parse - error parsing input data");
        return;
    }
    // The terminating zero goes in too: it tells the tokener the text is complete, so a bare number or
    // literal at the very end is a value and not a request for more input.
    json_object* tree = json_tokener_parse_ex(tokener, source, static_cast<int>(length + 1));
    const json_tokener_error error = json_tokener_get_error(tokener);
    const size_t stop = json_tokener_get_parse_end(tokener);
    json_tokener_free(tokener);
    JS_Release(&text);
    // A stop before the end comes first, so an error in the middle of the text is reported by where it lies.
    if (stop < length) {
        json_object_put(tree);
        char message[96];
        std::snprintf(message, sizeof message, "JSON.parse - unexpected non-whitespace character at pos %d of input",
                      static_cast<int>(stop));
        JS_ThrowSyntaxError(message);
        return;
    }
    if (error != json_tokener_success) {
        json_object_put(tree);
        JS_ThrowSyntaxError("JSON.parse - error parsing input data");
        return;
    }
    RValue value;
    JS_SetUnset(&value);
    JS_CreateObjectFromJson(tree, &value);
    json_object_put(tree);
    Result_Release(result);
    result = value;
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
    // The C library's decimal grammar: an exponent is introduced by e or E only ("2d2" reads 2).
    const double value = Crt_StrToDoubleE(p, &end);
    Result_Real(result, end == p || std::isinf(value) ? Json_NaN() : value);
}

CL_BUILTIN(JS_Date_ToISOString) {
    KXObjectBase* object = JS_SelfObject(self);
    RValue time;
    JS_SetUnset(&time);
    if (object != nullptr) JS_GetOwnProperty(object, &time, "[[PrimitiveValue]]");
    char buffer[1024];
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

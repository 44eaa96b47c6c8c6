// JSON encoding over the ds containers and decoding through json-c.
#include "data/json.h"

#include <json-c/json.h>

#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "data/ds_list.h"
#include "data/ds_map.h"
#include "data/ds_pool.h"
#include "data/ds_value.h"
#include "platform/crt.h"
#include "platform/memory.h"
#include "script/array.h"
#include "script/value.h"

namespace {

// ---- printing ----

struct Printer {
    std::string out;
    std::vector<const void*> open;  // containers being printed, outermost first

    // Only containers on the path from the root down to the current value count, so a list held
    // twice side by side prints twice, while one that contains itself prints null at the inner
    // place.
    bool IsOpen(const void* container) const {
        for (const void* c : open)
            if (c == container) return true;
        return false;
    }
};

void PrintValue(Printer& p, const RValue* value);

void PrintString(Printer& p, const char* text) {
    p.out += '"';
    // Read as unsigned so that bytes from 0x80 up, such as those of UTF-8 text, do not look like
    // control characters; they are passed through unchanged.
    for (const unsigned char* s = reinterpret_cast<const unsigned char*>(text); *s; s++) {
        switch (*s) {
            case '\b': p.out += "\\b"; break;
            case '\t': p.out += "\\t"; break;
            case '\n': p.out += "\\n"; break;
            case '\r': p.out += "\\r"; break;
            case '"': p.out += "\\\""; break;
            case '/': p.out += "\\/"; break;
            case '\\': p.out += "\\\\"; break;
            default:
                if (*s < 0x20) {
                    static const char kHex[] = "0123456789abcdef";
                    p.out += "\\u00";
                    p.out += kHex[*s >> 4];
                    p.out += kHex[*s & 15];
                } else {
                    p.out += static_cast<char>(*s);
                }
        }
    }
    p.out += '"';
}

void PrintReal(Printer& p, double value) {
    if (!std::isfinite(value)) {
        p.out += "null";
        return;
    }
    char small[64];
    // The returned length is that of the whole number even when it did not fit. 1e300 needs 308
    // characters (301 digits, the point and six decimals), so it takes the second print into a
    // string of the exact size.
    int length = Crt_Snprintf(small, sizeof small, "%f", value);
    if (length < 0) {
        p.out += "null";
    } else if (static_cast<size_t>(length) < sizeof small) {
        p.out.append(small, static_cast<size_t>(length));
    } else {
        // One byte more than the length, for the NUL that the second print writes; the append
        // below leaves it out.
        std::string big(static_cast<size_t>(length) + 1, '\0');
        Crt_Snprintf(big.data(), big.size(), "%f", value);
        p.out.append(big.data(), static_cast<size_t>(length));
    }
}

// The container id a marked real names: truncated, and only when it is a whole int32 at all.
bool MarkedId(double real, int32_t* id) {
    // The range is tested before the cast, which is undefined for values an int32 cannot hold. NaN
    // fails both comparisons, -0.5 is accepted and truncates to 0, and 4.7 names 4.
    if (!(real > -1.0 && real < 2147483648.0)) return false;
    *id = static_cast<int32_t>(real);
    return true;
}

void PrintMap(Printer& p, const CDS_Map* map) {
    // Later entries with an already used member name replace the earlier one and print last.
    std::vector<std::pair<std::string, const RValue*>> members;
    // Maps each name to the index of its last entry in members. A string key "1" at index 0 and a
    // real key 1 at index 1 share the name "1", so the loop below skips index 0 and prints index
    // 1.
    std::unordered_map<std::string, size_t> last;
    CDS_MapIterator it(map);
    while (SDsMapEntry* entry = it.Next()) {
        const RValue* key = &entry->key;
        std::string name;
        if (key->kind == VALUE_STRING) {
            const char* text = RValue_GetCString(key);
            if (!text) continue;
            name = text;
        } else if (key->kind == VALUE_REAL) {
            name = std::to_string(Crt_DoubleToInt32(key->val.real));
        } else {
            continue;
        }
        // Has to come before the emplace_back: the current size is the index this entry is about
        // to get, and the name is moved away there.
        last[name] = members.size();
        members.emplace_back(std::move(name), &entry->value);
    }
    // Marked open before its members are printed, so a member leading back to this map prints null
    // instead of recursing without end. The pop at the end lets a sibling print the same map
    // again.
    p.open.push_back(map);
    p.out += '{';
    bool first = true;
    for (size_t i = 0; i < members.size(); i++) {
        if (last[members[i].first] != i) continue;
        // The comma depends on what was printed and not on i, since index 0 may have been skipped
        // as a replaced name.
        if (!first) p.out += ',';
        first = false;
        p.out += ' ';
        PrintString(p, members[i].first.c_str());
        p.out += ": ";
        PrintValue(p, members[i].second);
    }
    p.out += " }";
    p.open.pop_back();
}

void PrintList(Printer& p, const CDS_List* list) {
    p.open.push_back(list);
    p.out += '[';
    for (int32_t i = 0; i < list->Size(); i++) {
        p.out += i == 0 ? " " : ", ";
        PrintValue(p, list->GetItem(i));
    }
    p.out += " ]";
    p.open.pop_back();
}

// Rows are flattened into one JSON array: rows (1, 2) and (3) print as "[ 1.000000, 2.000000,
// 3.000000 ]". The first flag runs across rows because the leading ones may be empty.
void PrintArray(Printer& p, const RValueArray* array) {
    p.open.push_back(array);
    p.out += '[';
    bool first = true;
    for (int32_t row = 0; row < array->rowCount; row++) {
        const RValueArrayRow& r = array->rows[row];
        for (int32_t i = 0; i < r.length; i++) {
            p.out += first ? " " : ", ";
            first = false;
            PrintValue(p, &r.values[i]);
        }
    }
    p.out += " ]";
    p.open.pop_back();
}

void PrintValue(Printer& p, const RValue* value) {
    int32_t id = -1;
    // The marks are extra bits in kind, so a marked real does not equal VALUE_REAL; without
    // testing them ahead of the switch, nested containers would fall to its default and print
    // null.
    if (value->kind & kDsMarkMap) {
        const CDS_Map* map = MarkedId(value->val.real, &id) ? DsMap_FromIndex(id) : nullptr;
        if (map && !p.IsOpen(map)) PrintMap(p, map);
        else p.out += "null";
        return;
    }
    if (value->kind & kDsMarkList) {
        const CDS_List* list = MarkedId(value->val.real, &id) ? DsList_FromIndex(id) : nullptr;
        if (list && !p.IsOpen(list)) PrintList(p, list);
        else p.out += "null";
        return;
    }
    switch (value->kind) {
        case VALUE_REAL:
            PrintReal(p, value->val.real);
            return;
        case VALUE_STRING: {
            const char* text = RValue_GetCString(value);
            if (text) PrintString(p, text);
            else p.out += "null";
            return;
        }
        case VALUE_ARRAY:
            // Arrays share the open stack with maps and lists, so a cycle running through several
            // kinds of container is caught as well.
            if (value->val.array && !p.IsOpen(value->val.array)) PrintArray(p, value->val.array);
            else p.out += "null";
            return;
        case VALUE_PTR: {
            char text[40];
            Crt_Snprintf(text, sizeof text, "%p", value->val.pointer);
            PrintString(p, text);
            return;
        }
        case VALUE_UNDEFINED:
            // Undefined prints as an empty object, which Json_Decode turns into an empty nested
            // map and not back into undefined.
            p.out += "{ }";
            return;
        default:
            p.out += "null";
    }
}

// The copy includes the NUL, and the block belongs to the caller, who frees it with CL_FREE.
char* NewText(const std::string& text) {
    char* block = static_cast<char*>(CL_ALLOC(text.size() + 1));
    memcpy(block, text.c_str(), text.size() + 1);
    return block;
}

// ---- reading ----

int32_t ToMap(json_object* object, bool nested);
int32_t ToList(json_object* array);

// A scalar into a value that holds nothing; objects and arrays leave it unchanged.
void ToValue(json_object* item, RValue* out) {
    switch (json_object_get_type(item)) {
        case json_type_boolean:
            RValue_InitReal(out, json_object_get_boolean(item) ? 1.0 : 0.0);
            break;
        case json_type_double:
            RValue_InitReal(out, json_object_get_double(item));
            break;
        case json_type_int:
            // A double holds whole numbers exactly only up to 2^53, so 9007199254740993 arrives as
            // 9007199254740992.
            RValue_InitReal(out, static_cast<double>(json_object_get_int64(item)));
            break;
        case json_type_string:
            RValue_MakeString(out, json_object_get_string(item));
            break;
        case json_type_null:
            RValue_SetUndefined(out);
            break;
        default:
            break;
    }
}

// A nested container's id as a marked real.
RValue MarkedValue(int32_t id, uint32_t mark) {
    RValue value;
    RValue_InitReal(&value, id);
    // The mark is added after the real is set up, giving the form PrintValue follows back to the
    // container.
    value.kind |= mark;
    return value;
}

// A member's or element's value: objects and arrays become nested maps and lists, null becomes 0.
RValue ItemValue(json_object* item) {
    RValue value;
    RValue_InitReal(&value, 0.0);
    // json-c represents a JSON null as a null pointer, for which this call gives json_type_null,
    // so item needs no test of its own.
    switch (json_object_get_type(item)) {
        case json_type_null:
            break;
        case json_type_object:
            // ToMap and ToList come back here for their own items; the depth of that recursion is
            // bounded by the nesting limit Parse applies.
            value = MarkedValue(ToMap(item, true), kDsMarkMap);
            break;
        case json_type_array:
            value = MarkedValue(ToList(item), kDsMarkList);
            break;
        default:
            ToValue(item, &value);
    }
    return value;
}

void FillMap(json_object* object, CDS_Map* map) {
    json_object_object_foreach(object, name, item) {
        // A null member is left out.
        if (json_object_get_type(item) == json_type_null) continue;
        RValue key;
        RValue_SetUndefined(&key);
        RValue_MakeString(&key, name);
        RValue value = ItemValue(item);
        // A key already present keeps its value; a container made for the refused one goes again.
        if (!map->Add(&key, &value) && Ds_HasLiveMark(&value)) Ds_DestroyMarkedEntry(&value);
        DsValue_Release(&key);
        // A value with a live mark stands for a nested container that must go on living in the
        // map, so it is left alone; other values give up the hold this function had on them.
        if (!Ds_HasLiveMark(&value)) DsValue_Release(&value);
    }
}

void FillList(json_object* array, CDS_List* list) {
    const size_t count = json_object_array_length(array);
    // Null elements are not skipped here as null members are in FillMap: they become 0, so later
    // elements keep their positions and [1, null, 3] gives 1, 0, 3.
    for (size_t i = 0; i < count; i++) {
        RValue value = ItemValue(json_object_array_get_idx(array, i));
        list->Add(&value);
        if (!Ds_HasLiveMark(&value)) DsValue_Release(&value);
    }
}

// Buckets of a nested map: enough for its members (at least 16, at most the default). A map's
// buckets are fixed, and the default's 4096 for every record of a large array would take gigabytes.
int32_t NestedBuckets(json_object* object) {
    const int32_t members = json_object_object_length(object);
    // Doubled until it covers the members: 20 members give 32 buckets, and 5000 stop at the
    // default of 4096.
    int32_t buckets = 16;
    while (buckets < members && buckets < CDS_Map::kDefaultBuckets) buckets *= 2;
    return buckets;
}

// Nested containers take their slots before the container that holds them.
int32_t ToMap(json_object* object, bool nested) {
    CDS_Map* map = nested ? new CDS_Map(NestedBuckets(object)) : new CDS_Map;
    FillMap(object, map);
    return DsMap_NewSlot(map);
}

int32_t ToList(json_object* array) {
    CDS_List* list = new CDS_List;
    FillList(array, list);
    return DsList_NewSlot(list);
}

// Parses as the library's own entry point does: text after a complete value is ignored, and nesting
// deeper than the library's default limit fails.
json_object* Parse(const char* text) {
    json_tokener* tokener = json_tokener_new_ex(JSON_TOKENER_DEFAULT_DEPTH);
    if (!tokener) return nullptr;
    // With length -1 the parser reads through to the terminating NUL, which is also what completes
    // a bare number such as 12 at the end of the text.
    json_object* tree = json_tokener_parse_ex(tokener, text, -1);
    // A text that stops in the middle of a value leaves the state at "continue", which is not
    // success, so cut-off input fails like malformed input. The state has to be read before the
    // tokener is freed.
    if (json_tokener_get_error(tokener) != json_tokener_success) {
        json_object_put(tree);
        tree = nullptr;
    }
    json_tokener_free(tokener);
    return tree;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

char* Json_EncodeMap(int32_t index) {
    const CDS_Map* map = DsMap_FromIndex(index);
    if (!map) return nullptr;
    Printer p;
    PrintMap(p, map);
    return NewText(p.out);
}

// Tries the text as an object first and falls back to wrapping it, so most plain text still yields
// a map. The caller owns the new map behind the returned id.
int32_t Json_Decode(const char* text) {
    if (!text) text = "";
    std::string body = text;
    size_t first = 0;
    while (first < body.size() && IsBlank(body[first])) first++;
    size_t last = body.size();
    while (last > first && IsBlank(body[last - 1])) last--;
    // Only the first and last non-blank characters decide. An empty or blank text has first ==
    // last, and testing that first keeps the indexing in range.
    if (first == last || body[first] != '{' || body[last - 1] != '}') {
        // The untrimmed body is inserted, so [1,2] becomes { "default" : [1,2] }, and blanks
        // around a plain text stay part of the string.
        if (first < last && body[first] == '[' && body[last - 1] == ']') body = "{ \"default\" : " + body + " }";
        else body = "{ \"default\" : \"" + body + "\" }";
    }
    json_object* tree = Parse(body.c_str());
    if (!tree) {
        // A text that has braces but does not parse, such as {abc}, gets a second try as the
        // string under "default". If that fails too, the result is -1.
        body = "{ \"default\" : \"" + body + "\" }";
        tree = Parse(body.c_str());
    }
    if (!tree) return -1;
    int32_t id = -1;
    if (json_object_get_type(tree) == json_type_object) id = ToMap(tree, false);
    // Releases the whole tree, so it must come after ToMap, which reads names and strings out of
    // it.
    json_object_put(tree);
    return id;
}

// Filling an existing map returns -1 just as a failure does, so the result tells a caller
// something only when index is negative.
int32_t Json_MapFromText(const char* text, int32_t index) {
    if (!text) return -1;
    json_object* tree = Parse(text);
    if (!tree) return -1;
    int32_t result = -1;
    if (json_object_get_type(tree) == json_type_object) {
        if (index < 0) {
            result = ToMap(tree, false);
        } else if (CDS_Map* map = DsMap_FromIndex(index)) {
            // Members are added through FillMap, so keys the map already has keep their old values
            // and null members are left out.
            FillMap(tree, map);
        }
    }
    json_object_put(tree);
    return result;
}

void Json_MapToText(int32_t index, char** text) {
    if (!text) return;
    // Printed before the old text is freed, so a dead id leaves the variable as it was.
    char* printed = Json_EncodeMap(index);
    if (!printed) return;
    CL_FREE(*text);
    *text = printed;
}

// Product and purchase records: reading store answers and script maps, writing script maps.
#include "services/iap_records.h"

#include <json-c/json.h>

#include <charconv>
#include <cmath>
#include <limits>

#include "data/ds_map.h"
#include "data/ds_services.h"

namespace {

// Fills product and purchase records from a store's JSON or a script's ds_map, and writes them
// back out as ds_maps. The readers call a setter for each value they recognise, so a missing
// member or key leaves its field as it was. Small helpers check the type first and hand back
// borrowed text or null, and the setters copy that text into the record. Iap_SameKey matches both
// JSON member names and product type names.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The value a map holds under a text key, or null.
const RValue* MapValue(const CDS_Map* map, const char* key) {
    if (!map) return nullptr;
    RValue k;
    RValue_MakeString(&k, key);
    const SDsMapEntry* entry = map->Find(&k);
    // The key exists only for the lookup and must be freed on a hit and on a miss alike. The
    // pointer returned below leads into the map's own entry, so it has to be used before the map
    // changes.
    RValue_Free(&k);
    return entry ? &entry->value : nullptr;
}

// The text of a string value that has one, else null.
const char* MapText(const CDS_Map* map, const char* key) {
    const RValue* value = MapValue(map, key);
    return value && RValue_Kind(value) == VALUE_STRING ? RValue_GetCString(value) : nullptr;
}

// A real held in a map; integers and booleans are not prices to format.
bool MapReal(const CDS_Map* map, const char* key, double* out) {
    const RValue* value = MapValue(map, key);
    // On failure the caller's variable is left untouched.
    if (!value || RValue_Kind(value) != VALUE_REAL) return false;
    *out = value->val.real;
    return true;
}

// "%.2f" in every locale.
std::string TwoDecimals(double value) {
    // The longest finite double needs 309 digits, a sign, a point and two decimals, 313 characters
    // in all, so 400 is enough.
    char text[400];
    auto [end, error] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 2);
    if (error != std::errc()) return "0.00";
    // to_chars writes no terminator, so the end pointer sets the length. A value of 4.5 becomes
    // "4.50".
    return std::string(text, end);
}

// The text of a string member, else null.
const char* JsonText(json_object* value) {
    // The type test comes first because json-c would otherwise turn a number or an object into
    // text. The text belongs to the JSON object and lasts no longer than it does.
    return json_object_is_type(value, json_type_string) ? json_object_get_string(value) : nullptr;
}

}  // namespace

bool Iap_SameKey(const char* a, const char* b) {
    // Null matches nothing, not even another null, so an absent type can be passed in directly.
    if (!a || !b) return false;
    for (; *a && *b; ++a, ++b)
        if (Lower(*a) != Lower(*b)) return false;
    // The loop stops at the end of the shorter text, so both must have ended here. "id" against
    // "idx" compares the terminator with 'x' and fails.
    return *a == *b;
}

int32_t Iap_TruncateToInt32(double value) {
    // NaN fails every ordered comparison, so it would slip past both range tests below.
    if (std::isnan(value)) return 0;
    value = std::trunc(value);
    // The range is tested before the cast because casting a double that does not fit is undefined.
    // -2.9 gives -2, 3000000000 gives 2147483647, and infinities end up at the limits too.
    if (value <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    if (value >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(value);
}

// ---- products ----

void CIAPProduct::FromStoreJson(json_object* object) {
    if (!json_object_is_type(object, json_type_object)) return;
    json_object_object_foreach(object, key, value) {
        const char* text = JsonText(value);
        // When two keys differ only in case, the later one wins.
        if (!text) continue;
        if (Iap_SameKey(key, "productId")) SetId(text);
        else if (Iap_SameKey(key, "title")) SetTitle(text);
        else if (Iap_SameKey(key, "price")) SetPrice(text);
        else if (Iap_SameKey(key, "description")) SetDescription(text);
        else if (Iap_SameKey(key, "type")) SetType(text);
    }
}

void CIAPProduct::FromDsMap(const CDS_Map* map) {
    if (const char* text = MapText(map, "id")) SetId(text);
    if (const char* text = MapText(map, "title")) SetTitle(text);
    if (const char* text = MapText(map, "description")) SetDescription(text);
    double price = 0;
    // A real price of 4.5 is stored as "4.50", while a string price is kept exactly as the script
    // wrote it. A price of another kind changes nothing.
    if (MapReal(map, "price", &price)) SetPrice(TwoDecimals(price).c_str());
    else if (const char* text = MapText(map, "price")) SetPrice(text);
    if (const char* text = MapText(map, "type")) SetType(text);
    else if (const char* item = MapText(map, "itemType")) SetType(item);
}

void CIAPProduct::ToDsMap(int32_t mapId) const {
    DsMap_Clear(mapId);
    DsMap_AddString(mapId, "id", Id());
    if (Title()) DsMap_AddString(mapId, "title", Title());
    if (Description()) DsMap_AddString(mapId, "description", Description());
    if (Price()) DsMap_AddString(mapId, "price", Price());
    if (Type()) DsMap_AddString(mapId, "type", Type());
    DsMap_AddReal(mapId, "verified", m_verified ? 1.0 : 0.0);
}

void CIAPProduct::CopyFrom(const CIAPProduct& other) {
    // An absent text in the other record clears the field here, unlike the readers, which leave it
    // alone.
    SetId(other.Id());
    SetTitle(other.Title());
    SetDescription(other.Description());
    SetPrice(other.Price());
    SetType(other.Type());
}

int32_t CIAPProduct::GetTypeCode() const {
    if (Iap_SameKey(Type(), "subscription")) return 2;
    if (Iap_SameKey(Type(), "consumable")) return 0;
    return 1;
}

// ---- purchases ----

int32_t CIAPPurchase::FromStoreJson(json_object* object) {
    // The index is handed back rather than stored, because the record has no field for it.
    int32_t index = -1;
    if (!json_object_is_type(object, json_type_object)) return index;
    json_object_object_foreach(object, key, value) {
        // json-c reads a JSON null as the integer 0, which as a purchaseState would mean
        // purchased. Skipping nulls keeps the state the record already had.
        if (!value) continue;
        const char* text = JsonText(value);
        if (Iap_SameKey(key, "orderId")) {
            if (text) SetOrder(text);
        } else if (Iap_SameKey(key, "productId")) {
            if (text) SetProduct(text);
        } else if (Iap_SameKey(key, "purchaseToken")) {
            if (text) SetToken(text);
        } else if (Iap_SameKey(key, "developerPayload")) {
            if (text) SetPayload(text);
        } else if (Iap_SameKey(key, "receipt")) {
            if (text) SetReceipt(text);
        } else if (Iap_SameKey(key, "purchaseState")) SetState(json_object_get_int(value));
        else if (Iap_SameKey(key, "response")) SetResponse(json_object_get_int(value));
        else if (Iap_SameKey(key, "purchaseTime")) SetTime(Iap_TruncateToInt32(json_object_get_double(value)));
        else if (Iap_SameKey(key, "purchaseIndex")) index = json_object_get_int(value);
    }
    return index;
}

void CIAPPurchase::ToDsMap(int32_t mapId) const {
    DsMap_Clear(mapId);
    DsMap_AddString(mapId, "product", Product());
    DsMap_AddString(mapId, "order", Order());
    DsMap_AddString(mapId, "receipt", Receipt());
    DsMap_AddString(mapId, "payload", Payload());
    DsMap_AddString(mapId, "token", Token());
    // The state goes out under the key "status", although the store's JSON calls it
    // "purchaseState".
    DsMap_AddReal(mapId, "status", m_state);
    DsMap_AddReal(mapId, "time", m_time);
    DsMap_AddReal(mapId, "response", m_response);
}

void CIAPPurchase::CopyFrom(const CIAPPurchase& other) {
    SetOrder(other.Order());
    SetProduct(other.Product());
    SetReceipt(other.Receipt());
    SetToken(other.Token());
    SetPayload(other.Payload());
    // The three numbers are copied along with the texts, so nothing of the old purchase remains.
    m_response = other.m_response;
    m_time = other.m_time;
    m_state = other.m_state;
}

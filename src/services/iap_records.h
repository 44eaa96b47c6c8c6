// The two records of in-app purchases: a product the game sells and a purchase made. Their fields are
// texts because stores report them as texts; the three numbers of a purchase are int32. Each record
// reads a store's JSON answer and the ds_map form scripts pass in, and writes the ds_map form scripts
// read back.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

class CDS_Map;
struct json_object;

// An owned text that may be absent (null), which is not the same as empty.
class IapText {
public:
    const char* Get() const { return m_text ? m_text->c_str() : nullptr; }
    void Set(const char* text) {
        if (text) m_text = std::string(text);
        else m_text.reset();
    }
    bool Present() const { return m_text.has_value(); }

private:
    std::optional<std::string> m_text;
};

class CIAPProduct {
public:
    const char* Id() const { return m_id.Get(); }
    const char* Title() const { return m_title.Get(); }
    const char* Description() const { return m_description.Get(); }
    const char* Price() const { return m_price.Get(); }
    const char* Type() const { return m_type.Get(); }
    bool Verified() const { return m_verified; }
    void SetId(const char* text) { m_id.Set(text); }
    void SetTitle(const char* text) { m_title.Set(text); }
    void SetDescription(const char* text) { m_description.Set(text); }
    void SetPrice(const char* text) { m_price.Set(text); }
    void SetType(const char* text) { m_type.Set(text); }
    void SetVerified(bool verified) { m_verified = verified; }

    // The string members "productId", "title", "price", "description" and "type" (keys in any case);
    // members of other types and other keys are passed over.
    void FromStoreJson(json_object* object);
    // "id", "title", "description" (strings), "price" (a number as two-decimal text, or a string), "type"
    // or else "itemType" (strings). Keys that are absent leave their fields.
    void FromDsMap(const CDS_Map* map);
    // Clears the map and writes "id" (always, a string), "title", "description", "price", "type" (each
    // when present) and "verified" (1 or 0). The map id must name a live map.
    void ToDsMap(int32_t mapId) const;
    // Every text of the other; verified stays.
    void CopyFrom(const CIAPProduct& other);
    // 2 subscription, 0 consumable (in any case), 1 anything else or no type.
    int32_t GetTypeCode() const;

private:
    IapText m_id, m_title, m_description, m_price, m_type;
    bool m_verified = false;
};

// Purchase states: 0 purchased; every other value is the store's own, kept as given.
constexpr int32_t kIapPurchaseStateNone = -2;  // made here, no answer yet
constexpr int32_t kIapPurchaseStatePurchased = 0;

class CIAPPurchase {
public:
    const char* Order() const { return m_order.Get(); }
    const char* Product() const { return m_product.Get(); }
    const char* Receipt() const { return m_receipt.Get(); }
    const char* Token() const { return m_token.Get(); }
    const char* Payload() const { return m_payload.Get(); }
    int32_t Response() const { return m_response; }
    int32_t Time() const { return m_time; }
    int32_t State() const { return m_state; }
    void SetOrder(const char* text) { m_order.Set(text); }
    void SetProduct(const char* text) { m_product.Set(text); }
    void SetReceipt(const char* text) { m_receipt.Set(text); }
    void SetToken(const char* text) { m_token.Set(text); }
    void SetPayload(const char* text) { m_payload.Set(text); }
    void SetResponse(int32_t value) { m_response = value; }
    void SetTime(int32_t value) { m_time = value; }
    void SetState(int32_t value) { m_state = value; }

    // Reads "orderId", "productId", "purchaseToken", "developerPayload", "receipt" (strings),
    // "purchaseState", "response" (integers) and "purchaseTime" (a number, truncated toward zero and
    // held within int32). Answers the "purchaseIndex" member, or -1 without one.
    int32_t FromStoreJson(json_object* object);
    // Clears the map and writes the eight keys "product", "order", "receipt", "payload", "token" (strings,
    // absent texts as strings without text), "status", "time", "response". The map id must name a live map.
    void ToDsMap(int32_t mapId) const;
    void CopyFrom(const CIAPPurchase& other);

private:
    IapText m_order, m_product, m_receipt, m_token, m_payload;
    int32_t m_response = 0;
    int32_t m_time = 0;
    int32_t m_state = kIapPurchaseStateNone;
};

// Key comparison of store answers: ASCII letters in any case.
bool Iap_SameKey(const char* a, const char* b);
// A json-c number as int32: truncated toward zero, NaN as 0, values beyond the range held at its ends.
int32_t Iap_TruncateToInt32(double value);

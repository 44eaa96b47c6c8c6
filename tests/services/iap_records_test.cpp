// Product and purchase records read from store JSON and script maps, and written back to maps.
#include <json-c/json.h>

#include <climits>
#include <memory>

#include "data/ds_services.h"
#include "iap_fixture.h"
#include "services/iap_records.h"

namespace {

using iaptest::MapView;
using iaptest::ReadMap;

// Releases one reference on a json-c object, which frees the whole document when that was the last
// one.
struct JsonPut {
    void operator()(json_object* object) const { json_object_put(object); }
};
// Makes the caller the owner of the parsed document. Used as a temporary, the document lives until
// the end of that statement, so a record must hold copies of the texts it takes: the tests compare
// the fields after the document is gone.
std::unique_ptr<json_object, JsonPut> Json(const char* text) {
    json_object* object = json_tokener_parse(text);
    EXPECT_NE(object, nullptr) << text;
    return std::unique_ptr<json_object, JsonPut>(object);
}

// Keeps an unset text apart from an empty one: null shows as "<null>", "" as nothing.
std::string ShowText(const char* text) { return text ? text : "<null>"; }

// Puts id, title, description, price and type in one line, in that order, so a case states the
// whole record and a field changed by mistake shows up too.
std::string Fields(const CIAPProduct& p) {
    return ShowText(p.Id()) + "|" + ShowText(p.Title()) + "|" + ShowText(p.Description()) + "|" + ShowText(p.Price()) + "|" +
           ShowText(p.Type());
}

class IapRecordsTest : public iaptest::IapStateTest {};

// Each case reads into a new product, so "<null>" means the answer did not set that field. An
// array in place of an object sets nothing.
TEST_F(IapRecordsTest, ProductReadsOnlyStringMembersOfAStoreAnswer) {
    struct Case {
        const char* json;
        const char* fields;
    } cases[] = {
        {R"({"productId": "gold", "title": "Gold", "description": "A pile", "price": "0.99", "type": "consumable"})",
         "gold|Gold|A pile|0.99|consumable"},
        // Keys in any case; the currency code and unknown keys are passed over.
        {R"({"PRODUCTID": "g2", "Title": "T", "price_currency_code": "EUR", "other": "x"})", "g2|T|<null>|<null>|<null>"},
        // A number, a boolean, null or an object leaves the field alone.
        {R"({"productId": "g3", "price": 1.5, "title": null, "description": {"a": 1}, "type": true})",
         "g3|<null>|<null>|<null>|<null>"},
        {R"([1, 2])", "<null>|<null>|<null>|<null>|<null>"},
    };
    for (const Case& c : cases) {
        CIAPProduct product;
        product.FromStoreJson(Json(c.json).get());
        EXPECT_EQ(Fields(product), c.fields) << c.json;
        // Reading an answer's texts does not by itself verify a product.
        EXPECT_FALSE(product.Verified());
    }
}

TEST_F(IapRecordsTest, ProductFromAMapFormatsNumbersAndPrefersTypeOverItemType) {
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas below must capture nothing; they reach the map
        // through its id.
        void (*fill)(int32_t map);
        const char* fields;
    } cases[] = {
        {"number price",
         [](int32_t m) {
             DsMap_AddString(m, "id", "gold");
             DsMap_AddReal(m, "price", 1.5);
         },
         "gold|old title|<null>|1.50|<null>"},
        {"rounded price", [](int32_t m) { DsMap_AddReal(m, "price", 2.005); }, "old|old title|<null>|2.00|<null>"},
        {"text price and both types",
         [](int32_t m) {
             DsMap_AddString(m, "price", "1,99 EUR");
             DsMap_AddString(m, "type", "consumable");
             DsMap_AddString(m, "itemType", "subscription");
         },
         "old|old title|<null>|1,99 EUR|consumable"},
        // Only a real is a price to format: other number kinds leave the field as it was.
        {"whole price", [](int32_t m) { DsMap_AddInt64(m, "price", 3); }, "old|old title|<null>|9.99|<null>"},
        {"true price",
         [](int32_t m) {
             // The pair is added by hand to get a value of bool kind into the map. Only the key
             // holds a string, so only the key is freed.
             RValue key, yes;
             RValue_MakeString(&key, "price");
             RValue_InitBool(&yes, true);
             DsMap_FromIndex(m)->Add(&key, &yes);
             RValue_Free(&key);
         },
         "old|old title|<null>|9.99|<null>"},
        {"item type alone, numbers where texts belong",
         [](int32_t m) {
             // The real 9 under "type" is no text, so the item type is taken instead. The numbers
             // under "id" and "title" leave the old texts in place.
             DsMap_AddString(m, "itemType", "subscription");
             DsMap_AddReal(m, "id", 7);
             DsMap_AddReal(m, "title", 8);
             DsMap_AddReal(m, "type", 9);
         },
         "old|old title|<null>|9.99|subscription"},
    };
    for (const Case& c : cases) {
        const int32_t map = DsMap_Create();
        c.fill(map);
        CIAPProduct product;
        product.SetId("old");
        product.SetTitle("old title");
        product.SetPrice("9.99");
        product.FromDsMap(DsMap_FromIndex(map));
        EXPECT_EQ(Fields(product), c.fields) << c.name;
        DsMap_Destroy(map);
    }
}

TEST_F(IapRecordsTest, ProductMapHoldsIdAndVerifiedAndOnlyThePresentTexts) {
    const int32_t map = DsMap_Create();
    // A key that no product writes. The comparison after the first write is exact, so it fails
    // unless ToDsMap empties the map first.
    DsMap_AddString(map, "stale", "x");
    CIAPProduct product;
    product.SetId("gold");
    product.ToDsMap(map);
    EXPECT_EQ(ReadMap(map), (MapView{{"id", "'gold'"}, {"verified", "0"}}));

    product.SetTitle("Gold");
    // An empty text counts as present and gets its key, unlike a null one.
    product.SetDescription("");
    product.SetPrice("0.99");
    product.SetType("consumable");
    product.SetVerified(true);
    product.ToDsMap(map);
    EXPECT_EQ(ReadMap(map), (MapView{{"id", "'gold'"},
                                     {"title", "'Gold'"},
                                     {"description", "''"},
                                     {"price", "'0.99'"},
                                     {"type", "'consumable'"},
                                     {"verified", "1"}}));

    // Of the six keys from the write before, two remain. An unset id keeps its key with a null
    // value, where the other unset texts have no key at all.
    CIAPProduct unnamed;
    unnamed.ToDsMap(map);
    EXPECT_EQ(ReadMap(map), (MapView{{"id", "null"}, {"verified", "0"}}));
}

// Null texts are copied as well, so the target's price "1.00" is gone afterwards. The verified
// flag stays the target's own in both directions: true survives a copy from an unverified product,
// and a verified source does not verify a fresh one.
TEST_F(IapRecordsTest, ProductCopyTakesTextsButNotVerification) {
    CIAPProduct from, to;
    from.SetId("a");
    from.SetTitle("T");
    to.SetPrice("1.00");
    to.SetVerified(true);
    to.CopyFrom(from);
    EXPECT_EQ(Fields(to), "a|T|<null>|<null>|<null>");
    EXPECT_TRUE(to.Verified());
    from.SetVerified(true);
    CIAPProduct fresh;
    fresh.CopyFrom(from);
    EXPECT_FALSE(fresh.Verified());
}

// The whole word is compared without regard to case. An unknown word such as "consumables", an
// empty text and null fall to 1, the same code as "durable".
TEST_F(IapRecordsTest, TypeCodes) {
    const std::pair<const char*, int32_t> cases[] = {{"subscription", 2}, {"SUBSCRIPTION", 2}, {"consumable", 0},
                                                     {"Consumable", 0},   {"durable", 1},      {"", 1},
                                                     {"consumables", 1},  {nullptr, 1}};
    for (const auto& [type, code] : cases) {
        CIAPProduct product;
        product.SetType(type);
        EXPECT_EQ(product.GetTypeCode(), code) << ShowText(type);
    }
}

// FromStoreJson fills the record and returns the answer's purchaseIndex, or -1 when there is none.
// A missing member leaves its default: response 0, time 0, state -2. Fractions are cut toward
// zero, so 12.9 reads as 12 and -12.9 as -12. A number where a text belongs, as in orderId 5,
// leaves the text null.
TEST_F(IapRecordsTest, PurchaseReadsAStoreAnswerAndAnswersItsIndex) {
    struct Case {
        const char* json;
        int32_t index;
        const char* texts;  // order|product|receipt|token|payload
        int32_t response, time, state;
    } cases[] = {
        {R"({"orderId": "o1", "productId": "gold", "receipt": "r", "purchaseToken": "t", "developerPayload": "p",
             "purchaseState": 0, "response": 7, "purchaseTime": 12.9, "purchaseIndex": 3})",
         3, "o1|gold|r|t|p", 7, 12, 0},
        {R"({"ORDERID": "o2", "purchasetime": -12.9})", -1, "o2|<null>|<null>|<null>|<null>", 0, -12, -2},
        // Times beyond int32 are held at its ends; a text member in a number's place reads as its number.
        {R"({"purchaseTime": 1e300, "purchaseState": "4"})", -1, "<null>|<null>|<null>|<null>|<null>", 0, INT_MAX, 4},
        {R"({"purchaseTime": -1e300, "orderId": 5, "productId": null})", -1, "<null>|<null>|<null>|<null>|<null>", 0,
         INT_MIN, -2},
    };
    for (const Case& c : cases) {
        CIAPPurchase purchase;
        EXPECT_EQ(purchase.FromStoreJson(Json(c.json).get()), c.index) << c.json;
        EXPECT_EQ(ShowText(purchase.Order()) + "|" + ShowText(purchase.Product()) + "|" + ShowText(purchase.Receipt()) + "|" +
                      ShowText(purchase.Token()) + "|" + ShowText(purchase.Payload()),
                  c.texts)
            << c.json;
        EXPECT_EQ(purchase.Response(), c.response) << c.json;
        EXPECT_EQ(purchase.Time(), c.time) << c.json;
        EXPECT_EQ(purchase.State(), c.state) << c.json;
    }
}

// Unlike a product's map, a purchase's map keeps the keys of unset texts, with null values. Status
// -2 is the state of a purchase that no answer has filled.
TEST_F(IapRecordsTest, PurchaseMapAlwaysHoldsTheEightKeysAndCopiesAreWhole) {
    const int32_t map = DsMap_Create();
    CIAPPurchase empty;
    empty.ToDsMap(map);
    EXPECT_EQ(ReadMap(map), (MapView{{"product", "null"},
                                     {"order", "null"},
                                     {"receipt", "null"},
                                     {"payload", "null"},
                                     {"token", "null"},
                                     {"status", "-2"},
                                     {"time", "0"},
                                     {"response", "0"}}));
    CIAPPurchase full;
    full.SetOrder("o");
    full.SetProduct("gold");
    full.SetReceipt("r");
    full.SetToken("t");
    full.SetPayload("p");
    full.SetResponse(3);
    full.SetTime(99);
    full.SetState(0);
    // Response 3, time 99 and state 0 all differ from a new record's values, so a number left out
    // of CopyFrom would show in the map.
    CIAPPurchase copy;
    copy.CopyFrom(full);
    copy.ToDsMap(map);
    EXPECT_EQ(ReadMap(map), (MapView{{"product", "'gold'"},
                                     {"order", "'o'"},
                                     {"receipt", "'r'"},
                                     {"payload", "'p'"},
                                     {"token", "'t'"},
                                     {"status", "0"},
                                     {"time", "99"},
                                     {"response", "3"}}));
}

}  // namespace

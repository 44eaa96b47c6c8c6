// The iap_* built-ins, called by name through the function table, against no store and the scripted
// store: the store status, the deferred requests, the events of each answer with their maps, and the
// tables the answers change.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "data/ds_list.h"
#include "data/ds_services.h"
#include "iap_fixture.h"
#include "script/runtime_error.h"
#include "services/iap.h"
#include "support/builtin_family.h"
#include "support/test_support.h"
#include "world/world_state.h"

namespace {

using iaptest::MapView;
using iaptest::ReadMap;
using scripttest::Real;

// One fired event: its map as the game saw it, the map's id and the store status then.
struct IapFired {
    // Copied while the event runs, because the map itself is destroyed after its event.
    MapView map;
    // Kept so that a test can check afterwards that iap_data still names this map and that the map
    // is gone.
    int32_t id;
    // The status during the event can differ from the one after the pass, since a pass may go on
    // to start a waiting request.
    int32_t status;
};
// Iap_ProcessEvents takes a plain function with no place for a test's own data, so IapRecord
// leaves its events here and Pass copies them out.
std::vector<IapFired> s_iapFired;

// Stands in for the game's event handler. The event's map is found through iap_data, which is set
// before the handler is called.
void IapRecord(int32_t subtype) {
    EXPECT_EQ(subtype, kIapEventSubtype);
    const int32_t id = g_World.variables.iapData;
    s_iapFired.push_back({ReadMap(id), id, g_Services.iap.storeStatus});
}

// A purchase answer for the request's own slot and product.
IapStorePost Purchase(const char* extra = "") {
    // The scripted store fills in the names in braces from the request. {product} and {payload}
    // stand without quotes because they are replaced by quoted JSON texts; {slot} is a bare
    // number, so slot 0 gives the order "order-0". Anything in extra lands before the closing
    // brace and so has to start with a comma.
    return {kIapEventPurchase, 0,
            std::string(R"({"productId": {product}, "purchaseIndex": {slot}, "developerPayload": {payload},
                            "orderId": "order-{slot}", "purchaseToken": "tok", "purchaseState": 0, "response": 0)") +
                extra + "}"};
}
// The answer that opens the store: status 0 in the event's map, after which iap_status gives 1.
IapStoreAnswer Ready() { return {kIapRequestActivate, {{kIapEventStatus, 0, ""}}}; }

// Calls the built-ins by name, as a script would, and keeps the values made on the way until the
// test ends. Events are fired by Pass and at no other time, so a test decides when an answer
// arrives.
class IapTest : public iaptest::IapStateTest {
protected:
    // The table is cleared before the services family is registered, so its rows are the ones
    // under test. The error flags are reset because a retired built-in leaves errorsFinal set for
    // whatever runs next.
    void SetUp() override {
        IapStateTest::SetUp();
        Code_Function_Clear();
        cltest::RegisterBuiltinFamily(BuiltinFamily::kServices);
        g_Script.errors.errorOccurred = false;
        g_Script.errors.errorsFinal = false;
        s_iapFired.clear();
    }
    // The held values are freed before the base fixture takes its state down.
    void TearDown() override {
        for (RValue& v : held) RValue_Free(&v);
        Code_Function_Clear();
        s_iapFired.clear();
        IapStateTest::TearDown();
    }

    // The entry in held is the one that TearDown frees, so a caller must not free the result it
    // gets.
    RValue Call(const char* name, std::vector<RValue> args) {
        RValue result = cltest::CallBuiltinByName(name, args);
        held.push_back(result);
        return result;
    }
    // The kind check does not stop the test, so after a failure here the returned number means
    // nothing.
    double CallReal(const char* name, std::vector<RValue> args) {
        RValue result = Call(name, std::move(args));
        EXPECT_EQ(RValue_Kind(&result), VALUE_REAL) << name;
        return result.val.real;
    }
    // Makes a string argument that stays valid until TearDown; like a result of Call, it is not
    // the caller's to free.
    RValue S(const char* text) {
        held.push_back(scripttest::String(text));
        return held.back();
    }
    // The values seen in these tests: -2 before any activation, -1 no store available, 0
    // activating, 1 ready, 2 waiting for an answer, 3 restoring.
    double Status() { return CallReal("iap_status", {}); }
    // One asynchronous pass; the events it fired.
    std::vector<IapFired> Pass() {
        // Without the clearing, a pass would return the events of earlier passes again.
        s_iapFired.clear();
        Iap_ProcessEvents(IapRecord);
        return s_iapFired;
    }
    // The message of the last runtime error, without the report around it.
    static std::string LastError() {
        // Returns one of the two known messages if the report contains it, else the whole report.
        // An expected "" therefore matches when nothing was reported, and an unexpected error is
        // shown in full.
        const std::string report = cltest::LastErrorText();
        for (const char* message : {"Data structure with index does not exist.", "IAP routine has been deprecated"})
            if (report.find(message) != std::string::npos) return message;
        return report;
    }
    // Two products declared by a list of maps: "gold" (consumable) and "pass".
    void DeclareProducts() {
        // Each entry for DsMap_CreateFromPairs is a key, a number and a text; the 0.0 only fills
        // the number's place. On a fresh table gold becomes product 0 and pass product 1, which
        // later tests use as indexes.
        const int32_t list = DsList_Create();
        const int32_t gold = DsMap_CreateFromPairs(2, "id", 0.0, "gold", "type", 0.0, "consumable");
        const int32_t pass = DsMap_CreateFromPairs(1, "id", 0.0, "pass");
        DsList_AddInt64(list, gold);
        DsList_AddInt64(list, pass);
        Call("iap_activate", {Real(list)});
    }
    // A product details map of a product (by id or index).
    MapView Details(RValue product) {
        // This is more than a read: with a ready store, asking about an unverified product also
        // sends a details request and makes the store busy. Some tests call it for that effect
        // alone.
        const int32_t map = DsMap_Create();
        EXPECT_EQ(CallReal("iap_product_details", {product, Real(map)}), 1);
        MapView view = ReadMap(map);
        DsMap_Destroy(map);
        return view;
    }
    // Takes a slot number or an order id. The slot must hold a purchase, since an empty one
    // answers 0 and fails the check.
    MapView PurchaseMap(RValue purchase) {
        const int32_t map = DsMap_Create();
        EXPECT_EQ(CallReal("iap_purchase_details", {purchase, Real(map)}), 1);
        MapView view = ReadMap(map);
        DsMap_Destroy(map);
        return view;
    }

    // Results and string arguments of the whole test, freed together in TearDown.
    std::vector<RValue> held;
};

// The ids must follow each other in the order of the rows, and each row must have its argument
// count. Retired names stay registered, so a script that uses one gets the deprecation error
// instead of an unknown function.
TEST_F(IapTest, RowsRegisterInOrderAndTheRetiredNamesEndTheGame) {
    const std::pair<const char*, int32_t> rows[] = {
        {"iap_activate", 1},        {"iap_status", 0},           {"iap_acquire", 2},         {"iap_consume", 1},
        {"iap_is_purchased", 1},    {"iap_enumerate_products", 1}, {"iap_restore_all", 0},   {"iap_product_details", 2},
        {"iap_purchase_details", 2}, {"iap_store_status", 0},    {"iap_event_queue", 0},     {"iap_product_status", 1},
        {"iap_is_downloaded", 1},   {"iap_product_files", 2},    {"iap_files_purchased", 0}};
    int32_t first = -1;
    for (size_t i = 0; i < std::size(rows); ++i) {
        int32_t id = -1;
        ASSERT_TRUE(Code_Function_Find(rows[i].first, &id)) << rows[i].first;
        // The first row's id is the base, so the test does not depend on where the family starts
        // in the table.
        if (i == 0) first = id;
        EXPECT_EQ(id, first + static_cast<int32_t>(i)) << rows[i].first;
        EXPECT_EQ(Code_Function_Get(id)->argCount, rows[i].second) << rows[i].first;
    }
    EXPECT_NE(g_Services.iap.eventLock, nullptr) << "the rows' preparation makes the event lock";
    for (const char* retired : {"iap_event_queue", "iap_product_status", "iap_is_downloaded", "iap_product_files",
                                "iap_files_purchased"}) {
        // Both values are set back before each name; otherwise the first retired call would make
        // the checks pass for the rest.
        g_Script.errors.errorsFinal = false;
        g_Script.run.PendingRoom = -1;
        Call(retired, {S("x"), Real(0)});
        EXPECT_EQ(LastError(), "IAP routine has been deprecated") << retired;
        EXPECT_TRUE(g_Script.errors.errorsFinal) << retired;
        EXPECT_EQ(g_Script.run.PendingRoom, -400) << retired;
    }
}

// With no store the built-ins still work through events: activation ends in a status event with
// -1, and each request ends in an event of its own type marked failed. The types are 0 status, 1
// product details, 2 purchase, 3 consume and 4 restore.
TEST_F(IapTest, WithoutAStoreActivationAnswersUnavailableAndRequestsFail) {
    EXPECT_EQ(Status(), -2);
    EXPECT_EQ(g_World.variables.iapData, -1);
    DeclareProducts();
    EXPECT_EQ(Status(), 0) << "activation in progress until the next pass";
    EXPECT_EQ(CallReal("iap_store_status", {}), 0);
    std::vector<IapFired> fired = Pass();
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_EQ(fired[0].map, (MapView{{"type", "0"}, {"status", "-1"}}));
    EXPECT_EQ(g_World.variables.iapData, fired[0].id) << "iap_data keeps the last event's map";
    EXPECT_FALSE(Ds_Exists(fired[0].id, DS_TYPE_MAP)) << "the map goes after its event";
    EXPECT_EQ(Status(), -1);
    EXPECT_TRUE(Pass().empty());

    // A purchase is made in the table, but the request cannot reach a store: its event says so.
    log.text.clear();
    // The slot is given out at once, before it is known whether the request can be sent. The
    // purchase stays in the table with status -2 after the failure.
    EXPECT_EQ(CallReal("iap_acquire", {S("gold"), S("payload")}), 0);
    EXPECT_NE(log.text.find("BILLING: Request ignored; Store is not available\n"), std::string::npos) << log.text;
    EXPECT_EQ(PurchaseMap(Real(0))["status"], "-2");
    EXPECT_EQ(PurchaseMap(Real(0))["product"], "'gold'");
    Call("iap_consume", {S("gold")});
    Call("iap_restore_all", {});
    fired = Pass();
    ASSERT_EQ(fired.size(), 3u);
    // The failure events come in the order of the calls, and each carries what its request was
    // about: the slot, the product or the result.
    EXPECT_EQ(fired[0].map, (MapView{{"type", "2"}, {"index", "0"}, {"response", "-1"}, {"failed", "1"}}));
    EXPECT_EQ(fired[1].map, (MapView{{"type", "3"}, {"product", "'gold'"}, {"consumed", "0"}, {"failed", "1"}}));
    EXPECT_EQ(fired[2].map, (MapView{{"type", "4"}, {"result", "0"}, {"failed", "1"}}));
    EXPECT_EQ(Status(), -1) << "a failed request leaves the status";

    // Activating again repeats the sequence and appends the products again.
    Call("iap_activate", {S(R"({"extra": {}})")});
    EXPECT_EQ(Status(), 0);
    EXPECT_EQ(Pass().size(), 1u);
    EXPECT_EQ(Status(), -1);
    const int32_t list = DsList_Create();
    Call("iap_enumerate_products", {Real(list)});
    const CDS_List* ids = DsList_FromIndex(list);
    // Gold and pass from the first activation, then extra: the second activation adds to the table
    // and does not replace it.
    ASSERT_EQ(ids->Size(), 3);
    EXPECT_STREQ(RValue_GetCString(ids->GetItem(2)), "extra");
}

// No pass runs in this test, so the products are shown to be read during the iap_activate call
// itself, not when a store answers.
TEST_F(IapTest, ProductsComeFromListsOfMapsAndJsonObjects) {
    const int32_t list = DsList_Create();
    // A null text makes the entry take its number, so the price is the real 1.5 and comes back as
    // "1.50".
    const int32_t gold = DsMap_CreateFromPairs(2, "id", 0.0, "gold", "price", 1.5, static_cast<const char*>(nullptr));
    const int32_t unrelated = DsMap_CreateFromPairs(1, "id", 0.0, "unrelated");
    DsList_AddInt64(list, gold);
    DsList_AddInt64(list, -1);     // skipped
    DsList_AddInt64(list, 12345);  // names no map: skipped
    RValue text = S("7");
    DsList_FromIndex(list)->Add(&text);  // not a number: skipped
    DsList_AddInt64(list, gold);         // the same map twice: two products
    Call("iap_activate", {Real(list)});
    // Members that are objects are read; a plain number is not taken for a map id.
    const std::string declared = R"({"pass": {"title": "Season", "price": "2.50", "itemType": "subscription"},
                                     "renamed": {"id": "gems"}, "plain": )" +
                                 std::to_string(unrelated) + "}";
    // An "id" member wins over the member's name, so "renamed" is listed as gems. The value of
    // "plain" is the id of a real map whose product id is "unrelated"; had the number been taken
    // for a map, that name would show up in the list.
    Call("iap_activate", {S(declared.c_str())});
    // Texts that are not one JSON object declare nothing.
    for (const char* text : {"not json", R"(["gold"])", "7", ""}) Call("iap_activate", {S(text)});
    // A call with no argument is accepted and declares nothing.
    Call("iap_activate", {});
    const int32_t ids = DsList_Create();
    Call("iap_enumerate_products", {Real(ids)});
    std::vector<std::string> names;
    for (int32_t i = 0; i < DsList_FromIndex(ids)->Size(); ++i)
        names.push_back(RValue_GetCString(DsList_FromIndex(ids)->GetItem(i)));
    // The two golds from the list were added first and keep their places, so the sort starts after
    // them.
    std::sort(names.begin() + 2, names.end());  // the JSON object's members come in the map's order
    EXPECT_EQ(names, (std::vector<std::string>{"gold", "gold", "gems", "pass", "plain"}));
    EXPECT_EQ(Details(S("gold")), (MapView{{"id", "'gold'"}, {"price", "'1.50'"}, {"verified", "0"}}));
    EXPECT_EQ(Details(S("plain")), (MapView{{"id", "'plain'"}, {"verified", "0"}}));
    EXPECT_EQ(Details(S("pass")), (MapView{{"id", "'pass'"},
                                           {"title", "'Season'"},
                                           {"price", "'2.50'"},
                                           {"type", "'subscription'"},
                                           {"verified", "0"}}));
    // Index 1 is the second copy of gold, read from the same map as the first and so equal to it.
    EXPECT_EQ(Details(Real(1)), Details(S("gold")));
    EXPECT_EQ(Iap_FindProductById("gold"), 0) << "lookups by id find the first copy";
    EXPECT_TRUE(Ds_Exists(unrelated, DS_TYPE_MAP));

    // A list id that names nothing is reported and loads nothing.
    g_Script.errors.errorOccurred = false;
    Call("iap_enumerate_products", {Real(999)});
    EXPECT_EQ(LastError(), "Data structure with index does not exist.");
}

TEST_F(IapTest, ScriptedStoreServesEveryKindOfRequest) {
    // A row serves one request of its kind and is then used up, which is why two purchases need
    // two acquire rows. Rows of one kind are taken in order.
    Iap_UseScriptedStore({
        Ready(),
        {kIapRequestDetails,
         {{kIapEventProductDetails, 0, R"({"productId": {product}, "title": "Gold", "price": "0.99"})"}}},
        {kIapRequestAcquire, {Purchase()}},
        {kIapRequestAcquire, {Purchase()}},
        {kIapRequestConsume, {{kIapEventConsume, 0, R"({"productId": {product}, "token": "tok", "consumed": "TRUE"})"}}},
        {kIapRequestRestore,
         {{kIapEventPurchase, 0, R"({"productId": "pass", "orderId": "old", "purchaseState": 0, "purchaseIndex": -1})"},
          {kIapEventRestore, 1, ""}}},
    });
    DeclareProducts();
    ASSERT_EQ(Pass().size(), 1u);
    EXPECT_EQ(Status(), 1);

    // Details of an unverified product are asked for; the answer refreshes and verifies it.
    EXPECT_EQ(Details(S("gold"))["verified"], "0");
    // The call returned the declared data at once and left a details request running.
    EXPECT_EQ(Status(), 2);
    std::vector<IapFired> fired = Pass();
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_EQ(fired[0].map, (MapView{{"type", "1"}, {"product", "'gold'"}, {"index", "0"}}));
    // The answer's texts replace the declared ones, the type too.
    EXPECT_EQ(Details(S("gold")),
              (MapView{{"id", "'gold'"}, {"title", "'Gold'"}, {"price", "'0.99'"}, {"verified", "1"}}));
    EXPECT_EQ(Status(), 1) << "a verified product asks nothing";

    // Buying: the slot comes back at once, the purchase is filled by the answer.
    EXPECT_EQ(CallReal("iap_acquire", {S("gold"), S("p \"1\"")}), 0);
    // Holding a slot is not yet a purchase; that takes the store's answer with state 0.
    EXPECT_EQ(CallReal("iap_is_purchased", {S("gold")}), 0);
    fired = Pass();
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_EQ(fired[0].map, (MapView{{"type", "2"}, {"index", "0"}, {"response", "0"}}));
    EXPECT_EQ(PurchaseMap(Real(0)), (MapView{{"product", "'gold'"},
                                             {"order", "'order-0'"},
                                             {"receipt", "null"},
                                             {"payload", "'p \"1\"'"},
                                             {"token", "'tok'"},
                                             {"status", "0"},
                                             {"time", "0"},
                                             {"response", "0"}}));
    EXPECT_EQ(PurchaseMap(S("order-0"))["product"], "'gold'") << "found by order id";
    EXPECT_EQ(CallReal("iap_is_purchased", {S("gold")}), 1);
    // Index 0 names gold again. Slot 0 is held, so the new purchase gets slot 1.
    EXPECT_EQ(CallReal("iap_acquire", {Real(0), S("")}), 1);
    // The second purchase needs its answer before the consume, because the token arrives with it.
    Pass();

    // Consuming with the token both purchases carry frees both slots; a later purchase reuses slot 0.
    Call("iap_consume", {S("gold")});
    fired = Pass();
    // One answer and one event, although two slots are freed.
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_EQ(fired[0].map, (MapView{{"type", "3"}, {"product", "'gold'"}, {"consumed", "1"}}));
    EXPECT_NE(log.text.find("BILLING(R): Product gold has been consumed\n"), std::string::npos);
    EXPECT_NE(log.text.find("BILLING(R): Invalidating purchase 0\n"), std::string::npos);
    EXPECT_NE(log.text.find("BILLING(R): Invalidating purchase 1\n"), std::string::npos);
    EXPECT_EQ(CallReal("iap_is_purchased", {S("gold")}), 0);
    EXPECT_EQ(CallReal("iap_purchase_details", {Real(0), Real(DsMap_Create())}), 0) << "an emptied slot";

    // Restoring: the store reports an older purchase, then the result; the status is 3 until then.
    Call("iap_restore_all", {});
    EXPECT_EQ(Status(), 3);
    Call("iap_consume", {S("pass")});  // cannot start during a restore: it fails without reaching the store
    fired = Pass();
    ASSERT_EQ(fired.size(), 3u);
    // The failed consume is queued behind the two answers that the restore had already produced,
    // so it is the last event.
    EXPECT_EQ(fired[2].map, (MapView{{"type", "3"}, {"product", "'pass'"}, {"consumed", "0"}, {"failed", "1"}}));
    EXPECT_EQ(fired[0].status, 3) << "a purchase during a restore keeps the store restoring";
    EXPECT_EQ(fired[0].map, (MapView{{"type", "2"}, {"index", "0"}, {"response", "0"}}));
    EXPECT_EQ(fired[1].map, (MapView{{"type", "4"}, {"result", "1"}}));
    EXPECT_EQ(Status(), 1);
    EXPECT_EQ(CallReal("iap_is_purchased", {S("pass")}), 1);

    const std::vector<IapStoreCall>& calls = Iap_ScriptedStoreCalls();
    // Activation, details, two acquires, a consume and a restore. The consume made during the
    // restore is not among them.
    ASSERT_EQ(calls.size(), 6u);
    EXPECT_EQ(calls[2].request, kIapRequestAcquire);
    EXPECT_EQ(calls[2].product, "gold");
    EXPECT_EQ(calls[2].payload, "p \"1\"");
    EXPECT_EQ(calls[2].slot, 0);
    EXPECT_EQ(calls[3].slot, 1);
}

// The first request waits behind the activation, the second behind the first. Slots are handed out
// at the call and not when a request runs, so the waiting requests already have slots 0 and 1.
TEST_F(IapTest, RequestsWaitWhileTheStoreIsBusyAndRunOnePerAnswer) {
    Iap_UseScriptedStore({Ready(), {kIapRequestAcquire, {Purchase()}}, {kIapRequestAcquire, {Purchase()}},
                          {kIapRequestAcquire, {Purchase()}}});
    DeclareProducts();
    // While activating, requests wait.
    EXPECT_EQ(CallReal("iap_acquire", {S("gold"), S("a")}), 0);
    Call("iap_activate", {});
    EXPECT_EQ(CallReal("iap_acquire", {S("pass"), S("b")}), 1);
    // Two acquires are waiting; the repeated activation was not added to them.
    EXPECT_EQ(g_Services.iap.deferred.size(), 2u) << "a call without products does nothing at all";
    EXPECT_EQ(Iap_ScriptedStoreCalls().size(), 1u);

    // Each answer makes the store ready and runs the oldest waiting request, which makes it busy again.
    std::vector<IapFired> fired = Pass();
    // The first acquire starts within this pass, but its answer is left for the next one. That is
    // why three passes with one event each are needed to empty the queue.
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_NE(log.text.find("BILLING: Executing deferred request=1\n"), std::string::npos);
    EXPECT_EQ(Status(), 2);
    EXPECT_EQ(Iap_ScriptedStoreCalls().size(), 2u);
    EXPECT_EQ(fired[0].map["status"], "0");
    fired = Pass();
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_EQ(fired[0].map["index"], "0");
    EXPECT_EQ(Status(), 2);
    fired = Pass();
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_EQ(fired[0].map["index"], "1");
    EXPECT_EQ(Status(), 1);
    EXPECT_TRUE(g_Services.iap.deferred.empty());
    // The payload was kept with the waiting request and reached the store two passes later.
    EXPECT_EQ(PurchaseMap(Real(1))["payload"], "'b'");

    // An activation while ready is dropped with its message.
    log.text.clear();
    Call("iap_activate", {Real(DsList_Create())});
    // The comparison covers the whole log, so the dropped activation must not write anything else
    // either.
    EXPECT_EQ(log.text, "BILLING: Activate request ignored; Store has already loaded\n");
    EXPECT_TRUE(Pass().empty());
}

TEST_F(IapTest, ARequestTheStoreCannotStartFailsAndTheNextOneRuns) {
    // The third value of the acquire row makes the store refuse to start that request. The details
    // row stands after it and still serves the first details request, since rows are matched by
    // kind.
    Iap_UseScriptedStore({Ready(),
                          {kIapRequestAcquire, {}, true},
                          {kIapRequestDetails, {{kIapEventProductDetails, 0, R"({"productId": "pass"})"}}}});
    DeclareProducts();
    Pass();
    // The acquisition waits behind the details request, then cannot start.
    Details(S("pass"));
    // The slot is returned although the request will be refused; the script learns of that from
    // the event.
    EXPECT_EQ(CallReal("iap_acquire", {S("gold"), S("")}), 0);
    Details(S("gold"));  // a second details request, with no answer in the table: the store stays busy
    std::vector<IapFired> fired = Pass();
    // The details answer makes the store ready and the acquisition is tried and refused in the
    // same pass. Its failure event is queued for the next pass, and the second details request
    // goes on waiting until then.
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_EQ(fired[0].map["type"], "1");
    EXPECT_EQ(Status(), 1) << "the refused acquisition leaves the store ready";
    fired = Pass();
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_EQ(fired[0].map, (MapView{{"type", "2"}, {"index", "0"}, {"response", "-1"}, {"failed", "1"}}));
    EXPECT_EQ(Status(), 2) << "the failure event let the next waiting request run";
    EXPECT_EQ(Iap_ScriptedStoreCalls().back().request, kIapRequestDetails);
    EXPECT_EQ(Iap_ScriptedStoreCalls().back().product, "gold");
}

// The index in an answer is taken only if that slot holds the same product. Failing that, the
// purchase is looked for by order id, then by a purchased slot of the product, and at last gets a
// new slot. The cases share one table and build on each other, so their order matters.
TEST_F(IapTest, PurchaseAnswersFindTheirSlotWhateverIndexTheStoreGives) {
    Iap_UseScriptedStore({Ready()});
    DeclareProducts();
    Pass();
    // The table has no acquire row, so no answer comes and slot 0 stays as the request left it.
    const int32_t a = static_cast<int32_t>(CallReal("iap_acquire", {S("gold"), S("")}));  // slot 0, unanswered
    // Set by hand because the unanswered acquire leaves the store busy.
    g_Services.iap.storeStatus = kIapStoreReady;
    // In the first case GOLD fits the slot of gold, so products are compared without regard to
    // case. With an exact comparison the answer would have opened slot 1.
    struct Case {
        const char* json;
        const char* index;
    } cases[] = {
        {R"({"productId": "GOLD", "purchaseIndex": 0, "orderId": "o1", "purchaseState": 0})", "0"},  // its slot
        {R"({"productId": "gold", "purchaseIndex": 99, "orderId": "o1", "purchaseState": 1})", "0"},  // by order
        {R"({"productId": "pass", "purchaseIndex": 0, "orderId": "o2", "purchaseState": 0})", "1"},   // another product
        {R"({"productId": "pass", "purchaseIndex": -5, "purchaseState": 0})", "1"},  // by purchased product
        {R"({"productId": "gems", "purchaseIndex": 2147483647})", "2"},             // a new slot
        {R"({"purchaseIndex": 1, "orderId": "o1"})", "1"},                          // no product: nothing changes
    };
    for (const Case& c : cases) {
        Iap_PostPurchase(c.json);
        std::vector<IapFired> fired = Pass();
        ASSERT_EQ(fired.size(), 1u) << c.json;
        // The last case carries the order id of slot 0 but no product. Its event just repeats the
        // answer's index 1, and the checks below find both slots as they were.
        EXPECT_EQ(fired[0].map["index"], c.index) << c.json;
    }
    EXPECT_EQ(a, 0);
    // Status 1 comes from the second answer and product "gold" too, in place of the GOLD of the
    // first.
    EXPECT_EQ(PurchaseMap(Real(0)), (MapView{{"product", "'gold'"},
                                             {"order", "'o1'"},
                                             {"receipt", "null"},
                                             {"payload", "null"},
                                             {"token", "null"},
                                             {"status", "1"},
                                             {"time", "0"},
                                             {"response", "0"}}));
    EXPECT_EQ(PurchaseMap(Real(1))["order"], "null") << "the answer without an order replaced the whole purchase";
    EXPECT_EQ(PurchaseMap(Real(2))["product"], "'gems'");
}

TEST_F(IapTest, DetailsAnswersAddUnknownProductsAndMalformedAnswersChangeNothing) {
    Iap_UseScriptedStore({Ready()});
    DeclareProducts();
    Pass();
    // An unknown id is added behind gold and pass as product 2, and is verified from the start
    // because the store named it.
    Iap_PostProductDetails(R"({"productId": "gems", "title": "Gems"})");
    // Whole JSON without an id still gives an event, with product 0 and index -1, but adds no
    // product.
    Iap_PostProductDetails(R"({"title": "no id"})");
    log.text.clear();
    // The three texts below are refused when posted: each is logged and none becomes an event. The
    // first two lack a closing brace, the third has text after a complete object.
    Iap_PostProductDetails(R"({"productId": "broken")");
    Iap_PostPurchase(R"({"receipt": "SECRET-RECEIPT", "purchaseToken": "SECRET-TOKEN")");
    Iap_PostConsume(R"({"token": "SECRET-TOKEN"} trailing)");
    EXPECT_NE(log.text.find("BILLING: FATAL ERROR Product details data malformed {\"productId\": \"broken\"\n"),
              std::string::npos)
        << log.text;
    // The text of a product answer is logged as it came. For purchase and consume answers the log
    // has no token or receipt, so new messages about them must leave the answer's text out too.
    EXPECT_NE(log.text.find("BILLING: FATAL ERROR Purchase data malformed ("), std::string::npos) << log.text;
    EXPECT_NE(log.text.find("BILLING: FATAL ERROR Consume data malformed ("), std::string::npos) << log.text;
    EXPECT_EQ(log.text.find("SECRET"), std::string::npos) << "receipts and tokens are never logged";
    std::vector<IapFired> fired = Pass();
    ASSERT_EQ(fired.size(), 2u);
    EXPECT_EQ(fired[0].map, (MapView{{"type", "1"}, {"product", "'gems'"}, {"index", "2"}}));
    EXPECT_EQ(fired[1].map, (MapView{{"type", "1"}, {"product", "0"}, {"index", "-1"}}));
    EXPECT_EQ(Details(S("gems")), (MapView{{"id", "'gems'"}, {"title", "'Gems'"}, {"verified", "1"}}));
}

// A bare value is whole JSON whether or not blanks follow it: both answers are events, neither is malformed.
TEST_F(IapTest, ABareValueAtTheEndOfAnAnswerIsNotMalformed) {
    Iap_UseScriptedStore({Ready()});
    DeclareProducts();
    Pass();
    log.text.clear();
    // A number has no closing mark, so at the very end of a text a parser cannot tell whether more
    // digits would follow. The blank in the second answer ends the number, and both must give the
    // same result.
    Iap_PostProductDetails("7");
    Iap_PostProductDetails("7 ");
    EXPECT_EQ(log.text.find("malformed"), std::string::npos) << log.text;
    std::vector<IapFired> fired = Pass();
    ASSERT_EQ(fired.size(), 2u);
    EXPECT_EQ(fired[0].map, fired[1].map);
    // The same event as for an object without an id: no product and index -1.
    EXPECT_EQ(fired[0].map, (MapView{{"type", "1"}, {"product", "0"}, {"index", "-1"}}));
}

// Two purchases of the same product differ in their tokens alone, so a consume that matched by
// product would empty both slots at once.
TEST_F(IapTest, ConsumeInvalidatesOnlyPurchasesCarryingItsToken) {
    Iap_UseScriptedStore({Ready()});
    DeclareProducts();
    Pass();
    const char* answers[] = {
        R"({"productId": "gold", "purchaseIndex": 0, "purchaseToken": "t1", "purchaseState": 0})",
        R"({"productId": "gold", "purchaseIndex": 1, "purchaseToken": "t2", "purchaseState": 0})",
    };
    // Each round takes the next slot and fills it with its own token. The table has no acquire
    // row, so the store is made ready by hand and the answer is posted directly.
    for (const char* answer : answers) {
        Call("iap_acquire", {S("gold"), S("")});
        g_Services.iap.storeStatus = kIapStoreReady;
        Iap_PostPurchase(answer);
        Pass();
    }
    // The cases run on the same two purchases: the third empties slot 0 and the fourth slot 1. The
    // consumed member counts as true both as a boolean and as the text "true" in any case.
    struct Case {
        const char* json;
        const char* consumed;
        bool slot0, slot1;
    } cases[] = {
        {R"({"productId": "gold", "token": "t1", "consumed": "false"})", "0", true, true},
        {R"({"productId": "gold", "consumed": "true"})", "1", true, true},  // no token matches nothing
        {R"({"productId": "gold", "token": "t1", "consumed": true})", "1", false, true},
        {R"({"productId": "gold", "token": "t2", "consumed": "TRUE"})", "1", false, false},
    };
    for (const Case& c : cases) {
        Iap_PostConsume(c.json);
        std::vector<IapFired> fired = Pass();
        ASSERT_EQ(fired.size(), 1u);
        EXPECT_EQ(fired[0].map["consumed"], c.consumed) << c.json;
        // Iap_Purchase gives null for a slot that has been emptied.
        EXPECT_EQ(Iap_Purchase(0) != nullptr, c.slot0) << c.json;
        EXPECT_EQ(Iap_Purchase(1) != nullptr, c.slot1) << c.json;
    }
}

// Tries the edges of each index: -1, the first index past the end (slot 1, product 2), and 1e12,
// which does not fit an int32 and must not wrap round to a slot that exists. Product ids are
// matched exactly here, so "GOLD" finds nothing.
TEST_F(IapTest, EveryIndexAScriptGivesIsChecked) {
    Iap_UseScriptedStore({Ready()});
    DeclareProducts();
    Pass();
    Call("iap_acquire", {S("gold"), S("")});
    g_Services.iap.storeStatus = kIapStoreReady;  // a request that got through would reach the store
    const int32_t map = DsMap_Create();
    struct Case {
        const char* name;
        std::vector<RValue> args;
        double answer;
        const char* error;
        size_t asked = 0;  // requests that reach the store
    } cases[] = {
        {"iap_purchase_details", {Real(-1), Real(map)}, 0, ""},
        {"iap_purchase_details", {Real(1), Real(map)}, 0, ""},
        {"iap_purchase_details", {Real(1e12), Real(map)}, 0, ""},
        {"iap_purchase_details", {S("no order"), Real(map)}, 0, ""},
        // A held purchase or a found product answers 1 into a map that does not exist, which is reported and
        // left unwritten; an unverified product's details are still asked for.
        {"iap_purchase_details", {Real(0), Real(map + 50)}, 1, "Data structure with index does not exist."},
        {"iap_product_details", {Real(2), Real(map)}, 0, ""},
        {"iap_product_details", {Real(-1), Real(map)}, 0, ""},
        {"iap_product_details", {S("GOLD"), Real(map)}, 0, ""},
        {"iap_product_details", {S("gold"), Real(-3)}, 1, "Data structure with index does not exist.", 1},
        {"iap_acquire", {S("nothing"), S("")}, -1, ""},
        {"iap_acquire", {Real(7), S("")}, -1, ""},
        {"iap_enumerate_products", {Real(map + 100)}, 0, "Data structure with index does not exist."},
    };
    for (Case& c : cases) {
        // Both the flag and the text are cleared, so an empty LastError speaks for this call
        // alone.
        g_Script.errors.errorOccurred = false;
        Code_ClearErrors();
        const size_t calls = Iap_ScriptedStoreCalls().size();
        EXPECT_EQ(CallReal(c.name, c.args), c.answer) << c.name;
        EXPECT_EQ(LastError(), c.error) << c.name;
        EXPECT_EQ(Iap_ScriptedStoreCalls().size(), calls + c.asked) << c.name;
        // The details request in the table leaves the store busy. Without this, a later request
        // that wrongly got through would wait in the queue and not be counted.
        g_Services.iap.storeStatus = kIapStoreReady;
    }
    ASSERT_FALSE(Iap_ScriptedStoreCalls().empty());
    EXPECT_EQ(Iap_ScriptedStoreCalls().back().request, kIapRequestDetails);
    EXPECT_EQ(Iap_ScriptedStoreCalls().back().product, "gold");
    // The message shows the product as the script gave it, an id text or an index.
    EXPECT_NE(log.text.find("BILLING(R): Error, product nothing does not exist\n"), std::string::npos);
    EXPECT_NE(log.text.find("BILLING(R): Error, product 7 does not exist\n"), std::string::npos);
    // A consume of a missing product names no product, only the failed look-up's -1.
    const size_t calls = Iap_ScriptedStoreCalls().size();
    Call("iap_consume", {S("nothing")});
    EXPECT_EQ(Iap_ScriptedStoreCalls().size(), calls);
    EXPECT_NE(log.text.find("BILLING(R): Error, product -1 does not exist\n"), std::string::npos) << log.text;
    // The earlier iap_acquire has already logged "product nothing", so the search starts at the
    // later "product 7" line and covers what the consume wrote.
    EXPECT_EQ(log.text.find("product nothing does not exist", log.text.find("product 7")), std::string::npos);
    // The acquires that failed took no slot; the one purchase is from the start of the test.
    EXPECT_EQ(g_Services.iap.purchases.size(), 1u);
}

TEST_F(IapTest, StoreCallbacksFromOtherThreadsAllArriveInTheirOrder) {
    // The event lock must exist before the first thread posts.
    Iap_Prepare();
    g_Services.iap.storeStatus = kIapStoreRestoring;  // restore results leave the tables alone
    constexpr int kThreads = 4, kEach = 300;
    // Counts the threads still posting, so the main thread knows when to stop draining.
    std::atomic<int> running{kThreads};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&running, t] {
            // The result encodes thread and position: 605 is thread 2, item 5, as 605 / 300 is 2
            // with 5 left over. Posting is all these threads do; the built-ins, the passes and
            // s_iapFired stay with the main thread.
            for (int i = 0; i < kEach; ++i) Iap_PostRestoreResult(t * kEach + i);
            --running;
        });
    // The main thread drains while the others post.
    std::vector<int> last(kThreads, -1);
    size_t seen = 0;
    auto drain = [&] {
        for (const IapFired& f : Pass()) {
            const int result = std::stoi(f.map.at("result"));
            // Order is checked within one thread only, since the events of different threads may
            // mix freely.
            EXPECT_GT(result % kEach, last[static_cast<size_t>(result / kEach)]) << "one thread's events keep their order";
            last[static_cast<size_t>(result / kEach)] = result % kEach;
            ++seen;
        }
    };
    while (running > 0) drain();
    for (std::thread& th : threads) th.join();
    // Catches what was posted after the last pass in the loop and before the counter reached zero.
    drain();
    // 4 threads with 300 events each give 1200; a lost or doubled event changes the count.
    EXPECT_EQ(seen, static_cast<size_t>(kThreads * kEach));
}

TEST_F(IapTest, AnswerTextsAreQuotedAsJson) {
    // Covers the characters JSON must escape, control bytes, text in UTF-8 and the empty text. The
    // blank after \x7f also ends the hex escape, which would otherwise take in a following hex
    // digit.
    const std::string texts[] = {"plain", "quote \" and \\ backslash", "line\nbreak\ttab\r", "\x01\x1f\x7f control",
                                 "caf\xc3\xa9 \xe2\x82\xac", "</script>", ""};
    cltest::TempDir dir;
    std::string quoted, raw;
    for (const std::string& text : texts) {
        // One quoted text per line works only because the quoting escapes line breaks. The raw
        // texts do contain them, so those are separated by a zero byte, which none of the texts
        // holds.
        quoted += Iap_JsonQuote(text.c_str()) + '\n';
        raw += text + '\0';
    }
    // Binary mode keeps the bytes as they are, with no change to line ends.
    FILE* f = fopen((dir / "quoted").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(quoted.data(), 1, quoted.size(), f);
    fclose(f);
    f = fopen((dir / "raw").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(raw.data(), 1, raw.size(), f);
    fclose(f);
    // Python's strict reader must read each quoted text back as the text itself.
    int status = -1;
    // The [:-1] drops the empty piece after the last separator. With strict=True the reader
    // refuses control characters left unescaped inside a string.
    std::string out = cltest::RunPython(
        "import json, sys\n"
        "quoted = open(sys.argv[1], 'rb').read().decode('utf-8').split('\\n')[:-1]\n"
        "raw = open(sys.argv[2], 'rb').read().decode('utf-8').split('\\0')[:-1]\n"
        "for q, r in zip(quoted, raw):\n"
        "    print('ok' if json.loads(q, strict=True) == r else 'bad ' + q)\n",
        {dir / "quoted", dir / "raw"}, &status);
    ASSERT_EQ(status, 0) << out;
    // zip stops at the shorter list without an error, so the full seven lines are compared to show
    // that no text was dropped.
    EXPECT_EQ(out, "ok\nok\nok\nok\nok\nok\nok\n");
}

}  // namespace

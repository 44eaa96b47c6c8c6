// In-app purchases: the product and purchase tables, the store status, the requests that wait while
// the store is busy, the five store hooks, the store callbacks that queue events (from any thread) and
// the per-step drain of those events into the tables and the games' asynchronous events.
#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/thread.h"
#include "script/value.h"
#include "services/iap_records.h"

struct json_object;

enum IapRequestKind : int32_t {
    kIapRequestActivate = 0,
    kIapRequestAcquire = 1,
    kIapRequestConsume = 2,
    kIapRequestDetails = 3,
    kIapRequestRestore = 4,
};

enum IapEventKind : int32_t {
    kIapEventStatus = 0,
    kIapEventProductDetails = 1,
    kIapEventPurchase = 2,
    kIapEventConsume = 3,
    kIapEventRestore = 4,
};

enum IapStoreStatus : int32_t {
    kIapStoreNotActivated = -2,
    kIapStoreUnavailable = -1,
    kIapStoreActivating = 0,
    kIapStoreReady = 1,
    kIapStoreBusy = 2,
    kIapStoreRestoring = 3,
};

// The asynchronous "other" event the store's answers fire.
constexpr int32_t kIapEventSubtype = 66;

// A request to the store; product, payload and slot as its kind uses them.
struct IapRequest {
    int32_t kind = kIapRequestActivate;
    std::string product;
    std::string payload;
    int32_t slot = -1;
};

struct IapJsonRelease {
    void operator()(json_object* object) const;
};
using IapJson = std::unique_ptr<json_object, IapJsonRelease>;

// A store answer waiting for the next asynchronous pass.
struct IapEvent {
    int32_t kind = kIapEventStatus;
    int32_t number = 0;  // the status (status events) or the result (restore results)
    IapJson json;        // details, purchase and consume answers
    // A request that could not start: the event tells the game, and changes neither the tables nor the
    // store status. product and slot say which request it was.
    bool failed = false;
    std::string product;
    int32_t slot = -1;
};

// The platform store behind five hooks. Each answers false when it could not start the request; the
// store's answers arrive later through the store callbacks below.
struct IapStore {
    bool (*activate)();
    bool (*acquire)(const char* product, const char* payload, int32_t slot);
    bool (*consume)(const char* product);
    bool (*requestDetails)(const char* product);
    bool (*restore)();
};
// Without a platform store: activating answers status -1 (unavailable); the other requests cannot start.
extern const IapStore kIapNoStore;

// The scripted store: a table of answers, each taken by the first request of its kind that comes.
struct IapStorePost {
    int32_t kind = kIapEventStatus;  // which store callback answers
    int32_t number = 0;              // status or restore result
    // Details, purchase and consume answers. "{product}" and "{payload}" become the request's texts as
    // JSON strings, "{slot}" its purchase slot.
    std::string json;
};
struct IapStoreAnswer {
    int32_t request = kIapRequestActivate;
    std::vector<IapStorePost> posts;  // in order, inside the hook
    bool cannotStart = false;         // the hook answers false instead
};
// What the scripted store was asked, in order.
struct IapStoreCall {
    int32_t request;
    std::string product;
    std::string payload;
    int32_t slot;
};

struct ServicesIapState {
    std::vector<std::unique_ptr<CIAPProduct>> products;  // only appended
    std::vector<std::unique_ptr<CIAPPurchase>> purchases;  // a null slot is free for the next purchase
    int32_t storeStatus = kIapStoreNotActivated;
    std::deque<IapRequest> deferred;
    // Guards events: store callbacks may come from other threads.
    std::unique_ptr<CMutex> eventLock;
    std::vector<IapEvent> events;
    const IapStore* store = &kIapNoStore;
    std::vector<IapStoreAnswer> scriptedAnswers;
    std::vector<IapStoreCall> scriptedCalls;
};

// Makes the event lock (the built-in rows' preparation).
void Iap_Prepare();

// ---- tables ----
// A number is a product index (inside the table); a text the first product with exactly that id.
int32_t Iap_FindProduct(const RValue* value);
int32_t Iap_FindProductById(const char* id);
// A number gives its int32 value unchecked; a text the first filled slot with exactly that order id.
int32_t Iap_FindPurchase(const RValue* value);
int32_t Iap_FindPurchaseByOrder(const char* order);
// The first filled slot of that product whose state is purchased, or -1.
int32_t Iap_FindPurchasedByProduct(const char* product);
// The first free slot, or a new one at the end, holding a new purchase.
int32_t Iap_NewPurchase();
CIAPProduct* Iap_Product(int32_t index);
CIAPPurchase* Iap_Purchase(int32_t slot);
// Appends a product for each list entry naming a live map, read from that map.
void Iap_LoadProductsFromList(int32_t listId);
// Appends a product for each member of the JSON object, its id the member's name, read from the
// member's value when that is an object.
void Iap_LoadProductsFromJson(const char* text);
// Frees every purchase of that product with that token (a null token matches none).
void Iap_InvalidatePurchases(const char* product, const char* token);

// ---- requests ----
// Runs, defers or drops the request by the store status; a dropped request other than activation
// reports its failure through its event.
void Iap_SubmitRequest(IapRequest request);
void Iap_ExecuteRequest(const IapRequest& request);

// ---- store callbacks (any thread) ----
void Iap_PostStatusEvent(int32_t status);
void Iap_PostProductDetails(const char* json);
void Iap_PostPurchase(const char* json);
void Iap_PostConsume(const char* json);
void Iap_PostRestoreResult(int32_t result);
void Iap_QueueEvent(IapEvent event);

// The asynchronous pass's first work: every queued event, in order, applied to the tables and fired
// through fire(kIapEventSubtype) with its map in iap_data; the map is destroyed afterwards.
void Iap_ProcessEvents(void (*fire)(int32_t subtype));

// ---- stores ----
// Null puts back the platform's (no store).
void Iap_SetStore(const IapStore* store);
// Answers requests from the table (see IapStoreAnswer); a request with no answer left is started and
// never answered, as a store that stays busy.
void Iap_UseScriptedStore(std::vector<IapStoreAnswer> answers);
const std::vector<IapStoreCall>& Iap_ScriptedStoreCalls();
// The text as a JSON string literal, quotes included.
std::string Iap_JsonQuote(const char* text);

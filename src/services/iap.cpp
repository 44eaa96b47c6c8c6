// The in-app purchase tables, requests, store callbacks and the per-step event drain.
#include "services/iap.h"

#include <json-c/json.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <utility>

#include "data/ds_checked.h"
#include "data/ds_list.h"
#include "data/ds_map.h"
#include "data/ds_pool.h"
#include "data/ds_services.h"
#include "data/ds_value.h"
#include "data/json.h"
#include "platform/console.h"
#include "services/services_state.h"
#include "world/world_state.h"

// Keeps the product and purchase tables in step with a store that answers later. Requests enter
// through Iap_SubmitRequest, which uses the store status to run, defer or drop them, and
// Iap_ExecuteRequest calls the store hook. Answers come back through the Iap_Post functions, which
// only queue an event under the event lock. Iap_ProcessEvents then takes the queue, applies each
// event to the tables and the status, and fires the game's event. Only the event queue is locked,
// so the tables, the status and the deferred requests must stay on the thread that drains.
// Iap_Prepare has to run before a store thread can post.
void IapJsonRelease::operator()(json_object* object) const { json_object_put(object); }

namespace {

ServicesIapState& Iap() { return g_Services.iap; }

// The four kinds the look-ups take as an index. NumberOf may only be called on a value that passes
// this test, since it reads the number without checking for other kinds.
bool IsNumberKind(const RValue* value) {
    const uint32_t kind = RValue_Kind(value);
    return kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_BOOL;
}

// Reals and bools both fall to the default branch and are read from the real member. An int64
// beyond 2^53 in size can lose its low digits in the conversion to double.
double NumberOf(const RValue* value) {
    switch (RValue_Kind(value)) {
        case VALUE_INT32: return value->val.int32;
        case VALUE_INT64: return static_cast<double>(value->val.int64);
        default: return value->val.real;
    }
}

// Null equals nothing, not even another null, so a record without an id, order or token is never
// matched by a look-up.
bool SameText(const char* a, const char* b) { return a && b && strcmp(a, b) == 0; }

// Makes the lock on first use. The creation itself is not guarded, so two threads must not both
// come here first; Iap_Prepare makes that first call early.
CMutex& EventLock() {
    if (!Iap().eventLock) Iap().eventLock = std::make_unique<CMutex>("comsiapevents");
    return *Iap().eventLock;
}

// Parses a whole text as one JSON value; null when it is not.
IapJson ParseJson(const char* text) {
    if (!text) return nullptr;
    json_tokener* tokener = json_tokener_new_ex(kJsonMaxDepth);
    if (!tokener) return nullptr;
    const size_t length = strlen(text);
    // The length plus its terminating zero is passed on as an int, so a text of INT_MAX bytes or
    // more is refused before the cast could overflow.
    if (length >= static_cast<size_t>(INT_MAX)) {
        json_tokener_free(tokener);
        return nullptr;
    }
    // With its terminating zero, so a bare value at the very end is complete.
    json_object* tree = json_tokener_parse_ex(tokener, text, static_cast<int>(length + 1));
    // Success alone only says that a value was read, not that the text ended there. For "{} x" the
    // parse ends at offset 2; the blank there passes, the x at offset 3 does not, and the whole
    // text is refused.
    bool whole = json_tokener_get_error(tokener) == json_tokener_success;
    // Only blanks may follow the value.
    for (size_t i = whole ? json_tokener_get_parse_end(tokener) : length; i < length; ++i)
        if (!strchr(" \t\r\n", text[i])) whole = false;
    json_tokener_free(tokener);
    if (!whole) {
        json_object_put(tree);
        return nullptr;
    }
    // json-c represents the JSON value null as a null pointer, so the text "null" parses well and
    // still comes back as null, which PostJson treats as malformed.
    return IapJson(tree);
}

void ReportFailure(const IapRequest& request) {
    // Indexed by request kind, whose order differs from the event kinds: a details request is 3
    // and its event is 1. A new request kind needs its entry here and a wider range check below.
    static constexpr int32_t kEventOf[] = {kIapEventStatus, kIapEventPurchase, kIapEventConsume,
                                           kIapEventProductDetails, kIapEventRestore};
    // Activation has no failure event of this form; a failed activation is told by a status event
    // instead. The check also keeps the table index within 1 to 4.
    if (request.kind <= kIapRequestActivate || request.kind > kIapRequestRestore) return;
    IapEvent event;
    event.kind = kEventOf[request.kind];
    event.failed = true;
    event.product = request.product;
    event.slot = request.slot;
    // Queued rather than applied, so the game hears of the failure in a drain and not inside the
    // built-in that made the request.
    Iap_QueueEvent(std::move(event));
}

// The event's json member as its map shows it: gone once applied.
json_object* EventJson(const IapEvent& event) { return event.json.get(); }

void AddProductKey(int32_t map, const char* product) {
    if (product) DsMap_AddString(map, "product", product);
    else DsMap_AddReal(map, "product", 0);
}

// Reads the answer into a product of its own first, so an answer without an id leaves the table
// alone and gives index -1. A known id has its record overwritten in place and keeps its index; an
// unknown id is appended.
int32_t ApplyProductDetails(const IapEvent& event, int32_t map) {
    CIAPProduct answer;
    answer.FromStoreJson(EventJson(event));
    int32_t index = -1;
    if (answer.Id()) {
        index = Iap_FindProductById(answer.Id());
        if (index < 0) {
            Iap().products.push_back(std::make_unique<CIAPProduct>());
            index = static_cast<int32_t>(Iap().products.size()) - 1;
        }
        CIAPProduct& product = *Iap().products[static_cast<size_t>(index)];
        product.CopyFrom(answer);
        // Marks the details as coming from the store, which stops iap_product_details from asking
        // for them again.
        product.SetVerified(true);
    }
    AddProductKey(map, answer.Id());
    DsMap_AddReal(map, "index", index);
    return index;
}

void ApplyPurchase(const IapEvent& event, int32_t map) {
    CIAPPurchase answer;
    int32_t slot = answer.FromStoreJson(EventJson(event));
    if (answer.Product()) {
        const CIAPPurchase* there = Iap_Purchase(slot);
        // The slot named by the answer counts only when it holds the same product. Otherwise the
        // order id decides, then a purchased slot of that product, and last a new slot. An answer
        // naming slot 2 while slot 2 holds another product therefore never overwrites that one.
        if (!there || !there->Product() || !Iap_SameKey(there->Product(), answer.Product())) {
            slot = Iap_FindPurchaseByOrder(answer.Order());
            if (slot < 0) slot = Iap_FindPurchasedByProduct(answer.Product());
            if (slot < 0) slot = Iap_NewPurchase();
        }
        Iap().purchases[static_cast<size_t>(slot)]->CopyFrom(answer);
        OutputConsole->Output("BILLING(R): Purchase of %s in slot %d, state %d\n", answer.Product(), slot,
                              answer.State());
    }
    // Without a product no table entry changed, and the index is just the slot number read from
    // the answer.
    DsMap_AddReal(map, "index", slot);
    DsMap_AddReal(map, "response", answer.Response());
}

void ApplyConsume(const IapEvent& event, int32_t map) {
    // Both texts point into the event's JSON and are valid only while the event holds it, so they
    // must be used before the drain releases it.
    const char* product = nullptr;
    const char* token = nullptr;
    bool consumed = false;
    json_object* json = EventJson(event);
    if (json_object_is_type(json, json_type_object)) {
        json_object_object_foreach(json, key, value) {
            if (!value) continue;
            if (strcmp(key, "productId") == 0 && json_object_is_type(value, json_type_string))
                product = json_object_get_string(value);
            else if (strcmp(key, "token") == 0 && json_object_is_type(value, json_type_string))
                token = json_object_get_string(value);
            else if (strcmp(key, "consumed") == 0)
                consumed = Iap_SameKey(json_object_get_string(value), "true");
        }
    }
    if (product && consumed) {
        OutputConsole->Output("BILLING(R): Product %s has been consumed\n", product);
        Iap_InvalidatePurchases(product, token);
    }
    AddProductKey(map, product);
    // Tells what the store said, not whether a slot was freed: an answer without a token frees
    // none and still gives 1 here.
    DsMap_AddReal(map, "consumed", product && consumed ? 1 : 0);
}

// The store has answered: it is ready, and the oldest waiting request (one at most) runs.
void StoreReady() {
    Iap().storeStatus = kIapStoreReady;
    if (Iap().deferred.empty()) return;
    // Moved out and popped before it runs. Running it makes the store busy again, so the next
    // waiting request has to wait for this one's answer. If it cannot start, its failure event
    // finds the store ready and ApplyEvent comes back here for the next.
    IapRequest request = std::move(Iap().deferred.front());
    Iap().deferred.pop_front();
    OutputConsole->Output("BILLING: Executing deferred request=%d\n", request.kind);
    Iap_ExecuteRequest(request);
}

// Fills the event's map and changes the tables and the store status by what the store answered.
void ApplyEvent(const IapEvent& event, int32_t map) {
    // A failed event carries no JSON, so its map is filled from the request's own product and
    // slot, with -1 or 0 where an answer would have given a value.
    if (event.failed) {
        DsMap_AddReal(map, "failed", 1);
        switch (event.kind) {
            case kIapEventProductDetails:
                DsMap_AddString(map, "product", event.product.c_str());
                DsMap_AddReal(map, "index", -1);
                break;
            case kIapEventPurchase:
                DsMap_AddReal(map, "index", event.slot);
                DsMap_AddReal(map, "response", -1);
                break;
            case kIapEventConsume:
                DsMap_AddString(map, "product", event.product.c_str());
                DsMap_AddReal(map, "consumed", 0);
                break;
            default: break;
        }
        // A request that could not start leaves a ready store ready: the next waiting one may run.
        if (Iap().storeStatus == kIapStoreReady) StoreReady();
        return;
    }
    const int32_t status = Iap().storeStatus;
    switch (event.kind) {
        case kIapEventStatus:
            // Here 0 means that the store is up, and other numbers make it unavailable. These are
            // not IapStoreStatus values, where 0 is activating.
            if (event.number != 0) {
                Iap().storeStatus = kIapStoreUnavailable;
                return;
            }
            break;
        case kIapEventProductDetails:
            ApplyProductDetails(event, map);
            // Details that arrive during activation are part of it and must not end it. With two
            // details answers and then status 0, only the status event makes the store ready and
            // starts a deferred request.
            if (status == kIapStoreActivating) return;
            break;
        case kIapEventPurchase:
            ApplyPurchase(event, map);
            // A restore may bring several purchases. The store stays restoring through them until
            // the restore result arrives; leaving earlier would let new requests start in the
            // middle of it.
            if (status == kIapStoreActivating || status == kIapStoreRestoring) return;
            break;
        case kIapEventConsume: ApplyConsume(event, map); break;
        case kIapEventRestore: break;
        default: return;
    }
    StoreReady();
}

}  // namespace

void Iap_Prepare() { EventLock(); }

// ---- tables ----

CIAPProduct* Iap_Product(int32_t index) {
    if (index < 0 || static_cast<size_t>(index) >= Iap().products.size()) return nullptr;
    return Iap().products[static_cast<size_t>(index)].get();
}

// Null stands for a number outside the table and for a freed slot alike, so callers need only one
// check.
CIAPPurchase* Iap_Purchase(int32_t slot) {
    if (slot < 0 || static_cast<size_t>(slot) >= Iap().purchases.size()) return nullptr;
    return Iap().purchases[static_cast<size_t>(slot)].get();
}

// Nothing prevents two products with the same id; the first declared one is found, and later ones
// are reachable by index only.
int32_t Iap_FindProductById(const char* id) {
    if (!id) return -1;
    for (size_t i = 0; i < Iap().products.size(); ++i)
        if (SameText(Iap().products[i]->Id(), id)) return static_cast<int32_t>(i);
    return -1;
}

int32_t Iap_FindProduct(const RValue* value) {
    if (IsNumberKind(value)) {
        const int32_t index = Iap_TruncateToInt32(NumberOf(value));
        return Iap_Product(index) ? index : -1;
    }
    if (RValue_Kind(value) == VALUE_STRING) return Iap_FindProductById(RValue_GetCString(value));
    return -1;
}

int32_t Iap_FindPurchaseByOrder(const char* order) {
    if (!order) return -1;
    for (size_t i = 0; i < Iap().purchases.size(); ++i) {
        const CIAPPurchase* purchase = Iap().purchases[i].get();
        if (purchase && SameText(purchase->Order(), order)) return static_cast<int32_t>(i);
    }
    return -1;
}

int32_t Iap_FindPurchase(const RValue* value) {
    // The number may lie outside the table or name a freed slot, so the result has to go through
    // Iap_Purchase before it is used.
    if (IsNumberKind(value)) return Iap_TruncateToInt32(NumberOf(value));
    if (RValue_Kind(value) == VALUE_STRING) return Iap_FindPurchaseByOrder(RValue_GetCString(value));
    return -1;
}

int32_t Iap_FindPurchasedByProduct(const char* product) {
    if (!product) return -1;
    for (size_t i = 0; i < Iap().purchases.size(); ++i) {
        const CIAPPurchase* purchase = Iap().purchases[i].get();
        if (purchase && purchase->State() == kIapPurchaseStatePurchased && SameText(purchase->Product(), product))
            return static_cast<int32_t>(i);
    }
    return -1;
}

// Reuses the lowest freed slot before growing: with slots 0 and 2 filled and 1 free it gives 1,
// with all three filled it gives 3.
int32_t Iap_NewPurchase() {
    std::vector<std::unique_ptr<CIAPPurchase>>& slots = Iap().purchases;
    size_t slot = 0;
    while (slot < slots.size() && slots[slot]) ++slot;
    if (slot == slots.size()) slots.emplace_back();
    slots[slot] = std::make_unique<CIAPPurchase>();
    return static_cast<int32_t>(slot);
}

void Iap_LoadProductsFromList(int32_t listId) {
    const CDS_List* list = DsList_GetChecked(listId);
    if (!list) return;
    for (int32_t i = 0; i < list->Size(); ++i) {
        const RValue* entry = list->GetItem(i);
        // Entries that are no number or are negative are passed over silently; only a number
        // without a live map is logged.
        if (!entry || !IsNumberKind(entry) || NumberOf(entry) < 0) continue;
        const CDS_Map* map = DsMap_FromIndex(Iap_TruncateToInt32(NumberOf(entry)));
        if (!map) {
            OutputConsole->Output("BILLING: Product list entry %d names no map; skipped\n", i);
            continue;
        }
        Iap().products.push_back(std::make_unique<CIAPProduct>());
        Iap().products.back()->FromDsMap(map);
    }
}

void Iap_LoadProductsFromJson(const char* text) {
    // Only an object declares products: other texts would come back wrapped as one product "default".
    const int32_t decoded = text ? Json_MapFromText(text, -1) : -1;
    const CDS_Map* map = decoded >= 0 ? DsMap_FromIndex(decoded) : nullptr;
    if (!map) {
        OutputConsole->Output("BILLING: Product list is not a JSON object; no products declared\n");
        return;
    }
    CDS_MapIterator entries(map);
    while (const SDsMapEntry* entry = entries.Next()) {
        auto product = std::make_unique<CIAPProduct>();
        if (RValue_Kind(&entry->key) == VALUE_STRING) product->SetId(RValue_GetCString(&entry->key));
        // Only a nested object is read: a plain number is not a map of this text.
        if ((entry->value.kind & kDsMarkMap) != 0) {
            if (const CDS_Map* nested = DsMap_FromIndex(Iap_TruncateToInt32(entry->value.val.real)))
                product->FromDsMap(nested);
        }
        Iap().products.push_back(std::move(product));
    }
    // The decoded map belongs to this function and is released only after the loop, which still
    // walks its entries.
    DsMap_Clear(decoded);
    DsMap_Destroy(decoded);
}

void Iap_InvalidatePurchases(const char* product, const char* token) {
    if (!product || !token) return;
    for (size_t i = 0; i < Iap().purchases.size(); ++i) {
        std::unique_ptr<CIAPPurchase>& purchase = Iap().purchases[i];
        if (purchase && SameText(purchase->Product(), product) && SameText(purchase->Token(), token)) {
            OutputConsole->Output("BILLING(R): Invalidating purchase %d\n", static_cast<int32_t>(i));
            // The slot is emptied, not erased, because games hold slot numbers and erasing would
            // shift the later ones. The loop goes on, as several slots may match.
            purchase.reset();
        }
    }
}

// ---- requests ----

void Iap_SubmitRequest(IapRequest request) {
    const int32_t status = Iap().storeStatus;
    const bool activate = request.kind == kIapRequestActivate;
    switch (status) {
        case kIapStoreActivating:
        case kIapStoreBusy:
            OutputConsole->Output("BILLING: Request deferred, store isn't available right now\n");
            Iap().deferred.push_back(std::move(request));
            return;
        case kIapStoreReady:
            if (activate) {
                OutputConsole->Output("BILLING: Activate request ignored; Store has already loaded\n");
                return;
            }
            Iap_ExecuteRequest(request);
            return;
        case kIapStoreNotActivated:
        case kIapStoreUnavailable:
            if (activate) {
                Iap_ExecuteRequest(request);
                return;
            }
            OutputConsole->Output("BILLING: Request ignored; Store is not available\n");
            ReportFailure(request);
            return;
        // Reached while the store is restoring: the request is dropped and reported as failed, not
        // deferred as for a busy store.
        default:
            ReportFailure(request);
            return;
    }
}

void Iap_ExecuteRequest(const IapRequest& request) {
    const IapStore& store = *Iap().store;
    bool started = true;
    switch (request.kind) {
        case kIapRequestActivate:
            Iap().storeStatus = kIapStoreActivating;
            // The status stays activating until the drain applies this event, so a request
            // submitted in between is deferred.
            if (!store.activate()) Iap_PostStatusEvent(kIapStoreUnavailable);
            return;
        case kIapRequestAcquire:
            Iap().storeStatus = kIapStoreBusy;
            started = store.acquire(request.product.c_str(), request.payload.c_str(), request.slot);
            break;
        case kIapRequestConsume:
            Iap().storeStatus = kIapStoreBusy;
            started = store.consume(request.product.c_str());
            break;
        case kIapRequestDetails:
            Iap().storeStatus = kIapStoreBusy;
            started = store.requestDetails(request.product.c_str());
            break;
        case kIapRequestRestore:
            Iap().storeStatus = kIapStoreRestoring;
            started = store.restore();
            break;
        default: Iap().storeStatus = kIapStoreReady; return;
    }
    // The hook refused, so no answer will come to end the busy or restoring status; it is put back
    // to ready here and the failure is queued.
    if (!started) {
        OutputConsole->Output("BILLING: Request type=%d could not start\n", request.kind);
        Iap().storeStatus = kIapStoreReady;
        ReportFailure(request);
    }
}

// ---- store callbacks ----

void Iap_QueueEvent(IapEvent event) {
    CMutex& lock = EventLock();
    lock.Lock();
    Iap().events.push_back(std::move(event));
    lock.Unlock();
}

void Iap_PostStatusEvent(int32_t status) {
    IapEvent event;
    event.kind = kIapEventStatus;
    event.number = status;
    Iap_QueueEvent(std::move(event));
}

void Iap_PostRestoreResult(int32_t result) {
    IapEvent event;
    event.kind = kIapEventRestore;
    event.number = result;
    Iap_QueueEvent(std::move(event));
}

namespace {

// Purchase and consume answers carry receipts and tokens: only their length is logged.
void PostJson(int32_t kind, const char* text, const char* what, bool secret) {
    // Parsed on the posting thread before the lock is taken. A malformed text is logged and queues
    // nothing.
    IapJson json = ParseJson(text);
    if (!json) {
        if (secret) {
            // Wide enough for the largest 64-bit length: 20 digits and 8 other characters, plus
            // the terminating zero, make 29.
            char length[32];
            snprintf(length, sizeof length, "(%zu bytes)", text ? strlen(text) : size_t{0});
            OutputConsole->Output("BILLING: FATAL ERROR %s data malformed %s\n", what, length);
        } else {
            OutputConsole->Output("BILLING: FATAL ERROR %s data malformed %s\n", what, text ? text : "");
        }
        return;
    }
    IapEvent event;
    event.kind = kind;
    event.json = std::move(json);
    Iap_QueueEvent(std::move(event));
}

}  // namespace

void Iap_PostProductDetails(const char* json) { PostJson(kIapEventProductDetails, json, "Product details", false); }
void Iap_PostPurchase(const char* json) { PostJson(kIapEventPurchase, json, "Purchase", true); }
void Iap_PostConsume(const char* json) { PostJson(kIapEventConsume, json, "Consume", true); }

// ---- the per-step drain ----

void Iap_ProcessEvents(void (*fire)(int32_t subtype)) {
    std::vector<IapEvent> events;
    CMutex& lock = EventLock();
    lock.Lock();
    // Takes the whole queue at once and handles it unlocked. ApplyEvent and the game's handler may
    // queue events themselves, which would otherwise take the lock again and grow the vector under
    // the loop; those events wait for the next call.
    events.swap(Iap().events);
    lock.Unlock();
    for (IapEvent& event : events) {
        const int32_t map = DsMap_Create();
        DsMap_AddReal(map, "type", event.kind);
        if (event.kind == kIapEventStatus) DsMap_AddReal(map, "status", event.number);
        if (event.kind == kIapEventRestore) DsMap_AddReal(map, "result", event.number);
        // Applied before firing, so the handler already sees the new tables and store status.
        ApplyEvent(event, map);
        event.json.reset();
        World_SetIapData(map);
        if (fire) fire(kIapEventSubtype);
        // The game may have destroyed the map itself.
        if (Ds_Exists(map, DS_TYPE_MAP)) DsMap_Destroy(map);
    }
}

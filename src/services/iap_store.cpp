// The stores behind the five hooks: none (this platform has no store), and the scripted store that
// answers from a table, for games tried without a store and for the tests.
#include <cstdio>
#include <string>
#include <utility>

#include "services/iap.h"
#include "services/services_state.h"

namespace {

// Provides two tables of store functions, one for a platform without a store and one that plays
// back prepared answers. Iap_SetStore puts a table in g_Services.iap, and Iap_UseScriptedStore
// loads the answers before selecting the scripted one. Each scripted function passes its request
// to Answer, which logs the call, uses up one matching answer and posts that answer's events. A
// function returns false when the request could not start.
bool NoStoreActivate() {
    Iap_PostStatusEvent(kIapStoreUnavailable);
    return true;
}
bool NoStoreAcquire(const char*, const char*, int32_t) { return false; }
bool NoStoreProduct(const char*) { return false; }
bool NoStoreRestore() { return false; }

// The request's texts in the answer's JSON: each placeholder replaced wherever it stands.
std::string Fill(std::string text, const IapStoreCall& call) {
    // Product and payload arrive as complete JSON strings with their quotes, so a template writes
    // {product} without quotes of its own. The slot goes in as a bare number: with slot 3,
    // "purchaseIndex":{slot} becomes "purchaseIndex":3.
    const std::pair<const char*, std::string> fields[] = {
        {"{product}", Iap_JsonQuote(call.product.c_str())},
        {"{payload}", Iap_JsonQuote(call.payload.c_str())},
        {"{slot}", std::to_string(call.slot)},
    };
    for (const auto& [name, value] : fields) {
        const std::string key = name;
        // The search resumes after the inserted text. Otherwise a product whose name contains
        // "{product}" would be expanded forever.
        for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size()))
            text.replace(at, key.size(), value);
    }
    return text;
}

bool Answer(int32_t request, const char* product, const char* payload, int32_t slot) {
    ServicesIapState& iap = g_Services.iap;
    IapStoreCall call{request, product ? product : "", payload ? payload : "", slot};
    // The call is logged before an answer is sought, so refused and unanswered requests appear in
    // the list too.
    iap.scriptedCalls.push_back(call);
    for (auto row = iap.scriptedAnswers.begin(); row != iap.scriptedAnswers.end(); ++row) {
        // Answers are used in order within each kind of request. With rows for acquire, details
        // and acquire, the second acquire call gets the third row.
        if (row->request != request) continue;
        // The answer is moved out first because erasing destroys the row. The iterator is invalid
        // afterwards, which does no harm as both paths below return.
        IapStoreAnswer answer = std::move(*row);
        iap.scriptedAnswers.erase(row);
        if (answer.cannotStart) return false;
        for (const IapStorePost& post : answer.posts) {
            const std::string json = Fill(post.json, call);
            switch (post.kind) {
                case kIapEventStatus: Iap_PostStatusEvent(post.number); break;
                case kIapEventProductDetails: Iap_PostProductDetails(json.c_str()); break;
                case kIapEventPurchase: Iap_PostPurchase(json.c_str()); break;
                case kIapEventConsume: Iap_PostConsume(json.c_str()); break;
                case kIapEventRestore: Iap_PostRestoreResult(post.number); break;
                default: break;
            }
        }
        return true;
    }
    return true;  // started; the store stays busy
}

// Slot -1 marks a request that has no purchase slot; only acquire passes a real one.
bool ScriptedActivate() { return Answer(kIapRequestActivate, nullptr, nullptr, -1); }
bool ScriptedAcquire(const char* product, const char* payload, int32_t slot) {
    return Answer(kIapRequestAcquire, product, payload, slot);
}
bool ScriptedConsume(const char* product) { return Answer(kIapRequestConsume, product, nullptr, -1); }
bool ScriptedDetails(const char* product) { return Answer(kIapRequestDetails, product, nullptr, -1); }
bool ScriptedRestore() { return Answer(kIapRequestRestore, nullptr, nullptr, -1); }

const IapStore kScriptedStore = {ScriptedActivate, ScriptedAcquire, ScriptedConsume, ScriptedDetails, ScriptedRestore};

}  // namespace

// One refusing function fills both the consume and the details place, since the two take the same
// argument.
const IapStore kIapNoStore = {NoStoreActivate, NoStoreAcquire, NoStoreProduct, NoStoreProduct, NoStoreRestore};

// Only the pointer is kept, so the table must outlive its use. Null selects the store that
// refuses.
void Iap_SetStore(const IapStore* store) { g_Services.iap.store = store ? store : &kIapNoStore; }

void Iap_UseScriptedStore(std::vector<IapStoreAnswer> answers) {
    g_Services.iap.scriptedAnswers = std::move(answers);
    g_Services.iap.scriptedCalls.clear();
    Iap_SetStore(&kScriptedStore);
}

// This refers to the live list, which grows with later calls and is emptied by the next
// Iap_UseScriptedStore.
const std::vector<IapStoreCall>& Iap_ScriptedStoreCalls() { return g_Services.iap.scriptedCalls; }

std::string Iap_JsonQuote(const char* text) {
    std::string quoted = "\"";
    for (const char* p = text ? text : ""; *p; ++p) {
        // As a signed char, a UTF-8 byte above 0x7F could be negative and be mistaken for a
        // control character below.
        const unsigned char c = static_cast<unsigned char>(*p);
        switch (c) {
            case '"': quoted += "\\\""; break;
            case '\\': quoted += "\\\\"; break;
            case '\b': quoted += "\\b"; break;
            case '\f': quoted += "\\f"; break;
            case '\n': quoted += "\\n"; break;
            case '\r': quoted += "\\r"; break;
            case '\t': quoted += "\\t"; break;
            default:
                if (c < 0x20) {
                    char escape[8];
                    snprintf(escape, sizeof escape, "\\u%04x", c);
                    quoted += escape;
                } else {
                    quoted += static_cast<char>(c);
                }
        }
    }
    return quoted + "\"";
}

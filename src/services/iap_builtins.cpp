// The iap_* built-ins: declaring products, activating the store, buying, consuming and restoring, and
// reading product and purchase details into maps.
#include "services/iap_builtins.h"

#include <charconv>
#include <string>

#include "data/ds_checked.h"
#include "data/ds_list.h"
#include "platform/console.h"
#include "platform/crt.h"
#include "script/runtime_error.h"
#include "services/iap.h"
#include "services/service_positions.h"
#include "services/services_state.h"

namespace {

// These must stay the same four kinds as in IsNumberKind in iap.cpp; otherwise iap_activate could
// take a value for a list id that the look-ups do not accept as a number.
bool IsNumber(const RValue* value) {
    const uint32_t kind = RValue_Kind(value);
    return kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_BOOL;
}

// The argument as the log names it: a text as it is, a number in its shortest form.
std::string ArgumentText(int32_t argc, RValue* args, int32_t i) {
    const RValue* value = Arg_Value(argc, args, i);
    if (RValue_Kind(value) == VALUE_STRING) return Arg_String(argc, args, i);
    if (!IsNumber(value)) return "";
    char text[64];
    // Gives 3 for 3.0 and 2.5 for 2.5. std::to_chars writes no terminating zero, so the text is
    // built from the range up to end.
    auto [end, error] = std::to_chars(text, text + sizeof text, Arg_Real(argc, args, i));
    return error == std::errc() ? std::string(text, end) : std::string();
}

// A product may have no id, and the request's std::string must not be built from a null pointer.
const char* IdOf(const CIAPProduct* product) { return product->Id() ? product->Id() : ""; }

CL_BUILTIN(F_IapActivate) {
    if (argc < 1) return;
    const RValue* products = Arg_Value(argc, args, 0);
    // A number is a list id and a text is JSON. Products are added before the request is
    // submitted, so a call on a ready store still extends the table although its activation is
    // ignored.
    if (IsNumber(products)) Iap_LoadProductsFromList(Arg_Int32(argc, args, 0));
    else if (RValue_Kind(products) == VALUE_STRING) Iap_LoadProductsFromJson(Arg_String(argc, args, 0));
    Iap_SubmitRequest(IapRequest{kIapRequestActivate, "", "", -1});
}

// Answers the raw IapStoreStatus value, from -2 to 3; iap_store_status shares this routine.
CL_BUILTIN(F_IapStatus) { Result_Real(result, g_Services.iap.storeStatus); }

CL_BUILTIN(F_IapAcquire) {
    const CIAPProduct* product = Iap_Product(Iap_FindProduct(Arg_Value(argc, args, 0)));
    if (!product) {
        OutputConsole->Output("BILLING(R): Error, product %s does not exist\n", ArgumentText(argc, args, 0).c_str());
        Result_Real(result, -1);
        return;
    }
    const int32_t slot = Iap_NewPurchase();
    // Set before the request goes out, because ApplyPurchase accepts the slot named by an answer
    // only when it already holds the same product.
    Iap_Purchase(slot)->SetProduct(product->Id());
    Iap_SubmitRequest(IapRequest{kIapRequestAcquire, IdOf(product), Arg_String(argc, args, 1), slot});
    // The slot is answered whether the request ran, was deferred or failed. A failure comes later
    // as a purchase event with this slot as its index and response -1.
    Result_Real(result, slot);
}

CL_BUILTIN(F_IapConsume) {
    const CIAPProduct* product = Iap_Product(Iap_FindProduct(Arg_Value(argc, args, 0)));
    if (!product) {
        // The consume form names no product, only the failed look-up.
        OutputConsole->Output("BILLING(R): Error, product %d does not exist\n", -1);
        return;
    }
    Iap_SubmitRequest(IapRequest{kIapRequestConsume, IdOf(product), "", -1});
}

CL_BUILTIN(F_IapIsPurchased) {
    // Only a text id is looked up. A product index, which the other built-ins accept, becomes null
    // here and answers 0.
    const char* id = RValue_Kind(Arg_Value(argc, args, 0)) == VALUE_STRING ? Arg_StringOrNull(argc, args, 0) : nullptr;
    Result_Real(result, Iap_FindPurchasedByProduct(id) >= 0 ? 1 : 0);
}

CL_BUILTIN(F_IapEnumerateProducts) {
    CDS_List* list = DsList_GetChecked(Arg_Int32(argc, args, 0));
    if (!list) return;
    // The list is not cleared first. Ids go in by table order, so positions in the list equal
    // product indexes only if it was empty before.
    for (const auto& product : g_Services.iap.products) {
        RValue id;
        RValue_MakeString(&id, product->Id());
        list->Add(&id);
        RValue_Free(&id);
    }
}

CL_BUILTIN(F_IapRestoreAll) { Iap_SubmitRequest(IapRequest{kIapRequestRestore, "", "", -1}); }

// The details built-ins answer 1 for a found product or a held purchase. A map that does not exist is
// reported and not written; the answer and an unverified product's details request stay as they are.
CL_BUILTIN(F_IapProductDetails) {
    const CIAPProduct* product = Iap_Product(Iap_FindProduct(Arg_Value(argc, args, 0)));
    if (!product) return;
    // The answer comes through a later event, so the map below gets what is known now. Each call
    // for an unverified product submits another request.
    if (!product->Verified()) Iap_SubmitRequest(IapRequest{kIapRequestDetails, IdOf(product), "", -1});
    const int32_t map = Arg_Int32(argc, args, 1);
    if (DsMap_GetChecked(map)) product->ToDsMap(map);
    Result_Real(result, 1);
}

CL_BUILTIN(F_IapPurchaseDetails) {
    // Iap_FindPurchase passes a number through unchecked; Iap_Purchase turns one outside the table
    // or a freed slot into null, and the result is then left untouched.
    const CIAPPurchase* purchase = Iap_Purchase(Iap_FindPurchase(Arg_Value(argc, args, 0)));
    if (!purchase) return;
    const int32_t map = Crt_RoundToInt32(Arg_Real(argc, args, 1));
    if (DsMap_GetChecked(map)) purchase->ToDsMap(map);
    Result_Real(result, 1);
}

// Shared by the five retired names at the end of the table, so a game that calls one gets this
// error.
CL_BUILTIN(F_IapDeprecated) { Code_ShowError("IAP routine has been deprecated", true); }

constexpr BuiltinEntry kIap[] = {
    {"iap_activate", F_IapActivate, 1, 0},
    {"iap_status", F_IapStatus, 0, 0},
    {"iap_acquire", F_IapAcquire, 2, 0},
    {"iap_consume", F_IapConsume, 1, 0},
    {"iap_is_purchased", F_IapIsPurchased, 1, 0},
    {"iap_enumerate_products", F_IapEnumerateProducts, 1, 0},
    {"iap_restore_all", F_IapRestoreAll, 0, 0},
    {"iap_product_details", F_IapProductDetails, 2, 0},
    {"iap_purchase_details", F_IapPurchaseDetails, 2, 0},
    {"iap_store_status", F_IapStatus, 0, 0},
    {"iap_event_queue", F_IapDeprecated, 0, 0},
    {"iap_product_status", F_IapDeprecated, 1, 0},
    {"iap_is_downloaded", F_IapDeprecated, 1, 0},
    {"iap_product_files", F_IapDeprecated, 2, 0},
    {"iap_files_purchased", F_IapDeprecated, 0, 0},
};
// Adding or removing a row means changing kuvo::kIapCount as well, or the build stops here; the
// table now has 15 rows.
static_assert(std::size(kIap) == kuvo::kIapCount, "the in-app purchase group's size");

}  // namespace

// The span points at the constant table, which lives as long as the program, so callers may keep
// it.
std::span<const BuiltinEntry> Iap_Rows() { return kIap; }

// In-app purchase texts: a game's product list in JSON, and the store's product, purchase and consume
// answers, each applied to the tables by the event drain; then the tables are forgotten.
#include <string>

#include "data/ds_pool.h"
#include "fuzz_target.h"
#include "services/iap.h"
#include "services/services_state.h"

CL_FUZZ_TARGET(iap) {
    Fuzz_Start();
    const std::string text(reinterpret_cast<const char*>(data), size);
    Iap_LoadProductsFromJson(text.c_str());
    g_Services.iap.storeStatus = kIapStoreReady;
    Iap_PostProductDetails(text.c_str());
    Iap_PostPurchase(text.c_str());
    Iap_PostConsume(text.c_str());
    Iap_ProcessEvents(nullptr);
    g_Services.iap = ServicesIapState{};
    Ds_FreeAll();
    return 0;
}

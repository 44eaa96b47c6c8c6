// JSON texts: decoded into ds maps and lists (wrapped and unwrapped), printed again, then freed.
#include <string>

#include "data/ds_pool.h"
#include "data/ds_services.h"
#include "data/json.h"
#include "fuzz_target.h"
#include "platform/memory.h"

CL_FUZZ_TARGET(json) {
    Fuzz_Start();
    const std::string text(reinterpret_cast<const char*>(data), size);
    int32_t decoded = Json_Decode(text.c_str());
    if (decoded >= 0) CL_FREE(Json_EncodeMap(decoded));
    int32_t map = Json_MapFromText(text.c_str(), -1);
    if (map >= 0) {
        char* printed = nullptr;
        Json_MapToText(map, &printed);
        CL_FREE(printed);
    }
    Ds_FreeAll();
    return 0;
}

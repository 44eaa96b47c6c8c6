// The EXTN chunk as the only chunk of a FORM: the input is its body, at file offset 16, so its record
// offsets and text references count from 16 bytes before the input. Every function name read is then
// looked up again by name and id. Nothing is prepared: preparing would load libraries named by the input.
#include <cstring>
#include <vector>

#include "fuzz_target.h"
#include "services/extension.h"
#include "services/services_state.h"

namespace {

void PutU32(uint8_t* at, uint32_t value) { memcpy(at, &value, 4); }

}  // namespace

CL_FUZZ_TARGET(extension) {
    std::vector<uint8_t> file(16 + size);
    memcpy(file.data(), "FORM", 4);
    PutU32(file.data() + 4, static_cast<uint32_t>(8 + size));
    memcpy(file.data() + 8, "EXTN", 4);
    PutU32(file.data() + 12, static_cast<uint32_t>(size));
    if (size) memcpy(file.data() + 16, data, size);
    Fuzz_LoadGame(file.data(), file.size());
    for (const auto& package : g_Services.extension.packages) {
        if (!package) continue;
        for (const CExtensionFile& f : package->Files) {
            for (const CExtensionFunction& function : f.Functions) {
                if (Extension_FindFunctionId(function.Name.c_str()) < 0) __builtin_trap();
                Extension_GetArgumentCount(function.Id);
            }
        }
    }
    Fuzz_ForgetGame();
    Extension_Clear();
    return 0;
}

// The debug-information file beside a data file: its chunks, then every code's line table and source, and
// the instance names.
#include <cstring>

#include "fuzz_target.h"
#include "data/debug_info.h"
#include "platform/memory.h"
#include "script/script_state.h"

CL_FUZZ_TARGET(debuginfo) {
    Fuzz_Start();
    auto* image = static_cast<uint8_t*>(CL_ALLOC(size ? size : 1));
    if (size) memcpy(image, data, size);
    DebugInfo_ReadChunks(image, static_cast<uint32_t>(size));
    for (int32_t index = -1; index < 64; ++index) {
        uint8_t* lines;
        int32_t bytes;
        const char* source;
        if (!Script_CodeDebugInfo(index, &lines, &bytes, &source)) continue;
        volatile uint32_t sum = 0;
        for (int32_t i = 0; i + 4 <= bytes; i += 4) sum = sum + lines[i];
        if (source) sum = sum + static_cast<uint32_t>(strlen(source));
    }
    for (int32_t k = -1; k < 64; ++k) {
        if (const char* name = DebugInfo_InstanceName(k)) {
            volatile size_t length = strlen(name);
            (void)length;
        }
    }
    DebugInfo_Free();
    return 0;
}

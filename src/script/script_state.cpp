/*
 * Holds the script runtime's one shared record, puts it back to its start values, and finds a
 * code's line table and source text in the debug image that the record points to.
 */
#include "script/script_state.h"

#include <cstring>

#include "script/bytecode.h"
#include "script/vm_buffer.h"

// Constant-initialised: the record is at its start before any code runs, whatever the order of start-up.
constinit ScriptState g_Script;

void Script_ResetState() {
    g_Script = ScriptState{};
    VM_NewStepsEpoch();  // the argument layout starts again
}

bool Script_CodeDebugInfo(int32_t index, uint8_t** lineTable, int32_t* lineTableBytes, const char** source) {
    *lineTable = nullptr;
    *lineTableBytes = 0;
    *source = nullptr;
    const ScriptLoadedState& loaded = g_Script.loaded;
    if (!loaded.debugCodes || index < 0 || static_cast<uint32_t>(index) >= loaded.debugCodeCount) return false;
    // Each entry takes 8 bytes, so index 3 starts at byte 24.
    const uint8_t* entry = loaded.debugCodes + 8 * static_cast<uint32_t>(index);

    uint32_t tableOffset = VM_ReadU32(entry);
    if (tableOffset != 0 && static_cast<uint64_t>(tableOffset) + 4 <= loaded.debugSize) {
        int32_t words = VM_ReadI32(loaded.debugImage + tableOffset);
        uint8_t* data = loaded.debugImage + tableOffset + 4;
        // The sum is done in 64 bits so that large offsets or counts can't wrap. With offset 100
        // and 6 words the file must hold at least 128 bytes, and the table is 24 bytes long.
        bool fits = words >= 0 &&
                    static_cast<uint64_t>(tableOffset) + 4 + 4 * static_cast<uint64_t>(words) <= loaded.debugSize;
        bool aligned = reinterpret_cast<uintptr_t>(data) % alignof(int32_t) == 0;
        if (fits && aligned) {
            *lineTable = data;
            *lineTableBytes = words * 4;
        }
    }

    uint32_t pointerOffset = VM_ReadU32(entry + 4);
    if (pointerOffset != 0 && static_cast<uint64_t>(pointerOffset) + 4 <= loaded.debugSize) {
        uint32_t textOffset = VM_ReadU32(loaded.debugImage + pointerOffset);
        // The search for the NUL stops at the end of the image, so a text running past it is left
        // null.
        if (textOffset < loaded.debugSize &&
            memchr(loaded.debugImage + textOffset, 0, loaded.debugSize - textOffset)) {
            *source = reinterpret_cast<const char*>(loaded.debugImage + textOffset);
        }
    }
    return *lineTable != nullptr || *source != nullptr;
}

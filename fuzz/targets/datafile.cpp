// A whole game data file through both loader passes and every chunk reader, then the disassembler and the
// prepared code over every code entry that loaded.
#include "fuzz_target.h"
#include "platform/console.h"
#include "script/code.h"
#include "script/disasm.h"
#include "script/slots.h"
#include "script/script_state.h"

namespace {

void WalkCode() {
    for (int32_t i = 0; i < g_Script.loaded.codeCount; ++i) {
        const CodeChunkEntry* entry = Script_CodeEntry(i);
        if (!entry) continue;
        int32_t length = static_cast<int32_t>(entry->length);
        for (int32_t pc = 0; pc >= 0 && pc + 4 <= length;) {
            int32_t next = VM_DisasmInstruction(entry->name, entry->bytecode, pc, DebugConsole);
            if (next <= pc) break;
            pc = next;
        }
        delete new CCode(i);
    }
}

}  // namespace

CL_FUZZ_TARGET(datafile) {
    if (Fuzz_LoadGame(data, size)) WalkCode();
    Fuzz_ForgetGame();
    return 0;
}

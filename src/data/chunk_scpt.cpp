// The SCPT reader: every entry is checked against the file before the script table is handed it.
#include "data/chunk_scpt.h"

#include "data/game_file.h"
#include "script/bytecode.h"
#include "script/script.h"
#include "script/script_state.h"

// An entry's place in the table is its index in the chunk, so script numbers stay the same even
// where slots are empty.
bool ScriptChunk_Read(const uint8_t* body, uint32_t length, const uint8_t*) {
    Script_Clear();
    // The length test comes first so that length - 4 cannot wrap. The 64-bit product matters as
    // well: a count of 0x40000000 times 4 would be 0 in 32 bits and pass.
    if (length < 4 || static_cast<uint64_t>(VM_ReadU32(body)) * 4 > length - 4) {
        GameFile_Damaged("the SCPT chunk's table runs past the chunk");
        return false;
    }
    uint32_t count = VM_ReadU32(body);
    Script_BeginTable(count);

    // Decides how each entry's second word is read, so codePresent has to be settled before this
    // chunk is read.
    bool compiled = g_Script.loaded.codePresent;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t offset = VM_ReadU32(body + 4 + 4 * i);
        if (offset == 0) continue;
        const uint8_t* entry = GameFile_Bytes(offset, 8);
        const char* name = nullptr;
        const char* text = nullptr;
        bool readable = entry && GameFile_Text(VM_ReadU32(entry), &name) &&
                        (compiled || GameFile_Text(VM_ReadU32(entry + 4), &text));
        if (!readable) {
            GameFile_Damaged("script entry %u lies outside the file", i);
            return false;
        }
        Script_AddEntry(i, name, compiled ? VM_ReadI32(entry + 4) : -1, text);
    }
    Script_EndTable();
    return true;
}

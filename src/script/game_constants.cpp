// The game's constant list, in the script layer's record: two memory-manager texts an entry.
#include "script/game_constants.h"

#include <cstring>

#include "platform/memory.h"
#include "script/script_state.h"

namespace {

// Keeps the constants as one flat array of owned texts, the name of entry i at 2 * i and its value
// at 2 * i + 1. Adding copies texts in; the readers hand out the stored pointers, which clearing
// the list frees.
ScriptConstantsState& List() { return g_Script.constants; }

bool InRange(int32_t index) { return index >= 0 && index < List().gameCount; }

// Null is stored as an empty text, so a null from the name or value reader means an index out of
// range.
char* Copy(const char* text) {
    if (!text) text = "";
    const size_t size = strlen(text) + 1;
    char* copy = static_cast<char*>(CL_ALLOC(size));
    memcpy(copy, text, size);
    return copy;
}

}  // namespace

int32_t Options_ConstantCount() { return List().gameCount; }

const char* Options_ConstantName(int32_t index) { return InRange(index) ? List().gameTexts[2 * index] : nullptr; }

const char* Options_ConstantValue(int32_t index) {
    return InRange(index) ? List().gameTexts[2 * index + 1] : nullptr;
}

bool Options_Constant(int32_t index, const char** name, const char** value) {
    if (!InRange(index)) return false;
    *name = List().gameTexts[2 * index];
    *value = List().gameTexts[2 * index + 1];
    return true;
}

void Options_AddConstant(const char* name, const char* value) {
    ScriptConstantsState& list = List();
    if (list.gameCount == list.gameCapacity) {
        // Capacity counts entries, not pointers: the first add makes 32 pointers for 16 entries,
        // the 17th add 64.
        list.gameCapacity = list.gameCapacity ? list.gameCapacity * 2 : 16;
        CL_RESIZE(list.gameTexts, sizeof(char*) * 2 * static_cast<size_t>(list.gameCapacity));
    }
    list.gameTexts[2 * list.gameCount] = Copy(name);
    list.gameTexts[2 * list.gameCount + 1] = Copy(value);
    ++list.gameCount;
}

void Options_ClearConstants() {
    ScriptConstantsState& list = List();
    for (int32_t i = 0; i < 2 * list.gameCount; ++i) CL_FREE(list.gameTexts[i]);
    list.gameCount = 0;
}

void Options_FreeConstants() {
    // The texts go first, as only the block still points to them.
    Options_ClearConstants();
    CL_FREE(List().gameTexts);
    List().gameTexts = nullptr;
    List().gameCapacity = 0;
}

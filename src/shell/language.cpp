/*
 * Turns a chunk of 32-bit words into the tables of g_Shell.language and keeps the index of the
 * current language. A load starts from an empty state and ends at language 0; selection then moves
 * the index. The tables hold pointers into the game image, so they must not be used after the
 * image goes, while the current name and region are handed out as duplicates.
 */
#include "shell/language.h"

#include <cstring>

#include "data/game_file.h"
#include "platform/little_endian.h"
#include "script/value.h"
#include "shell/shell_state.h"

namespace {

uint32_t Word(const uint8_t* body, uint64_t index) { return LE_ReadU32(body + 4 * index); }

// A null on either side matches nothing, not even another null.
bool Same(const char* a, const char* b) { return a && b && strcmp(a, b) == 0; }

}  // namespace

bool LANG_Load(const uint8_t* body, uint32_t length, const uint8_t*) {
    ShellLanguageState& state = g_Shell.language;
    state = ShellLanguageState{};
    if (length < 12) {
        GameFile_Damaged("the LANG chunk is too short for its counts");
        return false;
    }
    const int32_t languages = static_cast<int32_t>(Word(body, 1)), entries = static_cast<int32_t>(Word(body, 2));
    if (languages <= 0 || entries <= 0) return true;
    // Three leading words, one per entry name, then a name, a region and the texts for each
    // language: 2 languages of 3 entries need 3 + 3 + 2 * 5 = 16 words, 64 bytes.
    const uint64_t words = 3 + static_cast<uint64_t>(entries) +
                           static_cast<uint64_t>(languages) * (static_cast<uint64_t>(entries) + 2);
    if (words * 4 > length) {
        GameFile_Damaged("the LANG chunk's %d languages of %d entries run past the chunk", languages, entries);
        return false;
    }
    // A failure empties the whole state, vectors being filled included, so callers must return at
    // once: their loop references no longer point at anything.
    auto text = [&](uint64_t index, const char** out) {
        if (GameFile_Text(Word(body, index), out)) return true;
        GameFile_Damaged("a text of the LANG chunk lies outside the file");
        state = ShellLanguageState{};
        return false;
    };
    state.entryNames.resize(static_cast<size_t>(entries));
    for (int32_t i = 0; i < entries; ++i)
        if (!text(3 + static_cast<uint64_t>(i), &state.entryNames[static_cast<size_t>(i)])) return false;
    state.languages.resize(static_cast<size_t>(languages));
    // The index runs on from language to language. With 3 entries the first starts at word 6 and
    // the second at word 11.
    uint64_t at = 3 + static_cast<uint64_t>(entries);
    for (LanguageRecord& language : state.languages) {
        if (!text(at++, &language.name) || !text(at++, &language.region)) return false;
        language.texts.resize(static_cast<size_t>(entries));
        for (const char*& entry : language.texts)
            if (!text(at++, &entry)) return false;
    }
    state.current = 0;
    return true;
}

void Language_Select(const char* name, const char* region) {
    ShellLanguageState& state = g_Shell.language;
    if (!name || !region || state.languages.empty()) return;
    int32_t fallback = -1;
    for (size_t i = 0; i < state.languages.size(); ++i) {
        const LanguageRecord& language = state.languages[i];
        if (!Same(language.name, name)) continue;
        if (Same(language.region, region)) {
            state.current = static_cast<int32_t>(i);
            return;
        }
        const bool emptyRegion = !language.region || !*language.region;
        // With regions US, empty and GB under one name, asking for AU sets 0, then 1, and GB
        // leaves it at 1.
        if (fallback < 0 || emptyRegion) fallback = static_cast<int32_t>(i);
    }
    state.current = fallback >= 0 ? fallback : 0;
}

void Language_GetCurrent(char** name, char** region) {
    const ShellLanguageState& state = g_Shell.language;
    *name = *region = nullptr;
    if (state.current < 0 || static_cast<size_t>(state.current) >= state.languages.size()) return;
    const LanguageRecord& language = state.languages[static_cast<size_t>(state.current)];
    *name = KXStrDup(language.name);
    *region = KXStrDup(language.region);
}

int32_t Language_Current() { return g_Shell.language.current; }

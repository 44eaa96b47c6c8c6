// The named-constants table: entries in registration order, searched from the newest backwards.
#include "script/constants.h"

#include <cstdio>
#include <cstring>

#include "platform/console.h"
#include "platform/crt.h"
#include "platform/ini.h"
#include "platform/memory.h"
#include "platform/platform_state.h"
#include "script/constants_builtin.h"
#include "script/game_constants.h"
#include "script/script.h"
#include "script/slots.h"
#include "script/value.h"
#include "platform/switches.h"
#include "script/script_state.h"

// Each entry is its own block so that a stored value keeps its address while the table grows: an
// array stored here is owned by the entry's value, and Lookup hands out the value's address.
struct ConstantEntry {
    // The entry's own copy of the name, freed together with the entry.
    char* name;
    RValue value;
};

namespace {

// Releases what out held before storing the real, so out must already hold a valid value.
void SetReal(RValue* out, double value) {
    RValue_Free(out);
    RValue_SetUndefined(out);
    RValue_InitReal(out, value);
}

// Only A to Z are folded; other bytes must match exactly. Texts of different length differ at the
// shorter one's terminator, so neither is read past its end.
bool EqualIgnoringAsciiCase(const char* a, const char* b) {
    for (;; ++a, ++b) {
        unsigned char x = static_cast<unsigned char>(*a);
        unsigned char y = static_cast<unsigned char>(*b);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + ('a' - 'A'));
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + ('a' - 'A'));
        if (x != y) return false;
        if (x == 0) return true;
    }
}

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) { return IsAsciiDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// A text of hex digits only ("$FF" and "0xFF" forms, prefix already skipped).
bool ParseHex(const char* digits, double* value) {
    // A bare "$" or "0x" is not a number and falls through to the later cases of ValueFromText.
    if (!*digits) return false;
    for (const char* c = digits; *c; ++c) {
        if (!IsHexDigit(*c)) return false;
    }
    double result = 0.0;  // as a real: more than 16 digits stays a (large) number instead of wrapping
    for (const char* c = digits; *c; ++c) {
        // Setting bit 0x20 turns an upper-case letter into lower case, so 'F' gives 15. "FF" runs
        // 0, 15, then 15 * 16 + 15 = 255.
        int digit = IsAsciiDigit(*c) ? *c - '0' : (*c | 0x20) - 'a' + 10;
        result = result * 16.0 + digit;
    }
    *value = result;
    return true;
}

// The value of a game or extension constant from its text: a decimal or hex number is a real, a
// quoted text is that string, the name of a resource or an earlier constant is its value, and any
// other text (an expression the editor would have folded) is kept as a string.
void ValueFromText(const char* text, RValue* out) {
    char* trimmed = nullptr;
    Text_Trim(&trimmed, text ? text : "");
    const char* body = trimmed ? trimmed : "";
    size_t length = strlen(body);
    double number = 0.0;
    const char* end = nullptr;
    // The length test keeps a single quote character from counting as both the opening and the
    // closing one.
    if (length >= 2 && (body[0] == '"' || body[0] == '\'') && body[length - 1] == body[0]) {
        // Room for the text without its two quotes, plus the terminator: "abc" in quotes has
        // length 5, so 4 bytes are taken and 3 copied.
        char* inner = static_cast<char*>(CL_ALLOC(length - 1));
        memcpy(inner, body + 1, length - 2);
        inner[length - 2] = 0;
        RValue_SetString(out, inner);
        CL_FREE(inner);
    } else if (body[0] == '$' && ParseHex(body + 1, &number)) {
        SetReal(out, number);
    } else if (body[0] == '0' && (body[1] == 'x' || body[1] == 'X') && ParseHex(body + 2, &number)) {
        SetReal(out, number);
    } else if (length > 0 && (number = Crt_StrToDouble(body, &end), end == body + length)) {
        // Reached only when the parse stopped exactly at the end of the text, so a number followed
        // by other characters is not cut short to its leading part.
        SetReal(out, number);
    } else if (!Code_Constant_Find(body, out)) {
        // The failed search has left real -1 in out, and the text itself replaces it.
        RValue_SetString(out, body);
    }
    CL_FREE(trimmed);
}

}  // namespace

void Code_Constant_Init() {
    Code_Constant_AddBuiltins(!g_ScriptSlots.externalCallsDisabled());
}

void Code_Constant_Add(const char* name, const RValue* value) {
    if (g_Script.constants.count == g_Script.constants.capacity) {
        // Capacity goes 0, 512, 1024 and so on. Only the array of pointers is resized.
        g_Script.constants.capacity = g_Script.constants.capacity ? g_Script.constants.capacity * 2 : 512;
        CL_RESIZE(g_Script.constants.entries, sizeof(ConstantEntry*) * static_cast<size_t>(g_Script.constants.capacity));
    }
    auto* entry = static_cast<ConstantEntry*>(CL_ALLOC(sizeof(ConstantEntry)));
    entry->name = KXStrDup(name ? name : "");
    RValue_SetUndefined(&entry->value);
    RValue_CopyNew(&entry->value, value);
    // No search for an existing name is made: a redefinition is simply a newer entry, which the
    // backward searches meet first.
    g_Script.constants.entries[g_Script.constants.count++] = entry;
}

void Code_Constant_AddReal(const char* name, double value) {
    RValue real;
    RValue_SetUndefined(&real);
    RValue_InitReal(&real, value);
    // The local value needs no release afterwards, since a real owns nothing, unlike the string in
    // Code_Constant_AddString.
    Code_Constant_Add(name, &real);
}

void Code_Constant_AddString(const char* name, const char* text) {
    RValue string;
    RValue_SetUndefined(&string);
    RValue_MakeString(&string, text);
    Code_Constant_Add(name, &string);
    // Gives up the local hold on the string; the table entry keeps its own.
    RValue_Free(&string);
}

// Searches the constants alone, without the resource names that Code_Constant_Find tries first.
// The result points into the entry itself, so writing through it changes the constant.
RValue* Code_Constant_Lookup(const char* name) {
    if (!name) return nullptr;
    for (int32_t i = g_Script.constants.count - 1; i >= 0; --i) {
        if (EqualIgnoringAsciiCase(g_Script.constants.entries[i]->name, name)) return &g_Script.constants.entries[i]->value;
    }
    return nullptr;
}

bool Code_Constant_Find(const char* name, RValue* out) {
    // Set before any search, so each failing return leaves real -1. Because this releases the old
    // value, name must not point into a string that out holds.
    SetReal(out, -1.0);
    if (!name) return false;
    // Scripts are looked up between time lines and rooms.
    static constexpr int32_t kOrder[] = {
        RESOURCE_SPRITE, RESOURCE_SOUND, RESOURCE_OBJECT,   RESOURCE_AUDIO, RESOURCE_BACKGROUND, RESOURCE_PATH,
        RESOURCE_FONT,   RESOURCE_TIMELINE, -1 /* script */, RESOURCE_ROOM, RESOURCE_SHADER,
    };
    for (int32_t kind : kOrder) {
        // Index 0 is a valid resource; only a negative result moves on to the next kind. The first
        // kind that knows the name wins.
        int32_t index = kind < 0 ? Script_Find(name) : g_ScriptSlots.findResource(kind, name);
        if (index >= 0) {
            SetReal(out, index);
            return true;
        }
    }
    for (int32_t i = g_Script.constants.count - 1; i >= 0; --i) {
        // An exact comparison, so "TRUE" does not match the built-in "true" here, while
        // Code_Constant_Lookup would accept it.
        if (strcmp(g_Script.constants.entries[i]->name, name) == 0) {
            RValue_Copy(out, &g_Script.constants.entries[i]->value);
            return true;
        }
    }
    return false;
}

bool Code_Constant_IsValidName(const char* text) {
    if (!text || !*text) return false;
    if (!IsAsciiLetter(text[0]) && text[0] != '_') return false;
    for (const char* c = text + 1; *c; ++c) {
        if (!IsAsciiLetter(*c) && !IsAsciiDigit(*c) && *c != '_') return false;
    }
    return true;
}

// Checks the name before the value text is looked at, so a refused constant adds nothing to the
// table. Since the value may name another constant, that one must have been defined earlier.
bool Code_Constant_Define(const char* name, const char* valueText) {
    char* trimmed = nullptr;
    Text_TrimName(&trimmed, name ? name : "");
    const char* shown = trimmed ? trimmed : "";
    if (!Code_Constant_IsValidName(shown)) {
        char message[1024];
        Crt_Snprintf(message, sizeof message, "Constant name %s  is not valid.", shown);
        if (g_Platform.switches.headless) {
            // No boxes without a window; the reason still reaches the log and the terminal.
            DebugConsole->Output("%s\n", message);
            fprintf(stderr, "%s\n", message);
        } else {
            ShowMessageBox(message);
        }
        CL_FREE(trimmed);
        return false;
    }
    RValue value;
    RValue_SetUndefined(&value);
    ValueFromText(valueText, &value);
    Code_Constant_Add(shown, &value);
    // The table has taken its own copy by now, so the local value and the trimmed name can both
    // go.
    RValue_Free(&value);
    CL_FREE(trimmed);
    return true;
}

bool Code_Constant_Prepare() {
    const char* name = nullptr;
    const char* value = nullptr;
    for (int32_t i = 0; Options_Constant(i, &name, &value); ++i) {
        // Constants defined before the refused one stay in the table.
        if (!Code_Constant_Define(name, value)) return false;
    }
    return true;
}

void Code_Constant_FreeAll() {
    for (int32_t i = 0; i < g_Script.constants.count; ++i) {
        ConstantEntry* entry = g_Script.constants.entries[i];
        CL_FREE(entry->name);
        RValue_Free(&entry->value);
        RValue_SetUndefined(&entry->value);
        CL_FREE(entry);
    }
    CL_FREE(g_Script.constants.entries);
    // Back to the starting state, so a later Code_Constant_Add begins again with 512 places.
    g_Script.constants.entries = nullptr;
    g_Script.constants.count = 0;
    g_Script.constants.capacity = 0;
}

// Searches from the oldest entry, the opposite direction to the lookups, so a newer entry of the
// same name survives and still answers them.
void Code_Constant_RemoveFirst(const char* name) {
    for (int32_t i = 0; name && i < g_Script.constants.count; ++i) {
        ConstantEntry* entry = g_Script.constants.entries[i];
        if (strcmp(entry->name, name) != 0) continue;
        CL_FREE(entry->name);
        RValue_Free(&entry->value);
        CL_FREE(entry);
        // Closes the gap by moving each later pointer down one place. Swapping in the last entry
        // would break the registration order on which "newest wins" depends.
        for (int32_t j = i + 1; j < g_Script.constants.count; ++j) g_Script.constants.entries[j - 1] = g_Script.constants.entries[j];
        g_Script.constants.count--;
        return;
    }
}

int32_t Code_Constant_Count() { return g_Script.constants.count; }

const char* Code_Constant_NameAt(int32_t index) {
    return index >= 0 && index < g_Script.constants.count ? g_Script.constants.entries[index]->name : nullptr;
}

const RValue* Code_Constant_ValueAt(int32_t index) {
    return index >= 0 && index < g_Script.constants.count ? &g_Script.constants.entries[index]->value : nullptr;
}

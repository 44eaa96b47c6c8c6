// The script layer's slot record, its defaults with a body of their own, and the shared run state.
#include "script/slots.h"

#include "script/instance.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "platform/crt.h"
#include "platform/timing.h"
#include "script/utf8.h"
#include "script/value.h"

// Holds the one slot table through which the script layer reaches the layers above it, filled with
// working defaults from construction on. The defaults given bodies here stamp the debugger's
// service time, turn a value into a real and record an object index. The first-instance default
// goes through the visitInstances slot, so it follows whatever visit is installed there.
ScriptSlots g_ScriptSlots;

void ScriptSlots_DebuggerUpdate() { g_Script.run.debuggerLastService = Timing_Microseconds(); }

// ---- Number conversion without the object layer ------------------------------------------------
namespace {

bool IsNumberBlank(uint32_t c) {
    return c == 0x20 || c == 0x09 || c == 0x0A || c == 0x0D || c == 0x0B || c == 0xA0 || c == 0x0C || c == 0x2028;
}

// Decodes through a copy of the pointer, so the result points at the first character that is not
// blank, or at the terminator.
const char* SkipBlanks(const char* text) {
    for (;;) {
        const char* next = text;
        uint32_t c = UTF8_DecodeChar(&next);
        if (c == 0 || !IsNumberBlank(c)) return text;
        text = next;
    }
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The text must be one number with optional blanks around it, else the result is NaN; null, empty
// or all-blank text gives 0. Hexadecimal digits are added up here, so "0x1F" gives 1 * 16 + 15 =
// 31 and a bare "0x" gives NaN.
double TextToNumber(const char* text) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const char* at = SkipBlanks(text ? text : "");
    if (!*at) return 0.0;
    double value;
    if (at[0] == '0' && (at[1] == 'x' || at[1] == 'X')) {
        at += 2;
        if (HexDigit(*at) < 0) return nan;
        value = 0.0;
        for (; HexDigit(*at) >= 0; ++at) value = value * 16.0 + HexDigit(*at);
    } else if (strncmp(at, "Infinity", 8) == 0) {
        value = std::numeric_limits<double>::infinity();
        at += 8;
    } else if ((at[0] == '-' || at[0] == '+') && strncmp(at + 1, "Infinity", 8) == 0) {
        value = at[0] == '-' ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
        at += 9;
    } else if (at[0] == '-' || at[0] == '+' || at[0] == '.' || (at[0] >= '0' && at[0] <= '9')) {
        const char* end = at;
        value = Crt_StrToDouble(at, &end);
        if (end == at) return nan;
        at = end;
    } else {
        return nan;
    }
    // Only blanks may follow the number: "12 " gives 12, "12 3" gives NaN.
    return *SkipBlanks(at) ? nan : value;
}

}  // namespace

int32_t ScriptSlots_ToNumber(RValue* out, const RValue* value) {
    double number;
    switch (RValue_Kind(value)) {
        case VALUE_REAL:
            number = value->val.real;
            break;
        case VALUE_BOOL:
            number = value->val.real != 0.0 ? 1.0 : 0.0;
            break;
        case VALUE_INT32:
            number = value->val.int32;
            break;
        case VALUE_INT64:
            number = static_cast<double>(value->val.int64);
            break;
        case VALUE_NULL:
            number = 0.0;
            break;
        case VALUE_UNDEFINED: {
            // A NaN with all its payload bits set, copied as bits so that number holds exactly
            // this pattern.
            uint64_t bits = 0x7FFFFFFFFFFFFFFFull;
            memcpy(&number, &bits, sizeof number);
            break;
        }
        case VALUE_STRING:
            number = TextToNumber(RValue_GetCString(value));
            break;
        case VALUE_OBJECT:
            return 1;  // objects convert once the object layer exists
        default:
            return 0;
    }
    // The old content goes only after the number has been read, so out and value may be the same
    // record.
    RValue_Free(out);
    out->val.real = number;
    out->kind = VALUE_REAL;
    return 0;
}

CInstance* ScriptSlots_FirstInstanceByVisit(int32_t target) {
    CInstance* first = nullptr;
    // The callback stops the visit at once, so first holds the earliest instance; a visit that
    // reaches none leaves it null.
    g_ScriptSlots.visitInstances(
        target, true,
        [](CInstance* instance, void* context) {
            *static_cast<CInstance**>(context) = instance;
            return false;
        },
        &first);
    return first;
}

void ScriptSlots_InstanceJoinNoWorld(CInstance* self, int32_t objectIndex, bool) {
    self->i_objindex = objectIndex == -1 ? 0 : objectIndex;
}

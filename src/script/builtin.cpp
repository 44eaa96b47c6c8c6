// The shared result writers, the missing-argument value and the table registration of the built-ins.
#include "script/builtin.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "platform/console.h"
#include "platform/memory.h"
#include "script/argument_helpers.h"

// RValue_SetString makes its own copy, so the block can be freed straight after it; the caller
// must not use text again.
void Result_OwnedText(RValue& result, char* text) {
    RValue_SetString(&result, text);
    CL_FREE(text);
}

void Result_Copy(RValue& result, const RValue* value) {
    if (!value) {
        Result_Undefined(result);
        return;
    }
    // A value copied onto itself stays as it is, owned flag included.
    if (&result == value) return;
    // Taken before the release: the value may live inside what the result holds.
    RValue taken = RValue_TakeCopy(value);
    RValue_Free(&result);
    taken.flags &= ~RVALUE_FLAG_OWNED;
    RValue_PutCopy(&result, taken);
}

// One static value serves every missing argument, so two of them in one call share an address.
// Resetting it on each call keeps what one routine wrote there from reaching the next.
RValue* Arg_Missing() {
    static RValue s_missing;
    RValue_SetUndefined(&s_missing);
    return &s_missing;
}

namespace {

// The log label of each family; families without one log nothing.
constexpr const char* kFamilyLabels[] = {
    "Game..", "Math..", "Graphic..", "Action..", "File..", "Resource..", "Interaction..", "3D..",
    "Particle..", "Misc..", "DS..", "Sound..", "Physics..", "Gamepad..", "Buffers..", "Networking..",
    "Shaders..", nullptr /* Steam */, "InitPushFunctions...", "Kuvo..", nullptr /* platform stubs */,
    nullptr /* layers */,
};
// The labels are indexed by family number, so a family added to the enum without a label here
// stops the build.
static_assert(std::size(kFamilyLabels) == static_cast<size_t>(BuiltinFamily::kCount));

}  // namespace

void Builtin_RegisterRuns(const BuiltinRun* const* runs, size_t count) {
    std::vector<const BuiltinRun*> sorted(runs, runs + count);
    // Runs with the same family and position keep the order the caller listed them in.
    std::stable_sort(sorted.begin(), sorted.end(), [](const BuiltinRun* a, const BuiltinRun* b) {
        if (a->family != b->family) return a->family < b->family;
        return a->position < b->position;
    });
    // Only runs with a condition take a bit, in sorted order: if the first and third of three are
    // enabled, the mask is binary 101, which is 5.
    uint64_t enabled = 0;
    int conditional = 0;
    for (const BuiltinRun* run : sorted) {
        if (!run->enabled) continue;
        if (run->enabled()) enabled |= uint64_t{1} << (conditional % 64);
        ++conditional;
    }
    ScriptBuiltinsState& state = g_Script.builtins;
    if (state.familiesRegistered && state.registeredRuns != enabled) Code_Function_Clear();
    // Read after the possible clear, not before it: rows are added below only if the flag is off
    // at this point.
    const bool registered = state.familiesRegistered;
    size_t next = 0;
    for (size_t family = 0; family < std::size(kFamilyLabels); ++family) {
        if (kFamilyLabels[family]) DebugConsole->Output("%s", kFamilyLabels[family]);
        // next carries on from one family to the following one, so the runs must be sorted by
        // family. A skipped run still moves it forward, and the labels are logged even when the
        // table is kept.
        for (; next < sorted.size() && static_cast<size_t>(sorted[next]->family) == family; ++next) {
            const BuiltinRun& run = *sorted[next];
            // The condition is asked a second time here, so it must answer as it did for the mask,
            // or the mask would not describe the rows registered.
            if (registered || (run.enabled && !run.enabled())) continue;
            if (run.prepare) run.prepare();
            Builtin_Register(run.rows, run.count);
        }
    }
    state.familiesRegistered = true;
    state.registeredRuns = enabled;
    DebugConsole->Output("Fini\n");
}

void Builtin_Register(const BuiltinEntry* table, size_t count) {
    for (size_t i = 0; i < count; ++i) Code_Function_Add(table[i].name, table[i].routine, table[i].argCount, table[i].flags, table[i].inPlace);
}

// The payload is read by the member its kind names; strings, arrays, pointers and undefined end in
// the default and give 0.
double Arg_Number(int32_t argc, const RValue* args, int32_t i) {
    if (i >= argc || !args) return 0.0;
    const RValue& arg = args[i];
    switch (RValue_Kind(&arg)) {
        case VALUE_REAL:
        case VALUE_BOOL: return arg.val.real;
        case VALUE_INT32: return static_cast<double>(arg.val.int32);
        case VALUE_INT64: return static_cast<double>(arg.val.int64);
        default: return 0.0;
    }
}

float Arg_NumberFloat(int32_t argc, const RValue* args, int32_t i) {
    // A value of 1e39 lies above FLT_MAX (about 3.4e38) and becomes infinity. NaN fails both
    // comparisons and passes through the cast as NaN.
    const double v = Arg_Number(argc, args, i);
    if (v > FLT_MAX) return INFINITY;
    if (v < -FLT_MAX) return -INFINITY;
    return static_cast<float>(v);
}

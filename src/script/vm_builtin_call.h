// The interpreter loop's call of a built-in routine with its arguments where they lie on the stack: what stands
// between the prepared call step and the routine. Loops call built-ins every round, so the common call pays only
// for what it uses: the entry found by its index with one test of what rules the call out, the arguments moved
// onto an 8-byte boundary without a library call when they lie off one, and after the routine their kinds read
// in a tight loop that calls out only to release a text or an array.
#pragma once
#include <cstdint>
#include <cstring>

#include "script/function_table.h"
#include "script/js_try.h"
#include "script/script_state.h"
#include "script/value.h"
#include "script/vm.h"
#include "script/vm_frame.h"
#include "script/vm_handlers.h"

// The entry of built-in `id` when its routine can be called with the n arguments given: it has a routine taking
// no more arguments than given, and no profiler marks calls (the general call marks them); null otherwise.
[[gnu::always_inline]] inline BuiltinFunction* VM_InPlaceBuiltin(int32_t id, int32_t n) {
    const ScriptBuiltinsState& table = g_Script.builtins;
    if (static_cast<uint32_t>(id) >= static_cast<uint32_t>(table.count) || id >= kFunctionIdScriptBase) return nullptr;
    BuiltinFunction* entry = &table.functions[id];
    if (!entry->routine || entry->argCount > n || g_Script.run.profilerOn) [[unlikely]] return nullptr;
    return entry;
}

// The entry of built-in `id` (below kFunctionIdScriptBase, as a prepared call's) when its in-place form may be
// tried: it has one, and no profiler marks calls. A form takes only the count of arguments it is made for and goes
// with its routine, so neither is tested here. The entry is named the built-in being called before its form runs,
// as every way to its routine names it (so the caller need not keep it across the call). Null otherwise.
[[gnu::always_inline]] inline BuiltinFunction* VM_BuiltinWithForm(int32_t id) {
    ScriptBuiltinsState& table = g_Script.builtins;
    if (static_cast<uint32_t>(id) >= static_cast<uint32_t>(table.count)) return nullptr;
    BuiltinFunction* entry = &table.functions[id];
    if (!entry->inPlace || g_Script.run.profilerOn) return nullptr;
    table.CurrentBuiltin = entry;
    return entry;
}

// The n arguments at `at` on an 8-byte boundary, as VM_AlignArguments lays them: a block off one moves down 4
// bytes, 16 at a time from the first, each piece read before the one below it is written.
[[gnu::always_inline]] inline RValue* VM_AlignedArguments(uint8_t* at, int32_t n) {
    if (!(reinterpret_cast<uintptr_t>(at) & 7)) [[likely]] return reinterpret_cast<RValue*>(at);
    for (int32_t k = 0; k < n; k++) {
        uint8_t piece[16];
        memcpy(piece, at + 16 * k, sizeof piece);
        memcpy(at - 4 + 16 * k, piece, sizeof piece);
    }
    return reinterpret_cast<RValue*>(at - 4);
}

// Calls a VM_InPlaceBuiltin with its n arguments at sp (the context's position up to date), its result taking
// the last one's place; the arguments are popped, what they hold released. *settled is false when the loop must
// read the context again (the routine threw, stopped or moved the code, or the stack is out of room).
[[gnu::always_inline]] inline uint8_t* VM_CallBuiltinInPlace(BuiltinFunction* entry, int32_t n, uint8_t* sp,
                                                             VMExecContext* context, const uint8_t* low, bool* settled) {
    const int32_t next = context->pc;
    const uint8_t* code = context->codeBytes;
    RValue result{};
    RValue* args = VM_AlignedArguments(sp, n);
    g_Script.builtins.CurrentBuiltin = entry;
    entry->routine(result, context->self, context->other, n, args);
    g_Script.vm.VMCurrentContext = context;
    *settled = false;
    if (g_Script.js.exceptionPending) [[unlikely]] {
        RValue_Free(&result);
        VM_ReleaseValues(args, n);
        return VM_HandlePendingException(sp, context);
    }
    // The arguments are popped: what they hold is released, numbers passed over without a call.
    for (int32_t i = 0;; i++) {
        while (i < n && VM_IsNumberKind(RValue_Kind(&args[i]))) i++;
        if (i >= n) [[likely]] break;
        RValue_Free(&args[i]);
    }
    sp += 16 * (n - 1);
    if (RValue_Kind(&result) == VALUE_INT32) result.val.int64 = static_cast<uint32_t>(result.val.int32);
    VM_StoreValue(sp, result);
    if (sp < low || context->pc != next || context->codeBytes != code) [[unlikely]] return VM_GrowStack(sp, context);
    *settled = true;
    return sp;
}

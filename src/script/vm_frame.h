// Laying and popping script frames. Inline so that the loop's call and return take them in place; the
// handlers reach them through VM_CallScript and VM_PopFrame.
//
// A frame's locals object comes from a free list, taken inline and given back by a call (VM_DropLocals); code
// that declares no locals gets one only when it first touches a local (VM_Locals). A call switches only the
// code's bytes, size and buffer: the names, line table and source of a running script come from the script
// (VM_CodeNamesOf).
#pragma once
#include <cstdint>
#include <cstring>

#include "script/code.h"
#include "script/js_try.h"
#include "script/object.h"
#include "script/script_state.h"
#include "script/vm.h"
#include "script/vm_buffer.h"
#include "script/vm_prepare.h"

// Kinds whose values hold nothing to release.
inline bool VM_IsNumberKind(uint32_t kind) {
    constexpr uint32_t kNumbers = 1u << VALUE_REAL | 1u << VALUE_BOOL | 1u << VALUE_INT64 | 1u << VALUE_INT32;
    return __builtin_expect(kind == VALUE_REAL, 1) || (kind < 32 && ((kNumbers >> kind) & 1u));  // a real by one test
}

// Arguments handed to a frame or to code outside the interpreter lie on an 8-byte boundary: when the stack
// pointer sits on a 4-byte one, the block moves down 4 bytes (the margin below the stack pointer has room).
inline RValue* VM_AlignArguments(uint8_t* args, int32_t n, int32_t* shift) {
    *shift = (reinterpret_cast<uintptr_t>(args) & 7) ? 4 : 0;
    if (*shift) memmove(args - 4, args, static_cast<size_t>(16 * n));
    return reinterpret_cast<RValue*>(args - *shift);
}

// The code fields the context keeps for a code object with bytecode.
inline VMCodeState VM_CodeStateOf(const CCode* code) {
    return VMCodeState{code->bytecode, code->bytecode->data, code->bytecode->size};
}
// The name, line table and source text of a script code, or (for null) of the run's own code.
struct VMCodeNames {
    const char* codeName;
    const VMBuffer* lineTable;
    const char* sourceText;
};
inline VMCodeNames VM_CodeNamesOf(const VMExecContext* context, const CCode* code) {
    return code ? VMCodeNames{code->name, code->lineTable, code->errorText}
                : VMCodeNames{context->codeName, context->lineTable, context->sourceText};
}
// The code fields of what a frame returns to: its calling script's, or the run's own kept in the context.
inline VMCodeState VM_CallerCodeState(const VMExecContext* context, const CCode* caller) {
    return caller ? VM_CodeStateOf(caller) : context->base;
}
// The code fields the context runs now, and the switch to others.
inline VMCodeState VM_RunningCodeState(const VMExecContext* context) {
    return VMCodeState{context->code, context->codeBytes, context->codeSize};
}
inline void VM_EnterCodeState(VMExecContext* context, const VMCodeState& state) {
    context->code = state.code;
    context->codeBytes = state.codeBytes;
    context->codeSize = state.codeSize;
}

// Lets go of the callee's arguments as a return does: numbers hold nothing and are left as they lie
// (their entries are dead once the frame goes), anything else is released and left undefined.
void VM_ReleaseFrameArgumentsFrom(RValue* args, int32_t n);
inline void VM_ReleaseFrameArguments(RValue* args, int32_t n) {
    // Reals (kind 0) all: their kinds together are 0, and nothing is looked at one by one.
    uint32_t kinds = 0;
    for (int32_t i = 0; i < n; i++) kinds |= args[i].kind;
    if (!(kinds & RVALUE_KIND_MASK)) [[likely]] return;
    for (int32_t i = 0; i < n; i++) {
        if (!VM_IsNumberKind(RValue_Kind(&args[i]))) {
            VM_ReleaseFrameArgumentsFrom(args + i, n - i);
            return;
        }
    }
}

// The locals object of a new frame: a kept one, or a new one when none is kept (or the object layer is on).
[[gnu::always_inline]] inline KXObjectBase* VM_TakeLocals(int32_t slotCount) {
    ScriptVMState& vm = g_Script.vm;
    KXObjectBase* locals = vm.frameLocals;
    if (!locals || g_Script.objects.objectLayerOn) [[unlikely]] return VM_CreateLocals(slotCount);
    vm.frameLocals = locals->nextFree;
    vm.frameLocalsKept--;
    locals->nextFree = nullptr;
    locals->slotCount = slotCount;
    return locals;
}
// A kept locals object's slot set back to unset, as a new slot is.
inline void VM_ResetLocal(const KXObjectBase* locals, RValue* value) {
    RValue_Free(value);
    value->val.int64 = 0;
    value->flags = 0;
    value->kind = locals->initialKind;
}
// The slots of a locals object its slot index holds set back to unset; whether they are all it has. Slots
// holding nothing to release are set here without a call; from the first that holds a reference, the rest
// go to VM_ResetIndexedSlotsFrom, so that the common return needs no registers saved.
bool VM_ResetIndexedSlotsFrom(KXObjectBase* locals, uint64_t bits, int32_t reset);
[[gnu::always_inline]] inline bool VM_ResetIndexedSlots(KXObjectBase* locals) {
    RValue* const* index = locals->slotIndex;
    const uint32_t initialKind = locals->initialKind;
    int32_t reset = 0;
    for (uint64_t bits = locals->indexedSlots; bits; bits &= bits - 1, reset++) {
        RValue* value = index[__builtin_ctzll(bits)];
        if (RValue_Kind(value) - VALUE_STRING <= VALUE_PTR - VALUE_STRING) [[unlikely]]
            return VM_ResetIndexedSlotsFrom(locals, bits, reset);
        value->val.int64 = 0;
        value->flags = 0;
        value->kind = initialKind;
    }
    return reset == locals->slotMap->count;
}
// ... and its return when the frame ends: kept at once when it holds no property and no table entry, and no
// slot but the ones its slot index holds (the locals the frame read by number, set back to unset here);
// VM_DropFrameLocals takes every other case. Out of line: inside the loop its checks and the reset took
// registers from every path near the return, frames without locals too.
[[gnu::noinline]] inline void VM_DropLocals(KXObjectBase* locals) {
    ScriptVMState& vm = g_Script.vm;
    if (g_Script.objects.objectLayerOn || locals->objectKind != OBJECT_KIND_PLAIN || locals->values ||
        locals->properties || locals->tableIndex >= 0 || (locals->slotMap && !VM_ResetIndexedSlots(locals)) ||
        vm.frameLocalsKept >= VM_MAX_KEPT_FRAME_LOCALS) [[unlikely]] {
        VM_DropFrameLocals(locals);
        return;
    }
    locals->outerScope = nullptr;
    locals->nextFree = vm.frameLocals;
    vm.frameLocals = locals;
    vm.frameLocalsKept++;
}

// The running code's locals object. A frame of code that declares no locals starts without one (while the
// object layer is off); it is made on the first access to a local, as the call would have made it.
inline KXObjectBase* VM_Locals(VMExecContext* context) {
    if (!context->locals) [[unlikely]] {
        context->locals = VM_TakeLocals(0);
        context->localsBorrowed = 0;
    }
    return context->locals;
}

// A slot index that holds nothing, for locals that have none (or keep their variables by name).
inline RValue* const kNoSlots[kSlotIndexSize] = {};
// The slot index the loop reads a frame's locals by: its locals object's, which stays with the object through
// the calls the frame makes, or kNoSlots while it has none.
inline RValue* const* VM_SlotsOf(const KXObjectBase* locals) {
    return locals && locals->slotCount > 0 && locals->slotIndex ? locals->slotIndex : kNoSlots;
}

// A call step keeps the script it calls once the callee's steps are kept with its code: the code in `wide`, the
// steps epoch it was kept in in `variable` (0, never an epoch, until then). The script table, a script's code
// and any prepared form all start a new epoch when they change, so while the epoch stands the kept code is the
// one EnterableScript finds, its kept steps are current and its first step runs.
inline void KeepCallee(const VMStep* step, const CCode* callee) {
    const VMStep* steps = callee->steps.steps;
    const int32_t start = callee->codeStart;
    if (callee->steps.epoch != g_VMStepsEpoch || !steps || (start & 3) ||
        uint64_t{static_cast<uint32_t>(start)} + 4 > static_cast<uint32_t>(callee->bytecode->size) ||
        steps[start / 4].length == 0)
        return;
    auto* kept = const_cast<VMStep*>(step);
    memcpy(kept->wide, &callee, sizeof callee);
    kept->variable = static_cast<int32_t>(g_VMStepsEpoch);
}
// ... the kept callee while the epoch stands and the loop may enter it (the calls are not too deep, no trace
// is on and no debugger came), else null.
inline const CCode* KeptCallee(const VMStep* step, const VMExecContext* context) {
    if (step->variable != static_cast<int32_t>(g_VMStepsEpoch) || context->callDepth >= VM_MAX_CALL_DEPTH ||
        (g_Script.vm.trace | g_Script.run.debuggerConnected)) [[unlikely]]
        return nullptr;
    const CCode* callee;
    memcpy(&callee, step->wide, sizeof callee);
    return callee;
}

// Lays the frame of a call of `code` (which has bytecode) below its n arguments at argBytes and switches
// the context to the callee. The frame keeps the caller's state: its pc past the call and its arguments
// (the loop hands over the copies it holds; a handler's call the context's own). `end` is the stack block's
// end, which the frame's distances are measured from. Gives the new stack pointer (the frame's start, the
// callee's arguments above it); the caller grows the stack. *sameCode tells whether the callee runs the
// caller's code (a script calling itself); *slots, the caller's slot index, becomes the callee's.
//
// kFromLoop: the loop's own call, in a context VM_Run laid out: the run's own code fields are kept in
// `base` from its start and there is always a calling frame (the bottom one at least). A handler's call
// may come from a context laid out otherwise and checks both. The loop's call leaves the context's pc as it
// was: the loop runs on from its own copy (as it does for a return).
template <bool kFromLoop>
[[gnu::always_inline]] inline uint8_t* VM_EnterScriptFrame(const CCode* code, int32_t n, uint8_t* argBytes,
                                                          VMExecContext* context, KXObjectBase* locals,
                                                          KXObjectBase* argumentsObject, int32_t callerPc,
                                                          const RValue* callerArgs, int32_t callerArgCount,
                                                          const uint8_t* end, bool* sameCode,
                                                          RValue* const** slots, bool argsPlain = false) {
    int32_t shift;
    auto* args = VM_AlignArguments(argBytes, n, &shift);
    auto* frame = reinterpret_cast<VMFrame*>(reinterpret_cast<uint8_t*>(args) - sizeof(VMFrame));
    const CCode* caller = context->running;
    if (!kFromLoop && !caller && context->base.codeBytes != context->codeBytes) [[unlikely]] {
        // The run's own code: its fields are kept for the return to it (once: they stay while the run lasts).
        context->base = VM_RunningCodeState(context);
    }
    VMFrame* callerFrame = context->frame;
    const bool objectLayer = g_Script.objects.objectLayerOn;
    frame->pc = callerPc;
    frame->argCount = callerArgCount;
    frame->frameDistance =
        kFromLoop || callerFrame ? static_cast<int32_t>(end - reinterpret_cast<uint8_t*>(callerFrame)) : -1;
    frame->argsDistance = static_cast<int32_t>(end - reinterpret_cast<const uint8_t*>(callerArgs));
    frame->self = context->self;
    frame->other = context->other;
    frame->caller = caller;
    frame->locals = context->locals;
    frame->slots = *slots;
    frame->tryList = nullptr;
    frame->localsBorrowed = static_cast<uint8_t>(context->localsBorrowed);
    frame->argShift = static_cast<uint8_t>(shift);
    frame->hasCaller = 1;
    frame->argsPlain = argsPlain;

    g_Script.vm.VMArgs = args;
    g_Script.vm.VMArgCount = n;
    if (!kFromLoop) context->pc = code->codeStart;  // (the loop keeps its pc itself, and writes it back when it must)
    *sameCode = code == caller;
    if (!*sameCode) {
        // (a script calling itself runs on in the code fields it has)
        context->running = code;
        VM_EnterCodeState(context, VM_CodeStateOf(code));
    }
    context->frame = frame;
    if (!locals) {
        // none made yet for code that declares no locals: made on first use (VM_Locals)
        locals = code->locals == 0 && !objectLayer ? nullptr : VM_TakeLocals(code->locals);
        context->localsBorrowed = 0;
    } else {
        context->localsBorrowed = 1;
    }
    context->locals = locals;
    *slots = VM_SlotsOf(locals);
    if (objectLayer) [[unlikely]] {
        RValue* slot0 = locals->GetSlot(0);
        RValue_Free(slot0);
        slot0->val.int64 = 0;
        slot0->val.object = argumentsObject;
        slot0->flags = RVALUE_FLAG_ENUMERABLE | RVALUE_FLAG_WRITABLE;
        slot0->kind = VALUE_OBJECT;
    }
    context->callDepth++;
    return reinterpret_cast<uint8_t*>(frame);
}
// ... for a handler's call, the caller's state the context's own.
[[gnu::always_inline]] inline uint8_t* VM_PushScriptFrame(const CCode* code, int32_t n, uint8_t* argBytes,
                                                         VMExecContext* context, KXObjectBase* locals,
                                                         KXObjectBase* argumentsObject) {
    bool sameCode;
    RValue* const* slots = VM_SlotsOf(context->locals);
    return VM_EnterScriptFrame<false>(code, n, argBytes, context, locals, argumentsObject, context->pc,
                                      g_Script.vm.VMArgs, g_Script.vm.VMArgCount,
                                      context->stack + context->stackSize, &sameCode, &slots);
}

// Pops the current script frame: the caller's state comes back, the callee's locals and its arguments go
// (args and n: the loop hands over the copies it holds; a handler's return the interpreter's own). `end` is
// the stack block's end. Gives the callee's result slot (where its last argument was); `back` gets what the
// caller runs on with, as the context now names it: its arguments (VMArgs and VMArgCount), pc and code, and
// the slot index of its locals (the context's locals again).
struct VMFrameLeft {
    RValue* callerArgs;
    int32_t callerArgCount;
    int32_t pc;
    const CCode* caller;
    RValue* const* slots;
    bool sameCode;  // the caller runs the callee's code (a script that called itself)
};
template <bool kFromLoop>
[[gnu::always_inline]] inline uint8_t* VM_LeaveScriptFrame(VMExecContext* context, RValue* args, int32_t n,
                                                           const uint8_t* end, VMFrameLeft* back) {
    VMFrame* f = context->frame;
    uint8_t* slot = reinterpret_cast<uint8_t*>(f) + sizeof(VMFrame) + f->argShift + 16 * (n - 1);

    context->callDepth--;
    context->self = f->self;
    context->other = f->other;
    if (!kFromLoop) context->pc = f->pc;
    const CCode* caller = f->caller;
    const bool sameCode = caller == context->running;
    if (!sameCode) {
        context->running = caller;
        VM_EnterCodeState(context, VM_CallerCodeState(context, caller));
    }
    // (a frame the loop pops always has a calling frame: only the bottom one has none, and it is never popped)
    const int32_t frameDistance = f->frameDistance;
    context->frame = !kFromLoop && frameDistance < 0
                         ? nullptr : reinterpret_cast<VMFrame*>(const_cast<uint8_t*>(end) - frameDistance);
    if (KXObjectBase* calleeLocals = context->locals; calleeLocals && !context->localsBorrowed)
        VM_DropLocals(calleeLocals);
    context->locals = f->locals;
    context->localsBorrowed = f->localsBorrowed;
    const int32_t pc = f->pc;
    auto* callerArgs = reinterpret_cast<RValue*>(const_cast<uint8_t*>(end) - f->argsDistance);
    const int32_t callerArgCount = f->argCount;
    // The frame's try records end with it.
    if (f->tryList) [[unlikely]] JS_FreeTryRecords(f);

    if (!f->argsPlain) VM_ReleaseFrameArguments(args, n);
    g_Script.vm.VMArgs = callerArgs;
    g_Script.vm.VMArgCount = callerArgCount;
    back->callerArgs = callerArgs;
    back->callerArgCount = callerArgCount;
    back->pc = pc;
    back->caller = caller;
    back->slots = f->slots;
    back->sameCode = sameCode;
    return slot;
}
// ... for a handler's return.
[[gnu::always_inline]] inline uint8_t* VM_PopScriptFrame(VMExecContext* context) {
    VMFrameLeft back;
    return VM_LeaveScriptFrame<false>(context, g_Script.vm.VMArgs, g_Script.vm.VMArgCount,
                                      context->stack + context->stackSize, &back);
}

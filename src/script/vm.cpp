// The interpreter's core: the run entry over a code, the loop, returns and unwinding, stack growth, typed
// entry reads and the handler table.
#include "script/vm.h"

#include <cstdio>

#include "platform/console.h"
#include "platform/memory.h"
#include "port/message_box.h"
#include "script/array.h"
#include "script/disasm.h"
#include "script/instance.h"
#include "script/js_try.h"
#include "script/object.h"
#include "script/slots.h"
#include "script/string_handles.h"
#include "script/variable_list.h"
#include "script/variable_names.h"
#include "script/vm_coverage.h"
#include "script/vm_frame.h"
#include "script/vm_handlers.h"
#include "platform/switches.h"

const int32_t VMStackEntrySizes[16] = {8, 4, 4, 8, 4, 16, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0};

const VMHandler VMHandlerTable[32] = {
    DoPush,    DoPushLocal, DoPushGlobal, DoPushBuiltin, DoPushI,      DoPop,         DoDup,     DoConv,
    DoMul,     DoDiv,       DoRem,        DoMod,         DoAdd,        DoSub,         DoAnd,     DoOr,
    DoXor,     DoNeg,       DoNot,        DoShl,         DoShr,        DoSet,         DoBranch,  DoBranchTrue,
    DoBranchFalse, DoCall,  DoPushEnv,    DoPopEnv,      DoRet,        DoExit,        DoPopNull, DoPopNull,
};

uint8_t* VM_PopTypedValue(RValue* destination, uint32_t type, uint8_t* entry) {
    switch (type & 0xF) {
    case VM_TYPE_DOUBLE:
        RValue_InitReal(destination, VM_Load<double>(entry));
        return entry + 8;
    case VM_TYPE_FLOAT:
        RValue_InitReal(destination, static_cast<double>(VM_Load<float>(entry)));
        return entry + 4;
    case VM_TYPE_INT32:
        RValue_InitReal(destination, static_cast<double>(VM_Load<int32_t>(entry)));
        return entry + 4;
    case VM_TYPE_INT64:
        RValue_InitReal(destination, static_cast<double>(VM_Load<int64_t>(entry)));
        return entry + 8;
    case VM_TYPE_BOOL:
        destination->val.real = static_cast<double>(VM_Load<int32_t>(entry));
        destination->kind = VALUE_BOOL;
        return entry + 4;
    case VM_TYPE_VARIABLE:
        memcpy(destination, entry, sizeof(RValue));
        return entry + 16;
    case VM_TYPE_STRING:
        destination->val.int64 = 0;
        destination->val.string = StringHandle_Take(VM_Load<uint32_t>(entry));
        destination->kind = VALUE_STRING;
        return entry + 4;
    case VM_TYPE_DECLARE:
        RValue_SetUndefined(destination);
        return entry;
    default:
        return entry;
    }
}

void VM_ReleaseValues(RValue* args, int32_t n) {
    for (int32_t i = 0; i < n; i++) {
        uint32_t kind = RValue_Kind(&args[i]);
        // Numbers hold nothing to release.
        if (kind != VALUE_REAL && kind != VALUE_INT32 && kind != VALUE_INT64 && kind != VALUE_BOOL) RValue_Free(&args[i]);
        RValue_SetUndefined(&args[i]);
    }
}

// ---- Stack growth -------------------------------------------------------------------------------------

uint8_t* VM_GrowStackBlock(uint8_t* sp, VMExecContext* context) {
    // Growth keeps every entry's distance from the block's end. Doubling keeps deep recursion linear.
    int32_t oldSize = context->stackSize;
    int32_t add = oldSize > VM_STACK_BLOCK ? oldSize : VM_STACK_BLOCK;
    int32_t newSize = oldSize + add;
    auto* block = static_cast<uint8_t*>(CL_CALLOC(static_cast<size_t>(newSize)));
    memcpy(block + add, context->stack, static_cast<size_t>(oldSize));
    ptrdiff_t delta = (block + add) - context->stack;
    auto move = [delta](auto* p) { return reinterpret_cast<decltype(p)>(reinterpret_cast<uint8_t*>(p) + delta); };
    if (context->frame) context->frame = move(context->frame);
    if (g_Script.vm.VMArgs && reinterpret_cast<uint8_t*>(g_Script.vm.VMArgs) >= context->stack &&
        reinterpret_cast<uint8_t*>(g_Script.vm.VMArgs) <= context->stack + oldSize)
        g_Script.vm.VMArgs = move(g_Script.vm.VMArgs);
    VM_GiveStackBlock(context->stack, oldSize);
    context->stack = block;
    context->stackSize = newSize;
    return sp + delta;
}

uint8_t* VM_TakeStackBlock(int32_t size) {
    ScriptVMState& vm = g_Script.vm;
    if (size == VM_FIRST_STACK_SIZE && vm.keptStackCount > 0) return vm.keptStacks[--vm.keptStackCount];
    return static_cast<uint8_t*>(CL_CALLOC(static_cast<size_t>(size)));
}

void VM_GiveStackBlock(uint8_t* block, int32_t size) {
    ScriptVMState& vm = g_Script.vm;
    if (block && size == VM_FIRST_STACK_SIZE && vm.keptStackCount < ScriptVMState::kKeptStacks) {
        vm.keptStacks[vm.keptStackCount++] = block;
        return;
    }
    CL_FREE(block);
}

// ---- Returns ------------------------------------------------------------------------------------------

uint8_t* DoRet(uint32_t word, uint8_t* sp, const uint8_t*, VMExecContext* context) {
    uint32_t type = VM_Type1(word);
    if (type == VM_TYPE_IMMEDIATE) {
        sp -= 16;
        RValue undefined;
        RValue_SetUndefined(&undefined);
        VM_StoreValue(sp, undefined);
        type = VM_TYPE_VARIABLE;
    }
    // The returned entry becomes a whole value, whatever its type, so that callers and the run's result
    // always read a value.
    RValue value;
    value.flags = 0;
    bool hasValue = type <= VM_TYPE_STRING;
    if (hasValue) VM_PopTypedValue(&value, type, sp);
    if (context->callDepth == 0) {
        context->pc = context->codeSize;
        if (hasValue && type != VM_TYPE_VARIABLE) {
            sp += VM_StackEntrySize(type) - 16;
            VM_StoreValue(sp, value);
        }
        return sp;
    }
    uint8_t* slot = VM_PopFrame(context);
    if (hasValue) VM_StoreValue(slot, value);
    return slot;
}

uint8_t* VM_Unwind(uint8_t*, VMExecContext* context) {
    uint8_t* slot = VM_PopFrame(context);
    VM_StoreReal(slot, 0.0);
    return slot;
}

uint8_t* DoExit(uint32_t, uint8_t* sp, const uint8_t*, VMExecContext* context) {
    if (context->callDepth > 0) return VM_Unwind(sp, context);
    context->pc = context->codeSize;
    return sp;
}

uint8_t* VM_StackOverflow(uint8_t* sp, VMExecContext* context) {
    // The box names the code that ran out of room, so its name is read before the frames go.
    const char* name = VM_CodeNamesOf(context, context->running).codeName;
    sp = VM_UnwindAbandoned(sp, context);
    context->pc = context->codeSize;
    MessageBox_ShowOk("Stack overflow...", name ? name : "");
    return sp;
}

static bool OnScopeChain(const KXObjectBase* object) {
    for (const KXObjectBase* link = g_Script.globals.ScopeChain; link; link = link->outerScope)
        if (link == object) return true;
    return false;
}

void VM_RunView(const VMCodeView& code, CInstance* self, CInstance* other, RValue* result, KXObjectBase* locals,
                int32_t argc, RValue* args, int32_t flags, KXObjectBase* argumentsObject) {
    if (argc < 0) argc = 0;
    if (g_Script.vm.runDepth >= VM_MAX_NESTED_RUNS) {
        MessageBox_ShowOk("Stack overflow...", code.name ? code.name : "");
        return;
    }
    if (g_Script.vm.trace) DebugConsole->Output("script = %s\n", code.name ? code.name : "");

    VMExecContext context{};
    context.self = self;
    context.other = other;
    // The first block holds every argument with room to spare, however many there are.
    int64_t need = 16 * static_cast<int64_t>(argc) + 16 + static_cast<int64_t>(sizeof(VMFrame));
    int64_t size = VM_STACK_BLOCK + (need + VM_STACK_BLOCK - 1) / VM_STACK_BLOCK * VM_STACK_BLOCK;
    context.stackSize = static_cast<int32_t>(size);
    context.stack = VM_TakeStackBlock(static_cast<int32_t>(size));
    context.code = code.buffer;
    context.codeBytes = code.bytes;
    context.codeSize = code.bytes ? code.size : 0;
    context.codeName = code.name;
    context.lineTable = code.lineTable;
    context.sourceText = code.sourceText;
    context.pc = code.entry;
    context.runEntry = code.entry;
    context.base = VM_RunningCodeState(&context);  // for the returns to it from the scripts it calls

    uint8_t* d = context.stack + size - 16 - 16 * static_cast<int64_t>(argc);
    auto* argSlots = reinterpret_cast<RValue*>(d);
    for (int32_t i = 0; i < argc; i++) RValue_CopyNew(&argSlots[i], &args[i]);
    int32_t savedArgCount = g_Script.vm.VMArgCount;
    RValue* savedArgs = g_Script.vm.VMArgs;
    g_Script.vm.VMArgCount = argc;
    g_Script.vm.VMArgs = argSlots;

    auto* bottom = reinterpret_cast<VMFrame*>(d - sizeof(VMFrame));
    memset(bottom, 0, sizeof(VMFrame));
    bottom->frameDistance = -1;
    context.frame = bottom;

    VMExecContext* outer = g_Script.vm.VMCurrentContext;
    if (outer) outer->inner = &context;
    context.outer = outer;
    context.inner = nullptr;
    g_Script.vm.VMCurrentContext = &context;

    if (locals) {
        context.locals = locals;
        context.localsBorrowed = 1;
    } else {
        // A kept frame's locals object when one is free: the run's locals live as long as a frame's do.
        context.locals = VM_TakeLocals(g_Script.variables.localVariableMax);
        context.localsBorrowed = 0;
    }
    if (g_Script.objects.objectLayerOn && context.locals && (argumentsObject || (!context.localsBorrowed && context.locals->slotCount > 0))) {
        // Functions of the object layer find their Arguments object in slot 0 of their locals; other code
        // finds a null object there, as a script called from code does.
        RValue* slot0 = context.locals->GetSlot(0);
        RValue_Free(slot0);
        slot0->val.int64 = 0;
        slot0->val.object = argumentsObject;
        slot0->flags = RVALUE_FLAG_ENUMERABLE | RVALUE_FLAG_WRITABLE;
        slot0->kind = VALUE_OBJECT;
    }

    // Code run for an instance finds the instance's variables first along the scope chain, and names it
    // creates there become the instance's. An instance already on the chain (code run again for it from
    // inside its own code) stays where it is: linking it in twice would close the chain into a ring.
    KXObjectBase* savedChain = g_Script.globals.ScopeChain;
    KXObjectBase* scoped = (flags & 1) && self && !OnScopeChain(self) ? self : nullptr;
    KXObjectBase* scopedOuter = scoped ? scoped->outerScope : nullptr;
    if (scoped) {
        scoped->outerScope = savedChain;
        g_Script.globals.ScopeChain = scoped;
    }

    g_Script.vm.runDepth++;
#if CL_VM_COVERAGE
    if (Debugger_IsConnected() || VMCover_WordByWord()) VM_DebugLoop(&context, result, false);
#else
    if (Debugger_IsConnected()) VM_DebugLoop(&context, result, false);
#endif
    else VM_Loop(&context, result);
    g_Script.vm.runDepth--;

    if (scoped) {
        scoped->outerScope = scopedOuter;
        g_Script.globals.ScopeChain = savedChain;
    }

    if (outer) outer->inner = nullptr;
    g_Script.vm.VMCurrentContext = outer;
    g_Script.vm.VMArgCount = savedArgCount;
    g_Script.vm.VMArgs = savedArgs;
    if (!context.localsBorrowed && context.locals) VM_DropLocals(context.locals);
}

KXObjectBase* VM_CreateLocals(int32_t slotCount) {
    KXObjectBase* locals = KXObjectBase_Alloc(slotCount, static_cast<int32_t>(VALUE_UNSET));
    locals->outerScope = nullptr;
    return locals;
}

void VM_ReleaseFrameArgumentsFrom(RValue* args, int32_t n) {
    for (int32_t i = 0; i < n; i++) {
        if (VM_IsNumberKind(RValue_Kind(&args[i]))) continue;
        RValue_Free(&args[i]);
        RValue_SetUndefined(&args[i]);
    }
}

bool VM_ResetIndexedSlotsFrom(KXObjectBase* locals, uint64_t bits, int32_t reset) {
    for (; bits; bits &= bits - 1, reset++) VM_ResetLocal(locals, locals->slotIndex[__builtin_ctzll(bits)]);
    return reset == locals->slotMap->count;
}

// ---- Locals of script frames ---------------------------------------------------------------------------
// A frame's locals object lives exactly as long as the frame, and collections never run while code runs,
// so it needs no object-table entry: it comes from a free list of the interpreter's own and goes back
// there on return with its slot map kept (every slot set back to unset, as a new slot is), so a call
// builds no map and takes no values from the pool. While the object layer is on, locals may be held as a
// function's scope: they are ordinary objects then. Taking one is inline and the common returns are VM_DropLocals
// (vm_frame.h: the slots its slot index holds reset there); this takes the other returns, walking the slot map.
void VM_DropFrameLocals(KXObjectBase* locals) {
    ScriptVMState& vm = g_Script.vm;
    if (g_Script.objects.objectLayerOn || locals->objectKind != OBJECT_KIND_PLAIN || locals->values ||
        (locals->properties && locals->properties->count > 0) || vm.frameLocalsKept >= VM_MAX_KEPT_FRAME_LOCALS) {
        KXObjectBase_Free(locals);
        return;
    }
    if (locals->tableIndex >= 0) {
        ObjectTable_Remove(locals->tableIndex);
        locals->tableIndex = -1;
    }
    if (SlotMap* map = locals->slotMap) {
        for (int32_t i = 0; i < map->size; i++)
            if (SlotMap::IsLive(map->entries[i].hash)) VM_ResetLocal(locals, map->entries[i].value);
    }
    locals->outerScope = nullptr;
    locals->nextFree = vm.frameLocals;
    vm.frameLocals = locals;
    vm.frameLocalsKept++;
}

void VM_Init() {
    g_Script.vm.branchCounter = 0;
    VMDebug_Reset();
}
void VM_Shutdown() {
    while (KXObjectBase* locals = g_Script.vm.frameLocals) {
        g_Script.vm.frameLocals = locals->nextFree;
        locals->nextFree = nullptr;
        KXObjectBase_Free(locals);
    }
    g_Script.vm.frameLocalsKept = 0;
    while (g_Script.vm.keptStackCount > 0) CL_FREE(g_Script.vm.keptStacks[--g_Script.vm.keptStackCount]);
    Array_FreeKeptBlocks();
}

size_t KXStrNLen(const char* bytes, size_t maximum) {
    const void* nul = memchr(bytes, 0, maximum);
    return nul ? static_cast<size_t>(static_cast<const char*>(nul) - bytes) : maximum;
}


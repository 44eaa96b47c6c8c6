// With-blocks: pushenv gathers the instances of a target and lays an environment record on the value
// stack; popenv moves self to the next instance and jumps back, or ends the block and restores self and
// other. Record words are pointer-sized: [pending..., 0, other, self] or [-1, cursor, array, other, self].
#include "platform/memory.h"
#include "script/builtin_variables.h"
#include "script/instance.h"
#include "script/slots.h"
#include "script/vm_handlers.h"

namespace {

constexpr uintptr_t kArrayMarker = ~uintptr_t(0);
constexpr int32_t kWord = static_cast<int32_t>(sizeof(uintptr_t));

inline uintptr_t LoadWord(const uint8_t* p) { return VM_Load<uintptr_t>(p); }
inline void StoreWord(uint8_t* p, uintptr_t v) { VM_Store(p, v); }
inline uintptr_t AsWord(const void* p) { return reinterpret_cast<uintptr_t>(p); }
inline CInstance* AsInstance(uintptr_t w) { return reinterpret_cast<CInstance*>(w); }

bool Eligible(const CInstance* instance) { return instance && !instance->i_marked && !instance->i_deactivated; }

void WithList_Push(CInstance* instance) {
    if (g_Script.vm.withList.count == g_Script.vm.withList.capacity) {
        g_Script.vm.withList.capacity = g_Script.vm.withList.capacity ? g_Script.vm.withList.capacity * 2 : 64;
        CL_RESIZE(g_Script.vm.withList.items, static_cast<size_t>(g_Script.vm.withList.capacity) * sizeof(CInstance*));
    }
    g_Script.vm.withList.items[g_Script.vm.withList.count++] = instance;
    instance->withLink.owner = &g_Script.vm.withList;
}

// Appends the instance, moving it to the end when it is already in the list; true when it was there.
bool WithList_AppendNew(CInstance* instance) {
    if (instance->withLink.owner == &g_Script.vm.withList) {
        for (int32_t i = 0; i < g_Script.vm.withList.count; i++) {
            if (g_Script.vm.withList.items[i] != instance) continue;
            memmove(&g_Script.vm.withList.items[i], &g_Script.vm.withList.items[i + 1],
                    static_cast<size_t>(g_Script.vm.withList.count - i - 1) * sizeof(CInstance*));
            g_Script.vm.withList.items[g_Script.vm.withList.count - 1] = instance;
            return true;
        }
    }
    WithList_Push(instance);
    return false;
}

void WithList_Clear() {
    for (int32_t i = 0; i < g_Script.vm.withList.count; i++) g_Script.vm.withList.items[i]->withLink.owner = nullptr;
    g_Script.vm.withList.count = 0;
}

void GatherObject(int32_t index) {
    g_ScriptSlots.visitInstances(
        index, true,
        [](CInstance* instance, void*) {
            WithList_AppendNew(instance);
            return true;
        },
        nullptr);
}

void GatherAll() {
    g_ScriptSlots.visitInstances(
        TARGET_ALL, false,
        [](CInstance* instance, void*) {
            WithList_Push(instance);
            return true;
        },
        nullptr);
}

// The instances a block over all or over an object (one that exists: else none, not even instances waiting to
// change to its index) takes, in the with-list or, where the world counts its changes, in what is kept for the
// target: gathered afresh unless the count stands where the last block over the target gathered.
const WithList* Gathered(int32_t target) {
    ScriptVMState& vm = g_Script.vm;
    const uint64_t changes = g_ScriptSlots.instanceChanges();
    const int32_t at = target == TARGET_ALL ? 0 : target + 1;
    if (changes && at < vm.withKeptCount && vm.withKept[at].at == changes) return &vm.withKept[at].list;
    if (target == TARGET_ALL) GatherAll();
    else if (Object_Find(target)) GatherObject(target);
    else return &vm.withList;
    if (!changes) return &vm.withList;
    if (at >= vm.withKeptCount) {
        CL_RESIZE(vm.withKept, static_cast<size_t>(at + 1) * sizeof(WithKept));
        vm.withKeptCount = at + 1;
    }
    WithList& kept = vm.withKept[at].list;
    if (kept.capacity < vm.withList.count) {
        kept.capacity = vm.withList.capacity;
        CL_RESIZE(kept.items, static_cast<size_t>(kept.capacity) * sizeof(CInstance*));
    }
    if (vm.withList.count) memcpy(kept.items, vm.withList.items, static_cast<size_t>(vm.withList.count) * sizeof(CInstance*));
    kept.count = vm.withList.count;
    vm.withKept[at].at = changes;
    WithList_Clear();
    return &kept;
}

// Lays [pending..., 0, other, self] (pending: zero or one instance).
uint8_t* PushChain(uint8_t* sp, VMExecContext* context, CInstance* pending) {
    int32_t words = pending ? 4 : 3;
    sp -= words * kWord;
    int32_t at = 0;
    if (pending) StoreWord(sp + kWord * at++, AsWord(pending));
    StoreWord(sp + kWord * at++, 0);
    StoreWord(sp + kWord * at++, AsWord(context->other));
    StoreWord(sp + kWord * at, AsWord(context->self));
    return sp;
}

void Skip(uint32_t word, VMExecContext* context) {
    context->pc = context->currentInstruction + 4 * VM_BranchOffset(word);
}

// The instance array of a record for n gathered instances: array[1..n-1] take all but the first instance
// (the caller fills them), array[0] is 0 and ends the walk down. The block before it holds how many entries
// it has room for, so that the block of an ended block can serve the next (the kept one when it has room,
// else a new one).
uintptr_t* TakeArray(int32_t n) {
    uintptr_t* kept = g_Script.vm.keptWithArray;
    if (kept && kept[-1] >= static_cast<uintptr_t>(n)) {
        g_Script.vm.keptWithArray = nullptr;
        kept[0] = 0;
        return kept;
    }
    auto* block = static_cast<uintptr_t*>(CL_CALLOC((static_cast<size_t>(n) + 1) * sizeof(uintptr_t)));
    block[0] = static_cast<uintptr_t>(n);
    return block + 1;
}

// An ended record's array: kept for the next block when it is larger than the one kept, else freed.
void GiveArray(uintptr_t* array) {
    uintptr_t* kept = g_Script.vm.keptWithArray;
    if (kept && kept[-1] >= array[-1]) {
        CL_FREE(array - 1);
        return;
    }
    if (kept) CL_FREE(kept - 1);
    g_Script.vm.keptWithArray = array;
}

// Records for the gathered instances; the body first runs for the instance that becomes self (*none: there
// is none).
uint8_t* PushGathered(uint8_t* sp, VMExecContext* context, CInstance* oldSelf, const WithList* gathered, bool* none) {
    int32_t n = gathered->count;
    CInstance** items = gathered->items;
    if (n == 0) {
        sp = PushChain(sp, context, nullptr);
        *none = true;
    } else if (n <= 2) {
        sp = PushChain(sp, context, n == 2 ? items[1] : nullptr);
        context->self = items[0];
        context->other = oldSelf;
    } else {
        uintptr_t* array = TakeArray(n);
        for (int32_t k = 1; k < n; k++) array[k] = AsWord(items[k - 1]);
        sp -= 5 * kWord;
        StoreWord(sp, kArrayMarker);
        StoreWord(sp + kWord, AsWord(array + n));
        StoreWord(sp + 2 * kWord, AsWord(array));
        StoreWord(sp + 3 * kWord, AsWord(context->other));
        StoreWord(sp + 4 * kWord, AsWord(context->self));
        context->self = items[n - 1];
        context->other = oldSelf;
    }
    WithList_Clear();
    return sp;
}

}  // namespace

uint8_t* VM_EnterWith(int32_t target, uint8_t* sp, VMExecContext* context, bool* none) {
    CInstance* self = context->self;
    *none = false;
    switch (target) {
    case TARGET_SELF:
    case TARGET_BUILTIN:
        sp = PushChain(sp, context, nullptr);
        context->other = self;
        return sp;
    case TARGET_OTHER:
        sp = PushChain(sp, context, nullptr);
        context->self = context->other;
        context->other = self;
        return sp;
    case TARGET_ALL:
        return PushGathered(sp, context, self, Gathered(target), none);
    default:
        break;
    }
    if (target >= 0 && target < 100000) return PushGathered(sp, context, self, Gathered(target), none);
    sp = PushChain(sp, context, nullptr);
    if (target >= 100000) {
        CInstance* instance = Instance_Find(target);
        if (Eligible(instance)) {
            context->other = self;
            context->self = instance;
            return sp;
        }
    }
    *none = true;  // noone, the internal scopes, and missing instances
    return sp;
}

uint8_t* VM_EndWith(uint8_t* sp, VMExecContext* context) {
    if (LoadWord(sp) == kArrayMarker) {
        GiveArray(reinterpret_cast<uintptr_t*>(LoadWord(sp + 2 * kWord)));
        sp += 3 * kWord;
    } else {
        while (LoadWord(sp) != 0) sp += kWord;
        sp += kWord;
    }
    context->other = AsInstance(LoadWord(sp));
    context->self = AsInstance(LoadWord(sp + kWord));
    return sp + 2 * kWord;
}

uint8_t* DoPushEnv(uint32_t word, uint8_t* sp, const uint8_t*, VMExecContext* context) {
    bool valueTarget = (word & 0x00800000u) != 0;
    int32_t target = 0;
    RValue value{};
    if (valueTarget) {
        value = VM_LoadValue(sp);
        sp += 16;
    } else {
        target = VM_Load<int32_t>(sp);
        sp += 4;
    }
    // Room for the largest record before anything is written.
    if (sp - 5 * kWord - context->stack < VM_STACK_MARGIN) sp = VM_GrowStack(sp - 5 * kWord, context) + 5 * kWord;

    if (valueTarget) {
        if (RValue_Kind(&value) == VALUE_OBJECT) {
            sp = PushChain(sp, context, nullptr);
            context->other = context->self;
            context->self = reinterpret_cast<CInstance*>(value.val.object);
        } else {
            VMError(context, "FOo");
            RValue_Free(&value);
            sp = PushChain(sp, context, nullptr);
            Skip(word, context);
        }
        return sp;
    }
    if (target == TARGET_GLOBAL || target == TARGET_LOCAL) {
        VMError(context, target == TARGET_GLOBAL ? "Cannot use global in with statement" : "Cannot use local in with statement");
        // Should the error return, the body is skipped with a record its popenv can undo.
        sp = PushChain(sp, context, nullptr);
        Skip(word, context);
        return sp;
    }
    bool none;
    sp = VM_EnterWith(target, sp, context, &none);
    if (none) Skip(word, context);
    return sp;
}

uint8_t* DoPopEnv(uint32_t word, uint8_t* sp, const uint8_t*, VMExecContext* context) {
    // A popenv that leaves the block (a break out of it) drops the instances still pending.
    if (((word >> 16) & 0xFF) != 0xF0) {
        if (uint8_t* more = VM_NextOfWith(sp, context)) {
            context->pc = context->currentInstruction + 4 * VM_BranchOffset(word);
            return more;
        }
    }
    return VM_EndWith(sp, context);
}

int64_t VM_WithRecordBytes(const uint8_t* at, const uint8_t* end) {
    if (end - at < 3 * kWord) return -1;
    if (LoadWord(at) == kArrayMarker) return end - at >= 5 * kWord ? 5 * kWord : -1;
    for (const uint8_t* p = at; end - p >= 3 * kWord; p += kWord)
        if (LoadWord(p) == 0) return (p - at) + 3 * kWord;
    return -1;
}

void VM_FreeWithRecord(const uint8_t* at) {
    if (LoadWord(at) == kArrayMarker) GiveArray(reinterpret_cast<uintptr_t*>(LoadWord(at + 2 * kWord)));
}

void VM_DropKeptWithArray() {
    if (g_Script.vm.keptWithArray) CL_FREE(g_Script.vm.keptWithArray - 1);
    g_Script.vm.keptWithArray = nullptr;
    for (int32_t k = 0; k < g_Script.vm.withKeptCount; k++) CL_FREE(g_Script.vm.withKept[k].list.items);
    CL_FREE(g_Script.vm.withKept);
    g_Script.vm.withKept = nullptr;
    g_Script.vm.withKeptCount = 0;
}

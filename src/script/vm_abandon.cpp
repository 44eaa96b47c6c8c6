// What a code still holds on the value stack where a run abandons it at the call-depth limit. Entries are
// raw typed bytes, so their types are found from the code: the entry types are followed from the code's
// start along every path to the call that was abandoned. Where the code does something this does not follow
// (with-blocks, the exchange form of pop, a variable target taken from the stack, the object layer's
// semantics), or the types found do not fill the held bytes exactly, nothing is released.
#include <vector>

#include "script/bytecode.h"
#include "script/string_handles.h"
#include "script/vm_frame.h"
#include "script/vm_handlers.h"

namespace {

constexpr uint32_t kRefTargetImmediate = 1u << 29;
constexpr uint32_t kRefTargetPlus100000 = 1u << 30;
constexpr uint32_t kRefNoIndex = 1u << 31;
constexpr uint8_t kUnknown = 0xFF;  // a pc no path has reached yet
constexpr size_t kMostEntries = 4096;

using Shape = std::vector<uint8_t>;  // entry types, the bottom one first

struct Walk {
    const uint8_t* code;
    int32_t size;
    std::vector<Shape> at;        // the shape each instruction start finds (by pc / 4)
    std::vector<uint8_t> reached;  // whether a path reached it
    std::vector<int32_t> work;
};

bool Take(Shape* s, uint32_t type) {
    if (s->empty() || s->back() != type) return false;
    s->pop_back();
    return true;
}

// The result type of a binary instruction of the standard semantics on two typed entries.
bool BinaryResult(uint32_t left, uint32_t right, uint32_t* out) {
    if (left == VM_TYPE_VARIABLE || right == VM_TYPE_VARIABLE) *out = VM_TYPE_VARIABLE;
    else if (left == VM_TYPE_STRING || right == VM_TYPE_STRING) *out = VM_TYPE_STRING;
    else if (left == VM_TYPE_DOUBLE || right == VM_TYPE_DOUBLE) *out = VM_TYPE_DOUBLE;
    else if (left == VM_TYPE_INT64 || right == VM_TYPE_INT64) *out = VM_TYPE_INT64;
    else if (left == VM_TYPE_BOOL && right == VM_TYPE_BOOL) *out = VM_TYPE_BOOL;
    else if (left == VM_TYPE_INT32 && right == VM_TYPE_INT32) *out = VM_TYPE_INT32;
    else return false;
    return true;
}

// The entries a variable reference takes from the stack (index, then target), as the push and pop handlers
// take them; false for a target taken from the stack.
bool TakeReference(uint32_t word, const uint8_t* operand, Shape* s) {
    const uint32_t r = VM_WordHasOperand(word) ? VM_ReadU32(operand) : (kRefTargetImmediate | kRefNoIndex);
    if (!(r & kRefNoIndex) && !Take(s, VM_TYPE_INT32)) return false;
    if (!(r & kRefTargetImmediate)) return false;
    const int32_t target = VM_WordImmediate(word) + ((r & kRefTargetPlus100000) ? 100000 : 0);
    if (target == -9 || target == -10) {
        if (!Take(s, VM_TYPE_VARIABLE)) return false;
        if (target == -10 && !Take(s, VM_TYPE_VARIABLE)) return false;
    }
    return true;
}

// The shape after the instruction at pc; false where this does not follow it. *ends for ret and exit.
bool Step(uint32_t word, const uint8_t* operand, Shape* s, bool* ends) {
    const uint32_t t1 = VM_WordType1(word), t2 = VM_WordType2(word);
    const uint32_t slot = VM_WordSlot(word);
    *ends = false;
    if (slot >= VM_OP_CONV && slot <= VM_OP_SHR && slot != VM_OP_NEG && slot != VM_OP_NOT && (word & 0xFF00u)) return false;
    switch (slot) {
    case VM_OP_PUSH & 0x1F:
        if (t1 == VM_TYPE_VARIABLE) {
            if (!TakeReference(word, operand, s)) return false;
            s->push_back(VM_TYPE_VARIABLE);
        } else if (t1 == VM_TYPE_IMMEDIATE) {
            s->push_back(VM_TYPE_INT32);
        } else if (t1 <= VM_TYPE_STRING) {
            s->push_back(static_cast<uint8_t>(t1));
        } else if (t1 == 7) {
            s->push_back(VM_TYPE_STRING);
        } else {
            return false;
        }
        return true;
    case VM_OP_PUSHL & 0x1F:
    case VM_OP_PUSHG & 0x1F:
    case VM_OP_PUSHB & 0x1F:
        s->push_back(VM_TYPE_VARIABLE);
        return true;
    case VM_OP_PUSHI & 0x1F:
        s->push_back(VM_TYPE_INT32);
        return true;
    case VM_OP_POP & 0x1F:
        if (t1 == VM_TYPE_INT32) return Take(s, t2) && TakeReference(word, operand, s);
        if (t1 != VM_TYPE_VARIABLE || !TakeReference(word, operand, s)) return false;
        return t2 == VM_TYPE_DELETE || t2 == VM_TYPE_DECLARE || Take(s, t2);
    case VM_OP_DUP & 0x1F: {
        const uint32_t n = word & 0xFFFF;
        const size_t count = (n & 0xFF00) == 0 ? (n & 0xFF) + 1 : ((n >> 4) & 0xF) + (n & 0xF);
        if (t1 > VM_TYPE_STRING || s->size() < count) return false;
        for (size_t i = s->size() - count; i < s->size(); i++)
            if ((*s)[i] != t1) return false;
        if ((n & 0xFF00) == 0) s->insert(s->end(), count, static_cast<uint8_t>(t1));
        else if (t1 != VM_TYPE_VARIABLE) return false;
        return true;
    }
    case VM_OP_CONV & 0x1F:
        if (t2 > VM_TYPE_STRING || !Take(s, t1)) return false;
        s->push_back(static_cast<uint8_t>(t2));
        return true;
    case VM_OP_NEG & 0x1F:
    case VM_OP_NOT & 0x1F:
        return (word & 0xFF00u) == 0 && !s->empty() && s->back() == t1;
    case VM_OP_SET & 0x1F:
        if (!Take(s, t1) || !Take(s, t2)) return false;
        s->push_back(VM_TYPE_BOOL);
        return true;
    case VM_OP_BT & 0x1F:
    case VM_OP_BF & 0x1F:
        return Take(s, VM_TYPE_BOOL);
    case VM_OP_B & 0x1F:
        return true;
    case VM_OP_CALL & 0x1F: {
        const int32_t n = static_cast<int32_t>(word & 0xFFFF) + (t1 == VM_TYPE_VARIABLE ? 2 : 0);
        if (t1 != VM_TYPE_INT32 && t1 != VM_TYPE_VARIABLE) return false;
        for (int32_t i = 0; i < n; i++)
            if (!Take(s, VM_TYPE_VARIABLE)) return false;
        s->push_back(VM_TYPE_VARIABLE);
        return true;
    }
    case VM_OP_RET & 0x1F:
    case VM_OP_EXIT & 0x1F:
        *ends = true;
        return true;
    case VM_OP_POPZ & 0x1F:
        if (VM_WordOpcode(word) == VM_OP_BREAK) return true;
        return t1 > VM_TYPE_STRING || Take(s, t1);
    default:
        if (slot >= VM_OP_MUL && slot <= VM_OP_SHR) {
            uint32_t result;
            if (!Take(s, t1) || !Take(s, t2) || !BinaryResult(t2, t1, &result)) return false;
            s->push_back(static_cast<uint8_t>(result));
            return true;
        }
        return false;  // with-blocks
    }
}

bool Reach(Walk* w, int32_t pc, const Shape& s) {
    if (pc < 0 || pc >= w->size || (pc & 3) || s.size() > kMostEntries) return false;
    const size_t k = static_cast<size_t>(pc) / 4;
    if (w->reached[k]) return w->at[k] == s;
    w->reached[k] = 1;
    w->at[k] = s;
    w->work.push_back(pc);
    return true;
}

// The types of the entries the code holds below the arguments of the call that ends at `returnPc`; false
// where that is not found.
bool PendingTypes(const uint8_t* code, int32_t size, int32_t entry, int32_t returnPc, Shape* out) {
    if (!code || size <= 0 || entry < 0 || entry >= size) return false;
    Walk w{code, size, std::vector<Shape>(static_cast<size_t>(size + 3) / 4), std::vector<uint8_t>(static_cast<size_t>(size + 3) / 4), {}};
    if (!Reach(&w, entry, {})) return false;
    bool found = false;
    while (!w.work.empty()) {
        const int32_t pc = w.work.back();
        w.work.pop_back();
        const uint32_t word = VM_ReadU32(code + pc);
        const int32_t next = pc + static_cast<int32_t>(VM_InstructionLength(word));
        if (next > size) return false;
        Shape s = w.at[static_cast<size_t>(pc) / 4];
        const uint32_t slot = VM_WordSlot(word);
        if (next == returnPc && slot == (VM_OP_CALL & 0x1F)) {
            const uint32_t t1 = VM_WordType1(word);
            const int32_t n = static_cast<int32_t>(word & 0xFFFF) + (t1 == VM_TYPE_VARIABLE ? 2 : 0);
            Shape pending = s;
            for (int32_t i = 0; i < n; i++)
                if (!Take(&pending, VM_TYPE_VARIABLE)) return false;
            if (found && pending != *out) return false;
            *out = pending;
            found = true;
        }
        bool ends;
        if (!Step(word, code + pc + 4, &s, &ends)) return false;
        if (ends) continue;
        const bool branches = slot == (VM_OP_B & 0x1F) || slot == (VM_OP_BT & 0x1F) || slot == (VM_OP_BF & 0x1F);
        if (branches && !Reach(&w, pc + 4 * VM_WordBranchOffset(word), s)) return false;
        if (slot != (VM_OP_B & 0x1F) && next < size && !Reach(&w, next, s)) return false;
    }
    return found;
}

}  // namespace

namespace {

// The types found last: recursion abandons many frames of one code at one call.
struct PendingCache {
    const uint8_t* code = nullptr;
    int32_t size = 0, entry = -1, returnPc = -1;
    bool found = false;
    Shape types;
};

// Releases what the running code holds on the stack above the result slot at sp, up to its frame.
void ReleasePending(VMExecContext* context, uint8_t* sp, PendingCache* last) {
    auto* end = reinterpret_cast<uint8_t*>(context->frame);
    uint8_t* at = sp + 16;
    if (!end || at >= end) return;
    const int32_t entry = context->running ? context->running->codeStart : context->runEntry;
    if (last->code != context->codeBytes || last->size != context->codeSize || last->entry != entry ||
        last->returnPc != context->pc) {
        last->code = context->codeBytes;
        last->size = context->codeSize;
        last->entry = entry;
        last->returnPc = context->pc;
        last->types.clear();
        last->found = PendingTypes(context->codeBytes, context->codeSize, entry, context->pc, &last->types);
    }
    if (!last->found) return;
    int64_t bytes = 0;
    for (uint8_t t : last->types) bytes += VM_StackEntrySize(t);
    if (bytes != end - at) return;
    // The top entry first, at the lowest address.
    for (auto it = last->types.rbegin(); it != last->types.rend(); ++it) {
        if (*it == VM_TYPE_VARIABLE) {
            RValue v = VM_LoadValue(at);
            RValue_Free(&v);
        } else if (*it == VM_TYPE_STRING) {
            StringHandle_Release(VM_Load<uint32_t>(at));
        }
        at += VM_StackEntrySize(*it);
    }
}

}  // namespace

uint8_t* VM_UnwindAbandoned(uint8_t* sp, VMExecContext* context) {
    PendingCache last;
    ReleasePending(context, sp, &last);
    while (context->callDepth > 0) {
        sp = VM_Unwind(sp, context);
        ReleasePending(context, sp, &last);
    }
    return sp;
}

// What a code still holds on the value stack where a run abandons it at the call-depth limit. Entries are
// raw typed bytes, so their types are found from the code: the entry types are followed from the code's
// start along every path to the call that was abandoned (and, where the call lies in a handler's code, from
// the handlers of the frame's try records and of the try blocks the code enters with constant targets). A with-block's record is an entry of its own whose size is read
// from the record itself. Where the code does something this does not follow, or the types found do not
// fill the held bytes exactly, nothing is released.
#include <algorithm>
#include <cstring>
#include <vector>

#include "script/bytecode.h"
#include "script/function_table.h"
#include "script/js_try.h"
#include "script/string_handles.h"
#include "script/vm_frame.h"
#include "script/vm_handlers.h"

namespace {

constexpr uint32_t kRefTargetImmediate = 1u << 29;
constexpr uint32_t kRefTargetPlus100000 = 1u << 30;
constexpr uint32_t kRefNoIndex = 1u << 31;
constexpr size_t kMostEntries = 4096;
// Entries besides the data types: a with-block record, and int32 entries known to hold -9 or -10 (a
// variable target taken from the stack that names an object, or an object and a key, beneath it).
constexpr uint8_t kWithRecord = 16;
constexpr uint8_t kInt32Minus9 = 17;
constexpr uint8_t kInt32Minus10 = 18;

using Shape = std::vector<uint8_t>;  // entry types, the bottom one first

struct Walk {
    const uint8_t* code;
    int32_t size;
    std::vector<Shape> at;        // the shape each instruction start finds (by pc / 4)
    std::vector<uint8_t> reached;  // whether a path reached it
    std::vector<int32_t> work;
};

// The data type an entry is read as.
uint8_t TypeOf(uint8_t entry) {
    return entry == kInt32Minus9 || entry == kInt32Minus10 ? static_cast<uint8_t>(VM_TYPE_INT32) : entry;
}

bool Take(Shape* s, uint32_t type) {
    if (s->empty() || TypeOf(s->back()) != type) return false;
    s->pop_back();
    return true;
}

// An int32 entry of a known value.
uint8_t Int32Entry(int32_t value) {
    return value == -9 ? kInt32Minus9 : value == -10 ? kInt32Minus10 : static_cast<uint8_t>(VM_TYPE_INT32);
}

// The fixed size of an entry (0 for a with-block record, whose size its words give).
int32_t EntryBytes(uint8_t entry) { return entry == kWithRecord ? 0 : VM_StackEntrySize(TypeOf(entry)); }

// Takes the entries that fill exactly `bytes` from the top of the shape into *taken (the top one last);
// false when they do not, or a with-block record lies among them.
bool TakeBytes(Shape* s, int32_t bytes, Shape* taken) {
    size_t n = 0;
    int32_t sum = 0;
    while (sum < bytes) {
        if (n == s->size()) return false;
        const uint8_t entry = (*s)[s->size() - 1 - n];
        if (entry == kWithRecord) return false;
        sum += EntryBytes(entry);
        n++;
    }
    if (sum != bytes) return false;
    taken->assign(s->end() - static_cast<std::ptrdiff_t>(n), s->end());
    s->resize(s->size() - n);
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

// The entries a variable reference takes from the stack (index, then target, then the object and key of
// the targets that name them), as the push and pop handlers take them. A target taken from the stack names
// an object only where the code pushed -9 or -10 as a constant.
bool TakeReference(uint32_t word, const uint8_t* operand, Shape* s) {
    const uint32_t r = VM_WordHasOperand(word) ? VM_ReadU32(operand) : (kRefTargetImmediate | kRefNoIndex);
    if (!(r & kRefNoIndex) && !Take(s, VM_TYPE_INT32)) return false;
    int32_t target = VM_WordImmediate(word);
    if (!(r & kRefTargetImmediate)) {
        if (s->empty() || TypeOf(s->back()) != VM_TYPE_INT32) return false;
        target = s->back() == kInt32Minus9 ? -9 : s->back() == kInt32Minus10 ? -10 : 0;
        s->pop_back();
    }
    if (r & kRefTargetPlus100000) target += 100000;
    if (target == -9 || target == -10) {
        if (!Take(s, VM_TYPE_VARIABLE)) return false;
        if (target == -10 && !Take(s, VM_TYPE_VARIABLE)) return false;
    }
    return true;
}

// The entry type an arithmetic, bitwise or conversion instruction leaves when its selector (bits 8-11)
// picks the object layer's semantics, or -1 for the standard semantics (every selector while the layer is
// off; the standard handlers do not look at it).
int32_t ObjectLayerResult(uint32_t slot, uint32_t selector) {
    constexpr int32_t kValueEntry = VM_TYPE_VARIABLE, kBoolEntry = VM_TYPE_BOOL;
    if (selector == 0 || !g_Script.objects.objectLayerOn) return -1;
    switch (slot) {
    case VM_OP_ADD:
    case VM_OP_AND:
    case VM_OP_OR:
    case VM_OP_XOR:
    case VM_OP_SHL:
    case VM_OP_SHR:
        return kValueEntry;
    case VM_OP_SUB:
    case VM_OP_MUL:
    case VM_OP_DIV:
    case VM_OP_MOD:
        return selector == 1 ? kValueEntry : -1;
    case VM_OP_NEG:
        return selector <= 2 ? kValueEntry : -1;
    case VM_OP_NOT:
        return selector == 1 ? kBoolEntry : selector == 2 ? kValueEntry : -1;
    case VM_OP_CONV:
        return (selector & 1) ? kBoolEntry : (selector & 2) ? kValueEntry : -1;
    default:
        return -1;
    }
}

// Where an instruction goes on: the shape after it, and the shape its branch takes (its own, as popenv's
// branch back into the block keeps the record the fall-through drops).
struct After {
    Shape next;
    Shape branch;
    bool ends = false;  // ret and exit
};

// The shapes after the instruction at pc; false where this does not follow it.
bool Step(uint32_t word, const uint8_t* operand, const Shape& before, After* after) {
    const uint32_t t1 = VM_WordType1(word), t2 = VM_WordType2(word);
    const uint32_t slot = VM_WordSlot(word);
    Shape* s = &after->next;
    *s = before;
    after->ends = false;
    if (const int32_t result = ObjectLayerResult(slot, (word >> 8) & 0xF); result >= 0) {
        // The object layer's forms read their operands as values and leave one entry of their own.
        const bool binary = slot != VM_OP_CONV && slot != VM_OP_NEG && slot != VM_OP_NOT;
        if (!Take(s, t1) || (binary && !Take(s, t2))) return false;
        s->push_back(static_cast<uint8_t>(result));
        return true;
    }
    switch (slot) {
    case VM_OP_PUSH & 0x1F:
        if (t1 == VM_TYPE_VARIABLE) {
            if (!TakeReference(word, operand, s)) return false;
            s->push_back(VM_TYPE_VARIABLE);
        } else if (t1 == VM_TYPE_IMMEDIATE) {
            s->push_back(Int32Entry(VM_WordImmediate(word)));
        } else if (t1 == VM_TYPE_INT32) {
            s->push_back(Int32Entry(VM_ReadI32(operand)));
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
        s->push_back(Int32Entry(VM_WordImmediate(word)));
        return true;
    case VM_OP_POP & 0x1F:
        if (t1 == VM_TYPE_IMMEDIATE) {
            // Exchange: the top entry moves below the entries that fill d bytes beneath it, then the
            // entries that fill a bytes leave the top.
            const int32_t size = VM_StackEntrySize(t2);
            const int32_t d = static_cast<int8_t>(word & 0xFF) * 4;
            const int32_t a = static_cast<int8_t>((word >> 8) & 0xFF) * 4;
            if (size > 0 && d > 0) {
                if (t2 > VM_TYPE_STRING || s->empty() || TypeOf(s->back()) != t2) return false;
                const uint8_t top = s->back();
                s->pop_back();
                Shape passed;
                if (!TakeBytes(s, d, &passed)) return false;
                s->push_back(top);
                s->insert(s->end(), passed.begin(), passed.end());
            }
            Shape dropped;
            return a >= 0 && TakeBytes(s, a, &dropped);
        }
        if (t1 == VM_TYPE_INT32) return Take(s, t2) && TakeReference(word, operand, s);
        if (t1 != VM_TYPE_VARIABLE || !TakeReference(word, operand, s)) return false;
        if (t2 == VM_TYPE_DELETE) {
            s->push_back(VM_TYPE_VARIABLE);  // whether the name was deleted
            return true;
        }
        return t2 == VM_TYPE_DECLARE || Take(s, t2);
    case VM_OP_DUP & 0x1F: {
        const uint32_t n = word & 0xFFFF;
        const size_t count = (n & 0xFF00) == 0 ? (n & 0xFF) + 1 : ((n >> 4) & 0xF) + (n & 0xF);
        if (t1 > VM_TYPE_STRING || s->size() < count) return false;
        for (size_t i = s->size() - count; i < s->size(); i++)
            if (TypeOf((*s)[i]) != t1) return false;
        if ((n & 0xFF00) == 0) {
            const Shape copies(s->end() - static_cast<std::ptrdiff_t>(count), s->end());
            s->insert(s->end(), copies.begin(), copies.end());
        } else if (t1 != VM_TYPE_VARIABLE) {
            return false;
        }
        return true;
    }
    case VM_OP_CONV & 0x1F:
        if (t2 > VM_TYPE_STRING || !Take(s, t1)) return false;
        s->push_back(static_cast<uint8_t>(t2));
        return true;
    case VM_OP_NEG & 0x1F:
    case VM_OP_NOT & 0x1F:
        if (s->empty() || TypeOf(s->back()) != t1) return false;
        s->back() = TypeOf(s->back());
        return true;
    case VM_OP_SET & 0x1F:
        if (!Take(s, t1) || !Take(s, t2)) return false;
        s->push_back(VM_TYPE_BOOL);
        return true;
    case VM_OP_BT & 0x1F:
    case VM_OP_BF & 0x1F:
        if (!Take(s, VM_TYPE_BOOL)) return false;
        after->branch = *s;
        return true;
    case VM_OP_B & 0x1F:
        after->branch = *s;
        return true;
    case VM_OP_CALL & 0x1F: {
        const int32_t n = static_cast<int32_t>(word & 0xFFFF) + (t1 == VM_TYPE_VARIABLE ? 2 : 0);
        if (t1 != VM_TYPE_INT32 && t1 != VM_TYPE_VARIABLE) return false;
        for (int32_t i = 0; i < n; i++)
            if (!Take(s, VM_TYPE_VARIABLE)) return false;
        s->push_back(VM_TYPE_VARIABLE);
        return true;
    }
    case VM_OP_PUSHENV & 0x1F:
        // The target (a value for the object form), then the record; the branch (no instance to visit)
        // goes to the block's popenv with the record laid.
        if (!Take(s, (word & 0x00800000u) ? VM_TYPE_VARIABLE : VM_TYPE_INT32)) return false;
        s->push_back(kWithRecord);
        after->branch = *s;
        return true;
    case VM_OP_POPENV & 0x1F:
        if (s->empty() || s->back() != kWithRecord) return false;
        after->branch = *s;  // back into the block for the next instance
        s->pop_back();
        return true;
    case VM_OP_RET & 0x1F:
    case VM_OP_EXIT & 0x1F:
        after->ends = true;
        return true;
    case VM_OP_POPZ & 0x1F:
    case VM_OP_BREAK & 0x1F:  // also the older layout's discard
        if (VM_WordOpcode(word) == VM_OP_BREAK) return true;  // the index check leaves its entry
        return t1 > VM_TYPE_STRING || Take(s, t1);
    default:
        if (slot >= VM_OP_MUL && slot <= VM_OP_SHR) {
            uint32_t result;
            if (!Take(s, t1) || !Take(s, t2) || !BinaryResult(t2, t1, &result)) return false;
            s->push_back(static_cast<uint8_t>(result));
            return true;
        }
        return false;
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
// where that is not found. Paths start at `entry` with nothing held and at each of `handlers` with the
// thrown value alone.
bool PendingTypes(const uint8_t* code, int32_t size, int32_t entry, const std::vector<int32_t>& handlers,
                  int32_t returnPc, Shape* out) {
    if (!code || size <= 0 || entry < 0 || entry >= size) return false;
    Walk w{code, size, std::vector<Shape>(static_cast<size_t>(size + 3) / 4), std::vector<uint8_t>(static_cast<size_t>(size + 3) / 4), {}};
    if (!Reach(&w, entry, {})) return false;
    for (int32_t handler : handlers)
        if (!Reach(&w, handler, Shape{VM_TYPE_VARIABLE})) return false;
    bool found = false;
    After after;
    while (!w.work.empty()) {
        const int32_t pc = w.work.back();
        w.work.pop_back();
        const uint32_t word = VM_WordUnderBreakpoint(code + pc);  // the instruction a breakpoint stands in for
        const int32_t length = static_cast<int32_t>(VM_InstructionFits(word, pc, size));
        if (length == 0) return false;
        const int32_t next = pc + length;
        const Shape& s = w.at[static_cast<size_t>(pc) / 4];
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
        if (!Step(word, code + pc + 4, s, &after)) return false;
        if (after.ends) continue;
        if (VM_WordBranches(word) && !Reach(&w, pc + 4 * VM_WordBranchOffset(word), after.branch)) return false;
        if (slot != (VM_OP_B & 0x1F) && next < size && !Reach(&w, next, after.next)) return false;
    }
    return found;
}

}  // namespace

namespace {

// The types found last: recursion abandons many frames of one code at one call.
struct PendingCache {
    const uint8_t* code = nullptr;
    int32_t size = 0, entry = -1, returnPc = -1;
    std::vector<int32_t> handlers;
    bool found = false;
    Shape types;
};

// The code positions the frame's try records resume at, where the thrown value is all the frame holds.
void AddHandlersOf(const VMFrame* frame, std::vector<int32_t>* handlers) {
    for (auto* record = static_cast<const JsTryRecord*>(frame->tryList); record; record = record->next) {
        if (record->catchTarget != -1) handlers->push_back(record->catchTarget);
        else if (record->finallyTarget != -1) handlers->push_back(record->finallyTarget);
    }
}

// The constant a push of an int32 or a whole double lays, when the instruction is one.
bool PushedConstant(uint32_t word, const uint8_t* operand, int32_t* value) {
    const uint32_t slot = VM_WordSlot(word), t1 = VM_WordType1(word);
    if (slot == (VM_OP_PUSHI & 0x1F) || (slot == (VM_OP_PUSH & 0x1F) && t1 == VM_TYPE_IMMEDIATE)) {
        *value = VM_WordImmediate(word);
        return true;
    }
    if (slot != (VM_OP_PUSH & 0x1F) || !VM_WordHasOperand(word)) return false;
    if (t1 == VM_TYPE_INT32) {
        *value = VM_ReadI32(operand);
        return true;
    }
    if (t1 != VM_TYPE_DOUBLE) return false;
    double d;
    memcpy(&d, operand, sizeof d);
    if (!(d >= -1 && d < 2147483647.0) || d != static_cast<double>(static_cast<int32_t>(d))) return false;
    *value = static_cast<int32_t>(d);
    return true;
}

// The positions the code's try blocks resume at, from each entry into a try block that names them by
// constants: push, conv to a value, push, conv to a value, then the call of the try hook with the two.
void AddHandlersOfCode(const uint8_t* code, int32_t size, std::vector<int32_t>* handlers) {
    int32_t hook;
    if (!Code_Function_Find("@@try_hook@@", &hook)) return;
    uint32_t words[5] = {};
    int32_t at[5] = {-1, -1, -1, -1, -1};
    for (int32_t pc = 0; pc + 4 <= size;) {
        const uint32_t word = VM_WordUnderBreakpoint(code + pc);  // the instruction a breakpoint stands in for
        const int32_t length = static_cast<int32_t>(VM_InstructionFits(word, pc, size));
        if (length == 0) return;
        for (int i = 0; i < 4; i++) {
            words[i] = words[i + 1];
            at[i] = at[i + 1];
        }
        words[4] = word;
        at[4] = pc;
        pc += length;
        if (VM_WordSlot(word) != (VM_OP_CALL & 0x1F) || VM_WordType1(word) != VM_TYPE_INT32 || (word & 0xFFFF) != 2 ||
            !VM_WordHasOperand(word) || VM_ReadI32(code + at[4] + 4) != hook || at[0] < 0)
            continue;
        int32_t finallyTarget, catchTarget;
        auto isConvToValue = [](uint32_t w) {
            return VM_WordSlot(w) == (VM_OP_CONV & 0x1F) && VM_WordType2(w) == VM_TYPE_VARIABLE && (w & 0xFF00u) == 0;
        };
        if (!PushedConstant(words[0], code + at[0] + 4, &finallyTarget) || !isConvToValue(words[1]) ||
            !PushedConstant(words[2], code + at[2] + 4, &catchTarget) || !isConvToValue(words[3]))
            continue;
        if (catchTarget != -1) handlers->push_back(catchTarget);
        else if (finallyTarget != -1) handlers->push_back(finallyTarget);
    }
}

// The bytes the entries of the shape fill from `at` on (the top entry first), the with-block records read
// from their words; -1 where a record's words are none.
int64_t HeldBytes(const Shape& types, const uint8_t* at, const uint8_t* end) {
    const uint8_t* p = at;
    for (auto it = types.rbegin(); it != types.rend(); ++it) {
        const int64_t bytes = *it == kWithRecord ? VM_WithRecordBytes(p, end) : EntryBytes(*it);
        if (bytes < 0 || bytes > end - p) return -1;
        p += bytes;
    }
    return p - at;
}

// Releases what the running code holds on the stack above the result slot at sp, up to its frame.
void ReleasePending(VMExecContext* context, uint8_t* sp, PendingCache* last) {
    auto* end = reinterpret_cast<uint8_t*>(context->frame);
    uint8_t* at = sp + 16;
    if (!end || at >= end) return;
    const int32_t entry = context->running ? context->running->codeStart : context->runEntry;
    std::vector<int32_t> handlers;
    AddHandlersOf(context->frame, &handlers);
    if (last->code != context->codeBytes || last->size != context->codeSize || last->entry != entry ||
        last->returnPc != context->pc || last->handlers != handlers) {
        last->code = context->codeBytes;
        last->size = context->codeSize;
        last->entry = entry;
        last->returnPc = context->pc;
        last->types.clear();
        // A handler's code is followed only where the call lies outside the code reached from the start.
        last->found = PendingTypes(context->codeBytes, context->codeSize, entry, {}, context->pc, &last->types);
        last->handlers = handlers;
        if (!last->found) {
            AddHandlersOfCode(context->codeBytes, context->codeSize, &handlers);
            std::sort(handlers.begin(), handlers.end());
            handlers.erase(std::unique(handlers.begin(), handlers.end()), handlers.end());
            last->types.clear();
            if (!handlers.empty())
                last->found = PendingTypes(context->codeBytes, context->codeSize, entry, handlers, context->pc, &last->types);
        }
    }
    if (!last->found || HeldBytes(last->types, at, end) != end - at) return;
    // The top entry first, at the lowest address.
    for (auto it = last->types.rbegin(); it != last->types.rend(); ++it) {
        int64_t bytes = EntryBytes(*it);
        if (*it == VM_TYPE_VARIABLE) {
            RValue v = VM_LoadValue(at);
            RValue_Free(&v);
        } else if (*it == VM_TYPE_STRING) {
            StringHandle_Release(VM_Load<uint32_t>(at));
        } else if (*it == kWithRecord) {
            bytes = VM_WithRecordBytes(at, end);
            VM_FreeWithRecord(at);
        }
        at += bytes;
    }
}

}  // namespace

void VM_ReleaseHeldAtThrowingCall(uint8_t* sp, VMExecContext* context) {
    const int32_t at = context->currentInstruction;
    if (!context->codeBytes || at < 0 || at + 8 > context->codeSize || at + 8 != context->pc) return;
    const uint32_t word = VM_WordUnderBreakpoint(context->codeBytes + at);
    if (VM_WordSlot(word) != (VM_OP_CALL & 0x1F) || VM_WordType1(word) != VM_TYPE_INT32 || !VM_WordHasOperand(word) ||
        static_cast<uint32_t>(VM_ReadI32(context->codeBytes + at + 4)) >= 100000)
        return;
    // A built-in that throws leaves its arguments in place (released); the result slot would have been
    // the last one's.
    const int32_t n = static_cast<int32_t>(word & 0xFFFF);
    PendingCache last;
    ReleasePending(context, sp + 16 * (n - 1), &last);
}

uint8_t* VM_UnwindReleasing(uint8_t* sp, VMExecContext* context, int32_t depth) {
    PendingCache last;
    while (context->callDepth > depth) {
        sp = VM_Unwind(sp, context);
        ReleasePending(context, sp, &last);
    }
    return sp;
}

namespace {

// Whether code that leaves by running out (past its last instruction, or by a branch to or past its end) with
// `end` on the stack lets go of everything it holds: the run's result is read by the type of what the last
// instruction run leaves on top, so an entry that holds a value or a text must be that one and only one.
bool LeavesNothingHeld(const Shape& end, uint32_t last, bool fellOff) {
    bool holds = false;
    for (uint8_t entry : end) holds |= entry == VM_TYPE_VARIABLE || entry == VM_TYPE_STRING || entry == kWithRecord;
    if (!holds) return true;
    return fellOff && end.size() == 1 && VM_TopEntryType(last) == static_cast<int32_t>(TypeOf(end.back()));
}

}  // namespace

bool VM_CodeKeepsItsStack(const uint8_t* code, int32_t size) {
    if (!code || size <= 0) return false;
    int32_t hook = -1;
    Code_Function_Find("@@try_hook@@", &hook);
    Walk w{code, size, std::vector<Shape>(static_cast<size_t>(size + 3) / 4), std::vector<uint8_t>(static_cast<size_t>(size + 3) / 4), {}};
    if (!Reach(&w, 0, {})) return false;
    After after;
    while (!w.work.empty()) {
        const int32_t pc = w.work.back();
        w.work.pop_back();
        const uint32_t word = VM_ReadU32(code + pc);
        const int32_t length = static_cast<int32_t>(VM_InstructionFits(word, pc, size));
        if (length == 0) return false;
        const Shape& s = w.at[static_cast<size_t>(pc) / 4];
        const uint32_t slot = VM_WordSlot(word), t1 = VM_WordType1(word);
        if (slot == (VM_OP_RET & 0x1F) && t1 <= VM_TYPE_STRING && (s.empty() || TypeOf(s.back()) != t1)) return false;
        if (slot == (VM_OP_CALL & 0x1F) && t1 == VM_TYPE_INT32 && hook >= 0 && VM_ReadI32(code + pc + 4) == hook)
            return false;
        if (!Step(word, code + pc + 4, s, &after)) return false;
        if (after.ends) {
            // ret and exit leave what lies below the value returned: it must hold nothing
            Shape rest = s;
            if (slot == (VM_OP_RET & 0x1F) && t1 <= VM_TYPE_STRING) rest.pop_back();
            if (!LeavesNothingHeld(rest, word, false)) return false;
            continue;
        }
        const int32_t next = pc + length;
        if (VM_WordBranches(word)) {
            const int64_t target = pc + 4 * static_cast<int64_t>(VM_WordBranchOffset(word));
            if (target >= size ? !LeavesNothingHeld(after.branch, word, false)
                               : !Reach(&w, static_cast<int32_t>(target), after.branch))
                return false;
        }
        if (slot != (VM_OP_B & 0x1F)) {
            if (next < size ? !Reach(&w, next, after.next) : !LeavesNothingHeld(after.next, word, true)) return false;
        }
    }
    return true;
}

uint8_t* VM_UnwindAbandoned(uint8_t* sp, VMExecContext* context) {
    PendingCache last;
    ReleasePending(context, sp, &last);
    return VM_UnwindReleasing(sp, context, 0);
}

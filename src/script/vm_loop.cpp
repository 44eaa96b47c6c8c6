// The interpreter loop: threaded dispatch over the prepared form of the code (script/vm_prepare.h), its
// superinstructions and single forms carrying out the common cases of the instructions in place. Every case not
// handled here (other types, other kinds, errors, stack growth, forms that have no single step) goes to the
// instruction's handler with the context brought up to date, exactly as a plain loop would; so does every
// instruction of code run without a prepared form (off a word boundary, or once a debugger came).
//
// Each case is short: a few-line check of the common case, or a routine of this file (or one of the number
// rules the handlers share, script/vm_operands.h) that gives the new stack pointer, or null to fall to the
// handler. A rule is written once, so a shortcut cannot drift from the handler behind it.
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "platform/crt.h"
#include "platform/memory.h"
#include "script/array.h"
#include "script/builtin_variables.h"
#include "script/bytecode.h"
#include "script/builtins_internal.h"
#include "script/function_table.h"
#include "script/instance.h"
#include "script/js_try.h"
#include "script/object.h"
#include "script/runtime_error.h"
#include "script/script.h"
#include "script/value_convert.h"
#include "script/vm_handlers.h"
#include "script/vm_operands.h"
#include "script/vm_buffer.h"
#include "script/vm_builtin_call.h"
#include "script/vm_coverage.h"
#include "script/vm_frame.h"
#include "script/vm_prepare.h"
#include "platform/switches.h"

namespace {

static_assert(kStepLocalSlots == kSlotIndexSize, "runs name only the locals a slot index holds");

// Kinds whose copy is the plain 16 bytes (int32 also clears the payload's upper half).
inline bool IsPlainKind(uint32_t kind) {
    constexpr uint32_t kPlain = 1u << VALUE_REAL | 1u << VALUE_BOOL | 1u << VALUE_INT64 | 1u << VALUE_INT32;
    return __builtin_expect(kind == VALUE_REAL, 1) || (kind < 32 && ((kPlain >> kind) & 1u));  // a real by one test
}

// A slot map entry's key and hash read as one word, and the word of a key and its hash, to be compared in
// one test (an empty entry, hash 0, never equals the word of a key).
static_assert(offsetof(SlotMapEntry, key) == 0 && offsetof(SlotMapEntry, hash) == 4, "key, then hash");
inline uint64_t KeyAndHashOf(const SlotMapEntry& entry) {
    uint64_t word;
    memcpy(&word, &entry, sizeof word);
    return word;
}
inline uint64_t KeyAndHash(int32_t key, int32_t hash) {
    const int32_t pair[2] = {key, hash};
    uint64_t word;
    memcpy(&word, pair, sizeof word);
    return word;
}

// The slot of a numbered variable of an object whose key is not at its home entry of the slot map: in one of
// the two entries after it (an entry of the same key is its slot wherever it lies), else the object's own
// lookup, which also makes a missing slot. Kept out of the loop, whose cases test only the home entry.
[[gnu::noinline]] RValue* ObjectSlotPastHome(KXObjectBase* object, int32_t key) {
    if (const SlotMap* map = object->slotMap) {
        const uint64_t wanted = KeyAndHash(key, SlotMap::HashOf(key));
        const uint32_t mask = static_cast<uint32_t>(map->mask);
        const uint32_t home = static_cast<uint32_t>(SlotMap::HashOf(key)) & mask;
        const SlotMapEntry& next = map->entries[(home + 1) & mask];
        if (KeyAndHashOf(next) == wanted) return next.value;
        const SlotMapEntry& second = map->entries[(home + 2) & mask];
        if (KeyAndHashOf(second) == wanted) return second.value;
    }
    return object->GetSlot(key);
}

// The slot of a numbered variable of an object: its slot map's home entry for the key when the key sits
// there (where the lookup would find it at once), else the entries past it. A variable's key is not negative,
// so its hash is key + 1; the other keys' sums are no hash a live entry holds (an empty one holds 0 for both
// words), so their test fails and the entries past the home are searched.
[[gnu::always_inline]] inline RValue* ObjectSlot(KXObjectBase* object, int32_t key) {
    if (const SlotMap* map = object->slotMap) {
        const uint32_t hash = static_cast<uint32_t>(key) + 1u;
        const SlotMapEntry& entry = map->entries[hash & static_cast<uint32_t>(map->mask)];
        if (KeyAndHashOf(entry) == (static_cast<uint64_t>(hash) << 32 | static_cast<uint32_t>(key))) return entry.value;
    }
    return ObjectSlotPastHome(object, key);
}

// A copy of a plain-kind value into a new stack entry, as a push makes it.
inline void PushPlain(uint8_t* entry, const RValue* source, uint32_t kind) {
    RValue copy = *source;
    if (kind == VALUE_INT32) copy.val.int64 = static_cast<uint32_t>(copy.val.int32);
    VM_StoreValue(entry, copy);
}

// Two plain values pushed in turn (a local's, then what a run computed above it); gives the new stack pointer.
inline uint8_t* PushPlainPair(uint8_t* sp, const RValue* below, const RValue* above) {
    PushPlain(sp - 16, below, RValue_Kind(below));
    PushPlain(sp - 32, above, RValue_Kind(above));
    return sp - 32;
}


// A run's 8-byte constant read as a real: its double, or its int64 (kStepInt64Constant) converted.
inline double WideConstant(const VMStep* step) {
    return step->flags & kStepInt64Constant ? static_cast<double>(VM_Load<int64_t>(step->wide)) : VM_Load<double>(step->wide);
}

// A real times, plus or minus the constant of a run ending in push.d; mul/add/sub.d.v (or push.l;
// mul/add/sub.l.v, the int64 read as a real, for a step with kStepInt64Constant).
inline double ArithDouble(const VMStep* step, double a) {
    const double k = WideConstant(step);
    const uint32_t op = step->op[0];
    return op == VM_OP_MUL ? a * k : VM_RealOp(op, a, k);  // the product first: it is the common run
}

// The passed argument a run's step names (local[0]: 1 + its number), or null when it names none or one not passed.
inline const RValue* ArgumentOperand(const VMStep* step, const RValue* args, int32_t count) {
    const uint32_t n = static_cast<uint32_t>(step->local[0]) - 1u;
    if (n >= static_cast<uint32_t>(count)) return nullptr;
    const RValue* a = &args[n];
    if (!a) __builtin_unreachable();  // a passed argument is never at null: callers test the one outcome
    return a;
}

// Whether a compare-and-branch step's branch is taken for the difference d of its operands; -1 when d is
// not a number (the comparison's own test then decides).
inline int32_t TakenOnDifference(const VMStep* step, double d, double e) {
    const uint32_t taken = step->flags >> kStepTakenShift;
    if (d < -e) return static_cast<int32_t>(taken & 1);
    if (d > e) return static_cast<int32_t>(taken >> 2 & 1);
    if (d != d) [[unlikely]] return -1;
    return static_cast<int32_t>(taken >> 1 & 1);
}

// A real counter stepped by a counting step's constant, less its bound `limit`.
inline double RealCount(const VMStep* step, RValue* counter, double limit) {
    return (counter->val.real += step->op[0] == VM_OP_SUB ? -static_cast<double>(step->constant) : step->constant) - limit;
}
// A counting step's counter of a kind it takes, a real or an int64, and its bound's: the counter stepped by the
// step's constant as the arithmetic steps it (an int64 wrapping), then its difference from the bound (the int32
// constant where `bound` is null) as a comparison takes them. Out of the loop: the common count is of reals.
inline bool CountableKind(uint32_t kind) { return kind == VALUE_REAL || kind == VALUE_INT64; }
[[gnu::noinline]] double CountedDifference(const VMStep* step, RValue* counter, const RValue* bound) {
    const int32_t k = step->constant;
    const bool down = step->op[0] == VM_OP_SUB;
    if (RValue_Kind(counter) == VALUE_REAL) counter->val.real = down ? counter->val.real - k : counter->val.real + k;
    else counter->val.int64 = down ? VM_Sub64(counter->val.int64, k) : VM_Add64(counter->val.int64, k);
    const auto* c = reinterpret_cast<const uint8_t*>(counter);
    const uint32_t cc = VM_NumberClassOfKind(RValue_Kind(counter));
    if (!bound) return VM_NumberDifference(c, cc, step->wide, CLASS_I);
    return VM_NumberDifference(c, cc, reinterpret_cast<const uint8_t*>(bound), VM_NumberClassOfKind(RValue_Kind(bound)));
}

// Whether a run's own branch (bt or bf, as its step keeps it) is taken on a result.
inline bool RunBranchOn(const VMStep* step, bool result) { return step->branch == VM_OP_BF ? !result : result; }

// The difference of a value against a number constant at k of class kc, as a comparison tests it; false
// when the value is missing or not a number.
[[gnu::always_inline]] inline bool ValueDifference(const RValue* a, const uint8_t* k, uint32_t kc, double* d) {
    const uint32_t kind = a ? RValue_Kind(a) : VALUE_UNSET;
    if (kind == VALUE_REAL) [[likely]] {
        *d = a->val.real - VM_NumberDouble(k, kc);
        return true;
    }
    const uint32_t cls = VM_NumberClassOfKind(kind);
    if (cls == CLASS_BAD) return false;
    *d = VM_NumberDifference(reinterpret_cast<const uint8_t*>(a), cls, k, kc);
    return true;
}

// The text a text value holds (null for none).
inline const char* TextOf(const RValue* text) { return text->val.string ? text->val.string->text : nullptr; }
// Lets go of a text value taken off the stack: a record others hold too only counts one holder fewer.
inline void ReleaseText(RValue* text) {
    if (RValueString* record = text->val.string; record && record->refCount > 1) record->refCount--;
    else RValue_Free(text);
}

// The difference of two values a comparison takes at once, both numbers or both texts, and the epsilon
// they are equal within (none for texts); false for any other pair.
[[gnu::always_inline]] inline bool ValuesDifference(const RValue* a, const RValue* b, double* d, double* e) {
    const uint32_t ka = RValue_Kind(a), kb = RValue_Kind(b);
    if (ka == VALUE_REAL && kb == VALUE_REAL) [[likely]] {
        *d = a->val.real - b->val.real;
        *e = g_Script.values.Math_Epsilon;
        return true;
    }
    const uint32_t ca = VM_NumberClassOfKind(ka), cb = VM_NumberClassOfKind(kb);
    if (ca != CLASS_BAD && cb != CLASS_BAD) {
        *d = VM_NumberDifference(reinterpret_cast<const uint8_t*>(a), ca, reinterpret_cast<const uint8_t*>(b), cb);
        *e = g_Script.values.Math_Epsilon;
        return true;
    }
    if (ka != VALUE_STRING || kb != VALUE_STRING) return false;
    *d = VM_TextOrder(TextOf(a), TextOf(b));
    *e = 0.0;
    return true;
}

// The sum, difference, product or remainder (by the opcode) of two locals, where both hold reals and the
// single steps would compute it in place; false otherwise (a remainder by a divisor below the floor, say).
inline bool LocalsArith(const RValue* a, const RValue* b, uint32_t opcode, double* out) {
    if (!a || !b || RValue_Kind(a) != VALUE_REAL || RValue_Kind(b) != VALUE_REAL) return false;
    if (opcode == VM_OP_MOD) return VM_ModOfReals(a->val.real, b->val.real, out);
    *out = VM_RealOp(opcode, a->val.real, b->val.real);
    return true;
}

// A text as a piece of a join: a missing text counts as empty.
inline RValueTextPiece PieceOf(const char* text) {
    if (!text) text = "";
    return {text, strlen(text)};
}

// The pieces joined (as the joins of the single steps join them) into a local's slot that holds nothing to
// release or a text, which it gives up: a text value with the given flags. Where only the slot holds its record,
// the record's block holds its text and none of the pieces after the first is that text, the joined text goes
// into that block where it has room (no record is made or freed), else into a new block with room to spare that
// takes its place. Otherwise a new record of the joined text, made in one block.
void JoinIntoLocal(RValue* into, const RValueTextPiece* pieces, int32_t count, uint32_t flags) {
    size_t total = 0;
    for (int32_t i = 0; i < count; i++) total += pieces[i].length;
    RValueString* held = RValue_Kind(into) == VALUE_STRING ? into->val.string : nullptr;
    bool reuse = held && held->refCount == 1 && held->textInBlock && held->text;
    for (int32_t i = 1; reuse && i < count; i++) reuse = pieces[i].text != held->text;
    RValueString* joined;
    if (reuse) {
        joined = RValueString_Refill(held, pieces, count, total);
    } else {
        joined = RValueString_JoinPieces(pieces, count, total);
        RValue_Free(into);
    }
    into->val.string = joined;
    into->flags = flags;
    into->kind = VALUE_STRING;
}

// The texts of locals a, b and c (none: two) joined into the local `into` as JoinIntoLocal joins them, keeping
// a's flags. Kept out of the loop.
[[gnu::noinline]] void JoinLocalsIntoLocal(RValue* into, const RValue* a, const RValue* b, const RValue* c) {
    const RValueTextPiece pieces[] = {PieceOf(TextOf(a)), PieceOf(TextOf(b)), PieceOf(c ? TextOf(c) : nullptr)};
    JoinIntoLocal(into, pieces, c ? 3 : 2, a->flags);
}

// The texts of a join run (PushText_PushText_AddS_PopLocal or the run of three) joined into the local `into`
// (which holds nothing to release or a text): each read where it lies, a constant's from the string table as its
// push reads it, without entries or handles between them. The joined value keeps the first text's flags when
// that is a local's. False, with nothing done, where a local among them holds no text. Kept out of the loop.
[[gnu::noinline]] bool JoinRunIntoLocal(const VMStep* step, RValue* const* slots, RValue* into) {
    const int32_t count = step->label == kStepPushText_PushText_AddS_PushText_AddS_PopLocal ? 3 : 2;
    const int32_t places[3] = {step->constant, step->variable, VM_Load<int32_t>(step->wide)};
    RValueTextPiece pieces[3];
    uint32_t flags = 0;
    for (int32_t i = 0; i < count; i++) {
        const int32_t place = places[i];
        if (place >= 0) {
            pieces[i] = PieceOf(Script_StringText(place));
            continue;
        }
        const RValue* text = slots[~place];
        if (!text || RValue_Kind(text) != VALUE_STRING) return false;
        if (i == 0) flags = text->flags;
        pieces[i] = PieceOf(TextOf(text));
    }
    JoinIntoLocal(into, pieces, count, flags);
    return true;
}

// A comparison's result kept in a slot as a bool value.
inline bool IsRealOrBool(uint32_t kind) { return kind == VALUE_REAL || kind == VALUE_BOOL; }

// Two numbers' truths (a real or bool above 0.5, an integer above 0) combined by a table of outcomes (bit 2x + y
// for the truths x of a and y of b): the outcome, or -1 when either is no number. The other number kinds' path,
// kept out of line.
[[gnu::noinline]] int32_t TruthsOfNumbersCombined(const RValue* a, const RValue* b, int32_t table) {
    const uint32_t ca = VM_NumberClassOfKind(RValue_Kind(a)), cb = VM_NumberClassOfKind(RValue_Kind(b));
    if (ca == CLASS_BAD || cb == CLASS_BAD) return -1;
    const uint32_t x = VM_NumberTruth(reinterpret_cast<const uint8_t*>(a), ca);
    const uint32_t y = VM_NumberTruth(reinterpret_cast<const uint8_t*>(b), cb);
    return static_cast<int32_t>((static_cast<uint32_t>(table) >> (x * 2 + y)) & 1);
}
// ... any numbers.
[[gnu::always_inline]] inline int32_t TruthsCombined(const RValue* a, const RValue* b, int32_t table) {
    if (!IsRealOrBool(RValue_Kind(a)) || !IsRealOrBool(RValue_Kind(b))) [[unlikely]]
        return TruthsOfNumbersCombined(a, b, table);
    // reals and bools hold their number as a real
    const uint32_t x = a->val.real > 0.5, y = b->val.real > 0.5;
    return static_cast<int32_t>((static_cast<uint32_t>(table) >> (x * 2 + y)) & 1);
}

inline void StoreBool(RValue* into, bool v) {
    RValue out;
    out.val.real = static_cast<double>(static_cast<int32_t>(v));
    out.flags = 0;
    out.kind = VALUE_BOOL;
    *into = out;
}

// A comparison's outcome a run keeps in a local: by conv.b.v and pop.v.v, or by pop.v.b (bit 0 of the step's op[1]),
// which clears the index error as the typed pop does; negated by a not.b.b before them (bit 1).
inline void KeepBool(const VMStep* step, RValue* into, bool v) {
    StoreBool(into, v != (step->op[1] >> 1));
    if (step->op[1] & 1) g_Script.values.ArrayIndexError.failed = 0;
}

// An int32 quotient (div) or remainder (mod) by a divisor that is not 0, by the opcode that names it.
inline int32_t IntDivision(uint32_t opcode, int32_t a, int32_t b) {
    return opcode == VM_OP_MOD ? VM_Rem32(a, b) : VM_Div32(a, b);
}

// Whether a slot's old value holds nothing to release, so that a plain number may go over it.
inline bool HoldsNothing(uint32_t kind) { return IsPlainKind(kind) || kind == VALUE_UNSET || kind == VALUE_UNDEFINED; }

// A plain value as a slot keeps it: an int32's payload has its upper half cleared.
inline RValue Widened(RValue value) {
    if (RValue_Kind(&value) == VALUE_INT32) value.val.int64 = static_cast<uint32_t>(value.val.int32);
    return value;
}

// The slot of numbered variable `id` of self, or null when there is no self or it has no slots, or it is
// the global object (whose slots are numbered by the global names).
[[gnu::always_inline]] inline RValue* SelfSlot(CInstance* self, int32_t id) {
    return self && self->slotCount > 0 && self != g_Script.globals.GlobalObject ? ObjectSlot(self, id - kVariableIdBase)
                                                                               : nullptr;
}

// The instance whose id is `target` (null: no such instance, one being destroyed, or a target that is no
// instance id: an object index, all, noone).
[[gnu::always_inline]] inline CInstance* TargetInstance(int32_t target) {
    if (target < kVariableIdBase) return nullptr;
    CInstance* instance = Instance_Find(target);
    return instance && !instance->i_marked ? instance : nullptr;
}

// The slot of numbered variable `id` of that instance (null where there is none).
[[gnu::always_inline]] inline RValue* TargetSlot(int32_t target, int32_t id) {
    CInstance* instance = TargetInstance(target);
    return instance ? SelfSlot(instance, id) : nullptr;
}

// The slot of numbered variable `id` of the global object, or null when it keeps its variables by name.
[[gnu::always_inline]] inline RValue* GlobalSlot(int32_t id) {
    KXObjectBase* global = g_Script.globals.GlobalObject;
    return global && global->slotCount > 0 ? ObjectSlot(global, id - kVariableIdBase) : nullptr;
}

// The whole variable a run names by its scope (VMStepScope): a local's slot from the slot index (`local`), or
// the variable `id` of self, other or the global object; null where it has no slot.
[[gnu::always_inline]] inline const RValue* RunVariable(uint32_t scope, const RValue* local, int32_t id, const VMExecContext* context) {
    switch (scope) {
    case kStepScopeLocal: return local;
    case kStepScopeSelf: return SelfSlot(context->self, id);
    case kStepScopeOther: return SelfSlot(context->other, id);
    default: return GlobalSlot(id);
    }
}

// ... of a run that names a variable of self, other or the global object (`variable` of `scope`).
[[gnu::always_inline]] inline RValue* ScopedSlot(const VMStep* step, const VMExecContext* context) {
    return const_cast<RValue*>(RunVariable(step->scope, nullptr, step->variable, context));
}

// A variable's number with an int32 constant, by the variable's kind (VM_RealWithInt for a real, VM_Int64WithInt
// for an int64): the outcome in `out`, with the variable's kind and flags. False for other kinds, and where the
// handler reports the divisor.
[[gnu::always_inline]] inline bool ValueWithInt(uint32_t opcode, const RValue& a, int32_t k, RValue* out) {
    const uint32_t kind = RValue_Kind(&a);
    out->flags = a.flags;
    out->kind = a.kind;
    if (kind == VALUE_REAL) [[likely]] return VM_RealWithInt(opcode, a.val.real, k, &out->val.real);
    return kind == VALUE_INT64 && VM_Int64WithInt(opcode, a.val.int64, k, &out->val.int64);
}
// ... its truth, as conv.v.b takes it: a real above one half, an int64 above zero.
inline bool ValueTruth(const RValue& v) { return RValue_Kind(&v) == VALUE_REAL ? v.val.real > 0.5 : v.val.int64 > 0; }

// A value a push takes whole from a variable: a plain number copied, or a text whose record gains a
// reference. False for any other kind (the handler then reads it).
[[gnu::always_inline]] inline bool PushWhole(uint8_t* entry, const RValue* source) {
    const uint32_t kind = RValue_Kind(source);
    if (IsPlainKind(kind)) [[likely]] {
        PushPlain(entry, source, kind);
        return true;
    }
    if (kind != VALUE_STRING) return false;
    if (source->val.string) source->val.string->refCount++;
    VM_StoreValue(entry, *source);
    return true;
}

// The kind of value a pop of value type `type` (d, i, l, b, s or v) stores from its entry at sp, as
// VM_ReadPopValue reads it.
[[gnu::always_inline]] inline uint32_t PoppedKind(uint32_t type, const uint8_t* sp) {
    return type == VM_TYPE_VARIABLE ? VM_EntryKind(sp)
           : type == VM_TYPE_STRING ? VALUE_STRING
           : type == VM_TYPE_BOOL   ? VALUE_BOOL
                                    : VALUE_REAL;
}

// A value from the stack at sp, of a pop's value type (a plain number or a text, its reference moving; a typed
// entry as the handler reads it), over a slot that holds a plain number, nothing or a text (released): the end of
// the entry, or null where the handler stores it. `keepFlags` keeps a set slot's own flags (the global object's).
[[gnu::always_inline]] inline uint8_t* PopWhole(RValue* slot, uint8_t* sp, bool keepFlags, uint32_t type) {
    const uint32_t kind = PoppedKind(type, sp), old = RValue_Kind(slot);
    if (!IsPlainKind(kind) && kind != VALUE_STRING) return nullptr;
    if (keepFlags ? !(IsPlainKind(old) || old == VALUE_UNDEFINED || old == VALUE_STRING)
                  : !(HoldsNothing(old) || old == VALUE_STRING))
        return nullptr;
    const uint32_t flags = slot->flags;
    if (old == VALUE_STRING) RValue_Free(slot);
    RValue value;
    bool ok;
    uint8_t* const end = VM_ReadPopValue(type, sp, &value, &ok);
    if (kind != VALUE_STRING) value = Widened(value);
    if (keepFlags) value.flags = flags;
    *slot = value;
    g_Script.values.ArrayIndexError.failed = 0;
    return end;
}

// PopWhole made for the common types at compile time: a value entry (pop.v.v) and a bool (pop.v.b, what a
// condition is stored by).
[[gnu::always_inline]] inline uint8_t* PopWholeOfType(RValue* slot, uint8_t* sp, bool keepFlags, uint32_t type) {
    switch (type) {
    case VM_TYPE_VARIABLE: return PopWhole(slot, sp, keepFlags, VM_TYPE_VARIABLE);
    case VM_TYPE_BOOL: return PopWhole(slot, sp, keepFlags, VM_TYPE_BOOL);
    default: return PopWhole(slot, sp, keepFlags, type);
    }
}

// A value from the stack whole into a variable's slot (null: no slot), as PopWhole takes it; null where the
// handler stores it.
[[gnu::always_inline]] inline uint8_t* PopWholeVariable(RValue* slot, uint8_t* sp, bool keepFlags,
                                                        uint32_t type = VM_TYPE_VARIABLE) {
    if (!slot) return nullptr;
    return PopWholeOfType(slot, sp, keepFlags, type);
}

// The slot of local slot number `slot` for a single step, looked up and put in the slot index when the index
// does not hold it yet (the handler would look it up too); null where the handler reads no slot.
inline RValue* StepLocal(VMExecContext* context, int32_t slot, RValue* const** slots) {
    if (static_cast<uint32_t>(slot) < static_cast<uint32_t>(kSlotIndexSize) && (*slots)[slot]) [[likely]]
        return (*slots)[slot];
    KXObjectBase* locals = context->locals;
    if (slot < 0 || !locals || locals->slotCount <= 0) return nullptr;
    if (slot >= kSlotIndexSize) return ObjectSlot(locals, slot);  // past the index: the slot map's own lookup
    RValue* found = locals->IndexedSlot(slot);
    *slots = locals->slotIndex;
    return found;
}

// The row of a packed element index (not negative) and the element's column in it; null past the last row.
[[gnu::always_inline]] inline RValueArrayRow* ElementRow(const RValueArray* record, int32_t index, int32_t* column) {
    int32_t row = 0;
    if (index >= ARRAY_INDEX_STRIDE) [[unlikely]] {
        row = static_cast<int32_t>(static_cast<uint32_t>(index) / ARRAY_INDEX_STRIDE);
        index -= row * ARRAY_INDEX_STRIDE;
    }
    *column = index;
    if (row >= record->rowCount) return nullptr;
    RValueArrayRow* r = &record->rows[row];
    if (!r) __builtin_unreachable();  // an array with rows has their block
    return r;
}

// The int32 conv.v.i makes of a local's value that is a real or an int32, into *part; false for other kinds.
inline bool IndexPart(const RValue* value, int32_t* part) {
    if (!value) return false;
    const uint32_t kind = RValue_Kind(value);
    *part = kind == VALUE_REAL ? Crt_DoubleToInt32(value->val.real) : value->val.int32;
    return kind == VALUE_REAL || kind == VALUE_INT32;
}

// The element at `index` of the array a variable's slot holds when it exists and holds a plain number or a
// text (the variable then owns the array if nothing did), else null.
inline const RValue* WholeElement(RValue* slot, int32_t index) {
    RValueArray* record = RValue_Kind(slot) == VALUE_ARRAY ? slot->val.array : nullptr;
    if (!record || index < 0) return nullptr;
    int32_t column;
    const RValueArrayRow* row = ElementRow(record, index, &column);
    if (!row || column >= row->length) return nullptr;
    const RValue* element = &row->values[column];
    if (!IsPlainKind(RValue_Kind(element)) && RValue_Kind(element) != VALUE_STRING) return nullptr;
    if (!record->owner) record->owner = slot;
    return element;
}

// An element WholeElement gave, pushed at entry as the element push pushes it: the lookup and index failure
// flags are cleared (after the push, which so reads the element's kind once).
[[gnu::always_inline]] inline void PushElementAt(uint8_t* entry, const RValue* element) {
    PushWhole(entry, element);
    g_Script.variables.Variable_LookupFailed = 0;
    g_Script.values.ArrayIndexError.failed = 0;
}

// A value from the stack into element `index` of the array a local holds, the stack's reference moving into it:
// in place where the array's own write would put it so (StoreElementInPlace), else by that write.
[[gnu::noinline]] void StoreLocalElementSlow(RValue* slot, RValue taken, int32_t index) {
    RValue* value = &taken;
    const uint32_t kind = RValue_Kind(value);
    RValueArray* record = RValue_Kind(slot) == VALUE_ARRAY ? slot->val.array : nullptr;
    g_Script.values.ArrayIndexError.failed = 0;
    if (record && IsPlainKind(kind) && index >= 0 && (record->owner == slot || record->refCount == 1)) {
        int32_t column;
        RValueArrayRow* r = ElementRow(record, index, &column);
        RValue* element = nullptr;
        if (r && column < r->length) {
            element = &r->values[column];
            if (!HoldsNothing(RValue_Kind(element))) element = nullptr;
        } else if (r && column == r->length && column < r->capacity) {
            element = &r->values[r->length++];  // the next element, within the block
        } else {
            element = Array_GetElementForWrite(slot, index);
        }
        if (element) {
            if (!record->owner) record->owner = slot;
            *element = Widened(*value);
            return;
        }
    }
    Array_SetElement(slot, value, index);
    if (!IsPlainKind(kind)) RValue_Free(value);
}
// The common case of a store into an element, in place: a number over a number, or appended within the
// row's block, where the slot owns the array. False (nothing done) for every other case.
[[gnu::always_inline]] inline bool StoreElementInPlace(RValue* slot, const RValue* value, int32_t index) {
    RValueArray* record = RValue_Kind(slot) == VALUE_ARRAY ? slot->val.array : nullptr;
    if (!record || record->owner != slot || !IsPlainKind(RValue_Kind(value)) || index < 0) return false;
    int32_t column;
    RValueArrayRow* r = ElementRow(record, index, &column);
    RValue* element = nullptr;
    if (r && column < r->length) {
        if (IsPlainKind(RValue_Kind(&r->values[column]))) element = &r->values[column];
    } else if (r && column == r->length && column < r->capacity) {
        element = &r->values[r->length++];
    }
    if (!element) return false;
    g_Script.values.ArrayIndexError.failed = 0;
    *element = Widened(*value);
    return true;
}
// A store into an element of a local's array: in place where it can be, else as the array's own write.
[[gnu::always_inline]] inline void StoreLocalElement(RValue* slot, RValue value, int32_t index) {
    if (StoreElementInPlace(slot, &value, index)) [[likely]] return;
    StoreLocalElementSlow(slot, value, index);
}

// ---- The cases' routines: each gives the new stack pointer, or null where the handler must run ----------

// Add, subtract or multiply (`op`) of two values held whole into the left one (keeping its flags), by the
// handler's rule of promotion for reals and int64s; false for other kinds.
[[gnu::always_inline]] inline bool WholeArith(uint32_t op, uint8_t* left, const uint8_t* right) {
    const uint32_t kl = VM_EntryKind(left), kr = VM_EntryKind(right);
    if (kl == VALUE_REAL && kr == VALUE_REAL) {
        VM_Store(left, VM_RealOp(op, VM_Load<double>(left), VM_Load<double>(right)));
        return true;
    }
    if (kl == VALUE_INT64 && kr == VALUE_INT64) {
        const int64_t x = VM_Load<int64_t>(left), y = VM_Load<int64_t>(right);
        VM_Store(left, op == VM_OP_ADD ? VM_Add64(x, y) : op == VM_OP_SUB ? VM_Sub64(x, y) : VM_Mul64(x, y));
        return true;
    }
    if ((kl != VALUE_REAL && kl != VALUE_INT64) || (kr != VALUE_REAL && kr != VALUE_INT64)) return false;
    VM_StoreReal(left, VM_RealOp(op, VM_NumberDouble(left, kl == VALUE_REAL ? CLASS_D : CLASS_L),
                                 VM_NumberDouble(right, kr == VALUE_REAL ? CLASS_D : CLASS_L)));
    return true;
}

// Add, subtract or multiply of two numbers (a word with no sub-operation): the common real pairs first, then any
// numeric pair, as the handler takes them; null for the rest (texts, say), which the handler computes.
template <typename OpD, typename OpL>
[[gnu::always_inline]] inline uint8_t* NumberArith(uint32_t word, uint8_t* sp, OpD opd, OpL opl) {
    if (uint8_t* fast = VM_RealArith(word, sp, opd)) [[likely]] return fast;
    if (((word >> 16) & 0xFF) == 0x22) {
        // two int32 entries: an int32, wrapping
        VM_Store(sp + 4, static_cast<int32_t>(static_cast<uint32_t>(opl(VM_Load<int32_t>(sp + 4), VM_Load<int32_t>(sp)))));
        return sp + 4;
    }
    // two variables, int64s or an int64 with a real
    if (((word >> 16) & 0xFF) == 0x55 && WholeArith(word >> 24, sp + 16, sp)) return sp + 16;
    return VM_NumberArith(word, sp, opd, opl);
}

// A plain-number element of the array a variable's slot holds (null: no slot), pushed in place of its index
// at sp (the index inside the array).
inline uint8_t* PushElement(const RValue* slot, uint8_t* sp, const uint8_t* low) {
    const RValue* element = slot && sp + 4 - 16 >= low ? WholeElement(const_cast<RValue*>(slot), VM_Load<int32_t>(sp)) : nullptr;
    if (!element) return nullptr;
    sp -= 12;
    PushElementAt(sp, element);
    return sp;
}

// Where a store into an element finds its value and its index: the index above the value (an assignment),
// or the value on top of its index (a compound assignment's store, pop.i.v).
template <bool ValueOnTop>
constexpr int32_t kElementValueAt = ValueOnTop ? 0 : 4;
template <bool ValueOnTop>
constexpr int32_t kElementIndexAt = ValueOnTop ? 16 : 0;

// A value from the stack into element (its index beside it) of the array a variable's slot holds (null: no
// slot), where the store goes in place; null otherwise.
template <bool ValueOnTop = false>
[[gnu::always_inline]] inline uint8_t* PopElementInPlace(RValue* slot, uint8_t* sp) {
    if (!slot) return nullptr;
    const RValue value = VM_LoadValue(sp + kElementValueAt<ValueOnTop>);
    return StoreElementInPlace(slot, &value, VM_Load<int32_t>(sp + kElementIndexAt<ValueOnTop>)) ? sp + 20 : nullptr;
}

// A value from the stack whole into a local's slot, the stack's reference moving into it, over a number, nothing
// or a text (released); null for other kinds. A typed entry (`type`: d, i, l, b or s) goes in as PopWhole stores it.
[[gnu::always_inline]] inline uint8_t* PopWholeLocal(RValue* slot, uint8_t* sp, uint32_t type = VM_TYPE_VARIABLE) {
    if (type != VM_TYPE_VARIABLE) return PopWholeOfType(slot, sp, false, type);
    const uint32_t kind = VM_EntryKind(sp), old = RValue_Kind(slot);
    if (kind == VALUE_ARRAY || kind == VALUE_UNSET || old == VALUE_ARRAY || old == VALUE_PTR) return nullptr;
    if (old == VALUE_STRING) RValue_Free(slot);
    memcpy(static_cast<void*>(slot), sp, sizeof(RValue));
    return sp + 16;
}

// A value from the stack (not unset) into element (its index beside it) of the array a local's slot holds.
template <bool ValueOnTop = false>
[[gnu::always_inline]] inline uint8_t* PopLocalElement(RValue* slot, uint8_t* sp) {
    StoreLocalElement(slot, VM_LoadValue(sp + kElementValueAt<ValueOnTop>), VM_Load<int32_t>(sp + kElementIndexAt<ValueOnTop>));
    return sp + 20;
}

// The common conversions by their pair of types (second, first): i.v, d.v, l.v, i.d, s.v, b.v, v.i, v.b, v.d and
// v.l.
[[gnu::always_inline]] inline uint8_t* ConvertNumber(uint32_t types, uint8_t* sp) {
    if (types == 0x52) {
        const double d = static_cast<double>(VM_Load<int32_t>(sp));
        VM_StoreReal(sp - 12, d);
        return sp - 12;
    }
    if (types == 0x25 || types == 0x45) {
        const uint32_t cls = VM_NumberClassOfKind(VM_EntryKind(sp));
        if (cls == CLASS_BAD) return nullptr;
        VM_Store<int32_t>(sp + 12, types == 0x25 ? VM_NumberInt32(sp, cls) : VM_NumberTruth(sp, cls) ? 1 : 0);
        return sp + 12;
    }
    if (types == 0x02) {
        const double d = static_cast<double>(VM_Load<int32_t>(sp));
        VM_Store(sp - 4, d);
        return sp - 4;
    }
    if (types == 0x56) {
        // A text constant made a value: the handle's reference moves into it.
        RValueString* record = StringHandle_Take(VM_Load<uint32_t>(sp));
        VM_Store<int64_t>(sp - 12, 0);
        VM_Store(sp - 12, record);
        VM_Store<uint32_t>(sp, VALUE_STRING);
        return sp - 12;
    }
    if (types == 0x54) {
        const bool v = VM_Load<int32_t>(sp) != 0;
        VM_StoreReal(sp - 12, v ? 1.0 : 0.0, VALUE_BOOL);
        return sp - 12;
    }
    if (types == 0x50 || types == 0x53) {
        const double d = types == 0x50 ? VM_Load<double>(sp) : static_cast<double>(VM_Load<int64_t>(sp));
        VM_StoreReal(sp - 8, d);
        return sp - 8;
    }
    if (types == 0x05 || types == 0x35) {
        const uint32_t cls = VM_NumberClassOfKind(VM_EntryKind(sp));
        if (cls == CLASS_BAD) return nullptr;
        if (types == 0x05) VM_Store(sp + 8, VM_NumberDouble(sp, cls));
        else VM_Store(sp + 8, VM_NumberInt64(sp, cls));
        return sp + 8;
    }
    return nullptr;
}

// The instance self is, or null.
inline CInstance* SelfInstance(const VMExecContext* context) {
    CInstance* self = context->self;
    return self && self->objectKind == OBJECT_KIND_INSTANCE ? self : nullptr;
}

// Built-in variable `id` of `instance` (null: none) pushed from its getter's value in place of the `taken` bytes
// on top of sp, or by the general push (*general set) when it gives none. A getter may run code.
uint8_t* PushFromGetter(int32_t id, CInstance* instance, int32_t taken, uint32_t word, uint8_t* sp, const uint8_t* operand,
                        VMExecContext* context, bool* general) {
    RValue out;
    out.val.int64 = 0;
    out.flags = 0;
    out.kind = VALUE_UNSET;
    *general = !g_Script.variables.builtins[id].getter(instance, ARRAY_NO_INDEX, &out) || RValue_Kind(&out) == VALUE_UNSET;
    if (*general) {
        RValue_Free(&out);
        return VM_PushVariableGeneral(word, sp, operand, context);
    }
    VM_StoreValue(sp + taken - 16, Widened(out));
    return sp + taken - 16;
}

// The code of script number `index` when the loop can enter it itself: it has code, the calls are not too
// deep and no trace is on.
inline const CCode* EnterableScript(int32_t index, const VMExecContext* context) {
    const ScriptScriptsState& scripts = g_Script.scripts;
    const CScript* script = index < scripts.count ? scripts.scripts[index] : nullptr;
    const CCode* callee = script ? script->GetCode() : nullptr;
    if (!callee || !callee->bytecode || context->callDepth >= VM_MAX_CALL_DEPTH || g_Script.vm.trace) [[unlikely]]
        return nullptr;
    return callee;
}

// The script number a plain number at sp names as script_execute reads it (truncated toward zero), or -1 for any
// other value or a number outside 0..INT32_MAX.
inline int32_t ScriptIndexAt(const uint8_t* sp) {
    switch (VM_EntryKind(sp)) {
        case VALUE_REAL: {
            const double d = VM_Load<double>(sp);
            return d > -1.0 && d < 2147483648.0 ? static_cast<int32_t>(d) : -1;
        }
        case VALUE_INT32: return VM_Load<int32_t>(sp);
        case VALUE_INT64: return static_cast<int32_t>(VM_Load<int64_t>(sp));
        default: return -1;
    }
}

// The step of byte position `at` (not negative; a multiple of 4 in code entered at a word boundary, and
// rounded down to one otherwise): steps are 32 bytes a word, so the position scaled by 8 is its offset.
inline const VMStep* StepAt(const VMStep* steps, int32_t at) {
    static_assert(sizeof(VMStep) == 32, "eight bytes of step for each byte of code");
    return reinterpret_cast<const VMStep*>(reinterpret_cast<const uint8_t*>(steps) + (static_cast<size_t>(at) & ~size_t(3)) * 8);
}

// ... for a position a step falls through to, which is a whole number of words from a word boundary.
inline const VMStep* NextStep(const VMStep* steps, intptr_t at) {
    return reinterpret_cast<const VMStep*>(reinterpret_cast<const uint8_t*>(steps) + at * 8);
}

// The steps of the running code's prepared form, made now when it has none yet (or was made from other bytes);
// none while a debugger is connected (its breakpoints change words the steps were made from) and for code entered
// off a word boundary. A view over part of a buffer, or over other bytes, gets a form of its own for the run.
const VMStep* PreparedSteps(VMExecContext* context) {
    if (Debugger_IsConnected() || (context->pc & 3) || !context->codeBytes || context->codeSize <= 0) return nullptr;
    VMBuffer* buffer = context->code;
    VMPrepared** owner = buffer && buffer->data == context->codeBytes && buffer->size == context->codeSize
                             ? &buffer->prepared : &context->viewPrepared;
    VMPrepared* prepared = *owner;
    if (!prepared || prepared->bytes != context->codeBytes || prepared->size != context->codeSize ||
        prepared->argumentLayout != g_Script.argumentReads.layout) {
        VM_FreePrepared(prepared);
        prepared = *owner = VM_Prepare(context->codeBytes, context->codeSize);
    }
    return prepared->steps;
}

// The steps of the running code at context->pc, kept with the code while the epoch stands (a call and a return
// find them at once); none while a debugger is connected or off a word boundary (those are not kept).
[[gnu::noinline]] const VMStep* FindCodeSteps(VMExecContext* context, VMStepsCache& cache, int32_t at);
// ... from `cache`, the running code's (a script's own, or the context's for the run's own code), and `at`,
// the pc the code runs on at (which the context's pc becomes when they are looked up).
[[gnu::always_inline]] inline const VMStep* KeptSteps(VMExecContext* context, VMStepsCache& cache, int32_t at) {
    if (cache.epoch == g_VMStepsEpoch && !((at & 3) | g_Script.run.debuggerConnected)) [[likely]]
        return cache.steps;
    return FindCodeSteps(context, cache, at);
}
[[gnu::always_inline]] inline const VMStep* CodeSteps(VMExecContext* context) {
    const CCode* running = context->running;
    return KeptSteps(context, running ? running->steps : context->baseSteps, context->pc);
}
// ... when they are not kept yet.
const VMStep* FindCodeSteps(VMExecContext* context, VMStepsCache& cache, int32_t at) {
    context->pc = at;
    const VMStep* steps = PreparedSteps(context);
    if (!Debugger_IsConnected() && !(context->pc & 3)) {
        // (read after the lookup, which may free a stale form and so start a new epoch)
        cache.steps = steps;
        cache.epoch = g_VMStepsEpoch;
    }
    return steps;
}

}  // namespace

// ---- The loop's moves, over its registers (see VM_Loop) -------------------------------------------------

// The coverage count (script/vm_coverage.h), compiled in only with CL_VM_COVERAGE.
#if CL_VM_COVERAGE
#define VM_COVER_ENTER(at, label) VMCover_Enter(cover, steps, code, pc, (at), (label))
#define VM_COVER_GIVE_UP(how) VMCover_GiveUp(cover, steps, code, pc, (how), __LINE__)
#define VM_COVER_HANDLER() VMCover_GiveUp(cover, steps, code, pc, kCoverToHandler, 0)
#define VM_COVER_CLOSE() VMCover_Close(cover, steps, pc)
#define VM_COVER_ONE(label) VMCover_One(label)
#else
#define VM_COVER_ENTER(at, label) ((void)0)
#define VM_COVER_GIVE_UP(how) ((void)0)
#define VM_COVER_HANDLER() ((void)0)
#define VM_COVER_CLOSE() ((void)0)
#define VM_COVER_ONE(label) ((void)0)
#endif

// The steps are looked up again only when the code changed (a call or return) or a debugger came.
#define VM_RELOAD_CODE()                           \
    do {                                           \
        VM_COVER_CLOSE();                          \
        if (context->codeBytes != code || !steps || Debugger_IsConnected()) steps = CodeSteps(context); \
        code = context->codeBytes;                 \
        size = static_cast<uint32_t>(context->codeSize); \
        next = context->pc;                        \
    } while (0)
// ... and what a handler may have moved: the stack block, the locals and their slot index, a frame's arguments.
#define VM_RELOAD_FRAME()                          \
    do {                                           \
        args = g_Script.vm.VMArgs;                 \
        argCount = g_Script.vm.VMArgCount;         \
        low = context->stack + VM_STACK_MARGIN;    \
        high = context->stack + context->stackSize; \
        slots = VM_SlotsOf(context->locals);       \
    } while (0)
#define VM_RELOAD()                                \
    do {                                           \
        VM_RELOAD_CODE();                          \
        VM_RELOAD_FRAME();                         \
    } while (0)
// The steps at `at` after a call or return: the ones the loop runs by when it runs on in the same code
// (`same`) at a word boundary and no debugger came, else `kept` (KeptSteps).
#define VM_STEPS_KEPT(same, at, kept) \
    ((same) && steps && !(((at) & 3) | g_Script.run.debuggerConnected) ? steps : (kept))
// After a call or return, which leave the stack block where it was: the registers take the code now running
// and its steps (`found`: the ones kept with it, KeptSteps).
#define VM_TAKE_CODE(found)                                                                          \
    do {                                                                                             \
        VM_COVER_CLOSE();                                                                            \
        steps = (found);                                                                             \
        code = context->codeBytes;                                                                   \
        size = static_cast<uint32_t>(context->codeSize);                                             \
    } while (0)
// A call of script code `callee` (enterable) with its n arguments at sp: its frame goes below them (the
// caller's state from the registers) and the loop carries on in its code with its slot index. With `kept`
// (KeptCallee's callee) its kept steps are current and its first step whole; with `plain` its arguments are numbers.
#define VM_ENTER_SCRIPT(callee, n, kept, plain)                                                      \
    do {                                                                                             \
        const CCode* const callee_ = (callee);                                                       \
        const int32_t n_ = (n);                                                                      \
        bool same_;                                                                                  \
        context->currentInstruction = pc;                                                            \
        sp = VM_EnterScriptFrame<true>(callee_, n_, sp, context, nullptr, nullptr, next, args, argCount, high, \
                                       &same_, &slots, (plain));                                     \
        if (sp < low) [[unlikely]] {                                                                 \
            context->pc = callee_->codeStart;                                                        \
            sp = VM_GrowStackBlock(sp, context);                                                     \
            VM_RESUME(false);                                                                        \
        }                                                                                            \
        args = reinterpret_cast<const RValue*>(sp + sizeof(VMFrame)); /* as the frame laid them */   \
        argCount = n_;                                                                               \
        const int32_t start_ = callee_->codeStart;                                                   \
        if (kept) {                                                                                  \
            VM_TAKE_CODE(callee_->steps.steps);                                                      \
            step = StepAt(steps, start_);                                                            \
            VM_DISPATCH(start_);                                                                     \
        }                                                                                            \
        VM_TAKE_CODE(VM_STEPS_KEPT(same_, start_, KeptSteps(context, callee_->steps, start_)));      \
        VM_GOTO(start_);                                                                             \
    } while (0)
// Runs `step`, the step at position `at` of the prepared form.
#define VM_DISPATCH(at)                      \
    do {                                     \
        VM_COVER_ENTER(at, step->label);     \
        pc = (at);                           \
        next = (at) + step->span;            \
        goto* kLabels[step->label];          \
    } while (0)
// Unsigned tests: a branch outside the code, a word or an operand running past its end, or a word that
// cannot run ends it. Goes to the instruction at `target`; pc stays the last instruction run when the code
// ends there.
#define VM_GOTO(target)                                                                              \
    do {                                                                                             \
        int32_t to_ = (target);                                                                      \
        if (uint64_t{static_cast<uint32_t>(to_)} + 4 > size) goto L_END;                             \
        if (steps) {                                                                                 \
            step = StepAt(steps, to_);                                                               \
            if (step->length == 0) goto L_END;                                                       \
            VM_DISPATCH(to_);                                                                        \
        }                                                                                            \
        word = VM_Load<uint32_t>(code + to_);                                                        \
        const uint32_t length_ = VM_InstructionFits(word, to_, size);                                \
        if (length_ == 0) goto L_END;                                                                \
        VM_COVER_ENTER(to_, (word >> 24) & 0x1F);                                                    \
        pc = to_;                                                                                    \
        next = to_ + length_;                                                                        \
        goto L_SLOW;                                                                                 \
    } while (0)
// Goes on to `next`, the step the current one falls through to, from a step of the prepared form. A step falls
// through at most to the code's end, where a step of length 0 ends the code.
#define VM_NEXT_STEP()                      \
    do {                                    \
        const intptr_t at_ = next;          \
        step = NextStep(steps, at_);        \
        VM_DISPATCH(at_);                   \
    } while (0)
// Goes to `to`, which the prepared form found to be a whole instruction of the code or its end: a run's branch
// target, say.
#define VM_GOTO_STEP(to)                                  \
    do {                                                  \
        const int32_t to_ = (to);                         \
        if (static_cast<uint32_t>(to_) >= size) goto L_END; \
        step = StepAt(steps, to_);                        \
        VM_DISPATCH(to_);                                 \
    } while (0)
#define VM_GOTO_TARGET() VM_GOTO_STEP(step->target)
// The common case a routine computed: on to the next instruction with the stack pointer it gave, or to
// the handler when it gave null.
#define VM_FAST_OR_SLOW(routine)         \
    do {                                 \
        uint8_t* const fast_ = (routine); \
        if (!fast_) goto L_SLOW;         \
        sp = fast_;                      \
        VM_NEXT_STEP();                       \
    } while (0)
// After a routine that ran with the context's position up to date: on to the next instruction when it
// left everything in place, else the registers are read again from the context.
#define VM_RESUME(settled)                          \
    do {                                            \
        if (settled) [[likely]] VM_NEXT_STEP();          \
        VM_RELOAD();                                \
        VM_GOTO(next);                              \
    } while (0)
// Brings the context's position up to date, for a routine that may run code or raise an error.
#define VM_SYNC()                           \
    do {                                    \
        context->currentInstruction = pc;   \
        context->pc = next;                 \
    } while (0)
// Branches count toward the message pump: a script that loops for long keeps the window answering. The count
// is read and written as a relaxed atomic only so that the compiler keeps each read where it stands (a read
// hoisted into the loop's dispatch costs every instruction one more).
inline uint32_t BranchCount() { return __atomic_load_n(&g_Script.vm.branchCounter, __ATOMIC_RELAXED); }
// Counts `n` branches at once, unless the messages are due at one of them: then `otherwise` (which leaves the
// case, for the single steps to count them). The count is read once; one branch is due where the count after
// it is a multiple of 4096.
#define VM_COUNT_BRANCHES_OR(n, otherwise)                                                   \
    do {                                                                                      \
        const uint32_t before_ = BranchCount(), n_ = (n), after_ = before_ + n_;             \
        if ((before_ & 4095) + n_ > 4095) otherwise;                                          \
        __atomic_store_n(&g_Script.vm.branchCounter, after_, __ATOMIC_RELAXED);              \
    } while (0)

// A single instruction prepared in one operand form, with a value its case does not take: its handler takes it.
#define VM_ONE_GENERAL()                         \
    do {                                         \
        VM_COVER_GIVE_UP(kCoverFallback);        \
        goto L_SLOW;                             \
    } while (0)
// The slot of a single step's local (local[0]) into `slot`: one the index does not hold yet is looked up and
// indexed here (the handler would find it but not index it for elements).
#define VM_ONE_LOCAL(slot)                                                                   \
    slot = slots[step->local[0]];                                                            \
    if (!slot && !(slot = StepLocal(context, step->local[0], &slots))) VM_ONE_GENERAL()

// Superinstructions: runs the prepared form found where they start. Each carries out its whole run at once
// when all of it takes the common cases, leaving the stack pointer, the variables and the flags as the
// single steps would; otherwise only its first instruction runs, as usual.
// The first instruction alone: it falls through to the instruction after it. The failure counts toward
// re-picking the step (VM_StepMissed).
#define VM_SUPER_FALLBACK()                                                         \
    do {                                                                            \
        VM_COVER_GIVE_UP(kCoverFallback);                                           \
        goto L_ROW_MISSED;                                                          \
    } while (0)
// The slot of a local the run names, from the slot index (the prepared form makes runs only for the slot
// numbers an index holds); null while the index does not hold it.
#define VM_RUN_LOCAL(n) slots[step->local[n]]
// A real value at sp, whole inside the stack block: a run takes the value below it only then (code whose entry
// there is narrower, or missing, goes on in single steps).
#define VM_REAL_AT_SP() (sp + 16 <= high && VM_EntryKind(sp) == VALUE_REAL)
// Whether a whole value lies at the stack pointer inside the stack block and is a plain number (or a bool).
#define VM_PLAIN_AT_SP() (sp + 16 <= high && IsPlainKind(VM_EntryKind(sp)))
// A pop may overwrite a local whose old value holds nothing to release.
#define VM_OVERWRITABLE(slot) (RValue_Kind(slot) - VALUE_STRING > VALUE_PTR - VALUE_STRING)
// On into the ret.v that ends the run (kStepThenReturn), pc left on it: the frame's return, or the handler's
// where no script frame is left.
#define VM_RUN_RETURN()                             \
    do {                                            \
        pc = next - 4;                              \
        if (context->callDepth <= 0) goto L_SLOW;   \
        goto L_RETURN_FROM_FRAME;                   \
    } while (0)
// Past the run, whose last instruction is `last` bytes long, leaving pc on that instruction.
#define VM_RUN_DONE(last)                 \
    do {                                  \
        pc = next - (last);               \
        VM_NEXT_STEP();                   \
    } while (0)
// Past the run, whose last instruction is `last` bytes long: pc is left on that instruction, as the single
// steps leave it (the code may end there). Then the unconditional branch after the run when the step took
// it in: counted as its single step counts it, and run as a single step when it is the one that pumps
// messages.
#define VM_RUN_END(last)                                                 \
    do {                                                                 \
        pc = next - (last);                                              \
        if (!(step->flags & kStepThenBranch)) VM_NEXT_STEP();            \
        pc = next;                                                       \
        VM_COUNT_BRANCHES_OR(1, {                                        \
            next = pc + 4;                                               \
            goto L_SLOW;                                                 \
        });                                                              \
        VM_GOTO_TARGET();                                                \
    } while (0)
// A compare-and-branch run's branch, counted as its single step counts it: the one that pumps messages
// runs as single steps.
#define VM_RUN_COUNT_BRANCH()                           \
    do {                                                \
        VM_COUNT_BRANCHES_OR(step->flags >= kStepJoinBranch ? 1u + step->wide[4] : 1u, { \
            VM_COVER_GIVE_UP(kCoverFallback);           \
            goto L_ROW_FIRST;                           \
        });                                             \
    } while (0)
// The end of a compare-and-branch run on `taken`, its branch counted, pc left on the branch (a join's b: on
// from the branch it goes to, kStepJoinBranch).
#define VM_RUN_BRANCH(taken)             \
    do {                                 \
        const bool taken_ = (taken);     \
        pc = next - 4;                   \
        if (step->flags & kStepJoinBranch) { \
            joinTaken = taken_;          \
            goto L_JOIN_BRANCH;          \
        }                                \
        if (taken_) VM_GOTO_TARGET();    \
        VM_NEXT_STEP();                  \
    } while (0)
// ... on a difference of its operands, `d` (within `e` they are equal): a difference that is not a number
// leaves it to the comparison's own test.
#define VM_RUN_BRANCH_ON(d, e)                                                                          \
    do {                                                                                                \
        const double runD = (d), runE = (e);                                                            \
        int32_t outcome_ = TakenOnDifference(step, runD, runE);                                           \
        if (outcome_ < 0)                                                                                 \
            outcome_ = RunBranchOn(step, VM_TestDifference(step->comparison, runD, runE));                  \
        VM_RUN_BRANCH(outcome_);                                                                          \
    } while (0)

// A comparison's outcome kept in the run's local `into`, and past the run; where the keep lies at the end of the
// && or || the run's b goes to, the branches counted first and on past it.
#define VM_KEEP_BOOL(v)                                  \
    do {                                                 \
        const bool join_ = step->flags >= kStepJoinBranch; \
        if (join_) VM_RUN_COUNT_BRANCH();                \
        KeepBool(step, into, (v));                       \
        if (!join_) VM_RUN_END(8);                       \
        pc = next - 4;                                   \
        goto L_JOIN_BRANCH;                              \
    } while (0)

void VM_Loop(VMExecContext* context, RValue* result) {
    uint8_t* sp = reinterpret_cast<uint8_t*>(context->frame);
    int32_t savedArgCount = g_Script.vm.VMArgCount;
    g_Script.vm.VMCurrentContext = context;

    // The handler slots (an instruction left general: its handler), then the superinstructions' cases by their
    // rows and the single forms' by theirs.
    static void* const kLabels[kStepLabelCount] = {
        &&L_SLOW, &&L_SLOW, &&L_SLOW, &&L_SLOW, &&L_SLOW, &&L_SLOW, &&L_SLOW, &&L_SLOW,
        &&L_SLOW, &&L_SLOW, &&L_SLOW, &&L_SLOW, &&L_SLOW, &&L_SLOW, &&L_SLOW, &&L_SLOW,
        &&L_SLOW, &&L_SLOW, &&L_SLOW, &&L_SLOW, &&L_SLOW, &&L_SLOW, &&L_SLOW, &&L_SLOW,
        &&L_SLOW, &&L_SLOW, &&L_SLOW, &&L_SLOW, &&L_SLOW, &&L_SLOW, &&L_SLOW, &&L_SLOW,
#define VM_STEP_CASE(name, label, thenBranch) &&label,
        VM_STEP_SHAPES(VM_STEP_CASE)
#undef VM_STEP_CASE
#define VM_STEP_SINGLE_CASE(name, label) &&label,
        VM_STEP_SINGLES(VM_STEP_SINGLE_CASE)
#undef VM_STEP_SINGLE_CASE
        &&L_SLOW, &&L_END_STEP,
    };
    static_assert(sizeof(kLabels) / sizeof(kLabels[0]) == kStepLabelCount, "a label for every step");

    // Register copies of the context's code position; written back before any handler runs and re-read
    // after it (a handler may call, return, grow the stack or stop the code).
    const uint8_t* code = nullptr;
    uint32_t size;
    int32_t pc;
    const uint8_t* low;  // the lowest stack pointer a push may leave without growing the block
    const uint8_t* high;  // the stack block's end
    intptr_t next;  // where the current step falls through to: past the instruction at pc, or past its run
    uint32_t word = 0;  // the word at pc, read by the steps that decode it (single steps, a run's fallback)
    const RValue* first = nullptr;  // the plain value a push takes (a local, a variable, an argument, an element)
    const RValue* operand = nullptr;  // the first operand of a run, for the runs that share their rest
    // The difference of a compare-and-branch run's operands and the epsilon it is tested within, for the
    // runs that share their branch.
    double operandDifference = 0.0, operandEpsilon = 0.0;
    double switchValue = 0.0;  // the real on top, for a chain of switch cases
    bool joinTaken = false;  // a compare-and-branch run's outcome, for the branch its join's b goes to
    bool plainArgs = false;  // a script call's arguments are all numbers, pushed by its run
    // The running frame's slot index (VM_SlotsOf its locals).
    RValue* const* slots;
    const VMStep* steps = nullptr;  // the prepared form, or null to decode each word here
    const VMStep* step = nullptr;  // the step of the instruction at pc (prepared form only)
    int32_t builtinId = 0;  // the built-in variable a push or pop names
    CInstance* builtinOwner = nullptr;  // ... and whose it is (null: no instance)
    int32_t builtinTaken = 0;  // bytes of the reference's parts on the stack: 4 for the instance's id of inst.x
    RValue builtinValue{};  // the value a pop into a built-in variable stores (read off the stack, sp past it)
    // The running frame's arguments (VMArgs and VMArgCount), kept here across calls and returns.
    const RValue* args;
    int32_t argCount;
#if CL_VM_COVERAGE
    VMCoverUnit cover;
#endif

    pc = context->currentInstruction;
    VM_RELOAD();
    VM_GOTO(next);

L_SLOW:
    VM_COVER_HANDLER();
    word = VM_Load<uint32_t>(code + pc);
    VM_SYNC();
    sp = VMHandlerTable[(word >> 24) & 0x1F](word, sp, code + pc + 4, context);
L_AFTER_HANDLER:
    // Where a routine that may run code or raise an error ran with the context's position up to date.
    if (g_Script.js.exceptionPending) [[unlikely]] sp = VM_HandlePendingException(sp, context);
    if (context->codeBytes == code && static_cast<uint32_t>(context->codeSize) == size && steps &&
        !Debugger_IsConnected()) [[likely]] {
        // The handler went on in the same code (to the next instruction, or a with-block's jump): only what it
        // may have moved is read again.
        VM_RELOAD_FRAME();
        VM_GOTO(context->pc);
    }
    VM_RELOAD();
    VM_GOTO(next);

L_PUSH_BUILTIN_OF: {
    // A built-in variable of builtinOwner, not an argument (word decoded, room for the value checked), in place of
    // the reference's parts: a float field of the instance read straight, else its getter's value, or the
    // general path when it gives none.
    const BuiltinVariable& variable = g_Script.variables.builtins[builtinId];
    if (variable.field && builtinOwner) {
        RValue value;
        RValue_InitReal(&value, builtinOwner->*variable.field);
        value.flags = 0;
        sp += builtinTaken - 16;
        VM_StoreValue(sp, value);
        VM_NEXT_STEP();
    }
    if (!variable.getter) goto L_SLOW;
    VM_SYNC();
    bool general;
    sp = PushFromGetter(builtinId, builtinOwner, builtinTaken, word, sp, code + pc + 4, context, &general);
    VM_RESUME(!general && context->pc == next && context->codeBytes == code);
}
L_PUSH_WHOLE:
    // The end of a push of a whole variable `first` (null when it has no slot; room checked): a plain number or
    // a text, else an array.
    if (!first) goto L_SLOW;
L_PUSH_SLOT:
    if (!PushWhole(sp - 16, first)) goto L_PUSH_ARRAY;
    sp -= 16;
    VM_NEXT_STEP();
L_PUSH_ARRAY:
    // push.v of a whole variable `first` holding an array (room checked): the entry takes one more reference
    // to it, and the variable owns it when nothing did, as the array's own read leaves them. pushloc and
    // pushglb, which leave the owner alone, are the handler's.
    if (RValue_Kind(first) != VALUE_ARRAY || (VM_Load<uint32_t>(code + pc) >> 24) != VM_OP_PUSH) goto L_SLOW;
    if (RValueArray* record = first->val.array) {
        if (!record->owner) record->owner = const_cast<RValue*>(first);
        record->refCount++;
    }
    g_Script.variables.Variable_LookupFailed = 0;
    g_Script.values.ArrayIndexError.failed = 0;
    sp -= 16;
    VM_StoreValue(sp, *first);
    VM_NEXT_STEP();

// ---- Single instructions, their operands decoded by the prepared form ----
L_ONE_PUSHINT:
    if (sp - 4 < low) goto L_SLOW;
    sp -= 4;
    VM_Store<int32_t>(sp, step->constant);
    VM_NEXT_STEP();
L_ONE_PUSHLOCAL:
    VM_ONE_LOCAL(first);
    if (sp - 16 < low) goto L_SLOW;
    goto L_PUSH_SLOT;
L_ONE_PUSHSELF:
    if (sp - 16 < low) goto L_SLOW;
    first = SelfSlot(context->self, step->variable);
    goto L_PUSH_WHOLE;
L_ONE_PUSHOTHER:
    if (sp - 16 < low) goto L_SLOW;
    first = SelfSlot(context->other, step->variable);
    goto L_PUSH_WHOLE;
L_ONE_PUSHGLOBAL:
    if (sp - 16 < low) goto L_SLOW;
    first = GlobalSlot(step->variable);
    goto L_PUSH_WHOLE;
L_ONE_PUSHARGUMENT: {
    const uint32_t n = static_cast<uint32_t>(step->local[0]) - 1u;
    if (n >= static_cast<uint32_t>(argCount)) VM_ONE_GENERAL();
    // (a plain number or a text)
    if (sp - 16 < low || !PushWhole(sp - 16, &args[n])) goto L_SLOW;
    sp -= 16;
    VM_NEXT_STEP();
}
L_ONE_POPLOCAL: {
    RValue* VM_ONE_LOCAL(slot);
    VM_FAST_OR_SLOW(PopWholeLocal(slot, sp, step->op[1]));
}
L_ONE_PUSHSELFBUILTIN:
    // push.v self of a built-in variable that is no argument, `variable`
    if (sp - 16 < low) goto L_SLOW;
    word = VM_Load<uint32_t>(code + pc);
    builtinId = step->variable;
    builtinOwner = SelfInstance(context);
    builtinTaken = 0;
    goto L_PUSH_BUILTIN_OF;
L_ONE_POPSELFBUILTIN:
    // pop.v.v of a plain value, or pop.v.d, .i, .l or .b (the value's type in op[1]), into a built-in variable of
    // self that is no argument, `variable`
    if (step->op[1] == VM_TYPE_VARIABLE) {
        if (!VM_PLAIN_AT_SP()) VM_ONE_GENERAL();
        builtinValue = VM_LoadValue(sp);
        sp += 16;
    } else {
        bool read;
        sp = VM_ReadPopValue(step->op[1], sp, &builtinValue, &read);
    }
    builtinId = step->variable;
    builtinOwner = SelfInstance(context);
    builtinTaken = 0;
    goto L_POP_BUILTIN_OF;
L_ONE_PUSHBUILTIN: {
    // pushbltn of a built-in variable that is no argument, `variable`: its getter's value, as the handler takes it
    // (the getter sees no instance). A getter runs any code on a context of its own: when this one is where it
    // was, go on.
    const BuiltinVariableAccessor getter = g_Script.variables.builtins[step->variable].getter;
    if (!getter || sp - 16 < low) goto L_SLOW;
    VM_SYNC();
    RValue value{};
    getter(nullptr, ARRAY_NO_INDEX, &value);
    sp -= 16;
    VM_StoreValue(sp, value);
    if (!g_Script.js.exceptionPending && context->pc == next && context->codeBytes == code) [[likely]] VM_NEXT_STEP();
    goto L_AFTER_HANDLER;
}
L_ONE_POPSELF:
    VM_FAST_OR_SLOW(PopWholeVariable(SelfSlot(context->self, step->variable), sp, false, step->op[1]));
L_ONE_POPOTHER:
    VM_FAST_OR_SLOW(PopWholeVariable(SelfSlot(context->other, step->variable), sp, false, step->op[1]));
L_ONE_POPGLOBAL:
    VM_FAST_OR_SLOW(PopWholeVariable(GlobalSlot(step->variable), sp, true, step->op[1]));
L_ONE_PUSHONTARGET:
    // the instance's id in place of which the value goes
    first = TargetSlot(VM_Load<int32_t>(sp), step->variable);
    if (!first || sp + 4 - 16 < low || !PushWhole(sp + 4 - 16, first)) goto L_SLOW;
    sp -= 12;
    VM_NEXT_STEP();
L_ONE_PUSHONOBJECT: {
    if (sp - 16 < low) goto L_SLOW;
    CInstance* instance = Variable_ReadTarget(step->constant);
    first = instance ? SelfSlot(instance, step->variable) : nullptr;
    goto L_PUSH_WHOLE;
}
L_ONE_POPONTARGET:
    // the instance's id on top, the value beneath
    VM_FAST_OR_SLOW(PopWholeVariable(TargetSlot(VM_Load<int32_t>(sp), step->variable), sp + 4, false));
L_ONE_PUSHSTRING:
    // A text constant: a handle to the string table's record.
    if (sp - 4 < low) goto L_SLOW;
    sp -= 4;
    VM_Store(sp, StringHandle_Constant(step->constant));
    VM_NEXT_STEP();
L_ONE_POPVALUE:
    // popz.v of a value holding nothing to release
    if (!IsPlainKind(VM_EntryKind(sp))) VM_ONE_GENERAL();
    sp += 16;
    VM_NEXT_STEP();
L_ONE_BRANCH:
    // b, counted as its handler counts it: the branch that pumps messages runs as the handler.
    VM_COUNT_BRANCHES_OR(1, VM_ONE_GENERAL());
    VM_GOTO_TARGET();
L_ONE_PUSHLOCALELEMENT:
    VM_ONE_LOCAL(first);
    VM_FAST_OR_SLOW(PushElement(first, sp, low));
L_ONE_PUSHSELFELEMENT:
    VM_FAST_OR_SLOW(PushElement(SelfSlot(context->self, step->variable), sp, low));
L_ONE_PUSHGLOBALELEMENT:
    VM_FAST_OR_SLOW(PushElement(GlobalSlot(step->variable), sp, low));
L_ONE_POPLOCALELEMENT: {
    RValue* VM_ONE_LOCAL(slot);
    if (VM_EntryKind(sp + 4) == VALUE_UNSET) goto L_SLOW;
    VM_FAST_OR_SLOW(PopLocalElement(slot, sp));
}
L_ONE_POPSELFELEMENT:
    VM_FAST_OR_SLOW(PopElementInPlace(SelfSlot(context->self, step->variable), sp));
L_ONE_POPGLOBALELEMENT:
    VM_FAST_OR_SLOW(PopElementInPlace(GlobalSlot(step->variable), sp));
L_ONE_POPLOCALELEMENTONTOP: {
    RValue* VM_ONE_LOCAL(slot);
    if (VM_EntryKind(sp) == VALUE_UNSET) goto L_SLOW;
    VM_FAST_OR_SLOW(PopLocalElement<true>(slot, sp));
}
L_ONE_POPSELFELEMENTONTOP:
    VM_FAST_OR_SLOW(PopElementInPlace<true>(SelfSlot(context->self, step->variable), sp));
L_ONE_POPGLOBALELEMENTONTOP:
    VM_FAST_OR_SLOW(PopElementInPlace<true>(GlobalSlot(step->variable), sp));
L_ONE_DUPVALUE:
    // a value holding nothing to share copied above itself
    if (!IsPlainKind(VM_EntryKind(sp)) || sp - 16 < low) goto L_SLOW;
    sp -= 16;
    memcpy(sp, sp + 16, 16);
    VM_NEXT_STEP();
L_ONE_POPSMALL:
    sp += 4;
    VM_NEXT_STEP();
L_ONE_SETIV:
    // A real variable against an int32 entry: the bool of the comparison in place of both.
    if (VM_EntryKind(sp + 4) != VALUE_REAL) goto L_ONE_SET;
    sp += 16;
    VM_Store<int32_t>(sp, VM_TestDifference(step->comparison, VM_Load<double>(sp - 12) - static_cast<double>(VM_Load<int32_t>(sp - 16)),
                                            g_Script.values.Math_Epsilon) ? 1 : 0);
    VM_NEXT_STEP();
L_ONE_SETVV:
    // Two real variables: the bool of the comparison in place of both (texts, say, as set of any types).
    if (VM_EntryKind(sp) != VALUE_REAL || VM_EntryKind(sp + 16) != VALUE_REAL) goto L_ONE_SET;
    sp += 28;
    VM_Store<int32_t>(sp, VM_TestDifference(step->comparison, VM_Load<double>(sp - 12) - VM_Load<double>(sp - 28),
                                            g_Script.values.Math_Epsilon) ? 1 : 0);
    VM_NEXT_STEP();
// The conversions by their pair of types, decoded once: the general routine's case for that pair alone.
#define VM_ONE_CONV(types) VM_FAST_OR_SLOW(ConvertNumber(types, sp))
L_ONE_CONVVB: VM_ONE_CONV(0x45);
L_ONE_CONVVI: VM_ONE_CONV(0x25);
L_ONE_CONVVD: VM_ONE_CONV(0x05);
L_ONE_CONVVL: VM_ONE_CONV(0x35);
L_ONE_CONVBV: VM_ONE_CONV(0x54);
L_ONE_CONVDV: VM_ONE_CONV(0x50);
L_ONE_CONVLV: VM_ONE_CONV(0x53);
L_ONE_CONVSV: VM_ONE_CONV(0x56);
L_ONE_CONVID: VM_ONE_CONV(0x02);
L_ONE_CONVIV: VM_ONE_CONV(0x52);
#undef VM_ONE_CONV
// The operations by their operand types, the word decoded once: each runs the routine of the number rules for
// that word (two reals and two int32s first, inline), and a pair no routine takes (a text where a number goes,
// an array, a zero divisor) goes to the handler, which reports it.
L_ONE_ADD: {
    const uint32_t w = static_cast<uint32_t>(step->variable);
    // A text on top is joined (no number sum takes one); anything else tries the sums first.
    if (VM_Type1(w) == VM_TYPE_STRING || (VM_Type1(w) == VM_TYPE_VARIABLE && VM_EntryKind(sp) == VALUE_STRING))
        VM_FAST_OR_SLOW(VM_JoinTexts(w, sp));
    uint8_t* fast = NumberArith(w, sp, VM_AddReals, VM_Add64);
    VM_FAST_OR_SLOW(fast ? fast : VM_JoinTexts(w, sp));
}
L_ONE_SUB: VM_FAST_OR_SLOW(NumberArith(static_cast<uint32_t>(step->variable), sp, VM_SubReals, VM_Sub64));
L_ONE_MUL: VM_FAST_OR_SLOW(NumberArith(static_cast<uint32_t>(step->variable), sp, VM_MulReals, VM_Mul64));
L_ONE_DIVISION: {
    const uint32_t w = static_cast<uint32_t>(step->variable), slot = step->op[0];
    if (((w >> 16) & 0xFF) == 0x22) {
        // two int32 entries: an int32 (a divisor of 0 is the handler's to report)
        const int32_t b = VM_Load<int32_t>(sp);
        if (b == 0) goto L_SLOW;
        sp += 4;
        VM_Store(sp, IntDivision(slot, VM_Load<int32_t>(sp), b));
        VM_NEXT_STEP();
    }
    if (slot == VM_OP_DIV) VM_FAST_OR_SLOW(VM_NumberDiv(w, sp));
    uint8_t* fast = VM_RealDivision(w, sp, slot == VM_OP_MOD ? VM_ModOfReals : VM_QuotientOfReals);
    if (!fast) fast = slot == VM_OP_MOD ? VM_NumberRemainder(w, sp) : VM_NumberQuotient(w, sp);
    VM_FAST_OR_SLOW(fast);
}
L_ONE_BITOP: VM_FAST_OR_SLOW(VM_NumberBitwise(static_cast<uint32_t>(step->variable), sp, step->op[0]));
L_ONE_SHIFT:
    VM_FAST_OR_SLOW(VM_NumberShift(static_cast<uint32_t>(step->variable), sp, step->op[0] == (VM_OP_SHL & 0x1F)));
L_ONE_NEG: VM_FAST_OR_SLOW(VM_NegNumber(static_cast<uint32_t>(step->variable), sp));
L_ONE_NOT: VM_FAST_OR_SLOW(VM_NotNumber(static_cast<uint32_t>(step->variable), sp));
L_ONE_SET: {
    const uint32_t w = static_cast<uint32_t>(step->variable);
    uint8_t* fast = VM_SetNumbers(w, sp);
    VM_FAST_OR_SLOW(fast ? fast : VM_SetTexts(w, sp));
}
L_ONE_BRANCHIF: {
    // bt or bf, counted as its handler counts it: the branch that pumps messages runs as the handler.
    VM_COUNT_BRANCHES_OR(1, VM_ONE_GENERAL());
    const bool taken = RunBranchOn(step, VM_Load<int32_t>(sp) != 0);
    sp += 4;
    if (taken) VM_GOTO_TARGET();
    VM_NEXT_STEP();
}
// Arguments through every scope, built-in variables of an instance by id.
L_ONE_PUSHARGUMENTELEMENT: {
    // argument[i]: a passed argument straight from the frame, in place of the index.
    const uint32_t i = static_cast<uint32_t>(VM_Load<int32_t>(sp));
    if (i >= static_cast<uint32_t>(argCount)) VM_ONE_GENERAL();
    if (sp + 4 - 16 < low || !PushWhole(sp + 4 - 16, &args[i])) goto L_SLOW;
    sp -= 12;
    VM_NEXT_STEP();
}
L_ONE_PUSHBUILTINONTARGET:
    // inst.x, in place of the instance's id
    builtinOwner = TargetInstance(VM_Load<int32_t>(sp));
    if (!builtinOwner || sp + 4 - 16 < low) VM_ONE_GENERAL();
    word = VM_Load<uint32_t>(code + pc);
    builtinId = step->variable;
    builtinTaken = 4;
    goto L_PUSH_BUILTIN_OF;
L_ONE_POPBUILTINONTARGET:
    // inst.x = number: the instance's id on top, the number beneath
    builtinOwner = TargetInstance(VM_Load<int32_t>(sp));
    if (!builtinOwner || sp + 20 > high || !IsPlainKind(VM_EntryKind(sp + 4))) VM_ONE_GENERAL();
    builtinValue = VM_LoadValue(sp + 4);
    builtinId = step->variable;
    builtinTaken = 4;
    sp += 20;
    goto L_POP_BUILTIN_OF;
// Typed stores and wide constants.
L_ONE_PUSHWIDE:
    if (sp - 8 < low) goto L_SLOW;
    sp -= 8;
    memcpy(sp, step->wide, 8);
    VM_NEXT_STEP();
// ---- With-blocks, built-in calls off an 8-byte boundary ----
L_ONE_PUSHENV: {
    // pushenv of an id on top that names no scope the statement refuses, room for the record checked: the
    // block's record laid and its first instance made self, or past the block (to `target`) without one
    const int32_t id = VM_Load<int32_t>(sp);
    if (id == TARGET_GLOBAL || id == TARGET_LOCAL || sp + 4 - 5 * sizeof(uintptr_t) < low) goto L_SLOW;
    bool none;
    sp = VM_EnterWith(id, sp + 4, context, &none);
    if (none) VM_GOTO_TARGET();
    VM_NEXT_STEP();
}
L_ONE_POPENV: {
    // popenv at the end of a with-block's body: the next instance made self and the body (at `target`) run
    // again; past the last one, the record goes and self and other come back
    uint8_t* const more = VM_NextOfWith(sp, context);
    if (more) {
        sp = more;
        VM_GOTO_TARGET();
    }
    sp = VM_EndWith(sp, context);
    VM_NEXT_STEP();
}
// ---- Rows re-specialised to what they meet (VMStepAdapt) ----
L_ROW_MISSED:
    // A row's guard failed: the failure counts toward re-picking the step, then its first instruction runs alone,
    // by its handler. (The position is read back from the context after the count, as after a handler.)
    if (VM_StepMayAdapt(step->label)) {
        context->currentInstruction = pc;
        VM_StepMissed(steps, step, BranchCount());
        pc = context->currentInstruction;
        step = StepAt(steps, pc);
    }
L_ROW_FIRST:
    next = pc + step->length;
    goto L_SLOW;
L_ONE_ADAPTED: {
    // A re-picked row: the single form (or the handler) runs from the copy kept with the row (the step in
    // the code's steps may become the row again meanwhile, for its next run, when the wait is over).
    VMStepAdapt* adapt;
    memcpy(&adapt, step->wide, sizeof adapt);
    if (--adapt->wait == 0) [[unlikely]] VM_StepTryRow(step, adapt, BranchCount());
    step = &adapt->single;
    if (step->label < kStepFirstSuper) VM_COVER_GIVE_UP(kCoverPrepared);
    goto* kLabels[step->label];
}
// Variables of other instances.
L_ONE_POPONOBJECT: {
    // o.x = number: every instance of the object takes it (where none does, the handler reports it)
    if (!VM_PLAIN_AT_SP()) VM_ONE_GENERAL();
    RValue value = VM_LoadValue(sp);
    if (!Variable_SetNumberOnObject(step->constant, step->variable, &value)) VM_ONE_GENERAL();
    sp += 16;
    VM_NEXT_STEP();
}

// ---- Constants stored ----
L_PUSHCONST_POPVAR: {
    // A constant into a whole variable whose old value is a number, nothing or a text (released), as the pop of
    // its type stores it (the global object's variables keep their flags, and take no unset slot)
    constexpr uint32_t kTakes = 1u << VALUE_REAL | 1u << VALUE_BOOL | 1u << VALUE_INT64 | 1u << VALUE_INT32 |
                                1u << VALUE_UNDEFINED | 1u << VALUE_STRING;
    const uint32_t scope = step->scope;
    RValue* const slot = scope == kStepScopeLocal ? slots[step->local[0]] : ScopedSlot(step, context);
    if (!slot) VM_SUPER_FALLBACK();
    const uint32_t old = RValue_Kind(slot);
    if (old < 32 ? !((kTakes >> old) & 1u) : (old != VALUE_UNSET || scope == kStepScopeGlobal)) VM_SUPER_FALLBACK();
    RValuePayload value;
    if (step->op[1] == VALUE_STRING) {
        value.int64 = 0;
        value.string = StringHandle_ConstantRecord(step->constant);
    } else {
        memcpy(&value.real, step->wide, 8);
    }
    if (old == VALUE_STRING) {
        if (slot->val.string != value.string) RValue_Free(slot);
        else if (value.string) value.string->refCount--;  // the record it holds already: its reference stays
    }
    if (scope != kStepScopeGlobal) slot->flags = 0;
    slot->kind = step->op[1];
    slot->val = value;
    g_Script.values.ArrayIndexError.failed = 0;
    VM_RUN_END(8);
}

L_ONE_EXIT:
    // Out of a script frame as its case does; else the code ends here, as the handler ends it.
    if (context->callDepth > 0) {
        context->currentInstruction = pc;
        goto L_LEAVE_FRAME;
    }
    context->pc = context->codeSize;
    goto L_END;

L_PUSHLOCAL_PUSHLOCAL_OPVV_POPLOCAL: {
    // two reals (the bitwise operations on their integers), or two texts joined
    const RValue* a = VM_RUN_LOCAL(0);
    const RValue* b = VM_RUN_LOCAL(1);
    RValue* into = VM_RUN_LOCAL(2);
    if (!a || !b || !into) VM_SUPER_FALLBACK();
    if (RValue_Kind(a) == VALUE_REAL && RValue_Kind(b) == VALUE_REAL && VM_OVERWRITABLE(into)) [[likely]] {
        RValue out = *a;
        const uint32_t op = step->op[0];
        if (op == VM_OP_ADD) [[likely]]  // (the commonest, tested on its own first)
            out.val.real = a->val.real + b->val.real;
        else
            out.val.real = op == VM_OP_SUB || op == VM_OP_MUL
                               ? VM_RealOp(op, a->val.real, b->val.real)
                               : static_cast<double>(VM_BitOp(op & 0x1F, Crt_DoubleToInt64(a->val.real), Crt_DoubleToInt64(b->val.real)));
        *into = out;
        VM_RUN_END(8);
    }
    if (step->op[0] != VM_OP_ADD || RValue_Kind(a) != VALUE_STRING || RValue_Kind(b) != VALUE_STRING ||
        (!VM_OVERWRITABLE(into) && RValue_Kind(into) != VALUE_STRING))
        VM_SUPER_FALLBACK();
    // two texts joined (the joined value keeps a's flags, as the pushed entry does)
    JoinLocalsIntoLocal(into, a, b, nullptr);
    VM_RUN_END(8);
}

L_PUSHLOCAL_PUSHLOCAL_ARITHVV:
    // a op b, locals
    operand = VM_RUN_LOCAL(0);
    first = VM_RUN_LOCAL(1);
    goto L_PUSH_ARITHVV;
L_PUSHVAR_PUSHVAR_ARITHVV:
    // a op b, whole variables of any scopes
    operand = RunVariable(step->scope, slots[step->local[0]], step->variable, context);
    first = RunVariable(step->op[1], slots[step->local[1]], step->constant, context);
L_PUSH_ARITHVV: {
    // operand op first, two reals (the value keeps a's flags)
    const RValue* a = operand;
    const RValue* b = first;
    if (!a || !b || sp - 16 < low) VM_SUPER_FALLBACK();
    const bool into = step->label == kStepPushLocal_PushLocal_ArithVV && step->op[1];
    if (RValue_Kind(a) == VALUE_REAL && RValue_Kind(b) == VALUE_REAL) [[likely]] {
        RValue out = *a;
        if (!LocalsArith(a, b, step->op[0], &out.val.real)) VM_SUPER_FALLBACK();
        if (into) {
            // ... then with the 8-byte constant, into a local
            RValue* local = VM_RUN_LOCAL(2);
            if (!local || !VM_OVERWRITABLE(local)) VM_SUPER_FALLBACK();
            out.val.real = VM_RealOp(step->op[1], out.val.real, WideConstant(step));
            *local = out;
            VM_RUN_END(8);
        }
        sp -= 16;
        VM_StoreValue(sp, out);
        VM_RUN_DONE(4);
    }
    // ... or two int64s, or an int64 with a real
    if (into) VM_SUPER_FALLBACK();
    VM_StoreValue(sp - 16, *a);
    if (step->op[0] == VM_OP_MOD || !WholeArith(step->op[0], sp - 16, reinterpret_cast<const uint8_t*>(b))) VM_SUPER_FALLBACK();
    sp -= 16;
    VM_RUN_DONE(4);
}

L_PUSHLOCAL_PUSHINT_ADDIV_POPLOCAL: {
    // a real
    const RValue* a = VM_RUN_LOCAL(0);
    RValue* into = VM_RUN_LOCAL(1);
    if (!a || !into || RValue_Kind(a) != VALUE_REAL || !VM_OVERWRITABLE(into)) VM_SUPER_FALLBACK();
    RValue sum = *a;
    sum.val.real = a->val.real + static_cast<double>(step->constant);
    *into = sum;
    VM_RUN_END(8);
}

L_COUNTINGLOOP: {
    // A real counter stepped, then its test against an int32 constant or a variable holding a real; an int64
    // counter or bound out of line; anything else (and the branch at which the messages are due) goes through the
    // count's own row, then the test's.
    const uint32_t form = step->op[1];
    RValue* counter = VM_RUN_LOCAL(0);
    const RValue* b = nullptr;
    double d;
    if (form < 4 && counter && RValue_Kind(counter) == VALUE_REAL) [[likely]] {
        // (the common count: a local)
        double limit = static_cast<double>(VM_Load<int32_t>(step->wide));
        if (form & 2) {
            b = slots[VM_Load<int32_t>(step->wide)];
            if (!b || RValue_Kind(b) != VALUE_REAL) goto L_COUNTINGLOOP_WHOLE;
            limit = b->val.real;
        }
        VM_COUNT_BRANCHES_OR(1u + (step->flags & kStepThenBranch), goto L_COUNTINGLOOP_ROW);
        d = RealCount(step, counter, limit);
    } else {
        if (form & 4) counter = ScopedSlot(step, context);
        if (form & 2) {
            const int32_t id = VM_Load<int32_t>(step->wide);
            b = form >> 3 == kStepScopeLocal ? slots[id] : RunVariable(form >> 3, nullptr, id, context);
        }
    L_COUNTINGLOOP_WHOLE:
        if (!counter || ((form & 2) && !b)) goto L_COUNTINGLOOP_ROW;
        if (RValue_Kind(counter) == VALUE_REAL && (!b || RValue_Kind(b) == VALUE_REAL)) {
            VM_COUNT_BRANCHES_OR(1u + (step->flags & kStepThenBranch), goto L_COUNTINGLOOP_ROW);
            d = RealCount(step, counter, b ? b->val.real : static_cast<double>(VM_Load<int32_t>(step->wide)));
        } else {
            if (!CountableKind(RValue_Kind(counter)) || (b && !CountableKind(RValue_Kind(b)))) goto L_COUNTINGLOOP_ROW;
            VM_COUNT_BRANCHES_OR(1u + (step->flags & kStepThenBranch), goto L_COUNTINGLOOP_ROW);
            d = CountedDifference(step, counter, b);
        }
        if (form & 4) g_Script.values.ArrayIndexError.failed = 0;  // (as the pop into it clears it)
    }
#if CL_VM_COVERAGE
    // the count's run to its pop (or the branch after it), then the test's run from its start
    pc = static_cast<int32_t>(step->flags & kStepThenBranch ? next : next - 8);
    VM_COVER_ENTER(step->target, step->label);
#endif
    int32_t taken = TakenOnDifference(step, d, g_Script.values.Math_Epsilon);
    if (taken < 0) [[unlikely]] taken = RunBranchOn(step, VM_TestDifference(step->comparison, d, g_Script.values.Math_Epsilon));
    next = step->target + step->local[2];
    pc = static_cast<int32_t>(next) - 4;
    if (taken) VM_GOTO_STEP(VM_Load<int32_t>(step->wide + 4));
    VM_NEXT_STEP();
}
L_COUNTINGLOOP_ROW:
    if (step->op[1] & 4) goto L_PUSHVAR_PUSHINT_ARITHIV_POPVAR;
    if (step->op[1] & 1) goto L_PUSHVAR_PUSHINT_ARITHIV_POPLOCAL;
    goto L_PUSHLOCAL_PUSHINT_ADDIV_POPLOCAL;

L_PUSHBUILTIN_PUSHINT_SETIV_BRANCH:
    operand = ArgumentOperand(step, args, argCount);
    goto L_OPERAND_PUSHINT_SETIV_BRANCH;
L_PUSHLOCAL_PUSHINT_SETIV_BRANCH:
    operand = VM_RUN_LOCAL(0);
L_OPERAND_PUSHINT_SETIV_BRANCH: {
    double d;
    if (!ValueDifference(operand, reinterpret_cast<const uint8_t*>(&step->constant), CLASS_I, &d)) VM_SUPER_FALLBACK();
    VM_RUN_COUNT_BRANCH();
    VM_RUN_BRANCH_ON(d, g_Script.values.Math_Epsilon);
}
L_PUSHINT_SETIV_BRANCH:
L_DUP_PUSHINT_SETIV_BRANCH: {
    // (without the dup, the number compared is dropped)
    if (step->label == kStepPushInt_SetIV_Branch && sp + 16 > high) VM_SUPER_FALLBACK();
    const RValue top = VM_LoadValue(sp);
    double d;
    if (!ValueDifference(&top, reinterpret_cast<const uint8_t*>(&step->constant), CLASS_I, &d)) VM_SUPER_FALLBACK();
    VM_RUN_COUNT_BRANCH();
    if (step->label == kStepPushInt_SetIV_Branch) sp += 16;
    VM_RUN_BRANCH_ON(d, g_Script.values.Math_Epsilon);
}
L_PUSHVAR_DUP_PUSHINT_ARITHIV_POPVAR: {
    // a real or int64, stepped in place (a store into a variable that is not a local clears the array-index
    // failure, as its pop does)
    RValue* slot = const_cast<RValue*>(RunVariable(step->scope, slots[step->local[0]], step->variable, context));
    RValue stepped;
    if (!slot || sp - 16 < low || !ValueWithInt(step->op[0], *slot, step->constant, &stepped)) VM_SUPER_FALLBACK();
    sp -= 16;
    VM_StoreValue(sp, *slot);
    slot->val = stepped.val;
    if (step->scope != kStepScopeLocal) g_Script.values.ArrayIndexError.failed = 0;
    VM_RUN_DONE(8);
}
L_DUPINT_PUSHELEMENT: {
    RValue* slot = const_cast<RValue*>(RunVariable(step->scope, slots[step->local[0]], step->variable, context));
    const RValue* element = slot && sp - 16 >= low ? WholeElement(slot, VM_Load<int32_t>(sp)) : nullptr;
    if (!element) VM_SUPER_FALLBACK();
    sp -= 16;
    PushElementAt(sp, element);
    VM_RUN_DONE(8);
}
L_DUPINT_PUSHINT_SETII_BRANCH: {
    const double d = static_cast<double>(VM_Load<int32_t>(sp)) - static_cast<double>(step->constant);
    VM_RUN_COUNT_BRANCH();
    VM_RUN_BRANCH_ON(d, g_Script.values.Math_Epsilon);
}
L_PUSHINT_ARITHII_DUPINT_CONVIB_BRANCH: {
    // the count stepped wrapping, as two int32 entries add
    VM_RUN_COUNT_BRANCH();
    const int64_t x = VM_Load<int32_t>(sp), k = step->constant;
    const int32_t y = static_cast<int32_t>(static_cast<uint32_t>(step->op[0] == VM_OP_ADD ? x + k : x - k));
    VM_Store<int32_t>(sp, y);
    VM_RUN_BRANCH(RunBranchOn(step, y > 0));
}
L_CONVVB_BRANCH: {
    const uint32_t cls = VM_NumberClassOfKind(VM_EntryKind(sp));
    if (cls == CLASS_BAD) VM_SUPER_FALLBACK();
    VM_RUN_COUNT_BRANCH();
    const bool truth = VM_NumberTruth(sp, cls);
    sp += 16;
    VM_RUN_BRANCH(RunBranchOn(step, truth));
}
L_SWITCH: {
    // A chain of switch cases, each dup.v 0, push, set.i.v eq, bt: the value on top (kept where it is) against
    // each case's constant in turn, to the body of the first equal one, else past the chain (and through the
    // branch after it, when the step took that in). A real holding an int32 equals a constant within an epsilon
    // from 0 to below 1 only when the two are the same integer, so the scan compares integers; any other value,
    // or any other epsilon, goes through the first case as its own step. The cases' branches are counted as
    // their single steps count them; a chain inside which the messages are due runs as single steps.
    if (!VM_REAL_AT_SP()) goto L_DUP_PUSHINT_SETIV_BRANCH;
    switchValue = VM_Load<double>(sp);
}
L_SWITCH_ON_REAL: {
    // ... the real on top known (switchValue)
    const double e = g_Script.values.Math_Epsilon;
    const double x = switchValue;
    const int32_t v = Crt_DoubleToInt32(x);
    if (static_cast<double>(v) != x || !(e >= 0.0 && e < 1.0)) goto L_DUP_PUSHINT_SETIV_BRANCH;
    const VMStep* at = step;
    intptr_t position = pc;
    uint32_t counted = 1;
    for (const uint32_t cases = step->local[0]; at->constant != v; counted++) {
        position += at->span;
        if (counted == cases) {
            // no case takes the value
            const bool then = step->flags & kStepThenBranch;
            VM_COUNT_BRANCHES_OR(counted + then, goto L_DUP_PUSHINT_SETIV_BRANCH);
            if (!then) {
                next = position;
                VM_NEXT_STEP();
            }
            pc = static_cast<int32_t>(position);
            VM_GOTO_STEP(step->variable);
        }
        at = NextStep(steps, position);
    }
    VM_COUNT_BRANCHES_OR(counted, goto L_DUP_PUSHINT_SETIV_BRANCH);
    pc = static_cast<int32_t>(position) + at->span - 4;
    step = at;
    VM_GOTO_TARGET();
}
L_PUSHINT_PUSHARGUMENT: {
    const uint32_t n = static_cast<uint32_t>(step->constant);
    if (n >= static_cast<uint32_t>(argCount) || sp - 16 < low || !PushWhole(sp - 16, &args[n])) VM_SUPER_FALLBACK();
    sp -= 16;
    VM_RUN_DONE(8);
}
L_PUSHWIDE_ARITHV: {
    // a real, or an int64 with an int64 constant (wrapping); a divisor the handler refuses is its to report
    const uint32_t op = step->op[0];
    RValue* into = nullptr;
    if (step->label == kStepPushWide_ArithV_PopLocal && (!(into = VM_RUN_LOCAL(0)) || !VM_OVERWRITABLE(into)))
        VM_SUPER_FALLBACK();
    if (!VM_REAL_AT_SP()) {
        if (sp + 16 > high || VM_EntryKind(sp) != VALUE_INT64 || !(step->flags & kStepInt64Constant)) VM_SUPER_FALLBACK();
        const int64_t a = VM_Load<int64_t>(sp), k = VM_Load<int64_t>(step->wide);
        if (op - VM_OP_DIV <= VM_OP_MOD - VM_OP_DIV) {
            if (k == 0) VM_SUPER_FALLBACK();
            VM_Store(sp, op == VM_OP_MOD ? VM_Rem64(a, k) : VM_Div64(a, k));
        } else {
            VM_Store(sp, op == VM_OP_ADD   ? VM_Add64(a, k)
                         : op == VM_OP_SUB ? VM_Sub64(a, k)
                         : op == VM_OP_MUL ? VM_Mul64(a, k)
                                           : VM_BitOp(op & 0x1F, a, k));
        }
    } else {
        const double x = VM_Load<double>(sp);
        double out;
        if (op == VM_OP_MUL || op == VM_OP_ADD || op == VM_OP_SUB) [[likely]] {
            out = VM_RealOp(op, x, WideConstant(step));
        } else if (op - VM_OP_AND <= VM_OP_XOR - VM_OP_AND) {
            out = static_cast<double>(VM_BitOp(op & 0x1F, Crt_DoubleToInt64(x), VM_Load<int64_t>(step->wide)));
        } else if (op == VM_OP_DIV) {
            out = x / WideConstant(step);
        } else if (op == VM_OP_MOD) {
            if (!VM_ModOfReals(x, WideConstant(step), &out)) VM_SUPER_FALLBACK();
        } else {
            // rem: the quotient of the integers, an int64 divisor taken whole
            const int64_t k = step->flags & kStepInt64Constant ? VM_Load<int64_t>(step->wide) : Crt_DoubleToInt64(VM_Load<double>(step->wide));
            if (k == 0) VM_SUPER_FALLBACK();
            out = static_cast<double>(VM_Div64(Crt_DoubleToInt64(x), k));
        }
        VM_Store(sp, out);
    }
    if (!into) VM_RUN_DONE(4);
    memcpy(static_cast<void*>(into), sp, sizeof(RValue));
    sp += 16;
    VM_RUN_END(8);
}
L_PUSHLOCAL_PUSHWIDE_SET_BRANCH: {
    double d;
    if (!ValueDifference(VM_RUN_LOCAL(0), step->wide, step->flags & kStepInt64Constant ? CLASS_L : CLASS_D, &d))
        VM_SUPER_FALLBACK();
    VM_RUN_COUNT_BRANCH();
    VM_RUN_BRANCH_ON(d, g_Script.values.Math_Epsilon);
}
L_PUSHVAR_PUSHVAR_SET_BRANCH:
    operand = RunVariable(step->scope, slots[step->local[0]], step->variable, context);
    first = RunVariable(step->op[1], slots[step->local[1]], step->constant, context);
    goto L_VALUES_SET_BRANCH;
L_PUSHLOCAL_PUSHLOCAL_SET_BRANCH:
    operand = VM_RUN_LOCAL(0);
    first = VM_RUN_LOCAL(1);
L_VALUES_SET_BRANCH:
    // operand against first, both numbers or both texts
    if (!operand || !first || !ValuesDifference(operand, first, &operandDifference, &operandEpsilon)) VM_SUPER_FALLBACK();
    goto L_DIFFERENCE_BRANCH;
L_PUSHLOCAL_PUSHSTRING_SET_BRANCH: {
    const RValue* a = VM_RUN_LOCAL(0);
    if (!a || RValue_Kind(a) != VALUE_STRING) VM_SUPER_FALLBACK();
    operandDifference = VM_TextOrder(TextOf(a), Script_StringText(step->constant));
    operandEpsilon = 0.0;
    goto L_DIFFERENCE_BRANCH;
}
L_PUSHSTRING_SET_BRANCH: {
    // the text on top against a text constant, let go of once compared (the branch counted first)
    if (VM_EntryKind(sp) != VALUE_STRING) VM_SUPER_FALLBACK();
    VM_RUN_COUNT_BRANCH();
    RValue a = VM_LoadValue(sp);
    const double d = VM_TextOrder(TextOf(&a), Script_StringText(step->constant));
    ReleaseText(&a);
    sp += 16;
    VM_RUN_BRANCH_ON(d, 0.0);
}
L_PUSHBOOL_BRANCH:
    VM_RUN_COUNT_BRANCH();
    VM_RUN_BRANCH(step->constant);
L_JOIN_BRANCH: {
    // the run's b (and those it goes through) counted as steps of their own, then on from the bt or bf it goes
    // to, pc left on that
    const int32_t at = VM_Load<int32_t>(step->wide);
#if CL_VM_COVERAGE
    for (int32_t hop = pc; hop != at; pc = hop) {
        hop += 4 * VM_WordBranchOffset(VM_Load<uint32_t>(code + hop));
        VM_COVER_ENTER(hop, step->label);
    }
#endif
    pc = at;
    next = at + 4;
    if (step->wide[5]) {
        // a keep there, which the run carried out: on past it
        next = at + step->wide[5];
        pc = static_cast<int32_t>(next) - 8;
        VM_NEXT_STEP();
    }
    if (joinTaken) VM_GOTO_TARGET();
    VM_NEXT_STEP();
}
L_DIFFERENCE_BRANCH:
    // The end of a compare-and-branch run whose difference is known.
    VM_RUN_COUNT_BRANCH();
    VM_RUN_BRANCH_ON(operandDifference, operandEpsilon);

L_PUSHLOCAL_CONVVB: {
    const RValue* a = VM_RUN_LOCAL(0);
    const uint32_t cls = a ? VM_NumberClassOfKind(RValue_Kind(a)) : CLASS_BAD;
    if (cls == CLASS_BAD || sp - 4 < low) VM_SUPER_FALLBACK();
    sp -= 4;
    VM_Store<int32_t>(sp, VM_NumberTruth(reinterpret_cast<const uint8_t*>(a), cls) ? 1 : 0);
    VM_RUN_DONE(4);
}
L_PUSHLOCAL_CONVV_CONVV_POPLOCAL: {
    // a local's number through a double or an int64 entry, kept in a local as a real value
    const RValue* a = VM_RUN_LOCAL(0);
    RValue* into = VM_RUN_LOCAL(1);
    const uint32_t cls = a ? VM_NumberClassOfKind(RValue_Kind(a)) : CLASS_BAD;
    if (cls == CLASS_BAD || !into || !VM_OVERWRITABLE(into)) VM_SUPER_FALLBACK();
    const auto* number = reinterpret_cast<const uint8_t*>(a);
    RValue out;
    out.val.real = step->label == kStepPushLocal_ConvVD_ConvDV_PopLocal ? VM_NumberDouble(number, cls)
                                                                        : static_cast<double>(VM_NumberInt64(number, cls));
    out.flags = 0;
    out.kind = VALUE_REAL;
    *into = out;
    VM_RUN_END(8);
}
L_PUSHLOCAL_CONVVB_PUSHLOCAL_CONVVB_BOOLOP_CONVBV_POPLOCAL: {
    const RValue* a = VM_RUN_LOCAL(0);
    const RValue* b = VM_RUN_LOCAL(1);
    RValue* into = VM_RUN_LOCAL(2);
    if (!a || !b || !into || !VM_OVERWRITABLE(into)) VM_SUPER_FALLBACK();
    const int32_t v = TruthsCombined(a, b, step->constant);
    if (v < 0) VM_SUPER_FALLBACK();
    StoreBool(into, v);
    VM_RUN_END(8);
}
L_CONVBV_POPLOCAL: {
    RValue* into = VM_RUN_LOCAL(0);
    if (!into || !VM_OVERWRITABLE(into)) VM_SUPER_FALLBACK();
    StoreBool(into, VM_Load<int32_t>(sp) != 0);
    sp += 4;
    VM_RUN_END(8);
}
L_PUSHLOCAL_CONVVB_BRANCH: {
    const RValue* a = VM_RUN_LOCAL(0);
    const uint32_t cls = a ? VM_NumberClassOfKind(RValue_Kind(a)) : CLASS_BAD;
    if (cls == CLASS_BAD) VM_SUPER_FALLBACK();
    VM_RUN_COUNT_BRANCH();
    VM_RUN_BRANCH(RunBranchOn(step, VM_NumberTruth(reinterpret_cast<const uint8_t*>(a), cls)));
}
L_SET_BRANCH: {
    double d;
    uint8_t* end = VM_CompareNumbers(VM_Load<uint32_t>(code + pc), sp, &d);
    if (!end) VM_SUPER_FALLBACK();
    VM_RUN_COUNT_BRANCH();
    sp = end;
    VM_RUN_BRANCH_ON(d, g_Script.values.Math_Epsilon);
}
L_SET_CONVBV_POPLOCAL: {
    // two numbers
    word = VM_Load<uint32_t>(code + pc);
    RValue* into = VM_RUN_LOCAL(0);
    double d;
    uint8_t* end = into && VM_OVERWRITABLE(into) ? VM_CompareNumbers(word, sp, &d) : nullptr;
    if (!end) {
        // ... or of two text values, let go of once compared
        if (!into || !VM_OVERWRITABLE(into) || ((word >> 16) & 0xFF) != 0x55 || VM_EntryKind(sp) != VALUE_STRING ||
            VM_EntryKind(sp + 16) != VALUE_STRING)
            VM_SUPER_FALLBACK();
        RValue right = VM_LoadValue(sp), left = VM_LoadValue(sp + 16);
        KeepBool(step, into, VM_TestDifference(VM_SubOp(word), VM_TextOrder(TextOf(&left), TextOf(&right)), 0.0));
        ReleaseText(&right);
        ReleaseText(&left);
        sp += 32;
        VM_RUN_END(8);
    }
    KeepBool(step, into, VM_TestDifference(VM_SubOp(word), d, g_Script.values.Math_Epsilon));
    sp = end;
    VM_RUN_END(8);
}
L_PUSHLOCAL_POPLOCAL: {
    // a plain number or text into a local that holds no array or pointer (a text gains the holder the push
    // would give it; the local's old text is let go of)
    const RValue* a = VM_RUN_LOCAL(0);
    RValue* into = VM_RUN_LOCAL(1);
    if (!a || !into) VM_SUPER_FALLBACK();
    const uint32_t kind = RValue_Kind(a), old = RValue_Kind(into);
    if (kind == VALUE_REAL && VM_OVERWRITABLE(into)) [[likely]] {
        *into = *a;
        VM_RUN_END(8);
    }
    if ((!IsPlainKind(kind) && kind != VALUE_STRING) || old == VALUE_ARRAY || old == VALUE_PTR) VM_SUPER_FALLBACK();
    RValue copy = *a;
    if (kind == VALUE_INT32) copy.val.int64 = static_cast<uint32_t>(copy.val.int32);
    else if (kind == VALUE_STRING && copy.val.string) copy.val.string->refCount++;
    if (old == VALUE_STRING) RValue_Free(into);
    *into = copy;
    VM_RUN_END(8);
}
L_PUSHLOCAL_PUSHLOCAL_SET_CONVBV_POPLOCAL: {
    // both numbers or both texts
    const RValue* a = VM_RUN_LOCAL(0);
    const RValue* b = VM_RUN_LOCAL(1);
    RValue* into = VM_RUN_LOCAL(2);
    double d, e;
    if (!a || !b || !into || !VM_OVERWRITABLE(into) || !ValuesDifference(a, b, &d, &e)) VM_SUPER_FALLBACK();
    VM_KEEP_BOOL(VM_TestDifference(step->comparison, d, e));
}
L_PUSHLOCAL_PUSHSTRING_SET_CONVBV_POPLOCAL: {
    const RValue* a = VM_RUN_LOCAL(0);
    RValue* into = VM_RUN_LOCAL(1);
    if (!a || !into || RValue_Kind(a) != VALUE_STRING || !VM_OVERWRITABLE(into)) VM_SUPER_FALLBACK();
    KeepBool(step, into, VM_TestDifference(step->comparison, VM_TextOrder(TextOf(a), Script_StringText(step->constant)), 0.0));
    VM_RUN_END(8);
}
L_PUSHLOCAL_PUSHINT_SETIV_CONVBV_POPLOCAL: {
    RValue* into = VM_RUN_LOCAL(1);
    double d;
    if (!into || !VM_OVERWRITABLE(into) ||
        !ValueDifference(VM_RUN_LOCAL(0), reinterpret_cast<const uint8_t*>(&step->constant), CLASS_I, &d))
        VM_SUPER_FALLBACK();
    VM_KEEP_BOOL(VM_TestDifference(step->comparison, d, g_Script.values.Math_Epsilon));
}

L_PUSHLOCAL_PUSHLOCAL_ARITHVV_PUSHLOCAL_SET_BRANCH:
L_PUSHLOCAL_PUSHLOCAL_ARITHVV_PUSHINT_SETIV_BRANCH: {
    double v;
    if (!LocalsArith(VM_RUN_LOCAL(0), VM_RUN_LOCAL(1), step->op[0], &v)) VM_SUPER_FALLBACK();
    if (step->label == kStepPushLocal_PushLocal_ArithVV_PushInt_SetIV_Branch) {
        operandDifference = v - static_cast<double>(step->constant);
    } else {
        const RValue* c = VM_RUN_LOCAL(2);
        const uint32_t cls = c ? VM_NumberClassOfKind(RValue_Kind(c)) : CLASS_BAD;
        if (cls == CLASS_BAD) VM_SUPER_FALLBACK();
        operandDifference = v - VM_NumberDouble(reinterpret_cast<const uint8_t*>(c), cls);
    }
    operandEpsilon = g_Script.values.Math_Epsilon;
    goto L_DIFFERENCE_BRANCH;
}
L_PUSHLOCAL_PUSHLOCAL_ARITHVV_PUSHLOCAL_ARITHVV_POPLOCAL: {
    // three reals, or three texts joined
    const RValue* c = VM_RUN_LOCAL(2);
    RValue* into = slots[step->constant];
    if (!c || !into) VM_SUPER_FALLBACK();
    double v;
    if (RValue_Kind(c) == VALUE_REAL && VM_OVERWRITABLE(into) &&
        LocalsArith(VM_RUN_LOCAL(0), VM_RUN_LOCAL(1), step->op[0], &v)) [[likely]] {
        RValue out = *VM_RUN_LOCAL(0);
        out.val.real = VM_RealOp(step->op[1], v, c->val.real);
        *into = out;
        VM_RUN_END(8);
    }
    const RValue* a = VM_RUN_LOCAL(0);
    const RValue* b = VM_RUN_LOCAL(1);
    if (!a || !b || step->op[0] != VM_OP_ADD || step->op[1] != VM_OP_ADD || RValue_Kind(a) != VALUE_STRING ||
        RValue_Kind(b) != VALUE_STRING || RValue_Kind(c) != VALUE_STRING ||
        (!VM_OVERWRITABLE(into) && RValue_Kind(into) != VALUE_STRING))
        VM_SUPER_FALLBACK();
    // three texts joined (the joined value keeps a's flags)
    JoinLocalsIntoLocal(into, a, b, c);
    VM_RUN_END(8);
}
L_PUSHTEXT_ADDS_POPLOCAL: {
    RValue* into = VM_RUN_LOCAL(0);
    if (!into || (!VM_OVERWRITABLE(into) && RValue_Kind(into) != VALUE_STRING) || !JoinRunIntoLocal(step, slots, into))
        VM_SUPER_FALLBACK();
    VM_RUN_END(8);
}

L_PUSHLOCAL_CONVVI_PUSHINT_DIVISIONII_CONVIV: {
    // (a divisor of 0 is the handler's to report)
    const bool pair = step->label == kStepPushLocal_PushLocal_ConvVI_PushInt_DivisionII_ConvIV;
    const RValue* x = VM_RUN_LOCAL(0);
    const RValue* a = pair ? VM_RUN_LOCAL(1) : x;
    const uint32_t cls = a ? VM_NumberClassOfKind(RValue_Kind(a)) : CLASS_BAD;
    const uint32_t op = step->op[0];
    if (cls == CLASS_BAD || step->constant == 0 || op == 0 || sp - 32 < low ||
        (pair && (!x || !IsPlainKind(RValue_Kind(x)))))
        VM_SUPER_FALLBACK();
    RValue out = *a;  // the flags of the entry the local's push left
    out.val.real = static_cast<double>(IntDivision(op, VM_NumberInt32(reinterpret_cast<const uint8_t*>(a), cls), step->constant));
    out.kind = VALUE_REAL;
    if (pair) {
        sp = PushPlainPair(sp, x, &out);
    } else {
        sp -= 16;
        VM_StoreValue(sp, out);
    }
    VM_RUN_DONE(4);
}

L_PUSHINT_CONVIV:
    // (the entry's flags word left as the single steps leave it)
    if (sp - 16 < low) VM_SUPER_FALLBACK();
    sp -= 16;
    VM_StoreReal(sp, VM_Load<double>(step->wide));
    if (step->flags & kStepThenReturn) VM_RUN_RETURN();
    VM_RUN_DONE(4);
L_PUSHINT_CONVIV_POPLOCAL: {
    RValue* into = VM_RUN_LOCAL(0);
    if (!into || !VM_OVERWRITABLE(into)) VM_SUPER_FALLBACK();
    RValue out;
    out.val.real = static_cast<double>(step->constant);
    out.flags = 0;
    out.kind = VALUE_REAL;
    *into = out;
    VM_RUN_END(8);
}
L_PUSHINT_FOLDED:
    // (room for the two entries the single steps would hold at once)
    if (sp - 8 < low) VM_SUPER_FALLBACK();
    sp -= 4;
    VM_Store<int32_t>(sp, step->constant);
    VM_RUN_DONE(4);

L_PUSHINT_DIVISIONII: {
    // (a divisor of 0 is the handler's to report)
    const int32_t b = step->constant;
    const uint32_t op = step->op[0];
    if (b == 0 || op == 0) VM_SUPER_FALLBACK();
    VM_Store(sp, IntDivision(op, VM_Load<int32_t>(sp), b));
    VM_RUN_DONE(4);
}
L_PUSHLOCAL_PUSHINT: {
    const RValue* a = VM_RUN_LOCAL(0);
    if (!a || sp - 20 < low || !IsPlainKind(RValue_Kind(a))) VM_SUPER_FALLBACK();
    PushPlain(sp - 16, a, RValue_Kind(a));
    sp -= 20;
    VM_Store<int32_t>(sp, step->constant);
    VM_RUN_DONE(step->span - 8);
}

L_PUSHVAR_PUSHINT_ARITHIV_POPVAR: {
    // (the variable keeps its kind and flags, as the pop would store)
    RValue* slot = ScopedSlot(step, context);
    RValue out;
    if (!slot || !ValueWithInt(step->op[0], *slot, step->constant, &out)) VM_SUPER_FALLBACK();
    g_Script.values.ArrayIndexError.failed = 0;
    *slot = out;
    VM_RUN_END(8);
}
L_PUSHLOCAL_PUSHDOUBLE_ARITHDV: {
    const RValue* a = VM_RUN_LOCAL(0);
    if (!a || sp - 16 < low || RValue_Kind(a) != VALUE_REAL) VM_SUPER_FALLBACK();
    RValue out = *a;
    out.val.real = ArithDouble(step, a->val.real);
    if (step->op[1]) {
        // ... then with the real below, into a local (s = s + a * k; the local takes the real below's flags)
        RValue* into = VM_RUN_LOCAL(1);
        if (!into || !VM_REAL_AT_SP() || !VM_OVERWRITABLE(into)) VM_SUPER_FALLBACK();
        out = VM_LoadValue(sp);
        out.val.real = VM_RealOp(step->op[1], out.val.real, ArithDouble(step, a->val.real));
        *into = out;
        sp += 16;
        VM_RUN_END(8);
    }
    sp -= 16;
    VM_StoreValue(sp, out);
    VM_RUN_DONE(4);
}
L_PUSHLOCAL_PUSHLOCAL_PUSHDOUBLE_ARITHDV: {
    const RValue* x = VM_RUN_LOCAL(0);
    const RValue* a = VM_RUN_LOCAL(1);
    if (!x || !a || sp - 32 < low || !IsPlainKind(RValue_Kind(x)) || RValue_Kind(a) != VALUE_REAL) VM_SUPER_FALLBACK();
    RValue out = *a;
    out.val.real = ArithDouble(step, a->val.real);
    sp = PushPlainPair(sp, x, &out);
    VM_RUN_DONE(4);
}
L_PUSHLOCAL_PUSHLOCAL_CONVVI_PUSHELEMENT: {
    RValue* x = VM_RUN_LOCAL(0);
    const RValue* i = VM_RUN_LOCAL(1);
    RValue* slot = VM_RUN_LOCAL(2);
    if (!x || !i || !slot || RValue_Kind(i) != VALUE_REAL) VM_SUPER_FALLBACK();
    const RValue* element = WholeElement(slot, Crt_DoubleToInt32(i->val.real));
    if (!element) VM_SUPER_FALLBACK();
    if (step->op[0]) {
        // two reals, their outcome back into the first local (which keeps its flags, as the pushed copy did)
        if (RValue_Kind(x) != VALUE_REAL || RValue_Kind(element) != VALUE_REAL) VM_SUPER_FALLBACK();
        x->val.real = VM_RealOp(step->op[0], x->val.real, element->val.real);
        g_Script.variables.Variable_LookupFailed = 0;
        g_Script.values.ArrayIndexError.failed = 0;
        VM_RUN_END(8);
    }
    if (sp - 32 < low || !IsPlainKind(RValue_Kind(x))) VM_SUPER_FALLBACK();
    PushElementAt(sp - 32, element);
    PushPlain(sp - 16, x, RValue_Kind(x));
    sp -= 32;
    VM_RUN_DONE(8);
}
L_PUSHLOCAL_PUSHLOCAL_CONVVI_POPELEMENT: {
    const RValue* x = VM_RUN_LOCAL(0);
    const RValue* i = VM_RUN_LOCAL(1);
    RValue* slot = VM_RUN_LOCAL(2);
    if (!x || !i || !slot || !IsPlainKind(RValue_Kind(x)) || RValue_Kind(i) != VALUE_REAL) VM_SUPER_FALLBACK();
    StoreLocalElement(slot, *x, Crt_DoubleToInt32(i->val.real));
    VM_RUN_END(8);
}
L_PUSHLOCAL_CONVVI_PUSHELEMENT: {
    const RValue* i = VM_RUN_LOCAL(0);
    RValue* slot = VM_RUN_LOCAL(1);
    if (!i || !slot || sp - 16 < low || RValue_Kind(i) != VALUE_REAL) VM_SUPER_FALLBACK();
    first = WholeElement(slot, Crt_DoubleToInt32(i->val.real));
    if (step->op[0]) {
        // a[i] = a[i] op k (op k2): the element's number with the constants, back into it
        RValue out;
        if (!first || !ValueWithInt(step->op[0], *first, step->constant, &out) ||
            (step->op[1] && !ValueWithInt(step->op[1], RValue(out), VM_Load<int32_t>(step->wide), &out)))
            VM_SUPER_FALLBACK();
        g_Script.variables.Variable_LookupFailed = 0;
        StoreLocalElement(slot, out, Crt_DoubleToInt32(i->val.real));
        VM_RUN_END(8);
    }
    if (!step->comparison) goto L_PUSH_ELEMENT;
    // compared with the constant, then the branch on the outcome
    double d;
    if (!first || !ValueDifference(first, reinterpret_cast<const uint8_t*>(&step->constant), CLASS_I, &d)) VM_SUPER_FALLBACK();
    VM_RUN_COUNT_BRANCH();
    g_Script.variables.Variable_LookupFailed = 0;
    g_Script.values.ArrayIndexError.failed = 0;
    VM_RUN_BRANCH_ON(d, g_Script.values.Math_Epsilon);
}
L_PUSHLOCAL_CONVVI_PUSHONTARGET: {
    const RValue* i = VM_RUN_LOCAL(0);
    if (!i || RValue_Kind(i) != VALUE_REAL) VM_SUPER_FALLBACK();
    if (step->op[1]) {
        // a built-in variable read from a float field
        builtinOwner = TargetInstance(Crt_DoubleToInt32(i->val.real));
        if (!builtinOwner || !g_Script.variables.builtins[step->variable].field || sp - 16 < low) VM_SUPER_FALLBACK();
        builtinId = step->variable;
        builtinTaken = 0;
        pc = next - 8;
        goto L_PUSH_BUILTIN_OF;
    }
    first = TargetSlot(Crt_DoubleToInt32(i->val.real), step->variable);
    if (!first || sp - 16 < low || !PushWhole(sp - 16, first)) VM_SUPER_FALLBACK();
    sp -= 16;
    VM_RUN_DONE(8);
}
L_PUSHLOCAL_CONVVI_POPONTARGET: {
    const RValue* i = VM_RUN_LOCAL(0);
    if (!i || RValue_Kind(i) != VALUE_REAL) VM_SUPER_FALLBACK();
    if (step->op[1]) {
        // a number into a built-in variable that narrows it into a float field
        builtinOwner = TargetInstance(Crt_DoubleToInt32(i->val.real));
        const BuiltinVariable& variable = g_Script.variables.builtins[step->variable];
        const uint32_t kind = sp + 16 <= high ? VM_EntryKind(sp) : VALUE_UNSET;
        if (!builtinOwner || !(variable.fieldStore || variable.floatSetter) || !(kind == VALUE_REAL || kind == VALUE_INT32))
            VM_SUPER_FALLBACK();
        builtinValue = VM_LoadValue(sp);
        builtinId = step->variable;
        builtinTaken = 4;
        sp += 16;
        pc = next - 8;
        goto L_POP_BUILTIN_OF;
    }
    uint8_t* end = PopWholeVariable(TargetSlot(Crt_DoubleToInt32(i->val.real), step->variable), sp, false);
    if (!end) VM_SUPER_FALLBACK();
    sp = end;
    VM_RUN_DONE(8);
}
L_PUSHINT_PUSHELEMENT:
    first = VM_RUN_LOCAL(0) && sp - 16 >= low ? WholeElement(VM_RUN_LOCAL(0), step->constant) : nullptr;
L_PUSH_ELEMENT:
    // The end of a run that pushes the element `first` a local's array gave it.
    if (!first) VM_SUPER_FALLBACK();
    sp -= 16;
    PushElementAt(sp, first);
    VM_RUN_DONE(8);
L_PUSHLOCAL_CONVVI_POPELEMENT: {
    const RValue* i = VM_RUN_LOCAL(0);
    RValue* slot = VM_RUN_LOCAL(1);
    if (!i || !slot || RValue_Kind(i) != VALUE_REAL || VM_EntryKind(sp) == VALUE_UNSET) VM_SUPER_FALLBACK();
    StoreLocalElement(slot, VM_LoadValue(sp), Crt_DoubleToInt32(i->val.real));
    sp += 16;
    VM_RUN_END(8);
}
L_INDEX2D_ELEMENT: {
    // The packed index of a 2-D element, computed as the int32 entries wrap.
    uint32_t index = static_cast<uint32_t>(step->constant);
    int32_t part;
    if (step->wide[4] & 1) {
        if (!IndexPart(VM_RUN_LOCAL(0), &part)) VM_SUPER_FALLBACK();
        index += static_cast<uint32_t>(part) * VM_Load<uint32_t>(step->wide);
    }
    if (step->wide[4] & 2) {
        if (!IndexPart(VM_RUN_LOCAL(1), &part)) VM_SUPER_FALLBACK();
        index += static_cast<uint32_t>(part);
    }
    RValue* slot = step->scope == kStepScopeLocal ? slots[step->local[2]] : ScopedSlot(step, context);
    if (!slot) VM_SUPER_FALLBACK();
    if (step->label == kStepIndex2D_PushElement) {
        first = sp - 16 >= low ? WholeElement(slot, static_cast<int32_t>(index)) : nullptr;
        goto L_PUSH_ELEMENT;
    }
    if (sp + 16 > high || VM_EntryKind(sp) == VALUE_UNSET) VM_SUPER_FALLBACK();
    RValue value = VM_LoadValue(sp);
    if (step->scope == kStepScopeLocal) StoreLocalElement(slot, value, static_cast<int32_t>(index));
    else if (!StoreElementInPlace(slot, &value, static_cast<int32_t>(index))) VM_SUPER_FALLBACK();
    sp += 16;
    VM_RUN_END(8);
}
L_PUSHLOCAL_PUSHLOCAL: {
    const RValue* a = VM_RUN_LOCAL(0);
    const RValue* b = VM_RUN_LOCAL(1);
    if (!a || !b || sp - 32 < low || !IsPlainKind(RValue_Kind(a)) || !IsPlainKind(RValue_Kind(b))) VM_SUPER_FALLBACK();
    sp = PushPlainPair(sp, a, b);
    pc += 8;
    VM_NEXT_STEP();
}
L_PUSHBUILTIN_RETURNVALUE: {
    const RValue* a = ArgumentOperand(step, args, argCount);
    if (!a || sp - 16 < low || !PushWhole(sp - 16, a)) VM_SUPER_FALLBACK();
    sp -= 16;
    VM_RUN_RETURN();
}
L_PUSHBUILTIN_ARITHVV:
L_PUSHLOCAL_ARITHVV: {
    // (the value below takes the result, keeping its kind and flags; two int64s give an int64, an int64 with a
    // real a real)
    const RValue* a = step->label == kStepPushLocal_ArithVV ? VM_RUN_LOCAL(0) : ArgumentOperand(step, args, argCount);
    if (step->op[0] == VM_OP_MOD) {
        // the remainder of two reals
        double v;
        if (!VM_REAL_AT_SP() || !a || RValue_Kind(a) != VALUE_REAL || !VM_ModOfReals(VM_Load<double>(sp), a->val.real, &v))
            VM_SUPER_FALLBACK();
        VM_Store(sp, v);
        VM_RUN_DONE(4);
    }
    if (!a || sp + 16 > high || !WholeArith(step->op[0], sp, reinterpret_cast<const uint8_t*>(a))) VM_SUPER_FALLBACK();
    VM_RUN_DONE(4);
}
L_PUSHBUILTIN_PUSHINT_ARITHIV: {
    const RValue* a = ArgumentOperand(step, args, argCount);
    RValue out;
    if (!a || sp - 16 < low || !ValueWithInt(step->op[0], *a, step->constant, &out)) VM_SUPER_FALLBACK();
    const bool call = step->flags & kStepThenCall;
    sp -= 16;
    VM_StoreValue(sp, out);
    if (call) {
        // on into the call, by its own step
        pc = next - 8;
        step = StepAt(steps, pc);
        goto* kLabels[step->label];
    }
    VM_RUN_DONE(4);
}
L_PUSHBUILTIN_PUSHINT_ARITHIV_CONVVB_BRANCH:
    operand = ArgumentOperand(step, args, argCount);
    goto L_VARIABLE_WITH_CONSTANT_BRANCH;
L_PUSHVAR_PUSHINT_ARITHIV_CONVVB_BRANCH:
    operand = RunVariable(step->scope, slots[step->local[0]], step->variable, context);
L_VARIABLE_WITH_CONSTANT_BRANCH: {
    RValue out;
    if (!operand || !ValueWithInt(step->op[0], *operand, step->constant, &out)) VM_SUPER_FALLBACK();
    if (step->comparison) {
        double d;
        if (!ValueDifference(&out, step->wide, CLASS_I, &d)) VM_SUPER_FALLBACK();
        VM_RUN_COUNT_BRANCH();
        VM_RUN_BRANCH_ON(d, g_Script.values.Math_Epsilon);
    }
    VM_RUN_COUNT_BRANCH();
    VM_RUN_BRANCH(RunBranchOn(step, ValueTruth(out)));
}
L_PUSHBUILTIN_PUSHINT_ARITHIV_ARITHVV: {
    const RValue* a = ArgumentOperand(step, args, argCount);
    if (!a || RValue_Kind(a) != VALUE_REAL || !VM_REAL_AT_SP()) VM_SUPER_FALLBACK();
    const double x = VM_RealOp(step->op[0], a->val.real, static_cast<double>(step->constant));
    VM_Store(sp, VM_RealOp(step->op[1], VM_Load<double>(sp), x));
    VM_RUN_DONE(4);
}
L_PUSHINT_ARITHIV: {
    RValue out;
    if (sp + 16 > high || !ValueWithInt(step->op[0], VM_LoadValue(sp), step->constant, &out)) VM_SUPER_FALLBACK();
    if (step->op[1] && !ValueWithInt(step->op[1], RValue(out), VM_Load<int32_t>(step->wide), &out)) VM_SUPER_FALLBACK();
    VM_Store(sp, out.val);
    if (step->flags & kStepThenReturn) VM_RUN_RETURN();
    VM_RUN_DONE(4);
}
L_PUSHINT_ARITHIV_POPLOCAL: {
    // (the local takes the value with its kind and flags)
    RValue* into = VM_RUN_LOCAL(0);
    RValue out;
    if (!into || !VM_OVERWRITABLE(into) || sp + 16 > high ||
        !ValueWithInt(step->op[0], VM_LoadValue(sp), step->constant, &out) ||
        (step->op[1] && !ValueWithInt(step->op[1], RValue(out), VM_Load<int32_t>(step->wide), &out)))
        VM_SUPER_FALLBACK();
    *into = out;
    sp += 16;
    VM_RUN_END(8);
}
// A real or int64 variable with an int32 constant (the pushed entry is the variable's copy, its payload the
// result, in `out`).
#define VM_VARIABLE_WITH_CONSTANT_PUSHED()                                                                     \
    const RValue* a = RunVariable(step->scope, slots[step->local[0]], step->variable, context);               \
    RValue out;                                                                                                \
    if (!a || sp - 16 < low || !ValueWithInt(step->op[0], *a, step->constant, &out)) VM_SUPER_FALLBACK();     \
    sp -= 16;                                                                                                  \
    VM_StoreValue(sp, out)
L_PUSHVAR_PUSHINT_ARITHIV: {
    if (step->op[1]) {
        // ... then op[1] with the value below, which takes the outcome
        const RValue* a = RunVariable(step->scope, slots[step->local[0]], step->variable, context);
        RValue out;
        if (!a || sp + 16 > high || !ValueWithInt(step->op[0], *a, step->constant, &out) ||
            !WholeArith(step->op[1], sp, reinterpret_cast<const uint8_t*>(&out)))
            VM_SUPER_FALLBACK();
        VM_RUN_DONE(4);
    }
    VM_VARIABLE_WITH_CONSTANT_PUSHED();
    VM_RUN_DONE(4);
}
L_PUSHVAR_PUSHINT_ARITHIV_SWITCH: {
    // ... then the chain of switch cases on the real just pushed (an int64 goes on to the cases one by one).
    VM_VARIABLE_WITH_CONSTANT_PUSHED();
    if (RValue_Kind(&out) != VALUE_REAL) VM_RUN_DONE(4);
    switchValue = out.val.real;
    pc = static_cast<int32_t>(next);
    step = NextStep(steps, next);
    next = pc + step->span;
    goto L_SWITCH_ON_REAL;
}
#undef VM_VARIABLE_WITH_CONSTANT_PUSHED
// ... perhaps then with a second constant (`twice`); the outcome pushed (the variable's copy, its payload the
// result) or kept in a local with its kind and flags (`intoLocal`). Each form is its own case.
#define VM_VARIABLE_WITH_CONSTANTS(twice, intoLocal)                                                           \
    do {                                                                                                       \
        const RValue* a = step->scope == kStepScopeLocal                                                       \
                              ? slots[step->local[0]]                                                          \
                              : RunVariable(step->scope, nullptr, step->variable, context);                   \
        RValue out;                                                                                            \
        if (!a || !ValueWithInt(step->op[0], *a, step->constant, &out)) VM_SUPER_FALLBACK();                   \
        if (twice) {                                                                                           \
            int32_t second;                                                                                    \
            memcpy(&second, step->wide, 4);                                                                    \
            const RValue first = out;                                                                          \
            if (!ValueWithInt(step->op[1], first, second, &out)) VM_SUPER_FALLBACK();                          \
        }                                                                                                      \
        if (intoLocal && twice && step->wide[4]) {                                                             \
            const RValue* i = VM_RUN_LOCAL(1);                                                                 \
            RValue* slot = VM_RUN_LOCAL(2);                                                                    \
            if (!i || !slot || RValue_Kind(i) != VALUE_REAL) VM_SUPER_FALLBACK();                               \
            StoreLocalElement(slot, out, Crt_DoubleToInt32(i->val.real));                                      \
            VM_RUN_END(8);                                                                                     \
        }                                                                                                      \
        if (intoLocal) {                                                                                       \
            RValue* into = VM_RUN_LOCAL(1);                                                                    \
            if (!into || !VM_OVERWRITABLE(into)) VM_SUPER_FALLBACK();                                          \
            *into = out;                                                                                       \
            VM_RUN_END(8);                                                                                     \
        }                                                                                                      \
        if (sp - 16 < low) VM_SUPER_FALLBACK();                                                                \
        sp -= 16;                                                                                              \
        VM_StoreValue(sp, out);                                                                                \
        VM_RUN_DONE(4);                                                                                        \
    } while (0)
L_PUSHVAR_PUSHINT_ARITHIV_POPLOCAL: VM_VARIABLE_WITH_CONSTANTS(false, true);
L_PUSHVAR_PUSHINT_ARITHIV_PUSHINT_ARITHIV: VM_VARIABLE_WITH_CONSTANTS(true, false);
L_PUSHVAR_PUSHINT_ARITHIV_PUSHINT_ARITHIV_POPLOCAL: VM_VARIABLE_WITH_CONSTANTS(true, true);
#undef VM_VARIABLE_WITH_CONSTANTS
L_ARITHVV_POPLOCAL: {
    // two reals
    RValue* into = VM_RUN_LOCAL(0);
    if (!into || VM_EntryKind(sp) != VALUE_REAL || VM_EntryKind(sp + 16) != VALUE_REAL || !VM_OVERWRITABLE(into))
        VM_SUPER_FALLBACK();
    RValue out = VM_LoadValue(sp + 16);
    out.val.real = VM_RealOp(step->op[0], VM_Load<double>(sp + 16), VM_Load<double>(sp));
    *into = out;
    sp += 32;
    VM_RUN_END(8);
}

L_POP_BUILTIN_OF: {
    // A number into built-in variable builtinId of builtinOwner (builtinValue, a plain value or a typed number or
    // bool read as its pop reads it, sp past it and the reference's parts): a real or int32 narrowed straight into
    // the float field its setter only stores into, or given to the float setter its setter calls; else its setter,
    // as a set of the variable calls it (a number holds nothing to let go of).
    const BuiltinVariable& variable = g_Script.variables.builtins[builtinId];
    CInstance* instance = builtinOwner;
    if (const uint32_t kind = RValue_Kind(&builtinValue);
        instance && (variable.fieldStore || variable.floatSetter) && (kind == VALUE_REAL || kind == VALUE_INT32)) {
        const float f = static_cast<float>(kind == VALUE_INT32 ? builtinValue.val.int32 : builtinValue.val.real);
        if (variable.fieldStore) instance->*variable.field = f;
        else variable.floatSetter(instance, f);
        VM_NEXT_STEP();
    }
    VM_SYNC();
    g_Script.values.ArrayIndexError.failed = 0;
    const bool set = variable.canSet && variable.setter(instance, ARRAY_NO_INDEX, &builtinValue);
    if (!set || g_Script.values.ArrayIndexError.failed) [[unlikely]]
        VM_BuiltinNotSet(builtinTaken ? instance->i_id : TARGET_SELF, builtinId, set, context);
    // A setter runs any code on a context of its own: when this one is where it was, go on.
    if (!g_Script.js.exceptionPending && context->pc == next && context->codeBytes == code) [[likely]] VM_NEXT_STEP();
    goto L_AFTER_HANDLER;
}

L_CALLBUILTIN: {
    // A constant pushed first (local[1] the bytes it takes, pc then left on the call), and after the call the
    // result taken by a local when the call's in-place form gave it; else the call's own single form
    if (step->local[1]) {
        if (sp - 16 < low) VM_SUPER_FALLBACK();
        sp -= 16;
        VM_StoreReal(sp, VM_Load<double>(step->wide));
        pc += step->local[1];
    }
    next = pc + 8;
    BuiltinFunction* entry = VM_BuiltinWithForm(step->constant);
    uint8_t* const read = entry ? entry->inPlace(sp, step->target) : nullptr;
    if (!read) goto L_ONE_CALLBUILTIN;
    sp = read;
    RValue* const into = step->comparison ? VM_RUN_LOCAL(0) : nullptr;
    if (uint8_t* const popped = into ? PopWholeLocal(into, sp) : nullptr) {
        sp = popped;
        pc = next;
        next += 8;
    }
    VM_NEXT_STEP();
}
L_ONE_CALLBUILTIN: {
    // call.i of a built-in routine given all its arguments: called with them in place.
    BuiltinFunction* entry = VM_BuiltinWithForm(step->constant);
    if (uint8_t* const read = entry ? entry->inPlace(sp, step->target) : nullptr) {
        sp = read;
        VM_NEXT_STEP();
    }
    const int32_t callCount = step->target;
    entry = VM_InPlaceBuiltin(step->constant, callCount);
    if (!entry) goto L_SLOW;
    VM_SYNC();
    bool settled;
    sp = VM_CallBuiltinInPlace(entry, callCount, sp, context, low, &settled);
    VM_RESUME(settled);
}
L_ONE_EXECUTESCRIPT: {
    // script_execute of a script by a number on top, its arguments below: the number dropped, the script entered
    // as a call by number enters it. Any other id, or a script the loop cannot enter, is the handler's.
    const int32_t index = ScriptIndexAt(sp);
    const CCode* callee = index >= 0 ? EnterableScript(index, context) : nullptr;
    if (!callee) VM_ONE_GENERAL();
    sp += 16;
    VM_ENTER_SCRIPT(callee, step->target - 1, false, false);
}
L_PUSHLOCAL_CALLSCRIPT:
    // Locals pushed as the last arguments of a script call (each push's own step names its slot), then the call by
    // its own step, told whether they were all its arguments and all numbers. From a local a push does not take
    // whole on, the pushes go on as single steps.
    if (sp - 2 * (step->span - 8) < low) VM_SUPER_FALLBACK();
    plainArgs = StepAt(steps, next - 8)->target == (step->span - 8) / 8;
    for (const VMStep* const call = step + (step->span - 8) / 4; step < call; step += 2, sp -= 16) {
        if (!(first = slots[step->local[0]])) [[unlikely]] goto L_CALL_PUSH_ALONE;
        if (const uint32_t kind = RValue_Kind(first); IsPlainKind(kind)) [[likely]] {
            PushPlain(sp - 16, first, kind);
            continue;
        }
        plainArgs = false;
        if (!PushWhole(sp - 16, first)) {
L_CALL_PUSH_ALONE:
            pc = next - 8 - 4 * static_cast<int32_t>(call - step);
            VM_COVER_GIVE_UP(kCoverFallback);
            next = pc + 8;
            goto L_ONE_PUSHLOCAL;
        }
    }
    pc = next - 8;
    goto L_CALL_STEP;
L_CALLSCRIPT:
    plainArgs = false;
L_CALL_STEP: {
    // A script by number, as the prepared form found it: by the callee the step keeps, or found and kept.
    if (const CCode* kept = KeptCallee(step, context)) [[likely]]
        VM_ENTER_SCRIPT(kept, step->target, true, plainArgs);
    const CCode* callee = EnterableScript(step->constant, context);
    if (!callee) VM_SUPER_FALLBACK();
    KeepCallee(step, callee);
    VM_ENTER_SCRIPT(callee, step->target, false, plainArgs);
}

L_RETURNVALUE:
    // ret.v, as the prepared form found it
    if (context->callDepth <= 0) VM_SUPER_FALLBACK();
// Back in the caller after its callee's frame went (`back` what the frame left gave): its arguments, its steps
// (the ones the loop runs by already when it runs on in the same code) and its locals' slot index, which its
// frame kept. The loop then goes on at back.pc.
#define VM_BACK_IN_CALLER(back)                                                                                  \
    do {                                                                                                       \
        args = (back).callerArgs;                                                                              \
        argCount = (back).callerArgCount;                                                                      \
        slots = (back).slots;                                                                                  \
        VM_TAKE_CODE(VM_STEPS_KEPT((back).sameCode, (back).pc,                                                 \
                                   KeptSteps(context, (back).caller ? (back).caller->steps : context->baseSteps, \
                                             (back).pc)));                                                     \
    } while (0)
L_RETURN_FROM_FRAME: {
    // Read as two halves: the payload was usually just stored on its own, and one 16-byte load over it
    // would wait for that store to finish.
    uint64_t payload = VM_Load<uint64_t>(sp);
    asm("" : "+r"(payload));  // keeps the two loads apart
    const uint64_t tail = VM_Load<uint64_t>(sp + 8);
    context->currentInstruction = pc;
    // Back to the caller's pc; the result goes where the callee's last argument was before the call laid its
    // frame (which moved the arguments down when they were not on an 8-byte boundary).
    VMFrameLeft back;
    sp = VM_LeaveScriptFrame<true>(context, const_cast<RValue*>(args), argCount, high, &back);
    VM_Store(sp, payload);
    asm("" : "+r"(payload));
    VM_Store(sp + 8, tail);
    VM_BACK_IN_CALLER(back);
    VM_GOTO(back.pc);
}
L_LEAVE_FRAME: {
    // A script frame left without a value (exit, or the code ran out): the callee's result is 0. A call made as a
    // statement drops it at once: where a popz.v comes next, the loop goes on past it and the 0 is never stored.
    // (A returned value always takes its slot: scripts returning values are mostly called for them.)
    VMFrameLeft back;
    sp = VM_LeaveScriptFrame<true>(context, const_cast<RValue*>(args), argCount, high, &back);
    VM_BACK_IN_CALLER(back);
    if (steps && uint64_t{static_cast<uint32_t>(back.pc)} + 4 <= size && StepAt(steps, back.pc)->label == kStepOnePopValue) {
        sp += 16;
        next = back.pc + 4;
        VM_COVER_ONE(kStepOnePopValue);  // the popz.v carried out here
        VM_NEXT_STEP();
    }
    VM_StoreReal(sp, 0.0);
    VM_GOTO(back.pc);
}
#undef VM_BACK_IN_CALLER

L_END_STEP:
    // The code fell through to its end: pc goes back to the instruction that ran last.
    pc = step->target;
L_END:
    VM_COVER_CLOSE();
    // The code ran out (or an operand would run past its end): the frame ends as if it had returned.
    context->currentInstruction = pc;
    if (context->callDepth > 0) goto L_LEAVE_FRAME;

    g_Script.vm.VMArgCount = savedArgCount;

    VM_ReadRunResult(context, sp, result);
    JS_FreeTryRecords(context->frame);
    // The run's own arguments were copied in with their references.
    VM_ReleaseValues(g_Script.vm.VMArgs, g_Script.vm.VMArgCount);
    VM_GiveStackBlock(context->stack, context->stackSize);
    context->stack = nullptr;
    VM_FreePrepared(context->viewPrepared);
    context->viewPrepared = nullptr;
    if (!context->localsBorrowed && context->locals) {
        // Kept for the next run or frame, as a returning frame's locals are.
        VM_DropLocals(context->locals);
        context->locals = nullptr;
    }
}

#undef VM_RELOAD
#undef VM_RELOAD_FRAME
#undef VM_TAKE_CODE
#undef VM_STEPS_KEPT
#undef VM_ENTER_SCRIPT
#undef VM_RELOAD_CODE
#undef VM_GOTO
#undef VM_NEXT_STEP
#undef VM_GOTO_TARGET
#undef VM_GOTO_STEP
#undef VM_DISPATCH
#undef VM_FAST_OR_SLOW
#undef VM_RESUME
#undef VM_SYNC
#undef VM_COUNT_BRANCHES_OR
#undef VM_SUPER_FALLBACK
#undef VM_ONE_GENERAL
#undef VM_ONE_LOCAL
#undef VM_RUN_LOCAL
#undef VM_OVERWRITABLE
#undef VM_RUN_END
#undef VM_RUN_DONE
#undef VM_RUN_RETURN
#undef VM_RUN_COUNT_BRANCH
#undef VM_RUN_BRANCH
#undef VM_RUN_BRANCH_ON
#undef VM_COVER_ENTER
#undef VM_COVER_GIVE_UP
#undef VM_COVER_HANDLER
#undef VM_COVER_CLOSE
#undef VM_COVER_ONE

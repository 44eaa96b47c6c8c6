// The in-place forms (script/function_table.h) of the list and map built-ins a loop calls most: the common case
// read and answered where the arguments lie, as the routine would answer it. Anything else (an id naming no
// container, an argument of another kind, a stored value that holds a record) is left to the routine, which
// reports what it reports.
#include <cstddef>
#include <cstring>

#include "data/ds_builtins_internal.h"
#include "data/ds_list.h"
#include "data/ds_map.h"
#include "data/ds_pool.h"

namespace {

// Argument k's kind and payload, read off the stack (which may hold the arguments on a 4-byte boundary only).
inline uint32_t KindAt(const uint8_t* sp, int k) {
    uint32_t kind;
    memcpy(&kind, sp + 16 * k + offsetof(RValue, kind), sizeof kind);
    return kind & RVALUE_KIND_MASK;
}
inline double RealAt(const uint8_t* sp, int k) {
    double real;
    memcpy(&real, sp + 16 * k, sizeof real);
    return real;
}
inline RValue ValueAt(const uint8_t* sp, int k) {
    RValue value;
    memcpy(static_cast<void*>(&value), sp + 16 * k, sizeof value);
    return value;
}

// Argument k as Arg_Int32 reads a real or an int32 (a real that is not finite reads 0); false for the other kinds.
inline bool WholeAt(const uint8_t* sp, int k, int32_t* out) {
    const uint32_t kind = KindAt(sp, k);
    if (kind == VALUE_REAL) [[likely]] {
        const double real = RealAt(sp, k);
        const int32_t whole = Crt_DoubleToInt32(real);
        *out = whole != INT32_MIN || std::isfinite(real) ? whole : 0;
        return true;
    }
    if (kind != VALUE_INT32) return false;
    memcpy(out, sp + 16 * k, sizeof *out);
    return true;
}

// Numbers and bools: copied as bits (an int32's upper half cleared), nothing to release.
constexpr uint32_t kNumberKinds = (1u << VALUE_REAL) | (1u << VALUE_BOOL) | (1u << VALUE_INT64) | (1u << VALUE_INT32);
// Keys a map lookup reads without changing anything, and the values it stores by a shared record at most.
constexpr uint32_t kKeyKinds = kNumberKinds | (1u << VALUE_STRING);

inline uint8_t* Put(uint8_t* at, const RValue& value) {
    memcpy(at, &value, sizeof value);
    return at;
}
inline RValue Real(double value) {
    RValue out;
    out.val.real = value;
    out.flags = 0;
    out.kind = VALUE_REAL;
    return out;
}

// A stored value (null: none) as a lookup hands it out, into *out: undefined for none, else a number with the
// container's marks and the owned flag cleared. False for a value that holds a record.
inline bool CopyOut(const RValue* stored, RValue* out) {
    if (!stored) {
        RValue_SetUndefined(out);
        return true;
    }
    const uint32_t kind = stored->kind & RVALUE_KIND_MASK;
    if (!DsKind_In(kind, kNumberKinds)) return false;
    out->val.int64 = kind == VALUE_INT32 ? static_cast<int64_t>(static_cast<uint32_t>(stored->val.int32)) : stored->val.int64;
    out->flags = stored->flags & ~RVALUE_FLAG_OWNED;
    out->kind = stored->kind & ~kDsMarkBits;
    return true;
}

// The argument's reference let go, as the call's release of its arguments lets it go.
inline void Release(RValue& value) {
    if (RValue_Kind(&value) == VALUE_STRING) RValue_Free(&value);
}

// The list argument 0 names, or null.
inline CDS_List* ListAt(const uint8_t* sp) {
    int32_t id;
    return WholeAt(sp, 0, &id) ? static_cast<CDS_List*>(DsPool_Find(g_Data.ds.pools[DS_TYPE_LIST], id)) : nullptr;
}

}  // namespace

uint8_t* DsList_FindValueInPlace(uint8_t* sp, int32_t n) {
    const CDS_List* list = n == 2 ? ListAt(sp) : nullptr;
    int32_t index;
    RValue out;
    if (!list || !WholeAt(sp, 1, &index) || !CopyOut(list->GetItem(index), &out)) return nullptr;
    return Put(sp + 16, out);
}

uint8_t* DsList_SetInPlace(uint8_t* sp, int32_t n) {
    CDS_List* list = n == 3 ? ListAt(sp) : nullptr;
    int32_t index;
    // (an index past the end grows the list, or is refused: the routine's)
    if (!list || !WholeAt(sp, 1, &index) || static_cast<uint32_t>(index) >= static_cast<uint32_t>(list->Size()) ||
        !DsKind_In(KindAt(sp, 2), kNumberKinds))
        return nullptr;
    const RValue value = ValueAt(sp, 2);
    list->Set(index, &value, nullptr);
    return Put(sp + 32, Real(0));
}

uint8_t* DsList_SizeInPlace(uint8_t* sp, int32_t n) {
    const CDS_List* list = n == 1 ? ListAt(sp) : nullptr;
    return list ? Put(sp, Real(list->Size())) : nullptr;
}

uint8_t* DsMap_FindValueInPlace(uint8_t* sp, int32_t n) {
    if (n != 2 || KindAt(sp, 0) != VALUE_REAL || !DsKind_In(KindAt(sp, 1), kKeyKinds)) return nullptr;
    RValue args[2] = {ValueAt(sp, 0), ValueAt(sp, 1)};
    const CDS_Map* map = static_cast<const CDS_Map*>(DsPool_Find(g_Data.ds.pools[DS_TYPE_MAP], DsArg_RoundedId(2, args, 0)));
    if (!map) return nullptr;
    const SDsMapEntry* entry = map->Find(&args[1]);
    RValue out;
    if (!CopyOut(entry ? &entry->value : nullptr, &out)) return nullptr;
    Release(args[1]);
    return Put(sp + 16, out);
}

uint8_t* DsMap_ReplaceInPlace(uint8_t* sp, int32_t n) {
    int32_t id;
    CDS_Map* map;
    if (n != 3 || !WholeAt(sp, 0, &id) || !DsKind_In(KindAt(sp, 1), kKeyKinds) || !DsKind_In(KindAt(sp, 2), kKeyKinds) ||
        !(map = static_cast<CDS_Map*>(DsPool_Find(g_Data.ds.pools[DS_TYPE_MAP], id))))
        return nullptr;
    RValue key = ValueAt(sp, 1), value = ValueAt(sp, 2);
    const bool replaced = map->Replace(&key, &value);
    Release(key);
    Release(value);
    return Put(sp + 32, Real(replaced ? 1.0 : 0.0));
}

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
#include "script/builtin_in_place.h"

namespace {

// Numbers and bools: copied as bits (an int32's upper half cleared), nothing to release.
constexpr uint32_t kNumberKinds = (1u << VALUE_REAL) | (1u << VALUE_BOOL) | (1u << VALUE_INT64) | (1u << VALUE_INT32);
// Keys a map lookup reads without changing anything, and the values it stores by a shared record at most.
constexpr uint32_t kKeyKinds = kNumberKinds | (1u << VALUE_STRING);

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

// Whether the first n arguments are reals with kind words of nothing else: what a loop passes nearly always, read
// by one test, and read as numbers with nothing to let go.
static_assert(VALUE_REAL == 0, "a real's kind word is 0");
inline bool AllReal(const uint8_t* sp, int n) {
    uint32_t any = 0;
    for (int k = 0; k < n; k++) {
        uint32_t kind;
        memcpy(&kind, sp + 16 * k + offsetof(RValue, kind), sizeof kind);
        any |= kind;
    }
    return any == 0;
}

// Argument k, a real (AllReal), as the value it is.
inline RValue RealAt(const uint8_t* sp, int k) {
    RValue value = InPlace_Value(sp, k);
    value.kind = VALUE_REAL;
    return value;
}

// The container of a real id as Arg_Int32 reads it, or null: a truncation that fails (INT32_MIN) names none, and a
// NaN or infinite id is left to the general path.
template <typename T>
inline T* ByRealId(DsType type, const uint8_t* sp) {
    return static_cast<T*>(DsPool_Find(g_Data.ds.pools[type], Crt_DoubleToInt32(InPlace_Real(sp, 0))));
}

// Argument k, a real (AllReal), stored over a slot as DsValue_Store stores it, when the slot holds no shared record
// to let go (false, nothing stored, when it does).
inline bool StoreReal(RValue* slot, const uint8_t* sp, int k) {
    const uint32_t held = slot->kind & RVALUE_KIND_MASK;
    if (held == VALUE_STRING || held == VALUE_ARRAY) return false;
    uint64_t words[2];
    memcpy(words, sp + 16 * k, sizeof words);
    words[1] &= ~uint64_t{RVALUE_FLAG_OWNED};
    memcpy(static_cast<void*>(slot), words, sizeof words);
    return true;
}

// A stored number as a lookup hands it out, into *out: a real's two words with the marks and the owned flag
// cleared, else as CopyOut gives it. False for a value that holds a record.
inline bool CopyOutNumber(const RValue* stored, RValue* out) {
    uint64_t words[2];
    memcpy(words, stored, sizeof words);
    words[1] &= ~(uint64_t{kDsMarkBits} << 32 | RVALUE_FLAG_OWNED);
    if (words[1] >> 32 != VALUE_REAL) [[unlikely]] return CopyOut(stored, out);
    memcpy(static_cast<void*>(out), words, sizeof words);
    return true;
}

// The argument's reference let go, as the call's release of its arguments lets it go.
inline void Release(RValue& value) {
    if (RValue_Kind(&value) == VALUE_STRING) RValue_Free(&value);
}

// The list argument 0 names, or null.
inline CDS_List* ListAt(const uint8_t* sp) {
    int32_t id;
    return InPlace_Whole(sp, 0, &id) ? static_cast<CDS_List*>(DsPool_Find(g_Data.ds.pools[DS_TYPE_LIST], id)) : nullptr;
}

// The map argument 0 names for a set or replace (an id read as Arg_Int32 reads it) with a key and a value of the
// kinds these store as they are or by a shared record, or null.
inline CDS_Map* MapForStore(const uint8_t* sp, int32_t n) {
    int32_t id;
    if (n != 3 || !InPlace_Whole(sp, 0, &id) || !DsKind_In(InPlace_Kind(sp, 1), kKeyKinds) || !DsKind_In(InPlace_Kind(sp, 2), kKeyKinds))
        return nullptr;
    return static_cast<CDS_Map*>(DsPool_Find(g_Data.ds.pools[DS_TYPE_MAP], id));
}

}  // namespace

// The forms below try the calls of reals throughout first, inline, and leave every other call to these, which try
// the other kinds they carry out.
[[gnu::noinline]] static uint8_t* ListFindValueOtherwise(uint8_t* sp, int32_t n) {
    const CDS_List* list = n == 2 ? ListAt(sp) : nullptr;
    int32_t index;
    RValue out;
    if (!list || !InPlace_Whole(sp, 1, &index) || !CopyOut(list->GetItem(index), &out)) return nullptr;
    return InPlace_Put(sp + 16, out);
}

[[gnu::noinline]] static uint8_t* ListSetOtherwise(uint8_t* sp, int32_t n) {
    CDS_List* list = n == 3 ? ListAt(sp) : nullptr;
    int32_t index;
    // (an index past the end grows the list, or is refused: the routine's)
    if (!list || !InPlace_Whole(sp, 1, &index) || static_cast<uint32_t>(index) >= static_cast<uint32_t>(list->Size()) ||
        !DsKind_In(InPlace_Kind(sp, 2), kNumberKinds))
        return nullptr;
    const RValue value = InPlace_Value(sp, 2);
    list->Set(index, &value, nullptr);
    return InPlace_Put(sp + 32, InPlace_RealValue(0));
}

uint8_t* DsList_FindValueInPlace(uint8_t* sp, int32_t n) {
    // A real id and a real index inside the list.
    if (n == 2 && AllReal(sp, 2)) [[likely]] {
        const CDS_List* list = ByRealId<CDS_List>(DS_TYPE_LIST, sp);
        const int32_t index = Crt_DoubleToInt32(InPlace_Real(sp, 1));
        RValue out;
        if (list && static_cast<uint32_t>(index) < static_cast<uint32_t>(list->Size()) && CopyOutNumber(list->GetItem(index), &out))
            return InPlace_Put(sp + 16, out);
    }
    return ListFindValueOtherwise(sp, n);
}

uint8_t* DsList_SetInPlace(uint8_t* sp, int32_t n) {
    // A real id, a real index inside the list and a real stored.
    if (n == 3 && AllReal(sp, 3)) [[likely]] {
        CDS_List* list = ByRealId<CDS_List>(DS_TYPE_LIST, sp);
        const int32_t index = Crt_DoubleToInt32(InPlace_Real(sp, 1));
        // (a list at its capacity grows as it is set: the routine's)
        if (list && static_cast<uint32_t>(index) < static_cast<uint32_t>(list->Size()) && list->Size() < list->Capacity() &&
            StoreReal(list->GetItem(index), sp, 2))
            return InPlace_Put(sp + 32, InPlace_RealValue(0));
    }
    return ListSetOtherwise(sp, n);
}

uint8_t* DsList_SizeInPlace(uint8_t* sp, int32_t n) {
    const CDS_List* list = n == 1 ? ListAt(sp) : nullptr;
    return list ? InPlace_Put(sp, InPlace_RealValue(list->Size())) : nullptr;
}

// DsMap_FindValueInPlace past a key's hint: the map's own find, and the key let go.
[[gnu::noinline]] static uint8_t* FindValueOnward(uint8_t* sp, const CDS_Map* map, RValue key) {
    const SDsMapEntry* entry = map->Find(&key);
    RValue out;
    if (!CopyOut(entry ? &entry->value : nullptr, &out)) return nullptr;
    Release(key);
    return InPlace_Put(sp + 16, out);
}

// DsMap_SetInPlace past the hinted store of a number: by the entry when the hint named the key's own, else by the
// map's store; the key and the value let go.
[[gnu::noinline]] static uint8_t* SetOnward(uint8_t* sp, CDS_Map* map, RValue key, RValue value, SDsMapEntry* entry) {
    if (entry && entry->key.flags == (key.flags & ~RVALUE_FLAG_OWNED)) {
        DsValue_Store(&entry->value, &value);
    } else {
        map->Set(&key, &value, nullptr);
    }
    Release(key);
    Release(value);
    return InPlace_Put(sp + 32, InPlace_RealValue(0));
}

[[gnu::noinline]] static uint8_t* MapFindValueOtherwise(uint8_t* sp, int32_t n) {
    if (n != 2) return nullptr;
    const uint32_t keyKind = InPlace_Kind(sp, 1);
    if (InPlace_Kind(sp, 0) != VALUE_REAL || !DsKind_In(keyKind, kKeyKinds)) return nullptr;
    const auto* map = static_cast<const CDS_Map*>(DsPool_Find(g_Data.ds.pools[DS_TYPE_MAP], DsId_Rounded(InPlace_Real(sp, 0))));
    if (!map) return nullptr;
    const RValue key = InPlace_Value(sp, 1);
    // A number key found before: its hint answers, with nothing to let go.
    if (keyKind != VALUE_STRING) [[likely]] {
        RValue out;
        if (const SDsMapEntry* entry = map->FindHinted(&key)) return CopyOut(&entry->value, &out) ? InPlace_Put(sp + 16, out) : nullptr;
    }
    return FindValueOnward(sp, map, key);
}

uint8_t* DsMap_FindValueInPlace(uint8_t* sp, int32_t n) {
    // A real id and a real key found before, stored bit for bit as given.
    if (n == 2 && AllReal(sp, 2)) [[likely]] {
        const auto* map = static_cast<const CDS_Map*>(DsPool_Find(g_Data.ds.pools[DS_TYPE_MAP], DsId_Rounded(InPlace_Real(sp, 0))));
        const RValue key = RealAt(sp, 1);
        RValue out;
        if (const SDsMapEntry* entry = map ? map->FindHintedReal(&key) : nullptr; entry && CopyOutNumber(&entry->value, &out))
            return InPlace_Put(sp + 16, out);
    }
    return MapFindValueOtherwise(sp, n);
}

uint8_t* DsMap_ReplaceInPlace(uint8_t* sp, int32_t n) {
    CDS_Map* map = MapForStore(sp, n);
    if (!map) return nullptr;
    RValue key = InPlace_Value(sp, 1), value = InPlace_Value(sp, 2);
    const bool replaced = map->Replace(&key, &value);
    Release(key);
    Release(value);
    return InPlace_Put(sp + 32, InPlace_RealValue(replaced ? 1.0 : 0.0));
}

[[gnu::noinline]] static uint8_t* MapSetOtherwise(uint8_t* sp, int32_t n) {
    CDS_Map* map = MapForStore(sp, n);
    if (!map) return nullptr;
    const RValue key = InPlace_Value(sp, 1), value = InPlace_Value(sp, 2);
    // A number key found before names by its hint the entry the store overwrites: when the stored key is the
    // very same, only the value changes, and a number stored leaves nothing to let go.
    SDsMapEntry* const entry = RValue_Kind(&key) != VALUE_STRING ? map->FindHinted(&key) : nullptr;
    if (entry && entry->key.flags == (key.flags & ~RVALUE_FLAG_OWNED) && RValue_Kind(&value) != VALUE_STRING) [[likely]] {
        DsValue_Store(&entry->value, &value);
        return InPlace_Put(sp + 32, InPlace_RealValue(0));  // the routine writes no result: the real 0 every call starts from
    }
    return SetOnward(sp, map, key, value, entry);
}

uint8_t* DsMap_SetInPlace(uint8_t* sp, int32_t n) {
    // A real id, a real key found before and stored bit for bit as given, a real value: only the value changes.
    if (n == 3 && AllReal(sp, 3)) [[likely]] {
        CDS_Map* map = ByRealId<CDS_Map>(DS_TYPE_MAP, sp);
        const RValue key = RealAt(sp, 1);
        if (SDsMapEntry* const entry = map ? map->FindHintedReal(&key) : nullptr; entry && StoreReal(&entry->value, sp, 2))
            return InPlace_Put(sp + 32, InPlace_RealValue(0));
    }
    return MapSetOtherwise(sp, n);
}

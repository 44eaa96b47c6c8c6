// The ds list: a growable array of values addressed by index, whose entries may own nested lists and
// maps through their marks.
#pragma once
#include <cstdint>
#include <cstring>

#include "data/ds_value.h"
#include "script/value.h"

class CDS_List {
public:
    CDS_List() = default;
    // Clears (destroying nested marked containers), then frees the storage.
    virtual ~CDS_List();
    CDS_List(const CDS_List&) = delete;
    CDS_List& operator=(const CDS_List&) = delete;

    // Appends a copy. Grows by 16 slots below a capacity of 128, then by an eighth.
    void Add(const RValue* value) {
        // The common case inline: a plain value into a slot never written before, copied as two words
        // (payload; flags and kind) that are read before the slot is written, which may alias them.
        const int32_t count = m_count;
        uint64_t words[2];
        memcpy(words, value, sizeof words);
        const uint32_t base = uint32_t(words[1] >> 32) & RVALUE_KIND_MASK;
        if (count < m_capacity && count == m_ready && DsKind_In(base, kPlainKinds)) {
            words[1] &= ~uint64_t(RVALUE_FLAG_OWNED);
            memcpy(&m_slots[count], words, sizeof words);
            m_count = count + 1;
            m_ready = count + 1;
            return;
        }
        AddSlow(value);
    }
    // A copy at position 0..count; other positions do nothing.
    void Insert(int32_t position, const RValue* value);
    // A copy at index 0 or above, the list extended to index + 1 over whatever the slots held;
    // oldValue (when given) receives a copy of the slot's previous value. False, nothing changed,
    // for a negative index or one beyond kDsMaxSlots.
    bool Set(int32_t index, const RValue* value, RValue* oldValue) {
        // The common case inline: a slot the list holds already (ready, with no growth due), no old value asked.
        if (static_cast<uint32_t>(index) < static_cast<uint32_t>(m_count) && m_count < m_capacity && !oldValue) {
            DsValue_Store(&m_slots[index], value);
            return true;
        }
        return SetSlow(index, value, oldValue);
    }
    // A copy at 0..count - 1; other indices do nothing.
    void Replace(int32_t index, const RValue* value);
    // Removes the value at 0..count - 1 (a nested container it names stays alive).
    void Delete(int32_t index);
    // The stored value at 0..count - 1, else null.
    RValue* GetItem(int32_t index) { return index >= 0 && index < m_count ? &m_slots[index] : nullptr; }
    const RValue* GetItem(int32_t index) const { return index >= 0 && index < m_count ? &m_slots[index] : nullptr; }
    int32_t Size() const { return m_count; }
    bool Empty() const { return m_count == 0; }
    int32_t Capacity() const { return m_capacity; }
    // Index of the first entry equal to the value under DsPrecision (the entry on the left), or -1.
    int32_t FindIndex(const RValue* value) const;
    // Insertion sort by Value_Compare: ascending keeps equal entries in order, descending reverses
    // them. Defined for any comparison results.
    void Sort(bool ascending);
    void Shuffle();
    // Destroys the nested containers named by marked entries, leaves every entry undefined; count 0,
    // capacity and storage kept.
    void Clear();
    // Becomes a copy (marks included, nested containers then shared); null clears.
    void Assign(const CDS_List* other);

    // Text form 301: count, then the entries.
    char* WriteToString() const;
    bool ReadFromString(const char* text, bool legacy);

    // True while Clear runs: nested destruction then skips this list.
    bool IsClearing() const { return m_clearing; }
    // Storage slot i (0 <= i < capacity), inside the list or not.
    const RValue* Slot(int32_t i) const {
        MakeReady(i + 1);
        return &m_slots[i];
    }

private:
    // Kinds whose payload copies as plain bits (DsValue_Store's fast kinds).
    static constexpr uint32_t kPlainKinds =
        (1u << VALUE_REAL) | (1u << VALUE_BOOL) | (1u << VALUE_INT64) | (1u << VALUE_PTR);

    void AddSlow(const RValue* value);
    bool SetSlow(int32_t index, const RValue* value, RValue* oldValue);
    void GrowTo(int64_t capacity);
    // Slots below `slots` hold values: those never written become the real 0.
    void MakeReady(int64_t slots) const;

    int32_t m_count = 0;
    int32_t m_capacity = 0;
    RValue* m_slots = nullptr;
    int32_t m_allocated = 0;  // storage slots
    // Slots [0, m_ready) hold values; the rest were never written and stand for the real 0 (written
    // when first needed, so appending never fills slots twice). m_count <= m_ready <= m_allocated.
    mutable int32_t m_ready = 0;
    bool m_clearing = false;
};

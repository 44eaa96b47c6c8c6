// The ds stack: last in, first out.
#pragma once
#include <cstdint>

#include "script/value.h"

class CDS_Stack {
public:
    CDS_Stack() = default;
    virtual ~CDS_Stack();
    CDS_Stack(const CDS_Stack&) = delete;
    CDS_Stack& operator=(const CDS_Stack&) = delete;

    // A copy goes on top; the storage grows 16 slots at a time.
    void Push(const RValue* value);
    // The top value, removed; null when empty. The slot keeps the value until it is reused or the
    // stack is cleared: callers copy it at once.
    RValue* Pop();
    RValue* Top();
    int32_t Size() const { return m_count; }
    bool Empty() const { return m_count == 0; }
    int32_t Capacity() const { return m_capacity; }
    // The value i places above the bottom (0 .. Size() - 1), for walks that only read.
    const RValue* Slot(int32_t i) const { return &m_slots[i]; }
    // Releases every slot and frees the storage.
    void Clear();
    // Becomes a copy of the other stack (storage sized to its capacity); null clears.
    void Assign(const CDS_Stack* other);

    // Text form 101: count, then the values bottom to top. The caller frees the text.
    char* WriteToString() const;
    // False, and the stack unchanged, for a text of another kind or a damaged one.
    bool ReadFromString(const char* text, bool legacy);

private:
    int32_t m_count = 0;
    int32_t m_capacity = 0;
    RValue* m_slots = nullptr;
    int32_t m_allocated = 0;  // storage slots; those past the capacity are the real 0
};

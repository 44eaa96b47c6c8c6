// The ds queue: first in, first out, over one array whose dead front is compacted away.
#pragma once
#include <cstdint>

#include "script/value.h"

class CDS_Queue {
public:
    CDS_Queue() = default;
    virtual ~CDS_Queue();
    CDS_Queue(const CDS_Queue&) = delete;
    CDS_Queue& operator=(const CDS_Queue&) = delete;

    // A copy goes in at the tail; the capacity grows 16 slots at a time.
    void Enqueue(const RValue* value);
    // The oldest value, removed (its slot keeps it: callers copy it at once); null when empty.
    RValue* Dequeue();
    RValue* Head();
    RValue* Tail();
    int32_t Size() const { return m_tail - m_head; }
    bool Empty() const { return m_head == m_tail; }
    // Head 0, tail 0, capacity 0; the slots are released (left undefined) but the storage stays.
    void Clear();
    // An exact copy, slots outside the live range included; null clears.
    void Assign(const CDS_Queue* other);

    int32_t HeadIndex() const { return m_head; }
    int32_t TailIndex() const { return m_tail; }
    int32_t Capacity() const { return m_capacity; }
    // Slot i of the storage (0 <= i < capacity), live or not.
    const RValue* Slot(int32_t i) const { return &m_slots[i]; }

    // Text form 201: tail, head, capacity and every one of the capacity slots.
    char* WriteToString() const;
    bool ReadFromString(const char* text, bool legacy);

private:
    int32_t m_tail = 0;
    int32_t m_head = 0;
    int32_t m_capacity = 0;
    RValue* m_slots = nullptr;
    int32_t m_allocated = 0;  // slots in the storage; can exceed the capacity after a clear
};

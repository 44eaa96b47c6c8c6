// The ds priority queue: two parallel unsorted arrays of values and priorities, searched linearly.
#pragma once
#include <cstdint>

#include "script/value.h"

class CDS_Priority {
public:
    CDS_Priority() = default;
    virtual ~CDS_Priority();
    CDS_Priority(const CDS_Priority&) = delete;
    CDS_Priority& operator=(const CDS_Priority&) = delete;

    // Appends copies of both; the storages grow 16 slots at a time.
    void Add(const RValue* value, const RValue* priority);
    // The first pair whose value equals the value (stored value on the left of Value_Compare) takes a
    // copy of the priority; none: nothing.
    void ChangePriority(const RValue* value, const RValue* priority);
    // The stored priority of the first equal value, or null.
    RValue* FindPriority(const RValue* value);
    // The stored value of the lowest / highest priority (the first in storage order among equal
    // ones), or null when empty.
    RValue* FindMin();
    RValue* FindMax();
    // The result receives a copy of that value (the real 0 when empty) and the pair is removed, the
    // last pair moving into its place.
    void DeleteMin(RValue* result);
    void DeleteMax(RValue* result);
    // Removes the first pair whose value equals the value.
    void DeleteValue(const RValue* value);
    int32_t Size() const { return m_count; }
    bool Empty() const { return m_count == 0; }
    // Releases every slot and frees both storages.
    void Clear();
    // Becomes a copy; null clears.
    void Assign(const CDS_Priority* other);

    const RValue* ValueAt(int32_t i) const { return &m_values[i]; }
    const RValue* PriorityAt(int32_t i) const { return &m_priorities[i]; }

    // Text form 501: count, the priorities, then the values.
    char* WriteToString() const;
    bool ReadFromString(const char* text, bool legacy);

private:
    int32_t Best(bool highest) const;  // -1 when empty
    int32_t FindValue(const RValue* value) const;
    void RemoveAt(int32_t i);

    int32_t m_count = 0;
    int32_t m_valueCapacity = 0;
    RValue* m_values = nullptr;
    int32_t m_priorityCapacity = 0;
    RValue* m_priorities = nullptr;
    int32_t m_allocated = 0;  // slots of each storage; those past the capacities are the real 0
};

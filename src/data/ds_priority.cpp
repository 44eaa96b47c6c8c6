// The ds priority queue.
#include "data/ds_priority.h"

#include "data/data_state.h"
#include "data/ds_value.h"
#include "platform/stream.h"

// Keeps values and their priorities as pairs, one array for each, with index i naming the same
// pair in both. Every search is a walk from slot 0: by value through FindValue, by priority
// through Best, and the first match wins. Removal fills the gap with the last pair, so storage
// order is not insertion order once something was deleted. Both arrays share one allocated count,
// so they must be grown, copied and freed together.
CDS_Priority::~CDS_Priority() { Clear(); }

void CDS_Priority::Add(const RValue* value, const RValue* priority) {
    if (m_count >= m_valueCapacity) {
        // With 32 pairs held in 32 slots, grown is 48 while the storage itself doubles to 64, so
        // the next growth, to 64, allocates nothing.
        const int64_t grown = int64_t(m_count) + 16;
        // The first reserve works on a copy of the count. Were m_allocated passed to both, the
        // first call would raise it and the second would leave m_priorities too small.
        int32_t allocated = m_allocated;
        DsSlots_Reserve(m_values, allocated, grown);
        DsSlots_Reserve(m_priorities, m_allocated, grown);
        m_valueCapacity = static_cast<int32_t>(grown);
        m_priorityCapacity = static_cast<int32_t>(grown);
    }
    DsValue_Store(&m_values[m_count], value);
    DsValue_Store(&m_priorities[m_count], priority);
    m_count++;
}

int32_t CDS_Priority::FindValue(const RValue* value) const {
    for (int32_t i = 0; i < m_count; i++) {
        if (Value_Compare(&m_values[i], value, g_Data.DsPrecision) == 0) return i;
    }
    return -1;
}

void CDS_Priority::ChangePriority(const RValue* value, const RValue* priority) {
    const int32_t i = FindValue(value);
    if (i >= 0) DsValue_Store(&m_priorities[i], priority);
}

RValue* CDS_Priority::FindPriority(const RValue* value) {
    const int32_t i = FindValue(value);
    return i >= 0 ? &m_priorities[i] : nullptr;
}

int32_t CDS_Priority::Best(bool highest) const {
    if (m_count == 0) return -1;
    int32_t best = 0;
    for (int32_t i = 1; i < m_count; i++) {
        // Strict tests keep the earlier of two equal priorities: for 5, 2, 2 the lowest is index
        // 1. Kinds that cannot be ordered compare as 1, so the later one then counts as higher.
        const int r = Value_Compare(&m_priorities[i], &m_priorities[best], g_Data.DsPrecision);
        if (highest ? r > 0 : r < 0) best = i;
    }
    return best;
}

RValue* CDS_Priority::FindMin() {
    const int32_t i = Best(false);
    return i >= 0 ? &m_values[i] : nullptr;
}

RValue* CDS_Priority::FindMax() {
    const int32_t i = Best(true);
    return i >= 0 ? &m_values[i] : nullptr;
}

// The pair at i goes; the last pair moves into its slots and leaves the real 0 behind.
void CDS_Priority::RemoveAt(int32_t i) {
    DsValue_Release(&m_values[i]);
    DsValue_Release(&m_priorities[i]);
    const int32_t last = m_count - 1;
    if (i != last) {
        // The move is bitwise, so the slots at i must have been released before it.
        DsValue_Move(&m_values[i], &m_values[last], 1);
        DsValue_Move(&m_priorities[i], &m_priorities[last], 1);
    }
    // The last slots are overwritten, not released: after a move their contents belong to the
    // slots at i.
    RValue_InitReal(&m_values[last], 0.0);
    m_values[last].flags = 0;
    RValue_InitReal(&m_priorities[last], 0.0);
    m_priorities[last].flags = 0;
    m_count--;
}

void CDS_Priority::DeleteMin(RValue* result) {
    DsValue_ReleaseToZero(result);
    const int32_t i = Best(false);
    if (i < 0) return;
    // The copy must come before RemoveAt, which releases this slot and may put another pair in it.
    DsValue_Store(result, &m_values[i]);
    RemoveAt(i);
}

void CDS_Priority::DeleteMax(RValue* result) {
    DsValue_ReleaseToZero(result);
    const int32_t i = Best(true);
    if (i < 0) return;
    DsValue_Store(result, &m_values[i]);
    RemoveAt(i);
}

void CDS_Priority::DeleteValue(const RValue* value) {
    const int32_t i = FindValue(value);
    if (i >= 0) RemoveAt(i);
}

void CDS_Priority::Clear() {
    DsSlots_Free(m_values, m_allocated);
    DsSlots_Free(m_priorities, m_allocated);
    m_allocated = 0;
    m_count = 0;
    m_valueCapacity = 0;
    m_priorityCapacity = 0;
}

void CDS_Priority::Assign(const CDS_Priority* other) {
    if (other == this) return;
    Clear();
    if (!other) return;
    m_count = other->m_count;
    // Set from the value capacity for both arrays, as the two capacities are always changed to the
    // same number.
    m_allocated = other->m_valueCapacity;
    DsSlots_Resize(m_values, 0, other->m_valueCapacity);
    m_valueCapacity = other->m_valueCapacity;
    for (int32_t i = 0; i < m_valueCapacity; i++) DsValue_Store(&m_values[i], &other->m_values[i]);
    DsSlots_Resize(m_priorities, 0, other->m_priorityCapacity);
    m_priorityCapacity = other->m_priorityCapacity;
    for (int32_t i = 0; i < m_priorityCapacity; i++) DsValue_Store(&m_priorities[i], &other->m_priorities[i]);
}

char* CDS_Priority::WriteToString() const {
    CStream stream;
    stream.WriteInteger(DS_STREAM_PRIORITY);
    stream.WriteInteger(m_count);
    DsRecords_Write(&stream, m_priorities, m_count);
    DsRecords_Write(&stream, m_values, m_count);
    return DsText_FromStream(&stream);
}

bool CDS_Priority::ReadFromString(const char* text, bool legacy) {
    CStream stream;
    DsReader reader;
    DsText_ToStream(text, &stream, &reader);
    if (reader.ReadInt32() != DS_STREAM_PRIORITY) return false;
    const int32_t count = reader.ReadInt32();
    // Both arrays are read into locals, so a text that fails leaves the queue as it was.
    RValue* priorities = nullptr;
    RValue* values = nullptr;
    if (!DsRecords_Read(&reader, priorities, count, legacy)) return false;
    if (!DsRecords_Read(&reader, values, count, legacy)) {
        // DsRecords_Read frees its own array when it fails, so only the priorities that were
        // already read need freeing.
        DsSlots_Free(priorities, count);
        return false;
    }
    Clear();
    m_count = count;
    m_priorities = priorities;
    m_priorityCapacity = count;
    m_values = values;
    m_valueCapacity = count;
    m_allocated = count;
    return true;
}

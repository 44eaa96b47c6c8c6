// The ds stack.
#include "data/ds_stack.h"

#include "data/ds_value.h"
#include "platform/stream.h"

// Stacks values in one array with the top at m_count - 1. Push stores over whatever the slot above
// held, and Pop only lowers the count and hands out a pointer into the array. That pointer lasts
// until the next push or clear, since either can replace the value or free the storage.
CDS_Stack::~CDS_Stack() { Clear(); }

void CDS_Stack::Push(const RValue* value) {
    if (m_count >= m_capacity) {
        DsSlots_Reserve(m_slots, m_allocated, int64_t(m_count) + 16);
        // From 32 values in 32 slots the capacity becomes 48, though the storage has doubled to
        // 64.
        m_capacity = m_count + 16;
    }
    DsValue_Store(&m_slots[m_count], value);
    m_count++;
}

RValue* CDS_Stack::Pop() {
    if (m_count == 0) return nullptr;
    m_count--;
    return &m_slots[m_count];
}

RValue* CDS_Stack::Top() { return m_count == 0 ? nullptr : &m_slots[m_count - 1]; }

void CDS_Stack::Clear() {
    DsSlots_Free(m_slots, m_allocated);
    m_count = 0;
    m_capacity = 0;
    m_allocated = 0;
}

void CDS_Stack::Assign(const CDS_Stack* other) {
    if (other == this) return;
    Clear();
    if (!other) return;
    DsSlots_Resize(m_slots, 0, other->m_capacity);
    m_capacity = other->m_capacity;
    m_allocated = other->m_capacity;
    m_count = other->m_count;
    // Slots above the count are copied too, popped values included.
    for (int32_t i = 0; i < m_capacity; i++) DsValue_Store(&m_slots[i], &other->m_slots[i]);
}

char* CDS_Stack::WriteToString() const {
    CStream stream;
    stream.WriteInteger(DS_STREAM_STACK);
    stream.WriteInteger(m_count);
    DsRecords_Write(&stream, m_slots, m_count);
    return DsText_FromStream(&stream);
}

bool CDS_Stack::ReadFromString(const char* text, bool legacy) {
    CStream stream;
    DsReader reader;
    DsText_ToStream(text, &stream, &reader);
    if (reader.ReadInt32() != DS_STREAM_STACK) return false;
    const int32_t count = reader.ReadInt32();
    RValue* slots = nullptr;
    if (!DsRecords_Read(&reader, slots, count, legacy)) return false;
    Clear();
    m_slots = slots;
    m_count = count;
    // The capacity equals the count, so the first push after a load grows the storage.
    m_capacity = count;
    m_allocated = count;
    return true;
}

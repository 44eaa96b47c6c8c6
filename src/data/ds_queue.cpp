// The ds queue.
#include "data/ds_queue.h"

#include "data/ds_value.h"
#include "platform/stream.h"

// Holds the waiting values in slots m_head to m_tail - 1 of one array: Enqueue writes at the tail
// and Dequeue only advances the head. Dead slots at the front keep their old values until Dequeue
// compacts the array or a later store overwrites them. m_allocated counts the real storage and
// m_capacity the part in use, which a clear sets to 0 without freeing anything.
CDS_Queue::~CDS_Queue() { DsSlots_Free(m_slots, m_allocated); }

void CDS_Queue::Enqueue(const RValue* value) {
    if (m_tail >= m_capacity) {
        const int64_t wanted = int64_t(m_tail) + 16;
        // Slots a clear left behind stay as they are; only storage beyond them is new (the real 0).
        DsSlots_Reserve(m_slots, m_allocated, wanted);
        m_capacity = static_cast<int32_t>(wanted);
    }
    DsValue_Store(&m_slots[m_tail], value);
    m_tail++;
}

RValue* CDS_Queue::Dequeue() {
    if (m_head == m_tail) return nullptr;
    RValue* taken = &m_slots[m_head];
    m_head++;
    // With 40 values queued, the 21st Dequeue makes the head 21, above 20: slots 21 to 39 are
    // copied to 0 to 18, and the value handed out stays in slot 20.
    if (m_head > 16 && m_head > m_tail / 2) {
        // The moved range ends before the taken slot, so the value handed out stays intact.
        const int32_t live = m_tail - m_head;
        for (int32_t i = 0; i < live; i++) DsValue_Store(&m_slots[i], &m_slots[m_head + i]);
        m_tail = live;
        m_head = 0;
    }
    return taken;
}

RValue* CDS_Queue::Head() { return m_head == m_tail ? nullptr : &m_slots[m_head]; }

RValue* CDS_Queue::Tail() { return m_head == m_tail ? nullptr : &m_slots[m_tail - 1]; }

void CDS_Queue::Clear() {
    for (int32_t i = 0; i < m_capacity; i++) DsValue_Release(&m_slots[i]);
    m_head = 0;
    m_tail = 0;
    m_capacity = 0;
}

void CDS_Queue::Assign(const CDS_Queue* other) {
    if (other == this) return;
    if (!other) {
        Clear();
        return;
    }
    DsSlots_Free(m_slots, m_allocated);
    // The old storage is already freed, so no slot is carried over and the new ones start zeroed,
    // ready for DsValue_Store.
    DsSlots_Resize(m_slots, 0, other->m_capacity);
    m_allocated = other->m_capacity;
    m_capacity = other->m_capacity;
    m_head = other->m_head;
    m_tail = other->m_tail;
    for (int32_t i = 0; i < m_capacity; i++) DsValue_Store(&m_slots[i], &other->m_slots[i]);
}

char* CDS_Queue::WriteToString() const {
    CStream stream;
    stream.WriteInteger(DS_STREAM_QUEUE);
    stream.WriteInteger(m_tail);
    stream.WriteInteger(m_head);
    stream.WriteInteger(m_capacity);
    DsRecords_Write(&stream, m_slots, m_capacity);
    return DsText_FromStream(&stream);
}

bool CDS_Queue::ReadFromString(const char* text, bool legacy) {
    CStream stream;
    DsReader reader;
    DsText_ToStream(text, &stream, &reader);
    if (reader.ReadInt32() != DS_STREAM_QUEUE) return false;
    const int32_t tail = reader.ReadInt32();
    const int32_t head = reader.ReadInt32();
    const int32_t capacity = reader.ReadInt32();
    // Indices that do not lie inside the storage would later read outside it.
    if (head < 0 || head > tail || tail > capacity) return false;
    // The queue's own storage is replaced only after every record was read, so a failure changes
    // nothing.
    RValue* slots = nullptr;
    if (!DsRecords_Read(&reader, slots, capacity, legacy)) return false;
    DsSlots_Free(m_slots, m_allocated);
    m_slots = slots;
    m_allocated = capacity;
    m_capacity = capacity;
    m_head = head;
    m_tail = tail;
    return true;
}

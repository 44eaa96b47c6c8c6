// The ds list.
#include "data/ds_list.h"

#include <cstring>

#include "data/data_state.h"
#include "data/ds_value.h"
#include "platform/memory.h"
#include "platform/random.h"
#include "platform/stream.h"

// Clear and free in one pass: entries first destroy what their marks own.
static void ReleaseSlot(RValue* slot, bool inList) {
    // Only slots below the count are entries whose marks own a container; leftovers behind them
    // just release their value.
    if (inList && Ds_HasLiveMark(slot)) Ds_DestroyMarkedEntry(slot);
    const uint32_t kind = RValue_Kind(slot);
    if (kind == VALUE_STRING || kind == VALUE_ARRAY || kind == VALUE_PTR) RValue_Free(slot);
}

CDS_List::~CDS_List() {
    m_clearing = true;
    // Slots past the ready ones were never written. Runs of plain reals (kind word 0, the usual
    // entry) hold nothing to release and are passed over four at a time.
    const int32_t ready = m_ready;
    int32_t i = 0;
    for (; i + 4 <= ready; i += 4) {
        const RValue* s = &m_slots[i];
        // The OR is 0 only when all four kind words are 0, so a single string or mark sends the
        // group to ReleaseSlot. With 10 ready slots, 0 to 7 go in two groups and 8 and 9 one by
        // one below.
        if ((s[0].kind | s[1].kind | s[2].kind | s[3].kind) == VALUE_REAL) continue;
        for (int32_t k = i; k < i + 4; k++) ReleaseSlot(&m_slots[k], k < m_count);
    }
    for (; i < ready; i++) ReleaseSlot(&m_slots[i], i < m_count);
    CL_FREE(m_slots);
}

// m_ready counts the slots that have been initialised from the start of the storage; zero bytes
// make a slot the real 0. The storage must already reach that far, so GrowTo comes first.
void CDS_List::MakeReady(int64_t slots) const {
    if (slots <= m_ready) return;
    memset(static_cast<void*>(m_slots + m_ready), 0, static_cast<size_t>(slots - m_ready) * sizeof(RValue));
    m_ready = static_cast<int32_t>(slots);
}

// The added slots are left unfilled, so callers run MakeReady before they touch them.
void CDS_List::GrowTo(int64_t capacity) {
    DsSlots_ReserveUnfilled(m_slots, m_allocated, m_ready, capacity);
    m_capacity = static_cast<int32_t>(capacity);
}

void CDS_List::AddSlow(const RValue* value) {
    // Adds 16 slots to small lists and an eighth to larger ones: a full list of 800 grows to 900.
    if (m_count >= m_capacity) GrowTo(int64_t(m_count) + (m_capacity < 128 ? 16 : m_capacity / 8));
    MakeReady(int64_t(m_count) + 1);
    DsValue_Store(&m_slots[m_count], value);
    m_count++;
}

void CDS_List::Insert(int32_t position, const RValue* value) {
    // A position equal to the count is allowed and appends.
    if (position < 0 || position > m_count) return;
    if (m_count >= m_capacity) GrowTo(int64_t(m_count) + 16);
    MakeReady(int64_t(m_count) + 1);
    // The slot past the end is overwritten by the move: drop what it held first.
    DsValue_Release(&m_slots[m_count]);
    // Inserting at 1 into four entries moves slots 1 to 3 up to 2 to 4.
    DsValue_Move(&m_slots[position + 1], &m_slots[position], m_count - position);
    // The slot still holds the bits of the value that moved up. Resetting it without a release
    // keeps the store from freeing what its neighbour now owns.
    RValue_InitReal(&m_slots[position], 0.0);
    m_slots[position].flags = 0;
    DsValue_Store(&m_slots[position], value);
    m_count++;
}

bool CDS_List::SetSlow(int32_t index, const RValue* value, RValue* oldValue) {
    // The margin of 16 keeps the growth below within kDsMaxSlots, and 64-bit arithmetic keeps the
    // sum from overflowing.
    if (index < 0 || int64_t(index) + 16 >= kDsMaxSlots) return false;
    // Writing past the end extends the list: index 5 in a list of two makes six entries, and
    // MakeReady gives slots never used before the real 0.
    if (index >= m_count) m_count = index + 1;
    if (m_count >= m_capacity) GrowTo(int64_t(m_count) + 16);
    MakeReady(m_count);
    // Must precede the store, which overwrites the old entry.
    if (oldValue) DsValue_Store(oldValue, &m_slots[index]);
    DsValue_Store(&m_slots[index], value);
    return true;
}

void CDS_List::Replace(int32_t index, const RValue* value) {
    if (index >= 0 && index < m_count) DsValue_Store(&m_slots[index], value);
}

void CDS_List::Delete(int32_t index) {
    if (index < 0 || index >= m_count) return;
    DsValue_Release(&m_slots[index]);
    DsValue_Move(&m_slots[index], &m_slots[index + 1], m_count - index - 1);
    // After the move the last slot duplicates its neighbour's bits, so it is reset, not released.
    RValue& vacated = m_slots[m_count - 1];
    RValue_InitReal(&vacated, 0.0);
    vacated.flags = 0;
    m_count--;
}

int32_t CDS_List::FindIndex(const RValue* value) const {
    for (int32_t i = 0; i < m_count; i++) {
        if (Value_Compare(&m_slots[i], value, g_Data.DsPrecision) == 0) return i;
    }
    return -1;
}

void CDS_List::Sort(bool ascending) {
    for (int32_t i = 1; i < m_count; i++) {
        for (int32_t j = i; j >= 1; j--) {
            const int r = Value_Compare(&m_slots[j - 1], &m_slots[j], g_Data.DsPrecision);
            // Ascending stops at an equal neighbour and keeps its order; descending moves on past
            // equal ones.
            if (ascending ? r <= 0 : r > 0) break;
            DsValue_Swap(&m_slots[j - 1], &m_slots[j]);
        }
    }
}

void CDS_List::Shuffle() {
    // An empty list gives 0 rounds, so Random_Int is never asked for a range of 0.
    const int64_t rounds = int64_t(m_count) * 8;
    for (int64_t k = 0; k < rounds; k++) {
        const int32_t a = Random_Int(m_count);
        const int32_t b = Random_Int(m_count);
        DsValue_Swap(&m_slots[a], &m_slots[b]);
    }
}

void CDS_List::Clear() {
    m_clearing = true;
    for (int32_t i = 0; i < m_count; i++) {
        if (Ds_HasLiveMark(&m_slots[i])) Ds_DestroyMarkedEntry(&m_slots[i]);
        // Strips the upper half of the kind word once the marks have been acted on, so the release
        // sees the plain kind.
        m_slots[i].kind &= 0x0000FFFFu;
        DsValue_Release(&m_slots[i]);
    }
    m_count = 0;
    m_clearing = false;
}

void CDS_List::Assign(const CDS_List* other) {
    // Copying a list onto itself would free the slots it is about to read.
    if (other == this) return;
    if (!other) {
        Clear();
        return;
    }
    DsSlots_Free(m_slots, m_ready);
    DsSlots_Resize(m_slots, 0, other->m_capacity);
    m_allocated = other->m_capacity;
    m_capacity = other->m_capacity;
    // The new storage is filled throughout, so all of it counts as ready.
    m_ready = other->m_capacity;
    m_count = other->m_count;
    // Slots the other list never wrote stay the real 0 that the new storage holds.
    for (int32_t i = 0; i < other->m_ready && i < m_capacity; i++) DsValue_Store(&m_slots[i], &other->m_slots[i]);
}

char* CDS_List::WriteToString() const {
    CStream stream;
    stream.WriteInteger(DS_STREAM_LIST);
    stream.WriteInteger(m_count);
    DsRecords_Write(&stream, m_slots, m_count);
    return DsText_FromStream(&stream);
}

bool CDS_List::ReadFromString(const char* text, bool legacy) {
    CStream stream;
    DsReader reader;
    DsText_ToStream(text, &stream, &reader);
    if (reader.ReadInt32() != DS_STREAM_LIST) return false;
    const int32_t count = reader.ReadInt32();
    RValue* slots = nullptr;
    // Records are read into separate storage, so a failed read leaves the list as it was.
    if (!DsRecords_Read(&reader, slots, count, legacy)) return false;
    // Clear comes before the free because it destroys the containers that marked entries own.
    Clear();
    DsSlots_Free(m_slots, m_ready);
    m_slots = slots;
    m_count = count;
    m_capacity = count;
    m_allocated = count;
    m_ready = count;
    return true;
}

// Script objects, slot maps, the value pool, the object table and the free-object pool.
#include "script/object.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/memory.h"
#include "script/array.h"
#include "script/globals.h"
#include "script/variable_list.h"
#include "script/variable_names.h"

#if defined(CL_SANITIZE) && defined(__has_include)
#if __has_include(<sanitizer/asan_interface.h>)
#include <sanitizer/asan_interface.h>
#endif
#endif
#ifndef ASAN_POISON_MEMORY_REGION
// Without the sanitizer's header both macros only evaluate their arguments, so the pool code below
// needs no conditionals of its own.
#define ASAN_POISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#endif


namespace {

// Frees what the value holds and leaves a valid undefined value, so the place can be written again
// or released a second time.
void ReleaseToUndefined(RValue* value) {
    RValue_Free(value);
    RValue_SetUndefined(value);
}

// ---- value pool ----

constexpr size_t kPoolChunkData = 0x100000;
// Also the alignment of the slots: the rounding in Grow needs it to be a power of two.
constexpr uintptr_t kSlotSize = sizeof(RValue);
static_assert(sizeof(RValue) == 16, "value slots are 16 bytes");

// Header at the front of each malloc block; the slots follow it in the same block.
struct PoolChunk {
    PoolChunk* next;
    uint8_t* first;  // first slot
    uint8_t* end;    // one past the last slot
};

// Slots come from two sources, the list of those given back (freeHead) and the untouched run from
// fresh to freshEnd. The free count covers both, so used + free is the number of slots in all
// chunks.
struct ValuePoolState {
    PoolChunk* chunks;
    RValue* freeHead;
    uint8_t* fresh;     // the newest chunk's lowest slot never handed out
    uint8_t* freshEnd;  // the end of the newest chunk's slots
    int32_t used;
    int32_t free;
};
ValuePoolState s_pool = {nullptr, nullptr, nullptr, nullptr, 0, 0};

// A free slot's first bytes hold the pointer to the next free slot, so the list costs no memory
// but overwrites the value that was there.
RValue*& FreeLinkOf(RValue* slot) { return *reinterpret_cast<RValue**>(slot); }

// ---- free-object pool ----

KXObjectBase* s_freeObjects = nullptr;

// ---- marking ----

KXObjectBase** s_markStack = nullptr;
// Counted in pointers, not bytes. The stack is kept between marking passes and doubles when full:
// 256, 512, 1024.
size_t s_markStackCapacity = 0;

// The depth belongs to the caller. An object may be pushed several times; Mark drops the repeats
// when it pops them.
void MarkPush(size_t& depth, KXObjectBase* object) {
    if (depth == s_markStackCapacity) {
        s_markStackCapacity = s_markStackCapacity ? s_markStackCapacity * 2 : 256;
        CL_RESIZE(s_markStack, s_markStackCapacity * sizeof(KXObjectBase*));
    }
    s_markStack[depth++] = object;
}

// Own named property of an object, null when absent or unset.
RValue* OwnProperty(KXObjectBase* object, const char* name) {
    if (!object->properties) return nullptr;
    VariableNode* node = object->properties->FindByName(name);
    // An unset value counts as absent, so IsExtensible goes on to the prototype instead of reading
    // it.
    if (!node || (node->value.kind & RVALUE_KIND_MASK) == VALUE_UNSET) return nullptr;
    return &node->value;
}

// Gives every pooled value of the object back and drops the map. The slotIndex array stays
// allocated for reuse, but its pointers lead to those same pooled values, so it is cleared along
// with the map.
void ReleaseSlotMap(KXObjectBase* object) {
    if (object->slotIndex) memset(object->slotIndex, 0, kSlotIndexSize * sizeof(RValue*));
    object->indexedSlots = 0;
    SlotMap* map = object->slotMap;
    if (!map) return;
    for (int32_t i = 0; i < map->size; i++) {
        SlotMapEntry& entry = map->entries[i];
        if (!SlotMap::IsLive(entry.hash)) continue;
        // The value is released before its slot goes back, because GiveBack overwrites the first
        // bytes with the free-list link.
        ReleaseToUndefined(entry.value);
        ValuePool::GiveBack(entry.value);
    }
    delete map;
    object->slotMap = nullptr;
}

}  // namespace

// ================= ValuePool =================

namespace ValuePool {

// A chunk's slots are handed out from its lowest address up as they are first asked for, after every slot
// given back (latest first): the order of a free list threaded through the whole chunk, without touching a
// page of the chunk before a value lives there. Only when the newest chunk has no slot left.
namespace {
void Grow() {
    auto* block = static_cast<uint8_t*>(malloc(sizeof(PoolChunk) + kPoolChunkData));
    if (!block) MemoryManager::OutOfMemory(static_cast<int64_t>(sizeof(PoolChunk) + kPoolChunkData));
    auto* chunk = reinterpret_cast<PoolChunk*>(block);
    uint8_t* data = block + sizeof(PoolChunk);
    // Rounds up to the next multiple of 16. With 8-byte pointers the header takes 24 bytes, so in
    // a block that starts on a 16-byte boundary the data starts 8 bytes off; 8 bytes are skipped
    // and 65535 slots fit instead of 65536.
    uintptr_t first = (reinterpret_cast<uintptr_t>(data) + kSlotSize - 1) & ~(kSlotSize - 1);
    uintptr_t limit = reinterpret_cast<uintptr_t>(data) + kPoolChunkData;
    int32_t slots = static_cast<int32_t>((limit - first) / kSlotSize);
    chunk->first = reinterpret_cast<uint8_t*>(first);
    chunk->end = chunk->first + static_cast<size_t>(slots) * kSlotSize;
    chunk->next = s_pool.chunks;
    s_pool.chunks = chunk;
    // Replacing the fresh range loses nothing, since Take calls this only when the old range is
    // used up.
    s_pool.fresh = chunk->first;
    s_pool.freshEnd = chunk->end;
    s_pool.free += slots;
    // The whole chunk is off limits to the sanitizer until Take opens a slot, so a stray access to
    // a free slot is reported.
    ASAN_POISON_MEMORY_REGION(chunk->first, chunk->end - chunk->first);
}
}  // namespace

// Without clear the slot's content is meaningless (an old free link or the fill pattern), and the
// caller must set every field.
RValue* Take(bool clear) {
    RValue* slot = s_pool.freeHead;
    if (slot) {
        // The slot has to be opened before its link is read, as GiveBack closed it.
        ASAN_UNPOISON_MEMORY_REGION(slot, kSlotSize);
        s_pool.freeHead = FreeLinkOf(slot);
    } else {
        // Also true on the very first call, when both pointers are null.
        if (s_pool.fresh == s_pool.freshEnd) Grow();
        slot = reinterpret_cast<RValue*>(s_pool.fresh);
        s_pool.fresh += kSlotSize;
        ASAN_UNPOISON_MEMORY_REGION(slot, kSlotSize);
        memset(static_cast<void*>(slot), 'x', kSlotSize);
    }
    s_pool.used++;
    s_pool.free--;
    if (clear) memset(static_cast<void*>(slot), 0, kSlotSize);
    return slot;
}

// Searches the chunks for the one that holds the address; a pointer from elsewhere is left
// untouched and answers false. A slot must be given back only once: twice in a row would link it
// to itself, and Take would hand it out again and again.
bool GiveBack(RValue* slot) {
    auto* address = reinterpret_cast<uint8_t*>(slot);
    for (PoolChunk* chunk = s_pool.chunks; chunk; chunk = chunk->next) {
        if (address < chunk->first || address >= chunk->end) continue;
        FreeLinkOf(slot) = s_pool.freeHead;
        s_pool.freeHead = slot;
        s_pool.used--;
        s_pool.free++;
        // Closed only after the link was written, which is itself an access to the slot.
        ASAN_POISON_MEMORY_REGION(slot, kSlotSize);
        return true;
    }
    return false;
}

int32_t UsedCount() { return s_pool.used; }
int32_t FreeCount() { return s_pool.free; }

}  // namespace ValuePool

// ================= SlotMap =================

SlotMap::SlotMap() : size(kInitialSize), count(0), mask(0), threshold(0), entries(nullptr) { Init(); }

// Frees the entry array alone; the pooled values are given back by ReleaseSlotMap before it
// deletes the map.
SlotMap::~SlotMap() { free(entries); }

// Makes an empty table of the current size, which must be a power of two for the mask to work.
// Zeroed entries have hash 0, the sign of an empty place. A size of 64 gives mask 63 and threshold
// 51.
void SlotMap::Init() {
    mask = size - 1;
    entries = static_cast<SlotMapEntry*>(calloc(static_cast<size_t>(size), sizeof(SlotMapEntry)));
    if (!entries) MemoryManager::OutOfMemory(static_cast<int64_t>(size) * static_cast<int64_t>(sizeof(SlotMapEntry)));
    // The growth factor is the single-precision 0.8 widened to double.
    threshold = static_cast<int32_t>(static_cast<double>(static_cast<float>(size)) * static_cast<double>(0.8f));
    count = 0;
}

// How far an entry sits from its home place, hash & mask, counting across the end of the table.
// With size 8, home 6 and index 1 it is (1 + 8 - 6) & 7 = 3.
int32_t SlotMap::ProbeDistance(int32_t hash, int32_t index) const {
    return (index + size - (hash & mask)) & mask;
}

int32_t SlotMap::Find(int32_t key) const {
    int32_t hash = HashOf(key);
    int32_t pos = hash & mask;
    if (entries[pos].hash == 0) return -1;
    for (int32_t d = 0; d <= size; d++) {
        const SlotMapEntry& entry = entries[pos];
        // PlaceEntry would have displaced a resident closer to its home than the key has
        // travelled, so the key cannot lie further on and the search ends here.
        if (d > ProbeDistance(entry.hash, pos)) return -1;
        if (entry.hash == hash && entry.key == key) return pos;
        pos = (pos + 1) & mask;
        if (entries[pos].hash == 0) return -1;
    }
    return -1;
}

RValue* SlotMap::FindValue(int32_t key) const {
    int32_t index = Find(key);
    return index < 0 ? nullptr : entries[index].value;
}

void SlotMap::SetEntry(int32_t index, int32_t hash, int32_t key, RValue* value) {
    entries[index].hash = hash;
    entries[index].key = key;
    entries[index].value = value;
}

namespace {

// Robin Hood insertion: the entry being placed takes the place of a resident nearer to its own
// home, and the resident is carried on to find another. This keeps distances even and is what lets
// Find stop early. The loop ends at an empty place, so the table must have one.
void PlaceEntry(SlotMap& map, int32_t key, RValue* value) {
    int32_t hash = SlotMap::HashOf(key);
    int32_t pos = hash & map.mask;
    int32_t d = 0;
    while (map.entries[pos].hash != 0) {
        SlotMapEntry& resident = map.entries[pos];
        int32_t e = map.ProbeDistance(resident.hash, pos);
        if (e < d) {
            // Copied first, because resident refers to the very entry SetEntry overwrites.
            SlotMapEntry carried = resident;
            map.SetEntry(pos, hash, key, value);
            hash = carried.hash;
            key = carried.key;
            value = carried.value;
            // The search goes on for the displaced entry, whose distance at this place is e; at
            // distance 2 against a resident at 1, the count drops to 1 before the step.
            d = e;
        }
        pos = (pos + 1) & map.mask;
        d++;
    }
    map.SetEntry(pos, hash, key, value);
}

}  // namespace

// Does not look for an existing key; the caller must have tried Find first, as GetSlot does, or
// the key is stored twice. Growth is tested before the new entry is counted: at size 64 the table
// takes 52 entries, and the 53rd doubles it.
void SlotMap::Insert(int32_t key, RValue* value) {
    if (count > threshold) Grow();
    count++;
    PlaceEntry(*this, key, value);
}

// Every entry is placed anew because its home depends on the mask. Only the pointers move; the
// pooled values stay where they are, so pointers held in slotIndex remain good.
void SlotMap::Grow() {
    SlotMapEntry* old = entries;
    int32_t oldSize = size;
    size *= 2;
    Init();
    for (int32_t i = 0; i < oldSize; i++) {
        if (!IsLive(old[i].hash)) continue;
        // Init set the count to zero, so the entries are counted again as they are placed.
        count++;
        PlaceEntry(*this, old[i].key, old[i].value);
    }
    free(old);
}

// The nth live entry in table order, which is neither key nor insertion order and changes when the
// table grows. Each call scans from the start; key is written only on success.
RValue** SlotMap::GetEntry(int32_t n, int32_t* key) const {
    if (n < 0 || n >= count) return nullptr;
    for (int32_t i = 0; i < size; i++) {
        if (!IsLive(entries[i].hash)) continue;
        if (n-- == 0) {
            *key = entries[i].key;
            return &entries[i].value;
        }
    }
    return nullptr;
}

// ================= KXObjectBase =================

KXObjectBase::KXObjectBase(int32_t slotCount_, int32_t initialKind_)
    : values(nullptr),
      nextFree(nullptr),
      outerScope(nullptr),
      slotCount(slotCount_),
      capacity(slotCount_),
      properties(g_Script.objects.objectLayerOn ? new CVariableList() : nullptr),
      mark(0),
      tableIndex(-1),
      objectKind(OBJECT_KIND_PLAIN),
      initialKind(static_cast<uint32_t>(initialKind_)),
      visitMark(0),
      slotMap(nullptr),
      slotIndex(nullptr),
      indexedSlots(0) {}

KXObjectBase::~KXObjectBase() {
    // A registered object must not leave a dangling table entry behind for the collector.
    if (tableIndex != -1) ObjectTable_Remove(tableIndex);
    ReleaseSlotMap(this);
    if (values) {
        // Runs to capacity, not slotCount: an object reused from the pool with fewer slots still
        // owns the larger array.
        for (int32_t i = 0; i < capacity; i++) ReleaseToUndefined(&values[i]);
        CL_FREE(values);
        values = nullptr;
    }
    delete properties;
    properties = nullptr;
    CL_FREE(slotIndex);
    slotIndex = nullptr;
    slotCount = 0;
}

void KXObjectBase::CreateSlotMap() {
    ReleaseSlotMap(this);
    slotMap = new SlotMap();
}

// Finds or makes the slot's value, so the answer is not null. The pointer stays good while the map
// grows, until ReleaseSlotMap gives the value back.
RValue* KXObjectBase::GetSlot(int32_t slot) {
    if (!slotMap) CreateSlotMap();
    int32_t index = slotMap->Find(slot);
    if (index >= 0) return slotMap->entries[index].value;
    RValue* value = ValuePool::Take(true);
    // The cleared slot still needs its kind, so that a first read sees the initial value chosen
    // when the object was allocated.
    value->kind = initialKind;
    slotMap->Insert(slot, value);
    return value;
}

// GetSlot that also records the pointer in slotIndex, where a low slot can be reached without a
// hash search.
RValue* KXObjectBase::IndexedSlot(int32_t slot) {
    RValue* value = GetSlot(slot);
    // The unsigned comparison turns away negative slots as well as those past the index.
    if (static_cast<uint32_t>(slot) < static_cast<uint32_t>(kSlotIndexSize)) {
        if (!slotIndex) slotIndex = static_cast<RValue**>(CL_CALLOC(kSlotIndexSize * sizeof(RValue*)));
        slotIndex[slot] = value;
        indexedSlots |= uint64_t{1} << slot;
    }
    return value;
}

// A name with a variable number below slotCount lives in the slot map; other names become named
// properties, made on first use. Looking up a missing name therefore adds it.
RValue* KXObjectBase::FindSlotByName(const char* name) {
    int32_t index = this == g_Script.globals.GlobalObject ? Code_Variable_FindGlobalName(name) : Code_Variable_FindInstanceName(name);
    if (index >= 0 && index < slotCount) return GetSlot(index);
    // Objects made while the object layer is off start without a property list.
    if (!properties) properties = new CVariableList();
    VariableNode* node = properties->FindByName(name);
    if (!node) {
        node = VariableNode_NewByName(name);
        properties->Insert(node);
    }
    return &node->value;
}

// The nearest [[Extensible]] along the prototype chain decides, so an object inherits the answer;
// if none is found, it is extensible.
bool KXObjectBase::IsExtensible() {
    for (KXObjectBase* object = this; object;) {
        if (RValue* extensible = OwnProperty(object, "[[Extensible]]")) return !(extensible->val.real == 0.0);
        RValue* prototype = OwnProperty(object, "[[Prototype]]");
        if (!prototype || (prototype->kind & RVALUE_KIND_MASK) != VALUE_OBJECT) break;
        object = prototype->val.object;
    }
    return true;
}

// Null when the object is not extensible, even if the property already exists; the Add methods
// then do nothing. Otherwise the old value is released, as those methods simply write over the
// fields.
RValue* KXObjectBase::PrepareProperty(const char* name) {
    if (!IsExtensible()) return nullptr;
    RValue* slot = FindSlotByName(name);
    ReleaseToUndefined(slot);
    return slot;
}

void KXObjectBase::Add(const char* name, KXObjectBase* object, int32_t flags) {
    if (RValue* slot = PrepareProperty(name)) {
        slot->val.object = object;
        slot->kind = VALUE_OBJECT;
        slot->flags = static_cast<uint32_t>(flags);
    }
}

// Booleans are stored as reals, 1.0 or 0.0, the form in which IsExtensible reads its flag.
void KXObjectBase::AddBool(const char* name, bool value, int32_t flags) { AddReal(name, value ? 1.0 : 0.0, flags); }

void KXObjectBase::AddInt(const char* name, int32_t value, int32_t flags) { AddReal(name, value, flags); }

void KXObjectBase::AddReal(const char* name, double value, int32_t flags) {
    if (RValue* slot = PrepareProperty(name)) {
        slot->val.real = value;
        slot->kind = VALUE_REAL;
        slot->flags = static_cast<uint32_t>(flags);
    }
}

// Keeps its own kind, because a double holds whole numbers exactly only up to 2^53.
void KXObjectBase::AddInt64(const char* name, int64_t value, int32_t flags) {
    if (RValue* slot = PrepareProperty(name)) {
        slot->val.int64 = value;
        slot->kind = VALUE_INT64;
        slot->flags = static_cast<uint32_t>(flags);
    }
}

void KXObjectBase::AddText(const char* name, const char* text, int32_t flags) {
    if (RValue* slot = PrepareProperty(name)) {
        RValue_MakeString(slot, text);
        slot->flags = static_cast<uint32_t>(flags);
    }
}

void KXObjectBase::AddPointer(const char* name, void* pointer, int32_t flags) {
    if (RValue* slot = PrepareProperty(name)) {
        slot->val.pointer = pointer;
        slot->kind = VALUE_PTR;
        slot->flags = static_cast<uint32_t>(flags);
    }
}

void KXObjectBase::AddNull(const char* name, int32_t flags) {
    if (RValue* slot = PrepareProperty(name)) {
        slot->kind = VALUE_NULL;
        slot->flags = static_cast<uint32_t>(flags);
    }
}

void KXObjectBase::AddValue(const char* name, const RValue* value, int32_t flags) {
    if (!IsExtensible()) return;
    RValue* slot = FindSlotByName(name);
    // When the source is the property's own value, releasing it first would destroy what is to be
    // copied; only the flags change then.
    if (slot != value) {
        ReleaseToUndefined(slot);
        RValue_CopyNew(slot, value);
    }
    slot->flags = static_cast<uint32_t>(flags);
}

// Marks everything reachable from this object through slot values and named properties, setting
// marks[tableIndex] for each object found.
void KXObjectBase::Mark(uint8_t* marks, int32_t length) {
    // An explicit work list: long chains of objects must not exhaust the native stack.
    size_t depth = 0;
    MarkPush(depth, this);
    while (depth > 0) {
        KXObjectBase* object = s_markStack[--depth];
        // Already visited in this pass, which also ends cycles. The generation must rise before
        // each new pass, or objects marked earlier would be skipped along with all they lead to.
        if (object->mark >= g_Script.objects.collectGeneration) continue;
        object->mark = g_Script.objects.collectGeneration;
        // An object outside the marks array is not recorded, but what it refers to is still
        // followed.
        if (object->tableIndex >= 0 && object->tableIndex < length) marks[object->tableIndex] = 1;
        if (SlotMap* map = object->slotMap) {
            for (int32_t i = 0; i < map->size; i++) {
                if (!SlotMap::IsLive(map->entries[i].hash)) continue;
                const RValue* value = map->entries[i].value;
                uint32_t kind = value->kind & RVALUE_KIND_MASK;
                if ((kind == VALUE_ACCESSOR || kind == VALUE_OBJECT) && value->val.object) MarkPush(depth, value->val.object);
            }
        }
        if (object->properties && object->properties->count > 0) {
            for (VariableNode* bucket : object->properties->buckets) {
                for (VariableNode* node = bucket; node; node = node->chain) {
                    if ((node->value.kind & RVALUE_KIND_MASK) == VALUE_OBJECT && node->value.val.object)
                        MarkPush(depth, node->value.val.object);
                }
            }
        }
    }
}

// ================= allocation and release =================

KXObjectBase* KXObjectBase_Alloc(int32_t slotCount, int32_t initialKind) {
    // A pooled object comes back with its values released and no slot map, so GetSlot will use the
    // new initial kind.
    KXObjectBase* object = s_freeObjects;
    if (object) {
        s_freeObjects = object->nextFree;
        object->nextFree = nullptr;
        if (slotCount > object->capacity) {
            // The value array always holds `capacity` values, so a larger count grows it here.
            if (object->values) {
                CL_RESIZE(object->values, static_cast<size_t>(slotCount) * sizeof(RValue));
                // The resized part holds raw memory; it must be made valid before a later release
                // reads it.
                for (int32_t i = object->capacity; i < slotCount; i++) RValue_SetUndefined(&object->values[i]);
            }
            object->capacity = slotCount;
        }
        object->slotCount = slotCount;
        object->initialKind = static_cast<uint32_t>(initialKind);
        if (initialKind != VALUE_UNDEFINED && object->values) {
            for (int32_t i = 0; i < slotCount; i++) object->values[i].kind = static_cast<uint32_t>(initialKind);
        }
        // The object may have entered the pool before the object layer was on.
        if (g_Script.objects.objectLayerOn && !object->properties) object->properties = new CVariableList();
    } else {
        object = new KXObjectBase(slotCount, initialKind);
    }
    object->tableIndex = ObjectTable_Add(object);
    return object;
}

void KXObjectBase_Free(KXObjectBase* object) {
    if (!object) return;
    ObjectTable_Remove(object->tableIndex);
    // The index may soon belong to another object; with -1 the destructor does not remove that
    // one's entry.
    object->tableIndex = -1;
    // Only plain objects are pooled; the others are deleted outright.
    if (object->objectKind != OBJECT_KIND_PLAIN) {
        delete object;
        return;
    }
    if (object->values) {
        for (int32_t i = 0; i < object->slotCount && i < object->capacity; i++) ReleaseToUndefined(&object->values[i]);
    }
    ReleaseSlotMap(object);
    // The list is emptied but kept, ready for the next use of the object.
    if (object->properties && object->properties->count > 0) object->properties->Clear();
    object->nextFree = s_freeObjects;
    object->outerScope = nullptr;
    s_freeObjects = object;
}

void KXObjectBase_FreePool() {
    KXObjectBase* object = s_freeObjects;
    s_freeObjects = nullptr;
    while (object) {
        // The link is read before the object that holds it is deleted.
        KXObjectBase* next = object->nextFree;
        delete object;
        object = next;
    }
}

// ================= ObjectTable =================

void ObjectTable_Init() {
    ObjectTableState& table = g_Script.objects.ObjectTable;
    table.capacity = 128;
    table.objects = static_cast<KXObjectBase**>(CL_CALLOC(128 * sizeof(KXObjectBase*)));
    table.count = 0;
    table.hint = 0;
}

void ObjectTable_Free() {
    CL_FREE(g_Script.objects.ObjectTable.objects);
    // With capacity 0, removals after this are ignored, and the next ObjectTable_Add makes a new
    // table.
    g_Script.objects.ObjectTable = {nullptr, 0, 0, 0};
}

int32_t ObjectTable_Add(KXObjectBase* object) {
    ObjectTableState& table = g_Script.objects.ObjectTable;
    if (!table.objects) ObjectTable_Init();
    if (table.count >= table.capacity) {
        // Grows by half: 128, 192, 288. The new entries are set to null, since null is what marks
        // an index as free.
        int32_t capacity = table.capacity * 3 / 2;
        CL_RESIZE(table.objects, static_cast<size_t>(capacity) * sizeof(KXObjectBase*));
        for (int32_t i = table.capacity; i < capacity; i++) table.objects[i] = nullptr;
        table.capacity = capacity;
    }
    // The search starts at the index last filled or last freed and wraps round once. As count is
    // below capacity here, one lap meets a free entry.
    int32_t index = table.hint;
    for (int32_t tries = 0; tries < table.capacity; tries++) {
        if (index >= table.capacity) index = 0;
        if (!table.objects[index]) {
            table.objects[index] = object;
            table.count++;
            table.hint = index;
            return index;
        }
        index++;
    }
    return -1;
}

void ObjectTable_Remove(int32_t index) {
    ObjectTableState& table = g_Script.objects.ObjectTable;
    // Ignoring -1 and entries already empty keeps the count right when an object is removed twice.
    if (index < 0 || index >= table.capacity || !table.objects[index]) return;
    table.objects[index] = nullptr;
    table.count--;
    // The next object added takes this index at once, so an index identifies an object only while
    // that object is registered.
    table.hint = index;
}

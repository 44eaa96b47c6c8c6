// Script objects: the base of every instance, the global object, locals objects and object-layer objects;
// their numbered slots (a Robin Hood map of pooled values), named properties, the table of registered
// objects and the pool of released plain objects.
#pragma once
#include <cstddef>
#include <cstdint>

#include "script/value.h"
#include "script/slots.h"

class CVariableList;
class CInstance;

// What a script object is, and so what releasing it does: plain objects are recycled, the others destroyed.
enum ObjectKind : int32_t {
    OBJECT_KIND_PLAIN = 0,
    OBJECT_KIND_INSTANCE = 1,
    OBJECT_KIND_ACCESSOR = 2,
};

// Root of every script object.
class CInstanceBase {
public:
    virtual ~CInstanceBase() = default;
    virtual RValue* GetSlot(int32_t slot) = 0;
};

// Both numbers ahead of the pointer: an entry is 16 bytes, not 24, and every instance has a table of them.
struct SlotMapEntry {
    int32_t key;
    int32_t hash;  // 0: empty; bit 31 set: deleted
    RValue* value;
};
static_assert(sizeof(SlotMapEntry) == 16);

// Numbered slots of one object: open addressing with Robin Hood displacement over a power-of-two table.
class SlotMap {
public:
    static constexpr int32_t kInitialSize = 8;

    SlotMap();
    ~SlotMap();
    SlotMap(const SlotMap&) = delete;
    SlotMap& operator=(const SlotMap&) = delete;

    // Allocates `size` empty entries (size must already hold a power of two).
    void Init();
    int32_t Find(int32_t key) const;
    RValue* FindValue(int32_t key) const;
    // The key must not be present yet.
    void Insert(int32_t key, RValue* value);
    void Grow();
    // Value field of the n-th live entry in array order, its key in *key; null for n outside 0..count-1.
    RValue** GetEntry(int32_t n, int32_t* key) const;
    void SetEntry(int32_t index, int32_t hash, int32_t key, RValue* value);
    int32_t ProbeDistance(int32_t hash, int32_t index) const;

    static int32_t HashOf(int32_t key) {
        uint32_t hash = (static_cast<uint32_t>(key) + 1u) & 0x7FFFFFFFu;
        // 0 marks an empty entry; the two keys that would hash to it take the top hash instead
        // (lookups compare keys as well as hashes).
        return hash ? static_cast<int32_t>(hash) : 0x7FFFFFFF;
    }
    static bool IsLive(int32_t hash) { return hash != 0 && hash >= 0; }

    int32_t size;
    int32_t count;
    int32_t mask;
    int32_t threshold;
    SlotMapEntry* entries;
};

// Process-wide pool of 16-byte value slots in 1 MiB chunks that are never returned.
namespace ValuePool {
// A slot; with clear set it holds real 0 with flags 0.
RValue* Take(bool clear);
// False when the slot lies in none of the pool's chunks (it is then left alone).
bool GiveBack(RValue* slot);
int32_t UsedCount();
int32_t FreeCount();
}  // namespace ValuePool

// Slots an object's slot index holds: the first ones by number.
constexpr int32_t kSlotIndexSize = 64;

class KXObjectBase : public CInstanceBase {
public:
    KXObjectBase(int32_t slotCount, int32_t initialKind);
    ~KXObjectBase() override;
    KXObjectBase(const KXObjectBase&) = delete;
    KXObjectBase& operator=(const KXObjectBase&) = delete;

    // The slot of a numbered variable (slot = variable id - 100000), made on first access; never null.
    RValue* GetSlot(int32_t slot) override;
    // ... kept in the slot index when its number is below kSlotIndexSize (the interpreter reads a running
    // frame's locals there by number).
    RValue* IndexedSlot(int32_t slot);
    // The slot that holds a named property: a numbered slot for a known variable name, else a
    // named-property node, made when missing.
    RValue* FindSlotByName(const char* name);

    // Named-property adds; each replaces an earlier value of the name and sets its attribute flags.
    // Nothing happens on an object that is not extensible.
    void Add(const char* name, KXObjectBase* object, int32_t flags);
    void AddBool(const char* name, bool value, int32_t flags);
    void AddInt(const char* name, int32_t value, int32_t flags);
    void AddReal(const char* name, double value, int32_t flags);
    void AddInt64(const char* name, int64_t value, int32_t flags);
    void AddText(const char* name, const char* text, int32_t flags);
    void AddPointer(const char* name, void* pointer, int32_t flags);
    void AddNull(const char* name, int32_t flags);
    void AddValue(const char* name, const RValue* value, int32_t flags);

    bool IsExtensible();
    // Collector traversal: stamps every object reachable from this one and sets its entry in marks.
    void Mark(uint8_t* marks, int32_t length);
    void CreateSlotMap();

    RValue* values;             // value array of the object layer's arrays; null otherwise
    KXObjectBase* nextFree;     // chain of the free-object pool
    KXObjectBase* outerScope;   // enclosing scope of a locals object
    int32_t slotCount;
    int32_t capacity;           // elements the value array holds when present
    CVariableList* properties;  // named properties; present while the object layer is on
    uint32_t mark;              // collection generation of the last visit
    int32_t tableIndex;         // entry in the ObjectTable, -1 when not registered
    int32_t objectKind;         // ObjectKind
    uint32_t initialKind;       // kind of a new slot's value
    uint32_t visitMark;         // text conversion that last visited the object (cycle guard)
    SlotMap* slotMap;
    // The slots numbered below kSlotIndexSize by number, as IndexedSlot reached them (null: not reached yet);
    // null until the first. A slot lives as long as the slot map, so the index is emptied with it.
    RValue** slotIndex;
    // Bit n set: slotIndex[n] holds a slot (a frame's return resets the indexed slots without a walk of the map).
    uint64_t indexedSlots;

private:
    RValue* PrepareProperty(const char* name);
};

// The operations of the object layer that script objects, globals and instances call are slots of
// g_ScriptSlots (script/slots.h).

KXObjectBase* KXObjectBase_Alloc(int32_t slotCount, int32_t initialKind);
void KXObjectBase_Free(KXObjectBase* object);
void KXObjectBase_FreePool();

// 128 empty slots at start-up; freed (all fields zero) at shut-down.
void ObjectTable_Init();
void ObjectTable_Free();
int32_t ObjectTable_Add(KXObjectBase* object);
void ObjectTable_Remove(int32_t index);

// Object types: the templates instances are made from, with their events, the object type table filled
// from the OBJT chunk (and by object_add), the per-event object lists the event passes walk and the
// collision pair table.
//
// Deleting an object detaches its instances and children. object_set_parent(obj, -1) drops the events the
// object inherited, and a parent change moves existing instances to the new ancestors' lists. Objects whose
// parent chain loops are refused at load.
#pragma once
#include <cstdint>
#include <vector>

class CEvent;
class CInstance;

struct ObjectInstanceNode {
    ObjectInstanceNode* next;
    ObjectInstanceNode* previous;
    CInstance* instance;
};

// Nodes {next, previous, instance} appended at the tail; the list owns the nodes, never the instances.
struct ObjectInstanceList {
    ObjectInstanceNode* head = nullptr;
    ObjectInstanceNode* tail = nullptr;
    int32_t count = 0;
};

enum ObjectFlags : uint32_t {
    OBJECT_SOLID = 1u << 0,
    OBJECT_VISIBLE = 1u << 1,
    OBJECT_PERSISTENT = 1u << 2,
    OBJECT_COLLISION_PARTNER = 1u << 3,  // set by the collision pair build
    OBJECT_COLLISIONS = 1u << 4,         // takes part in the collision tree
};

constexpr uint32_t kObjectResetFlags = OBJECT_VISIBLE | OBJECT_COLLISIONS;
// Event kinds: create, destroy, alarm, step, collision, keyboard, mouse, other, draw, key press, key
// release, and one that no pass fires.
constexpr int32_t kEventKindCount = 12;
// Object indices run from 0 to 99999.
constexpr int32_t kObjectIndexLimit = 100000;
// Event-list slots one OBJT chunk may make: this many, and kEventSlotsPerChunkByte more for every byte of
// the chunk. Entries may share records, so a few bytes could otherwise name 100,000 slots each.
constexpr uint64_t kEventSlotsBase = uint64_t(1) << 20;
constexpr uint64_t kEventSlotsPerChunkByte = 32;
// The per-event object lists cover event numbers 0..255.
constexpr int32_t kEventListNumbers = 256;

struct ObjectPoint {
    float x;
    float y;
};

class CObject {
public:
    explicit CObject(int32_t index);
    ~CObject();
    CObject(const CObject&) = delete;
    CObject& operator=(const CObject&) = delete;

    // Reads an object entry at a file offset; false (the file reported damaged) when a field, list or
    // event lies outside the file or holds an impossible value. Event lists are indexed by number, so
    // each list slot the entry's event numbers add is taken from *slotBudget (when given); an entry that
    // needs more is damaged.
    bool LoadFromChunk(uint32_t entryOffset, uint64_t* slotBudget = nullptr);
    // Back to the reset values: no sprite, parent or mask, flags 18, depth 0, no name, no events, empty
    // instance lists (the instances stay).
    void Reset();
    // Copies the text; an empty or null text clears the name.
    void SetName(const char* name);
    // Takes over a memory-manager text.
    void AdoptName(char* name);

    // This object's own defined event, no parents; null when absent. A kind outside 0..11 or a negative
    // number is a fatal runtime error.
    CEvent* GetEvent(int32_t kind, int32_t number);
    // The slot's event, growing the kind's array with undefined events up to the number.
    CEvent* GetOrCreateEvent(int32_t kind, int32_t number);
    // The event through the parent chain, and for collisions through the other object's ancestors;
    // *holder (when given) gets the index of the object whose array held it.
    CEvent* FindEvent(int32_t kind, int32_t number, int32_t* holder = nullptr);
    // The same walk without the collision rule and without the argument check.
    bool HasEvent(int32_t kind, int32_t number);
    // True when the index is the parent, the parent's parent and so on (not the object itself).
    bool HasAncestor(int32_t index);

    // Appends the instance to this object's own list and to the all-instances lists of this object and
    // of every ancestor; RemoveInstance takes it out of the same lists.
    void AddInstance(CInstance* instance);
    void RemoveInstance(CInstance* instance);
    void ClearInstanceLists();
    void SetCollisionPartnerFlag() { flags |= OBJECT_COLLISION_PARTNER; }

    uint32_t flags = kObjectResetFlags;
    int32_t sprite = -1;
    int32_t depth = 0;
    int32_t parent = -1;
    int32_t mask = -1;
    char* name = nullptr;
    int32_t index;
    bool usesPhysics = false;
    bool sensor = false;
    int32_t shape = 0;
    int32_t group = 0;
    float density = 0.0f;
    float restitution = 0.0f;
    float linearDamping = 0.0f;
    float angularDamping = 0.0f;
    float friction = 0.2f;
    bool awake = true;
    bool kinematic = false;
    int32_t pointCount = 0;
    ObjectPoint* points = nullptr;
    CObject* parentObject = nullptr;
    // Indexed by event number; a slot may be null.
    std::vector<CEvent*> events[kEventKindCount];
    ObjectInstanceList ownInstances;
    ObjectInstanceList allInstances;  // own instances and those of every descendant
};

// One unordered pair of objects linked by a collision event.
struct CollisionPair {
    int32_t first;
    int32_t second;
    CObject* firstObject;
    CObject* secondObject;
    uint8_t active;
};

// ---- The object type table (g_World.objects) ----------------------------------------------------
// Empties the table (deleting every object) and sets the count to 0.
void Object_Init();
// The OBJT chunk body as the chunk dispatch hands it. False (the file reported damaged) when the
// count, an entry offset or anything an entry points at lies outside the file, the count exceeds the
// index range, an event kind count exceeds 12, an event number is negative or beyond the index range,
// or the parent relation has a cycle. An event naming a code the code chunk does not hold runs nothing.
bool Object_LoadAll(const uint8_t* body, uint32_t length, const uint8_t* base);
// Logs the objects and prepares their events, in table order (by index & 511, then ascending index), then
// links the parents again; true.
bool Object_Prepare();
bool Object_Exists(int32_t index);
// "<undefined>" when there is no object of that index.
const char* Object_GetName(int32_t index);
// The first object in table order (by index & 511, then ascending index) whose name is exactly the text;
// -1 when none.
int32_t Object_FindByName(const char* name);
int32_t Object_Count();
// object_add: a new object with the reset values at index = count, named "__newobject<index>"; -1 when
// the index range is used up.
int32_t Object_Add();
// object_delete: removes and destroys the object; its instances stay but leave its lists and forget it.
bool Object_Delete(int32_t index);
// Sets the parent object pointer of every object whose parent index names an existing object.
void Object_LinkParents();
// Empties both instance lists of every object.
void Object_ClearAllInstanceLists();
// Destroys every object and sets the count to 0.
void Object_Shutdown();

// Inserting takes ownership (replacing an object of that index); the count covers the index.
void ObjectTypeTable_Insert(int32_t index, CObject* object);
CObject* ObjectTypeTable_Find(int32_t index);
// Deletes every object.
void ObjectTypeTable_Clear();

// ---- Per-event object lists and collision pairs --------------------------------------------------
// Rebuilds the per-event object lists, then the collision pairs.
void ObjectLists_Build();
void ObjectLists_BuildCollisionPairs();
void ObjectLists_Free();
// The objects, ascending, that have the event themselves or through an ancestor; empty for kinds and
// numbers without a list.
const std::vector<int32_t>& ObjectLists_Get(int32_t kind, int32_t number);
const std::vector<CollisionPair>& ObjectLists_CollisionPairs();

// Object types as the script runtime sees them: the fields it reads, the instance lists and the table
// from object index to object. Provisional: the game world replaces this with the full object type.
#pragma once
#include <cstdint>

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
};

class CObject {
public:
    explicit CObject(int32_t index);
    ~CObject();
    CObject(const CObject&) = delete;
    CObject& operator=(const CObject&) = delete;

    // Appends the instance to this object's own list and to the all-instances lists of this object and
    // of every ancestor; RemoveInstance takes it out of the same lists.
    void AddInstance(CInstance* instance);
    void RemoveInstance(CInstance* instance);
    void SetName(const char* name);

    uint32_t flags = 18;
    int32_t sprite = -1;
    int32_t depth = 0;
    int32_t parent = -1;
    int32_t mask = -1;
    char* name = nullptr;
    int32_t index;
    bool usesPhysics = false;
    CObject* parentObject = nullptr;
    ObjectInstanceList ownInstances;
    ObjectInstanceList allInstances;  // own instances and those of every descendant
};

// The table from object index (0..99999) to object. Inserting takes ownership.
void ObjectTypeTable_Insert(int32_t index, CObject* object);
CObject* ObjectTypeTable_Find(int32_t index);
// Deletes every object.
void ObjectTypeTable_Clear();

bool Object_Exists(int32_t index);
// "<undefined>" when there is no object of that index.
const char* Object_GetName(int32_t index);

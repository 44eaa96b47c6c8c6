// Provisional object types and object table.
#include "world/object_type.h"

#include <cstring>
#include <map>

#include "platform/memory.h"
#include "world/world_state.h"

namespace {

// Ordered by index; the game world's hash table replaces it.
std::map<int32_t, CObject*>& Table() { return g_World.objectTypes; }

void Append(ObjectInstanceList& list, CInstance* instance) {
    auto* node = static_cast<ObjectInstanceNode*>(CL_ALLOC(sizeof(ObjectInstanceNode)));
    node->next = nullptr;
    node->previous = list.tail;
    node->instance = instance;
    if (list.tail) list.tail->next = node;
    else list.head = node;
    list.tail = node;
    list.count++;
}

void RemoveFirst(ObjectInstanceList& list, CInstance* instance) {
    for (ObjectInstanceNode* node = list.head; node; node = node->next) {
        if (node->instance != instance) continue;
        if (node->previous) node->previous->next = node->next;
        else list.head = node->next;
        if (node->next) node->next->previous = node->previous;
        else list.tail = node->previous;
        list.count--;
        CL_FREE(node);
        return;
    }
}

void FreeNodes(ObjectInstanceList& list) {
    for (ObjectInstanceNode* node = list.head; node;) {
        ObjectInstanceNode* next = node->next;
        CL_FREE(node);
        node = next;
    }
    list = ObjectInstanceList();
}

}  // namespace

CObject::CObject(int32_t index_) : index(index_) {}

CObject::~CObject() {
    FreeNodes(ownInstances);
    FreeNodes(allInstances);
    CL_FREE(name);
}

void CObject::SetName(const char* text) {
    CL_FREE(name);
    name = nullptr;
    if (!text || !*text) return;
    size_t length = strlen(text) + 1;
    name = static_cast<char*>(CL_ALLOC(length));
    memcpy(name, text, length);
}

void CObject::AddInstance(CInstance* instance) {
    Append(ownInstances, instance);
    for (CObject* object = this; object; object = object->parentObject) Append(object->allInstances, instance);
}

void CObject::RemoveInstance(CInstance* instance) {
    RemoveFirst(ownInstances, instance);
    for (CObject* object = this; object; object = object->parentObject) RemoveFirst(object->allInstances, instance);
}

void ObjectTypeTable_Insert(int32_t index, CObject* object) {
    CObject*& entry = Table()[index];
    if (entry && entry != object) delete entry;
    entry = object;
}

CObject* ObjectTypeTable_Find(int32_t index) {
    auto found = Table().find(index);
    return found == Table().end() ? nullptr : found->second;
}

void ObjectTypeTable_Clear() {
    for (auto& entry : Table()) delete entry.second;
    Table().clear();
}

bool Object_Exists(int32_t index) { return ObjectTypeTable_Find(index) != nullptr; }

const char* Object_GetName(int32_t index) {
    CObject* object = ObjectTypeTable_Find(index);
    return object && object->name ? object->name : "<undefined>";
}

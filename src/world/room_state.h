// What the script runtime reads of rooms and of the between-pass update: the current room with its
// active and deactivated instance lists, the pending-change queues and the event-pass counter.
// Provisional: the game world replaces this with its room and run-command code.
#pragma once
#include <cstdint>

class CInstance;
class CPhysicsWorld;

// A room's instance list, linked through the instances' own next and previous links.
struct InstanceList {
    CInstance* head = nullptr;
    CInstance* tail = nullptr;
    int32_t count = 0;
};

class CRoom {
public:
    CRoom() = default;
    ~CRoom();
    CRoom(const CRoom&) = delete;
    CRoom& operator=(const CRoom&) = delete;

    // The room's size, caption and persistence as the room variables read and set them.
    char* caption = nullptr;  // memory-manager block, owned; null for none
    int32_t width = 640;
    int32_t height = 480;
    bool persistent = false;
    InstanceList activeInstances;
    InstanceList deactivatedInstances;
    int32_t speed = 30;
    CPhysicsWorld* physicsWorld = nullptr;
};

// Inserts keeping ascending depth, equal depths in insertion order; the sort depth becomes the depth.
void InstanceList_InsertByDepth(InstanceList* list, CInstance* instance);

// A growable list of instances without duplicates.
struct PtrList {
    CInstance** items = nullptr;
    int32_t capacity = 0;
    int32_t count = 0;
};
// Index of the instance, appended when absent.
int32_t PtrList_AddUnique(PtrList* list, CInstance* instance);
void PtrList_Clear(PtrList* list);

// What the script runtime reads of rooms and of the between-pass update: the current room with its
// active and deactivated instance lists, the pending-change queues and the event-pass counter.
// Provisional: the game world replaces this with its room and run-command code.
#pragma once
#include <cstdint>
#include <vector>

class CCode;
class CInstance;
class CPhysicsWorld;

// frame: until the room record lands, an instance a room template places (stand-in).
struct RoomPlacedInstance {
    float x = 0.0f;
    float y = 0.0f;
    int32_t id = 0;
    int32_t objectIndex = 0;
    CCode* creationCode = nullptr;  // not owned
};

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

    // ---- frame: what the room switch uses until the room record lands (world/pending_world.cpp)
    CCode* creationCode = nullptr;                    // not owned
    std::vector<RoomPlacedInstance> placedInstances;  // a template's instances, in definition order
    std::vector<int32_t> createdIds;                  // ids CopyFrom made, in order
    // Takes the template's settings; with createInstances makes its placed instances (no events).
    void CopyFrom(CRoom* source, bool createInstances);
    // Deletes the active instances marked for destruction.
    void RemoveDestroyedInstances();
    // Moves instances between the active and deactivated lists by their deactivated flag.
    void UpdateActivation();
    void ScrollBackgrounds();
    void DeleteAllActive();
    void DeleteAllDeactivated();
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

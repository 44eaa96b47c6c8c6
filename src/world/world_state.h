// The game world's mutable state in one record: the current room with its pending-change queues and
// event-pass counter, the object types with their event lists and timelines, the sprite registry and
// the resource names.
// Provisional like the code that fills it: the game world replaces the tables, not the record.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "script/slots.h"  // ResourceKind
#include "world/object_type.h"
#include "world/room_state.h"

class CSprite;
class CTimeLine;

// room_state.cpp
struct WorldRoomState {
    CRoom* current = nullptr;  // null before the first room
    // Instances whose object change waits for the between-pass update, instances whose depth
    // changed, and instances being activated this step.
    PtrList objectChangeList;
    PtrList depthChangeList;
    PtrList activationList;
    // Raised at the start of every event pass; new instances take it as their creation stamp.
    int64_t eventPassCounter = 0;
};

// object_type.cpp, event_perform.cpp, timeline.cpp
struct WorldObjectState {
    std::map<int32_t, CObject*> ObjectTypeTable;  // by object index; owns the objects
    int32_t count = 0;                            // index slots: the OBJT count, raised by object_add
    // EventObjectLists [kind][number]: ascending object indices.
    std::vector<int32_t> eventLists[kEventKindCount][kEventListNumbers];
    std::vector<CollisionPair> collisionPairs;
    int32_t eventDepth = 0;                 // performed events in progress
    std::vector<CTimeLine*> timeLines;      // null for an empty slot; owned
    std::vector<std::string> timeLineNames; // parallel; empty for an empty slot
};

struct WorldState {
    WorldRoomState room;
    WorldObjectState objects;
    std::map<int32_t, CSprite*> sprites;  // instance_services.cpp: owns the sprites
    std::map<std::string, int32_t> resourceNames[RESOURCE_KIND_COUNT];  // resource_lookup.cpp
};
extern WorldState g_World;

// Puts every field back to its start. Deletes the object types, timelines and sprites and frees the queues'
// blocks; the room is only forgotten (its owner frees it). Instances must be gone first
// (Instance_DeleteAll): they point at their object.
void World_ResetState();

// The game world's mutable state in one record: the current room with its pending-change queues and
// event-pass counter, the object types, the event table, the sprite registry and the resource names.
// Provisional like the code that fills it: the game world replaces the tables, not the record.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "script/slots.h"  // ResourceKind
#include "world/room_state.h"

class CObject;
class CSprite;
class CInstance;

using ObjectEventRoutine = void (*)(CInstance* self, CInstance* other);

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

// pending_world.cpp: the stand-ins' tables (room templates and order, object lists, time lines).
class CTimeLine;
struct WorldPendingState {
    std::vector<CRoom*> rooms;  // owned
    std::vector<int32_t> roomOrder;
    std::map<std::pair<int32_t, int32_t>, std::vector<int32_t>> objectLists;  // (kind, number) -> objects
    std::vector<CTimeLine*> timeLines;  // owned
};

struct WorldState {
    WorldRoomState room;
    std::map<int32_t, CObject*> objectTypes;  // object_type.cpp: by object index; owns the objects
    // event_perform.cpp: by object, kind and number.
    std::map<std::tuple<int32_t, int32_t, int32_t>, ObjectEventRoutine> events;
    std::map<int32_t, CSprite*> sprites;  // instance_services.cpp: owns the sprites
    std::map<std::string, int32_t> resourceNames[RESOURCE_KIND_COUNT];  // resource_lookup.cpp
    WorldPendingState pending;
};
extern WorldState g_World;

// Puts every field back to its start. Deletes the object types and sprites and frees the queues'
// blocks; the room is only forgotten (its owner frees it). Instances must be gone first
// (Instance_DeleteAll): they point at their object.
void World_ResetState();

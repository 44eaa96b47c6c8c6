// The game world's mutable state in one record: the current room with its pending-change queues and
// event-pass counter, the object types, the event table, the sprite registry and the resource names.
// Provisional like the code that fills it: the game world replaces the tables, not the record.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "script/slots.h"  // ResourceKind
#include "world/room.h"

class CObject;
class CSprite;
class CInstance;

using ObjectEventRoutine = void (*)(CInstance* self, CInstance* other);

// room.cpp, room_load.cpp, room_instances.cpp, run_command.cpp, builtins_game.cpp
struct WorldRoomState {
    CRoom* current = nullptr;  // null before the first room; owned by the room switcher
    // The room list: templates by index (null for an empty slot) with their names, and the order.
    std::vector<CRoom*> rooms;
    std::vector<std::string> names;
    std::vector<int32_t> order;
    int32_t lastInstanceId = 0;
    int32_t lastTileId = 0;
    int32_t formatVersion = 0;  // of the general header, which decides the room fields read
    // Destructions since the last removal pass.
    int32_t destroyedCount = 0;
    // Instances whose object change waits for the between-pass update, instances whose depth
    // changed, and instances being activated this step.
    PtrList objectChangeList;
    PtrList depthChangeList;
    PtrList activationList;
    // Raised at the start of every event pass; new instances take it as their creation stamp.
    int64_t eventPassCounter = 0;
};

struct WorldState {
    WorldRoomState room;
    std::map<int32_t, CObject*> objectTypes;  // object_type.cpp: by object index; owns the objects
    // event_perform.cpp: by object, kind and number.
    std::map<std::tuple<int32_t, int32_t, int32_t>, ObjectEventRoutine> events;
    std::map<int32_t, CSprite*> sprites;  // instance_services.cpp: owns the sprites
    std::map<std::string, int32_t> resourceNames[RESOURCE_KIND_COUNT];  // resource_lookup.cpp
};
extern WorldState g_World;

// Puts every field back to its start. Deletes the room templates with their instances, the object
// types and sprites and frees the queues' blocks; the live room is only forgotten (its owner frees it). Instances must be gone first
// (Instance_DeleteAll): they point at their object.
void World_ResetState();

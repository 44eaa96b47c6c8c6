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

struct RValueString;

// instance_geometry.cpp and variables_*.cpp: the collision-tree option the boxes convert by, and the
// game-wide values the built-in variables own or read.
struct WorldVariablesState {
    // Bit 26 of the game's option flags: boxes truncate instead of rounding to nearest. Set by the
    // options reader.
    bool collisionTreeOption = false;
    int32_t score = 0;
    int32_t lives = -1;
    double health = 100.0;
    int32_t transitionKind = 0;
    int32_t cursorSprite = -1;
    bool showScore = true;
    bool showLives = false;
    bool showHealth = false;
    bool captionSettings = false;  // a caption setting was made (show_score, action_set_caption)
    // Reference-counted captions, each held once; null when absent.
    RValueString* captionScore = nullptr;
    RValueString* captionLives = nullptr;
    RValueString* captionHealth = nullptr;
    char* workingDirectory = nullptr;  // memory-manager block; null until the game file's path is known
    // Written by the frame and the input and asynchronous passes; read by the variables.
    int32_t fps = 0;
    float fpsReal = 0.0f;
    int64_t deltaTime = 0;
    int32_t asyncLoad = -1;
    int32_t iapData = -1;
    int32_t displayAA = 0;
    int32_t applicationSurface = -17899859;  // the surface's id once it exists
    float mouseX = 0.0f;
    float mouseY = 0.0f;
    int32_t mouseButton = 0;
    int32_t mouseLastButton = 0;
    int32_t keyboardKey = 0;
    int32_t keyboardLastKey = 0;
    int32_t keyboardLastChar = 0;
    char* keyboardString = nullptr;  // memory-manager block; null reads as empty
    // Until the room list and the room start keep them: the current room's index and the first and
    // last rooms of the room order, written by the room start.
    int32_t roomIndex = -1;
    int32_t roomFirst = -1;
    int32_t roomLast = -1;
};

struct WorldState {
    WorldRoomState room;
    WorldVariablesState variables;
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

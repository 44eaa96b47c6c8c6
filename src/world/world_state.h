// The game world's mutable state in one record: the current room with its pending-change queues and
// event-pass counter, the object types, the event table, the sprite registry and the resource names.
// Provisional like the code that fills it: the game world replaces the tables, not the record.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <tuple>

#include "script/slots.h"  // ResourceKind
#include "world/room_state.h"

class CObject;
class CSprite;
class CInstance;
struct RValueString;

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

// shell/run_state.cpp: the run-state values scripts see as built-in variables (score, lives, health,
// their captions and display switches, the step counter, the cursor sprite, the transition kind), the
// game id and the running flags. Start values are set by Run_InitGlobals.
struct WorldRunState {
    int32_t score = 0;
    bool showScore = true;
    bool scoreChanged = false;  // the score display needs redrawing
    RValueString* captionScore = nullptr;  // owned references
    int32_t lives = -1;
    bool showLives = false;
    RValueString* captionLives = nullptr;
    double health = 100.0;
    bool showHealth = false;
    RValueString* captionHealth = nullptr;
    int32_t cursorSprite = -1;
    int32_t viewCurrent = 0;
    int32_t stepCounter = 0;
    bool drawingEnabled = true;
    int32_t transitionKind = 0;
    int32_t gameId = 0;
    bool running = false;
    bool debuggerPaused = false;
    bool appSurfaceAutoDraw = true;  // the application surface is drawn at the end of the frame
    int32_t viewTargetSurface = 0;   // the surface the room drawing set as the current view's target; 0: none
    int32_t asyncLoad = -1;          // async_load: the map of the asynchronous event being fired, else -1
};

struct WorldState {
    WorldRoomState room;
    WorldRunState run;
    std::map<int32_t, CObject*> objectTypes;  // object_type.cpp: by object index; owns the objects
    // event_perform.cpp: by object, kind and number.
    std::map<std::tuple<int32_t, int32_t, int32_t>, ObjectEventRoutine> events;
    std::map<int32_t, CSprite*> sprites;  // instance_services.cpp: owns the sprites
    std::map<std::string, int32_t> resourceNames[RESOURCE_KIND_COUNT];  // resource_lookup.cpp
};
extern WorldState g_World;

// Puts every field back to its start. Deletes the object types and sprites and frees the queues'
// blocks; the room is only forgotten (its owner frees it). Instances must be gone first
// (Instance_DeleteAll): they point at their object.
void World_ResetState();

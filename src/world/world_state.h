// The game world's mutable state in one record, a part for each group of files (each part names its
// files): the rooms, the current room with its pending-change queues and event-pass counter, the object
// types with their event lists and the time lines, the values the built-in variables own, the run's view
// switches, the collision tree and pass, the views and the GUI layer, paths and motion-planning grids, the
// action particles, the room layers and the resource names; and the setters through which other layers
// write it.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/maths.h"
#include "script/slots.h"  // ResourceKind
#include "world/collision.h"
#include "world/collision_tree.h"
#include "world/object_type.h"
#include "world/room.h"

class CInstance;
class CTimeLine;
class CPath;
class CGrid;
struct InstanceLink;

// What instance_number and instance_find keep for one selection: its count and its counted instances in order,
// each with the change count it was taken at (0: never), and the change count at which a find last walked the
// instances without a list (a second find before the next change makes the list).
struct InstanceCountEntry {
    uint64_t countedAt = 0;
    uint64_t listedAt = 0;
    uint64_t walkedAt = 0;
    int32_t count = 0;
    std::vector<CInstance*> listed;
};

// room.cpp, room_load.cpp, room_instances.cpp, room_switch.cpp, run_command.cpp, builtins_game.cpp
struct WorldRoomState {
    CRoom* current = nullptr;  // null before the first room; one of the working copies
    int32_t currentIndex = -1;        // the room index the current room was entered as
    std::vector<CRoom*> copies;       // working copy of each room index, or null; owned
    std::vector<CInstance*> carried;  // copies of persistent instances on their way; owned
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
    // run_command.cpp: what instance_number and instance_find found for a selection, kept until the instances
    // change (World_NoteInstancesChanged counts each change).
    uint64_t instanceChanges = 1;
    std::vector<InstanceCountEntry> instanceCounts;  // all, then each object by index + 1
};

// object_type.cpp, event_perform.cpp, timeline.cpp
struct WorldObjectState {
    std::map<int32_t, CObject*> ObjectTypeTable;  // by object index; owns the objects
    // The table's objects by index below kObjectIndexLimit (null where there is none), for lookups; kept
    // with the table by object_type.cpp.
    std::vector<CObject*> objectsByIndex;
    int32_t count = 0;                            // index slots: the OBJT count, raised by object_add
    // EventObjectLists [kind][number]: ascending object indices.
    std::vector<int32_t> eventLists[kEventKindCount][kEventListNumbers];
    std::vector<CollisionPair> collisionPairs;
    int32_t eventDepth = 0;                 // performed events in progress
    std::vector<CTimeLine*> timeLines;      // null for an empty slot; owned
    std::vector<std::string> timeLineNames; // parallel; empty for an empty slot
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
    // The score-display-changed flag: a caption setting was made (show_score assigned, action_set_caption);
    // saved games keep it.
    bool captionSettings = false;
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
    int32_t applicationSurface = -17899859;  // the surface's id once it exists
    int32_t mouseButton = 0;
    int32_t mouseLastButton = 0;
    int32_t keyboardKey = 0;
    int32_t keyboardLastKey = 0;
    uint32_t keyboardLastKeySets = 0;  // counts assignments: one of the value already there still clears the held key
    int32_t keyboardLastChar = 0;
    char* keyboardString = nullptr;  // memory-manager block; null reads as empty
};

// shell/run_state.cpp: the run's view and application-surface switches. The values scripts see as
// variables (score, lives, health, captions, async_load) are in `variables`; the running, paused and
// drawing flags and the step counter are the shell's (g_Shell.run). Start values are set by
// Run_InitGlobals.
struct WorldRunState {
    int32_t viewCurrent = 0;
    bool appSurfaceAutoDraw = true;  // the application surface is drawn at the end of the frame
    int32_t viewTargetSurface = 0;   // the surface the room drawing set as the current view's target; 0: none
    // step.cpp: the pointer's room position the mouse pass last tested instances against, and whether the
    // next step performs the resize event.
    double mouseRoomX = 0, mouseRoomY = 0;
    bool resizeEventRequested = false;
};

// collision.cpp: the R-tree of the current room's instance boxes with the lists that keep it current,
// and the collision pass's candidates. The heads of the two circular lists are made on first use.
struct CollisionCandidate {
    CInstance* query;
    CInstance* found;
};
struct WorldCollisionState {
    RTree* tree = nullptr;         // owned; made on first use
    const CRoom* treeRoom = nullptr;  // the room the tree was built for
    uint32_t treeGeneration = 0;  // told apart from earlier trees: an instance filed in one of those is not filed
    // The rectangle each instance in the tree is filed under (the instances keep it).
    CollisionFilingView treeBoxes;
    InstanceLink* movedList = nullptr;  // owned
    InstanceLink* checkList = nullptr;  // owned
    std::vector<CollisionCandidate> candidates;
    std::vector<CInstance*> keepList;  // scratch of the pass
    int32_t passNumber = 0;
    bool passRunning = false;
    // Diagnostics of the last pass.
    int32_t candidatesExamined = 0;
    int32_t collisionsProcessed = 0;
};

// views.cpp, room_draw.cpp: the GUI-layer settings and transform, the view-to-window scale, whether the
// application surface is used, and the instance whose default drawing is under way.
struct WorldViewsState {
    // Set by the GUI-size built-ins; -1 and the offset 2147483648.0 mean "not set".
    int32_t guiWidth = -1;
    int32_t guiHeight = -1;
    bool guiMaximise = false;
    float guiScaleX = 1.0f;
    float guiScaleY = 1.0f;
    float guiOffsetX = 2147483648.0f;
    float guiOffsetY = 2147483648.0f;
    bool drawingGui = false;  // while the GUI passes run
    Matrix4 guiView{};         // the GUI view matrix and its companion for mapping positions back
    Matrix4 guiViewInverse{};
    // View-to-window scale: the one in force, and the one the last view update computed.
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    float viewScaleX = 1.0f;
    float viewScaleY = 1.0f;
    bool appSurfaceEnabled = true;     // application_surface_enable
    bool appSurfaceWasEnabled = true;  // in the previous frame
};

// path.cpp, motion_planning.cpp: the path list with its names, the motion-planning grids (null for a
// destroyed grid's slot), the grid search's ring of cell indices and the potential-field settings.
struct WorldPathState {
    std::vector<CPath*> paths;  // owned; null for an empty slot
    std::vector<std::string> names;
    std::vector<CGrid*> grids;  // owned
    std::vector<int32_t> queue;
    int32_t queueRead = 0;
    int32_t queueWrite = 0;
    int32_t queueCount = 0;
    float potentialMaxTurn = 30.0f;
    float potentialTurnStep = 10.0f;
    float potentialLookAhead = 3.0f;
    bool potentialOnSpot = true;
};

// builtins_action*.cpp: the action particle system (-1 none) with its particle-type and emitter
// slots (-1 empty). The registration sets the system to -1 and every slot to 0.
struct WorldActionState {
    int32_t particleSystem = -1;
    int32_t particleTypes[16] = {};
    int32_t particleEmitters[16] = {};
};

struct RoomLayer;
struct LayerElement;
struct TileBlock;
// layer*.cpp: the run-wide layer state: the switch from the general header, the id counters, the record
// pools, the instance that runs layer scripts without the object layer, the data file's tilemap cells
// (shared by every copy of their room), and what a drawing pass holds back until it ends.
struct WorldLayerState {
    bool enabled = false;  // set by the general header reader
    int32_t highestDataLayerId = 0;
    int32_t lastRuntimeLayerId = 0;
    int32_t nextElementId = 0;
    bool poolsReady = false;
    std::vector<RoomLayer*> freeLayers;
    std::vector<LayerElement*> freeElements[6];  // by element kind
    std::vector<TileBlock*> freeBlocks;
    int32_t batchSizes[8] = {};  // next batch of each pool: layers, kinds 1..5, blocks
    CInstance* scriptInstance = nullptr;  // owned
    std::vector<std::vector<uint32_t>*> dataCells;  // owned
    int32_t drawPasses = 0;
    std::vector<RoomLayer*> deadLayers;
    std::vector<LayerElement*> deadElements;
    std::vector<TileBlock*> deadBlocks;
    std::vector<std::function<void()>> deferred;
    // Numbers the depth changes queued during a pass and the instance moves made at once during it; an
    // instance's queued depth change gives way to a later move (instance id -> number of its latest move).
    uint32_t passChanges = 0;
    std::unordered_map<int32_t, uint32_t> movedDuringPass;
};

struct WorldState {
    WorldRoomState room;
    WorldVariablesState variables;
    WorldObjectState objects;
    WorldRunState run;
    WorldCollisionState collision;
    WorldViewsState views;
    WorldPathState paths;
    WorldActionState actions;
    WorldLayerState layers;
    std::map<std::string, int32_t> resourceNames[RESOURCE_KIND_COUNT];  // resource_lookup.cpp
};
extern WorldState g_World;

// Puts every field back to its start. Deletes the room templates with their instances, the object
// types and timelines and frees the queues' blocks; the live room is only forgotten (its
// owner frees it). Instances must be gone first
// (Instance_DeleteAll): they point at their object.
void World_ResetState();

// Whatever changes which instances an object or a room lists, an instance's destroyed or deactivated flag, or
// the queue of instances changing object, calls this: what instance_number and instance_find kept is dropped.
inline void World_NoteInstancesChanged() { ++g_World.room.instanceChanges; }

// ---- Setters: the functions through which other layers set fields of g_World (they read the record
// directly).
// A new game's score, lives, cursor sprite and room transition.
inline void World_StartGameVariables() {
    g_World.variables.score = 0;
    g_World.variables.lives = -1;
    g_World.variables.cursorSprite = -1;
    g_World.variables.transitionKind = 0;
}
// The frame's measured rates, which the built-in variables read: frames in the last second, the rate
// the last frame's own work would allow, and microseconds since the last step.
inline void World_SetFps(int32_t fps) { g_World.variables.fps = fps; }
inline void World_SetFpsReal(float fpsReal) { g_World.variables.fpsReal = fpsReal; }
inline void World_SetDeltaTime(int64_t deltaTime) { g_World.variables.deltaTime = deltaTime; }
// The run's view and application-surface switches back to their start.
inline void World_ResetRunState() { g_World.run = WorldRunState{}; }
// The application surface is drawn at the end of the frame again, and no view has a target surface.
inline void World_ResetSurfaceTargets() {
    g_World.run.appSurfaceAutoDraw = true;
    g_World.run.viewTargetSurface = 0;
}
// The map of the in-app purchase event being fired, which scripts read as iap_data.
inline void World_SetIapData(int32_t map) { g_World.variables.iapData = map; }
// application_surface_draw_enable: the application surface is drawn into the window at the end of the frame.
inline void World_SetAppSurfaceAutoDraw(bool on) { g_World.run.appSurfaceAutoDraw = on; }
// application_surface_enable: the room is drawn into the application surface.
inline void World_SetAppSurfaceEnabled(bool on) { g_World.views.appSurfaceEnabled = on; }
// No instance waits for its activation (the room ended, or a saved game's rooms replace the current ones).
void World_ClearActivationList();
// The finished asynchronous requests fired, each event seeing its map as async_load.
void World_ProcessAsyncRequests();
inline void World_SetCaptionSettings(bool made) { g_World.variables.captionSettings = made; }
inline void World_SetLayersEnabled(bool enabled) { g_World.layers.enabled = enabled; }
inline void World_SetCollisionTreeOption(bool truncate) { g_World.variables.collisionTreeOption = truncate; }
// The frame's published input for the mouse and keyboard variables: the mouse's button and last button,
// the key held, the last key and the last character. mouse_x and mouse_y map the window mouse when read.
inline void World_SetInputVariables(int32_t button, int32_t lastButton, int32_t key, int32_t lastKey,
                                    int32_t lastChar) {
    WorldVariablesState& vars = g_World.variables;
    vars.mouseButton = button;
    vars.mouseLastButton = lastButton;
    vars.keyboardKey = key;
    vars.keyboardLastKey = lastKey;
    vars.keyboardLastChar = lastChar;
}
// The working directory from the game file's path: up to and including its last '/' (or, without
// one, its last '\'). Nothing when it is already known.
void Variable_InitProgramDirectory(const char* gameFilePath);
// keyboard_string takes a copy of the text (kept as it is when the text has not changed).
void World_SetKeyboardString(const std::string& text);
// The values scripts see as variables back to a new game's: score, lives and health with their display
// flags, the cursor sprite, the room transition and async_load.
void World_StartVariables();
// The score, lives and health captions released and forgotten.
void World_ReleaseCaptions();
// The score, lives and health, each with its display flag and its caption (held once, a new record).
void World_SetScore(int32_t score, bool show, const std::string& caption);
void World_SetLives(int32_t lives, bool show, const std::string& caption);
void World_SetHealth(double health, bool show, const std::string& caption);
inline void World_SetTransitionKind(int32_t kind) { g_World.variables.transitionKind = kind; }
inline void World_SetCursorSprite(int32_t sprite) { g_World.variables.cursorSprite = sprite; }
// A new stamp for an event pass: each call answers one more than the last.
inline int64_t World_NewEventPassStamp() { return g_World.room.eventPassCounter++; }
// The score, lives and health captions take their start texts. The captions held before must have been
// released.
void World_StartCaptions();

// Rooms: the room record with its background, view, tile and layer records, the instance definitions
// it places at start, its two instance lists (active in depth order, deactivated) and the operations
// that create, delete, (de)activate and copy instances. Templates are read from the ROOM chunk; the
// live room is a copy made when the room starts.
//
// Rooms own their instances: deleting a room deletes them and takes them out of the id map and the change
// queues, so rooms (templates and live copies) are freed before InstanceIdMap_DeleteAll. Rooms copy their
// definitions out of the data file instead of pointing into it. room_assign copies template data only, so
// instances exist only in live rooms.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/maths.h"

class CInstance;
class KXObjectBase;
class CCode;
class IByteSink;
class IByteSource;
class CPhysicsWorld;

// A room's instance list, linked through the instances' own next and previous links.
struct InstanceList {
    CInstance* head = nullptr;
    CInstance* tail = nullptr;
    int32_t count = 0;
};

// Inserts after the last instance whose sort depth is at most the instance's depth (at the head when
// there is none, or the depth is NaN), so equal depths keep insertion order; the sort depth becomes the
// depth.
void InstanceList_InsertByDepth(InstanceList* list, CInstance* instance);
// Appends at the tail regardless of depth (the deactivated list keeps the order of deactivation).
void InstanceList_Append(InstanceList* list, CInstance* instance);
// The list of the room that holds the instance (found through its links), or null.
InstanceList* InstanceList_Holding(InstanceList* first, InstanceList* second, CInstance* instance);

// A growable list of instances without duplicates.
struct PtrList {
    CInstance** items = nullptr;
    int32_t capacity = 0;
    int32_t count = 0;
};
// Index of the instance, appended when absent.
int32_t PtrList_AddUnique(PtrList* list, CInstance* instance);
// Takes the instance out (the rest close up); false when it was not there.
bool PtrList_Remove(PtrList* list, CInstance* instance);
void PtrList_Clear(PtrList* list);

struct RoomBackground {
    bool visible = false;
    bool foreground = false;
    int32_t index = -1;
    float x = 0.0f;
    float y = 0.0f;
    bool tileHorizontal = true;
    bool tileVertical = true;
    float hspeed = 0.0f;
    float vspeed = 0.0f;
    float xscale = 1.0f;
    float yscale = 1.0f;
    int32_t blend = 0xFFFFFF;
    float alpha = 1.0f;
};

struct RoomView {
    bool visible = false;
    float viewX = 0.0f;
    float viewY = 0.0f;
    float viewWidth = 640.0f;
    float viewHeight = 480.0f;
    int32_t portX = 0;
    int32_t portY = 0;
    int32_t portWidth = 640;
    int32_t portHeight = 480;
    float angle = 0.0f;
    int32_t borderHorizontal = 32;
    int32_t borderVertical = 32;
    int32_t speedHorizontal = -1;  // -1: unlimited
    int32_t speedVertical = -1;
    int32_t followObject = -1;  // object index, or an instance id above 99999
    int32_t surfaceId = -1;
};

// The 36-byte record of the data file, kept as a copy.
struct InstanceDefinition {
    int32_t x;
    int32_t y;
    int32_t objectIndex;  // negative: skipped at room start
    int32_t id;
    int32_t creationCode;  // position in the table of codes (-1 none)
    float scaleX;
    float scaleY;
    uint32_t colour;  // low 24 bits blend, high 8 bits alpha
    float angle;
};

// The 48-byte record of the data file, kept as a copy.
struct TileDefinition {
    int32_t x;
    int32_t y;
    int32_t background;
    int32_t left;
    int32_t top;
    int32_t width;
    int32_t height;
    int32_t depth;
    int32_t id;
    float scaleX;
    float scaleY;
    uint32_t colour;
};

// A live legacy tile: a rectangle of a background placed at a depth. Made from a definition at room
// start or by tile_add; the tile built-ins edit it field by field.
struct RoomTile {
    float x = 0.0f;
    float y = 0.0f;
    int32_t background = -1;
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;
    float depth = 0.0f;
    int32_t id = -1;
    float xscale = 1.0f;
    float yscale = 1.0f;
    uint32_t blend = 0xFFFFFF;  // BGR
    float alpha = 1.0f;
    bool visible = true;
};
// The live tile of a definition: the colour word's low 24 bits are the blend, its top byte the alpha.
RoomTile RoomTile_FromDefinition(const TileDefinition& definition);

// A sprite placed on an asset layer.
struct LayerSpriteRecord {
    std::optional<std::string> name;  // none: name offset 0
    int32_t sprite;
    float x;
    float y;
    float xscale;
    float yscale;
    int32_t blend;
    float alpha;
    float imageSpeed;
    float imageIndex;
    float angle;
};

enum RoomLayerType : int32_t {
    ROOM_LAYER_BACKGROUND = 1,
    ROOM_LAYER_INSTANCES = 2,
    ROOM_LAYER_ASSETS = 3,
    ROOM_LAYER_TILEMAP = 4,
};

// One layer record as the ROOM reader kept it; the template's layers (world/layer.h) are made from these.
struct RoomLayerData {
    std::optional<std::string> name;  // none: name offset 0
    int32_t id = 0;
    int32_t type = 0;  // RoomLayerType; any other value holds no elements
    int32_t depth = 0;
    float x = 0.0f;
    float y = 0.0f;
    float hspeed = 0.0f;
    float vspeed = 0.0f;
    bool visible = true;
    // background
    RoomBackground background;
    bool stretch = false;
    int32_t backgroundSprite = -1;
    float imageIndex = 0.0f;
    float imageSpeed = 0.0f;
    // instances
    std::vector<int32_t> instanceIds;
    // assets
    std::vector<TileDefinition> tiles;
    std::vector<LayerSpriteRecord> sprites;
    // tilemap
    int32_t tileSet = -1;
    int32_t cellsWide = 0;
    int32_t cellsHigh = 0;
    std::vector<uint32_t> cells;
};

struct RoomLayer;
struct LayerElement;

// A room's layers: the list in ascending depth (linked through the layers) and the two id maps.
struct RoomLayerList {
    RoomLayer* first = nullptr;
    RoomLayer* last = nullptr;
    int32_t count = 0;
    std::unordered_map<int32_t, RoomLayer*> layerMap;
    std::unordered_map<int32_t, LayerElement*> elementMap;
};

class CRoom {
public:
    CRoom();
    ~CRoom();
    CRoom(const CRoom&) = delete;
    CRoom& operator=(const CRoom&) = delete;

    // Every field to its start; the instances of both lists are deleted.
    void Clear();
    void SetName(const char* text);
    // Fills the room from one entry of the ROOM chunk at a file offset. False (with the damage
    // reported through the file-damaged slot) when anything the entry points at lies outside the file.
    bool LoadFromChunk(uint32_t entryOffset);
    // A room made at run time: no definitions yet, both markers set.
    void InitOwnedDefinitions();

    // New instances with the next instance id, in the active list and the id map; no event runs. Null
    // when the ids are used up.
    CInstance* CreateInstance(float x, float y, int32_t objectIndex);
    // With a layer id the instance goes on that layer (when it exists) instead of one of its depth.
    CInstance* CreateInstanceDepth(float x, float y, int32_t depth, int32_t objectIndex, int32_t layerId = -1);
    void AddInstance(CInstance* instance);
    // Out of the id map, the change queues and its list; deleted.
    void DeleteInstance(CInstance* instance);
    void DeleteAllActive();
    void DeleteAllDeactivated();
    // Deletes the instances marked for destruction (once per step and at room changes).
    void RemoveDestroyedInstances();
    // Moves instances whose deactivated flag changed between the two lists.
    void UpdateActivation();
    // Makes this room a copy of the source; with create, the source's definitions become instances
    // and tiles of this room.
    void CopyFrom(CRoom* source, bool create);
    void ScrollBackgrounds();
    // ---- Saved games (room_save.cpp) ----
    // The room's state record: settings, background and view slots, live tiles, then the active and
    // deactivated instances. Layers, definitions and the creation code are not part of it.
    void WriteSave(IByteSink* sink);
    // Fills this freshly made room from a record. With enter (the room that becomes current) its
    // instances join the id map, their objects' lists and a layer of their depth (the room's layers are
    // not saved). False for a damaged record: the room, the id map and the tile counter are then left as
    // they were.
    bool ReadSave(IByteSource* source, bool enter);
    // ---- Legacy tiles (tiles.cpp) ----
    // A definition with a new tile id for the tiles made at the next start; the id.
    int32_t AddTile(int32_t background, int32_t left, int32_t top, int32_t width, int32_t height, int32_t x, int32_t y,
                    int32_t depth, float xscale, float yscale, uint32_t colour);
    void ClearTileDefinitions();
    // Appends a copy with a new tile id (which becomes the lookup hint); the index.
    int32_t AddTileRecord(const RoomTile& tile);
    // Null outside 0..count-1.
    RoomTile* GetTile(int32_t index);
    int32_t FindTileIndex(int32_t id);
    // The tile at that depth containing the point whose centre is nearest (the earlier on a tie), -1.
    int32_t FindTileAt(float depth, float x, float y) const;
    void DeleteTileIndex(int32_t index);
    void DeleteTileDepth(float depth);
    void DeleteTilesAt(float depth, float x, float y);
    void HideTileDepth(float depth);
    void ShowTileDepth(float depth);
    void ShiftTileDepth(float depth, float dx, float dy);
    void ChangeTileDepth(float oldDepth, float newDepth);
    // Descending depth, equal depths keeping their order; nothing moves when already in order.
    void SortTilesByDepth();

    // The layer id that names the instance id in an instance layer, -1 none.
    int32_t FindInstanceLayer(int32_t instanceId) const;
    void DumpActiveList() const;

    std::string caption;
    bool hasCaption = false;
    int32_t speed = 30;
    int32_t width = 640;
    int32_t height = 480;
    bool persistent = false;
    uint32_t colour = 0xC0C0C0;
    bool showColour = true;
    RoomBackground backgrounds[8];
    // Slots (one bit each) whose record asks the background to cover the room; their scales are set once
    // the backgrounds' sizes are known.
    uint8_t stretchedBackgrounds = 0;
    bool viewsEnabled = false;
    bool clearWithWindowColour = false;
    bool clearDisplay = false;
    RoomView views[8];
    std::string creationCodeText;
    CCode* creationCode = nullptr;  // owned by the table of codes
    bool physicsWorldFlag = false;
    int32_t gravityX = 0;
    int32_t gravityY = 0;
    float pixelsToMetres = 0.0f;
    InstanceList activeInstances;
    InstanceList deactivatedInstances;
    std::vector<int32_t> creationOrder;  // ids made from the definitions, in definition order
    CPhysicsWorld* physicsWorld = nullptr;
    std::vector<RoomTile> tiles;
    int32_t tileLookupHint = -1;
    // Definitions placed at start. The markers say whether the room has an instance and a tile list
    // at all (room start tests the instance marker).
    bool hasDefinitions = false;
    bool instanceMarker = false;
    bool tileMarker = false;
    int32_t definitionSpeed = 30;
    std::vector<InstanceDefinition> instanceDefinitions;
    uint32_t entryOffset = 0;  // where the ROOM chunk holds the room's entry (0: made at run time)
    std::vector<TileDefinition> tileDefinitions;
    std::string name;
    // The room number of the template (copies take the source's); kept by Clear.
    int32_t roomIndex = -1;
    bool ownsDefinitions = false;
    std::vector<RoomLayerData> layerData;  // the template's layer records, as read
    RoomLayerList layers;

private:
    // Deletes an instance known to be in that list (null: in neither).
    void DeleteFrom(InstanceList* list, CInstance* instance);
    CInstance* NewInstance(float x, float y, int32_t objectIndex, bool setDepth, float depth, int32_t layerId);
};

// ---- The room list: templates by index, names, the room order and the id counters --------------------
// Empties the tables (the data file is opened).
void Room_Init();
// The ROOM chunk: a pointer list of entries. False after reporting the damage.
bool Room_Load(const uint8_t* body, uint32_t length, const uint8_t* base);
// The room order of a general header body, at the offset its version gives. False after reporting
// the damage when the body is too short for it.
bool Room_LoadOrder(const uint8_t* body, uint32_t length);
// Once every chunk is read: each room's instances name objects the game holds (a negative index names
// none and is skipped when the room is made). False after reporting the first that does not.
bool Room_CheckInstanceObjects();
// Once every chunk is read: a stretched background slot of a template is scaled to cover its room (a
// background without width or height keeps that scale 1).
void Room_StretchBackgrounds();
// Start-up check: the order is not empty and names only rooms that exist. False after reporting it.
bool Room_Prepare();
int32_t Room_Count();
bool Room_Exists(int32_t index);
CRoom* Room_Get(int32_t index);
// "<undefined>" when the room does not exist.
const char* Room_GetName(int32_t index);
int32_t Room_Find(const char* name);
// -1 when the order is empty.
int32_t Room_First();
int32_t Room_Last();
int32_t Room_Previous(int32_t room);
int32_t Room_Next(int32_t room);
int32_t Room_OrderCount();
int32_t Room_Add();
int32_t Room_Duplicate(int32_t index);
bool Room_Assign(int32_t target, int32_t source);
int32_t Room_GetLastInstanceID();
void Room_SetLastInstanceID(int32_t id);
int32_t Room_GetLastTileID();
void Room_SetLastTileID(int32_t id);
// The next instance id, taken; -1 when the ids are used up.
int32_t Room_TakeInstanceID();
// Forgets the current room and deletes every template with its instances, the names and the order.
void Room_FreeAll();

// ---- The room's life (room_switch.cpp): the working copy of each room index and the persistent instances
// carried between rooms, in g_World.room.
// The pending run commands besides room numbers (g_Script.run.PendingRoom).
constexpr int32_t kPendingNone = -1;
constexpr int32_t kPendingEndGame = -100;
constexpr int32_t kPendingRestartGame = -200;
constexpr int32_t kPendingAbort = -400;
// Enters the room of that index (first start: the game is starting, the input is cleared and the
// game-start event follows the create events). An index with no room template ends the game with a
// message instead of crashing.
void World_StartRoom(int32_t index, bool firstStart);
// Leaves the current room (its room-end event, then the game-end event when the game ends), carrying its
// persistent instances; a room that does not persist is deleted. Nothing without a current room.
void World_EndRoom(bool gameEnding);
void World_GotoRoom(int32_t index);
// A game is about to start: the objects' event lists are built, and the score, lives, cursor sprite and
// room transition start over.
void World_PrepareGame();
// A game begins: the working copies and carried instances of the last one go, and the table has a slot
// for every room.
void World_ResetRoomCopies();
// Enters the first room of the order as the game's start; nothing when the order is empty.
void World_EnterFirstRoom();
// The game ends: its room ends with the game-end event, every working copy goes and no room is current.
void World_EndGame();
void World_FreeCarriedInstances();
// Visits every instance alive outside the instance-id map: those of the rooms kept while another room is
// current (both lists) and the carried copies of persistent instances.
void World_VisitKeptInstances(void (*visit)(KXObjectBase* object, void* context), void* context);
// A saved game's room table: checked whole (the current room's slot must hold a room) without a change,
// then stored in place of the working copies, the room of that index entered as it was.
bool World_CheckRoomCopies(IByteSource* source, int32_t roomIndex);
void World_StoreRoomCopies(IByteSource* source, int32_t roomIndex);

struct EffectRoomInfo;
// What lower layers read of the current room. Its speed (sound fades and skeleton animation count in its
// frames), 30 without a room; its size, left as it is without one; the effects' speed, size and the
// measured frame rate.
int32_t Room_RunSpeed();
void Room_CurrentSize(int32_t* width, int32_t* height);
void Room_EffectInfo(EffectRoomInfo* info);
// The GUI layer's window-to-GUI transform as the current views make it (what the virtual keys, placed in
// GUI coordinates, are tested by).
Matrix4 Room_WindowToGui();

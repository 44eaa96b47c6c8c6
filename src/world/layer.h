// Room layers: depth-ordered containers of drawable elements (backgrounds, instances, legacy tile lists,
// sprites and tilemaps). A room keeps its layers in a list sorted by ascending depth plus two id maps;
// records come from per-kind pools and are recycled. Layer ids of the data file are kept; run-time ids
// follow the highest id seen; element ids grow for the whole run and are never handed out twice.
//
// While a room with layers is drawn, from the draw-begin pass to the draw-end pass, layers and elements taken
// out are not reused until the drawing ends, and changes of instance depth or layer wait until then, so a draw
// event never frees or merges what is being walked. Tilemap cells read from the file live for the run and are
// shared by every copy of their room. Every offset and count of the layer section is checked.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "world/room.h"

class CInstance;

enum LayerElementKind : int32_t {
    LAYER_ELEMENT_UNDEFINED = 0,
    LAYER_ELEMENT_BACKGROUND = 1,
    LAYER_ELEMENT_INSTANCE = 2,
    LAYER_ELEMENT_TILE_LIST = 3,
    LAYER_ELEMENT_SPRITE = 4,
    LAYER_ELEMENT_TILEMAP = 5,
};
constexpr int32_t kLayerElementKinds = 6;  // indices 1..5 are kinds

// The picture of a background element; owned by the element.
struct LayerBackground {
    bool visible = true;
    bool foreground = false;
    int32_t spriteIndex = -1;
    bool tileHorizontal = false;
    bool tileVertical = false;
    float xscale = 1.0f;
    float yscale = 1.0f;
    uint32_t blend = 0xFFFFFFFFu;
    float alpha = 1.0f;
    float imageIndex = 0.0f;
    float imageSpeed = 1.0f;
};

// 32 live tiles of a tile list element; tile k of the list lives in slot k % 32 of block k / 32.
constexpr int32_t kTileBlockSlots = 32;
struct TileBlock {
    RoomTile tiles[kTileBlockSlots];
    int32_t used = 0;
    TileBlock* next = nullptr;
    TileBlock* previous = nullptr;
};

// One element: a common head and every kind's part (only the kind's own part is used).
struct LayerElement {
    int32_t kind = LAYER_ELEMENT_UNDEFINED;
    int32_t id = -1;
    bool built = false;
    std::optional<std::string> name;  // none: the data gave no name
    LayerElement* next = nullptr;
    LayerElement* previous = nullptr;
    bool dead = false;  // given back while a drawing pass walks it; recycled after the pass

    // background
    LayerBackground* background = nullptr;
    // instance: the id is the lasting link, the reference exists while built
    int32_t instanceId = -1;
    CInstance* instance = nullptr;
    // tile list: the definitions (owned), expanded into blocks while built
    std::vector<TileDefinition>* tileDefinitions = nullptr;
    TileBlock* firstBlock = nullptr;
    TileBlock* lastBlock = nullptr;
    int32_t blockCount = 0;
    // sprite (x and y are shared with the tilemap)
    int32_t spriteIndex = -1;
    float imageIndex = 0.0f;
    float imageSpeed = 1.0f;
    float xscale = 1.0f;
    float yscale = 1.0f;
    float angle = 0.0f;
    uint32_t blend = 0xFFFFFFFFu;
    float alpha = 1.0f;
    float x = 0.0f;
    float y = 0.0f;
    // tilemap: width x height tile words, row by row. Cells of the data file are shared by every copy
    // of the room and live for the run; cells made at run time are owned by the element.
    int32_t tileSet = -1;
    int32_t width = 0;
    int32_t height = 0;
    uint32_t* cells = nullptr;
    bool cellsOwned = false;
};

struct RoomLayer {
    int32_t id = -1;
    int32_t depth = 0;
    float xOffset = 0.0f;
    float yOffset = 0.0f;
    float hspeed = 0.0f;
    float vspeed = 0.0f;
    bool visible = true;
    // Made to hold the instances of one depth: destroyed when its last instance leaves and merged
    // into another dynamic layer of its depth.
    bool dynamic = false;
    std::optional<std::string> name;  // none: the data gave no name, or made at run time
    int32_t beginScript = -1;
    int32_t endScript = -1;
    int32_t shader = -1;
    LayerElement* firstElement = nullptr;
    LayerElement* lastElement = nullptr;
    int32_t elementCount = 0;
    RoomLayer* next = nullptr;
    RoomLayer* previous = nullptr;
    bool dead = false;  // as for elements
};

// ---- Pools and lookups --------------------------------------------------------------------------------
// Fills the pools once; every taker does it first, so calling it is never required.
void Layer_InitPools();
// Frees every pooled record (records still in rooms are not touched).
void Layer_FreePools();
// A fresh record of a kind (1..5), or null for another kind; give it back with LayerElement_Free.
LayerElement* LayerElement_New(int32_t kind);
void LayerElement_Free(LayerElement* element);
RoomLayer* Layer_New();
void Layer_Free(RoomLayer* layer);
TileBlock* TileBlock_New();
void TileBlock_Free(TileBlock* block);

RoomLayer* Layer_Find(CRoom* room, int32_t layerId);
// First layer in list order whose name equals the text ignoring case.
RoomLayer* Layer_FindByName(CRoom* room, const char* name);
RoomLayer* Layer_FindByDepth(CRoom* room, int32_t depth, bool dynamicOnly);
// Through the element map; with layerOut, by walking the layers, storing the layer that holds it.
LayerElement* LayerElement_Find(CRoom* room, int32_t elementId, RoomLayer** layerOut = nullptr);
LayerElement* LayerElement_FindOnLayer(RoomLayer* layer, int32_t elementId);
LayerElement* LayerElement_FindByName(RoomLayer* layer, const char* name);
LayerElement* LayerElement_FindByNameInRoom(CRoom* room, const char* name, RoomLayer** layerOut);
// The first layer holding an instance element of that instance id; -1 none.
int32_t Layer_FindInstanceLayer(CRoom* room, int32_t instanceId);
int32_t Layer_GetDepthByID(CRoom* room, int32_t layerId);
void Layer_SetDepthByID(CRoom* room, int32_t layerId, int32_t depth, bool merge);
// True when the list is in ascending depth and its links and count agree.
bool Layer_CheckOrder(CRoom* room);

// ---- Layers ---------------------------------------------------------------------------------------------
RoomLayer* Layer_Create(CRoom* room, int32_t depth);
RoomLayer* Layer_CreateDynamic(CRoom* room, int32_t depth);
// Into the list after every layer of equal depth, and into the layer map.
void Layer_Insert(CRoom* room, RoomLayer* layer);
void Layer_Destroy(CRoom* room, int32_t layerId);
void Layer_SetDepth(CRoom* room, RoomLayer* layer, int32_t depth, bool merge);

// ---- Elements -------------------------------------------------------------------------------------------
// Gives the element the next element id, appends and maps it, and builds it when asked.
void Layer_AddElement(CRoom* room, RoomLayer* layer, LayerElement* element, bool build);
void LayerElement_Build(CRoom* room, RoomLayer* layer, LayerElement* element);
void LayerElement_Release(LayerElement* element);
void Layer_DeleteElement(CRoom* room, RoomLayer* layer, LayerElement* element);
void Layer_DestroyElement(CRoom* room, int32_t elementId);

// ---- Instances ------------------------------------------------------------------------------------------
void Layer_AttachInstance(CRoom* room, RoomLayer* layer, CInstance* instance);
void Layer_DetachInstance(CRoom* room, RoomLayer* layer, CInstance* instance);
// Puts the instance on the layer of its layer id, or on a dynamic layer of its depth.
void Layer_AddInstance(CRoom* room, CInstance* instance);
void Layer_RemoveInstance(CRoom* room, CInstance* instance);
// After the instance's depth changed: the layer follows it, or it moves to a layer of its new depth.
void Layer_UpdateInstanceDepth(CRoom* room, CInstance* instance);

// ---- Room data and lifecycle ----------------------------------------------------------------------------
// The template's layers from the layer records the ROOM reader kept (room->layerData).
void Layer_BuildFromRoomData(CRoom* room);
// Once every chunk is read: stretched backgrounds of the templates take their sprite's size, which a
// file may hold after its rooms.
void Layer_StretchRoomBackgrounds();
// Room start: builds the elements and puts every instance on a layer.
void Layer_CreateRoomLayers(CRoom* room);
// Room end: instances leave, tile blocks go back, elements become unbuilt.
void Layer_ReleaseRoomLayers(CRoom* room);
void Layer_CopyRoomLayers(CRoom* target, CRoom* source);
void Layer_FreeRoomLayers(CRoom* room);
// Once per step: layer offsets by their speeds, background and sprite image indices by theirs.
void Layer_ScrollRoomLayers(CRoom* room);

// ---- Drawing passes ---------------------------------------------------------------------------------------
// While a pass walks the layers, records given back wait for the pass to end, and a change of an instance's
// depth is queued: it takes effect when the outermost pass ends. An instance moved to a layer (`layer`,
// layer_add_instance, layer_remove_instance) moves at once: the pass walks copies of the lists.
void Layer_BeginDrawPass();
void Layer_EndDrawPass();
bool Layer_DrawPassRunning();

// Frees the pools, the data file's tilemap cells and the layer script instance (state reset).
void Layer_FreeRunState();
